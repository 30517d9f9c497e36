// The store's balance, purchase and history messages read through the
// dispatcher over version profiles: each is read to its end and raises its
// events in order, balances land in the local player, messages that carry no
// balance leave the player's alone, and a message cut short stores and
// raises nothing but the coin balances read whole before the cut, with their
// change events.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol_world_test_support.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
using Events = std::vector<std::string>;
using Features = std::vector<Crv::GameFeature>;

// The flag is declared under a login name, but the coin messages below gain a fourth amount when
// it is on, so the tests name it after that effect. The case names call it feature 92.
constexpr Crv::GameFeature kTournamentCoins = Crv::kFeatureTournamentLogin;

// A case runs in a fixed order: use() picks the version and features, the player's balances are
// preset or a new player is put in, and then parse() or parseFailing() reads one message. Both of
// these clear the recorded events first, so what they return belongs to that message alone and not
// to the preparation.
class StoreMessagesTest : public testsupport::ProtocolWorldTest
{
protected:
    void SetUp() override
    {
        ProtocolWorldTest::SetUp();
        g_lua.registerClass<InputMessage>();
        g_lua.registerClass<Protocol>();
        // ProtocolGame names Protocol as its base here, which is why Protocol is registered on the
        // line before.
        g_lua.registerClass<ProtocolGame, Protocol>();
    }

    // The one version number fills both version fields of the profile. Without a second argument
    // the case asks for no extra features.
    void use(uint16_t version, const Features& features = {})
    {
        useProfile({"", version, version, {}}, features);
        // The game counts as started already, so no opcode starts it.
        g_game.enableFeature(Crv::kFeatureLoginPending);
        m_events.clear();
    }

    // The events of one message read whole through the dispatcher.
    Events parse(const std::string& bytes)
    {
        // Presetting a balance may raise events of its own, so the list is emptied right before
        // the read.
        m_events.clear();
        const InputMessagePtr msg = Bytes().raw(bytes).message();
        m_protocol->parseMessage(msg);
        // An event can look right even when the layout was read too short, so the leftover size is
        // checked as well. A balance read as 4 bytes instead of 8 would leave 4 unread here.
        EXPECT_EQ(msg->getUnreadSize(), 0) << "unread bytes after the message";
        EXPECT_FALSE(std::filesystem::exists(m_currentDir / "packet.log")) << "a parse error";
        return m_events.events();
    }

    // The events of a message that fails, with its one error naming its
    // opcode and one entry.
    Events parseFailing(const std::string& bytes)
    {
        // The log file outlives the call that wrote it. Removing it first means the check at the
        // end can only be met by this message. A failing message leaves the file behind, so
        // parse() would report an error if it ran later in the same test.
        std::filesystem::remove(m_currentDir / "packet.log");
        const testsupport::LogWatch log;
        m_events.clear();
        m_protocol->parseMessage(Bytes().raw(bytes).message());
        EXPECT_EQ(log.count("InputMessage eof reached"), 1);
        // The opcode is the first byte of the message. The cast matters where char is signed: 0xDF
        // would otherwise be -33 and print as -21 instead of DF.
        EXPECT_EQ(log.count(fmt::format("last opcode: 0x{:02X}", uint8_t(bytes.at(0)))), 1);
        EXPECT_TRUE(std::filesystem::exists(m_currentDir / "packet.log"));
        return m_events.events();
    }

    // The values come back in the order the types are given, so the result can be compared
    // directly with a table row listed in that order.
    std::vector<uint64_t> balances(std::initializer_list<uint8_t> types) const
    {
        std::vector<uint64_t> values;
        for (const uint8_t type : types)
            values.push_back(m_player->getResourceBalance(type));
        return values;
    }

    // The parse helpers look for packet.log in this directory. The fixture is built anew for each
    // test, so a log left by one test is not seen by the next.
    testsupport::TempCurrentDir m_currentDir;
};

// The middle argument is fixed at 0, so this text only fits where the tests begin from a zero
// balance. They either reset the balance afterwards or put in a new player.
std::string change(uint64_t amount, uint8_t type)
{
    return "g_game.onResourcesBalanceChange(" + std::to_string(amount) + ", 0, " + std::to_string(type) + ")";
}

