// The small prey messages and the tracker messages read through the
// dispatcher over version profiles: each read to its end, with the event its
// bytes hold; the reroll prices by protocol version and feature 134, the free
// rerolls with and without feature 97, the impact kinds, the quick-loot
// entries by client version, the supply stash by protocol version and the
// item prices' tier byte by the item's classification; every message cut
// short raising nothing and leaving one parse error that names its opcode;
// and the party analyser's one raise a second on the settable clock, with
// the update held back in between raised when the second is over.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/protocol/feature_message_test_support.h"
#include "game/protocol/feature_windows/feature_window_features.h"
#include "game/protocol/session/opcode_table.h"
#include "game/protocol/session/session_features.h"
#include "script/lua_test_support.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
using testsupport::kVersionProfiles;
using testsupport::VersionProfile;
using Events = std::vector<std::string>;
using F = std::vector<Crv::GameFeature>;

// With this on, the reroll price stops after its two price bytes at protocol 1230; at protocol
// 1229, where the u32 stands alone, it changes nothing.
constexpr Crv::GameFeature kShortPrice = Crv::kFeatureVaelsignTasks;
// With this on, opcode 0xE6 holds one u32 that raises no event, while the time left under 0xE7
// reads as before.
constexpr Crv::GameFeature kRerollsDropped = Crv::kFeaturePreyRerollsDropped;

// An id no item type is loaded for.
constexpr uint16_t kUnknownItem = 5000;

// Client and protocol version are set independently, so a case can cross them, say client 1230 on
// protocol 1229, and show which of the two a layout goes by. The tests hand raw bytes to parse()
// and compare the events it returns as text.
class PreyTrackerMessagesTest : public testsupport::FeatureMessageTest
{
protected:
    void TearDown() override
    {
        // A held party-analyser update must not outlive the test.
        g_game.resetGameStates();
        // The game state is reset before the base class tears down, so no update is still pending
        // by then.
        FeatureMessageTest::TearDown();
    }

    using FeatureMessageTest::use;

    // A use() declared here hides the base class's overloads, so the using-declaration above must
    // stay for use(profile) and use(1412) to compile.
    void use(uint16_t clientVersion, uint16_t protocolVersion, const F& features = {})
    {
        // A braced list of four values cannot convert to uint16_t, so this picks the base overload
        // that takes a profile and does not call itself.
        use({"", clientVersion, protocolVersion, {}}, features);
    }
};

} // namespace

// ---- prey -------------------------------------------------------------------

