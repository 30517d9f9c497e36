// The inspection, item information, highscore and outfit window messages
// read through the dispatcher over version profiles: each read to its end,
// with the event its bytes hold; the description lines appended after what a
// list holds; the item detail by kind (a character's record always of type
// 3) and feature 118; the highscore worlds by their count, with the leading
// one always on the wire; the outfit window's layouts by version and
// features 49, 42, 12, 123 and 118, a look-type range ending at 65535
// included; and every message cut short raising nothing and leaving one
// parse error that names its opcode.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/test_support.h"
#include "game/assets/thing_type_manager.h"
#include "game/protocol/dispatch_test_support.h"
#include "game/protocol/feature_message_test_support.h"
#include "game/protocol/feature_windows/inspection.h"
#include "game/protocol/feature_windows/outfit_window_features.h"
#include "game/protocol/session/opcode_table.h"
#include "game/protocol/session/session_features.h"
#include "script/lua_test_support.h"

namespace {

using namespace std::string_literals;
using Bytes = testsupport::ServerMessageBuilder;
using testsupport::evalInt;
using testsupport::evalString;
using testsupport::kVersionProfiles;
using testsupport::VersionProfile;
using Events = std::vector<std::string>;
using F = std::vector<Crv::GameFeature>;
namespace ids = testsupport::ids;

// Switches a test hands to use() on top of a version; kWideLooks is also asked of g_game when look
// bytes are written.
constexpr Crv::GameFeature kOutfitList = Crv::kFeatureOutfitList;
constexpr Crv::GameFeature kWideLooks = Crv::kFeatureLooktypeU16;
constexpr Crv::GameFeature kMounts = Crv::kFeaturePlayerMounts;
constexpr Crv::GameFeature kFamiliars = Crv::kFeatureOutfitFamiliars;
constexpr Crv::GameFeature kWings = Crv::kFeatureWingsAurasEffects;
constexpr Crv::GameFeature kWideCounts = Crv::kFeatureCountU16;

// An id no item type is loaded for.
constexpr uint16_t kUnknownItem = 5000;

// Teaches the Lua describe() to print items as text, so a whole event can be compared as one
// string, and builds looks in the width of the session in force.
class InspectionOutfitMessagesTest : public testsupport::FeatureMessageTest
{
protected:
    void SetUp() override
    {
        // The base goes first: the script below saves the describe() it finds as plain and falls
        // back on it for every value that is not an item.
        FeatureMessageTest::SetUp();
        // The replacement describe() tells an item by its getCountOrSubType method and then calls
        // getId, so both must be reachable from Lua.
        g_lua.bindClassMemberFunction<Item>("getId", &Item::getId);
        g_lua.bindClassMemberFunction<Item>("getCountOrSubType", &Item::getCountOrSubType);
        // Items by their id and count (or sub-type); every other object as it was.
        run(R"lua(
local plain = describe
function describe(v)
    if type(v) == 'userdata' and v.getCountOrSubType then
        return 'item(' .. v:getId() .. 'x' .. v:getCountOrSubType() .. ')'
    end
    return plain(v)
end
)lua");
    }

    // A look of the session's width with its four colours and, with game
    // feature 44, its addons; no mount part.
    static std::string lookBytes(uint16_t lookType)
    {
        // The features are read at the moment of the call, so use() has to run first. The result
        // is five to seven bytes: a look type of one or two, four colours, and the addons byte if
        // that feature is on.
        Bytes out;
        if (g_game.getFeature(kWideLooks))
            out.u16(lookType);
        else
            out.u8(uint8_t(lookType));
        out.u8(1).u8(2).u8(3).u8(4);
        if (g_game.getFeature(Crv::kFeaturePlayerAddons))
            out.u8(3);
        return out.bytes();
    }
};

} // namespace

// ---- description lines --------------------------------------------------------

