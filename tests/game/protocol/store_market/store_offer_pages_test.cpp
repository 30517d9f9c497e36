// The market's browse and item detail answers and the store's category and
// offer pages, read through the dispatcher over the client versions that
// shape them. Every case reads its message to the end and raises the events
// given, each record in its script form; every strict prefix of every case
// fails at its end and raises nothing but the offers and coin balances read
// whole before the cut.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/protocol/event_form_test_support.h"
#include "game/protocol/store_market/store_market_features.h"
#include "game/protocol_world_test_support.h"
#include "game/session/game_records.h"
#include "game/session/game_value_casts.h"
#include "script/lua_value_casts.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
using Events = std::vector<std::string>;
using Features = std::vector<Crv::GameFeature>;
namespace ids = testsupport::ids;
using testsupport::event;
using testsupport::form;

constexpr Crv::GameFeature kStates = Crv::kFeatureStoreStates;
constexpr Crv::GameFeature kSixteenth = Crv::kFeatureMarketDetailSixteenth;
// No thing type has this id.
constexpr uint16_t kUnknownItem = 999;
// The calendar date the statistics are stamped against.
constexpr int64_t kDate = 1'700'000'000;

// One message: the session it is read in, its bytes (opcode first) and the
// events it raises read whole. The events are made in the session, as the
// script forms of some records follow its version.
struct Fixture
{
    const char* name;
    uint16_t version;
    Features features;
    std::string bytes;
    std::function<Events()> events;
};

class StoreMarketPagesTest : public testsupport::ProtocolWorldTest
{
protected:
    void SetUp() override
    {
        ProtocolWorldTest::SetUp();
        m_clock.setDate(kDate);
    }

    // The harness profile of the version, with the features on.
    void use(uint16_t version, const Features& features = {})
    {
        const testsupport::VersionProfile* found = nullptr;
        for (const auto* list : {&testsupport::kVersionProfiles, &testsupport::kGateEdgeProfiles})
            for (const auto& profile : *list)
                if (profile.clientVersion == version)
                    found = &profile;
        ASSERT_NE(found, nullptr) << "no profile of version " << version;
        useProfile({found->name, version, found->protocolVersion, {}}, features);
        g_game.enableFeature(Crv::kFeatureLoginPending);
        m_events.clear();
    }

    Events parse(const std::string& bytes)
    {
        std::filesystem::remove(m_currentDir / "packet.log");
        m_events.clear();
        const InputMessagePtr msg = Bytes().raw(bytes).message();
        m_protocol->parseMessage(msg);
        EXPECT_EQ(msg->getUnreadSize(), 0) << "unread bytes after the message";
        EXPECT_FALSE(std::filesystem::exists(m_currentDir / "packet.log")) << "a parse error";
        return m_events.events();
    }

    void expectFixtures(const std::vector<Fixture>& fixtures)
    {
        for (const Fixture& f : fixtures) {
            SCOPED_TRACE(fmt::format("{} at {}", f.name, f.version));
            use(f.version, f.features);
            EXPECT_EQ(parse(f.bytes), f.events());
        }
    }

    testsupport::TempCurrentDir m_currentDir;
    testsupport::GameClock m_clock;
};

// ---- market browse ------------------------------------------------------

struct Offer
{
    uint64_t action, amount, counter, itemId, price, state, timestamp, target, tier;
    std::string name;
};

std::string readOffer(const Offer& o)
{
    return event("onMarketReadOffer", o.action, o.amount, o.counter, o.itemId, o.name, o.price, o.state, o.timestamp,
                 o.target, o.tier);
}

Events browseEvents(const std::vector<Offer>& offers)
{
    Events events;
    std::vector<std::vector<uint64_t>> lists;
    std::vector<std::string> names;
    for (const Offer& o : offers) {
        events.push_back(readOffer(o));
        lists.push_back({o.action, o.amount, o.counter, o.itemId, o.price, o.state, o.timestamp, o.target, o.tier});
        names.push_back(o.name);
    }
    events.push_back(event("onMarketBrowse", lists, names));
    return events;
}

