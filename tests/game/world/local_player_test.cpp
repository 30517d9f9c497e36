// The local player's state: each compare-and-raise setter and the events it
// raises into a real Lua engine, the refused skills and slots, equipped
// decay clocks, item counts, money and sight.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/app/event_dispatcher.h"
#include "game/map/tile.h"
#include "game/map_test_support.h"
#include "game/session/container.h"
#include "game/session/game_value_casts.h"
#include "game/world/local_player.h"
#include "game/world/monster.h"
#include "game/world/npc.h"
#include "script/lua_test_support.h"
#include "script/lua_value_casts.h"

namespace {

using testsupport::TypeBuilder;

// Item ids used only here. SetUp registers a type for each of them, and the tests depend on the
// attributes given there: the first one stacks, the ring expires and the sword does neither.
constexpr uint16_t kStackable = 10;
constexpr uint16_t kSword = 11;
constexpr uint16_t kRing = 12;
// Types that name no cloth slot count as naming slot 0.
constexpr uint8_t kRingSlot = 0;
// NaN never compares equal to itself, so a setter that compares with == or != sees a change each
// time it is given one. The cases below expect an event for a repeated NaN for that reason.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every handler records its event as "name a b c" with the values in order.
constexpr std::string_view kRecorder = R"lua(
events = {}
local function text(value)
    if type(value) == 'table' then
        local parts = {}
        for k, v in pairs(value) do table.insert(parts, tostring(k) .. '=' .. tostring(v)) end
        table.sort(parts)
        return '{' .. table.concat(parts, ';') .. '}'
    end
    if type(value) == 'userdata' then return 'item' end
    return tostring(value)
end
-- Handlers on the player get it first; the session's get no object.
function record(name, sessionEvent)
    return function(...)
        local parts = {name}
        local first = sessionEvent and 1 or 2
        for i = first, select('#', ...) do table.insert(parts, text(select(i, ...))) end
        table.insert(events, table.concat(parts, ' '))
    end
end
)lua";

// Runs each test against a fresh Lua engine with the player as the global "player". Events go from
// a setter into a recording Lua handler and come back to the test as one string.
class LocalPlayerTest : public testsupport::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        m_engine.start();
        testsupport::registerCreatureClasses();
        // Base classes are registered ahead of the classes derived from them, Player before
        // LocalPlayer. Item is needed because handlers receive items, which the recorder writes as
        // "item" when they arrive as userdata.
        g_lua.registerClass<Player, Creature>();
        g_lua.registerClass<LocalPlayer, Player>();
        g_lua.registerClass<Item, Thing>();
        TypeBuilder(ThingCategoryItem, kStackable).attr(ThingAttrStackable);
        TypeBuilder(ThingCategoryItem, kSword);
        TypeBuilder(ThingCategoryItem, kRing).attr(ThingAttrExpire);
        // Pushes the player on the Lua stack, and setGlobal then names the value on top. Handlers
        // assigned to "player" in Lua therefore belong to this very object.
        push_luavalue(m_player);
        g_lua.setGlobal("player");
        testsupport::runLua(kRecorder);
        // A plain table under the session's name, so a test can put a handler for a session event
        // on it.
        testsupport::runLua("g_game = {}");
    }

    void TearDown() override
    {
        // The globals go first, so that Lua gives up its references to the player and the handlers
        // while the engine is still running.
        testsupport::runLua("player = nil events = nil record = nil g_game = nil");
        // The loop walks a copy, because removing a container from the map being walked would
        // invalidate the iterator. The containers have to go because g_game is shared with the
        // tests that run later.
        for (const auto& [id, container] : std::map<int, ContainerPtr>(g_game.containers().getContainers()))
            g_game.containers().removeContainer(id);
        m_player.reset();
        m_engine.stop();
        WorldTest::TearDown();
    }

    // Handlers on the player for every event name given.
    static void listen(std::initializer_list<std::string_view> names)
    {
        // Calls record() without its second argument, so the recorder skips the first value, which
        // is the player itself, and writes only the values of the event.
        for (const std::string_view name : names)
            testsupport::runLua("player." + std::string(name) + " = record('" + std::string(name) + "')");
    }

    // The record in the order the events were raised, or an empty string if there were none. One
    // comparison thus checks the values, the order and the number of events.
    static std::string events() { return testsupport::evalString("table.concat(events, ', ')"); }

    static ItemPtr item(uint16_t id, int count = 1, uint8_t tier = 0)
    {
        const ItemPtr item = Item::create(id);
        item->setCount(count);
        item->setTier(tier);
        return item;
    }

    testsupport::LuaEngineSession m_engine;
    LocalPlayerPtr m_player = std::make_shared<LocalPlayer>();
};

