// The creature model: its look, its state as the server reports it, the
// script events each change raises, the server's speed formula, and what
// its information display shows.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/app/event_dispatcher.h"
#include "game/map/tile.h"
#include "game/world/creature.h"
#include "game/world/creature_test_support.h"
#include "game/world/static_text.h"
#include "graphics/image_test_support.h"
#include "graphics/platform_window.h"
#include "graphics/texture_manager.h"

namespace {

using testsupport::CreatureTest;
using testsupport::kItemLook;
using testsupport::kLitLook;
using testsupport::kLook;
using testsupport::kMountLook;
using testsupport::TypeBuilder;

} // namespace

// Health and mana start at 101, one above full, so that even a first report of 100 is a change.
// HealthBandsAndDeath relies on this when it expects the event "100 101".
TEST_F(CreatureTest, ANewCreatureIsUnknownAndUnhurt)
{
    EXPECT_EQ(m_creature->getHealthPercent(), 101);
    EXPECT_EQ(m_creature->getManaPercent(), 101);
    EXPECT_EQ(m_creature->getType(), 255);
    EXPECT_EQ(m_creature->getDirection(), Crv::South);
    EXPECT_EQ(m_creature->getOutfit().getCategory(), ThingInvalidCategory);
    EXPECT_EQ(m_creature->getThingType(), nullptr);
    EXPECT_FALSE(m_creature->hasLight());
    // The test calls the hook itself. The recorded event is the bare name, since the hook passes
    // no arguments.
    m_creature->onCreate();
    EXPECT_EQ(events(), "onCreate");
}

// Each setter that is called twice with one value must raise a single event. The string compared
// further down also fixes the order of events and their arguments.
TEST_F(CreatureTest, SettersRaiseTheirEventsOnChangesOnly)
{
    m_creature->setName("Rat");
    m_creature->setName("Rat");
    m_creature->setName("Cave Rat");
    m_creature->setBaseSpeed(220);
    m_creature->setSpeed(220);
    m_creature->setSpeed(220);
    m_creature->setType(1);
    m_creature->setSkull(2);
    m_creature->setShield(3);
    m_creature->setIcon(4);
    m_creature->setEmblem(5);
    m_creature->setEmblem(5);
    // Name and speed events carry the new value and then the old one, the others just the new one.
    // The blank before the first comma is the old name, an empty string, joined on after "Rat".
    EXPECT_EQ(events(), "onChangeName Rat ,onChangeName Cave Rat Rat,onBaseSpeedChange 220 0,onSpeedChange 220 0,"
                        "onTypeChange 1,onSkullChange 2,onShieldChange 3,onIconChange 4,onEmblemChange 5");
    EXPECT_EQ(m_creature->getName(), "Cave Rat");
}

TEST_F(CreatureTest, HealthBandsAndDeath)
{
    m_creature->setHealthPercent(100);
    // Reading the events also empties the list, so the next check sees only what a health of 0
    // raises: the change first, then the death.
    EXPECT_EQ(events(), "onHealthPercentChange 100 101");
    m_creature->setHealthPercent(0);
    EXPECT_EQ(events(), "onHealthPercentChange 0 100,onDeath");
    EXPECT_TRUE(m_creature->isDead());

    // Both ends of each colour band are listed, so a limit that moves by one percent fails a row.
    // For example 93 still has the colour of 100, while 92 has the next one.
    const struct
    {
        uint8_t percent;
        Color color;
    } bands[] = {{100, Color(0, 188, 0)},  {93, Color(0, 188, 0)},   {92, Color(80, 161, 80)}, {61, Color(80, 161, 80)},
                 {60, Color(161, 161, 0)}, {31, Color(161, 161, 0)}, {30, Color(191, 10, 10)}, {9, Color(191, 10, 10)},
                 {8, Color(145, 15, 15)},  {4, Color(145, 15, 15)},  {3, Color(133, 12, 12)},  {0, Color(133, 12, 12)}};
    for (const auto& [percent, color] : bands) {
        // Starts each row from 0, or from 1 when the row itself is 0, so that setting the row's
        // percentage is a change. Without this, 93 would follow 100 and pass on the colour the row
        // before had left. The cast is needed because the conditional expression is an int.
        m_creature->setHealthPercent(uint8_t(percent == 0 ? 1 : 0));
        m_creature->setHealthPercent(percent);
        EXPECT_EQ(m_creature->getInformationColor(), color) << int(percent);
    }
}

