// The market messages: the market-enter message in the layout of each
// version profile, with classified items carrying a tier in the current
// layout only; one market offer read for every kind of browse target; and
// the lists of trading statistics, whose span never starts before time 0.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/protocol/store_market/market.h"
#include "game/protocol/store_market/store_market_messages.h"
#include "game/protocol_world_test_support.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
namespace ids = testsupport::ids;
using testsupport::kVersionProfiles;
using testsupport::VersionProfile;

// No thing type has this id.
constexpr uint16_t kUnknownItem = 999;
// Differs from the vocations the messages below carry, 3 and 2, and from the 0 expected without a
// player, so the reported number shows where it was taken from.
constexpr uint8_t kPlayerVocation = 5;

// Runs market messages through the dispatcher or straight into their readers under a chosen
// version. Each test calls use() first, then compares the recorded script calls with the expected
// text.
class MarketMessagesTest : public testsupport::ProtocolWorldTest
{
protected:
    void SetUp() override
    {
        ProtocolWorldTest::SetUp();
        // Must follow the base set-up, which provides the player. From 950 on the market-enter
        // message has no vocation byte and this value is reported.
        m_player->setVocation(kPlayerVocation);
    }

    void use(const VersionProfile& profile)
    {
        useProfile(profile);
        g_game.enableFeature(Crv::kFeatureLoginPending);
        // Drops whatever the change of profile recorded, so a test sees only the events of its own
        // message.
        m_events.clear();
    }

    // Uses the same number as client and protocol version, with no extra features.
    void use(uint16_t version) { use({"", version, version, {}}); }

    // The events of one message read whole through the dispatcher.
    std::vector<std::string> parse(const std::string& bytes)
    {
        m_events.clear();
        const InputMessagePtr msg = Bytes().raw(bytes).message();
        m_protocol->parseMessage(msg);
        // Catches a reader that stops early: its event could look right while bytes are left over.
        // The message is kept in a variable for this check.
        EXPECT_EQ(msg->getUnreadSize(), 0);
        // The file appears when a message fails to parse. A test that provokes such a failure
        // removes it before each message.
        EXPECT_FALSE(std::filesystem::exists(m_currentDir / "packet.log")) << "a parse error";
        return m_events.events();
    }

    // The directory in which "packet.log" is looked for. GoogleTest builds a new fixture object
    // for each test, so tests do not see each other's file.
    testsupport::TempCurrentDir m_currentDir;
};

using Events = std::vector<std::string>;

// ---- market enter ---------------------------------------------------------

TEST_F(MarketMessagesTest, MarketEnterReadsTheLayoutOfItsVersion)
{
    for (const auto& profile : kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile);
        const uint16_t version = profile.clientVersion;
        Bytes out;
        out.u8(0xF6);
        if (version > 1280) {
            // A classified item takes its tier; the others and an unknown id
            // take none, and their entries say tier 0.
            out.u8(3).u16(3).u16(ids::kClassified).u8(4).u16(5).u16(ids::kCommon).u16(7).u16(kUnknownItem).u16(1);
            // The current layout brings neither balance nor vocation, so both are reported as -1.
            // The 3 before them is the first byte after the opcode.
            EXPECT_EQ(parse(out.bytes()),
                      Events{"g_game.onMarketEnter({[1]={[1]=106,[2]=4,[3]=5},[2]={[1]=101,[2]=0,[3]=7},"
                             "[3]={[1]=999,[2]=0,[3]=1}}, 3, -1, -1)"});
        } else {
            // The old layout carries no tier, even for a classified item.
            if (version >= 981)
                out.u64(6000000000ull);
            else
                out.u32(4000000000u);
            // The vocation byte lies between the balance and the offer count, and is present only
            // up to 949.
            if (version <= 949)
                out.u8(3);
            out.u8(2).u16(2).u16(ids::kClassified).u16(5).u16(ids::kCommon).u16(7);
            const std::string balance = version >= 981 ? "6000000000" : "4000000000";
            // Up to 949 the 3 from the message wins over the player's 5; after that the player's
            // own vocation is the only source.
            const std::string vocation = version <= 949 ? "3" : std::to_string(kPlayerVocation);
            EXPECT_EQ(parse(out.bytes()), Events{"g_game.onMarketEnter({[1]={[1]=106,[2]=5},[2]={[1]=101,[2]=7}}, 2, " +
                                                 balance + ", " + vocation + ")"});
        }
    }
}