// One setter with the text it should record. The event name is also the only one listened to, so
// other events that the same call may raise do not show up in the comparison.
struct SetterCase
{
    const char* event;
    // Sets a value, the same value again, then another.
    std::function<void(LocalPlayer&)> apply;
    const char* expected;
};

TEST_F(LocalPlayerTest, SettersRaiseOnlyOnAChangeWithNewValuesBeforeOld)
{
    const std::vector<SetterCase> cases = {
        {"onExperienceChange",
         [](LocalPlayer& p) {
             p.setExperience(500);
             p.setExperience(500);
             p.setExperience(600);
         },
         "onExperienceChange 500 0, onExperienceChange 600 500"},
        {"onLevelChange",
         [](LocalPlayer& p) {
             p.setLevel(8, 30);
             p.setLevel(8, 30);
             // Only the percent differs from the call before. A change in either value is enough
             // for the event, which carries both new values and then both old ones.
             p.setLevel(8, 31);
         },
         "onLevelChange 8 30 0 0, onLevelChange 8 31 8 30"},
        {"onHealthChange",
         [](LocalPlayer& p) {
             p.setHealth(90, 100);
             p.setHealth(90, 100);
             p.setHealth(90, 120);
         },
         "onHealthChange 90 100 0 0, onHealthChange 90 120 90 100"},
        {"onManaChange",
         [](LocalPlayer& p) {
             p.setMana(5, 10);
             p.setMana(5, 10);
             // The value changes first and the maximum after it, so each of the two is shown to
             // raise the event by itself.
             p.setMana(6, 10);
             p.setMana(6, 12);
         },
         "onManaChange 5 10 0 0, onManaChange 6 10 5 10, onManaChange 6 12 6 10"},
        {"onManaShieldChange",
         [](LocalPlayer& p) {
             p.setManaShield(1, 2);
             p.setManaShield(1, 2);
             p.setManaShield(1, 3);
         },
         "onManaShieldChange 1 2 0 0, onManaShieldChange 1 3 1 2"},
        {"onMagicLevelChange",
         [](LocalPlayer& p) {
             p.setMagicLevel(3, 40);
             p.setMagicLevel(3, 40);
             p.setMagicLevel(3, 41);
         },
         "onMagicLevelChange 3 40 0 0, onMagicLevelChange 3 41 3 40"},
        {"onBaseMagicLevelChange",
         [](LocalPlayer& p) {
             p.setBaseMagicLevel(2);
             p.setBaseMagicLevel(2);
         },
         "onBaseMagicLevelChange 2 0"},
        {"onSkillChange",
         [](LocalPlayer& p) {
             // 16 is the highest skill id accepted; 17 is refused in a later test. The id comes
             // first in the event, followed by the new level and percent and then the old ones.
             p.setSkill(16, 20, 5);
             p.setSkill(16, 20, 5);
             p.setSkill(16, 20, 6);
         },
         "onSkillChange 16 20 5 0 0, onSkillChange 16 20 6 20 5"},
        {"onBaseSkillChange",
         [](LocalPlayer& p) {
             p.setBaseSkill(1, 12);
             p.setBaseSkill(1, 12);
         },
         "onBaseSkillChange 1 12 0"},
        {"onTotalCapacityChange",
         [](LocalPlayer& p) {
             p.setTotalCapacity(400);
             p.setTotalCapacity(400);
         },
         "onTotalCapacityChange 400 0"},
        {"onFreeCapacityChange",
         [](LocalPlayer& p) {
             p.setFreeCapacity(300);
             p.setFreeCapacity(299);
         },
         "onFreeCapacityChange 300 0, onFreeCapacityChange 299 300"},
        {"onBaseCapacityChange",
         [](LocalPlayer& p) {
             // This event carries only the new value, unlike those of total and free capacity,
             // which add the old one.
             p.setBaseCapacity(350);
             p.setBaseCapacity(360);
         },
         "onBaseCapacityChange 350, onBaseCapacityChange 360"},
        {"onSoulChange",
         [](LocalPlayer& p) {
             p.setSoul(100);
             p.setSoul(100);
         },
         "onSoulChange 100 0"},
        {"onStaminaChange",
         [](LocalPlayer& p) {
             p.setStamina(2520);
             p.setStamina(2520);
         },
         "onStaminaChange 2520 0"},
        {"onRegenerationChange",
         [](LocalPlayer& p) {
             p.setRegenerationTime(60);
             p.setRegenerationTime(60);
         },
         "onRegenerationChange 60 0"},
        {"onOfflineTrainingChange",
         [](LocalPlayer& p) {
             p.setOfflineTrainingTime(9);
             p.setOfflineTrainingTime(9);
         },
         "onOfflineTrainingChange 9 0"},
        {"onPremiumChange",
         [](LocalPlayer& p) {
             // A new player is not premium, so the first call is a change. The event has no old
             // value, which for a flag is just the opposite.
             p.setPremium(true);
             p.setPremium(true);
             p.setPremium(false);
         },
         "onPremiumChange true, onPremiumChange false"},
        {"onSpellsChange",
         [](LocalPlayer& p) {
             // The list becomes a Lua table counted from 1, so {1, 2} is recorded as {1=1;2=2}.
             // The recorder sorts the pairs because pairs() promises no order.
             p.setSpells({1, 2});
             p.setSpells({1, 2});
             p.setSpells({1, 3});
         },
         "onSpellsChange {1=1;2=2} {}, onSpellsChange {1=1;2=3} {1=1;2=2}"},
        {"onBlessingsChange",
         [](LocalPlayer& p) {
             p.setBlessings(3, 1);
             p.setBlessings(3, 1);
             // Only the second argument differs. The event is raised all the same and reads "3 3
             // 2": the new blessings, the old ones, which are equal, and then the second argument.
             p.setBlessings(3, 2);
         },
         "onBlessingsChange 3 0 1, onBlessingsChange 3 3 2"},
        {"onStatesChange",
         [](LocalPlayer& p) {
             // Bit 40 lies outside 32 bits, so a value narrowed on its way through the setter or
             // into Lua would not arrive as 1099511627776.
             p.setStates(1ULL << 40);
             p.setStates(1ULL << 40);
         },
         "onStatesChange 1099511627776 0"},
        {"onFlatDamageHealingChange",
         [](LocalPlayer& p) {
             p.setFlatDamageHealing(7);
             p.setFlatDamageHealing(7);
         },
         "onFlatDamageHealingChange 7"},
        {"onAttackInfoChange",
         [](LocalPlayer& p) {
             p.setAttackInfo(40, 2);
             p.setAttackInfo(40, 2);
             p.setAttackInfo(40, 3);
         },
         "onAttackInfoChange 40 2, onAttackInfoChange 40 3"},
        {"onConvertedDamageChange",
         [](LocalPlayer& p) {
             p.setConvertedDamage(0.5, 1);
             p.setConvertedDamage(0.5, 1);
             p.setConvertedDamage(kNaN, 1);
             // The same NaN again raises a second event, because the stored NaN does not equal the
             // new one.
             p.setConvertedDamage(kNaN, 1);
         },
         "onConvertedDamageChange 0.5 1, onConvertedDamageChange nan 1, onConvertedDamageChange nan 1"},
        {"onImbuementsChange",
         [](LocalPlayer& p) {
             p.setImbuements(1, 2, 3, 4, 5);
             p.setImbuements(1, 2, 3, 4, 5);
             p.setImbuements(1, 2, 3, 4, 6);
             // One NaN among five values is enough to make the whole set differ from the stored
             // one, although the other four are unchanged.
             p.setImbuements(1, 2, 3, 4, kNaN);
             p.setImbuements(1, 2, 3, 4, kNaN);
         },
         "onImbuementsChange 1 2 3 4 5, onImbuementsChange 1 2 3 4 6, onImbuementsChange 1 2 3 4 nan, "
         "onImbuementsChange 1 2 3 4 nan"},
        {"onDefenseInfoChange",
         [](LocalPlayer& p) {
             p.setDefenseInfo(1, 2, 3, 0.5, 0.25, 6);
             p.setDefenseInfo(1, 2, 3, 0.5, 0.25, 6);
             p.setDefenseInfo(1, 2, 3, 0.5, 0.25, 7);
         },
         "onDefenseInfoChange 1 2 3 0.5 0.25 6, onDefenseInfoChange 1 2 3 0.5 0.25 7"},
        {"onCombatAbsorbValuesChange",
         [](LocalPlayer& p) {
             p.setCombatAbsorbValues({{1, 0.5}});
             p.setCombatAbsorbValues({{1, 0.5}});
             p.setCombatAbsorbValues({{1, 0.75}});
             p.setCombatAbsorbValues({{1, kNaN}});
             // The NaN sits inside the map here. Comparing maps compares their values, so two maps
             // that look the same still differ and the event is raised again.
             p.setCombatAbsorbValues({{1, kNaN}});
         },
         "onCombatAbsorbValuesChange {1=0.5}, onCombatAbsorbValuesChange {1=0.75}, onCombatAbsorbValuesChange {1=nan}, "
         "onCombatAbsorbValuesChange {1=nan}"},
        {"onForgeBonusesChange",
         [](LocalPlayer& p) {
             p.setForgeBonuses(1, 2, 3);
             p.setForgeBonuses(1, 2, 3);
             p.setForgeBonuses(1, kNaN, 3);
             p.setForgeBonuses(1, kNaN, 3);
         },
         "onForgeBonusesChange 1 2 3, onForgeBonusesChange 1 nan 3, onForgeBonusesChange 1 nan 3"},
        {"onExperienceRateChange",
         [](LocalPlayer& p) {
             // A type without an entry reads as 0, so setting 0 raises nothing. The entry is made
             // all the same, as hasExperienceRate() shows in a later test.
             p.setExperienceRate(4, 0);
             p.setExperienceRate(4, 150);
             p.setExperienceRate(4, 150);
         },
         "onExperienceRateChange 4 150"},
        {"onSereneChange",
         [](LocalPlayer& p) {
             p.setSerene(true);
             // An exception to the rule in the test's name: the event is raised for an unchanged
             // value too, with the new and old values equal, "true true". A comparison added to
             // the setter would lose it.
             p.setSerene(true);
         },
         "onSereneChange true false, onSereneChange true true"},
        {"onHarmonyChange",
         [](LocalPlayer& p) {
             p.setHarmony(2);
             // Harmony behaves like serene: the repeated 2 is announced again, as "2 2".
             p.setHarmony(2);
         },
         "onHarmonyChange 2 0, onHarmonyChange 2 2"},
        {"onVocationChange",
         [](LocalPlayer& p) {
             p.setVocation(4);
             p.setVocation(4);
             p.setVocation(14);
         },
         "onVocationChange 4 0, onVocationChange 14 4"},
        {"onTakeScreenshot", [](LocalPlayer& p) { p.takeScreenshot(3); }, "onTakeScreenshot 3"},
        {"onMultiOfflineTrainingDialog", [](LocalPlayer& p) { p.openMultiOfflineTrainingDialog(); },
         "onMultiOfflineTrainingDialog"},
    };
    for (const SetterCase& c : cases) {
        // Every case gets its own player, so the old values in the first event are those of an
        // untouched player, such as 0 or an empty table, and nothing carries over from the setter
        // before.
        m_player = std::make_shared<LocalPlayer>();
        push_luavalue(m_player);
        // The global has to name the new player before listen() runs, or the handler would be put
        // on the previous one and the record would stay empty.
        g_lua.setGlobal("player");
        testsupport::runLua("events = {}");
        listen({c.event});
        c.apply(*m_player);
        EXPECT_EQ(events(), c.expected) << c.event;
    }
}