TEST_F(CreatureTest, AnOutfitIsStoredWithItsCategoryAndTypeOrRefused)
{
    // look() leaves the category invalid here, so the creature has to work it out: a nonzero id
    // makes it a creature look. The event gives the new outfit before the old one, each as
    // type/auxType/wings.
    m_creature->setOutfit(look(kLook));
    EXPECT_EQ(m_creature->getOutfit().getCategory(), ThingCategoryCreature);
    EXPECT_EQ(m_creature->getThingType()->getId(), kLook);
    EXPECT_EQ(events(), "onOutfitChange 128/0/nil 0/0/nil");
    // The same look with its category spelled out equals what was stored, so it is no change and
    // raises nothing.
    m_creature->setOutfit(look(kLook, 0, ThingCategoryCreature));
    EXPECT_EQ(events(), "");

    // With an id of 0 and an aux id set, the category worked out is the item one, and the thing
    // type is looked up there.
    m_creature->setOutfit(look(0, kItemLook));
    EXPECT_EQ(m_creature->getOutfit().getCategory(), ThingCategoryItem);
    EXPECT_EQ(m_creature->getThingType()->getCategory(), ThingCategoryItem);
    EXPECT_EQ(events(), "onOutfitChange 0/7/nil 128/0/nil");

    // A type that does not exist keeps the outfit worn and raises nothing.
    m_creature->setOutfit(look(999, 0, ThingCategoryCreature));
    EXPECT_EQ(m_creature->getOutfit().getAuxId(), kItemLook);
    EXPECT_EQ(events(), "");

    Outfit mounted = look(kLook);
    mounted.setMount(kMountLook);
    // The second argument false stores the outfit without raising the event, which the empty list
    // at the end of this test confirms.
    m_creature->setOutfit(mounted, false);
    EXPECT_EQ(m_creature->getMountThingType()->getId(), kMountLook);
    // Being mounted is not enough for the second z pattern. SetUp gives two z patterns to
    // kMountLook alone, so kLook stays at 0 even with a mount, while kMountLook ridden on kLook
    // gives 1.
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
    // With this feature on, the outfit handed to scripts has a wings field, so the recorder writes
    // 0 where the tests without it see nil.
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
    // The event already shows 0 wings and not the 3 that was asked for, so the extras are dropped
    // before the scripts hear of the outfit.
    EXPECT_EQ(events(), "onOutfitChange 128/0/0 0/0/0");
}

TEST_F(CreatureTest, InvisibilityLightAndHiding)
{
    m_creature->setOutfit(look(0, 13, ThingCategoryEffect), false);
    // Registers effect 13. The call before it names a type that does not exist yet and nothing is
    // checked after it; the same call repeated below finds the type and makes the creature
    // invisible.
    TypeBuilder(ThingCategoryEffect, 13);
    m_creature->setOutfit(look(0, 13, ThingCategoryEffect), false);
    EXPECT_TRUE(m_creature->isInvisible());
    EXPECT_FALSE(m_creature->canBeSeen());

    // The light of 4 comes from the type, as SetUp built it. A light set on the creature takes its
    // place.
    m_creature->setOutfit(look(kLitLook), false);
    EXPECT_TRUE(m_creature->hasLight());
    EXPECT_EQ(m_creature->getLight().intensity, 4);
    m_creature->setLight({6, 30});
    EXPECT_EQ(m_creature->getLight().intensity, 6);
    // A light whose second value is 0 counts as none of the creature's own, so the type's 4
    // returns although 6 is the larger intensity.
    m_creature->setLight({6, 0});
    EXPECT_EQ(m_creature->getLight().intensity, 4);

    m_creature->setType(Creature::kHiddenType);
    EXPECT_TRUE(m_creature->isHidden());
    EXPECT_FALSE(m_creature->canShoot(0));
}