TEST_F(InspectionOutfitMessagesTest, DescriptionLinesAppendAfterWhatTheListHolds)
{
    using List = std::vector<InspectionDescription>;
    // Two key and value pairs, each string behind a two-byte length: 8 + 10 bytes for the first
    // pair, 2 + 5 for the second, 25 in all. The s suffix keeps the zero byte inside the last
    // value; a plain literal would end at it.
    const std::string lines = Bytes().string("Weight").string("12.50 oz").string("").string("a\0b"s).bytes();
    const struct
    {
        const char* name;
        List before;
        // The number of pairs to read, handed to the reader as an argument; it is not part of the
        // bytes.
        uint8_t count;
        std::string bytes;
        List after;
        size_t unread;
    } cases[] = {
        {"no lines read nothing", {}, 0, lines, {}, lines.size()},
        {"no lines keep the old ones", {{"old", "line"}}, 0, lines, {{"old", "line"}}, lines.size()},
        {"two lines byte for byte", {}, 2, lines, {{"Weight", "12.50 oz"}, {"", "a\0b"s}}, 0},
        {"one line after the old ones",
         {{"old", "line"}, {"second", "x"}},
         1,
         lines,
         {{"old", "line"}, {"second", "x"}, {"Weight", "12.50 oz"}},
         lines.size() - 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InputMessagePtr msg = Bytes().raw(c.bytes).message();
        // A fresh copy for each case, since the reader appends to the list it is given.
        List list = c.before;
        inspection::readInspectionDescriptions(*msg, list, c.count);
        EXPECT_EQ(list, c.after);
        EXPECT_EQ(size_t(msg->getUnreadSize()), c.unread);
    }
    // A count past the lines the message holds fails at its end.
    const InputMessagePtr msg = Bytes().raw(lines).message();
    List list;
    // The bytes hold two pairs, so the read of a third key finds nothing left and throws.
    EXPECT_THROW(inspection::readInspectionDescriptions(*msg, list, 3), stdext::exception);
}

// ---- inspection state and item information ------------------------------------

TEST_F(InspectionOutfitMessagesTest, InspectionStateHandsItsTwoValuesOn)
{
    // The value 4000000000 lies above 2147483647, so a signed 32-bit read would show up as a
    // negative number in the event.
    const std::string state = Bytes().u8(0x77).u32(4000000000u).u8(7).bytes();
    for (const auto& profile : kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile);
        EXPECT_EQ(parse(state), Events{"g_game.onInspectionState(4000000000, 7)"});
    }
    // Runs once, under the last profile the loop selected, because the bytes are the same for all
    // profiles.
    expectEveryCutFails(state);
}

TEST_F(InspectionOutfitMessagesTest, ItemInformationCountsFollowFeature104)
{
    // The bytes are rebuilt for each pairing of profile and width, as the feature decides whether
    // a count takes one byte or two.
    for (const auto& profile : kVersionProfiles) {
        for (const bool wide : {false, true}) {
            SCOPED_TRACE(testing::Message() << profile.name << (wide ? " with" : " without") << " feature 104");
            use(profile, wide ? F{kWideCounts} : F{});
            Bytes out;
            out.u8(0xF4).u8(3);
            // The three entries cover a count that overflows a byte, an empty text, and an id
            // without a loaded type.
            for (const auto& [id, count, text] :
                 {std::tuple{ids::kStackable, 300, "three hundred"}, {ids::kCommon, 1, ""}, {kUnknownItem, 9, "?"}}) {
                out.u16(id);
                if (wide)
                    out.u16(uint16_t(count));
                else
                    out.u8(uint8_t(count));
                out.string(text);
            }
            // 300 is 0x12C, so the one-byte form sends 0x2C, which is 44, and the event must show
            // that value.
            const std::string bytes = out.bytes();
            // A byte count keeps the low byte of 300.
            const std::string first = wide ? "item(102x300)" : "item(102x44)";
            // The unknown id 5000 comes out as an item of id 0 that keeps its count: item(0x9)
            // reads as id 0, count 9, not as a hexadecimal number. The entry stays in the list, so
            // the positions of the others do not shift.
            EXPECT_EQ(parse(bytes), Events{"g_game.onItemInfo({[1]={[1]=" + first +
                                           ",[2]=\"three hundred\"},[2]={[1]=item(101x1),[2]=\"\"},"
                                           "[3]={[1]=item(0x9),[2]=\"?\"}})"});
            // Opcode and list count take 2 bytes, the three entries 5 bytes each plus 14 letters
            // of text: 2 + 15 + 14 = 31. The wide counts add one byte per entry, which gives 34.
            EXPECT_EQ(bytes.size(), wide ? 34U : 31U);
            // An empty list still raises the event, with an empty table.
            EXPECT_EQ(parse(Bytes().u8(0xF4).u8(0).bytes()), Events{"g_game.onItemInfo({})"});
            expectEveryCutFails(bytes);
        }
    }
}