// The fixtures are built once the session's Lua state runs, so that their
// script forms come from it.
std::vector<Fixture> browseFixtures()
{
    const Offer ownBuy{0, 5, 2, ids::kCommon, 300, 1, 1000, 0xFFFF, 0, ""};
    const Offer ownSell{1, 6, 3, ids::kClassified, 400, 2, 1001, 0xFFFF, 0, ""};
    const Offer history{0, 7, 4, ids::kCommon, 500, 0, 1002, 0xFFFE, 0, ""};
    const Offer ann{0, 8, 5, ids::kCommon, 600, 0, 1003, ids::kCommon, 0, "Ann"};
    const Offer bob{1, 9, 6, ids::kCommon, 700, 0, 1004, ids::kCommon, 0, "Bob"};
    const Offer newOwn{0, 5, 2, ids::kClassified, 6000000000ull, 1, 1000, 1, 4, ""};
    const Offer newOwnUnknown{1, 6, 3, kUnknownItem, 1, 0, 1001, 1, 0, ""};
    const Offer newHistory{1, 7, 4, ids::kCommon, 2, 0, 1002, 2, 0, ""};
    const Offer cara{0, 8, 5, ids::kClassified, 9000000000ull, 0, 1003, ids::kClassified, 0, "Cara"};
    const Offer dan{1, 9, 6, ids::kCommon, 10, 0, 1004, ids::kCommon, 0, "Dan"};
    const Offer eve{0, 3, 7, 7, 11, 0, 1005, 7, 0, "Eve"};
    return {
        {"old own offers: each names its item and state, no tier",
         1280,
         {},
         Bytes()
             .u8(0xF9)
             .u16(0xFFFF)
             .u32(1)
             .u32(1000)
             .u16(2)
             .u16(ids::kCommon)
             .u16(5)
             .u32(300)
             .u8(1)
             .u32(1)
             .u32(1001)
             .u16(3)
             .u16(ids::kClassified)
             .u16(6)
             .u32(400)
             .u8(2)
             .bytes(),
         [=] {
             return browseEvents({ownBuy, ownSell});
         }},
        {"old own history: items, no state",
         1280,
         {},
         Bytes().u8(0xF9).u16(0xFFFE).u32(1).u32(1002).u16(4).u16(ids::kCommon).u16(7).u32(500).u32(0).bytes(),
         [=] { return browseEvents({history}); }},
        {"old item: the target is the item, offers name their players",
         860,
         {},
         Bytes()
             .u8(0xF9)
             .u16(ids::kCommon)
             .u32(1)
             .u32(1003)
             .u16(5)
             .u16(8)
             .u32(600)
             .string("Ann")
             .u32(1)
             .u32(1004)
             .u16(6)
             .u16(9)
             .u32(700)
             .string("Bob")
             .bytes(),
         [=] {
             return browseEvents({ann, bob});
         }},
        {"new kind 1: own offers, a classified item takes its tier, an unknown one none",
         1281,
         {},
         Bytes()
             .u8(0xF9)
             .u8(1)
             .u32(1)
             .u32(1000)
             .u16(2)
             .u16(ids::kClassified)
             .u8(4)
             .u16(5)
             .u64(6000000000ull)
             .u8(1)
             .u32(1)
             .u32(1001)
             .u16(3)
             .u16(kUnknownItem)
             .u16(6)
             .u64(1)
             .u8(0)
             .bytes(),
         [=] {
             return browseEvents({newOwn, newOwnUnknown});
         }},
        {"new kind 2: own history",
         1412,
         {},
         Bytes().u8(0xF9).u8(2).u32(0).u32(1).u32(1002).u16(4).u16(ids::kCommon).u16(7).u64(2).bytes(),
         [=] { return browseEvents({newHistory}); }},
        {"new kind 3, classified item: its tier byte is consumed, offers carry the item",
         1281,
         {},
         Bytes()
             .u8(0xF9)
             .u8(3)
             .u16(ids::kClassified)
             .u8(9)
             .u32(1)
             .u32(1003)
             .u16(5)
             .u16(8)
             .u64(9000000000ull)
             .string("Cara")
             .u32(0)
             .bytes(),
         [=] { return browseEvents({cara}); }},
        {"new kind 3, unclassified item: no tier byte",
         1281,
         {},
         Bytes().u8(0xF9).u8(3).u16(ids::kCommon).u32(0).u32(1).u32(1004).u16(6).u16(9).u64(10).string("Dan").bytes(),
         [=] { return browseEvents({dan}); }},
        {"old, zero offers: two empty lists",
         1098,
         {},
         Bytes().u8(0xF9).u16(ids::kCommon).u32(0).u32(0).bytes(),
         [=] { return browseEvents({}); }},
        {"new, zero offers: two empty lists",
         1412,
         {},
         Bytes().u8(0xF9).u8(1).u32(0).u32(0).bytes(),
         [=] { return browseEvents({}); }},
        {"new kind 7: the kind is the target, offers carry it as their item and name their players",
         1281,
         {},
         Bytes().u8(0xF9).u8(7).u32(1).u32(1005).u16(7).u16(3).u64(11).string("Eve").u32(0).bytes(),
         [=] { return browseEvents({eve}); }},
    };
}

TEST_F(StoreMarketPagesTest, TheBrowseAnswerReadsItsTargetAndOffersByLayout)
{
    expectFixtures(browseFixtures());
}

// A browse answer cut inside its lists has raised one "onMarketReadOffer" per
// offer read whole before the cut, and no "onMarketBrowse".
TEST_F(StoreMarketPagesTest, ABrowseCutAfterAnOfferRaisesExactlyTheOffersReadBeforeIt)
{
    const Offer ann{0, 8, 5, ids::kCommon, 600, 0, 1003, ids::kCommon, 0, "Ann"};
    const Offer amy{0, 4, 6, ids::kCommon, 601, 0, 1004, ids::kCommon, 0, "Amy"};
    const Offer bob{1, 9, 7, ids::kCommon, 700, 0, 1005, ids::kCommon, 0, "Bob"};
    const Offer own{0, 5, 2, ids::kClassified, 6000000000ull, 1, 1000, 1, 4, ""};
    const Offer sold{1, 6, 3, ids::kCommon, 1, 0, 1001, 1, 0, ""};
    const Offer sold2{1, 2, 4, ids::kCommon, 2, 2, 1002, 1, 0, ""};
    const auto oldItemOffer = [](const Offer& o) {
        return Bytes()
            .u32(uint32_t(o.timestamp))
            .u16(uint16_t(o.counter))
            .u16(uint16_t(o.amount))
            .u32(uint32_t(o.price))
            .string(o.name)
            .bytes();
    };
    const auto newOwnOffer = [](const Offer& o) {
        Bytes out;
        out.u32(uint32_t(o.timestamp)).u16(uint16_t(o.counter)).u16(uint16_t(o.itemId));
        if (o.itemId == ids::kClassified)
            out.u8(uint8_t(o.tier));
        return out.u16(uint16_t(o.amount)).u64(o.price).u8(uint8_t(o.state)).bytes();
    };
    const struct
    {
        const char* name;
        uint16_t version;
        std::string header;
        std::vector<Offer> buys, sells;
        std::function<std::string(const Offer&)> write;
    } cases[] = {
        {"old item: two buy offers, one sell offer",
         860,
         Bytes().u8(0xF9).u16(ids::kCommon).bytes(),
         {ann, amy},
         {bob},
         oldItemOffer},
        {"new own offers: one buy offer with its tier, two sell offers",
         1281,
         Bytes().u8(0xF9).u8(1).bytes(),
         {own},
         {sold, sold2},
         newOwnOffer},
    };
    for (const auto& c : cases) {
        // The message, and where each offer ends in it.
        std::string bytes = c.header;
        std::vector<size_t> ends;
        std::vector<Offer> offers;
        for (const auto* list : {&c.buys, &c.sells}) {
            bytes += Bytes().u32(uint32_t(list->size())).bytes();
            if (list == &c.buys)
                ends.push_back(bytes.size()); // after the buy count: no offer yet
            for (const Offer& o : *list) {
                bytes += c.write(o);
                ends.push_back(bytes.size());
                offers.push_back(o);
            }
        }
        ASSERT_EQ(ends.back(), bytes.size());
        for (size_t k = 0; k < offers.size(); ++k) {
            // Just after offer k, and one byte short of offer k + 1.
            for (const size_t cut : {ends[k], ends[k + 1] - 1}) {
                SCOPED_TRACE(fmt::format("{}: cut at {} of {} bytes", c.name, cut, bytes.size()));
                use(c.version);
                std::filesystem::remove(m_currentDir / "packet.log");
                const testsupport::LogWatch log;
                m_protocol->parseMessage(Bytes().raw(bytes.substr(0, cut)).message());
                EXPECT_EQ(log.count("InputMessage eof reached"), 1);
                Events expected;
                for (size_t i = 0; i < k; ++i)
                    expected.push_back(readOffer(offers[i]));
                EXPECT_EQ(m_events.events(), expected);
            }
        }
        // Read whole, the message ends with the answer itself.
        use(c.version);
        EXPECT_EQ(parse(bytes), browseEvents(offers));
    }
}

