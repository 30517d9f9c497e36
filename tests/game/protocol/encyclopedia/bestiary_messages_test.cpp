// The bestiary, charm and boss catalogue messages read through the dispatcher
// over version profiles: each read to its end (a message behind it is read as
// its own), with the event its bytes hold; the class positions past 255, the
// overview and the race pages on both sides of 1340, the race pages' stages
// with the tail below 1410, the charm window's two layouts, the tracker's
// type byte from 1320, the boss catalogue's tracker flag from 1320 and the
// lengths of the slot window; every message cut short raising nothing and
// leaving one parse error that names its opcode.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/protocol/encyclopedia/encyclopedia_messages.h"
#include "game/protocol/feature_message_test_support.h"
#include "script/lua_test_support.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
using testsupport::kVersionProfiles;
using testsupport::VersionProfile;
using Events = std::vector<std::string>;
using Fields = std::map<std::string, std::string>;
using namespace std::string_literals;

// A message read after the one under test, to show where that one ended.
const std::string kNextMessage = Bytes().u8(0xDC).u8(9).bytes();
// The event that kNextMessage raises. Its argument is the byte 9 behind opcode 0xDC, so the two
// constants have to change together.
const std::string kNextEvent = "g_game.onTutorialHint(9)";

// A table as the event recorder writes it: keys in sorted order.
std::string table(const Fields& fields)
{
    // std::map hands its entries over in byte order, so callers may list fields in any order.
    // Upper case sorts before lower case, which puts SpiritMasteryBonus ahead of class in a race
    // page.
    std::string text = "{";
    for (const auto& [key, value] : fields) {
        // Once an entry stands behind the brace the text is longer than 1, so commas fall only
        // between entries and an empty map gives "{}".
        if (text.size() > 1)
            text += ",";
        text += key + "=" + value;
    }
    return text + "}";
}

// Writes a Lua sequence from values already in recorded form: "a" and "b" become {[1]=a,[2]=b}.
// The keys are numbers in list order, so [10] follows [9]. Passing them through table() as text
// would put [10] right behind [1].
std::string array(const std::vector<std::string>& values)
{
    std::string text = "{";
    for (size_t i = 0; i < values.size(); ++i)
        text += fmt::format("{}[{}]={}", i == 0 ? "" : ",", i + 1, values[i]);
    return text + "}";
}

// Adds the quotes the recorder puts around a string argument. The text goes in unescaped, which
// suits the names used here, as none holds a quote or a backslash.
std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// The boundary versions of the gates, besides the usual profiles.
std::vector<VersionProfile> profilesWith(std::initializer_list<uint16_t> versions)
{
    // A copy, so the boundary versions added here don't reach the tests that walk kVersionProfiles
    // itself.
    std::vector<VersionProfile> profiles = kVersionProfiles;
    // The added profiles all share the name "boundary", so the tests that use them trace the
    // client version instead of the name to tell a failure on one side of a gate from the other.
    for (const uint16_t version : versions)
        profiles.push_back({"boundary", version, version, {}});
    return profiles;
}

// The tests below give parse() only the message under test and list only its own events. The
// message behind it and its event are set once, here. A reader that stops early or runs over would
// leave the hint's opcode 0xDC in the wrong place, so a wrong length shows even when the event
// itself looks right.
class BestiaryMessagesTest : public testsupport::FeatureMessageTest
{
protected:
    // Each message is read with the one behind it, and none of its bytes
    // taken as an opcode of its own.
    BestiaryMessagesTest() { m_checks = {kNextMessage, kNextEvent, true}; }
};

// ---- race classes -------------------------------------------------------------

