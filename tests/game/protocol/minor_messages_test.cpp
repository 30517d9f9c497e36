// The minor feature messages read through the dispatcher over the version
// profiles: each read exactly to its end (a tutorial hint sent after it
// still arrives), with the event or the value its bytes hold; the automap
// flag's subtype by version and its remove byte by feature 38; the map's
// aware range from the server's width and height; the monk data, house and
// anthem bodies by their kind and state bytes; the trappers' count; the
// special container by protocol version; the rule-violation messages on
// their side of the version gates; and every message cut short raising
// nothing and leaving one parse error that names its opcode.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/protocol/feature_message_test_support.h"
#include "game/protocol/session/opcode_table.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_features.h"
#include "script/lua_test_support.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
using testsupport::kVersionProfiles;
using testsupport::VersionProfile;
using Events = std::vector<std::string>;
using F = std::vector<Crv::GameFeature>;

// A tutorial hint after the message under test: it arrives only when the
// message was read to its last byte and not beyond.
const std::string kMarker = Bytes().u8(0xDC).u8(77).bytes();
// The value 77 differs from the 9 of the 0xDC case further down, so the hint sent behind a message
// cannot be mistaken for the one under test.
const std::string kMarkerEvent = "g_game.onTutorialHint(77)";

// The fixture hands the marker to the base class through m_checks, so a test lists only the events
// of its own message. A reader that stops a byte early or runs a byte over takes the wrong byte
// for the next opcode, and the hint does not arrive as expected.
class MinorMessagesTest : public testsupport::FeatureMessageTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first: m_checks and m_player belong to the base class and are
        // used right after it.
        FeatureMessageTest::SetUp();
        m_checks.behind = kMarker;
        m_checks.behindEvent = kMarkerEvent;
        m_player->setHealthPercent(100);
        g_game.setProtocolGame(m_session);
    }

    void TearDown() override
    {
        // g_game is global and outlives the test, so it goes offline and lets go of the session
        // before the base class tears down the rest. Otherwise it would enter the next test still
        // tied to this one.
        g_game.setOnline(false);
        g_game.setProtocolGame(nullptr);
        FeatureMessageTest::TearDown();
    }

    // The session goes online with the profile (the PvP and unjustified
    // counts are kept only while the player can act).
    void use(const VersionProfile& profile, const F& more = {})
    {
        // The session is taken offline while the version and features change and goes online again
        // only once they are in place. The order matters to tests that call this several times in
        // a row.
        g_game.setOnline(false);
        useProfile(profile, more);
        g_game.setOnline(true);
        g_game.enableFeature(Crv::kFeatureLoginPending);
        // The clear comes last, so nothing raised by going offline, switching the profile or going
        // online again is counted for the message a test parses next.
        m_events.clear();
    }

    // Shorthand for a client and a protocol version that are equal: use(1412) becomes the profile
    // {"", 1412, 1412, {}}. The braced list of four values cannot become a uint16_t, so the call
    // picks the overload above and does not recurse.
    void use(uint16_t version, const F& features = {}) { use({"", version, version, {}}, features); }

    std::shared_ptr<testsupport::ConnectedProtocol> m_session = std::make_shared<testsupport::ConnectedProtocol>();
};

// Builds the flag message for one version. The caller must pass removeByte in step with the
// feature enabled in the session, because the builder does not look at the session; remove is
// ignored when removeByte is false.
std::string automapFlag(uint16_t version, bool removeByte, uint8_t remove)
{
    Bytes out;
    out.u8(0xDD);
    // The gate includes 1200: at 1199 the position follows the opcode directly, at 1200 a subtype
    // byte of 0 stands between them.
    if (version >= 1200)
        out.u8(0);
    out.position({1001, 2002, 7}).u8(3).string("Temple");
    // This is the last byte of the message, so a reader that does not expect it would leave it
    // behind and take it for the next opcode.
    if (removeByte)
        out.u8(remove);
    return out.bytes();
}

} // namespace

