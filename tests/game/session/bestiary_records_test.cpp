// The script forms of the bestiary, charm and boss catalogue records on a
// real Lua state: the keys of a race page by its unlock stage, its elements
// as an array by element id plus 1 with holes, 64-bit costs and 32-bit race
// ids kept whole, slot contents only where a slot has them, empty lists as
// empty tables, and which flags are booleans and which stay numbers.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/session/bestiary_records.h"
#include "game/session/game_value_casts.h"
#include "game/session/record_forms_test_support.h"
#include "script/lua_test_support.h"

namespace {

using testsupport::evalString;

using BestiaryRecordFormsTest = testsupport::RecordFormsTest;

// A page with every member set, so that a key left out is left out by the
// stage and not because its member is empty.
BestiaryMonsterData fullPage(uint8_t level)
{
    // Each value differs from the member's default, and most differ from each other, so a value
    // pushed under the wrong key shows in the full description of the page. A member added to the
    // record needs a value here too, or the stage test can't tell a withheld key from an empty
    // one.
    BestiaryMonsterData page;
    page.id = 1200;
    page.className = "Dragons";
    page.currentLevel = level;
    page.SpiritMasteryBonus = 11;
    page.SpiritMasteryPoints = 12;
    // Above 2147483647 on purpose: pushed through a signed 32-bit integer it would reach the
    // script as -294967296.
    page.killCounter = 4000000000u;
    page.thirdDifficulty = 250;
    page.secondUnlock = 100;
    page.lastProgressKillCount = 1000;
    page.difficulty = 4;
    page.ocorrence = 2;
    // The second entry has item id 0, no name and amount 0. It must still be pushed with all its
    // keys, as entry 2 of the list.
    page.loot = {{3031, 1, 0, "gold coin", 100}, {0, 3, 1, "", 0}};
    page.charmValue = 50;
    page.attackMode = 1;
    page.maxHealth = 1000;
    page.experience = 700;
    page.speed = 180;
    page.armor = 25;
    // The one fractional value of the page. 1.5 is exact in binary, so its printed form has no
    // rounding digits.
    page.mitigation = 1.5;
    // Pairs of element id and value. Id 2 is missing on purpose: with the shift by 1 the ids 0, 1
    // and 3 land on 1, 2 and 4, which leaves a hole at 3.
    page.combat = {{0, 100}, {1, 80}, {3, 120}};
    page.location = "Darashia";
    return page;
}

// The expected keys are compared as one string, so they stand in byte order, capitals before small
// letters. A new key has to go in at its sorted place, not at the end.
const std::string kPageKeys = "SpiritMasteryBonus,SpiritMasteryPoints,class,currentLevel,difficulty,id,"
                              "killCounter,lastProgressKillCount,loot,ocorrence,secondUnlock,thirdDifficulty";
const std::string kStatisticsKeys = "armor,attackMode,charmValue,experience,maxHealth,mitigation,speed";

// Only the race varies, so two slots filled by this helper can be told apart in one window. In
// order, the other values are killCount, lootBonus, killBonus, bossRaceRepeat, removePrice and
// inactive.
WarlordexSlot slotOf(uint8_t bossRace)
{
    return {bossRace, 3000000000u, 65535, 9, 2, 4000000000u, 1};
}

} // namespace