TEST_F(PreyTrackerMessagesTest, RerollPricesFollowTheProtocolVersionAndFeature134)
{
    // 4000000000 is above the signed 32-bit maximum of 2147483647, so a signed read would show up
    // as a different number in the event.
    const std::string price = Bytes().u8(0xE9).u32(4000000000u).bytes();
    // The two bytes differ, so swapping them would change the event, and 255 would turn negative
    // if read as signed.
    const std::string prices = price + Bytes().u8(7).u8(255).bytes();
    // Ten bytes, 4 + 4 + 1 + 1, that must be consumed although none of their values reaches the
    // event.
    const std::string tail = Bytes().u32(1).u32(2).u8(3).u8(4).bytes();
    const struct
    {
        const char* name;
        uint16_t clientVersion;
        uint16_t protocolVersion;
        F features;
        std::string bytes;
        const char* event;
    } cases[] = {
        {"protocol 1229: the price alone", 1229, 1229, {}, price, "g_game.onPreyRerollPrice(4000000000, 0, 0)"},
        {"protocol 1229 with feature 134: the price alone",
         1229,
         1229,
         {kShortPrice},
         price,
         "g_game.onPreyRerollPrice(4000000000, 0, 0)"},
        {"protocol 1230: two prices and the dropped tail",
         1230,
         1230,
         {},
         prices + tail,
         "g_game.onPreyRerollPrice(4000000000, 7, 255)"},
        {"protocol 1230 with feature 134: two prices, no tail",
         1230,
         1230,
         {kShortPrice},
         prices,
         "g_game.onPreyRerollPrice(4000000000, 7, 255)"},
        {"client 1230 on protocol 1229: the price alone",
         1230,
         1229,
         {},
         price,
         "g_game.onPreyRerollPrice(4000000000, 0, 0)"},
        {"client 1229 on protocol 1230: two prices and the tail",
         1229,
         1230,
         {},
         prices + tail,
         "g_game.onPreyRerollPrice(4000000000, 7, 255)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.clientVersion, c.protocolVersion, c.features);
        EXPECT_EQ(parse(c.bytes), Events{c.event});
        // Cutting the longest message passes through 5 and 7 bytes, which are whole messages under
        // the other two layouts. They must fail here, so the parser has to choose by version and
        // feature and not by how many bytes are left.
        expectEveryCutFails(c.bytes);
    }
    // The three lengths the layouts give, opcode included.
    EXPECT_EQ(price.size(), 1U + 4);
    // 4 for the first price, 1 + 1 for the other two and 10 for the tail.
    EXPECT_EQ((prices + tail).size(), 1U + 16);
    EXPECT_EQ(prices.size(), 1U + 6);
}

TEST_F(PreyTrackerMessagesTest, FreeRerollsAndTimeLeftGoToTheScriptsUnlessFeature97DropsTheRerolls)
{
    // 65535 is the largest u16, so a narrower or signed read would change the event.
    const std::string rerolls = Bytes().u8(0xE6).u8(2).u16(65535).bytes();
    const std::string timeLeft = Bytes().u8(0xE7).u8(1).u16(7200).bytes();
    for (const auto& profile : kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        // The round before left the dropped-rerolls feature on. The first check below holds only
        // because use() starts again without it.
        use(profile);
        EXPECT_EQ(parse(rerolls), Events{"g_game.onPreyFreeRerolls(2, 65535)"});
        EXPECT_EQ(parse(timeLeft), Events{"g_game.onPreyTimeLeft(1, 7200)"});
        // With feature 97 the same opcode is a single u32, dropped.
        g_game.enableFeature(kRerollsDropped);
        // This form is one byte longer than the usual one, 5 against 4 with the opcode, so reading
        // it by the usual layout would leave a byte over and raise an event.
        EXPECT_EQ(parse(Bytes().u8(0xE6).u32(0x01020304).bytes()), Events{});
        EXPECT_EQ(parse(timeLeft), Events{"g_game.onPreyTimeLeft(1, 7200)"});
    }
    use(1412);
    expectEveryCutFails(rerolls);
    expectEveryCutFails(timeLeft);
    g_game.enableFeature(kRerollsDropped);
    // The cut that leaves 4 bytes is a whole message under the usual layout, so it fails only if
    // the feature decides the length.
    expectEveryCutFails(Bytes().u8(0xE6).u32(1).bytes());
}

// ---- trackers -----------------------------------------------------------------

TEST_F(PreyTrackerMessagesTest, ImpactKindsCarryWhatTheirKindNames)
{
    // The kind byte decides what follows the u32: an element for 1, an element and a name for 2,
    // nothing for the others here. Fields a kind does not carry reach the script as 0 and an empty
    // string, and kind 255 is read like 0 and 3 instead of being rejected.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* event;
    } cases[] = {
        {"kind 0: five bytes", Bytes().u8(0xCC).u8(0).u32(4000000000u).bytes(),
         "g_game.onImpactTracker(0, 4000000000, 0, \"\")"},
        {"kind 1: an element", Bytes().u8(0xCC).u8(1).u32(250).u8(4).bytes(),
         "g_game.onImpactTracker(1, 250, 4, \"\")"},
        {"kind 2: an element and a name", Bytes().u8(0xCC).u8(2).u32(99).u8(8).string("a dragon").bytes(),
         "g_game.onImpactTracker(2, 99, 8, \"a dragon\")"},
        {"kind 3: five bytes", Bytes().u8(0xCC).u8(3).u32(1).bytes(), "g_game.onImpactTracker(3, 1, 0, \"\")"},
        {"kind 255: five bytes", Bytes().u8(0xCC).u8(255).u32(0).bytes(), "g_game.onImpactTracker(255, 0, 0, \"\")"},
    };
    expectCasesReadAndCut(cases, 1412);
    // No use() comes in between, so the supply tracker is read under the version 1412 given to the
    // table above.
    EXPECT_EQ(parse(Bytes().u8(0xCE).u16(3031).bytes()), Events{"g_game.onSupplyTracker(3031)"});
    expectEveryCutFails(Bytes().u8(0xCE).u16(3031).bytes());
}