// ---- messages that raise an event -------------------------------------------

TEST_F(MinorMessagesTest, EveryProfileRaisesTheEventsTheBytesHold)
{
    // The order of the cases counts: the second 0xB8 case expects no event because the first has
    // already set the count to 2. The numbers show how fields are read: 0x0102 is 1 * 256 + 2 =
    // 258, and 4000000000 is above 2147483647, so a signed 32-bit read would come out negative.
    // The line break in the store text is expected as a backslash before a real line break, the
    // form Lua's %q gives.
    const struct
    {
        const char* name;
        std::string bytes;
        Events events;
    } cases[] = {
        {"0xAE rule-violation channel", Bytes().u8(0xAE).u16(0x0102).bytes(), {"g_game.onRuleViolationChannel(258)"}},
        {"0xB0 rule-violation cancel, the name as received",
         Bytes().u8(0xB0).string(" Sir Knight ").bytes(),
         {"g_game.onRuleViolationCancel(\" Sir Knight \")"}},
        {"0xEA store offer description",
         Bytes().u8(0xEA).u32(4000000000u).string("Fast\nand light").bytes(),
         {"g_game.onParseStoreOfferDescriptions(4000000000, \"Fast\\\nand light\")"}},
        {"0xA9 resting area",
         Bytes().u8(0xA9).u8(1).u8(0).string("Rest").bytes(),
         {"g_game.onRestingAreaState(1, 0, \"Rest\")"}},
        {"0xA9 resting area, both bytes high",
         Bytes().u8(0xA9).u8(255).u8(200).string("").bytes(),
         {"g_game.onRestingAreaState(255, 200, \"\")"}},
        {"0xB8 two open PvP situations", Bytes().u8(0xB8).u8(2).bytes(), {"g_game.onOpenPvpSituationsChange(2)"}},
        {"0xB8 the same count again raises nothing", Bytes().u8(0xB8).u8(2).bytes(), {}},
        {"0xDC tutorial hint", Bytes().u8(0xDC).u8(9).bytes(), {"g_game.onTutorialHint(9)"}},
    };
    for (const auto& profile : kVersionProfiles) {
        use(profile);
        // The first 0xB8 case needs a real change from 0 to 2. A count of 2 kept from the profile
        // before would make it raise nothing.
        g_game.combat().setOpenPvpSituations(0);
        for (const auto& c : cases) {
            SCOPED_TRACE(profile.name + std::string(" ") + c.name);
            EXPECT_EQ(parse(c.bytes), c.events);
        }
    }
    // The cuts run at this one version, not once for each profile.
    use(1412);
    for (const auto& c : cases)
        expectEveryCutFails(c.bytes);
}

// The message is read to its end with and without the feature; what the feature decides is whether
// the scripts get an event.
TEST_F(MinorMessagesTest, UnjustifiedStatsReachTheScriptsWithFeature68)
{
    const std::string bytes = Bytes().u8(0xB7).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).bytes();
    for (const auto& profile : kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile);
        // The points start from zero, so the values 1 to 7 are a change when they arrive.
        g_game.combat().setUnjustifiedPoints({});
        EXPECT_EQ(parse(bytes), Events{}) << "without feature 68";
        use(profile, {Crv::kFeatureUnjustifiedPoints});
        const Events events = parse(bytes);
        // An assertion rather than an expectation, because the next check indexes events[0] and
        // must not run on an empty list.
        ASSERT_EQ(events.size(), 1u);
        // rfind with position 0 matches only at the start of the string, so this is a prefix test.
        // The table's fields are left out of it; their values are compared below on the C++ side.
        EXPECT_EQ(events[0].rfind("g_game.onUnjustifiedPointsChange({", 0), 0u) << events[0];
        // Seven different values, so two fields read in the wrong order would show up as a
        // mismatch.
        const UnjustifiedPoints expected{1, 2, 3, 4, 5, 6, 7};
        EXPECT_EQ(g_game.combat().getUnjustifiedPoints(), expected);
        g_game.combat().setUnjustifiedPoints({});
    }
    use(1412, {Crv::kFeatureUnjustifiedPoints});
    expectEveryCutFails(bytes);
}

