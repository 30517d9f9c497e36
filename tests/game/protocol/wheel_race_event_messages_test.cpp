// The skill wheel, hunting-task race, boss cooldown, client event and weapon
// proficiency messages read through the dispatcher over tables of profiles:
// each read to its end with the event its bytes hold; the skill wheel's
// gates on the protocol version (not the client version) and its trailing
// fields read only while bytes remain; the race list merged from a race bank
// loaded from a real static data file; and every message cut short raising
// nothing and leaving one parse error that names its opcode.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <physfs.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/test_support.h"
#include "game/assets/protobuf/staticdata.pb.h"
#include "game/assets/thing_type_manager.h"
#include "game/protocol/encyclopedia/hunting_task_races.h"
#include "game/protocol/feature_message_test_support.h"
#include "game/protocol/feature_windows/feature_window_features.h"
#include "game/protocol/player/player_messages.h"
#include "script/lua_test_support.h"

namespace staticdata = corvanth::protobuf::staticdata;

namespace {

using Bytes = testsupport::ServerMessageBuilder;
using testsupport::VersionProfile;
using Events = std::vector<std::string>;
using F = std::vector<Crv::GameFeature>;

// Builds server messages byte by byte, feeds them to the game protocol under chosen client
// versions, protocol versions and features, and compares the Lua events raised with expected text.
// A field read at the wrong width or place shifts what follows, so it shows up as a different
// event or a parse error. The base fixture starts the world and records events; the race fixture
// adds a race bank and a Lua handler that flattens the race list to one line. use() has to come
// before parse(), since it sets the profile the reading depends on.
constexpr Crv::GameFeature kMonk = Crv::kFeatureHarmony;
// Switches two layouts: it puts an extra word after the wheel's scrolls, and it makes opcode 0xBA
// a plain list of done race ids instead of the old layout. The case names below call this feature
// 134 and kMonk 130.
constexpr Crv::GameFeature kVaelsigns = Crv::kFeatureVaelsignTasks;
constexpr uint16_t kLastSupportedVersion = 1600;
constexpr uint16_t kMarketItem = 120;
// Gets the same market category as kMarketItem but an empty market name, so that the two differ
// only in the name.
constexpr uint16_t kUnnamedMarketItem = 121;

// The helper base is inherited as protected because a TEST_F body is a class derived from this one
// and calls parse, use, m_events and expectEveryCutFails as its own members.
class WheelRaceEventMessagesTest : public ::testing::Test, protected testsupport::FeatureMessageReads
{
protected:
    // The player is published as the Lua global "player" before its onTakeScreenshot callback is
    // recorded under that name; the screenshot tests expect events that read
    // "player.onTakeScreenshot(3)".
    void SetUp() override
    {
        startWorld();
        g_gameConfig.setLastSupportedVersion(kLastSupportedVersion);
        g_lua.pushObject(m_player);
        g_lua.setGlobal("player");
        m_events.recordObject("player", "player", {"onTakeScreenshot"});
    }