// ---- item detail ----------------------------------------------------------------

TEST_F(InspectionOutfitMessagesTest, AnItemDetailKeepsItsInspectionType)
{
    const struct
    {
        const char* name;
        // What follows the creature id: one byte, the name, the item id, a counted list of
        // two-byte imbuements and a counted list of lines. The first byte, 9 in the first case, is
        // read but does not show in the record.
        std::string body;
        const char* record;
    } cases[] = {
        {"imbuements and two lines",
         Bytes()
             .u8(9)
             .string("a sword")
             .u16(ids::kCommon)
             .u8(2)
             .u16(3)
             .u16(65535)
             .u8(2)
             .string("Attack")
             .string("40")
             .string("Tier")
             .string("")
             .bytes(),
         "{creatureId=4000000000,descriptions={[1]={key=\"Attack\",value=\"40\"},[2]={key=\"Tier\",value=\"\"}},"
         "imbuements={[1]=3,[2]=65535},inspectionType=5,item=item(101x0),name=\"a sword\"}"},
        {"no imbuements and no lines", Bytes().u8(0).string("").u16(ids::kCommon).u8(0).u8(0).bytes(),
         "{creatureId=4000000000,descriptions={},imbuements={},inspectionType=5,item=item(101x0),name=\"\"}"},
    };
    for (const auto& profile : kVersionProfiles) {
        use(profile);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << profile.name << ": " << c.name);
            // Kinds 0 and 2 share one layout and one event; kind 1 is the character inspection,
            // tested further down.
            for (const uint8_t kind : {0, 2}) {
                // The byte after the kind is the inspection type. It is 5 here so that it differs
                // from the fixed 3 of a character's record.
                const std::string bytes = Bytes().u8(0x76).u8(kind).u8(5).u32(4000000000u).raw(c.body).bytes();
                EXPECT_EQ(parse(bytes), Events{std::string("g_game.onParseItemDetail(") + c.record + ")"});
                expectEveryCutFails(bytes);
            }
        }
    }
}

TEST_F(InspectionOutfitMessagesTest, AnItemDetailWithAnIdPastTheItemTableFailsAsOneParseError)
{
    use(1412);
    // Ids index the item table from 0, so its size is the first id that has no entry.
    const auto pastTable = uint16_t(g_things.getThingTypes(ThingCategoryItem).size());
    const std::string bytes =
        Bytes().u8(0x76).u8(0).u8(5).u32(4000000000u).u8(0).string("").u16(pastTable).u8(0).u8(0).bytes();
    // An old log is removed so that the entry counted below can only come from this message.
    std::filesystem::remove(m_currentDir / "packet.log");
    m_events.clear();
    m_protocol->parseMessage(Bytes().raw(bytes).message());
    // The bad id must stop the message before its event: no half-filled record reaches Lua.
    EXPECT_EQ(m_events.events(), Events{});
    const std::string log = testsupport::readFile(m_currentDir / "packet.log");
    EXPECT_EQ(testsupport::packetLogEntryCount(log), 1u);
    // The log writes the opcode in both bases, 0x76 being 118, and the reason must carry the
    // refused id.
    EXPECT_THAT(log, ::testing::HasSubstr("current: 0x76 (118)"));
    EXPECT_THAT(log, ::testing::HasSubstr(fmt::format("invalid id {}", pastTable)));
}