TEST_F(BestiaryMessagesTest, RaceClassesCountTheirPositionsPast255)
{
    // The count is 16 bits wide, and 300 needs both of its bytes. The loop below writes each class
    // to the message and to the expected list together, so the two stay in step.
    Bytes many = Bytes().u8(0xD5).u16(300);
    std::vector<std::string> classes;
    for (int i = 0; i < 300; ++i) {
        const std::string name = fmt::format("class {}", i);
        many.string(name).u16(uint16_t(i * 200)).u16(uint16_t(300 - i));
        // The race number isn't in the message: the reader has to count it from 0, while the Lua
        // key counts from 1. The largest count written, 299 * 200 = 59800, still fits the u16.
        classes.push_back(table({{"bestClass", quoted(name)},
                                 {"count", std::to_string(i * 200)},
                                 {"race", std::to_string(i)},
                                 {"unlockedCount", std::to_string(300 - i)}}));
    }
    const struct
    {
        const char* name;
        std::string bytes;
        std::string event;
    } cases[] = {
        {"no classes", Bytes().u8(0xD5).u16(0).bytes(), "g_game.onParseBestiaryRaces({})"},
        {"two classes", Bytes().u8(0xD5).u16(2).string("Amphibic").u16(10).u16(2).string("").u16(65535).u16(0).bytes(),
         "g_game.onParseBestiaryRaces({[1]={bestClass=\"Amphibic\",count=10,race=0,unlockedCount=2},"
         "[2]={bestClass=\"\",count=65535,race=1,unlockedCount=0}})"},
        {"300 classes", many.bytes(), "g_game.onParseBestiaryRaces(" + array(classes) + ")"},
    };
    for (const auto& profile : kVersionProfiles) {
        use(profile);
        for (const auto& c : cases) {
            SCOPED_TRACE(fmt::format("{} at {}", c.name, profile.name));
            EXPECT_EQ(parse(c.bytes), Events{c.event});
        }
    }
    // A literal check on the expected text, which the helpers above built from the same loop. The
    // class at position 256 has the Lua key 257 and count 256 * 200 = 51200. A position kept in 8
    // bits would wrap to race 0 here.
    EXPECT_NE(cases[2].event.find("[257]={bestClass=\"class 256\",count=51200,race=256,"), std::string::npos);
    // Runs under the last profile the loop selected. The two-class message has both a filled and
    // an empty name to cut through.
    expectEveryCutFails(cases[1].bytes);
}

// ---- overview -----------------------------------------------------------------

TEST_F(BestiaryMessagesTest, OverviewCarriesSpiritMasteryFrom1340)
{
    // Progress 0 carries no occurrence byte.
    const std::string before = Bytes().u8(0xD6).string("Dragons").u16(2).u16(1200).u8(4).u8(2).u16(65535).u8(0).bytes();
    // From 1340 each entry ends with a u16 bonus, also when its progress is 0 and the occurrence
    // byte is left out, and one more u16 follows the whole list. The pieces are split so that
    // their sizes, 6, 5 and 2, match the sum checked at the end.
    const std::string from = Bytes().u8(0xD6).string("Dragons").u16(2).bytes() +
                             Bytes().u16(1200).u8(4).u8(2).u16(500).bytes() + Bytes().u16(65535).u8(0).u16(7).bytes() +
                             Bytes().u16(40000).bytes();
    // A format template shared by both layouts: doubled braces come out single, and the two open
    // places take the bonus of each entry. Below 1340 the message has no bonus, yet the event
    // still carries the field, as 0.
    const std::string entry = "{{[1]={{creatureSpiritMasteryBonus={},currentLevel=4,id=1200,occurrence=2}},"
                              "[2]={{creatureSpiritMasteryBonus={},currentLevel=0,id=65535,occurrence=0}}}}";
    const std::string beforeEvent =
        "g_game.onParseBestiaryOverview(\"Dragons\", " + fmt::format(fmt::runtime(entry), 0, 0) + ", 0)";
    const std::string fromEvent =
        "g_game.onParseBestiaryOverview(\"Dragons\", " + fmt::format(fmt::runtime(entry), 500, 7) + ", 40000)";
    for (const auto& profile : profilesWith({1339, 1340})) {
        SCOPED_TRACE(profile.clientVersion);
        use(profile);
        if (profile.clientVersion >= 1340)
            EXPECT_EQ(parse(from), Events{fromEvent});
        else
            EXPECT_EQ(parse(before), Events{beforeEvent});
        // With no entries the trailing u16 is still sent from 1340: "\1\0" is 1 with the low byte
        // first. The s suffix keeps the zero byte, which would end a plain literal and leave the
        // message one byte short.
        EXPECT_EQ(parse(Bytes().u8(0xD6).string("").u16(0).bytes() + (profile.clientVersion >= 1340 ? "\1\0"s : "")),
                  Events{"g_game.onParseBestiaryOverview(\"\", {}, " +
                         std::string(profile.clientVersion >= 1340 ? "1" : "0") + ")"});
    }
    // Opcode, title, count, then 4 + 3 bytes below 1340 and 6 + 5 + 2 from it.
    EXPECT_EQ(before.size(), 1U + 9 + 2 + 4 + 3);
    // The 9 is the title: a two-byte length and the seven letters of "Dragons". These sums pin the
    // builders' output, so a slip in a test message isn't mistaken for one in the reader.
    EXPECT_EQ(from.size(), 1U + 9 + 2 + 6 + 5 + 2);
    // The cuts run on both sides of the gate, since a message is only complete, and a cut only
    // short, under the layout of its own version.
    use(1339);
    expectEveryCutFails(before);
    use(1340);
    expectEveryCutFails(from);
}