// The same full page is pushed at each stage, so currentLevel alone decides the keys. Stages 0 and
// 1 show the same set, 2 adds the statistics such as armor and speed, and 3 adds combat and
// location.
TEST_F(BestiaryRecordFormsTest, ARacePageShowsTheKeysOfItsUnlockStage)
{
    const struct
    {
        uint8_t level;
        std::string keys;
    } cases[] = {
        {0, kPageKeys},
        {1, kPageKeys},
        {2, "SpiritMasteryBonus,SpiritMasteryPoints,armor,attackMode,charmValue,class,currentLevel,difficulty,"
            "experience,id,killCounter,lastProgressKillCount,loot,maxHealth,mitigation,ocorrence,secondUnlock,"
            "speed,thirdDifficulty"},
        {3, "SpiritMasteryBonus,SpiritMasteryPoints,armor,attackMode,charmValue,class,combat,currentLevel,"
            "difficulty,experience,id,killCounter,lastProgressKillCount,location,loot,maxHealth,mitigation,"
            "ocorrence,secondUnlock,speed,thirdDifficulty"},
        // Stages past the last one show everything.
        {4, "SpiritMasteryBonus,SpiritMasteryPoints,armor,attackMode,charmValue,class,combat,currentLevel,"
            "difficulty,experience,id,killCounter,lastProgressKillCount,location,loot,maxHealth,mitigation,"
            "ocorrence,secondUnlock,speed,thirdDifficulty"},
        {255, "SpiritMasteryBonus,SpiritMasteryPoints,armor,attackMode,charmValue,class,combat,currentLevel,"
              "difficulty,experience,id,killCounter,lastProgressKillCount,location,loot,maxHealth,mitigation,"
              "ocorrence,secondUnlock,speed,thirdDifficulty"},
    };
    for (const auto& c : cases) {
        // The cast matters: a uint8_t streams as a character, so the trace would not show the
        // stage as a number.
        SCOPED_TRACE(int(c.level));
        EXPECT_EQ(keysPushed(fullPage(c.level)), c.keys);
        // Reads the global "pushed" that the keysPushed call just before has left, so the two
        // checks must stay in this order.
        EXPECT_EQ(evalString("pushed.currentLevel"), std::to_string(c.level));
    }
}

TEST_F(BestiaryRecordFormsTest, ARacePageHoldsEachValueUnderItsKey)
{
    EXPECT_EQ(describePushed(fullPage(3)),
              "{SpiritMasteryBonus=11,SpiritMasteryPoints=12,armor=25,attackMode=1,charmValue=50,"
              R"(class="Dragons",combat={[1]=100,[2]=80,[4]=120},currentLevel=3,difficulty=4,experience=700,)"
              "id=1200,killCounter=4000000000,lastProgressKillCount=1000,"
              R"(location="Darashia",loot={[1]={amount=100,diffculty=1,itemId=3031,name="gold coin",specialEvent=0},)"
              R"([2]={amount=0,diffculty=3,itemId=0,name="",specialEvent=1}},maxHealth=1000,mitigation=1.5,)"
              "ocorrence=2,secondUnlock=100,speed=180,thirdDifficulty=250}");
    // Elements 0, 1 and 3 fill indexes 1, 2 and 4; index 3 stays empty.
    EXPECT_EQ(evalString("keysOf(pushed.combat)"), "1,2,4");
    // The hole is a real nil, not a 0. In Lua, ipairs over this table stops after index 2, and #
    // need not count past the hole.
    EXPECT_TRUE(testsupport::evalBool("pushed.combat[3] == nil"));
}

TEST_F(BestiaryRecordFormsTest, EmptyListsArePresentAsEmptyTables)
{
    BestiaryMonsterData page;
    // Stage 3 is needed here: below it combat and location would be left out altogether, and their
    // empty forms could not be seen.
    page.currentLevel = 3;
    EXPECT_EQ(describePushed(page),
              "{SpiritMasteryBonus=0,SpiritMasteryPoints=0,armor=0,attackMode=0,charmValue=0,"
              R"(class="",combat={},currentLevel=3,difficulty=0,experience=0,id=0,killCounter=0,)"
              R"(lastProgressKillCount=0,location="",loot={},maxHealth=0,mitigation=0,ocorrence=0,)"
              "secondUnlock=0,speed=0,thirdDifficulty=0}");
}