TEST_F(MarketMessagesTest, TheOldMarketEnterReadsBalanceAndVocationByVersion)
{
    // Pairs of neighbouring versions: the vocation byte goes between 949 and 950, and the balance
    // grows from u32 to u64 between 980 and 981. 4294967295 is the most the narrow field holds,
    // and 4294967296 is one more.
    const struct
    {
        uint16_t version;
        // The bytes between the opcode and the offer count, the only part in which these versions
        // differ.
        std::string head;
        std::string balanceAndVocation;
    } cases[] = {
        {949, Bytes().u32(123456).u8(2).bytes(), "123456, 2"},
        {950, Bytes().u32(123456).bytes(), "123456, 5"},
        {980, Bytes().u32(4294967295u).bytes(), "4294967295, 5"},
        {981, Bytes().u64(4294967296ull).bytes(), "4294967296, 5"},
        {1280, Bytes().u64(0).bytes(), "0, 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        use(c.version);
        EXPECT_EQ(parse(Bytes().u8(0xF6).raw(c.head).u8(1).u16(0).bytes()),
                  Events{"g_game.onMarketEnter({}, 1, " + c.balanceAndVocation + ")"});
    }
    // Without a local player the vocation is 0.
    use(950);
    // Done after use(), so that the version is already set when the player is taken away.
    m_protocol->setLocalPlayer(nullptr);
    EXPECT_EQ(parse(Bytes().u8(0xF6).u32(1).u8(0).u16(0).bytes()), Events{"g_game.onMarketEnter({}, 0, 1, 0)"});
}

TEST_F(MarketMessagesTest, AMarketEnterCutShortTellsNothing)
{
    // The shared profiles, and the two sides of the old layout's vocation byte.
    std::vector<VersionProfile> profiles = kVersionProfiles;
    profiles.push_back({"949", 949, 949, {}});
    profiles.push_back({"950", 950, 950, {}});
    for (const auto& profile : profiles) {
        SCOPED_TRACE(profile.name);
        use(profile);
        std::filesystem::remove(m_currentDir / "packet.log");
        // Created anew for each profile, so the count of one error below belongs to this message
        // alone.
        const testsupport::LogWatch log;
        // Two entries announced, one sent; above 1280 the classified item's
        // count is missing after its tier.
        const uint16_t version = profile.clientVersion;
        Bytes out;
        out.u8(0xF6);
        if (version > 1280) {
            // Stops after the tier of the second entry. The older branch stops after the first
            // entry, so there the second is missing altogether.
            out.u8(1).u16(2).u16(ids::kCommon).u16(7).u16(ids::kClassified).u8(1);
        } else {
            if (version >= 981)
                out.u64(1);
            else
                out.u32(1);
            if (version <= 949)
                out.u8(3);
            out.u8(1).u16(2).u16(ids::kCommon).u16(7);
        }
        m_events.clear();
        // Goes to parseMessage directly, because parse() expects the message to be read to its end
        // without an error.
        m_protocol->parseMessage(out.message());
        // Even the entry that was read whole leaves no trace: the event is raised once for the
        // complete list, unlike the offers of a browse answer.
        EXPECT_EQ(m_events.events(), Events{});
        EXPECT_EQ(log.count("InputMessage eof reached"), 1);
        EXPECT_TRUE(std::filesystem::exists(m_currentDir / "packet.log"));
    }
}

// ---- one offer ------------------------------------------------------------

MarketOffer offer(uint8_t kind, uint16_t itemId, uint16_t amount, uint64_t price, const std::string& name,
                  uint8_t state, uint16_t target, uint8_t tier)
{
    // The time stamp and the counter 42 are fixed here and must match the bytes of head in the
    // offer test.
    return {1700000000u, 42, kind, itemId, amount, price, name, state, target, tier};
}

TEST_F(MarketMessagesTest, AnOfferReadsWhatItsBrowseTargetCarries)
{
    const Bytes head = Bytes().u32(1700000000u).u16(42);
    const auto h = [&] { return Bytes().raw(head.bytes()); };
    // Kind and target are arguments of the reader and not part of the bytes. The target decides
    // the fields: 0xFFFF and 1 bring an item id and a state, 0xFFFE and 2 an item id only, and an
    // item's own id brings a name and no id.
    const struct
    {
        const char* name;
        uint16_t version;
        uint8_t kind;
        uint16_t target;
        std::string fields;
        MarketOffer expected;
    } cases[] = {
        {"own offers, classified", 1281, 0, 0xFFFF,
         h().u16(ids::kClassified).u8(3).u16(8).u64(5000000000ull).u8(2).bytes(),
         offer(0, ids::kClassified, 8, 5000000000ull, "", 2, 0xFFFF, 3)},
        {"own offers, unclassified", 1412, 1, 0xFFFF, h().u16(ids::kCommon).u16(8).u64(77).u8(1).bytes(),
         offer(1, ids::kCommon, 8, 77, "", 1, 0xFFFF, 0)},
        {"own offers of old targets", 1281, 1, 1, h().u16(ids::kClassified).u8(9).u16(8).u64(77).u8(4).bytes(),
         offer(1, ids::kClassified, 8, 77, "", 4, 1, 9)},
        {"history: neither state nor name", 1281, 0, 0xFFFE, h().u16(ids::kClassified).u8(3).u16(8).u64(77).bytes(),
         offer(0, ids::kClassified, 8, 77, "", 0, 0xFFFE, 3)},
        {"history of old targets", 1340, 1, 2, h().u16(kUnknownItem).u16(8).u64(77).bytes(),
         offer(1, kUnknownItem, 8, 77, "", 0, 2, 0)},
        {"a browsed item: no id, no tier, a u64 price", 1281, 0, ids::kClassified,
         h().u16(8).u64(5000000000ull).string("Seller").bytes(),
         offer(0, ids::kClassified, 8, 5000000000ull, "Seller", 0, ids::kClassified, 0)},
        {"a browsed item at 1280: a u32 price", 1280, 1, ids::kCommon,
         h().u16(8).u32(4000000000u).string("Buyer").bytes(),
         offer(1, ids::kCommon, 8, 4000000000u, "Buyer", 0, ids::kCommon, 0)},
        {"own offers at 1280: no tier", 1280, 0, 0xFFFF, h().u16(ids::kClassified).u16(8).u32(77).u8(2).bytes(),
         offer(0, ids::kClassified, 8, 77, "", 2, 0xFFFF, 0)},
        {"history at 1098", 1098, 0, 2, h().u16(ids::kCommon).u16(8).u32(77).bytes(),
         offer(0, ids::kCommon, 8, 77, "", 0, 2, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.version);
        // Calls the reader without the dispatcher, so each target can be tried directly. That
        // includes 2 at 1098, where the history is otherwise browsed as 0xFFFE.
        const MarketOffer read = readAll(
            c.fields, [&](const InputMessagePtr& msg) { return gameprotocol::readMarketOffer(msg, c.kind, c.target); });
        EXPECT_EQ(read, c.expected);
        const MarketOffer& e = c.expected;
        // The event's order is not that of the struct: kind and amount come first, and the time
        // stamp follows the state.
        EXPECT_EQ(m_events.events(),
                  Events{"g_game.onMarketReadOffer(" + std::to_string(e.offerKind) + ", " + std::to_string(e.amount) +
                         ", 42, " + std::to_string(e.itemId) + ", \"" + e.playerName + "\", " +
                         std::to_string(e.price) + ", " + std::to_string(e.state) + ", 1700000000, " +
                         std::to_string(e.browseTarget) + ", " + std::to_string(e.tier) + ")"});
    }
}

TEST_F(MarketMessagesTest, AnOfferCutShortThrowsWithoutItsEvent)
{
    use(1281);
    // At 1281 the price takes eight bytes, but only four are left after the amount.
    const InputMessagePtr msg = Bytes().u32(1).u16(2).u16(ids::kCommon).u16(8).u32(77).message();
    EXPECT_THROW(gameprotocol::readMarketOffer(msg, 0, 0xFFFF), stdext::exception);
    // The event comes after the last field, so a failed read raises none.
    EXPECT_EQ(m_events.events(), Events{});
}

// ---- statistics -----------------------------------------------------------

TEST_F(MarketMessagesTest, StatisticsListsStartTheirSpanADayBeforeTheTimeButNotBeforeZero)
{
    // The expected start is the time less 86,400, held at 0. 1700000000 gives 1699913600 and 86401
    // gives 1, while 86400, 86399 and 0 all give 0. The two values around a full day show that the
    // limit itself does not wrap.
    const struct
    {
        const char* name;
        // Not read from the bytes; it is copied into the second member of each entry.
        uint8_t kind;
        uint32_t time;
        // Chooses u64 or u32 for the three figures of an entry. The entry's first number stays a
        // u32 either way.
        bool wide;
        std::string bytes;
        std::vector<market::StatisticsEntry> expected;
    } cases[] = {
        {"none", 0, 1700000000u, true, Bytes().u8(0).bytes(), {}},
        {"narrow figures",
         1,
         1700000000u,
         false,
         Bytes().u8(2).u32(3).u32(10).u32(20).u32(30).u32(4).u32(1).u32(2).u32(4000000000u).bytes(),
         {{1699913600u, 1, 3, 10, 20, 30}, {1699913600u, 1, 4, 1, 2, 4000000000u}}},
        {"wide figures",
         0,
         86401,
         true,
         Bytes().u8(1).u32(3).u64(5000000000ull).u64(6).u64(7).bytes(),
         {{1, 0, 3, 5000000000ull, 6, 7}}},
        {"time 0 starts at 0", 0, 0, false, Bytes().u8(1).u32(3).u32(1).u32(2).u32(3).bytes(), {{0, 0, 3, 1, 2, 3}}},
        {"time within the first day starts at 0",
         1,
         86399,
         true,
         Bytes().u8(1).u32(0).u64(1).u64(2).u64(3).bytes(),
         {{0, 1, 0, 1, 2, 3}}},
        {"time of exactly a day",
         1,
         86400,
         false,
         Bytes().u8(1).u32(0).u32(1).u32(2).u32(3).bytes(),
         {{0, 1, 0, 1, 2, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto list = readAll(c.bytes, [&](const InputMessagePtr& msg) {
            return market::readMarketStatsList(msg, c.kind, c.time, c.wide);
        });
        EXPECT_EQ(list, c.expected);
    }
}

TEST_F(MarketMessagesTest, TwoStatisticsListsReadInARowAsTheDetailAnswerHoldsThem)
{
    const std::string bytes = Bytes().u8(1).u32(3).u64(1).u64(2).u64(3).u8(0).bytes();
    // Each list is read in a statement of its own, since the first call leaves the message where
    // the second has to start. The time 100000 less a day gives the 13600 expected below.
    const auto lists = readAll(bytes, [](const InputMessagePtr& msg) {
        auto first = market::readMarketStatsList(msg, 0, 100000, true);
        auto second = market::readMarketStatsList(msg, 1, 100000, true);
        return std::vector{first, second};
    });
    EXPECT_EQ(lists, (std::vector<std::vector<market::StatisticsEntry>>{{{13600, 0, 3, 1, 2, 3}}, {}}));
    // Two entries are announced and one is there, so the reader throws instead of returning a
    // shorter list.
    EXPECT_THROW(market::readMarketStatsList(Bytes().u8(2).u32(3).u32(1).u32(2).u32(3).message(), 0, 0, false),
                 stdext::exception);
}

} // namespace