// ---- race pages ---------------------------------------------------------------

// A race page at the stage with the values below; the elements hold element
// 0 twice, the second value winning.
std::string pageBytes(uint16_t version, uint8_t stage, uint16_t locationFlag, uint8_t tailFlag)
{
    // The blocks add up with the stage: each threshold below keeps the earlier blocks, so stage
    // 255 is written like stage 4. The version decides only the two bonus values after the stage
    // byte and the tail.
    Bytes bytes = Bytes().u8(0xD7).u16(1200).string("Dragons").u8(stage);
    if (version >= 1340)
        bytes.u16(3).u16(4);
    // In order: kill counter, the three kill thresholds, difficulty and occurrence. 4000000000 is
    // above the signed 32-bit range, so a signed read would show up as a negative number.
    bytes.u32(4000000000u).u16(1000).u16(250).u16(50).u8(3).u8(2);
    // Two loot entries. The first, item 3031, has a name and an amount behind its flag byte. The
    // second, item 0, stops at the flag byte, and the event shows it with an empty name and amount
    // 0.
    bytes.u8(2).u16(3031).u8(1).u8(0).string("gold coin").u8(2).u16(0).u8(4).u8(1);
    if (stage > 1)
        bytes.u16(50).u8(1).u8(9).u32(1000).u32(700).u16(86).u16(25).decimal(150, 2);
    if (stage > 2) {
        // Three element and value pairs behind their count. Element 0 comes as 100 and then 120,
        // so the event keeps 120. The Lua key is the element plus one, giving {[1]=120,[4]=80}.
        bytes.u8(3).u8(0).u16(100).u8(3).u16(80).u8(0).u16(120).u16(locationFlag);
        if (locationFlag != 0)
            bytes.string("the Dragon Lair");
    }
    // The flag picks the length of the tail: a nonzero one is followed by a byte and a u32, 6
    // bytes in all, and zero by a single byte, 2 in all.
    if (stage > 3 && version < 1410) {
        bytes.u8(tailFlag);
        if (tailFlag != 0)
            bytes.u8(5).u32(6);
        else
            bytes.u8(5);
    }
    return bytes.bytes();
}

// The event pageBytes() should lead to, for the same version and stage. There is no tail flag
// among the parameters because the tail is read without leaving a trace in the event: only the
// read position shows that it was taken.
std::string pageEvent(uint16_t version, uint8_t stage, bool location)
{
    // Below 1340 both spirit mastery fields are still in the table, as 0. The fields of the later
    // stages behave differently: they are absent until their stage is reached.
    const bool spirit = version >= 1340;
    Fields page = {
        {"SpiritMasteryBonus", spirit ? "3" : "0"},
        {"SpiritMasteryPoints", spirit ? "4" : "0"},
        {"class", "\"Dragons\""},
        {"currentLevel", std::to_string(stage)},
        {"difficulty", "3"},
        {"id", "1200"},
        {"killCounter", "4000000000"},
        {"lastProgressKillCount", "50"},
        {"loot", "{[1]={amount=2,diffculty=1,itemId=3031,name=\"gold coin\",specialEvent=0},"
                 "[2]={amount=0,diffculty=4,itemId=0,name=\"\",specialEvent=1}}"},
        {"ocorrence", "2"},
        {"secondUnlock", "250"},
        {"thirdDifficulty", "1000"},
    };
    if (stage > 1) {
        page.insert({{"armor", "25"},
                     {"attackMode", "1"},
                     {"charmValue", "50"},
                     {"experience", "700"},
                     {"maxHealth", "1000"},
                     {"mitigation", "1.5"},
                     {"speed", "86"}});
    }
    if (stage > 2) {
        page["combat"] = "{[1]=120,[4]=80}";
        // From stage 3 the location key is present even when the flag is 0 and no string was sent.
        // It then holds an empty string.
        page["location"] = location ? "\"the Dragon Lair\"" : "\"\"";
    }
    return "g_game.onUpdateBestiaryMonsterData(" + table(page) + ")";
}