// The numbers are picked so that narrowing shows. A cost of 5000000000 cut to 32 bits would become
// 705032704, and race id 70000 cut to 16 bits would become 4464, which is why 4464 stands in the
// list as a race of its own.
TEST_F(BestiaryRecordFormsTest, TheCharmWindowKeepsItsCostAndItsRaceIdsWhole)
{
    BestiaryCharmsData window;
    window.resetAllCharmsCost = 5000000000ull;
    window.availableCharmSlots = 3;
    window.points = 4000000000u;
    window.charms = {{9, "Wound", "Cuts", 600, true, true, 1200, 3000000000u, 0, 2},
                     {10, "", "", 0, false, false, 0, 0, 0, 0}};
    // A race id past 16 bits stays what the server sent.
    window.finishedMonsters = {70000, 4464, 4294967295u};
    EXPECT_EQ(describePushed(window),
              "{availableCharmSlots=3,"
              R"(charms={[1]={asignedStatus=true,availableCharmSlots=0,description="Cuts",id=9,name="Wound",)"
              "raceId=1200,removeRuneCost=3000000000,tier=2,unlockPrice=600,unlocked=true},"
              R"([2]={asignedStatus=false,availableCharmSlots=0,description="",id=10,name="",raceId=0,)"
              "removeRuneCost=0,tier=0,unlockPrice=0,unlocked=false}},"
              "finishedMonsters={[1]=70000,[2]=4464,[3]=4294967295},points=4000000000,"
              "resetAllCharmsCost=5000000000}");
    // Compares inside Lua as well, so the check on the number doesn't rest on how the description
    // prints large values.
    EXPECT_TRUE(testsupport::evalBool("pushed.resetAllCharmsCost == 5000000000"));

    EXPECT_EQ(describePushed(BestiaryCharmsData{}),
              "{availableCharmSlots=0,charms={},finishedMonsters={},points=0,resetAllCharmsCost=0}");
}

// A slot's contents are a key of their own, present only when the record holds them; the unlocked
// flag and the boss id are pushed for each slot either way.
TEST_F(BestiaryRecordFormsTest, ASlotWindowShowsOnlyTheContentsItsSlotsHave)
{
    WarlordexSlotsData window;
    window.playerPoints = 4000000000u;
    window.totalPointsNextBonus = 5000;
    window.currentBonus = 25;
    window.nextBonus = 30;
    window.isSlotOneUnlocked = true;
    window.bossIdSlotOne = 1100;
    window.slotOneData = slotOf(1);
    window.isSlotTwoUnlocked = true;
    // Slot two is unlocked but has no boss: its flag and its id 0 are expected, while slotTwoData
    // is never filled and so must not appear as a key.
    window.bossIdSlotTwo = 0;
    window.isTodaySlotUnlocked = true;
    window.boostedBossId = 3000000000u;
    window.todaySlotData = slotOf(3);
    window.bossesUnlocked = true;
    window.bossesUnlockedData = {{1100, 1}, {4000000000u, 2}};
    // The % stands for the race, the one value that differs between the slots, and is replaced
    // before comparing.
    const std::string slot = "bossRace=%,bossRaceRepeat=2,inactive=1,killBonus=9,killCount=3000000000,"
                             "lootBonus=65535,removePrice=4000000000";
    // Works on a copy, so the template keeps its % for the next call. The race is a single
    // character, so this only serves races of one digit.
    auto slotText = [&](char race) {
        std::string text = slot;
        text.replace(text.find('%'), 1, 1, race);
        return "{" + text + "}";
    };
    EXPECT_EQ(describePushed(window),
              "{boostedBossId=3000000000,bossIdSlotOne=1100,bossIdSlotTwo=0,bossesUnlocked=true,"
              "bossesUnlockedData={[1]={bossId=1100,bossRace=1},[2]={bossId=4000000000,bossRace=2}},"
              "currentBonus=25,isSlotOneUnlocked=true,isSlotTwoUnlocked=true,"
              "isTodaySlotUnlocked=true,nextBonus=30,playerPoints=4000000000,slotOneData=" +
                  slotText('1') + ",todaySlotData=" + slotText('3') + ",totalPointsNextBonus=5000}");

    // Nothing in any slot and no unlocked bosses: the flags and ids stay,
    // the list is an empty table.
    EXPECT_EQ(keysPushed(WarlordexSlotsData{}),
              "boostedBossId,bossIdSlotOne,bossIdSlotTwo,bossesUnlocked,bossesUnlockedData,currentBonus,"
              "isSlotOneUnlocked,isSlotTwoUnlocked,isTodaySlotUnlocked,nextBonus,playerPoints,"
              "totalPointsNextBonus");
    EXPECT_EQ(describeExpression("pushed.bossesUnlockedData"), "{}");
}