// The formula speed is floor(a * ln(speed + b) + c + 0.5), held between 1 and 65535. It is worked
// out when a speed is set, so each part of this test sets its formula first and then a speed that
// differs from the last.
TEST_F(CreatureTest, TheSpeedFormulaIsGuardedAgainstTheServer)
{
    g_game.enableFeature(36);
    m_creature->setSpeed(200);
    // No formula has been set yet, as TearDown resets the shared coefficients to zero, and the
    // value stays 0, meaning not computed.
    EXPECT_EQ(m_creature->getFormulaSpeed(), 0);

    Creature::setSpeedFormula(857.36, 261.29, -4795.01);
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
    // Here the logarithm is taken of 100 - 300, a negative number, so the result is not a number.
    // It must come out as 1 and never reach the conversion to an integer.
    Creature::setSpeedFormula(1, -300, 1);
    m_creature->setSpeed(100);
    EXPECT_EQ(m_creature->getFormulaSpeed(), 1);
    // 100000 * ln(60001) + 1 is about 1.1 million, far more than 16 bits hold, so the result stops
    // at 65535 instead of wrapping.
    Creature::setSpeedFormula(100000, 1, 1);
    m_creature->setSpeed(60000);
    EXPECT_EQ(m_creature->getFormulaSpeed(), 65535);

    // Coefficients that are not finite are refused; the last ones stay.
    Creature::setSpeedFormula(std::numeric_limits<double>::quiet_NaN(), 1, 1);
    Creature::setSpeedFormula(1, std::numeric_limits<double>::infinity(), 1);
    // One more than the last speed, so the call is a change and not a repeat. The formula still in
    // force again goes past the limit.
    m_creature->setSpeed(60001);
    EXPECT_EQ(m_creature->getFormulaSpeed(), 65535);

    // Without the feature the formula speed keeps its last value.
    g_game.disableFeature(36);
    Creature::setSpeedFormula(1, 1, 1);
    // If the formula still ran, this would give floor(ln(6) + 1 + 0.5) = 3, so an unchanged 65535
    // shows that it did not.
    m_creature->setSpeed(5);
    EXPECT_EQ(m_creature->getFormulaSpeed(), 65535);
}

TEST_F(CreatureTest, TimedSquaresHideAfterTheFirstCallsDuration)
{
    // The rows fit a code read as three base 6 digits, each times 51: 43 is 1, 1, 1 and gives 51
    // three times, 215 is 5, 5, 5 and gives 255. Code 0 shares the colour of code 1, and 216, past
    // the last three-digit code, gives Color::alpha.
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
    // This call comes 600 ms after the first ones and does not extend the square. At 1000 ms it is
    // hidden, though this call is then just 400 ms old.
    m_creature->addTimedSquare(5);
    setClock(1'001'000);
    g_dispatcher.poll();
    EXPECT_FALSE(m_creature->isTimedSquareVisible());
    // Moves on to 1000 ms after the second call, so that anything it left pending runs inside the
    // test.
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
    // The limit is 24 bytes, not letters. "Potions and runes for " takes 22, so one two-byte
    // letter still fits and a second does not. After "x" the letter would take bytes 24 and 25,
    // which leaves 23. In the last long row 20 bytes and one three-byte sign make 23, and another
    // sign would end at 26.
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

// ---- what the information display shows --------------------------------------

namespace {

// Adds a resource directory of generated images and a running texture manager to the creature
// fixture, so that the setters can load real files under "/marks/".
class CreatureMarksTest : public CreatureTest
{
protected:
    void SetUp() override
    {
        CreatureTest::SetUp();
        // PhysFS is one per process and must not be initialised twice, so a library that is
        // already up is used as it is.
        if (!PHYSFS_isInit())
            g_resources.init(nullptr);
        // A failed assertion here ends SetUp, and the test body is then skipped, but TearDown
        // still runs.
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.path().string()));
        g_textures.init();
        // The list takes its element type from the first entry, which is why that one alone spells
        // out std::pair. Each image has a side length of its own.
        for (const auto& [name, side] : {std::pair{"skull", 11},
                                         {"shield", 12},
                                         {"emblem", 13},
                                         {"type", 14},
                                         {"icon", 15},
                                         {"typing", 16},
                                         {"atlas", 64}})
            writePng(std::string("marks/") + name + ".png", side);
    }
    void TearDown() override
    {
        // Ends what blinking a test started.
        m_creature->setShield(0);
        m_creature->setShieldTexture("", false);
        // Later than any time the tests use, so a blink tick still pending is due now. It has to
        // run before the textures and the script engine are stopped, and with the shield at 0 it
        // ends the cycle instead of going on.
        setClock(2'000'000);
        g_dispatcher.poll();
        g_textures.terminate();
        g_resources.terminate();
        CreatureTest::TearDown();
    }

    // Writes an opaque square of a single colour. The name is relative to m_dir, which is the
    // resource root, so "marks/skull.png" is loaded as "/marks/skull.png".
    void writePng(const std::string& name, int side)
    {
        testsupport::writeFileMakingParents(
            m_dir / name, imagetest::encodeRgba(side, side, imagetest::filled(side, side, {9, 9, 9, 255})));
    }

    // The texture manager's one texture of the file.
    static TexturePtr image(const std::string& name) { return g_textures.getTexture("/marks/" + name + ".png", false); }

    // The shield's phase at each of the times, in ms after the start.
    std::string shieldPhases(std::initializer_list<int> times)
    {
        std::string phases;
        for (const int time : times) {
            // The clock moves before the poll, so a tick due at exactly this time has run when the
            // phase is read. That is why 499 can read as shown and 500 as hidden.
            setClock(1'000'000 + time);
            g_dispatcher.poll();
            phases += m_creature->isShieldShown() ? '1' : '0';
        }
        return phases;
    }

    // As a member it is destroyed after TearDown has run, so the directory outlasts the resource
    // system that reads from it.
    testsupport::TempDir m_dir{"corvanth-creature-marks"};
};

} // namespace