// The subtype byte from 1200 on; the remove byte with feature 38 only.
TEST_F(MinorMessagesTest, TheAutomapFlagFollowsTheVersionAndFeature38)
{
    const std::string added = "g_game.onAddAutomapFlag({x=1001,y=2002,z=7}, 3, \"Temple\")";
    const std::string removed = "g_game.onRemoveAutomapFlag({x=1001,y=2002,z=7}, 3, \"Temple\")";
    // A copy of the shared profiles, extended by the two versions on either side of the subtype
    // gate.
    std::vector<VersionProfile> profiles = kVersionProfiles;
    profiles.push_back({"1199", 1199, 1199, {}});
    profiles.push_back({"1200", 1200, 1200, {}});
    for (const auto& profile : profiles) {
        SCOPED_TRACE(profile.name);
        const uint16_t version = profile.clientVersion;
        use(profile);
        EXPECT_EQ(parse(automapFlag(version, false, 0)), Events{added});
        // The same profile again with the feature on, so the messages below must carry the remove
        // byte. 0 still adds the flag, while 1 and 200 both remove it: a byte other than 0 counts
        // as set.
        use(profile, {Crv::kFeatureAutomapFlagRemove});
        EXPECT_EQ(parse(automapFlag(version, true, 0)), Events{added});
        EXPECT_EQ(parse(automapFlag(version, true, 1)), Events{removed});
        EXPECT_EQ(parse(automapFlag(version, true, 200)), Events{removed});
        // The form with the remove byte is the one cut, so a missing last byte has to be an error
        // and may not pass as 0.
        expectEveryCutFails(automapFlag(version, true, 1));
    }
}

TEST_F(MinorMessagesTest, AnAutomapSubtypeOtherThan0FailsTheMessage)
{
    for (const uint8_t subtype : {1, 255}) {
        SCOPED_TRACE(int(subtype));
        use(1200);
        // The last check asks only whether the file exists, so a log left by the previous subtype
        // would satisfy it without a new parse error.
        std::filesystem::remove(m_currentDir / "packet.log");
        const testsupport::LogWatch log;
        // The message goes straight to the dispatcher, since here the marker must not arrive. The
        // failed message takes the rest of the packet with it, which is why no event at all is
        // expected, not even the hint.
        m_protocol->parseMessage(
            Bytes().u8(0xDD).u8(subtype).position({1001, 2002, 7}).u8(3).string("Temple").raw(kMarker).message());
        EXPECT_EQ(m_events.events(), Events{});
        EXPECT_EQ(log.count(fmt::format("ProtocolGame::parseAutomapFlag: unhandled encyclopedia map data subtype {}",
                                        subtype)),
                  1);
        EXPECT_EQ(log.count("last opcode: 0xDD (221)"), 1);
        EXPECT_TRUE(std::filesystem::exists(m_currentDir / "packet.log"));
    }
}

// ---- the aware range ----------------------------------------------------------