// ---- market item detail -----------------------------------------------------

using Descriptions = std::map<int, std::string>;
using Statistics = std::vector<std::vector<uint64_t>>;

constexpr uint64_t kDayStamp = uint32_t(kDate) - 86'400u;

std::string detailEvent(uint16_t itemId, const Descriptions& texts, const Statistics& purchases,
                        const Statistics& sales, uint8_t tier)
{
    return event("onMarketDetail", itemId, texts, purchases, sales, tier);
}

// Texts "t1" to "t<last>", skipping index 16 when `sixteenth` is off.
void writeTexts(Bytes& out, Descriptions& texts, int last, bool sixteenth)
{
    for (int i = 1; i <= last; ++i) {
        if (i == 16 && !sixteenth)
            continue;
        texts[i] = "t" + std::to_string(i);
        out.string(texts[i]);
    }
}

std::vector<Fixture> detailFixtures()
{
    std::vector<Fixture> fixtures;
    const struct
    {
        uint16_t version;
        int last;
    } edges[] = {{1099, 15}, {1100, 17}, {1269, 17}, {1270, 22}, {1280, 22}, {1281, 22},
                 {1282, 23}, {1499, 23}, {1500, 25}, {1509, 25}, {1510, 26}};
    for (const auto& edge : edges) {
        const bool wide = edge.version > 1280;
        Bytes out;
        out.u8(0xF8).u16(ids::kClassified);
        if (wide)
            out.u8(3);
        Descriptions texts;
        writeTexts(out, texts, edge.last, true);
        // One purchase entry, two sale entries.
        out.u8(1).u32(11);
        if (wide)
            out.u64(5000000000ull).u64(2).u64(3);
        else
            out.u32(4000000000u).u32(2).u32(3);
        out.u8(2);
        for (uint32_t n : {12u, 13u}) {
            out.u32(n);
            if (wide)
                out.u64(n).u64(n + 1).u64(n + 2);
            else
                out.u32(n).u32(n + 1).u32(n + 2);
        }
        const Statistics purchases = {{kDayStamp, 0, 11, wide ? 5000000000ull : 4000000000ull, 2, 3}};
        const Statistics sales = {{kDayStamp, 1, 12, 12, 13, 14}, {kDayStamp, 1, 13, 13, 14, 15}};
        fixtures.push_back({"", edge.version, {kSixteenth}, out.bytes(), [=] {
                                return Events{detailEvent(ids::kClassified, texts, purchases, sales, wide ? 3 : 0)};
                            }});
    }
    for (auto& f : fixtures)
        f.name = "the attribute count of the version";

    {
        Bytes out;
        out.u8(0xF8).u16(ids::kCommon);
        Descriptions texts;
        writeTexts(out, texts, 17, false);
        out.u8(0).u8(0);
        fixtures.push_back({"feature 110 off: texts 15 and 17 adjacent, no entry 16", 1100, {}, out.bytes(), [=] {
                                return Events{detailEvent(ids::kCommon, texts, {}, {}, 0)};
                            }});
    }
    {
        Bytes out;
        out.u8(0xF8).u16(ids::kCommon).string("first").string("");
        for (int i = 3; i <= 15; ++i)
            out.string(i == 7 ? "" : "x");
        out.u8(0).u8(0);
        Descriptions texts{{1, "first"}};
        for (int i = 3; i <= 15; ++i)
            if (i != 7)
                texts[i] = "x";
        fixtures.push_back({"an empty text leaves no entry", 860, {}, out.bytes(), [=] {
                                return Events{detailEvent(ids::kCommon, texts, {}, {}, 0)};
                            }});
    }
    {
        // An id inside the item table that has no type of its own.
        constexpr uint16_t kGap = ids::kDecoKit + 1;
        Bytes out;
        out.u8(0xF8).u16(kGap);
        Descriptions texts;
        writeTexts(out, texts, 23, true);
        out.u8(0).u8(0);
        fixtures.push_back({"an id of the table without a type is unclassified", 1282, {kSixteenth}, out.bytes(), [=] {
                                return Events{detailEvent(kGap, texts, {}, {}, 0)};
                            }});
    }
    {
        Bytes out;
        out.u8(0xF8).u16(kUnknownItem);
        Descriptions texts;
        writeTexts(out, texts, 22, true);
        out.u8(0).u8(0);
        fixtures.push_back({"an item without a type is unclassified", 1281, {kSixteenth}, out.bytes(), [=] {
                                return Events{detailEvent(kUnknownItem, texts, {}, {}, 0)};
                            }});
    }
    return fixtures;
}