TEST_F(CreatureMarksTest, EachSetterLoadsItsImage)
{
    m_creature->setSkullTexture("/marks/skull.png");
    m_creature->setShieldTexture("/marks/shield.png", false);
    m_creature->setEmblemTexture("/marks/emblem.png");
    m_creature->setTypeTexture("/marks/type.png");
    m_creature->setIconTexture("/marks/icon.png");
    // If the skull failed to load, both sides of the next comparison would be null and equal, so
    // this has to stop the test first.
    ASSERT_NE(image("skull"), nullptr);
    // Pointers are compared, not pixels. This works because the texture manager returns the same
    // object for the same path.
    EXPECT_EQ(m_creature->getSkullTexture(), image("skull"));
    EXPECT_EQ(m_creature->getShieldTexture(), image("shield"));
    EXPECT_EQ(m_creature->getEmblemTexture(), image("emblem"));
    EXPECT_EQ(m_creature->getTypeTexture(), image("type"));
    EXPECT_EQ(m_creature->getIconTexture(), image("icon"));

    // A path that names no image replaces the image with none.
    m_creature->setSkullTexture("/marks/none.png");
    m_creature->setEmblemTexture("");
    EXPECT_EQ(m_creature->getSkullTexture(), nullptr);
    EXPECT_EQ(m_creature->getEmblemTexture(), nullptr);
}

TEST_F(CreatureMarksTest, TheTypingIconIsTheConfiguredOneUntilTheScriptsPickOne)
{
    // The creature was built before this line, so the configured icon must be looked up when it is
    // asked for and not kept from construction.
    g_gameConfig.setTypingIcon("/marks/typing.png");
    EXPECT_EQ(m_creature->getTypingIconTexture(), image("typing"));
    m_creature->setTypingIconTexture("/marks/none.png");
    EXPECT_EQ(m_creature->getTypingIconTexture(), nullptr) << "the configured icon does not come back";
    m_creature->setTypingIconTexture("/marks/icon.png");
    EXPECT_EQ(m_creature->getTypingIconTexture(), image("icon"));
}