TEST_F(MinorMessagesTest, TheAwareRangeComesFromTheServersWidthAndHeight)
{
    // The tile the player stands on is part of the width, so left is (width - 1) / 2 and right is
    // width / 2, rounded down; top and bottom follow from the height in the same way. Width 18
    // gives 17 / 2 = 8 and 18 / 2 = 9, so an even size has its extra tile on the right or at the
    // bottom. A size of 0 gives 0 on both sides and must not wrap below zero.
    const struct
    {
        uint8_t width;
        uint8_t height;
        AwareRange range; // left, top, right, bottom
    } cases[] = {
        {18, 14, {8, 6, 9, 7}}, {17, 13, {8, 6, 8, 6}}, {0, 0, {0, 0, 0, 0}},
        {1, 2, {0, 0, 0, 1}},   {2, 1, {0, 0, 1, 0}},   {255, 254, {127, 126, 127, 127}},
    };
    for (const auto& profile : kVersionProfiles) {
        use(profile);
        for (const auto& c : cases) {
            SCOPED_TRACE(fmt::format("{} {}x{}", profile.name, c.width, c.height));
            // A range that none of the cases expects, so a message that left the range alone would
            // fail the comparison.
            g_map.setAwareRange({30, 30, 30, 30});
            EXPECT_EQ(parse(Bytes().u8(0x33).u8(c.width).u8(c.height).bytes()),
                      Events{fmt::format("g_game.onMapChangeAwareRange({}, {})", c.width, c.height)});
            const AwareRange& range = g_map.getAwareRange();
            EXPECT_EQ(range, c.range) << int(range.left) << " " << int(range.top) << " " << int(range.right) << " "
                                      << int(range.bottom);
        }
    }
    expectEveryCutFails(Bytes().u8(0x33).u8(18).u8(14).bytes());
}

// What lies outside the new range is dropped before the scripts hear of it.
TEST_F(MinorMessagesTest, ANarrowerAwareRangeDropsWhatLiesOutsideIt)
{
    use(1412);
    // The starting range reaches 9 tiles to the right, so both monsters stand inside it when they
    // are placed.
    g_map.setAwareRange({8, 6, 9, 7});
    // The message below sets 4 by 4, which reaches 4 / 2 = 2 tiles to the right of the centre. An
    // offset of 2 is the last column kept and 3 the first one dropped.
    const Position near{kCentre.x + 2, kCentre.y, kCentre.z};
    const Position far{kCentre.x + 3, kCentre.y, kCentre.z};
    const auto nearMonster = placeMonster(7001, near);
    const auto farMonster = placeMonster(7002, far);
    EXPECT_EQ(parse(Bytes().u8(0x33).u8(4).u8(4).bytes()), Events{"g_game.onMapChangeAwareRange(4, 4)"});
    EXPECT_NE(g_map.getTile(near), nullptr);
    EXPECT_EQ(g_map.getTile(far), nullptr);
    // The test holds its own pointers to the monsters, so it can still ask the far one for its
    // tile after the map has dropped it; it must no longer have one.
    EXPECT_NE(nearMonster->getTile(), nullptr);
    EXPECT_EQ(farMonster->getTile(), nullptr);
}

// ---- values of the local player -------------------------------------------------

TEST_F(MinorMessagesTest, MonkDataReadsWhatItsKindCarries)
{
    // The kind byte decides what follows: one byte for kinds 0 and 1, a count byte with that many
    // u16 values for kind 2, nothing for kind 7. A case that sets neither value expects 0 and
    // false, the state the loop puts in place before each parse.
    const struct
    {
        const char* name;
        std::string bytes;
        int harmony;
        bool serene;
    } cases[] = {
        {"kind 0 sets the harmony", Bytes().u8(0xC1).u8(0).u8(5).bytes(), 5, false},
        {"kind 1 with 0 clears serene", Bytes().u8(0xC1).u8(1).u8(0).bytes(), 0, false},
        {"kind 1 with any other byte sets it", Bytes().u8(0xC1).u8(1).u8(9).bytes(), 0, true},
        {"kind 2 drops its list", Bytes().u8(0xC1).u8(2).u8(3).u16(1).u16(2).u16(65535).bytes(), 0, false},
        {"kind 2 with an empty list", Bytes().u8(0xC1).u8(2).u8(0).bytes(), 0, false},
        {"kind 7 is the kind byte alone", Bytes().u8(0xC1).u8(7).bytes(), 0, false},
    };
    for (const auto& profile : kVersionProfiles) {
        use(profile);
        for (const auto& c : cases) {
            SCOPED_TRACE(profile.name + std::string(" ") + c.name);
            m_player->setHarmony(0);
            m_player->setSerene(false);
            // Events raised by the two setters above would not belong to the message, so they are
            // cleared before it is parsed.
            m_events.clear();
            EXPECT_EQ(parse(c.bytes), Events{});
            EXPECT_EQ(m_player->getHarmony(), c.harmony);
            EXPECT_EQ(m_player->isSerene(), c.serene);
        }
    }
    for (const auto& c : cases)
        expectEveryCutFails(c.bytes);
}

