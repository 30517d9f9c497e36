// The session's entries for the inspection state, the bestiary and the boss
// catalogue: each raises its g_game event once with its values in order and
// its records in their script forms, and an event the scripts left nil is
// skipped without an error.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/game_test_support.h"
#include "game/session/bestiary_records.h"
#include "game/session/game.h"
#include "game/session/server_news.h"

namespace {

using BestiaryEntriesTest = testsupport::GameSessionTest;

// Every entry, called with values that show their widths.
const struct
{
    // Goes into SCOPED_TRACE, so a failure inside the loop names its row.
    const char* name;
    // The lambdas capture nothing and build their arguments on each call, so both tests below can
    // run the same rows.
    std::function<void()> entry;
    // The whole call as the recorder writes it. Keys inside a table are in sorted order, with
    // capitals before small letters, and not in the order of the record's fields.
    std::string event;
} kEntries[] = {
    {"inspection state", [] { servernews::processInspectionState(4000000000u, 255); },
     "g_game.onInspectionState(4000000000, 255)"},
    {"race classes",
     [] {
         // Race 300 does not fit in 8 bits and 65535 is the largest 16-bit count, so a narrower
         // type on the way would change the text.
         servernews::processParseBestiaryRaces({{0, "Amphibic", 10, 2}, {300, "Bird", 65535, 0}});
     },
     R"(g_game.onParseBestiaryRaces({[1]={bestClass="Amphibic",count=10,race=0,unlockedCount=2},)"
     R"([2]={bestClass="Bird",count=65535,race=300,unlockedCount=0}}))"},
    {"no race classes", [] { servernews::processParseBestiaryRaces({}); }, "g_game.onParseBestiaryRaces({})"},
    {"overview",
     [] {
         // The numbers of a row are id, current level, occurrence and bonus, so {1200, 4, 2, 500}
         // has level 4 and occurrence 2. The second row keeps its zeros as keys instead of
         // dropping them.
         servernews::processParseBestiaryOverview("Dragons", {{1200, 4, 2, 500}, {1201, 0, 0, 0}}, 65535);
     },
     R"(g_game.onParseBestiaryOverview("Dragons", {[1]={creatureSpiritMasteryBonus=500,currentLevel=4,id=1200,)"
     "occurrence=2},[2]={creatureSpiritMasteryBonus=0,currentLevel=0,id=1201,occurrence=0}}, 65535)"},
    {"empty overview", [] { servernews::processParseBestiaryOverview("", {}, 0); },
     R"(g_game.onParseBestiaryOverview("", {}, 0))"},
    {"race page",
     [] {
         // Fields not set here must still appear, as 0 or as the empty loot table. The script keys
         // differ from the C++ names in places: className arrives as class. The charm value 50 has
         // no key in the expected table, so the row fails if one appears.
         BestiaryMonsterData page;
         page.id = 1200;
         page.className = "Dragons";
         page.currentLevel = 1;
         page.killCounter = 7;
         page.charmValue = 50;
         servernews::processUpdateBestiaryMonsterData(page);
     },
     "g_game.onUpdateBestiaryMonsterData({SpiritMasteryBonus=0,SpiritMasteryPoints=0,"
     R"(class="Dragons",currentLevel=1,difficulty=0,id=1200,killCounter=7,lastProgressKillCount=0,loot={},)"
     "ocorrence=0,secondUnlock=0,thirdDifficulty=0})"},
    {"charm window",
     [] {
         BestiaryCharmsData window;
         // Larger than 32 bits can hold. The finished monster 70000 below is likewise larger than
         // 16 bits can hold.
         window.resetAllCharmsCost = 5000000000ull;
         window.charms = {{9, "", "", 0, true, true, 70, 100, 0, 1}};
         window.finishedMonsters = {70000};
         servernews::processUpdateBestiaryCharmsData(window);
     },
     "g_game.onUpdateBestiaryCharmsData({availableCharmSlots=0,charms={[1]={asignedStatus=true,"
     R"(availableCharmSlots=0,description="",id=9,name="",raceId=70,removeRuneCost=100,tier=1,unlockPrice=0,)"
     "unlocked=true}},finishedMonsters={[1]=70000},points=0,resetAllCharmsCost=5000000000})"},
    {"boss catalogue",
     [] {
         // Both large numbers are above 2147483647 and would turn negative in a signed 32-bit
         // value.
         servernews::processWarlordexInfo({{4000000000u, 2, 3000000000u, 1}});
     },
     "g_game.onParseSendWarlordex({[1]={category=2,isTrackerActived=1,kills=3000000000,raceId=4000000000}})"},
    {"empty boss catalogue", [] { servernews::processWarlordexInfo({}); }, "g_game.onParseSendWarlordex({})"},
    {"slot window",
     [] {
         // Only slot two is unlocked and given data. The expected table has slotTwoData and no
         // such table for another slot, while the plain fields left alone appear as 0 or false.
         WarlordexSlotsData window;
         window.isSlotTwoUnlocked = true;
         window.bossIdSlotTwo = 1100;
         // By position these are boss race, kill count, loot bonus, kill bonus, race repeat,
         // remove price and inactive. The values 1 to 6 and 0 all differ, so a swap of two fields
         // shows in the text.
         window.slotTwoData = WarlordexSlot{1, 2, 3, 4, 5, 6, 0};
         servernews::processWarlordexSlots(window);
     },
     "g_game.onParseWarlordexSlots({boostedBossId=0,bossIdSlotOne=0,bossIdSlotTwo=1100,bossesUnlocked=false,"
     "bossesUnlockedData={},currentBonus=0,isSlotOneUnlocked=false,isSlotTwoUnlocked=true,"
     "isTodaySlotUnlocked=false,nextBonus=0,playerPoints=0,slotTwoData={bossRace=1,bossRaceRepeat=5,"
     "inactive=0,killBonus=4,killCount=2,lootBonus=3,removePrice=6},totalPointsNextBonus=0})"},
};

} // namespace

TEST_F(BestiaryEntriesTest, EachEntryRaisesItsEventWithItsValuesInOrder)
{
    for (const auto& c : kEntries) {
        SCOPED_TRACE(c.name);
        // Without this the events of earlier rows would still be in the list and the comparison
        // below would fail from the second row on.
        m_events.clear();
        c.entry();
        // Comparing with a list of exactly one text catches a missing event, one raised twice and
        // an extra one next to it.
        EXPECT_EQ(m_events.events(), std::vector<std::string>{c.event});
    }
}

// Runs the same rows against a g_game table that has a single handler. The rows after the first
// must neither stop the loop nor log an error.
TEST_F(BestiaryEntriesTest, AnEventTheScriptsLeftNilIsSkippedWithoutAnError)
{
    // A plain table without the recorder: only the inspection state has a
    // handler, every other event is nil.
    run("g_game = { onInspectionState = function(id, state) seen = { id, state } end }");
    testsupport::LogWatch log;
    for (const auto& c : kEntries) {
        SCOPED_TRACE(c.name);
        c.entry();
    }
    EXPECT_EQ(log.errors(), std::vector<std::string>{});
    // Shows that the entries did reach the new table: seen is set by its one handler, so an empty
    // log alone could not satisfy the test.
    EXPECT_EQ(testsupport::evalString("seen[1] .. ',' .. seen[2]"), "4000000000,255");
}
