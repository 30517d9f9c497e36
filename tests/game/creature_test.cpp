// The creature model: its look, its state as the server reports it, the
// script events each change raises, and the server's speed formula.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/app/event_dispatcher.h"
#include "game/map/tile.h"
#include "game/map_test_support.h"
#include "game/session/game_value_casts.h"
#include "game/world/creature.h"
#include "script/lua_test_support.h"
#include "script/lua_value_casts.h"

namespace {

using testsupport::TypeBuilder;

// SetUp registers a type for each of these ids, kItemLook among the items and the others among the
// creatures. An outfit naming an unregistered id, such as 999 below, is refused.
constexpr uint16_t kLook = 128;
constexpr uint16_t kMountLook = 129;
constexpr uint16_t kItemLook = 7;
constexpr uint16_t kLitLook = 130;

class CreatureTest : public testsupport::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        TypeBuilder(ThingCategoryCreature, kLook);
        // The third pattern count gives this look two z patterns, so getPatternZ() can become 1
        // when it rides. kLook stays at 0 even with a mount.
        TypeBuilder(ThingCategoryCreature, kMountLook).type()->setPatterns(1, 1, 2);
        TypeBuilder(ThingCategoryCreature, kLitLook).light(4);
        TypeBuilder(ThingCategoryItem, kItemLook);
        m_engine.start();
        testsupport::registerCreatureClasses();
        // The script gets the same object the tests change, so handlers set on the global
        // `creature` hear what m_creature raises.
        push_luavalue(m_creature);
        g_lua.setGlobal("creature");
        // Each handler appends one line, its name and arguments joined by spaces. An outfit
        // arrives as a table and is shortened to type/auxType/wings, so a first change to look 128
        // reads "onOutfitChange 128/0/0 0/0/0". ipairs stops at the first nil, so nothing after a
        // nil argument is recorded.
        testsupport::runLua(R"lua(
events = {}
local function record(name)
    return function(self, ...)
        local parts = {name}
        for _, value in ipairs({...}) do
            if type(value) == 'table' then value = value.type .. '/' .. value.auxType .. '/' .. value.wings end
            table.insert(parts, tostring(value))
        end
        table.insert(events, table.concat(parts, ' '))
    end
end
for _, name in ipairs({'onChangeName', 'onHealthPercentChange', 'onDeath', 'onSpeedChange', 'onBaseSpeedChange',
                       'onTypeChange', 'onSkullChange', 'onShieldChange', 'onIconChange', 'onEmblemChange',
                       'onOutfitChange', 'onCreate'}) do
    creature[name] = record(name)
end
)lua");
    }
    void TearDown() override
    {
        // The script's references to the creature have to go while the engine still runs, hence
        // the collection before stop().
        testsupport::runLua("creature = nil events = nil collectgarbage()");
        m_engine.stop();
        // The coefficients are static and outlive the creature. The speed test expects a formula
        // speed of 0 before it sets any, so they go back to 0 here.
        Creature::setSpeedFormula(0, 0, 0);
        WorldTest::TearDown();
    }

    // The events raised since the last call, joined by commas.
    static std::string events()
    {
        // The text is taken before the table is emptied. Each call therefore covers only what
        // happened since the one before, and an extra call in a test would swallow events a later
        // check expects.
        const std::string text = testsupport::evalString("table.concat(events, ',')");
        testsupport::runLua("events = {}");
        return text;
    }

    // With the category left invalid, setOutfit has to choose it: an id gives a creature, and id 0
    // with an auxId gives an item.
    static Outfit look(uint16_t id, uint16_t auxId = 0, ThingCategory category = ThingInvalidCategory)
    {
        Outfit outfit;
        outfit.setCategory(category);
        outfit.setId(id);
        outfit.setAuxId(auxId);
        return outfit;
    }

    testsupport::LuaEngineSession m_engine;
    CreaturePtr m_creature = std::make_shared<Creature>();
};

} // namespace