// The second byte above protocol version 1219, whatever the client version.
TEST_F(MinorMessagesTest, TheSpecialContainerCarriesASecondByteAbove1219)
{
    // The rows where the two versions differ settle which one counts: client 1220 with protocol
    // 1219 reads one byte, client 1219 with protocol 1220 reads two. The first byte alone gives
    // the result, as 1 then 0 is available and 0 then 1 is not; a first byte of 2 counts as set.
    const struct
    {
        uint16_t clientVersion;
        uint16_t protocolVersion;
        std::string bytes;
        bool available;
    } cases[] = {
        {1219, 1219, Bytes().u8(0x2A).u8(1).bytes(), true},
        {1219, 1219, Bytes().u8(0x2A).u8(0).bytes(), false},
        {1220, 1220, Bytes().u8(0x2A).u8(1).u8(0).bytes(), true},
        {1220, 1220, Bytes().u8(0x2A).u8(0).u8(1).bytes(), false},
        {1220, 1219, Bytes().u8(0x2A).u8(2).bytes(), true},
        {1219, 1220, Bytes().u8(0x2A).u8(2).u8(2).bytes(), true},
        {860, 860, Bytes().u8(0x2A).u8(1).bytes(), true},
        {1412, 1412, Bytes().u8(0x2A).u8(1).u8(7).bytes(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("client {} protocol {}", c.clientVersion, c.protocolVersion));
        use({"", c.clientVersion, c.protocolVersion, {}});
        // The value starts as the opposite of the expected one, so a message that changed nothing
        // would fail.
        m_player->setSupplyStashAvailable(!c.available);
        EXPECT_EQ(parse(c.bytes), Events{});
        EXPECT_EQ(m_player->isSupplyStashAvailable(), c.available);
        expectEveryCutFails(c.bytes);
    }
}

// ---- rule violations on both sides of their gates --------------------------------

TEST_F(MinorMessagesTest, TheRuleViolationMessagesKeepTheirMeaningUpToTheirGates)
{
    // 0xAF changes its meaning between 1199 and 1200: up to 1199 it carries a name and raises the
    // remove event, at 1200 it carries two u64 values and raises nothing. 0xB1 has no body, so the
    // marker follows right after its opcode.
    const struct
    {
        uint16_t version;
        std::string bytes;
        Events events;
    } cases[] = {
        {1199, Bytes().u8(0xAF).string("Sorcerer").bytes(), {"g_game.onRuleViolationRemove(\"Sorcerer\")"}},
        {860, Bytes().u8(0xAF).string("").bytes(), {"g_game.onRuleViolationRemove(\"\")"}},
        {1199, Bytes().u8(0xB0).string("Druid").bytes(), {"g_game.onRuleViolationCancel(\"Druid\")"}},
        {1199, Bytes().u8(0xB1).bytes(), {"g_game.onRuleViolationLock()"}},
        {1309, Bytes().u8(0xB1).bytes(), {"g_game.onRuleViolationLock()"}},
        {1309, Bytes().u8(0xB0).string("Paladin").bytes(), {"g_game.onRuleViolationCancel(\"Paladin\")"}},
        {1309, Bytes().u8(0xAE).u16(9).bytes(), {"g_game.onRuleViolationChannel(9)"}},
        {1200, Bytes().u8(0xAF).u64(1).u64(2).bytes(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        use(c.version);
        EXPECT_EQ(parse(c.bytes), c.events);
        expectEveryCutFails(c.bytes);
    }
}

// ---- messages read and dropped ---------------------------------------------------

// The lookups of the ids log at debug level only, which the logger keeps
// out of its history: what shows is the error for too many.
TEST_F(MinorMessagesTest, TrappersAreReadWhateverTheirCount)
{
    use(1280);
    placeMonster(500, {kCentre.x + 1, kCentre.y, kCentre.z});
    // The limit lies between 8 and 9: 8 ids pass without an error, 9 log one. The ids beyond the
    // limit are still read, at 255 a total of 255 * 4 = 1020 bytes, or the marker would not be
    // reached.
    const struct
    {
        uint8_t count;
        int tooMany;
    } cases[] = {{0, 0}, {1, 0}, {8, 0}, {9, 1}, {255, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.count));
        Bytes out;
        out.u8(0x87).u8(c.count);
        // The first trapper is the monster on the map, the others unknown.
        for (uint32_t i = 0; i < c.count; ++i)
            out.u32(i == 0 ? 500 : 900 + i);
        // A new watch for each count, so an error logged by the case before is not counted again.
        const testsupport::LogWatch log;
        EXPECT_EQ(parse(out.bytes()), Events{});
        EXPECT_EQ(log.count("ProtocolGame::parseTrappers: too many trappers"), c.tooMany);
        // With the count above, this shows that the limit error is the only error logged; the
        // unknown ids add none.
        EXPECT_EQ(log.errors().size(), size_t(c.tooMany));
        EXPECT_NE(g_map.getCreatureById(500), nullptr);
        // The cuts come after the log checks because the parse errors they cause would otherwise
        // be counted there. With 9 ids the message is 1 + 1 + 36 = 38 bytes long and runs past the
        // limit.
        if (c.count == 9)
            expectEveryCutFails(out.bytes());
    }
}

// Each house entry by its state; the counts and flags say what follows.
TEST_F(MinorMessagesTest, HouseListEntriesReadWhatTheirStateCarries)
{
    // The head shared by the entries; the state is its last byte. The builder is returned by
    // value, so each case goes on chaining its own fields.
    const auto entry = [](uint8_t state) { return Bytes().u32(70001).u8(4).u8(state); };
    // In state 0 the string chooses the form: an empty one is followed by two bytes, any other by
    // the longer body, which gains a u64 when its flag is 1. In state 3 flag A adds fields in two
    // places: with both flags set, 5 and 6 follow A at once, 7 and 8 follow B, and 9, which
    // belongs to A, closes the entry. State 4 splits its extra bytes likewise, 2 and 3 after the
    // flag and 5 at the end. Flags of 2 and 3 count as set.
    const struct
    {
        const char* name;
        std::string bytes;
    } entries[] = {
        {"state 0, no bidder: the two bytes after the string", entry(0).string("").u8(1).u8(2).bytes()},
        {"state 0, a bidder, flag 0", entry(0).string("Bob").u8(0).u8(2).u32(3).u64(4).bytes()},
        {"state 0, a bidder, flag 1", entry(0).string("Bob").u8(1).u8(2).u32(3).u64(4).u64(5).bytes()},
        {"state 2, flag 0", entry(2).string("Ann").u32(6).u8(0).bytes()},
        {"state 2, flag 1", entry(2).string("Ann").u32(6).u8(1).u8(7).u8(8).bytes()},
        {"state 3, both flags 0", entry(3).string("Cy").u32(1).u8(0).u32(2).string("Di").u8(3).u64(4).u8(0).bytes()},
        {"state 3, flag A only",
         entry(3).string("Cy").u32(1).u8(1).u8(5).u8(6).u32(2).string("Di").u8(3).u64(4).u8(0).u8(9).bytes()},
        {"state 3, flag B only",
         entry(3).string("Cy").u32(1).u8(0).u32(2).string("Di").u8(3).u64(4).u8(1).u8(7).u8(8).bytes()},
        {"state 3, both flags", entry(3)
                                    .string("Cy")
                                    .u32(1)
                                    .u8(2)
                                    .u8(5)
                                    .u8(6)
                                    .u32(2)
                                    .string("Di")
                                    .u8(3)
                                    .u64(4)
                                    .u8(3)
                                    .u8(7)
                                    .u8(8)
                                    .u8(9)
                                    .bytes()},
        {"state 4, flag 0", entry(4).string("Ed").u32(1).u8(0).u32(2).bytes()},
        {"state 4, flag 1", entry(4).string("Ed").u32(1).u8(1).u8(2).u8(3).u32(4).u8(5).bytes()},
        {"state 1 carries nothing more", entry(1).bytes()},
        {"state 200 carries nothing more", entry(200).bytes()},
    };
    std::string all;
    for (const auto& profile : kVersionProfiles) {
        use(profile);
        for (const auto& e : entries) {
            SCOPED_TRACE(profile.name + std::string(" ") + e.name);
            // The count of 1 makes each entry a message of its own, so a failure points to a
            // single state.
            const std::string bytes = Bytes().u8(0xC7).u16(1).raw(e.bytes).bytes();
            EXPECT_EQ(parse(bytes), Events{});
            expectEveryCutFails(bytes);
        }
    }
    // The 13 entries are joined into one message below. There an entry read a byte short or long
    // shifts the start of the next one, which a message with a single entry cannot show.
    for (const auto& e : entries)
        all += e.bytes;
    EXPECT_EQ(parse(Bytes().u8(0xC7).u16(uint16_t(std::size(entries))).raw(all).bytes()), Events{});
    // With a count of 0 the message ends after the count, and the marker follows.
    EXPECT_EQ(parse(Bytes().u8(0xC7).u16(0).bytes()), Events{});
}

TEST_F(MinorMessagesTest, DroppedMessagesReadExactlyTheirFields)
{
    // Where a body varies, a count or kind byte sets its length: the u16 in 0xC6 is followed by
    // that many u32 ids, anthem kinds 0 and 2 carry a u16 but kind 3 nothing, and auction kind 1
    // carries two more bytes where kind 2 carries one. The anthem cases name the feature they
    // need.
    const struct
    {
        const char* name;
        F features;
        std::string bytes;
    } cases[] = {
        {"0xC6 houses info with two houses",
         {},
         Bytes().u8(0xC6).u32(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8).u32(9).u16(2).u32(10).u32(11).bytes()},
        {"0xC6 houses info without houses",
         {},
         Bytes().u8(0xC6).u32(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8).u32(9).u16(0).bytes()},
        {"0x85 anthem kind 2 carries a u16", {Crv::kFeatureAnthemMessage}, Bytes().u8(0x85).u8(2).u16(7).bytes()},
        {"0x85 anthem kind 0 carries a u16", {Crv::kFeatureAnthemMessage}, Bytes().u8(0x85).u8(0).u16(7).bytes()},
        {"0x85 anthem kind 3 carries nothing more", {Crv::kFeatureAnthemMessage}, Bytes().u8(0x85).u8(3).bytes()},
        {"0x9D preset", {}, Bytes().u8(0x9D).u32(5).bytes()},
        {"0xC3 house auction, kind 1", {}, Bytes().u8(0xC3).u32(1).u8(1).u8(5).u8(6).bytes()},
        {"0xC3 house auction, kind 2", {}, Bytes().u8(0xC3).u32(1).u8(2).u8(6).bytes()},
    };
    for (const auto& profile : kVersionProfiles) {
        for (const auto& c : cases) {
            SCOPED_TRACE(profile.name + std::string(" ") + c.name);
            // The profile is applied again for each case because the features differ between
            // cases; one enabled for the anthem rows is not meant to reach the rows after them.
            use(profile, c.features);
            EXPECT_EQ(parse(c.bytes), Events{});
            expectEveryCutFails(c.bytes);
        }
    }
}