TEST_F(StoreMarketPagesTest, TheItemDetailReadsItsTextsAndStatisticsByVersion)
{
    expectFixtures(detailFixtures());
}

// A reference stamp below one day keeps the statistics' start at 0 rather
// than wrapping round to a date far ahead.
TEST_F(StoreMarketPagesTest, AnEarlyClockStampsTheStatisticsFromZero)
{
    m_clock.setDate(3600);
    use(1098);
    Bytes out;
    out.u8(0xF8).u16(ids::kCommon);
    Descriptions texts;
    writeTexts(out, texts, 15, true);
    out.u8(1).u32(1).u32(2).u32(3).u32(4).u8(0);
    EXPECT_EQ(parse(out.bytes()), Events{detailEvent(ids::kCommon, texts, {{0, 0, 1, 2, 3, 4}}, {}, 0)});
}

// ---- store categories -------------------------------------------------------

StoreCategory category(std::string name, std::string parent, uint8_t state = 0, std::vector<std::string> icons = {})
{
    StoreCategory c;
    c.name = std::move(name);
    c.parent = std::move(parent);
    c.state = state;
    c.icons = std::move(icons);
    return c;
}

// One category entry as the session's version and features lay it out.
void writeCategory(Bytes& out, const StoreCategory& c)
{
    out.string(c.name);
    if (g_game.getClientVersion() <= 1290)
        out.string("about " + c.name);
    if (g_game.getFeature(kStates))
        out.u8(c.state);
    out.u8(uint8_t(c.icons.size()));
    for (const auto& icon : c.icons)
        out.string(icon);
    out.string(c.parent);
}

StoreCategory withChildren(StoreCategory top, std::vector<StoreCategory> children)
{
    top.subCategories = std::move(children);
    return top;
}