TEST_F(CreatureMarksTest, AShieldBlinksOnePeriodOnAndOneOff)
{
    m_creature->setShield(3);
    // Throws away the event raised by setting the shield.
    events();
    m_creature->setShieldTexture("/marks/shield.png", true);
    EXPECT_TRUE(m_creature->isShieldBlinking());
    // The period is 500 ms: shown up to 499, hidden from 500 to 999, shown again from 1000 and
    // hidden at 1500.
    EXPECT_EQ(shieldPhases({499, 500, 999, 1000, 1500}), "10010");
    // Asked again while blinking: shown at once, no second cycle.
    m_creature->setShieldTexture("/marks/shield.png", true);
    // The clock stands at 1500 when blinking is asked for again, so a second cycle would also tick
    // at 2000. Two flips would then leave the shield shown, where the expected phase is 0.
    EXPECT_EQ(shieldPhases({1600, 2000, 2250, 2500}), "1001");
    // Stopped: the next tick shows the shield and ends the cycle.
    m_creature->setShieldTexture("/marks/shield.png", false);
    EXPECT_EQ(shieldPhases({2600, 3000, 3500, 4000}), "1111");

    // A shield that goes while blinking ends the cycle where it stands.
    g_gameConfig.setShieldBlinkTicks(200);
    m_creature->setShieldTexture("/marks/shield.png", true);
    EXPECT_EQ(shieldPhases({4200}), "0");
    m_creature->setShield(0);
    // The tick at 4400 finds no shield, leaves it shown and starts no other, so the later times
    // read the same.
    EXPECT_EQ(shieldPhases({4400, 4600, 5000}), "111");
}

TEST_F(CreatureMarksTest, BlinkingStoppedAndAskedAgainWithinAPeriodKeepsOneCycle)
{
    m_creature->setShield(3);
    m_creature->setShieldTexture("/marks/shield.png", true);
    setClock(1'000'100);
    m_creature->setShieldTexture("/marks/shield.png", false);
    setClock(1'000'200);
    m_creature->setShieldTexture("/marks/shield.png", true);
    // The first cycle's ticks at 500, 1000 and 1500 are the only ones. A second cycle begun at 200
    // would tick at 700 and 1200 as well, and 700 would read as shown.
    EXPECT_EQ(shieldPhases({499, 500, 700, 999, 1000, 1200, 1500}), "1000110");
}

TEST_F(CreatureMarksTest, AShieldThatGoesMidCycleEndsItShownAndBlinksAgainWhenAsked)
{
    // The times are milliseconds after the clock's start, and untilEnd holds the phases read from
    // the first tick to the one after the shield went. In the first row these are 0 at 500, 1 at
    // 1000 and 1 at 1500.
    const struct
    {
        const char* phase;
        int start;
        int goneAt;
        std::string untilEnd;
    } cases[] = {
        // Gone while shown: the tick that would hide it ends the cycle.
        {"shown", 0, 1200, "011"},
        {"hidden", 10'000, 10'700, "01"},
    };
    for (const auto& [phase, start, goneAt, untilEnd] : cases) {
        SCOPED_TRACE(phase);
        setClock(1'000'000 + start);
        m_creature->setShield(3);
        m_creature->setShieldTexture("/marks/shield.png", true);
        std::string phases = shieldPhases({start + 500});
        // The reading at 1000 is taken only if the shield is still there by then. In the second
        // row it goes at 700, so that row has one phase fewer.
        if (goneAt - start > 1000)
            phases += shieldPhases({start + 1000});
        // The clock is set without a poll, so the shield goes between two ticks and the cycle
        // learns of it at its next one.
        setClock(1'000'000 + goneAt);
        m_creature->setShield(0);
        EXPECT_EQ(phases + shieldPhases({start + 1500}), untilEnd);
        EXPECT_FALSE(m_creature->isShieldBlinking());
        EXPECT_EQ(shieldPhases({start + 2000, start + 2500}), "11") << "the cycle ended";

        // Back, and asked to blink: a cycle of its own.
        m_creature->setShield(3);
        m_creature->setShieldTexture("/marks/shield.png", true);
        EXPECT_TRUE(m_creature->isShieldBlinking());
        // The new cycle counts from the last reading, at start + 2500, so its first tick hides the
        // shield at start + 3000.
        EXPECT_EQ(shieldPhases({start + 2999, start + 3000, start + 3500}), "101");
        m_creature->setShieldTexture("/marks/shield.png", false);
        // Runs the tick that ends the stopped cycle, so that the next row begins with none
        // pending. The phase returned does not matter.
        shieldPhases({start + 4000});
    }
}