TEST_F(BestiaryMessagesTest, RacePagesCarryTheBlocksOfTheirStage)
{
    // Lengths after the opcode: 45 up to the loot (49 from 1340), 21 for the
    // statistics, 10 for the elements, 2 or 19 for the location, and below
    // 1410 a tail of 2 or 6 from stage 4.
    const struct
    {
        uint16_t version;
        uint8_t stage;
        uint16_t locationFlag;
        uint8_t tailFlag;
        // The body's length without the opcode, added up by hand. For version 1409, stage 4 and
        // tail flag 255 it is 49 + 21 + 10 + 19 + 6 = 105, so the message has 106 bytes.
        size_t length;
    } cases[] = {
        {1339, 0, 0, 0, 45},
        {1339, 1, 0, 0, 45},
        {1339, 2, 0, 0, 45 + 21},
        {1339, 3, 1, 0, 45 + 21 + 10 + 19},
        {1339, 3, 0, 0, 45 + 21 + 10 + 2},
        {1339, 4, 2, 0, 45 + 21 + 10 + 19 + 2},
        {1339, 4, 1, 1, 45 + 21 + 10 + 19 + 6},
        {1340, 0, 0, 0, 49},
        {1340, 1, 0, 0, 49},
        {1340, 2, 0, 0, 49 + 21},
        {1340, 3, 1, 0, 49 + 21 + 10 + 19},
        {1409, 4, 1, 0, 49 + 21 + 10 + 19 + 2},
        {1409, 4, 1, 255, 49 + 21 + 10 + 19 + 6},
        {1409, 255, 1, 1, 49 + 21 + 10 + 19 + 6},
        {1410, 4, 1, 0, 49 + 21 + 10 + 19},
        {1410, 255, 0, 0, 49 + 21 + 10 + 2},
        {1412, 3, 1, 0, 49 + 21 + 10 + 19},
        {860, 2, 0, 0, 45 + 21},
        {1098, 4, 1, 1, 45 + 21 + 10 + 19 + 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("stage {} at {}, location flag {}, tail flag {}", c.stage, c.version, c.locationFlag,
                                 c.tailFlag));
        use(c.version);
        const std::string bytes = pageBytes(c.version, c.stage, c.locationFlag, c.tailFlag);
        // Compares the builder with the hand-counted length before the reader is judged. Without
        // it, a block left out by pageBytes() could pass as a fault of the reader.
        EXPECT_EQ(bytes.size(), 1 + c.length);
        EXPECT_EQ(parse(bytes), Events{pageEvent(c.version, c.stage, c.locationFlag != 0)});
        // Cut in every case, because the stage, the flags and the version each move the point
        // where the message ends.
        expectEveryCutFails(bytes);
    }
}

// ---- charms -------------------------------------------------------------------

std::string charm(const std::string& id, const std::string& name, const std::string& description,
                  const std::string& price, bool unlocked, bool assigned, const std::string& race,
                  const std::string& cost, const std::string& tier)
{
    // One charm as both layouts report it: the keys are the same on either side of 1410, and what
    // a layout doesn't send is passed in as an empty text or "0". Numbers arrive as text already,
    // and availableCharmSlots is 0 in every charm, the window's own count being a separate field.
    return table({{"asignedStatus", assigned ? "true" : "false"},
                  {"availableCharmSlots", "0"},
                  {"description", quoted(description)},
                  {"id", id},
                  {"name", quoted(name)},
                  {"raceId", race},
                  {"removeRuneCost", cost},
                  {"tier", tier},
                  {"unlockPrice", price},
                  {"unlocked", unlocked ? "true" : "false"}});
}