TEST_F(CreatureTest, ANewCreatureIsUnknownAndUnhurt)
{
    // 101 lies outside the 0 to 100 a server reports, so even a first report of 100 counts as a
    // change.
    EXPECT_EQ(m_creature->getHealthPercent(), 101);
    EXPECT_EQ(m_creature->getManaPercent(), 101);
    EXPECT_EQ(m_creature->getType(), 255);
    EXPECT_EQ(m_creature->getDirection(), Crv::South);
    EXPECT_EQ(m_creature->getOutfit().getCategory(), ThingInvalidCategory);
    EXPECT_EQ(m_creature->getThingType(), nullptr);
    EXPECT_FALSE(m_creature->hasLight());
    m_creature->onCreate();
    EXPECT_EQ(events(), "onCreate");
}

TEST_F(CreatureTest, SettersRaiseTheirEventsOnChangesOnly)
{
    m_creature->setName("Rat");
    m_creature->setName("Rat");
    m_creature->setName("Cave Rat");
    m_creature->setBaseSpeed(220);
    // Speed and base speed are kept apart: the same 220 raises one event for each, both with 0 as
    // the old value.
    m_creature->setSpeed(220);
    m_creature->setSpeed(220);
    m_creature->setType(1);
    m_creature->setSkull(2);
    m_creature->setShield(3);
    m_creature->setIcon(4);
    m_creature->setEmblem(5);
    m_creature->setEmblem(5);
    // Names and speeds pass the new value and then the old one. The space after the first "Rat" is
    // the separator before an empty old name. The events from type to emblem pass the new value
    // alone.
    EXPECT_EQ(events(), "onChangeName Rat ,onChangeName Cave Rat Rat,onBaseSpeedChange 220 0,onSpeedChange 220 0,"
                        "onTypeChange 1,onSkullChange 2,onShieldChange 3,onIconChange 4,onEmblemChange 5");
    EXPECT_EQ(m_creature->getName(), "Cave Rat");
}

TEST_F(CreatureTest, HealthBandsAndDeath)
{
    m_creature->setHealthPercent(100);
    EXPECT_EQ(events(), "onHealthPercentChange 100 101");
    m_creature->setHealthPercent(0);
    EXPECT_EQ(events(), "onHealthPercentChange 0 100,onDeath");
    EXPECT_TRUE(m_creature->isDead());

    // Each pair of rows holds the top and bottom of one colour band: 93 and up, 92 to 61, 60 to
    // 31, 30 to 9, 8 to 4, and 3 to 0.
    const struct
    {
        uint8_t percent;
        Color color;
    } bands[] = {{100, Color(0, 188, 0)},  {93, Color(0, 188, 0)},   {92, Color(80, 161, 80)}, {61, Color(80, 161, 80)},
                 {60, Color(161, 161, 0)}, {31, Color(161, 161, 0)}, {30, Color(191, 10, 10)}, {9, Color(191, 10, 10)},
                 {8, Color(145, 15, 15)},  {4, Color(145, 15, 15)},  {3, Color(133, 12, 12)},  {0, Color(133, 12, 12)}};
    for (const auto& [percent, color] : bands) {
        // A different value goes in first, 1 before 0 and 0 before the others, so that the percent
        // under test arrives as a change in every row.
        m_creature->setHealthPercent(uint8_t(percent == 0 ? 1 : 0));
        m_creature->setHealthPercent(percent);
        EXPECT_EQ(m_creature->getInformationColor(), color) << int(percent);
    }
}