TEST_F(LocalPlayerTest, StoredValuesReadBack)
{
    m_player->setDefenseInfo(1, 2, 3, 0.5, 0.25, 6);
    m_player->setExperienceRate(2, 0);
    m_player->setSkill(3, 70, 12);
    m_player->setBaseSkill(3, 65);
    const LocalPlayer::DefenseInfo& defense = m_player->getDefenseInfo();
    EXPECT_EQ(defense.third, 3);
    EXPECT_EQ(defense.fifth, 0.25);
    EXPECT_EQ(defense.sixth, 6);
    // The rate was set to 0, which is also what a missing entry reads as. hasExperienceRate()
    // tells the two apart: it asks whether an entry exists, not whether its value is other than 0.
    EXPECT_TRUE(m_player->hasExperienceRate(2)) << "entered with 0";
    EXPECT_FALSE(m_player->hasExperienceRate(3));
    EXPECT_EQ(m_player->getSkillLevel(3), 70);
    // The base level is kept beside the level. Setting it to 65 leaves the level of 70 and its
    // percent as they were.
    EXPECT_EQ(m_player->getSkillBaseLevel(3), 65);
    EXPECT_EQ(m_player->getSkillLevelPercent(3), 12);
}

TEST_F(LocalPlayerTest, RefusedSkillsAndSlotsChangeNothingAndAnswerNothing)
{
    listen({"onSkillChange", "onBaseSkillChange", "onInventoryChange"});
    m_player->setSkill(17, 1, 1);
    m_player->setBaseSkill(200, 1);
    // Slot 16 is refused although a real item is given, and the item is not kept anywhere: reading
    // the slot back gives null.
    m_player->setInventoryItem(16, item(kSword));
    EXPECT_EQ(events(), "");
    EXPECT_EQ(m_player->getSkillLevel(17), 0);
    // 255 is the largest value the id can hold. The getters check their index as the setters do
    // and answer 0 or null instead of reading past their arrays.
    EXPECT_EQ(m_player->getSkillBaseLevel(255), 0);
    EXPECT_EQ(m_player->getSkillLevelPercent(17), 0);
    EXPECT_EQ(m_player->getInventoryItem(16), nullptr);
    EXPECT_EQ(m_player->getInventoryItem(255), nullptr);
}