TEST_F(BestiaryMessagesTest, CharmWindowChangesItsLayoutAt1410)
{
    // Below 1410: a charm not unlocked still carries its assigned byte, and
    // only an unlocked one (byte 1) carries its race and price.
    const std::string before =
        Bytes().u8(0xD8).u32(4000000000u).u8(4).bytes() +
        Bytes().u8(1).string("Wound").string("Deals damage").u8(7).u16(600).u8(1).u8(1).u16(1200).u32(90000).bytes() +
        Bytes().u8(2).string("Enflame").string("").u8(7).u16(1000).u8(0).u8(1).bytes() +
        Bytes().u8(3).string("Poison").string("").u8(7).u16(500).u8(2).u8(1).bytes() +
        Bytes().u8(4).string("Freeze").string("").u8(7).u16(800).u8(1).u8(0).bytes() +
        Bytes().u8(5).u16(2).u16(1200).u16(65535).bytes();
    // Only the byte 1 counts as unlocked: Poison sends 2 and is reported as locked. Enflame and
    // Poison both send an assigned byte of 1, yet appear as not assigned. Tier is 1 for the
    // unlocked charms and 0 for the others. The 7 in each charm and the 5 before the finished
    // races have no field in the event.
    const std::string beforeEvent =
        "g_game.onUpdateBestiaryCharmsData(" +
        table({{"availableCharmSlots", "0"},
               {"charms", array({charm("1", "Wound", "Deals damage", "600", true, true, "1200", "90000", "1"),
                                 charm("2", "Enflame", "", "1000", false, false, "0", "0", "0"),
                                 charm("3", "Poison", "", "500", false, false, "0", "0", "0"),
                                 charm("4", "Freeze", "", "800", true, false, "0", "0", "1")})},
               {"finishedMonsters", "{[1]=1200,[2]=65535}"},
               {"points", "4000000000"},
               {"resetAllCharmsCost", "0"}}) +
        ")";
    // From 1410: tiers, the charm slots and whole 32-bit race ids.
    const std::string from = Bytes().u8(0xD8).u64(5000000000ull).u8(3).bytes() +
                             Bytes().u8(1).u8(2).u8(1).u16(1200).u32(90000).bytes() +
                             Bytes().u8(2).u8(0).u8(0).bytes() + Bytes().u8(3).u8(1).u8(2).bytes() +
                             Bytes().u8(3).u16(2).u32(70000).u32(4000000000u).bytes();
    // Here the third byte of a charm decides, not its tier: charm 3 has tier 1 but sends 2, so it
    // is neither unlocked nor assigned and carries no race or price. The reset cost, 5000000000,
    // doesn't fit 32 bits, and the race ids 70000 and 4000000000 don't fit 16. Points are not sent
    // in this layout and read as 0.
    const std::string fromEvent = "g_game.onUpdateBestiaryCharmsData(" +
                                  table({{"availableCharmSlots", "3"},
                                         {"charms", array({charm("1", "", "", "0", true, true, "1200", "90000", "2"),
                                                           charm("2", "", "", "0", false, false, "0", "0", "0"),
                                                           charm("3", "", "", "0", false, false, "0", "0", "1")})},
                                         {"finishedMonsters", "{[1]=70000,[2]=4000000000}"},
                                         {"points", "0"},
                                         {"resetAllCharmsCost", "5000000000"}}) +
                                  ")";
    // The empty windows differ only in width, a u32 against a u64 at the front, and both lead to
    // the same event. Read with the wrong layout, the message would end four bytes away from where
    // it should.
    const std::string emptyBefore = Bytes().u8(0xD8).u32(0).u8(0).u8(0).u16(0).bytes();
    const std::string emptyFrom = Bytes().u8(0xD8).u64(0).u8(0).u8(0).u16(0).bytes();
    const std::string emptyEvent = "g_game.onUpdateBestiaryCharmsData({availableCharmSlots=0,charms={},"
                                   "finishedMonsters={},points=0,resetAllCharmsCost=0})";
    for (const auto& profile : profilesWith({1409, 1410})) {
        SCOPED_TRACE(profile.clientVersion);
        use(profile);
        const bool tiers = profile.clientVersion >= 1410;
        EXPECT_EQ(parse(tiers ? from : before), Events{tiers ? fromEvent : beforeEvent});
        EXPECT_EQ(parse(tiers ? emptyFrom : emptyBefore), Events{emptyEvent});
    }
    use(1409);
    expectEveryCutFails(before);
    use(1410);
    expectEveryCutFails(from);
}