TEST_F(CreatureTest, AnOutfitIsStoredWithItsCategoryAndTypeOrRefused)
{
    m_creature->setOutfit(look(kLook));
    EXPECT_EQ(m_creature->getOutfit().getCategory(), ThingCategoryCreature);
    EXPECT_EQ(m_creature->getThingType()->getId(), kLook);
    EXPECT_EQ(events(), "onOutfitChange 128/0/0 0/0/0");
    // Naming the category that was worked out before gives an outfit equal to the stored one, so
    // no event follows.
    m_creature->setOutfit(look(kLook, 0, ThingCategoryCreature));
    EXPECT_EQ(events(), "");

    m_creature->setOutfit(look(0, kItemLook));
    EXPECT_EQ(m_creature->getOutfit().getCategory(), ThingCategoryItem);
    EXPECT_EQ(m_creature->getThingType()->getCategory(), ThingCategoryItem);
    EXPECT_EQ(events(), "onOutfitChange 0/7/0 128/0/0");

    // A type that does not exist keeps the outfit worn and raises nothing.
    m_creature->setOutfit(look(999, 0, ThingCategoryCreature));
    EXPECT_EQ(m_creature->getOutfit().getAuxId(), kItemLook);
    EXPECT_EQ(events(), "");

    Outfit mounted = look(kLook);
    mounted.setMount(kMountLook);
    // The false argument keeps the event back, which the last check of this test confirms for both
    // mounted outfits.
    m_creature->setOutfit(mounted, false);
    EXPECT_EQ(m_creature->getMountThingType()->getId(), kMountLook);
    EXPECT_EQ(m_creature->getPatternZ(), 0);
    // A mounted look with a mounted pattern draws it.
    Outfit riding = look(kMountLook);
    riding.setMount(kLook);
    m_creature->setOutfit(riding, false);
    EXPECT_EQ(m_creature->getPatternZ(), 1);
    EXPECT_EQ(events(), "");
}

TEST_F(CreatureTest, PlainOutfitsDropWingsAurasEffectsAndShaders)
{
    // The feature is on, so the values below are dropped although the session supports them.
    g_game.enableFeature(118);
    Outfit dressed = look(kLook);
    dressed.setWing(3);
    dressed.setAura(4);
    dressed.setEffect(5);
    dressed.setShader("Outfit - Rainbow");
    m_creature->setOutfit(dressed);
    const Outfit& stored = m_creature->getOutfit();
    EXPECT_EQ(stored.getWing() + stored.getAura() + stored.getEffect(), 0);
    EXPECT_EQ(stored.getShader(), "Outfit - Default");
    EXPECT_EQ(events(), "onOutfitChange 128/0/0 0/0/0");
}

TEST_F(CreatureTest, InvisibilityLightAndHiding)
{
    m_creature->setOutfit(look(0, 13, ThingCategoryEffect), false);
    // The effect type exists only from here on, so the outfit is set once before and once after
    // it.
    TypeBuilder(ThingCategoryEffect, 13);
    m_creature->setOutfit(look(0, 13, ThingCategoryEffect), false);
    EXPECT_TRUE(m_creature->isInvisible());
    EXPECT_FALSE(m_creature->canBeSeen());

    m_creature->setOutfit(look(kLitLook), false);
    EXPECT_TRUE(m_creature->hasLight());
    EXPECT_EQ(m_creature->getLight().intensity, 4);
    // A light of the creature's own goes before that of its look. Setting the second member to 0
    // gives the look's intensity of 4 back.
    m_creature->setLight({6, 30});
    EXPECT_EQ(m_creature->getLight().intensity, 6);
    m_creature->setLight({6, 0});
    EXPECT_EQ(m_creature->getLight().intensity, 4);

    m_creature->setType(Creature::kHiddenType);
    EXPECT_TRUE(m_creature->isHidden());
    EXPECT_FALSE(m_creature->canShoot(0));
}