TEST_F(LocalPlayerTest, DefenseInfoComparesEverySixValues)
{
    listen({"onDefenseInfoChange"});
    m_player->setDefenseInfo(1, 2, 3, 0.5, 0.25, 6);
    // Only the third value changes, from 3 to 9. A comparison that left it out would drop both the
    // event and the new value, so the stored 9 is read back as well.
    m_player->setDefenseInfo(1, 2, 9, 0.5, 0.25, 6);
    EXPECT_EQ(events(), "onDefenseInfoChange 1 2 3 0.5 0.25 6, onDefenseInfoChange 1 2 9 0.5 0.25 6");
    EXPECT_EQ(m_player->getDefenseInfo().third, 9);
}

TEST_F(LocalPlayerTest, BalancesRaiseOnTheSessionTable)
{
    // The second argument marks a session event. No object comes first in such a call, so the
    // recorder must start with the first value or it would lose the new balance.
    testsupport::runLua("g_game.onResourcesBalanceChange = record('balance', true)");
    // A balance that was never set counts as 0, so this is no change. The event's order is new
    // balance, old balance, type, which makes "25 0 1" the first balance of type 1.
    m_player->setResourceBalance(5, 0);
    m_player->setResourceBalance(0, 1000);
    m_player->setResourceBalance(0, 1000);
    m_player->setResourceBalance(1, 25);
    EXPECT_EQ(events(), "balance 1000 0 0, balance 25 0 1");
    // The total is the sum of types 0 and 1, here 1000 and 25.
    EXPECT_EQ(m_player->getTotalMoney(), 1025u);
    EXPECT_EQ(m_player->getResourceBalance(7), 0u);
}