TEST_F(PreyTrackerMessagesTest, QuickLootEntriesCarryASecondItemAbove1331)
{
    // The flag byte is 2 and the event still says true, so a value other than 1 counts as set. Two
    // entries of 3 bytes follow the count, and the missing second item is reported as 0.
    const std::string oneItem = Bytes().u8(0xC0).u8(2).u8(2).u8(1).u16(2853).u8(31).u16(65535).bytes();
    const char* const oneItemEvent =
        "g_game.onQuickLootContainers(true, {[1]={[1]=1,[2]=2853,[3]=0},[2]={[1]=31,[2]=65535,[3]=0}})";
    // Each entry takes 5 bytes here, one u8 and two u16. The second items are not 0, so they
    // cannot be mistaken for the value that stands for a missing one.
    const std::string twoItems =
        Bytes().u8(0xC0).u8(0).u8(2).u8(1).u16(2853).u16(2854).u8(31).u16(65535).u16(1).bytes();
    const char* const twoItemsEvent =
        "g_game.onQuickLootContainers(false, {[1]={[1]=1,[2]=2853,[3]=2854},[2]={[1]=31,[2]=65535,[3]=1}})";
    const struct
    {
        const char* name;
        // The crossed cases show that the client version decides here: client 1331 keeps the short
        // entries even on protocol 1332.
        uint16_t clientVersion;
        uint16_t protocolVersion;
        std::string bytes;
        const char* event;
    } cases[] = {
        {"1331: one item an entry", 1331, 1331, oneItem, oneItemEvent},
        {"1332: two items an entry", 1332, 1332, twoItems, twoItemsEvent},
        {"client 1331 on protocol 1332: one item an entry", 1331, 1332, oneItem, oneItemEvent},
        {"client 1332 on protocol 1331: two items an entry", 1332, 1331, twoItems, twoItemsEvent},
        {"1412: no entries", 1412, 1412, Bytes().u8(0xC0).u8(1).u8(0).bytes(),
         "g_game.onQuickLootContainers(true, {})"},
        {"860: one item an entry", 860, 860, Bytes().u8(0xC0).u8(0).u8(1).u8(9).u16(7).bytes(),
         "g_game.onQuickLootContainers(false, {[1]={[1]=9,[2]=7,[3]=0}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.clientVersion, c.protocolVersion);
        EXPECT_EQ(parse(c.bytes), Events{c.event});
        expectEveryCutFails(c.bytes);
    }
}

TEST_F(PreyTrackerMessagesTest, TheSupplyStashEndsWithADroppedWordUpToProtocol1409)
{
    // The count is a u16 and each entry takes 6 bytes, a u16 id and a u32 amount, so this comes to
    // 1 + 2 + 12 = 15 bytes.
    const std::string entries = Bytes().u8(0x29).u16(2).u16(3031).u32(4000000000u).u16(268).u32(1).bytes();
    // The cases with and without the trailing word share this text, which shows that the word is
    // read but never handed on.
    const char* const event = "g_game.onSupplyStashEnter({[1]={[1]=3031,[2]=4000000000},[2]={[1]=268,[2]=1}})";
    const struct
    {
        const char* name;
        uint16_t clientVersion;
        // Unlike the quick-loot entries, the stash goes by the protocol version: client 1410 on
        // protocol 1409 still has the word.
        uint16_t protocolVersion;
        std::string bytes;
        const char* event;
    } cases[] = {
        {"protocol 1409: the trailing word", 1409, 1409, entries + Bytes().u16(0xFFFF).bytes(), event},
        {"protocol 1410: no trailing word", 1410, 1410, entries, event},
        {"client 1410 on protocol 1409: the trailing word", 1410, 1409, entries + Bytes().u16(1).bytes(), event},
        {"client 1409 on protocol 1410: no trailing word", 1409, 1410, entries, event},
        {"an empty stash at 1412", 1412, 1412, Bytes().u8(0x29).u16(0).bytes(), "g_game.onSupplyStashEnter({})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.clientVersion, c.protocolVersion);
        EXPECT_EQ(parse(c.bytes), Events{c.event});
        // With the trailing word, the cut two bytes short is a whole message at protocol 1410 and
        // must fail at 1409 all the same.
        expectEveryCutFails(c.bytes);
    }
}

TEST_F(PreyTrackerMessagesTest, ItemPricesCarryATierOnlyForClassifiedKnownItemsAbove1280)
{
    // The classified item comes first, so a tier wrongly read for it would take a byte of its
    // price and shift all that follows.
    const std::string narrow = Bytes()
                                   .u8(0xCD)
                                   .u16(2)
                                   .u16(testsupport::ids::kClassified)
                                   .u32(10)
                                   .u16(testsupport::ids::kCommon)
                                   .u32(20)
                                   .bytes();
    // From client 1281 the price widens to a u64, with the tier byte between id and price.
    const std::string tiered = Bytes().u8(0xCD).u16(1).u16(testsupport::ids::kClassified).u8(3).u64(1ULL << 40).bytes();
    const struct
    {
        const char* name;
        uint16_t clientVersion;
        uint16_t protocolVersion;
        std::string bytes;
    } cases[] = {
        {"1280: u32 prices, no tier even for a classified item", 1280, 1280, narrow},
        {"client 1280 on protocol 1281: u32 prices, no tier", 1280, 1281, narrow},
        {"1281: a tier for the classified item", 1281, 1281, tiered},
        {"client 1281 on protocol 1280: a tier for the classified item", 1281, 1280, tiered},
        {"1281: no tier for an unclassified or an unknown item", 1281, 1281,
         Bytes().u8(0xCD).u16(2).u16(testsupport::ids::kCommon).u64(5).u16(kUnknownItem).u64(6).bytes()},
        {"1412: the three kinds together", 1412, 1412,
         Bytes()
             .u8(0xCD)
             .u16(3)
             .u16(kUnknownItem)
             .u64(1)
             .u16(testsupport::ids::kClassified)
             .u8(1)
             .u64(2)
             .u16(testsupport::ids::kCommon)
             .u64(3)
             .bytes()},
        {"no entries", 1412, 1412, Bytes().u8(0xCD).u16(0).bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.clientVersion, c.protocolVersion);
        // Price messages raise no event, so this check alone cannot tell the layouts apart. The
        // cuts below do: if the parser read a byte too few, the message without its last byte
        // would not fail.
        EXPECT_EQ(parse(c.bytes), Events{});
        expectEveryCutFails(c.bytes);
    }
}

// ---- party analyser -----------------------------------------------------------

namespace {

// A party-analyser message with one member and its name, told apart by the
// first value.
std::string partyAnalyzer(uint32_t first)
{
    // After the two u32 values and a byte come the member count and, for each member, id,
    // highlight, loot, supply, damage and healing. Then comes the names flag and, as it is set, a
    // second count with id and name pairs.
    return Bytes()
        .u8(0x2B)
        .u32(first)
        .u32(4000000000u)
        .u8(2)
        .u8(1)
        .u32(0x10000001)
        .u8(1)
        .u64(1ULL << 40)
        .u64(2)
        .u64(3)
        .u64(4)
        .u8(1)
        .u8(1)
        .u32(0x10000001)
        .string("Knight")
        .bytes();
}

// The member's fields stand in alphabetical order here, not in the order of the bytes, so loot = 1
// << 40 = 1099511627776 comes after highlight.
std::string partyAnalyzerEvent(uint32_t first)
{
    // In a fmt format string a doubled brace prints one brace, so the single {} at the start is
    // the only place filled in.
    return fmt::format("g_game.onPartyAnalyzer({}, 4000000000, 2, "
                       "{{[1]={{damage=3,healing=4,highlight=1,loot=1099511627776,memberID=268435457,supply=2}}}}, "
                       "{{[1]={{memberID=268435457,memberName=\"Knight\"}}}})",
                       first);
}

} // namespace

TEST_F(PreyTrackerMessagesTest, ThePartyAnalyzerRaisesOnceASecondAndTheHeldUpdateWhenTheSecondIsOver)
{
    for (const auto& profile : kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        testsupport::GameClock clock;
        use(profile);
        // The last raise of the previous profile must be forgotten, or update 1 could be held
        // instead of raised.
        g_game.resetGameStates();

        // An update 500 ms after the last raise is held until the second is
        // over; one held before it is replaced.
        EXPECT_EQ(parse(partyAnalyzer(1)), Events{partyAnalyzerEvent(1)});
        clock.advance(300);
        EXPECT_EQ(parse(partyAnalyzer(2)), Events{});
        clock.advance(200);
        EXPECT_EQ(parse(partyAnalyzer(3)), Events{});
        // From here on, whatever is recorded comes from the clock moving and not from a parse.
        m_events.clear();
        // 300 + 200 + 499 = 999 ms since update 1 was raised, one short of the second.
        clock.advance(499);
        EXPECT_EQ(m_events.events(), Events{});
        clock.advance(1);
        // Update 3 comes out and update 2 never does, because only the newest held update is kept.
        EXPECT_EQ(m_events.events(), Events{partyAnalyzerEvent(3)});
        m_events.clear();
        clock.advance(5000);
        EXPECT_EQ(m_events.events(), Events{}) << "the held update is raised once";

        // 1000 ms apart, each is raised at once.
        EXPECT_EQ(parse(partyAnalyzer(4)), Events{partyAnalyzerEvent(4)});
        // Exactly 1000 ms counts as a full second, so update 5 is raised and not held.
        clock.advance(1000);
        EXPECT_EQ(parse(partyAnalyzer(5)), Events{partyAnalyzerEvent(5)});
        clock.advance(2000);

        // The late raise does not start a new second: an update just after
        // it is raised at once.
        EXPECT_EQ(parse(partyAnalyzer(6)), Events{partyAnalyzerEvent(6)});
        // Update 7 arrives 999 ms after update 6 and is held for the one millisecond left.
        clock.advance(999);
        EXPECT_EQ(parse(partyAnalyzer(7)), Events{});
        m_events.clear();
        clock.advance(1);
        EXPECT_EQ(m_events.events(), Events{partyAnalyzerEvent(7)});
        // No time has passed since 7 was raised. Update 8 still goes out because the second is
        // counted from 6, now 1000 ms ago; counted from 7, it would be held.
        EXPECT_EQ(parse(partyAnalyzer(8)), Events{partyAnalyzerEvent(8)});
        clock.advance(3000);
    }
}

TEST_F(PreyTrackerMessagesTest, ASessionEndDropsTheHeldPartyAnalyzerUpdate)
{
    testsupport::GameClock clock;
    use(1412);
    g_game.resetGameStates();
    EXPECT_EQ(parse(partyAnalyzer(1)), Events{partyAnalyzerEvent(1)});
    clock.advance(500);
    EXPECT_EQ(parse(partyAnalyzer(2)), Events{});
    // Update 2 was due 500 ms from now and must be dropped with the session that sent it.
    g_game.processGameEnd();
    m_events.clear();
    // Far more than the 500 ms that were left, so a held update that survived would show.
    clock.advance(5000);
    EXPECT_EQ(m_events.events(), Events{});
    // The next session starts without a last raise to wait for.
    EXPECT_EQ(parse(partyAnalyzer(3)), Events{partyAnalyzerEvent(3)});
}

TEST_F(PreyTrackerMessagesTest, ThePartyAnalyzerReadsItsListsWhetherRaisedOrHeld)
{
    testsupport::GameClock clock;
    use(1412);
    g_game.resetGameStates();
    // Eleven bytes after the opcode: no members, the names flag 0.
    const std::string empty = Bytes().u8(0x2B).u32(1).u32(2).u8(3).u8(0).u8(0).bytes();
    // With the names flag at 0 no name count follows: 4 + 4 + 1 + 1 + 1 bytes.
    EXPECT_EQ(empty.size(), 1U + 11);
    EXPECT_EQ(parse(empty), Events{"g_game.onPartyAnalyzer(1, 2, 3, {}, {})"});
    // Held, and still read to its end; a names flag other than 1 is true.
    const std::string named =
        Bytes().u8(0x2B).u32(9).u32(8).u8(7).u8(0).u8(2).u8(2).u32(1).string("A").u32(2).string("").bytes();
    // The clock has not moved since the raise above, so this one is held for the full second.
    EXPECT_EQ(parse(named), Events{});
    m_events.clear();
    clock.advance(1000);
    EXPECT_EQ(m_events.events(),
              Events{"g_game.onPartyAnalyzer(9, 8, 7, {}, {[1]={memberID=1,memberName=\"A\"},[2]={memberID=2,"
                     "memberName=\"\"}})"});
    // A cut message neither raises nor is held, nor replaces one held.
    clock.advance(2000);
    // More than a second has passed since the last raise, so a cut message that got through would
    // be raised at once.
    expectEveryCutFails(partyAnalyzer(1));
    clock.advance(2000);
    // Nothing clears the list by hand here, so the check relies on expectEveryCutFails having
    // emptied it of the event compared above.
    EXPECT_EQ(m_events.events(), Events{});
    EXPECT_EQ(parse(partyAnalyzer(2)), Events{partyAnalyzerEvent(2)});
    EXPECT_EQ(parse(partyAnalyzer(3)), Events{});
    // Update 3 is waiting now, so these cuts try the other path: one that got through would
    // replace it, and the check at the end would find 4 in place of 3.
    expectEveryCutFails(partyAnalyzer(4));
    m_events.clear();
    clock.advance(1000);
    EXPECT_EQ(m_events.events(), Events{partyAnalyzerEvent(3)});
}