// ---- tracker and entry changes ------------------------------------------------

TEST_F(BestiaryMessagesTest, TrackerNamesItsTypeFrom1320)
{
    // Two entries of 13 bytes each: a u16 race, a u32 kill count, three u16 values and a byte. The
    // values sit at the limits of their types, so a narrower or signed read changes the event.
    const std::string entries = Bytes().u8(2).bytes() +
                                Bytes().u16(1200).u32(4000000000u).u16(1).u16(2).u16(3).u8(4).bytes() +
                                Bytes().u16(65535).u32(0).u16(65535).u16(0).u16(7).u8(255).bytes();
    // Entries are listed by position, not by name, so the order in which the reader adds the
    // values is part of what is checked.
    const std::string listed = "{[1]={[1]=1200,[2]=4000000000,[3]=1,[4]=2,[5]=3,[6]=4},"
                               "[2]={[1]=65535,[2]=0,[3]=65535,[4]=0,[5]=7,[6]=255}}";
    for (const auto& profile : profilesWith({1319, 1320})) {
        SCOPED_TRACE(profile.clientVersion);
        use(profile);
        if (profile.clientVersion >= 1320) {
            // The type byte comes before the count and is handed on as the first argument. This
            // literal holds no zero byte and needs no suffix, while the empty list below ends in
            // one and does.
            EXPECT_EQ(parse("\xB9\x01" + entries), Events{"g_game.onParseEncyclopediaTracker(1, " + listed + ")"});
            EXPECT_EQ(parse("\xB9\x02\x00"s), Events{"g_game.onParseEncyclopediaTracker(2, {})"});
        } else {
            // Without a type byte the reader reports type 0. Taking one here would eat the count,
            // and the list would start in the wrong place.
            EXPECT_EQ(parse("\xB9" + entries), Events{"g_game.onParseEncyclopediaTracker(0, " + listed + ")"});
            EXPECT_EQ(parse("\xB9\x00"s), Events{"g_game.onParseEncyclopediaTracker(0, {})"});
        }
    }
    EXPECT_EQ(entries.size(), 1U + 2 * 13);
    use(1319);
    expectEveryCutFails("\xB9" + entries);
    use(1320);
    expectEveryCutFails("\xB9\x01" + entries);
}

TEST_F(BestiaryMessagesTest, EntryChangesAreReadAndDropped)
{
    for (const auto& profile : kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile);
        // No event is raised, so the hint behind the message is the only sign that exactly its two
        // bytes were consumed.
        EXPECT_EQ(parse(Bytes().u8(0xD9).u16(1200).bytes()), Events{});
        // The 0x61 body is 36 bytes long, and its content doesn't matter to the result: it is
        // skipped without an event.
        EXPECT_EQ(parse(Bytes().u8(0x61).raw(std::string(36, '\x07')).bytes()), Events{});
        m_events.clear();
        // The two readers are called directly, past the dispatcher, so these bytes carry no
        // opcode. The recorder is cleared first so that the check below sees only what these two
        // calls raise.
        parseAll(Bytes().u16(1200).bytes(),
                 [&](const InputMessagePtr& msg) { gameprotocol::parseBestiaryEntryChanged(*m_protocol, msg); });
        parseAll(Bytes().u32(4000000000u).bytes(),
                 [&](const InputMessagePtr& msg) { gameprotocol::parseWarlordexEntryChanged(*m_protocol, msg); });
        EXPECT_EQ(m_events.events(), Events{});
    }
    use(1412);
    expectEveryCutFails(Bytes().u8(0x61).raw(std::string(36, '\x07')).bytes());
    expectEveryCutFails(Bytes().u8(0xD9).u16(1200).bytes());
    // The readers of the two entry changes, cut short, fail on the missing bytes.
    const struct
    {
        const char* name;
        std::string bytes;
        // Both readers share this signature, which lets one loop cut their messages.
        void (*read)(ProtocolGame&, const InputMessagePtr&);
    } readers[] = {
        {"u16 entry", Bytes().u16(1200).bytes(), &gameprotocol::parseBestiaryEntryChanged},
        {"u32 entry", Bytes().u32(4000000000u).bytes(), &gameprotocol::parseWarlordexEntryChanged},
    };
    for (const auto& r : readers) {
        // Starts with an empty message and stops one byte before the full length: two cuts for the
        // u16 entry and four for the u32 entry.
        for (size_t length = 0; length < r.bytes.size(); ++length) {
            SCOPED_TRACE(testing::Message() << r.name << " cut at " << length);
            const InputMessagePtr msg = Bytes().raw(r.bytes.substr(0, length)).message();
            // With no dispatcher around the call, the exception reaches the test itself instead of
            // ending up as a log entry. A new message is built for each cut, so no read position
            // is carried over.
            EXPECT_THROW(r.read(*m_protocol, msg), stdext::exception);
        }
    }
    EXPECT_EQ(m_events.events(), Events{});
}