TEST_F(InspectionOutfitMessagesTest, ACharacterInspectionIsOfTypeThreeWithTheWireCreatureId)
{
    // The handler keeps the record in a Lua global, so that the checks below can look up single
    // fields instead of comparing one long string.
    run("function g_game.onParseCharacterInspection(record) inspected = record end");
    for (const auto& profile : kVersionProfiles) {
        for (const bool wings : {false, true}) {
            SCOPED_TRACE(testing::Message() << profile.name << (wings ? " with" : " without") << " feature 118");
            // Must come before lookBytes() below, which asks the session how wide a look is and
            // whether it has addons.
            use(profile, wings ? F{kWings} : F{});
            // Two items in the layout of the item detail, where the first byte now counts: it is
            // the slot, 1 and 6. The stackable boots carry one more byte after their id, the count
            // 7; the helmet has none.
            const std::string equipment = Bytes()
                                              .u8(1)
                                              .string("a helmet")
                                              .u16(ids::kCommon)
                                              .u8(1)
                                              .u16(12)
                                              .u8(1)
                                              .string("Armor")
                                              .string("5")
                                              .u8(6)
                                              .string("boots")
                                              .u16(ids::kStackable)
                                              .u8(7)
                                              .u8(0)
                                              .u8(0)
                                              .bytes();
            // Three two-byte ids and a string, 6 + 6 bytes, placed straight after the look. The
            // four values differ so that a swapped pair would be seen.
            const std::string wingBytes = wings ? Bytes().u16(11).u16(22).u16(33).string("glow").bytes() : "";
            const std::string player = Bytes().string("Mira").raw(lookBytes(ids::kLook)).raw(wingBytes).bytes();
            const std::string lines = Bytes().u8(1).string("Level").string("200").bytes();
            // Order on the wire: kind 1, inspection type 5, creature id, counted items, player
            // name and look, counted lines.
            const std::string twoItems =
                Bytes().u8(0x76).u8(1).u8(5).u32(0x10000002).u8(2).raw(equipment).raw(player).raw(lines).bytes();
            // Without items the head is the opcode and seven bytes: kind, type, four of creature
            // id and the item count. The last byte is the count of the player's lines, also zero.
            const std::string noItems =
                Bytes().u8(0x76).u8(1).u8(5).u32(77).u8(0).raw(player).raw(Bytes().u8(0).bytes()).bytes();

            EXPECT_EQ(parse(twoItems).size(), 1U);
            // The wire said 5; the record of a character holds 3 whatever was sent.
            EXPECT_EQ(evalInt("inspected.inspectionType"), 3);
            EXPECT_EQ(evalInt("inspected.creatureId"), 0x10000002);
            EXPECT_EQ(evalString("inspected.playerName"), "Mira");
            EXPECT_EQ(evalString("describe(inspected.inventoryItems)"),
                      "{[1]={descriptions={[1]={key=\"Armor\",value=\"5\"}},imbuements={[1]=12},"
                      "item=item(101x0),name=\"a helmet\",slot=1},"
                      "[2]={descriptions={},imbuements={},item=item(102x7),name=\"boots\",slot=6}}");
            EXPECT_EQ(evalString("describe(inspected.playerDescriptions)"), "{[1]={key=\"Level\",value=\"200\"}}");
            EXPECT_EQ(evalInt("inspected.outfit.type"), ids::kLook);
            EXPECT_EQ(evalInt("inspected.outfit.head"), 1);
            EXPECT_EQ(evalInt("inspected.outfit.feet"), 4);
            // The values are joined in the order they were sent, 11, 22, 33 and glow, so the
            // string also checks which field each one landed in.
            if (wings) {
                EXPECT_EQ(evalString("inspected.outfit.wings .. inspected.outfit.auras .. inspected.outfit.effects .. "
                                     "inspected.outfit.shaders"),
                          "112233glow");
            }
            expectEveryCutFails(twoItems);

            // A second message in the same session: the creature id 77 and the empty lists show
            // that nothing of the previous record is carried over.
            EXPECT_EQ(parse(noItems).size(), 1U);
            EXPECT_EQ(evalInt("inspected.inspectionType"), 3);
            EXPECT_EQ(evalInt("inspected.creatureId"), 77);
            EXPECT_EQ(evalString("describe(inspected.inventoryItems) .. describe(inspected.playerDescriptions)"),
                      "{}{}");
            EXPECT_EQ(evalString("inspected.playerName"), "Mira");
            expectEveryCutFails(noItems);
            // Feature 118 makes the block six bytes and a string longer.
            EXPECT_EQ(noItems.size(), 1U + 7 + 6 + lookBytes(ids::kLook).size() + 1 + (wings ? 6 + 6 : 0));
        }
    }
}