TEST_F(CreatureMarksTest, ABlinkingCreatureIsReleasedOnceItLeavesTheMap)
{
    g_map.init();
    // A creature of the test's own is needed, because the fixture holds m_creature until the test
    // is over and that one could not expire.
    auto blinking = std::make_shared<Creature>();
    const std::weak_ptr<Creature> weak = blinking;
    blinking->setId(9);
    blinking->setShield(3);
    blinking->setShieldTexture("/marks/shield.png", true);
    g_map.addCreature(blinking);
    g_map.addThing(blinking, Position(100, 100, 7));
    // Called for its clock and its poll. The string it returns describes m_creature, not this
    // creature.
    shieldPhases({500});
    EXPECT_FALSE(blinking->isShieldShown()) << "it blinks on the map";

    // The server's removal: off its tile, forgotten by id.
    g_map.removeThing(blinking);
    g_map.removeCreatureById(9);
    blinking.reset();
    // The test's own pointer is gone, but the blink cycle may still hold the creature. These ticks
    // let it notice that the creature has left the map and let go.
    shieldPhases({1000, 1500});
    // What its events pushed to the scripts goes with their garbage.
    testsupport::runLua("collectgarbage()");
    EXPECT_TRUE(weak.expired());
    g_map.clean();
    g_window.keyListeners.pop_back();
}

TEST_F(CreatureMarksTest, StatusIconsRaiseOneEventEachAndDropTheirImages)
{
    EXPECT_TRUE(m_creature->getIcons().empty());
    // There is no render data until the first image is set, so a caller has to check for null.
    EXPECT_EQ(m_creature->getIconRenderData(), nullptr);
    m_creature->setIconsTexture("/marks/atlas.png", Rect(16, 0, 16, 16), 4);
    ASSERT_NE(m_creature->getIconRenderData(), nullptr);
    EXPECT_EQ(m_creature->getIconRenderData()->atlasGroups.size(), 1u);

    // Setting the icons also empties the atlas groups, so the images must be set after the icons
    // they belong to. The render data itself stays.
    m_creature->setIcons({{1, 0, 0}, {7, 2, 300}});
    EXPECT_EQ(events(), "onIconsChange 1 0 0,onIconsChange 7 2 300");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(m_creature->getIcons(), (std::vector<Creature::Icon>{{1, 0, 0}, {7, 2, 300}}));
    EXPECT_TRUE(m_creature->getIconRenderData()->atlasGroups.empty()) << "the earlier images went";
    // The clip is kept as given, though it lies outside the 64 pixel atlas, and a count of 300
    // shows that more than one byte is kept.
    m_creature->setIconsTexture("/marks/atlas.png", Rect(112, 0, 16, 16), 300);
    const auto& groups = m_creature->getIconRenderData()->atlasGroups;
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].clip, Rect(112, 0, 16, 16));
    EXPECT_EQ(groups[0].count, 300);
    EXPECT_EQ(groups[0].texture, image("atlas"));

    m_creature->setIcons({});
    EXPECT_TRUE(m_creature->getIcons().empty());
    EXPECT_TRUE(m_creature->getIconRenderData()->atlasGroups.empty());
}

TEST_F(CreatureMarksTest, SpeechTextAndTyping)
{
    EXPECT_EQ(m_creature->getText(), "");
    EXPECT_EQ(m_creature->getStaticText(), nullptr);
    m_creature->setText("Hello there", Color::red);
    // Holds on to the text object, so that after clearText the test can tell an emptied object
    // from a new one.
    const StaticTextPtr text = m_creature->getStaticText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(m_creature->getText(), "Hello there");
    EXPECT_EQ(text->getColor(), Color::red);
    m_creature->clearText();
    EXPECT_EQ(m_creature->getStaticText(), text) << "one text for the creature's life";
    EXPECT_EQ(m_creature->getText(), "");
    EXPECT_EQ(text->getColor(), Color::white);

    m_creature->setTyping(true);
    m_creature->sendTyping();
    // Sending the typing state must leave the flag as it was set.
    EXPECT_TRUE(m_creature->getTyping());

    // No shader has that name: no mount shader.
    m_creature->setMountShader("Mount - Glow");
    // The mount shader is kept as an id, where 0 means none, while the name shader below is read
    // back by its name.
    EXPECT_EQ(m_creature->getMountShaderId(), 0);
    m_creature->setNameShader("Name - Gold");
    EXPECT_EQ(m_creature->getNameShader(), "Name - Gold");
}