// ---- boss catalogue -----------------------------------------------------------

TEST_F(BestiaryMessagesTest, BossCatalogueEntriesCarryTheTrackerFlagFrom1320)
{
    // Builds the catalogue in either layout, the flag being the last byte of each entry. The byte
    // behind the kill count, 9 and then 1, is read but isn't in the event.
    const auto entries = [](bool tracked) {
        Bytes bytes = Bytes().u8(0x73).u16(2).u32(4000000000u).u8(2).u32(3000000000u).u8(9);
        if (tracked)
            bytes.u8(1);
        bytes.u32(5).u8(0).u32(0).u8(1);
        if (tracked)
            bytes.u8(0);
        return bytes.bytes();
    };
    // Only the first entry's flag varies. The second sends 0 from 1320, which looks the same as
    // the 0 reported below it, so the first entry is what tells the layouts apart.
    const auto event = [](const char* tracked) {
        return fmt::format("g_game.onParseSendWarlordex({{[1]={{category=2,isTrackerActived={},kills=3000000000,"
                           "raceId=4000000000}},[2]={{category=0,isTrackerActived=0,kills=0,raceId=5}}}})",
                           tracked);
    };
    for (const auto& profile : profilesWith({1319, 1320})) {
        SCOPED_TRACE(profile.clientVersion);
        use(profile);
        const bool tracked = profile.clientVersion >= 1320;
        EXPECT_EQ(parse(entries(tracked)), Events{event(tracked ? "1" : "0")});
        EXPECT_EQ(parse(Bytes().u8(0x73).u16(0).bytes()), Events{"g_game.onParseSendWarlordex({})"});
    }
    // An entry is 4 + 1 + 4 + 1 = 10 bytes, or 11 with the flag, behind the opcode and a u16
    // count.
    EXPECT_EQ(entries(false).size(), 1U + 2 + 2 * 10);
    EXPECT_EQ(entries(true).size(), 1U + 2 + 2 * 11);
    use(1319);
    expectEveryCutFails(entries(false));
    use(1320);
    expectEveryCutFails(entries(true));
}

// A boss slot on the wire: its unlock byte, its boss and, when both say so,
// contents whose values start at the given one.
std::string slotBytes(uint8_t unlocked, uint32_t boss, uint8_t first)
{
    // A slot is 5 bytes when empty and 5 + 14 when filled. Both conditions matter: an unlocked
    // slot with boss 0 and a locked slot with a boss both end after the boss id.
    Bytes bytes = Bytes().u8(unlocked).u32(boss);
    if (unlocked != 0 && boss != 0)
        bytes.u8(first)
            .u32(4000000000u)
            .u16(uint16_t(first + 1))
            .u8(uint8_t(first + 2))
            .u8(uint8_t(first + 3))
            .u32(3000000000u)
            .u8(1);
    return bytes.bytes();
}

// The table of a filled slot, for the same starting value as slotBytes(). From 10 the wire carries
// race 10, loot bonus 11, kill bonus 12 and repeat race 13. The values differ from each other and
// from slot to slot, so swapped fields or slots don't go unnoticed.
std::string slotTable(uint8_t first)
{
    return table({{"bossRace", std::to_string(first)},
                  {"bossRaceRepeat", std::to_string(first + 3)},
                  {"inactive", "1"},
                  {"killBonus", std::to_string(first + 2)},
                  {"killCount", "4000000000"},
                  {"lootBonus", std::to_string(first + 1)},
                  {"removePrice", "3000000000"}});
}