// ---- highscores -------------------------------------------------------------------

namespace {

// A page with `worldCount` on the wire and the worlds 1, 2, ... after the
// leading one; two vocations and the given entries.
std::string highscorePage(uint8_t worldCount, int worldsOnWire, const std::string& entries, uint8_t entryCount)
{
    // The two world numbers are separate because a count of 0 is still followed by one world.
    // Callers pass worldsOnWire as the count, but no less than 1.
    Bytes out;
    // The first zero byte marks a full page; any other value used in these tests ends the message
    // there. 0xEE is a filler that must not appear in the event, unlike the 4 and 5 after the two
    // strings.
    out.u8(0xB1).u8(0).u8(0xEE).string("Experience").string("All").u8(4).u8(5).u8(worldCount);
    // The leading world is read and dropped: no expected event lists it.
    out.u32(0xFFFFFFFF).string("All worlds");
    // Starts at 1 because the leading world is already written; worldsOnWire of 3 adds World 1 and
    // World 2.
    for (int i = 1; i < worldsOnWire; ++i)
        out.u32(uint32_t(i)).string("World " + std::to_string(i));
    // The four bytes before the vocation count are skipped by the reader, so they hold a value
    // easy to spot if it leaked into the event.
    out.u32(0xAABBCCDD).u8(2).u8(0).string("None").u8(255).string("Monk");
    // 0x11 does not reach the event, while the 3 and 65535 do. entryCount has to match the number
    // of entries held in the raw bytes.
    out.u8(0x11).u16(3).u16(65535).u8(entryCount).raw(entries);
    // Three more bytes that are not handed on, then the four-byte value that ends the event. They
    // are sent even when the page has no entries.
    out.u8(0x21).u8(0x22).u8(0x23).u32(4000000000u);
    return out.bytes();
}

} // namespace

TEST_F(InspectionOutfitMessagesTest, HighscoreWorldsFollowTheirLeadingOne)
{
    // One entry, its fields in the order the event lists them. 1099511627776 is 2 to the power of
    // 40, so a 32-bit read would lose it.
    const std::string entry = Bytes()
                                  .u32(1)
                                  .string("Mira")
                                  .string("Sir")
                                  .u8(4)
                                  .string("World 1")
                                  .u16(900)
                                  .u8(1)
                                  .u64(1099511627776ull)
                                  .bytes();
    const std::string head = "g_game.onProcessHighscores(\"Experience\", \"All\", 4, 5, ";
    const std::string vocations = "{[1]={[1]=0,[2]=\"None\"},[2]={[1]=255,[2]=\"Monk\"}}, 3, 65535, ";
    const std::string entries =
        "{[1]={[1]=1,[2]=\"Mira\",[3]=\"Sir\",[4]=4,[5]=\"World 1\",[6]=900,[7]=1,[8]=1099511627776}}";
    const std::string tail = ", 4000000000)";
    const struct
    {
        const char* name;
        std::string bytes;
        std::string event;
    } cases[] = {
        {"w = 0 still carries the leading world", highscorePage(0, 1, entry, 1),
         head + "{}, " + vocations + entries + tail},
        {"w = 1: the leading world alone", highscorePage(1, 1, entry, 1), head + "{}, " + vocations + entries + tail},
        {"w = 3: two worlds after the leading one", highscorePage(3, 3, entry, 1),
         head + "{[1]={[1]=1,[2]=\"World 1\"},[2]={[1]=2,[2]=\"World 2\"}}, " + vocations + entries + tail},
        {"no entries, the trailing bytes all the same", highscorePage(1, 1, "", 0),
         head + "{}, " + vocations + "{}" + tail},
    };
    // The layout is the same for all four versions, so one table of bytes and events serves them
    // all. Counts 0 and 1 even give the same event.
    for (const uint16_t version : {1310, 1412, 1520, 1521}) {
        use(version);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << version << ": " << c.name);
            EXPECT_EQ(parse(c.bytes), Events{c.event});
            expectEveryCutFails(c.bytes);
        }
    }
}