TEST_F(StoreMessagesTest, AResourceBalanceIsNarrowOnlyForItsSixTypes)
{
    // The table tests the edges of the narrow types: 30 and 33 have the wide neighbours 29 and 34,
    // while 86 and 87 have 85 and 88. Shifting a range by one type makes a case fail.
    const struct
    {
        uint8_t type;
        bool narrow;
    } cases[] = {{29, false}, {30, true}, {33, true},  {34, false}, {85, false},
                 {86, true},  {87, true}, {88, false}, {90, false}};
    for (const auto& profile : testsupport::kVersionProfiles) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(profile.name) + " type " + std::to_string(c.type));
            use(profile.clientVersion, profile.features);
            Bytes out;
            out.u8(0xEE).u8(c.type);
            // Each amount is chosen to expose a wrong width or sign. 4000000000 is above the
            // signed 32-bit limit of 2147483647 but still fits unsigned, and 9000000000 needs more
            // than 32 bits, so cutting it to 32 would give 410065408.
            const uint64_t amount = c.narrow ? 4000000000ull : 9000000000ull;
            if (c.narrow)
                out.u32(uint32_t(amount));
            else
                out.u64(amount);
            EXPECT_EQ(parse(out.bytes()), Events{change(amount, c.type)});
            EXPECT_EQ(m_player->getResourceBalance(c.type), amount);
            // The same amount again changes nothing and raises nothing.
            EXPECT_EQ(parse(out.bytes()), Events{});
            // The next profile sends the same amount for the same type. If the balance were still
            // stored, that message would change nothing and the expected event would be missing.
            m_player->setResourceBalance(c.type, 0);
        }
    }
}

TEST_F(StoreMessagesTest, CoinBalancesFollowTheVersionAndFeature92)
{
    // The body is what follows the opcode: a flag byte, then 32-bit amounts if the flag is 1. Up
    // to 1280 there are two amounts, 9 bytes in total. From 1281 there are three, 13 bytes, and
    // only there does feature 92 add a fourth, making 17.
    const struct
    {
        const char* name;
        uint16_t version;
        Features features;
        std::string body;
        std::vector<uint64_t> stored; // types 90, 91, 92 and 93
    } cases[] = {
        {"flag 0 is one byte", 1412, {kTournamentCoins}, Bytes().u8(0).bytes(), {0, 0, 0, 0}},
        {"860 has two", 860, {}, Bytes().u8(1).u32(10).u32(11).bytes(), {10, 11, 0, 0}},
        {"1280 has two even with feature 92",
         1280,
         {kTournamentCoins},
         Bytes().u8(1).u32(10).u32(11).bytes(),
         {10, 11, 0, 0}},
        {"1281 adds the reserved coins", 1281, {}, Bytes().u8(1).u32(10).u32(11).u32(12).bytes(), {10, 11, 12, 0}},
        {"1281 with feature 92 adds the tournament coins",
         1281,
         {kTournamentCoins},
         Bytes().u8(1).u32(10).u32(11).u32(12).u32(4294967295u).bytes(),
         {10, 11, 12, 4294967295u}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.version, c.features);
        // Several cases repeat the amounts 10 and 11, which would raise no change on a player who
        // already holds them. The protocol must be given the same new object, since balances()
        // reads from m_player.
        m_player = std::make_shared<LocalPlayer>();
        m_protocol->setLocalPlayer(m_player);
        const Events events = parse(Bytes().u8(0xDF).raw(c.body).bytes());
        EXPECT_EQ(balances({90, 91, 92, 93}), c.stored);
        // One change event a balance that changed, in wire order.
        Events expected;
        // The position in the row gives the type, 90 plus the index, and a zero means no event is
        // expected. The row 10, 11, 12, 0 therefore yields three events, for types 90, 91 and 92.
        for (size_t i = 0; i < c.stored.size(); ++i)
            if (c.stored[i] != 0)
                expected.push_back(change(c.stored[i], uint8_t(90 + i)));
        EXPECT_EQ(events, expected);
    }
}