TEST_F(BestiaryRecordFormsTest, TheListEntriesHoldEachValueUnderItsKey)
{
    const struct
    {
        // The records are of different types, so each case wraps its own push in a function.
        // Nothing is pushed while the table is built; the loop below pushes and describes one
        // record at a time.
        std::function<std::string()> pushed;
        std::string expected;
    } cases[] = {
        // A class position past 255 keeps counting.
        {[] {
             return describePushed(EncyclopediaBestiaryRace{256, "Undead", 65535, 12});
         },
         R"({bestClass="Undead",count=65535,race=256,unlockedCount=12})"},
        {[] { return describePushed(EncyclopediaBestiaryRace{}); }, R"({bestClass="",count=0,race=0,unlockedCount=0})"},
        {[] {
             return describePushed(BestiaryOverviewMonsters{65535, 4, 3, 500});
         },
         "{creatureSpiritMasteryBonus=500,currentLevel=4,id=65535,occurrence=3}"},
        {[] {
             return describePushed(LootItem{3031, 4, 1, "gold coin", 255});
         },
         R"({amount=255,diffculty=4,itemId=3031,name="gold coin",specialEvent=1})"},
        {[] {
             return describePushed(WarlordexData{4000000000u, 2, 3000000000u, 1});
         },
         "{category=2,isTrackerActived=1,kills=3000000000,raceId=4000000000}"},
        {[] { return describePushed(WarlordexData{}); }, "{category=0,isTrackerActived=0,kills=0,raceId=0}"},
        {[] {
             return describePushed(BossUnlocked{4294967295u, 255});
         },
         "{bossId=4294967295,bossRace=255}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.pushed(), c.expected);
}

// The kind of a flag matters to scripts because Lua counts the number 0 as true: "if
// boss.isTrackerActived" would pass even for 0, while a boolean flag can be tested directly.
TEST_F(BestiaryRecordFormsTest, FlagsAreBooleansOrNumbersAsTheirRecordsHoldThem)
{
    CharmData charm;
    charm.unlocked = true;
    // Each push is followed at once by setGlobal, which names the value just pushed. Several
    // records stay reachable side by side this way, which the single global "pushed" would not
    // allow.
    push_luavalue(charm);
    g_lua.setGlobal("charm");
    push_luavalue(WarlordexData{1, 1, 1, 1});
    g_lua.setGlobal("boss");
    WarlordexSlotsData window;
    // The slot's unlocked flag stays false here, yet slotOneData.inactive is expected below: the
    // contents follow from the data being set, not from the flag.
    window.slotOneData = slotOf(1);
    push_luavalue(window);
    g_lua.setGlobal("window");
    push_luavalue(LootItem{1, 1, 1, "x", 1});
    g_lua.setGlobal("loot");

    const struct
    {
        // A Lua expression, placed inside type(...) by the loop. Flags left at their default, such
        // as charm.asignedStatus, are listed too: they must arrive as false, since a missing key
        // would give "nil".
        const char* value;
        const char* type;
    } cases[] = {
        {"charm.unlocked", "boolean"},
        {"charm.asignedStatus", "boolean"},
        {"charm.tier", "number"},
        {"boss.isTrackerActived", "number"},
        {"window.isSlotOneUnlocked", "boolean"},
        {"window.isSlotTwoUnlocked", "boolean"},
        {"window.isTodaySlotUnlocked", "boolean"},
        {"window.bossesUnlocked", "boolean"},
        {"window.slotOneData.inactive", "number"},
        {"loot.specialEvent", "number"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(evalString(std::string("type(") + c.value + ")"), c.type) << c.value;
}