TEST_F(InspectionOutfitMessagesTest, AHighscorePageWithANonZeroLeadingByteEndsAfterIt)
{
    // What follows the byte is the next message of the same read.
    const std::string state = Bytes().u8(0x77).u32(5).u8(1).bytes();
    for (const uint16_t version : {1310, 1412, 1521}) {
        SCOPED_TRACE(version);
        use(version);
        for (const uint8_t leading : {1, 255})
            EXPECT_EQ(parse(Bytes().u8(0xB1).u8(leading).raw(state).bytes()), Events{"g_game.onInspectionState(5, 1)"});
        // Cutting this two-byte message leaves the opcode alone, so the leading byte itself must
        // be present.
        expectEveryCutFails(Bytes().u8(0xB1).u8(1).bytes());
    }
}

// ---- outfit window ------------------------------------------------------------------

TEST_F(InspectionOutfitMessagesTest, TheOutfitWindowFollowsItsLayoutAndFeatures)
{
    // The arguments after the look when nothing is on offer: no outfits, a nil mount and six empty
    // lists.
    const std::string nothing = "{}, nil, {}, {}, {}, {}, {}, {})";
    const std::string threeLooks = "{[1]={[1]=128,[2]=\"\",[3]=0,[4]=0},[2]={[1]=129,[2]=\"\",[3]=0,[4]=0},"
                                   "[3]={[1]=130,[2]=\"\",[3]=0,[4]=0}}";
    // Takes the width as a parameter, unlike lookBytes(), because the table below is built before
    // any version is selected. It writes no addons byte.
    const auto outfitLook = [](uint16_t lookType, bool wide) {
        Bytes out;
        if (wide)
            out.u16(lookType);
        else
            out.u8(uint8_t(lookType));
        return out.u8(1).u8(2).u8(3).u8(4).bytes();
    };
    const auto start = [&](bool wide) { return Bytes().u8(0xC8).raw(outfitLook(ids::kLook, wide)).bytes(); };
    const auto pair = [](uint16_t id, const char* name) { return Bytes().u16(id).string(name).bytes(); };
    // In the range layout two look types stand for a list with both ends included: 128..130 gives
    // three looks, 131..130 none. The range ending at 65535 catches a 16-bit loop counter, which
    // would wrap to 0 and never pass the end. The list layouts send look types as two bytes even
    // when the current look takes one; their counts grow from one byte in the older layout to two
    // in the newer.
    const struct
    {
        const char* name;
        uint16_t version;
        F features;
        std::string bytes;
        // The text after the look's userdata, closing bracket included. The mount is nil without
        // the mounts feature, but a userdata with it, even for mount 0.
        std::string arguments;
    } cases[] = {
        {"old range 128..130",
         860,
         {},
         start(false) + Bytes().u8(128).u8(130).bytes(),
         threeLooks + ", nil, {}, {}, {}, {}, {}, {})"},
        {"old range 131..130", 860, {}, start(false) + Bytes().u8(131).u8(130).bytes(), nothing},
        {"old range of u16 looks up to 65535",
         860,
         {kWideLooks},
         start(true) + Bytes().u16(65534).u16(65535).bytes(),
         "{[1]={[1]=65534,[2]=\"\",[3]=0,[4]=0},[2]={[1]=65535,[2]=\"\",[3]=0,[4]=0}}, nil, {}, {}, {}, {}, {}, {})"},
        {"old range of one look",
         1098,
         {kWideLooks},
         start(true) + Bytes().u16(128).u16(128).bytes(),
         "{[1]={[1]=128,[2]=\"\",[3]=0,[4]=0}}, nil, {}, {}, {}, {}, {}, {})"},
        {"old list with byte counts and a mount",
         1098,
         {kOutfitList, kMounts},
         start(false) + Bytes()
                            .u16(0)
                            .u8(1)
                            .u16(128)
                            .string("Citizen")
                            .u8(3)
                            .u8(2)
                            .raw(pair(7, "Horse"))
                            .raw(pair(9, "Bear"))
                            .bytes(),
         "{[1]={[1]=128,[2]=\"Citizen\",[3]=3,[4]=0}}, userdata, {[1]={[1]=7,[2]=\"Horse\",[3]=0},"
         "[2]={[1]=9,[2]=\"Bear\",[3]=0}}, {}, {}, {}, {}, {})"},
        {"newer list, mount 0: four bytes and two before it",
         1412,
         {kOutfitList, kMounts},
         start(false) + Bytes()
                            .u16(0)
                            .u8(9)
                            .u8(9)
                            .u8(9)
                            .u8(9)
                            .u16(0x1234)
                            .u16(2)
                            .u16(128)
                            .string("Citizen")
                            .u8(1)
                            .u8(0)
                            .u16(129)
                            .string("Hunter")
                            .u8(2)
                            .u8(1)
                            .u32(0xDEADBEEF)
                            .u16(1)
                            .raw(pair(7, "Horse"))
                            .u8(1)
                            .u32(5)
                            .u8(0)
                            .u8(0)
                            .u8(0)
                            .bytes(),
         "{[1]={[1]=128,[2]=\"Citizen\",[3]=1,[4]=0},[2]={[1]=129,[2]=\"Hunter\",[3]=2,[4]=1}}, userdata, "
         "{[1]={[1]=7,[2]=\"Horse\",[3]=1}}, {}, {}, {}, {}, {})"},
        {"newer list with a mount: its colours, then two bytes",
         1412,
         {kOutfitList, kMounts},
         start(false) + Bytes().u16(7).u8(9).u8(9).u8(9).u8(9).u16(0x1234).u16(0).u16(0).u8(0).u8(0).u8(0).bytes(),
         "{}, userdata, {}, {}, {}, {}, {}, {})"},
        {"newer, features 12, 123 and 118 off",
         1520,
         {kOutfitList},
         start(false) + Bytes().u8(9).u8(9).u8(9).u8(9).u16(0).u16(0).u8(0).u8(0).u8(0).bytes(),
         nothing},
        {"newer with familiars and the four lists",
         1521,
         {kOutfitList, kFamiliars, kWings},
         start(false) + Bytes()
                            .u16(11)
                            .u16(22)
                            .u16(33)
                            .string("glow")
                            .u8(9)
                            .u8(9)
                            .u8(9)
                            .u8(9)
                            .u16(0)
                            .u16(0)
                            .u16(2)
                            .raw(pair(40, "Cat"))
                            .u8(1)
                            .u32(3)
                            .raw(pair(41, "Owl"))
                            .u8(0)
                            .u8(0)
                            .u8(0)
                            .u8(0)
                            .u8(1)
                            .raw(pair(1, "Wing"))
                            .u8(0)
                            .u8(2)
                            .raw(pair(2, "Aura"))
                            .raw(pair(3, "Halo"))
                            .u8(1)
                            .raw(pair(65535, "Shader"))
                            .bytes(),
         "{}, nil, {}, {[1]={[1]=40,[2]=\"Cat\"},[2]={[1]=41,[2]=\"Owl\"}}, {[1]={[1]=1,[2]=\"Wing\"}}, {}, "
         "{[1]={[1]=2,[2]=\"Aura\"},[2]={[1]=3,[2]=\"Halo\"}}, {[1]={[1]=65535,[2]=\"Shader\"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Selects version and features before the read, since the bytes themselves do not tell
        // which layout they follow.
        use(c.version, c.features);
        EXPECT_EQ(parse(c.bytes), Events{"g_game.onOpenOutfitWindow(userdata, " + c.arguments});
        expectEveryCutFails(c.bytes);
    }
}

// The newer layout's outfits of mode 1 and the extra bytes before the list
// by the current mount, as lengths.
TEST_F(InspectionOutfitMessagesTest, TheNewerOutfitWindowsLengthsFollowTheMountAndTheModes)
{
    use(1412, {kOutfitList, kMounts});
    // The look type is one byte here because the wide looks feature is not among those turned on
    // above.
    const std::string look = Bytes().u8(ids::kLook).u8(1).u8(2).u8(3).u8(4).bytes();
    const auto window = [&](uint16_t mount, uint8_t mode) {
        Bytes out;
        // The mount id is followed by four bytes and a two-byte value whether the id is 0 or 7, so
        // the length does not depend on it.
        out.u8(0xC8).raw(look).u16(mount).u8(9).u8(9).u8(9).u8(9).u16(0);
        out.u16(1).u16(128).string("").u8(0).u8(mode);
        // Only mode 1 brings four more bytes. A reader that missed them would take them for the
        // mount list's count and the bytes after it.
        if (mode == 1)
            out.u32(0);
        // An empty mount list and the three bytes that close the window.
        out.u16(0).u8(0).u8(0).u8(0);
        return out.bytes();
    };
    for (const uint16_t mount : {0, 7}) {
        for (const uint8_t mode : {0, 1, 2}) {
            // The cast makes the trace print a number; a uint8_t would be streamed as a character.
            SCOPED_TRACE(testing::Message() << "mount " << mount << ", mode " << int(mode));
            // The mode is the fourth field of the outfit and the only part that changes between
            // the six runs. Doubled braces are how fmt writes a single one.
            EXPECT_EQ(parse(window(mount, mode)),
                      Events{fmt::format("g_game.onOpenOutfitWindow(userdata, {{[1]={{[1]=128,[2]=\"\",[3]=0,[4]={}}}}}"
                                         ", userdata, {{}}, {{}}, {{}}, {{}}, {{}}, {{}})",
                                         mode)});
        }
    }
    // The four bytes of mode 1 are the whole difference.
    EXPECT_EQ(window(0, 1).size(), window(0, 0).size() + 4);
    // Opcode 1, look 5, mount 2, four bytes, two bytes, outfit count 2, the outfit 6 (id 2, empty
    // name 2, addons 1, mode 1), mount count 2 and three closing bytes: 27.
    EXPECT_EQ(window(0, 0).size(), 1 + look.size() + 2 + 4 + 2 + 2 + 6 + 2 + 3);
}

// ---- the rows ----------------------------------------------------------------------

TEST_F(InspectionOutfitMessagesTest, TheRowsRunAHandlerOfTheirOwn)
{
    // Shared by both loops, so the handlers of 0xB1 are also compared with those of the other four
    // rows.
    std::set<gameopcodes::Handler> handlers;
    for (const int opcode : {0x76, 0x77, 0xC8, 0xF4}) {
        SCOPED_TRACE(opcode);
        const auto* row = gameopcodes::findRow(uint8_t(opcode));
        // An assertion that stops the test, because the next lines read through the pointer.
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->gated.handler, nullptr);
        // insert() reports false in second when the handler is already in the set.
        EXPECT_TRUE(handlers.insert(row->gated.handler).second) << "a handler shared with another row";
    }
    // The two versions on either side of a change of layout: 0xB1 must pick a different handler
    // for each, which brings the set to six.
    for (const uint16_t version : {1309, 1310}) {
        use(version);
        const auto handler = gameopcodes::selectVariant(0xB1, g_game)->handler;
        EXPECT_NE(handler, nullptr) << version;
        EXPECT_TRUE(handlers.insert(handler).second) << version;
    }
}