TEST_F(LocalPlayerTest, InventorySlotsRaiseOnADifferentObject)
{
    listen({"onInventoryChange"});
    const ItemPtr sword = item(kSword);
    m_player->setInventoryItem(5, sword);
    m_player->setInventoryItem(5, sword);
    // Another sword with the same id, count and tier. The slot compares the objects and not what
    // they are, so this raises an event while setting the same object twice does not.
    m_player->setInventoryItem(5, item(kSword));
    m_player->setInventoryItem(5, nullptr);
    // The slot is already empty, so null replaces null and nothing is raised.
    m_player->setInventoryItem(6, nullptr);
    EXPECT_EQ(events(), "onInventoryChange 5 item nil, onInventoryChange 5 item item, onInventoryChange 5 nil item");
}

TEST_F(LocalPlayerTest, EquippedItemsRunTheirDecayClockOnlyInTheirSlot)
{
    struct Case
    {
        bool feature;
        uint8_t slot;
        bool decayingBefore;
        bool decayingAfter;
    };
    // The clock starts only if the feature is on and the ring lies in the slot of its type. The
    // second case changes the slot and the third the feature, so each condition is seen to fail
    // alone.
    const Case cases[] = {
        {true, kRingSlot, false, true},
        {true, kRingSlot + 1, false, false},
        {false, kRingSlot, false, false},
    };
    for (const Case& c : cases) {
        g_game.setFeature(88, c.feature);
        const ItemPtr ring = item(kRing);
        ring->setDurationTime(60);
        ring->setDecaying(c.decayingBefore);
        m_player->setInventoryItem(c.slot, ring);
        EXPECT_EQ(ring->isDecaying(), c.decayingAfter) << int(c.slot) << " feature " << c.feature;
        // Empties the slot, so that the next ring does not replace the one of this case.
        m_player->setInventoryItem(c.slot, nullptr);
    }
    // A sword that does not expire, with a running clock, in its slot: the
    // clock stops, keeping whole seconds rounded up.
    g_game.setFeature(88, true);
    const ItemPtr sword = item(kSword);
    sword->setDurationTime(10);
    sword->setDecaying(true);
    // 2.5 s of the 10 s have passed, which leaves 7.5 s. Stopping the clock keeps that as 8.
    setClock(1'000'000 + 2'500);
    m_player->setInventoryItem(0, sword);
    EXPECT_FALSE(sword->isDecaying());
    EXPECT_EQ(sword->getDurationTime(), 8u);
}

TEST_F(LocalPlayerTest, CountsCoverSlotsAndOpenContainersUnlessCached)
{
    m_player->setInventoryItem(0, item(kStackable, 37));
    m_player->setInventoryItem(1, item(kSword));
    m_player->setInventoryItem(2, item(kSword, 1, 1));
    const auto container = std::make_shared<Container>(3, 20, "bag", nullptr, false, true, false, 2, 0);
    container->onAddItems({item(kSword), item(kStackable, 3)});
    g_game.containers().addContainer(container);
    // A closed container leaves its id without one; nothing of it counts.
    const auto closed = std::make_shared<Container>(4, 20, "box", nullptr, false, true, false, 1, 0);
    closed->onAddItems({item(kSword)});
    g_game.containers().addContainer(closed);
    g_lua.registerClass<Container>();
    g_game.containers().processCloseContainer(4);
    // The 37 in slot 0 and the 3 in the open container make 40. Swords of tier 0 are one in slot 1
    // and one in the container; the one in the closed container would make it 3. The tier 1 sword
    // is counted separately.
    EXPECT_EQ(m_player->getInventoryCount(kStackable, 0), 40u);
    EXPECT_EQ(m_player->getInventoryCount(kSword, 0), 2u);
    EXPECT_EQ(m_player->getInventoryCount(kSword, 1), 1u);
    EXPECT_TRUE(m_player->hasEquippedItemId(kSword, 1));
    EXPECT_FALSE(m_player->hasEquippedItemId(kStackable, 1)) << "tier 0 equipped";
    // Id 0 stands for no item, so it must not match although most slots are empty.
    EXPECT_FALSE(m_player->hasEquippedItemId(0, 0));

    // The second entry has id 0 on purpose: its count of 5 must never be answered, because id 0
    // gives 0 before the cache is asked.
    LocalPlayer::InventoryCountCache cache{{{kSword, 0}, 9}, {{0, 0}, 5}};
    m_player->setInventoryCountCache(cache);
    // The setter takes the entries out of the caller's map, so a caller can't go on using it
    // afterwards.
    EXPECT_TRUE(cache.empty());
    // Takes the sword out of its slot. The cached 9 is neither lowered nor recounted, so a cached
    // count is only as recent as the cache itself.
    m_player->setInventoryItem(1, nullptr);
    EXPECT_EQ(m_player->getInventoryCount(kSword, 0), 9u) << "answered from the cache";
    EXPECT_EQ(m_player->getInventoryCount(0, 0), 0u);
    EXPECT_EQ(m_player->getInventoryCount(kStackable, 0), 40u) << "not cached: counted";
}

TEST_F(LocalPlayerTest, LevelPercentInHundredthsWithTheFeature)
{
    // The value is set before the feature is switched on, and the same stored 4550 then reads as
    // 45. The conversion belongs to the getter, and it drops the remaining 50 hundredths instead
    // of rounding up.
    m_player->setLevel(10, 4550);
    EXPECT_EQ(m_player->getLevelPercent(), 4550);
    g_game.enableFeature(131);
    EXPECT_EQ(m_player->getLevelPercent(), 45);
}

TEST_F(LocalPlayerTest, SightReachesTheAwareAreaShortOfItsEdgeOnTheOwnFloor)
{
    g_map.init();
    g_map.setAwareRange({8, 6, 9, 7});
    const Position own(100, 100, 7);
    m_player->setPosition(own);
    struct Case
    {
        Position position;
        bool seen;
    };
    // Sight ends one square inside the first two numbers of the range, 8 and 6: seven squares
    // sideways and five up or down are seen, eight and six are not. To the east too the limit is
    // seven, although the third number is 9. The last case is the player's own square on another
    // floor.
    const Case cases[] = {
        {Position(107, 105, 7), true}, {Position(93, 95, 7), true},    {Position(108, 100, 7), false},
        {Position(100, 94, 7), false}, {Position(100, 100, 6), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_player->hasSight(c.position), c.seen) << c.position.toString();
    // The map is global, so what init() set up here is cleared before the next test.
    g_map.clean();
}

TEST(PlayerKinds, EachKindAnswersItsOwnQuestion)
{
    const Player player;
    const Npc npc;
    const Monster monster;
    EXPECT_TRUE(player.isPlayer() && !player.isNpc() && !player.isMonster());
    EXPECT_TRUE(npc.isNpc() && !npc.isPlayer());
    EXPECT_TRUE(monster.isMonster() && !monster.isPlayer());
    // A plain Player answers isPlayer() but not isLocalPlayer(), so code that means the user's own
    // character has to ask the second question.
    EXPECT_FALSE(player.isLocalPlayer());
}

TEST_F(LocalPlayerTest, MagesAndMonksByVocation)
{
    struct Case
    {
        uint8_t vocation;
        bool mage;
        bool monk;
    };
    // 3, 4 and 5 have counterparts ten higher, 13, 14 and 15, which give the same answers. 23
    // shows that the rule is not "the last digit counts": it ends in 3 but is no mage.
    const Case cases[] = {{0, false, false}, {1, false, false}, {3, true, false},  {4, true, false},  {5, false, true},
                          {13, true, false}, {14, true, false}, {15, false, true}, {23, false, false}};
    for (const Case& c : cases) {
        const auto player = std::make_shared<Player>();
        player->setVocation(c.vocation);
        EXPECT_EQ(player->isMage(), c.mage) << int(c.vocation);
        EXPECT_EQ(player->isMonk(), c.monk) << int(c.vocation);
    }
}

} // namespace