TEST_F(StoreMessagesTest, ACoinBalanceCutShortKeepsTheBalancesReadBeforeTheCut)
{
    // Each amount is stored and announced as soon as it is read, and a later failure does not undo
    // it. In the first case the fourth amount has 2 of its 4 bytes, so 10, 11 and 12 stay while
    // type 93 remains 0.
    const struct
    {
        const char* name;
        uint16_t version;
        Features features;
        std::string body;
        std::vector<uint64_t> stored; // types 90, 91, 92 and 93
    } cases[] = {
        {"the fourth balance half there",
         1412,
         {kTournamentCoins},
         Bytes().u8(1).u32(10).u32(11).u32(12).u16(0).bytes(),
         {10, 11, 12, 0}},
        {"the third balance missing", 1412, {}, Bytes().u8(1).u32(10).u32(11).bytes(), {10, 11, 0, 0}},
        {"the second balance cut at 1280", 1280, {}, Bytes().u8(1).u32(10).u8(11).bytes(), {10, 0, 0, 0}},
        {"the first balance cut", 860, {}, Bytes().u8(1).u16(10).bytes(), {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.version, c.features);
        m_player = std::make_shared<LocalPlayer>();
        m_protocol->setLocalPlayer(m_player);
        // One change event a balance read whole, in wire order, then the one
        // parse error.
        Events expected;
        for (size_t i = 0; i < c.stored.size(); ++i)
            if (c.stored[i] != 0)
                expected.push_back(change(c.stored[i], uint8_t(90 + i)));
        EXPECT_EQ(parseFailing(Bytes().u8(0xDF).raw(c.body).bytes()), expected);
        EXPECT_EQ(balances({90, 91, 92, 93}), c.stored);
    }
}

TEST_F(StoreMessagesTest, ACoinBalanceWithFlagZeroLeavesThePlayersBalances)
{
    for (const auto& profile : testsupport::kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile.clientVersion, profile.features);
        // The presets 190 to 193 are all different from zero, so a parser that wrote zeros for the
        // absent amounts would be caught.
        for (uint8_t type = 90; type <= 93; ++type)
            m_player->setResourceBalance(type, 100 + type);
        // Flag 0 is the whole message and changes nothing.
        EXPECT_EQ(parse(Bytes().u8(0xDF).u8(0).bytes()), Events{});
        EXPECT_EQ(balances({90, 91, 92, 93}), (std::vector<uint64_t>{190, 191, 192, 193}));
    }
}