    void TearDown() override { stopWorld(); }
};

// "{[1]=a,[2]=b}" as the recorder describes an array.
std::string arrayOf(const std::vector<std::string>& items)
{
    // The index is written from 1 as in Lua, so items a and b give "{[1]=a,[2]=b}"; an empty list
    // skips the loop and gives "{}", the default wheelEvent uses for its lists and maps.
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += fmt::format("{}[{}]={}", i == 0 ? "" : ",", i + 1, items[i]);
    return "{" + text + "}";
}

std::string numbers(const std::vector<int>& values)
{
    std::vector<std::string> items;
    for (const int value : values)
        items.push_back(std::to_string(value));
    return arrayOf(items);
}

// ---- the skill wheel ----------------------------------------------------------

struct Scroll
{
    uint16_t id;
    // Left empty for the two-byte scroll of protocol 1499 and set for the three-byte scroll of
    // 1500. The value never appears in the expected event, which lists scroll ids only.
    std::optional<uint8_t> extraPoints;
};

// A wheel message of a player who can view it; each optional field is
// written only when given.
struct WheelWire
{
    std::vector<Scroll> scrolls = {};
    // One byte straight after the scrolls, to be given only when kMonk is on; otherwise the reader
    // would take it for the active gem count.
    std::optional<uint8_t> monkQuest = {};
    // To be set only when kVaelsigns is on. The word comes after the monk byte when both are
    // present.
    bool vaelsignWord = false;
    std::vector<uint16_t> activeGems = {};
    std::vector<std::string> gems = {};
    // Pairs of position and value in wire order rather than a map, so that a case can send the
    // same position twice.
    std::vector<std::pair<uint8_t, uint8_t>> basic = {};
    std::vector<std::pair<uint8_t, uint8_t>> supreme = {};
    std::optional<uint8_t> achievement = {};
    // Raw bytes put after the last field, to see what the reader does with data it has no field
    // for.
    std::string leftover = {};
};

// Needs more than 16 bits, so the event shows it whole only if all four bytes are read.
constexpr uint32_t kPlayerId = 0x10000005;

// Slot i holds i + 100 points.
std::vector<int> slotPoints()
{
    // Each slot has a value of its own, 100 to 135, so a skipped, repeated or swapped slot changes
    // the event text.
    std::vector<int> points;
    for (int slot = 0; slot < 36; ++slot)
        points.push_back(slot + 100);
    return points;
}

// Writes the fields in the order the reader takes them and knows nothing of versions or features:
// the caller has to give just the optional fields that the profile set by use() expects. Counts
// are taken from the vectors, so they match what follows.
std::string wheelBytes(const WheelWire& w)
{
    Bytes out;
    // The fixed head: opcode, player id, then 1 as the flag that the wheel can be viewed, two more
    // bytes and two words. These values return as "1, 2, 4, 300, 12" in wheelEvent, so the two
    // must be changed together.
    out.u8(0x5F).u32(kPlayerId).u8(1).u8(2).u8(4).u16(300).u16(12);
    for (const int points : slotPoints())
        out.u16(uint16_t(points));
    out.u16(uint16_t(w.scrolls.size()));
    for (const auto& scroll : w.scrolls) {
        out.u16(scroll.id);
        if (scroll.extraPoints)
            out.u8(*scroll.extraPoints);
    }
    if (w.monkQuest)
        out.u8(*w.monkQuest);
    // If the word were left unread, its low byte 0xEF would be taken as an active gem count of 239
    // and the message would run out.
    if (w.vaelsignWord)
        out.u16(0xBEEF);
    out.u8(uint8_t(w.activeGems.size()));
    for (const uint16_t index : w.activeGems)
        out.u16(index);
    out.u16(uint16_t(w.gems.size()));
    for (const auto& gem : w.gems)
        out.raw(gem);
    // Both upgrade lists have the same form, a count byte and then pairs of bytes, with the basic
    // list first.
    for (const auto* upgrades : {&w.basic, &w.supreme}) {
        out.u8(uint8_t(upgrades->size()));
        for (const auto& [position, value] : *upgrades)
            out.u8(position).u8(value);
    }
    if (w.achievement)
        out.u8(*w.achievement);
    out.raw(w.leftover);
    return out.bytes();
}

// The event of a viewable wheel with the lists and maps given as described.
std::string wheelEvent(const std::string& scrolls, const std::string& activeGems = "{}", const std::string& gems = "{}",
                       const std::string& basic = "{}", const std::string& supreme = "{}")
{
    // The numbers repeat the fixed head of wheelBytes. The closing 0 stays the same in each case
    // here, including those that send an achievement byte, so that byte is checked by what is left
    // unread and not by the event.
    return fmt::format("g_game.onSkillWheel({}, 1, 2, 4, 300, 12, {}, {}, {}, {}, {}, {}, 0)", kPlayerId,
                       numbers(slotPoints()), scrolls, activeGems, gems, basic, supreme);
}

// The caller must pass as many bonuses as the type carries: one for type 0, two for type 1 and
// three for type 2. The count is not written, so a wrong number would shift the next gem.
std::string gemBytes(uint16_t id, uint8_t type, std::vector<uint8_t> bonuses)
{
    Bytes out;
    out.u16(id).u8(1).u8(3).u8(type);
    for (const uint8_t bonus : bonuses)
        out.u8(bonus);
    return out.bytes();
}

std::string gemTable(int id, int type, int lesser, int regular, int supreme)
{
    // Keys stand in alphabetical order to match the recorder's text. Domain 3 and locked 1 are the
    // constants gemBytes writes, and a bonus the gem's type does not carry is expected as 0.
    return fmt::format("{{gemDomain=3,gemID={},gemType={},lesserBonus={},locked=1,regularBonus={},supremeBonus={}}}",
                       id, type, lesser, regular, supreme);
}

TEST_F(WheelRaceEventMessagesTest, AWheelThePlayerCannotViewEndsAfterItsFlag)
{
    const std::string bytes = Bytes().u8(0x5F).u32(kPlayerId).u8(0).bytes();
    const std::string event =
        fmt::format("g_game.onSkillWheel({}, 0, 0, 0, 0, 0, {{}}, {{}}, {{}}, {{}}, {{}}, {{}}, 0)", kPlayerId);
    for (const auto& profile : testsupport::kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        // Both features are on to show that their extra fields are not looked for once the flag is
        // 0.
        use(profile, {kMonk, kVaelsigns});
        EXPECT_EQ(parse(bytes), Events{event});
        // Read on its own, it takes exactly its five bytes.
        m_events.clear();
        // The opcode is cut off because the parse function is called directly, without the
        // dispatcher. The added 0xAB must stay unread: four bytes of player id and one of flag
        // make the read size of 5.
        const InputMessagePtr msg = Bytes().raw(bytes.substr(1)).u8(0xAB).message();
        gameprotocol::parseOpenWheelWindow(*m_protocol, msg);
        EXPECT_EQ(msg->getReadSize(), 5);
        EXPECT_EQ(m_events.events(), Events{event});
    }
    expectEveryCutFails(bytes);
}

// The protocol version decides, not the client version: each profile sets
// the two apart so that a gate on the wrong one reads the wrong bytes.
TEST_F(WheelRaceEventMessagesTest, TheWheelsFieldsFollowTheProtocolVersionAndFeatures)
{
    // The monk byte and the extra word do not appear in the event, so the active gems behind them
    // show that they were read. With monk byte 1 and the one gem 4, the bytes are 01 01 04 00; a
    // reader that missed the monk byte would take a count of 1 and the gem index 0x0401, which is
    // 1025.
    const struct
    {
        const char* name;
        VersionProfile profile;
        F features;
        WheelWire wire;
        std::string event;
    } cases[] = {
        {"protocol 1499: two bytes a scroll",
         {"", 1520, 1499, {}},
         {},
         {.scrolls = {{7, {}}, {8, {}}}},
         wheelEvent(numbers({7, 8}))},
        {"protocol 1500: three bytes a scroll",
         {"", 1412, 1500, {}},
         {},
         {.scrolls = {{7, 3}, {8, 4}}},
         wheelEvent(numbers({7, 8}))},
        {"feature 130: the monk byte",
         {"", 1412, 1500, {}},
         {kMonk},
         {.scrolls = {{7, 3}}, .monkQuest = 1, .activeGems = {4}},
         wheelEvent(numbers({7}), numbers({4}))},
        {"feature 134: a word after the scrolls",
         {"", 1412, 1500, {}},
         {kVaelsigns},
         {.scrolls = {{7, 3}}, .vaelsignWord = true, .activeGems = {4, 65535}},
         wheelEvent(numbers({7}), numbers({4, 65535}))},
        {"features 130 and 134",
         {"", 1412, 1500, {}},
         {kMonk, kVaelsigns},
         {.scrolls = {{7, 3}}, .monkQuest = 0, .vaelsignWord = true},
         wheelEvent(numbers({7}))},
        {"revealed gems of type 0, 1 and 2",
         {"", 1520, 1499, {}},
         {},
         {.gems = {gemBytes(11, 0, {5}), gemBytes(12, 1, {5, 6}), gemBytes(13, 2, {5, 6, 7})}},
         wheelEvent("{}", "{}",
                    arrayOf({gemTable(11, 0, 5, 0, 0), gemTable(12, 1, 5, 6, 0), gemTable(13, 2, 5, 6, 7)}))},
        {"a later upgrade of a position replaces the earlier",
         {"", 1520, 1499, {}},
         {},
         {.basic = {{5, 2}, {5, 7}}, .supreme = {{0, 1}, {9, 3}}},
         wheelEvent("{}", "{}", "{}", "{[5]=7}", "{[0]=1,[9]=3}")},
        {"protocol 1510: the achievement byte",
         {"", 1412, 1510, {}},
         {},
         {.scrolls = {{7, 3}}, .achievement = 9},
         wheelEvent(numbers({7}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.profile, c.features);
        const testsupport::LogWatch log;
        EXPECT_EQ(parse(wheelBytes(c.wire)), Events{c.event});
        // The event alone would not show a trailing field left unread, such as the achievement
        // byte at 1510, so the log is checked too.
        EXPECT_EQ(log.count("bytes left after parseOpenWheelWindow"), 0);
    }
    // Without optional fields every cut fails; at 1510 the cut before the
    // achievement byte still reads whole.
    use({"", 1520, 1499, {}});
    // Index 5 is the row of revealed gems; adding a row above it means changing this number.
    expectEveryCutFails(wheelBytes(cases[5].wire));
    use({"", 1412, 1510, {}}, {kMonk});
    const std::string full = wheelBytes({.scrolls = {{7, 3}},
                                         .monkQuest = 1,
                                         .activeGems = {4},
                                         .gems = {gemBytes(12, 1, {5, 6})},
                                         .basic = {{1, 2}},
                                         .achievement = 9});
    expectEveryCutFails(full, {full.size() - 1});
}

TEST_F(WheelRaceEventMessagesTest, BytesAfterTheWheelAreReportedAndDropped)
{
    // The last two rows fix the boundary of the achievement byte: the same value 2 is consumed at
    // 1510 and counted as one leftover byte at 1509. The wheel's event is raised in each row all
    // the same.
    const struct
    {
        const char* name;
        uint16_t protocolVersion;
        WheelWire wire;
        int left;
        // The dump puts a space after each byte, the last one included.
        const char* hex;
    } cases[] = {
        {"three bytes", 1500, {.leftover = "\x0a\xff\x01"}, 3, "0a ff 01 "},
        {"after the achievement byte", 1510, {.achievement = 2, .leftover = "\x0a\xff\x01"}, 3, "0a ff 01 "},
        {"the achievement byte up to 1509", 1509, {.achievement = 2}, 1, "02 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use({"", 1412, c.protocolVersion, {}});
        const testsupport::LogWatch log;
        EXPECT_EQ(parse(wheelBytes(c.wire)), Events{wheelEvent("{}")});
        EXPECT_EQ(
            log.count(fmt::format("[Wheel C++ Parse] {} bytes left after parseOpenWheelWindow (discarded).", c.left)),
            1);
        EXPECT_EQ(log.count(fmt::format("[Wheel C++ Parse] Extra bytes (hex): {}", c.hex)), 1);
    }
}

// At 1500 a scroll's extra points are read only while bytes remain, but the
// active gem count after the scrolls is required: a message that ends right
// after a scroll id is cut short and raises nothing.
TEST_F(WheelRaceEventMessagesTest, AMessageEndingRightAfterAScrollIdIsCutShort)
{
    use({"", 1412, 1500, {}});
    // Player id to extra points, the 36 slots, the scroll count, then the
    // first scroll whole and the second's id.
    constexpr size_t kThroughSecondScrollId = 11 + 72 + 2 + 3 + 2;
    // Starts at 1 to drop the opcode, then keeps 90 bytes. The second scroll has no extra points,
    // so the cut falls right behind its id.
    const std::string body = wheelBytes({.scrolls = {{7, 3}, {8, {}}}}).substr(1, kThroughSecondScrollId);
    // Guards the length sum above: id 8 in little-endian order is 08 00, so a change to wheelBytes
    // that moves the cut fails here first.
    ASSERT_EQ(body.substr(body.size() - 2), std::string("\x08\x00", 2));
    const InputMessagePtr msg = Bytes().raw(body).message();
    // Called directly so that the error can be caught and compared. Nothing being left unread
    // shows that the reader got past the second id and failed on the gem count.
    EXPECT_EQ(testsupport::errorOf([&] { gameprotocol::parseOpenWheelWindow(*m_protocol, msg); }),
              "InputMessage eof reached");
    EXPECT_EQ(msg->getUnreadSize(), 0);
    EXPECT_EQ(m_events.events(), Events{});
}

// ---- hunting task races ----------------------------------------------------------

struct BankRace
{
    uint32_t raceId;
    const char* name;
    // No value leaves the protobuf field unset, which is not the same as 0: race 6 without a
    // category is listed only when sent, while race 1234 with category 0 is listed regardless.
    std::optional<uint32_t> category;
    bool boss = false;
};

// The race bank, monsters then bosses, as the static data lists them.
const std::vector<BankRace> kBank = {
    {1, "Rat", 3}, {2, "Orc", 300},        {3, "Dragon", 7000}, {4, "Titan", 4294967295u}, {6, "Mimic", {}},
    {1234, "", 0}, {70000, "Too Wide", 1}, {0, "Nobody", 1},    {12, "Wolf", 5},           {9, "Ogre Boss", 2, true},
};

// Adds the race bank and a compact view of the merged list to the wheel fixture. The handler
// leaves its line in the Lua global lastRaces, which races() reads back after a parse.
class HuntingRacesTest : public WheelRaceEventMessagesTest
{
protected:
    void SetUp() override
    {
        WheelRaceEventMessagesTest::SetUp();
        loadBank();
        // A compact line per entry: name/raceId/points/category/done/look.
        run(R"lua(
function g_game.onVaelsignsData(list)
    local parts = {}
    for i, e in ipairs(list) do
        parts[i] = string.format('%s/%d/%d/%d/%s/%d', e.name, e.raceId, e.vaelsignPoints, e.category,
                                 tostring(e.done), e.outfit.type)
    end
    lastRaces = table.concat(parts, ' ')
end
)lua");
    }

    // The bank loaded the way a session loads it: from a static data file
    // named by the folder's catalogue.
    static void loadBank()
    {
        staticdata::Staticdata data;
        for (const auto& race : kBank) {
            auto* creature = race.boss ? data.add_bosses() : data.add_monsters();
            creature->set_raceid(race.raceId);
            creature->set_name(race.name);
            // Ties the look to the race id so that an entry with another race's outfit stands out;
            // race 1234 gets look 234.
            creature->mutable_outfit()->set_looktype(int32_t(race.raceId % 1000));
            if (race.category)
                creature->set_category(*race.category);
        }
        const testsupport::TempDir dir("race-bank");
        testsupport::writeFile(dir / "catalog-content.json", R"([{"type": "staticdata", "file": "static.dat"}])");
        testsupport::writeFile(dir / "static.dat", data.SerializeAsString());
        // PhysFS is global to the process, so it is shut down at the end only if this function
        // started it.
        const bool started = PHYSFS_isInit() == 0;
        if (started) {
            ASSERT_NE(PHYSFS_init(nullptr), 0);
        }
        ASSERT_NE(PHYSFS_mount(dir.path().c_str(), "/races", 0), 0);
        // Cleared before loading so that earlier catalogue entries do not mix in, and again
        // afterwards so that no entry pointing into the temporary folder is kept.
        g_things.clearCatalogContent();
        EXPECT_TRUE(g_things.loadStaticData("/races/"));
        g_things.clearCatalogContent();
        EXPECT_NE(PHYSFS_unmount(dir.path().c_str()), 0);
        if (started)
            PHYSFS_deinit();
        // All ten races are expected, including id 0 and the id wider than a word: leaving races
        // out happens when the list is merged, not when the bank is loaded.
        ASSERT_EQ(g_things.getRaceBank().size(), kBank.size());
    }

    std::string races() { return testsupport::evalString("lastRaces"); }
};

std::string doneIds(const std::vector<uint16_t>& ids)
{
    Bytes out;
    out.u8(0xBA).u16(uint16_t(ids.size()));
    for (const uint16_t id : ids)
        out.u16(id);
    return out.bytes();
}

// The eligible bank races in bank order, with the done flags of ids 1 and 12.
std::string eligible(bool ratDone, bool wolfDone)
{
    // Points are 10 x (category + 1), capped at 65535, and the category shown is capped at 255:
    // Rat with 3 gives 40, Orc with 300 gives 3010 and 255, Dragon with 7000 would give 70010 and
    // gets 65535. The nameless race 1234 shows its id as its name. Mimic, Too Wide, Nobody and
    // Ogre Boss are left out.
    return fmt::format("Rat/1/40/3/{}/1 Orc/2/3010/255/false/2 Dragon/3/65535/255/false/3 "
                       "Titan/4/65535/255/false/4 1234/1234/10/0/false/234 Wolf/12/60/5/{}/12",
                       ratDone, wolfDone);
}

TEST_F(HuntingRacesTest, DoneIdsAreMergedIntoTheRaceBank)
{
    // Repeated ids count once and id 0 is ignored. An id the bank does not list still gets an
    // entry, with its number as name and no points or look. 4464 is 70000 - 65536, so a bank id
    // cut down to a word would wrongly show up as "Too Wide".
    const struct
    {
        const char* name;
        std::vector<uint16_t> ids;
        std::string races;
    } cases[] = {
        {"no ids: every eligible race, none done", {}, eligible(false, false)},
        {"ids 12, 12 and 0: one done id", {12, 12, 0}, eligible(false, true)},
        {"bank order whatever the sent order", {12, 1}, eligible(true, true)},
        // A category-less race and a boss come only when sent, after the
        // bank's entries in ascending id order; a boss keeps its category.
        {"a category-less race and a boss",
         {9, 6},
         eligible(false, false) + " Mimic/6/0/0/true/6 Ogre Boss/9/30/2/true/9"},
        {"an id the bank lacks", {777, 1}, eligible(true, false) + " 777/777/0/0/true/0"},
        // 70000 does not fit the list; its low word is an id of its own.
        {"an id past a word is no bank race", {4464}, eligible(false, false) + " 4464/4464/0/0/true/0"},
    };
    for (const auto& profile : testsupport::kVersionProfiles) {
        use(profile, {kVaelsigns});
        for (const auto& c : cases) {
            SCOPED_TRACE(profile.name + std::string(" ") + c.name);
            // Clears the line of the previous case, so that a handler that did not run cannot pass
            // on an old result.
            run("lastRaces = nil");
            const Events events = parse(doneIds(c.ids));
            ASSERT_EQ(events.size(), 1u);
            // Rat comes first in each case, so the recorded event must start with its category 3;
            // the rest of the list is compared through races().
            EXPECT_TRUE(events[0].starts_with("g_game.onVaelsignsData({[1]={category=3,done="));
            EXPECT_EQ(races(), c.races);
        }
    }
    use(1412, {kVaelsigns});
    expectEveryCutFails(doneIds({12, 777, 0}));
}

// The largest category caps at 255 and 65535 points: the points come from
// the whole category, so 10 x (4294967295 + 1) must not wrap to 0.
TEST_F(HuntingRacesTest, EntriesCapTheCategoryAndThePoints)
{
    // The rows sit around the caps: 6552 gives 65530 and still fits, 6553 would give 65540 and is
    // capped. For 429496729 the product is 4294967300, which in 32 bits would wrap to 4.
    const struct
    {
        uint32_t category;
        int points;
        int shown;
    } cases[] = {
        {0, 10, 0},         {3, 40, 3},         {255, 2560, 255},        {300, 3010, 255},         {6552, 65530, 255},
        {6553, 65535, 255}, {7000, 65535, 255}, {429496729, 65535, 255}, {4294967295u, 65535, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        RaceType race;
        race.raceId = 5;
        race.category = c.category;
        race.name = "Ghoul";
        race.hasCategory = true;
        const auto entry = makeTaskBoardVaelsignEntry(5, race, true);
        EXPECT_EQ(entry.vaelsignPoints, c.points);
        EXPECT_EQ(entry.category, c.shown);
        EXPECT_EQ(entry.name, "Ghoul");
        EXPECT_TRUE(entry.done);
    }
    // hasCategory is not set, so the 300 must be ignored and both numbers are 0. The name is empty
    // and the two ids differ, which shows that the fallback name comes from the id argument, 1234,
    // and not from the race's own 5.
    RaceType noCategory;
    noCategory.raceId = 5;
    noCategory.category = 300;
    const auto entry = makeTaskBoardVaelsignEntry(1234, noCategory, false);
    EXPECT_EQ(entry.vaelsignPoints, 0);
    EXPECT_EQ(entry.category, 0);
    EXPECT_EQ(entry.name, "1234");
}

TEST_F(HuntingRacesTest, WithoutTheTaskBoardTheOldLayoutIsReadAndDropped)
{
    // Two entries of an id and a byte, then a byte of 1 followed by two bytes and four words. The
    // short message in the loop below has no entries and a 0 in that place, and ends there.
    const std::string bytes =
        Bytes().u8(0xBA).u16(2).u16(1).u8(1).u16(12).u8(0).u8(1).u8(3).u8(4).u16(5).u16(6).u16(7).u16(8).bytes();
    for (const auto& profile : testsupport::kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile);
        EXPECT_EQ(parse(bytes), Events{});
        EXPECT_EQ(parse(Bytes().u8(0xBA).u16(0).u8(0).bytes()), Events{});
    }
    // A whole message raises no event here either, so silence proves nothing about a cut one; each
    // length is checked by its one end-of-message error instead.
    for (size_t length = 1; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        const testsupport::LogWatch log;
        m_protocol->parseMessage(Bytes().raw(bytes.substr(0, length)).message());
        EXPECT_EQ(log.count("InputMessage eof reached"), 1);
    }
}

// ---- boss cooldowns, client events, weapon proficiency ------------------------------

TEST_F(WheelRaceEventMessagesTest, BossCooldownsKeepTheirWholeTimes)
{
    // Writes the entries as "id:time" in the order received. An empty list gives an empty string,
    // which shows that the handler ran and replaced the line of the previous profile.
    run(R"lua(
function g_game.onBossCooldown(list)
    local parts = {}
    for i, e in ipairs(list) do parts[i] = string.format('%d:%d', e.bossRaceId, e.cooldownTime) end
    lastCooldowns = table.concat(parts, ' ')
end
)lua");
    // The values are picked for their width: 4000000000 does not fit a signed 32-bit integer,
    // 4294967297 would become 1 if cut to 32 bits, and 9007199254740992 is 2^53, up to which a
    // double holds whole numbers exactly.
    const std::string two =
        Bytes().u8(0xBD).u16(2).u32(4000000000u).u64(4294967297ull).u32(7).u64(9007199254740992ull).bytes();
    for (const auto& profile : testsupport::kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        use(profile);
        EXPECT_EQ(parse(Bytes().u8(0xBD).u16(0).bytes()), Events{"g_game.onBossCooldown({})"});
        EXPECT_EQ(testsupport::evalString("lastCooldowns"), "");
        EXPECT_EQ(parse(two).size(), 1u);
        EXPECT_EQ(testsupport::evalString("lastCooldowns"), "4000000000:4294967297 7:9007199254740992");
    }
    expectEveryCutFails(two);
}

// Frames the layout used above version 1520, with a type byte after the opcode. Up to 1520 the
// byte after the opcode is the screenshot number itself.
std::string clientEvent(uint8_t type, const std::string& fields)
{
    return Bytes().u8(0x75).u8(type).raw(fields).bytes();
}

TEST_F(WheelRaceEventMessagesTest, ClientEventsUpTo1520AreScreenshots)
{
    for (const uint16_t version : {1412, 1520}) {
        SCOPED_TRACE(version);
        use(version);
        EXPECT_EQ(parse(Bytes().u8(0x75).u8(3).bytes()), Events{"player.onTakeScreenshot(3)"});
        // 9 is still a screenshot here, while above 1520 the same number in a type 1 event goes to
        // onClientEvent.
        EXPECT_EQ(parse(Bytes().u8(0x75).u8(9).bytes()), Events{"player.onTakeScreenshot(9)"});
    }
    expectEveryCutFails(Bytes().u8(0x75).u8(3).bytes());
}

TEST_F(WheelRaceEventMessagesTest, ClientEventsAbove1520ReadTheFieldsOfTheirType)
{
    // Type 1 is a screenshot for 0 to 8 and a plain client event from 9 on. Types 5 and 6 hold the
    // same two values in opposite order: the bytes of type 5, C8 40 9C, read in the order of type
    // 6 would give 16584 and 156 instead of 200 and 40000.
    const struct
    {
        std::string bytes;
        const char* event;
    } cases[] = {
        {clientEvent(1, Bytes().u8(3).bytes()), "player.onTakeScreenshot(3)"},
        {clientEvent(1, Bytes().u8(0).bytes()), "player.onTakeScreenshot(0)"},
        {clientEvent(1, Bytes().u8(8).bytes()), "player.onTakeScreenshot(8)"},
        {clientEvent(1, Bytes().u8(9).bytes()), "g_game.onClientEvent(1, 9)"},
        {clientEvent(2, Bytes().string("two").bytes()), "g_game.onClientEvent(2, \"two\")"},
        {clientEvent(3, Bytes().string("").bytes()), "g_game.onClientEvent(3, \"\")"},
        {clientEvent(4, Bytes().u16(65535).bytes()), "g_game.onClientEvent(4, 65535)"},
        {clientEvent(5, Bytes().u8(200).u16(40000).bytes()), "g_game.onClientEvent(5, 200, 40000)"},
        {clientEvent(6, Bytes().u16(40000).u8(200).bytes()), "g_game.onClientEvent(6, 40000, 200)"},
        {clientEvent(7, Bytes().u16(1).u8(2).bytes()), "g_game.onClientEvent(7, 1, 2)"},
        {clientEvent(8, Bytes().string("eight").u8(8).bytes()), "g_game.onClientEvent(8, \"eight\", 8)"},
        {clientEvent(9, Bytes().u16(9).string("nine").u8(1).bytes()), "g_game.onClientEvent(9, 9, \"nine\", 1)"},
        {clientEvent(10, Bytes().u16(10).string("ten").bytes()), "g_game.onClientEvent(10, 10, \"ten\")"},
        {clientEvent(11, Bytes().u16(11).bytes()), "g_game.onClientEvent(11, 11)"},
        {clientEvent(12, Bytes().u16(12).bytes()), "g_game.onClientEvent(12, 12)"},
        {clientEvent(13, Bytes().u32(4000000000u).bytes()), "g_game.onClientEvent(13, 4000000000)"},
    };
    use(1521);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        EXPECT_EQ(parse(c.bytes), Events{c.event});
        expectEveryCutFails(c.bytes);
    }
}

// An unknown type's fields cannot be told apart: the rest of the message
// goes with it, so that none of it is read as a next opcode.
TEST_F(WheelRaceEventMessagesTest, AnUnknownClientEventTypeDropsTheRestOfItsMessage)
{
    use(1521);
    // 0 and 14 are the neighbours of the known types 1 to 13, and 255 is the largest value the
    // byte can hold.
    for (const uint8_t type : {0, 14, 255}) {
        SCOPED_TRACE(int(type));
        const testsupport::LogWatch log;
        // What follows would be a screenshot event of its own.
        EXPECT_EQ(parse(clientEvent(type, Bytes().u8(0x75).u8(1).u8(3).bytes())), Events{});
        EXPECT_EQ(log.count(fmt::format("[ProtocolGame::parseClientEvent] Unknown event type {}", type)), 1);
        EXPECT_EQ(log.count("Unhandled opcode"), 0);
        // With nothing after the type byte there is nothing to drop, and still no event is raised.
        EXPECT_EQ(parse(clientEvent(type, "")), Events{});
    }
}

TEST_F(WheelRaceEventMessagesTest, WeaponProficiencyPassesItsValuesAndTheItemsCategory)
{
    MarketData market;
    market.name = "sword";
    market.category = 3;
    testsupport::TypeBuilder(ThingCategoryItem, kMarketItem).type()->setMarketData(market);
    market.name.clear();
    testsupport::TypeBuilder(ThingCategoryItem, kUnnamedMarketItem).type()->setMarketData(market);
    // Everything but the item id and the list is fixed; the caller's bytes must start with the
    // number of pairs, so an empty list is a single 0.
    const auto info = [](uint16_t itemId, const std::string& pairs) {
        return Bytes().u8(0xC4).u16(itemId).u32(4000000000u).raw(pairs).bytes();
    };
    // The last argument of onWeaponProficiency is the market category: 3 for item 120, and 32 for
    // item 0, for an item with an empty market name, for one given no market data here and for id
    // 60000. In the experience message a final byte of 2 already counts as true.
    const struct
    {
        std::string bytes;
        std::string event;
    } cases[] = {
        {Bytes().u8(0x5C).u16(kMarketItem).u32(4000000000u).u8(2).bytes(),
         "g_game.onWeaponProficiencyExperience(120, 4000000000, true)"},
        {Bytes().u8(0x5C).u16(0).u32(0).u8(0).bytes(), "g_game.onWeaponProficiencyExperience(0, 0, false)"},
        {info(0, Bytes().u8(0).bytes()), "g_game.onWeaponProficiency(0, 4000000000, {}, 32)"},
        {info(kMarketItem, Bytes().u8(2).u8(1).u8(2).u8(255).u8(0).bytes()),
         "g_game.onWeaponProficiency(120, 4000000000, {[1]={[1]=1,[2]=2},[2]={[1]=255,[2]=0}}, 3)"},
        {info(kUnnamedMarketItem, Bytes().u8(0).bytes()), "g_game.onWeaponProficiency(121, 4000000000, {}, 32)"},
        {info(testsupport::ids::kCommon, Bytes().u8(0).bytes()), "g_game.onWeaponProficiency(101, 4000000000, {}, 32)"},
        {info(60000, Bytes().u8(0).bytes()), "g_game.onWeaponProficiency(60000, 4000000000, {}, 32)"},
    };
    for (const auto& profile : testsupport::kVersionProfiles) {
        use(profile);
        for (const auto& c : cases) {
            SCOPED_TRACE(profile.name + std::string(" ") + c.event);
            EXPECT_EQ(parse(c.bytes), Events{c.event});
        }
    }
    for (const auto& c : cases)
        expectEveryCutFails(c.bytes);
}

} // namespace