TEST_F(StoreMarketPagesTest, TheCategoryListIsArrangedIntoTopLevelCategoriesAndTheirChildren)
{
    const StoreCategory a = category("A", "", 1, {"a.png", "a2.png"});
    const StoreCategory a1 = category("A1", "A", 2, {"a1.png"});
    const StoreCategory a2 = category("A2", "A");
    const StoreCategory b = category("B", "", 3);
    const StoreCategory a1a = category("A1a", "A1");
    const StoreCategory orphan = category("Lost", "Nowhere");
    const StoreCategory other = category("A", "", 4);
    const struct
    {
        const char* name;
        uint16_t version;
        Features features;
        std::vector<StoreCategory> flat;
        std::vector<StoreCategory> arranged;
    } cases[] = {
        {"A with A1 and A2, then B", 1332, {kStates}, {a, a1, a2, b}, {withChildren(a, {a1, a2}), a1, a2, b}},
        {"children before their parent", 1291, {kStates}, {a1, b, a}, {b, withChildren(a, {a1}), a1}},
        {"three levels: A1a is left out", 1291, {kStates}, {a, a1, a1a}, {withChildren(a, {a1}), a1}},
        {"an orphan is left out", 1290, {kStates}, {orphan, a, a2}, {withChildren(a, {a2}), a2}},
        {"two top-level categories with one name",
         1412,
         {kStates},
         {a, other, a1},
         {withChildren(a, {a1}), a1, withChildren(other, {a1}), a1}},
        {"feature 74 off: no state byte, every state 0",
         1291,
         {},
         {category("A", ""), category("A1", "A", 0, {"x"})},
         {withChildren(category("A", ""), {category("A1", "A", 0, {"x"})}), category("A1", "A", 0, {"x"})}},
        // A top-level category is nobody's child, even of one without a name.
        {"a nameless top-level category collects no top-level ones",
         1291,
         {},
         {category("", ""), category("B", ""), category("C", "")},
         {category("", ""), category("B", ""), category("C", "")}},
        {"n = 0 at 1331: no trailing bytes", 1331, {kStates}, {}, {}},
        {"n = 0 at 1332: the trailing bytes", 1332, {kStates}, {}, {}},
        {"1101 has no coin block", 1101, {}, {b}, {category("B", "")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.version, c.features);
        Bytes out;
        out.u8(0xFB).u16(uint16_t(c.flat.size()));
        for (const auto& entry : c.flat)
            writeCategory(out, entry);
        if (c.version > 1331)
            out.u8(7).u8(8);
        EXPECT_EQ(parse(out.bytes()), Events{event("onParseStoreGetCategories", c.arranged)});
    }
}

std::vector<Fixture> categoryFixtures()
{
    return {
        {"1100: the coin balances come first, each stored",
         1100,
         {},
         Bytes().u8(0xFB).u8(1).u32(50).u32(20).u16(1).string("B").string("").u8(0).string("").bytes(),
         [] {
             return Events{"g_game.onResourcesBalanceChange(50, 0, 90)", "g_game.onResourcesBalanceChange(20, 0, 91)",
                           event("onParseStoreGetCategories", std::vector<StoreCategory>{category("B", "")})};
         }},
        {"1332 with states and the trailer",
         1332,
         {kStates},
         Bytes()
             .u8(0xFB)
             .u16(2)
             .string("A")
             .u8(1)
             .u8(1)
             .string("a.png")
             .string("")
             .string("A1")
             .u8(0)
             .u8(0)
             .string("A")
             .u8(0)
             .u8(0)
             .bytes(),
         [] {
             return Events{
                 event("onParseStoreGetCategories",
                       std::vector<StoreCategory>{withChildren(category("A", "", 1, {"a.png"}), {category("A1", "A")}),
                                                  category("A1", "A")})};
         }},
    };
}

TEST_F(StoreMarketPagesTest, TheCategoryMessageReadsTheCoinBlockUpTo1100)
{
    expectFixtures(categoryFixtures());
    m_player->setResourceBalance(90, 0);
    m_player->setResourceBalance(91, 0);
    use(1332, {kStates});
    parse(categoryFixtures()[1].bytes);
    EXPECT_EQ(m_player->getResourceBalance(90), 0u);
    use(1100);
    parse(categoryFixtures()[0].bytes);
    EXPECT_EQ(m_player->getResourceBalance(90), 50u);
    EXPECT_EQ(m_player->getResourceBalance(91), 20u);
}

// A category message cut after the coin block keeps the balances it stored,
// with their change events, and raises no category list.
TEST_F(StoreMarketPagesTest, ACategoryMessageCutAfterItsCoinsKeepsTheBalancesRead)
{
    // The coin block (flag, coins, transferable coins), the count and one
    // category with its description and no icons.
    const std::string bytes =
        Bytes().u8(0xFB).u8(1).u32(50).u32(20).u16(1).string("B").string("about").u8(0).string("").bytes();
    const std::string coins = "g_game.onResourcesBalanceChange(50, 0, 90)";
    const std::string transferable = "g_game.onResourcesBalanceChange(20, 0, 91)";
    const struct
    {
        const char* name;
        size_t size;
        uint32_t coins, transferable;
        Events events;
    } cases[] = {
        {"inside the transferable coins", 8, 50, 0, {coins}},
        {"just after the coin block", 10, 50, 20, {coins, transferable}},
        {"inside the category count", 11, 50, 20, {coins, transferable}},
        {"just after the category count", 12, 50, 20, {coins, transferable}},
        {"inside the category", 16, 50, 20, {coins, transferable}},
        {"one byte short of the end", bytes.size() - 1, 50, 20, {coins, transferable}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(1100);
        m_player->setResourceBalance(90, 0);
        m_player->setResourceBalance(91, 0);
        m_events.clear();
        std::filesystem::remove(m_currentDir / "packet.log");
        const testsupport::LogWatch log;
        m_protocol->parseMessage(Bytes().raw(bytes.substr(0, c.size)).message());
        EXPECT_EQ(log.count("InputMessage eof reached"), 1);
        EXPECT_EQ(log.count("last opcode: 0xFB"), 1);
        EXPECT_EQ(m_player->getResourceBalance(90), c.coins);
        EXPECT_EQ(m_player->getResourceBalance(91), c.transferable);
        EXPECT_EQ(m_events.events(), c.events);
    }
    use(1100);
    EXPECT_EQ(parse(bytes).back(), event("onParseStoreGetCategories", std::vector<StoreCategory>{category("B", "")}));
}

// ---- store offers -------------------------------------------------------------

StoreData page(std::string name)
{
    StoreData data;
    data.categoryName = std::move(name);
    return data;
}

// The newer page header with one filter, three skipped bytes and, above 1309,
// one reason.
Bytes newerHeader(const std::string& name, uint16_t version, uint16_t entries)
{
    Bytes out;
    out.u8(0xFC).string(name).u32(77).u8(0).u8(1).string("filter").u16(3).u8(0xAA).u8(0xBB).u8(0xCC);
    if (version > 1309)
        out.u16(1).string("reason");
    out.u16(entries);
    return out;
}

StoreData newerPage(const std::string& name, uint16_t version)
{
    StoreData data = page(name);
    data.homeForm = name == StoreData::kHomePage;
    data.redirectId = 77;
    data.menuFilter = {"filter"};
    if (version > 1309)
        data.disableReasons = {"reason"};
    return data;
}

// A newer offer of type 0 with no sub-offers and no products, collection by
// version.
void writeIconOffer(Bytes& out, const std::string& name, uint16_t version)
{
    out.string(name).u8(0).u8(StoreOffer::kIcon).string(name + ".png").u8(1);
    if (version > 1310)
        out.u16(9);
    else
        out.string("collection");
    out.u16(10).u32(11).u8(1).u16(0);
}

StoreOffer iconOffer(const std::string& name, uint16_t version)
{
    StoreOffer offer;
    offer.name = name;
    offer.icon = name + ".png";
    offer.tryOnType = 1;
    offer.collection = version > 1310 ? 9 : 0;
    offer.popularityScore = 10;
    offer.stateNewUntil = 11;
    offer.configurable = true;
    return offer;
}

std::vector<Fixture> offerFixtures()
{
    std::vector<Fixture> fixtures;
    const auto products = [](const StoreData& data) { return event("onParseStoreCreateProducts", data); };
    const auto home = [](const StoreData& data) { return event("onParseStoreCreateHome", data); };

    // Older layout.
    {
        StoreData data = page("Mounts");
        StoreOffer two;
        two.id = 1;
        two.name = "two icons";
        two.description = "d";
        two.price = 250;
        two.state = 2;
        two.icon = "second.png";
        SubOffer sub;
        sub.name = "sub";
        sub.description = "sd";
        sub.icons = {"s1", "s2"};
        sub.parent = "p";
        two.subOffers = {sub};
        StoreOffer none;
        none.id = 2;
        none.name = "no icon";
        none.disabled = true;
        data.storeOffers = {two, none};
        fixtures.push_back({"older: two icons keep the second, none leaves it empty; state 2 without feature 74",
                            1290,
                            {},
                            Bytes()
                                .u8(0xFC)
                                .string("Mounts")
                                .u16(2)
                                .u32(1)
                                .string("two icons")
                                .string("d")
                                .u32(250)
                                .u8(2)
                                .u8(0)
                                .u8(2)
                                .string("first.png")
                                .string("second.png")
                                .u16(1)
                                .string("sub")
                                .string("sd")
                                .u8(2)
                                .string("s1")
                                .string("s2")
                                .string("p")
                                .u32(2)
                                .string("no icon")
                                .string("")
                                .u32(0)
                                .u8(0)
                                .u8(1)
                                .u8(0)
                                .u16(0)
                                .bytes(),
                            [=] { return Events{products(data)}; }});
    }
    {
        StoreData data = page("Home");
        StoreOffer offer;
        offer.id = 3;
        offer.name = "new";
        offer.state = 2;
        offer.stateNewUntil = 123;
        offer.basePrice = 456;
        offer.disabled = true;
        offer.reasonIdDisable = "sold out";
        data.storeOffers = {offer};
        fixtures.push_back({"older with feature 74: end time, base price and the disabled reason; Home is a page",
                            1097,
                            {kStates},
                            Bytes()
                                .u8(0xFC)
                                .string("Home")
                                .u16(1)
                                .u32(3)
                                .string("new")
                                .string("")
                                .u32(0)
                                .u8(2)
                                .u32(123)
                                .u32(456)
                                .u8(1)
                                .string("sold out")
                                .u8(0)
                                .u16(0)
                                .bytes(),
                            [=] { return Events{products(data)}; }});
    }
    {
        StoreData data = page("Search");
        StoreOffer offer;
        offer.id = 4;
        offer.state = 2;
        data.storeOffers = {offer};
        fixtures.push_back({"older at 1096: state 2 carries no end time even with feature 74; no search byte",
                            1096,
                            {kStates},
                            Bytes()
                                .u8(0xFC)
                                .string("Search")
                                .u16(1)
                                .u32(4)
                                .string("")
                                .string("")
                                .u32(0)
                                .u8(2)
                                .u8(0)
                                .u8(0)
                                .u16(0)
                                .bytes(),
                            [=] { return Events{products(data)}; }});
    }

    // Newer layout: the home page.
    for (const uint16_t version : {1291, 1299, 1300, 1309, 1310, 1311}) {
        Bytes out = newerHeader("Home", version, 0);
        out.u8(0).u8(5);
        StoreData data = newerPage("Home", version);
        data.bannerDelay = 5;
        fixtures.push_back(
            {"Home with no offers and no banners", version, {}, out.bytes(), [=] { return Events{home(data)}; }});
    }
    for (const uint16_t version : {1299, 1300}) {
        Bytes out = newerHeader("Home", version, 3);
        StoreData data = newerPage("Home", version);
        // Disabled 1 with its skipped byte and reason, type 2.
        out.string("outfit").u8(1).u32(20).u16(21).u32(22).u8(1).u8(1).u8(0xEE);
        if (version > 1299)
            out.u16(6);
        else
            out.string("why");
        out.u8(2).u8(HomeOffer::kOutfit).u16(130).u8(1).u8(2).u8(3).u8(4).u8(5).u16(6).u16(7).u32(8).u8(9).u16(10);
        HomeOffer outfit;
        outfit.name = "outfit";
        outfit.unknownByte = 1;
        outfit.id = 20;
        outfit.unknownU16 = 21;
        outfit.price = 22;
        outfit.coinType = 1;
        outfit.disabledReasonIndex = version > 1299 ? 6 : 0;
        outfit.unknownByte2 = 2;
        outfit.type = HomeOffer::kOutfit;
        outfit.sexId = 130;
        outfit.lookHead = 1;
        outfit.lookBody = 2;
        outfit.lookLegs = 3;
        outfit.lookFeet = 4;
        outfit.tryOnType = 5;
        outfit.collection = 6;
        outfit.popularityScore = 7;
        outfit.stateNewUntil = 8;
        outfit.userConfiguration = 9;
        outfit.productsCapacity = 10;
        // Disabled 5: no skipped byte, no reason; types 1 and 3.
        out.string("mount")
            .u8(0)
            .u32(30)
            .u16(0)
            .u32(0)
            .u8(0)
            .u8(5)
            .u8(0)
            .u8(HomeOffer::kMount)
            .u16(40)
            .u8(0)
            .u16(0)
            .u16(0)
            .u32(0)
            .u8(0)
            .u16(0);
        HomeOffer mount;
        mount.name = "mount";
        mount.id = 30;
        mount.type = HomeOffer::kMount;
        mount.mountClientId = 40;
        out.string("item")
            .u8(0)
            .u32(31)
            .u16(0)
            .u32(0)
            .u8(0)
            .u8(0)
            .u8(0)
            .u8(HomeOffer::kItem)
            .u16(ids::kCommon)
            .u8(0)
            .u16(0)
            .u16(0)
            .u32(0)
            .u8(0)
            .u16(0);
        HomeOffer item;
        item.name = "item";
        item.id = 31;
        item.type = HomeOffer::kItem;
        item.itemType = ids::kCommon;
        out.u8(1).string("banner.png").u8(2).u32(20).u8(3).u8(4).u8(9);
        Banner banner;
        banner.image = "banner.png";
        banner.bannerType = 2;
        banner.offerId = 20;
        banner.unknownByte1 = 3;
        banner.unknownByte2 = 4;
        data.homeOffers = {outfit, mount, item};
        data.banners = {banner};
        data.bannerDelay = 9;
        fixtures.push_back({"home offers: a disabled reason by version, a disabled byte of 5, and a banner",
                            version,
                            {},
                            out.bytes(),
                            [=] { return Events{home(data)}; }});
    }

    // Newer layout: pages of offers.
    for (const uint16_t version : {1291, 1412}) {
        Bytes out = newerHeader("Search", version, 0);
        out.u8(1);
        StoreData data = newerPage("Search", version);
        data.tooManyResults = true;
        fixtures.push_back({"Search with no offers still reads its byte", version, {}, out.bytes(), [=] {
                                return Events{products(data)};
                            }});
    }
    for (const char* name : {"home", "Homes", "Search "}) {
        Bytes out = newerHeader(name, 1311, 1);
        writeIconOffer(out, "plain", 1311);
        StoreData data = newerPage(name, 1311);
        data.storeOffers = {iconOffer("plain", 1311)};
        fixtures.push_back(
            {"a name that is not exactly Home or Search is a page of offers", 1311, {}, out.bytes(), [=] {
                 return Events{products(data)};
             }});
    }
    for (const uint16_t version : {1310, 1311}) {
        Bytes out = newerHeader("Offers", version, 1);
        writeIconOffer(out, "icon", version);
        StoreData data = newerPage("Offers", version);
        data.storeOffers = {iconOffer("icon", version)};
        fixtures.push_back({"the collection is a text up to 1310, a u16 above", version, {}, out.bytes(), [=] {
                                return Events{products(data)};
                            }});
    }
    for (const uint16_t version : {1299, 1300}) {
        Bytes out = newerHeader("Offers", version, 1);
        // Sub-offers: disabled 1 with two reasons, disabled 2 with none, state 2.
        out.string("subs").u8(3);
        out.u32(1).u16(2).u32(3).u8(4).u8(1).u8(2);
        if (version > 1299)
            out.u16(7).u16(8);
        else
            out.string("r1").string("r2");
        out.u8(0);
        out.u32(5).u16(6).u32(7).u8(8).u8(2).u8(0);
        out.u32(9).u16(1).u32(2).u8(3).u8(0).u8(2).u32(100).u32(200);
        out.u8(StoreOffer::kMount).u16(55).u8(0).string("").u16(0).u32(0).u8(2).u16(3);
        out.string("p1").u8(1).u16(1).string("p2").u8(2).u16(2).string("p3").u8(3).u16(3);
        SubOffer disabled;
        disabled.id = 1;
        disabled.count = 2;
        disabled.price = 3;
        disabled.coinType = 4;
        disabled.disabled = true;
        disabled.reasonIdDisable = version > 1299 ? 8 : 0;
        SubOffer notDisabled;
        notDisabled.id = 5;
        notDisabled.count = 6;
        notDisabled.price = 7;
        notDisabled.coinType = 8;
        SubOffer timed;
        timed.id = 9;
        timed.count = 1;
        timed.price = 2;
        timed.coinType = 3;
        timed.state = 2;
        timed.validUntil = 100;
        timed.basePrice = 200;
        StoreOffer offer;
        offer.name = "subs";
        offer.subOffers = {disabled, notDisabled, timed};
        offer.type = StoreOffer::kMount;
        offer.mountId = 55;
        offer.productsCapacity = 3;
        StoreData data = newerPage("Offers", version);
        data.storeOffers = {offer};
        fixtures.push_back({"sub-offers: reasons by version, a disabled byte of 2, state 2; three products",
                            version,
                            {},
                            out.bytes(),
                            [=] { return Events{products(data)}; }});
    }
    {
        Bytes out = newerHeader("Outfits", 1412, 4);
        out.string("o")
            .u8(0)
            .u8(StoreOffer::kOutfit)
            .u16(130)
            .u8(1)
            .u8(2)
            .u8(3)
            .u8(4)
            .u8(0)
            .u16(0)
            .u16(0)
            .u32(0)
            .u8(0)
            .u16(0);
        out.string("i").u8(0).u8(StoreOffer::kItem).u16(ids::kCommon).u8(0).u16(0).u16(0).u32(0).u8(0).u16(0);
        out.string("s")
            .u8(0)
            .u8(StoreOffer::kOutfitPerSex)
            .u8(1)
            .u16(128)
            .u16(129)
            .u8(5)
            .u8(6)
            .u8(7)
            .u8(8)
            .u8(0)
            .u16(0)
            .u16(0)
            .u32(0)
            .u8(0)
            .u16(0);
        out.string("x").u8(0).u8(9).u8(0).u16(0).u16(0).u32(0).u8(0).u16(0);
        StoreOffer outfit;
        outfit.name = "o";
        outfit.type = StoreOffer::kOutfit;
        outfit.outfitId = 130;
        outfit.outfitHead = 1;
        outfit.outfitBody = 2;
        outfit.outfitLegs = 3;
        outfit.outfitFeet = 4;
        StoreOffer item;
        item.name = "i";
        item.type = StoreOffer::kItem;
        item.itemId = ids::kCommon;
        StoreOffer perSex;
        perSex.name = "s";
        perSex.type = StoreOffer::kOutfitPerSex;
        perSex.sex = 1;
        perSex.maleOutfitId = 128;
        perSex.femaleOutfitId = 129;
        perSex.outfitHead = 5;
        perSex.outfitBody = 6;
        perSex.outfitLegs = 7;
        perSex.outfitFeet = 8;
        StoreOffer unknown;
        unknown.name = "x";
        unknown.type = 9;
        StoreData data = newerPage("Outfits", 1412);
        data.storeOffers = {outfit, item, perSex, unknown};
        fixtures.push_back(
            {"offer types 2, 3, 4 and an unknown one", 1412, {}, out.bytes(), [=] { return Events{products(data)}; }});
    }
    return fixtures;
}

TEST_F(StoreMarketPagesTest, TheOfferPageReadsBothLayoutsAndItsPageForms)
{
    expectFixtures(offerFixtures());
}

// What the scripts' handlers receive, read in Lua: the page each form is
// read into reaches its event with the keys of that form, and an older page
// named "Home" is a page of the offers it holds.
TEST_F(StoreMarketPagesTest, EachPageFormReachesItsHandlerWithTheValuesRead)
{
    using Checks = std::vector<std::pair<std::string, std::string>>;
    Bytes olderHome;
    olderHome.u8(0xFC).string("Home").u16(1).u32(3).string("new").string("d").u32(10).u8(0).u8(0).u8(1).string(
        "new.png");
    olderHome.u16(0);
    Bytes home = newerHeader("Home", 1311, 1);
    home.string("tile").u8(1).u32(20).u16(21).u32(22).u8(1).u8(0).u8(2).u8(HomeOffer::kIcon).string("tile.png");
    home.u8(5).u16(6).u16(7).u32(8).u8(9).u16(10);
    home.u8(1).string("banner.png").u8(2).u32(20).u8(3).u8(4).u8(9);
    Bytes search = newerHeader("Search", 1412, 1);
    writeIconOffer(search, "found", 1412);
    search.u8(1);
    Bytes products = newerHeader("Mounts", 1311, 1);
    products.string("m").u8(0).u8(StoreOffer::kMount).u16(55).u8(0).u16(9).u16(0).u32(0).u8(0).u16(0);
    const struct
    {
        const char* name;
        uint16_t version;
        std::string bytes;
        Checks checks;
    } cases[] = {
        {"older Home: its offers, no banners",
         1290,
         olderHome.bytes(),
         {{"seenBy", "products"},
          {"#seen.offers", "1"},
          {"seen.offers[1].name", "new"},
          {"seen.offers[1].id", "3"},
          {"seen.offers[1].price", "10"},
          {"seen.offers[1].icon", "new.png"},
          {"tostring(seen.banners)", "nil"},
          {"tostring(seen.bannerDelay)", "nil"}}},
        {"newer Home: home offers and banners",
         1311,
         home.bytes(),
         {{"seenBy", "home"},
          {"#seen.offers", "1"},
          {"seen.offers[1].name", "tile"},
          {"seen.offers[1].icon", "tile.png"},
          {"seen.offers[1].price", "22"},
          {"seen.banners[1].image", "banner.png"},
          {"seen.banners[1].offerId", "20"},
          {"seen.bannerDelay", "9"},
          {"tostring(seen.tooManyResults)", "nil"}}},
        {"newer Search: offers and the result flag",
         1412,
         search.bytes(),
         {{"seenBy", "products"},
          {"seen.offers[1].name", "found"},
          {"seen.offers[1].icon", "found.png"},
          {"seen.offers[1].collection", "9"},
          {"tostring(seen.tooManyResults)", "true"},
          {"seen.disableReasons[1]", "reason"},
          {"tostring(seen.banners)", "nil"}}},
        {"newer page of offers",
         1311,
         products.bytes(),
         {{"seenBy", "products"},
          {"seen.offers[1].name", "m"},
          {"seen.offers[1].mountId", "55"},
          {"seen.redirectId", "77"},
          {"seen.menuFilter[1]", "filter"},
          {"tostring(seen.tooManyResults)", "nil"},
          {"tostring(seen.banners)", "nil"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.version);
        testsupport::runLua("seen, seenBy = nil, nil\n"
                            "function g_game.onParseStoreCreateHome(page) seen, seenBy = page, 'home' end\n"
                            "function g_game.onParseStoreCreateProducts(page) seen, seenBy = page, 'products' end");
        parse(c.bytes);
        // A missing table shows as the Lua error rather than ending the case.
        for (const auto& [expression, value] : c.checks)
            EXPECT_EQ(testsupport::evalString("select(2, pcall(function() return tostring(" + expression + ") end))"),
                      value)
                << expression;
    }
    testsupport::runLua("seen, seenBy = nil, nil");
}

// A skip length beyond the message fails at once, naming the opcode.
TEST_F(StoreMarketPagesTest, ASkipPastTheEndFailsThePage)
{
    use(1412);
    const testsupport::LogWatch log;
    m_protocol->parseMessage(Bytes().u8(0xFC).string("Home").u32(1).u8(0).u8(0).u16(50).u8(1).u8(2).message());
    EXPECT_EQ(log.count("InputMessage eof reached"), 1);
    EXPECT_EQ(log.count("last opcode: 0xFC"), 1);
    EXPECT_EQ(m_events.events(), Events{});
}

// ---- every fixture cut short ---------------------------------------------------

bool isEarlyEvent(const std::string& text)
{
    return text.starts_with("g_game.onMarketReadOffer(") || text.starts_with("g_game.onResourcesBalanceChange(");
}

TEST_F(StoreMarketPagesTest, EveryStrictPrefixFailsAndRaisesOnlyTheEarlyEventsReadBeforeTheCut)
{
    std::vector<Fixture> all;
    for (auto&& list : {browseFixtures(), detailFixtures(), categoryFixtures(), offerFixtures()})
        all.insert(all.end(), list.begin(), list.end());
    for (const Fixture& f : all) {
        for (size_t size = 1; size < f.bytes.size(); ++size) {
            SCOPED_TRACE(fmt::format("{} at {}, {} of {} bytes", f.name, f.version, size, f.bytes.size()));
            use(f.version, f.features);
            m_player->setResourceBalance(90, 0);
            m_player->setResourceBalance(91, 0);
            m_events.clear();
            std::filesystem::remove(m_currentDir / "packet.log");
            const testsupport::LogWatch log;
            const InputMessagePtr msg = Bytes().raw(f.bytes.substr(0, size)).message();
            m_protocol->parseMessage(msg);
            ASSERT_EQ(log.count("InputMessage eof reached"), 1);
            EXPECT_EQ(log.count(fmt::format("last opcode: 0x{:02X}", uint8_t(f.bytes[0]))), 1);
            const Events events = m_events.events();
            const Events whole = f.events();
            ASSERT_LE(events.size(), whole.size());
            for (size_t i = 0; i < events.size(); ++i) {
                EXPECT_TRUE(isEarlyEvent(events[i])) << events[i];
                EXPECT_EQ(events[i], whole[i]);
            }
        }
    }
}

} // namespace