TEST_F(CreatureTest, TheSpeedFormulaIsGuardedAgainstTheServer)
{
    g_game.enableFeature(36);
    m_creature->setSpeed(200);
    EXPECT_EQ(m_creature->getFormulaSpeed(), 0);

    Creature::setSpeedFormula(857.36, 261.29, -4795.01);
    // Speed 220 gives 857.36 * ln(481.29) - 4795.01, about 500.45, which rounds to 500. Speed 2
    // gives about -17 and is raised to 1.
    const struct
    {
        uint16_t speed;
        uint16_t expected;
    } cases[] = {
        {220, uint16_t(std::floor(857.36 * std::log(220 + 261.29) - 4795.01 + 0.5))}, {2, 1}, // a negative result
    };
    for (const auto& [speed, expected] : cases) {
        m_creature->setSpeed(speed);
        EXPECT_EQ(m_creature->getFormulaSpeed(), expected) << speed;
    }
    // 100 - 300 is negative and has no real logarithm, so the result falls back to 1. The next
    // formula gives about 1.1 million and is held at 65535, the largest uint16_t.
    Creature::setSpeedFormula(1, -300, 1);
    m_creature->setSpeed(100);
    EXPECT_EQ(m_creature->getFormulaSpeed(), 1);
    Creature::setSpeedFormula(100000, 1, 1);
    m_creature->setSpeed(60000);
    EXPECT_EQ(m_creature->getFormulaSpeed(), 65535);

    // Coefficients that are not finite are refused; the last ones stay.
    Creature::setSpeedFormula(std::numeric_limits<double>::quiet_NaN(), 1, 1);
    Creature::setSpeedFormula(1, std::numeric_limits<double>::infinity(), 1);
    // One more than the last speed, so that the setter sees a change and works the formula out
    // again with the coefficients it kept.
    m_creature->setSpeed(60001);
    EXPECT_EQ(m_creature->getFormulaSpeed(), 65535);

    // Without the feature the formula speed keeps its last value.
    g_game.disableFeature(36);
    // Speed 5 would give 3 by this formula, so a value of 65535 shows that nothing was worked out.
    Creature::setSpeedFormula(1, 1, 1);
    m_creature->setSpeed(5);
    EXPECT_EQ(m_creature->getFormulaSpeed(), 65535);
}

TEST_F(CreatureTest, TimedSquaresHideAfterTheFirstCallsDuration)
{
    // Codes up to 215 count steps of 51 in base 6: 43 is 36 + 6 + 1, one step in each channel, and
    // 215 is five steps in each. Code 0 shares the colour of 1, and 216 is past the end.
    const struct
    {
        uint8_t code;
        Color color;
    } colors[] = {{0, Color(0, 0, 51)},
                  {1, Color(0, 0, 51)},
                  {215, Color(255, 255, 255)},
                  {43, Color(51, 51, 51)},
                  {216, Color::alpha}};
    for (const auto& [code, color] : colors) {
        m_creature->addTimedSquare(code);
        EXPECT_EQ(m_creature->getTimedSquareColor(), color) << int(code);
    }
    EXPECT_TRUE(m_creature->isTimedSquareVisible());
    setClock(1'000'600);
    g_dispatcher.poll();
    // A second call while the square shows does not put off its hiding: 400 later it is gone.
    m_creature->addTimedSquare(5);
    setClock(1'001'000);
    g_dispatcher.poll();
    EXPECT_FALSE(m_creature->isTimedSquareVisible());
    // A last poll, 1000 after the second call, runs whatever that call may have left queued.
    setClock(1'001'600);
    g_dispatcher.poll();

    m_creature->showStaticSquare(Color::red);
    EXPECT_TRUE(m_creature->isStaticSquareVisible());
    EXPECT_EQ(m_creature->getStaticSquareColor(), Color::red);
    m_creature->hideStaticSquare();
    EXPECT_FALSE(m_creature->isStaticSquareVisible());
}

TEST_F(CreatureTest, AShopNameIsCutOnACodePointBoundary)
{
    // The limit is 24 bytes. "Potions and runes for " takes 22, so one two-byte letter still fits.
    // After an "x" the letter would cover bytes 24 and 25, and the name ends at 23.
    const struct
    {
        std::string name;
        std::string kept;
    } cases[] = {
        {"Potions and runes for all", "Potions and runes for al"},
        {"Short", "Short"},
        {"Potions and runes for \xC3\xA4\xC3\xA4", "Potions and runes for \xC3\xA4"},
        // A letter across byte 24 goes whole.
        {"Potions and runes for x\xC3\xA4", "Potions and runes for x"},
        {"Potions and runes fo\xE2\x82\xAC\xE2\x82\xAC", "Potions and runes fo\xE2\x82\xAC"},
        {"", ""},
    };
    for (const auto& [name, kept] : cases) {
        m_creature->setShopName(name);
        EXPECT_EQ(m_creature->getShopName(), kept) << name;
    }
}