TEST_F(StoreMessagesTest, TheStoreCoinUpdateCarriesItsBalancesFrom1291)
{
    // Before 1291 the message is a single byte whatever its value, as the cases with 1 and 7 show.
    // From 1291 a nonzero flag is followed by two more bytes and three 32-bit amounts, or four
    // with feature 92. The event passes on only the first two amounts, yet the rest must still be
    // read for the message to end cleanly.
    const struct
    {
        const char* name;
        uint16_t version;
        Features features;
        std::string body;
        Events events;
    } cases[] = {
        {"1290 is one byte", 1290, {}, Bytes().u8(1).bytes(), {}},
        {"1290 is one byte with feature 92", 1290, {kTournamentCoins}, Bytes().u8(7).bytes(), {}},
        {"1291 flag 0 is one byte", 1291, {}, Bytes().u8(0).bytes(), {}},
        {"1291",
         1291,
         {},
         Bytes().u8(1).u8(2).u8(3).u32(4000000000u).u32(20).u32(30).bytes(),
         {"g_game.onParseStoreGetCoin(4000000000, 20)"}},
        {"1412 with feature 92",
         1412,
         {kTournamentCoins},
         Bytes().u8(1).u8(2).u8(3).u32(10).u32(20).u32(30).u32(40).bytes(),
         {"g_game.onParseStoreGetCoin(10, 20)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.version, c.features);
        for (uint8_t type = 90; type <= 93; ++type)
            m_player->setResourceBalance(type, 100 + type);
        // The store's own balance leaves the player's untouched and raises no
        // change of them.
        EXPECT_EQ(parse(Bytes().u8(0xF2).raw(c.body).bytes()), c.events);
        EXPECT_EQ(balances({90, 91, 92, 93}), (std::vector<uint64_t>{190, 191, 192, 193}));
    }
}

TEST_F(StoreMessagesTest, StoreErrorsAndPurchasesReachTheScriptsInOrder)
{
    for (const auto& profile : testsupport::kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile.clientVersion, profile.features);
        // The wire carries the number before the text, while the event passes the text first.
        EXPECT_EQ(parse(Bytes().u8(0xE0).u8(3).string("Not enough coins").bytes()),
                  Events{"g_game.onParseStoreError(\"Not enough coins\", 3)"});
    }

    // Up to 1290 two 32-bit balances follow the text, and from 1291 the message ends with the
    // text. Although the balances come last on the wire, their event is raised before the purchase
    // status. The leading byte, 9 here, does not appear in any event.
    const struct
    {
        uint16_t version;
        std::string tail;
        Events events;
    } cases[] = {
        {1290,
         Bytes().u32(250).u32(4000000000u).bytes(),
         {"g_game.onParseStoreGetCoin(250, 4000000000)", "g_game.onParseStoreGetPurchaseStatus(\"Bought\")"}},
        {1291, "", {"g_game.onParseStoreGetPurchaseStatus(\"Bought\")"}},
        {860,
         Bytes().u32(1).u32(2).bytes(),
         {"g_game.onParseStoreGetCoin(1, 2)", "g_game.onParseStoreGetPurchaseStatus(\"Bought\")"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        use(c.version);
        EXPECT_EQ(parse(Bytes().u8(0xFE).u8(9).string("Bought").raw(c.tail).bytes()), c.events);
    }
}

TEST_F(StoreMessagesTest, TheTransactionHistoryReadsTheLayoutOfItsVersion)
{
    // Before 1097 the header is a 16-bit and an 8-bit value that the event omits, here 5 and 6.
    // From 1097 it is two 32-bit page numbers, followed in both layouts by the entry count. From
    // 1291 an entry also starts with a 32-bit value and ends with a byte, 77 and 8 here, which are
    // read but not passed on. Field 4 comes from the wire only in that layout and is 1 in the
    // older ones. Field 3 is signed, so 4294967295 arrives as -1.
    const struct
    {
        uint16_t version;
        std::string body;
        std::string event;
    } cases[] = {
        // No page numbers: the event says page 0 of 0.
        {1096, Bytes().u16(5).u8(6).u8(1).u32(1700000000u).u8(2).u32(4294967295u).string("Gift").bytes(),
         "g_game.onParseStoreGetHistory(0, 0, {[1]={[1]=1700000000,[2]=2,[3]=-1,[4]=1,[5]=\"Gift\"}})"},
        {1097, Bytes().u32(3).u32(4).u8(0).bytes(), "g_game.onParseStoreGetHistory(3, 4, {})"},
        {1290,
         Bytes()
             .u32(1)
             .u32(2)
             .u8(2)
             .u32(100)
             .u8(0)
             .u32(250)
             .string("Mount")
             .u32(200)
             .u8(1)
             .u32(uint32_t(-30))
             .string("Outfit")
             .bytes(),
         "g_game.onParseStoreGetHistory(1, 2, {[1]={[1]=100,[2]=0,[3]=250,[4]=1,[5]=\"Mount\"},"
         "[2]={[1]=200,[2]=1,[3]=-30,[4]=1,[5]=\"Outfit\"}})"},
        {1291, Bytes().u32(0).u32(1).u8(1).u32(77).u32(300).u8(4).u32(5).u8(2).string("Transfer").u8(8).bytes(),
         "g_game.onParseStoreGetHistory(0, 1, {[1]={[1]=300,[2]=4,[3]=5,[4]=2,[5]=\"Transfer\"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        use(c.version);
        EXPECT_EQ(parse(Bytes().u8(0xFD).raw(c.body).bytes()), Events{c.event});
    }
}

TEST_F(StoreMessagesTest, AStoreMessageCutShortRaisesNothing)
{
    // Each message stops at a point where part of it was already readable. The error text
    // announces 5 characters and has 3, and the purchase has its text and first balance but not
    // the second. The last history has one complete entry out of two, which must not be delivered
    // on its own.
    const struct
    {
        const char* name;
        uint16_t version;
        std::string bytes;
    } cases[] = {
        {"resource balance", 1412, Bytes().u8(0xEE).u8(34).u32(1).bytes()},
        {"coin update", 1291, Bytes().u8(0xF2).u8(1).u8(2).u8(3).u32(10).u32(20).bytes()},
        {"store error", 1412, Bytes().u8(0xE0).u8(3).u16(5).raw("abc").bytes()},
        {"purchase at 1290", 1290, Bytes().u8(0xFE).u8(0).string("Bought").u32(1).bytes()},
        {"history header", 1097, Bytes().u8(0xFD).u32(1).u16(0).bytes()},
        {"history's second entry", 1291,
         Bytes().u8(0xFD).u32(0).u32(1).u8(2).u32(0).u32(1).u8(0).u32(5).u8(0).string("a").u8(0).u32(0).bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.version);
        EXPECT_EQ(parseFailing(c.bytes), Events{});
        // Only the first case sends type 34, with 4 of its 8 bytes present, so this makes sure
        // that half an amount is not stored.
        EXPECT_EQ(m_player->getResourceBalance(34), 0u);
    }
}

} // namespace