TEST_F(BestiaryMessagesTest, SlotWindowHoldsContentsOnlyForUnlockedSlotsWithABoss)
{
    // The opcode and 12 bytes of totals and bonuses. With three empty slots of 5 bytes and the
    // closing flag byte this gives the 12 + 15 + 1 = 28 used as the base length below.
    const std::string head = Bytes().u8(0x62).u32(4000000000u).u32(3000000000u).u16(65535).u16(7).bytes();
    const std::string bosses = Bytes().u16(2).u32(4000000000u).u8(3).u32(1100).u8(0).bytes();
    const std::string bossesTable = "{[1]={bossId=4000000000,bossRace=3},[2]={bossId=1100,bossRace=0}}";
    const struct
    {
        const char* name;
        std::string bytes;
        size_t length;
        // Just the fields that differ from a window with everything locked. The loop below lays
        // them over the defaults.
        Fields slots;
    } cases[] = {
        {"all locked, no bosses", head + slotBytes(0, 0, 0) + slotBytes(0, 0, 0) + slotBytes(0, 0, 0) + "\0"s, 28, {}},
        {"slot one filled",
         head + slotBytes(1, 1100, 10) + slotBytes(0, 0, 0) + slotBytes(0, 0, 0) + "\0"s,
         28 + 14,
         {{"isSlotOneUnlocked", "true"}, {"bossIdSlotOne", "1100"}, {"slotOneData", slotTable(10)}}},
        {"slot one unlocked without a boss, slot two locked with one",
         head + slotBytes(1, 0, 0) + slotBytes(0, 1200, 0) + slotBytes(0, 0, 0) + "\0"s,
         28,
         {{"isSlotOneUnlocked", "true"}, {"bossIdSlotTwo", "1200"}}},
        {"every slot filled and two bosses",
         head + slotBytes(2, 1100, 10) + slotBytes(1, 1200, 20) + slotBytes(255, 4000000000u, 30) + "\x02"s + bosses,
         28 + 3 * 14 + 2 + 2 * 5,
         {{"isSlotOneUnlocked", "true"},
          {"bossIdSlotOne", "1100"},
          {"slotOneData", slotTable(10)},
          {"isSlotTwoUnlocked", "true"},
          {"bossIdSlotTwo", "1200"},
          {"slotTwoData", slotTable(20)},
          {"isTodaySlotUnlocked", "true"},
          {"boostedBossId", "4000000000"},
          {"todaySlotData", slotTable(30)},
          {"bossesUnlocked", "true"},
          {"bossesUnlockedData", bossesTable}}},
        {"bosses unlocked but none listed",
         head + slotBytes(0, 0, 0) + slotBytes(0, 0, 0) + slotBytes(0, 0, 0) + "\x01\0\0"s,
         28 + 2,
         {{"bossesUnlocked", "true"}}},
    };
    for (const auto& profile : kVersionProfiles) {
        use(profile);
        for (const auto& c : cases) {
            SCOPED_TRACE(fmt::format("{} at {}", c.name, profile.name));
            EXPECT_EQ(c.bytes.size(), 1 + c.length);
            // Built anew for each case, so one case's fields don't leak into the next. The three
            // slot data keys are left out on purpose, since the event has them only for slots with
            // contents, while bossesUnlockedData is there as an empty table even when the flag
            // byte is 0.
            Fields window = {{"playerPoints", "4000000000"},   {"totalPointsNextBonus", "3000000000"},
                             {"currentBonus", "65535"},        {"nextBonus", "7"},
                             {"isSlotOneUnlocked", "false"},   {"bossIdSlotOne", "0"},
                             {"isSlotTwoUnlocked", "false"},   {"bossIdSlotTwo", "0"},
                             {"isTodaySlotUnlocked", "false"}, {"boostedBossId", "0"},
                             {"bossesUnlocked", "false"},      {"bossesUnlockedData", "{}"}};
            // Replaces a default or adds a key, as slotOneData does. insert() would keep the
            // default instead, and an unlocked slot would still be expected as "false".
            for (const auto& [key, value] : c.slots)
                window[key] = value;
            EXPECT_EQ(parse(c.bytes), Events{"g_game.onParseWarlordexSlots(" + table(window) + ")"});
        }
    }
    use(1412);
    // The layout is the same over the profiles, so the cuts run under one version. They pass
    // through empty and filled slots and through the boss list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectEveryCutFails(c.bytes);
    }
}

} // namespace
