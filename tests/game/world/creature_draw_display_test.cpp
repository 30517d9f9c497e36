// Creatures drawn through the real draw pools on a display: the squares
// around them at pool scales, which addon patterns and colour masks an
// outfit draws, the mount under the rider, the marked pass, who is not drawn
// at all, the bounce's lift, and the light a creature adds. The outfit's
// patterns are told apart by their colours, read back from the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <future>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "asset_fixtures/legacy_writer.h"
#include "core/app/application.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "game/assets/sprite_manager.h"
#include "game/client.h"
#include "game/creature_draw_test_support.h"
#include "game/map/light_view.h"
#include "game/map/map.h"
#include "game/map/map_view.h"
#include "game/map_test_support.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/ui/ui_map.h"
#include "game/world/item.h"
#include "game/world/local_player.h"
#include "game/world/monster.h"
#include "game/world/npc.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/draw_pool_queue_support.h"
#include "graphics/graphics.h"
#include "graphics/mouse.h"
#include "graphics/painter.h"
#include "graphics/platform_window.h"
#include "graphics/png_codec.h"
#include "graphics/shader_manager.h"
#include "script/lua_test_support.h"
#include "ui/ui_manager.h"

#include <GL/glew.h>

namespace {

using drawpooltest::Rgb;
using testsupport::TypeBuilder;

// Draws creatures, their lights, their bars and a whole map widget through the real pools, and
// checks queued objects, pixels and shader state. A base fixture supplies solid-colour looks and a
// manual clock. One derived fixture resets the information scale, and another builds a small map
// with a widget and runs the frame steps of the game layer. Changes posted to a dispatcher show
// only after it is polled, and a screen shows a pool's new content only after the pool was built
// and the screen drawn.
constexpr Size kScreen(128, 96);
constexpr uint16_t kAddonLook = 10;
constexpr uint16_t kMaskedLook = 11;
constexpr uint16_t kPlainLook = 12;
constexpr uint16_t kMountLook = 13;
// Red in each direction, so a pixel test finds the creature whichever way it turns while it walks.
constexpr uint16_t kWalkerLook = 14;
// The same number as the mount's look, without a clash: this one is registered in the effect
// category and types are looked up by category and number.
constexpr uint16_t kInvisible = 13;
const Rgb kGrey{90, 90, 90};
const Rgb kRed{255, 0, 0};
const Rgb kBlue{0, 0, 255};

using creaturedrawtest::drawInMap;
using creaturedrawtest::dressed;
using creaturedrawtest::Quad;
using creaturedrawtest::quads;
using creaturedrawtest::sortedByCorner;
using creaturedrawtest::viewInfo;

// Shared by the tests below and by two derived fixtures. It changes global managers, so its
// TearDown has to undo them for whatever test comes next.
class CreatureDrawDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    // Lua and the class registrations come before any creature is made, and the sprites before the
    // types that name them.
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_lua.start();
        testsupport::registerCreatureClasses();
        // A class is registered after the one it derives from: Player needs Creature, and
        // LocalPlayer needs Player.
        g_lua.registerClass<Player, Creature>();
        g_lua.registerClass<LocalPlayer, Player>();
        g_lua.registerClass<Npc, Creature>();
        g_lua.registerClass<Monster, Creature>();
        setClock(1'000'000);
        m_screen = std::make_unique<drawpooltest::Screen>(kScreen);
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreen);
        const std::vector<std::vector<uint8_t>> sprites = {fixtures::solidSprite({90, 90, 90, 255}),
                                                           fixtures::solidSprite({255, 0, 0, 255}),
                                                           fixtures::solidSprite({0, 0, 255, 255})};
        testsupport::writeFile(m_dir.path() / "creatures.spr",
                               fixtures::encodeSpr(sprites, fixtures::LegacyFormat::forVersion(860), 1));
        // If loading fails, SetUp ends here and the test body is skipped, while TearDown still
        // runs.
        ASSERT_TRUE(g_sprites.loadSpr("/creatures"));
        g_things.init();
        g_map.init();
        // Four directions; y pattern 0 grey, 1 red (first addon), 2 blue (second addon).
        addType(ThingCategoryCreature, kAddonLook, 4, 3, 1, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3});
        // Two layers: sprite 1 is the body and sprite 2 its colour mask.
        addType(ThingCategoryCreature, kMaskedLook, 1, 1, 2, {1, 2});
        addType(ThingCategoryCreature, kPlainLook, 1, 1, 1, {1});
        addType(ThingCategoryCreature, kMountLook, 1, 1, 1, {2});
        // Red in each of the four directions.
        addType(ThingCategoryCreature, kWalkerLook, 4, 1, 1, {2, 2, 2, 2});
        addType(ThingCategoryEffect, kInvisible, 1, 1, 1, {3});
    }

    // The version, the local player and the configuration are globals that tests here set freely;
    // resetting them in one place means a test that stops early leaves nothing behind.
    void TearDown() override
    {
        g_map.terminate();
        g_things.terminate();
        g_game.setClientVersion(0);
        g_game.setLocalPlayer(nullptr);
        g_gameConfig = GameConfig{};
        g_sprites.unload();
        m_screen.reset();
        m_lua.stop();
        DrawPoolManagerFixture::TearDown();
    }

    // The list must hold px * py * layers sprites, with the x pattern running fastest: the addon
    // look has 4 * 3 * 1 = 12, in three runs of four, one run for each y pattern.
    static void addType(ThingCategory category, uint16_t id, uint8_t px, uint8_t py, uint8_t layers,
                        std::vector<uint32_t> sprites)
    {
        const ThingTypePtr type = TypeBuilder(category, id).type();
        type->setPatterns(px, py, 1);
        type->setLayers(layers);
        type->setAnimationPhasesCount(1);
        type->setSprites(std::move(sprites));
        type->resizeTextureSlots(1);
    }

    // Converts to the microseconds of the source and lets g_clock take the new time in; without
    // the update the engine would go on with the old one.
    void setClock(int64_t millis)
    {
        m_time.set(millis * 1000);
        g_clock.update();
    }

    // Builds the interface pool and draws it at once. A look of 32 pixels at the default corner
    // covers 32 to 63 both ways, so the tests read the pixel at (40, 40).
    void drawOnScreen(Creature& creature, const Point& at = Point(32, 32))
    {
        g_drawPool.preDraw(DrawPoolType::Foreground, [&] { creature.draw(at, true, nullptr); });
        m_screen->draw();
    }

    std::unique_ptr<drawpooltest::Screen> m_screen;
    // Has to outlive the scope declared after it, which refers to it; the reverse order of
    // destruction takes care of that.
    stdext::ManualTimeSource m_time{0};
    stdext::ScopedTimeSource m_scope{m_time};

private:
    testsupport::LuaEngineSession m_lua;
};

// A light view that keeps what it was given.
class RecordingLightView : public LightView
{
public:
    // Keeps the three arguments of a call together and in call order, so a test can check the
    // number of lights as well as each one.
    void addLightSource(const Point& point, const Light& light, float brightness) override
    {
        sources.push_back({point, light, brightness});
    }
    struct Source
    {
        Point point;
        Light light;
        float brightness;
    };
    std::vector<Source> sources;
};

} // namespace

// Compares the box around the outline and the thickness of one side, since both must grow with the
// scale.
TEST_F(CreatureDrawDisplayTest, SquaresFollowThePoolScale)
{
    struct Case
    {
        float scale;
        bool timed;
        Quad outline;
        int lineWidth;
    };
    // A timed square lies two pixels inside the tile and a static one on its edge, both with lines
    // two pixels wide. Scale 2 doubles all of it: 2 to 30 becomes 4 to 60, and the lines become 4.
    const std::vector<Case> cases = {
        {1.0f, true, {2, 2, 30, 30}, 2},
        {2.0f, true, {4, 4, 60, 60}, 4},
        {1.0f, false, {0, 0, 32, 32}, 2},
        {2.0f, false, {0, 0, 64, 64}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.timed ? " timed" : " static"));
        auto creature = dressed(kPlainLook);
        if (c.timed)
            creature->addTimedSquare(1);
        else
            creature->showStaticSquare(Color(0, 255, 0));
        const auto& frame = drawInMap(*creature, c.scale);
        const std::vector<Quad> sides = quads(frame);
        // The outline's four sides come first in the frame and the creature's own rectangles after
        // them, so the next steps read indices 0 to 3 only.
        ASSERT_GE(sides.size(), 4u);
        // The outline's sides: the box they span and the top side's thickness.
        Quad box{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
        // The box starts inside out, with huge minimums and tiny maximums, so the first side
        // already replaces all four values.
        for (size_t i = 0; i < 4; ++i) {
            box.left = std::min(box.left, sides[i].left);
            box.top = std::min(box.top, sides[i].top);
            box.right = std::max(box.right, sides[i].right);
            box.bottom = std::max(box.bottom, sides[i].bottom);
        }
        EXPECT_EQ(box, c.outline);
        EXPECT_EQ(sides[0].bottom - sides[0].top, c.lineWidth);
        g_dispatcher.poll();
    }
}

// Bit 0 adds y pattern 1 and bit 1 adds y pattern 2, over the body's pattern 0, which is drawn in
// any case. A value of 3 draws both, and the blue one is seen because it comes last.
TEST_F(CreatureDrawDisplayTest, AddonBitsChooseTheYPatternsDrawnOverTheBody)
{
    struct Case
    {
        uint8_t addons;
        Rgb shown;
    };
    // The last pattern drawn covers the ones before it.
    const std::vector<Case> cases = {{0, kGrey}, {1, kRed}, {2, kBlue}, {3, kBlue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.addons));
        auto creature = dressed(kAddonLook, c.addons);
        drawOnScreen(*creature);
        EXPECT_EQ(m_screen->at(40, 40), c.shown);
    }
}

TEST_F(CreatureDrawDisplayTest, ColourMasksNeedMoreThanOneLayer)
{
    struct Case
    {
        uint16_t look;
        bool drawColours;
        bool multiplied;
    };
    // Each of the last two cases takes one condition away: first the switch for outfit colours,
    // then the second layer that holds the mask.
    const std::vector<Case> cases = {
        {kMaskedLook, true, true},
        {kMaskedLook, false, false},
        {kPlainLook, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.look << " colours " << c.drawColours);
        auto creature = dressed(c.look);
        creature->setDrawOutfitColor(c.drawColours);
        const auto& frame = drawInMap(*creature, 1.0f);
        bool multiplied = false;
        // Looks for one drawn object in multiply mode, the blending that lays a mask's colour over
        // the body. Objects without coordinates draw nothing and do not count.
        for (const auto& object : frame)
            multiplied |= object.coords && object.state.compositionMode == CompositionMode::Multiply;
        EXPECT_EQ(multiplied, c.multiplied);
    }
}

// The mount is red and the rider grey, both in the same 32-pixel square, so the colour that
// remains on the screen tells which was drawn last.
TEST_F(CreatureDrawDisplayTest, AMountIsDrawnUnderItsRider)
{
    auto creature = dressed(kPlainLook);
    Outfit outfit = creature->getOutfit();
    outfit.setMount(kMountLook);
    creature->setOutfit(outfit, false);
    const auto& frame = drawInMap(*creature, 1.0f);
    const std::vector<Quad> drawn = quads(frame);
    // Rider and mount must both be queued; the pixel alone could not tell a covered mount from a
    // missing one.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], (Quad{0, 0, 32, 32}));
    drawOnScreen(*creature);
    EXPECT_EQ(m_screen->at(40, 40), kGrey) << "the rider covers the mount";
}

// Mark and highlight would both tint the creature through the same shader; with both set, only the
// red mark may be drawn.
TEST_F(CreatureDrawDisplayTest, AMarkedAndHighlightedCreatureGetsOnlyTheMarkedPass)
{
    auto creature = dressed(kPlainLook);
    creature->setMarkedColor(Color(255, 0, 0));
    creature->lua_setHighlight("blue");
    const auto& frame = drawInMap(*creature, 1.0f);
    // The pass is recognised by its shader program, compared as a pointer.
    const PainterShaderProgram* replace = g_painter->getReplaceColorShader().get();
    std::vector<uint32_t> tinted;
    for (const auto& object : frame) {
        // The alpha byte is forced to full on both sides of the comparison, so only red, green and
        // blue are checked.
        if (object.coords && object.state.shaderProgram == replace)
            tinted.push_back(object.state.color.rgba() | 0xff000000u);
    }
    ASSERT_EQ(tinted.size(), 1u);
    EXPECT_EQ(tinted[0], Color(255, 0, 0).rgba() | 0xff000000u);
}

// Tells drawn from not drawn by whether the frame holds rectangles at all.
TEST_F(CreatureDrawDisplayTest, WhoIsLeftOutOfDrawing)
{
    struct Case
    {
        const char* name;
        uint16_t version;
        uint8_t health;
        bool invisible;
        bool player;
        bool drawn;
    };
    // Version 1272 is the last that still draws a creature without health. The effect outfit hides
    // a plain creature, but not a player.
    const std::vector<Case> cases = {
        {"dead, up to 1272", 1272, 0, false, false, true},    {"dead, after 1272", 1273, 0, false, false, false},
        {"alive, after 1272", 1273, 1, false, false, true},   {"an invisible monster", 1098, 100, true, false, false},
        {"an invisible player", 1098, 100, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_gameConfig.setLastSupportedVersion(c.version);
        g_game.setClientVersion(c.version);
        std::shared_ptr<Creature> creature = c.player ? dressed<Player>(kPlainLook) : dressed(kPlainLook);
        // Invisibility is an outfit of the effect category with this auxiliary number, not a flag
        // on the creature.
        if (c.invisible) {
            Outfit outfit;
            outfit.setCategory(ThingCategoryEffect);
            outfit.setAuxId(kInvisible);
            creature->setOutfit(outfit, false);
        }
        creature->setHealthPercent(c.health);
        EXPECT_EQ(quads(drawInMap(*creature, 1.0f)).empty(), !c.drawn);
    }
}

// The lift is a static function of its arguments alone, so this test needs neither fixture nor
// clock.
TEST(CreatureBounceTest, TheLiftIsATriangleWaveAboveTheMinimum)
{
    struct Case
    {
        uint8_t minimum, height;
        uint16_t speed;
        int64_t millis;
        float scale;
        int lift;
    };
    const std::vector<Case> cases = {
        {0, 10, 1000, 0, 1.0f, 0},
        {0, 10, 1000, 10, 1.0f, 1},
        {0, 10, 1000, 100, 1.0f, 10},
        {0, 10, 1000, 110, 1.0f, 9},
        {0, 10, 1000, 190, 1.0f, 1},
        {0, 10, 1000, 200, 1.0f, 0},
        {3, 10, 1000, 100, 1.0f, 13},
        {0, 10, 1000, 100, 2.0f, 10},
        {0, 0, 1000, 100, 1.0f, 0},
        {0, 10, 0, 100, 1.0f, 0},
        // A scale that leaves the wave no pixel keeps the minimum alone.
        {4, 1, 1000, 100, 0.25f, 1},
        // Twenty hours on the clock, past where a float holds every millisecond.
        {0, 10, 1000, 72'000'020, 1.0f, 2},
        {0, 10, 1000, 72'000'045, 1.0f, 4},
    };
    // At speed 1000 a pixel takes 10 ms, so height 10 gives a cycle of 200 ms: 110 ms is one pixel
    // past the peak, lift 9. The minimum is added after scaling: 4 at scale 0.25 is 1. A height or
    // speed of zero gives no lift. 72'000'045 ms is 45 ms into a cycle, lift 4; near that size
    // neighbouring floats are 8 ms apart, so the remainder must be taken in whole numbers.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.minimum) << "/" << int(c.height) << "/" << c.speed << " at "
                                        << c.millis << " ms, scale " << c.scale);
        EXPECT_EQ(Creature::bounceLift(c.minimum, c.height, c.speed, c.millis, c.scale), c.lift);
    }
}

// Below floor 7 the local player shines with an intensity of at least 2, even when its own light
// is 0; other creatures get no such minimum.
TEST_F(CreatureDrawDisplayTest, TheLocalPlayerCarriesALightInTheDark)
{
    struct Case
    {
        const char* name;
        bool local;
        uint8_t floor;
        size_t sources;
        uint8_t intensity;
    };
    const std::vector<Case> cases = {
        {"the local player below the sea floor", true, 8, 1, 2},
        {"the local player in daylight", true, 7, 0, 0},
        {"another creature below the sea floor", false, 8, 0, 0},
    };
    const Light worldLight = g_map.getLight();
    // Full world light in all the cases, so the floor is what makes the difference here. The
    // former light is kept and put back at the end, as the map is a global.
    g_map.setLight({255, 215});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Creature> creature = c.local ? dressed<LocalPlayer>(kPlainLook) : dressed(kPlainLook);
        // An intensity of 0 means the creature has no light to give, so a recorded source can only
        // be the local player's minimum.
        creature->setLight({0, 100});
        creature->setPosition(Position(100, 100, c.floor));
        RecordingLightView light;
        g_drawPool.preDraw(DrawPoolType::Light, [&] { creature->drawLight(Point(64, 32), &light); });
        // Must hold before the first source is read below; the cases without a source leave the
        // loop there.
        ASSERT_EQ(light.sources.size(), c.sources);
        if (c.sources == 0)
            continue;
        EXPECT_EQ(light.sources[0].light.intensity, c.intensity);
        // The light sits in the middle of the 32-pixel square: (64, 32) plus 16 each way.
        EXPECT_EQ(light.sources[0].point, Point(80, 48));
    }
    g_map.setLight(worldLight);
}

namespace {

// The information of one creature drawn during a map pass, as the
// creature-information pool hands it over.
class CreatureInformationDisplayTest : public CreatureDrawDisplayTest
{
protected:
    // The scale belongs to the application and outlives the test, so it goes back to 1 even when a
    // test stopped early.
    void TearDown() override
    {
        g_app.setCreatureInformationScale(1.0f);
        CreatureDrawDisplayTest::TearDown();
    }

    // Draws one creature's information in a map pass and returns what the creature-information
    // pool made of it, as plain rectangles.
    static std::vector<Quad> informationOf(Creature& creature, const Point& dest, int flags)
    {
        return quads(creaturedrawtest::informationFrame(creature, dest, flags));
    }
};

// Both bits are used together in these tests; the mana flags below add to them, since mana rows
// appear only along with the health row.
constexpr int kHealth = MapView::DrawThings | MapView::DrawHealthBars;
constexpr int kHealthAndMana = kHealth | MapView::DrawManaBar;

} // namespace

// The frame is 31 by 4 pixels and leaves 29 by 2 inside its border of one pixel.
TEST_F(CreatureInformationDisplayTest, TheHealthFillIsTwentyNinePixelsAtFullHealth)
{
    struct Case
    {
        uint8_t health;
        std::vector<Quad> drawn;
    };
    // Anchor (240, 158): the bar spans 224 to 254 and 158 to 161.
    const std::vector<Case> cases = {
        {100, {{224, 158, 255, 162}, {225, 159, 254, 161}}},
        {50, {{224, 158, 255, 162}, {225, 159, 239, 161}}},
        {1, {{224, 158, 255, 162}}},
        // A dead creature shows no information at all.
        {0, {}},
        // A percent past 100 from the server still stops at the bar's frame.
        {255, {{224, 158, 255, 162}, {225, 159, 254, 161}}},
    };
    // The fill is 29 pixels times the percentage, cut to whole pixels: 50 gives 14.5 and so 225 to
    // 239, and 1 gives 0.29, for which no fill is queued. A value of 255 is held at the full 29.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.health));
        auto creature = dressed(kPlainLook);
        creature->setPosition(Position(100, 100, 7));
        creature->setHealthPercent(c.health);
        EXPECT_EQ(informationOf(*creature, Point(224, 160), kHealth), c.drawn);
    }
}

// Checks the first queued rectangle, the frame of the bar, for squares partly or wholly outside
// the view of 480 by 352.
TEST_F(CreatureInformationDisplayTest, InformationIsKeptInsideTheViewAtTheNormalScale)
{
    struct Case
    {
        const char* name;
        Point dest;
        float scale;
        Quad bar;
    };
    // The anchor is the square's corner plus 16 across and minus 2 down, divided by the scale, and
    // the bar starts 16 left of it. At scale 1 the right edge holds it at 480 - 31 = 449. At scale
    // 2, (460 + 16) / 2 - 16 gives 222, and the bar's end at 253 stays past 240, half the view's
    // width, as no edge holds it there.
    const std::vector<Case> cases = {
        {"inside", {224, 160}, 1.0f, {224, 158, 255, 162}},
        {"past the right edge", {460, 160}, 1.0f, {449, 158, 480, 162}},
        {"past the left edge", {-20, 160}, 1.0f, {0, 158, 31, 162}},
        // The name held at the top edge pushes the bar a gap under it.
        {"above the top", {224, -10}, 1.0f, {224, 12, 255, 16}},
        {"past the right edge, scaled", {460, 160}, 2.0f, {222, 79, 253, 83}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the drawing, because the anchor is divided by it during the map pass.
        g_app.setCreatureInformationScale(c.scale);
        auto creature = dressed(kPlainLook);
        creature->setPosition(Position(100, 100, 7));
        const std::vector<Quad> drawn = informationOf(*creature, c.dest, kHealth);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn[0], c.bar);
    }
}

// Scripts set the information scale to any number: one that takes the
// anchor past the pixels the rows are laid out in, or is no number, draws no
// information; a huge one draws it at the view's corner.
TEST_F(CreatureInformationDisplayTest, AScaleThatTakesTheAnchorOutOfRangeDrawsNothing)
{
    struct Case
    {
        float scale;
        bool drawn;
    };
    // Dividing by 0 or by 1e-30 gives a number no pixel coordinate can hold, and NaN makes the
    // whole anchor NaN. Dividing by 1e30 gives practically 0, which is still a valid place.
    for (const Case& c : {Case{0.0f, false}, Case{1e-30f, false}, Case{-1e-30f, false},
                          Case{std::numeric_limits<float>::quiet_NaN(), false}, Case{1e30f, true}}) {
        SCOPED_TRACE(c.scale);
        g_app.setCreatureInformationScale(c.scale);
        auto creature = dressed(kPlainLook);
        creature->setPosition(Position(100, 100, 7));
        const std::vector<Quad> drawn = informationOf(*creature, Point(224, 160), kHealth);
        // Put back before the check and the next case, so that one case's scale does not reach
        // another creature.
        g_app.setCreatureInformationScale(1.0f);
        EXPECT_EQ(!drawn.empty(), c.drawn);
    }
}

// Draws the local player with fixed amounts and varies only its vocation and the flags, so each
// case shows which rows these two choose.
TEST_F(CreatureInformationDisplayTest, TheLocalPlayersManaRowsHangUnderItsHealthRow)
{
    struct Case
    {
        const char* name;
        uint8_t vocation;
        int flags;
        std::vector<Quad> drawn;
    };
    // Rows of 4 pixels, each sharing its top line with the bottom of the one
    // above; fills of 100 % health, 50 % mana shield and 25 % mana.
    const Quad health{224, 158, 255, 162};
    // Fills start one pixel inside their row. Of 29 pixels, 50 percent is 14 (225 to 239) and 25
    // percent is 7 (225 to 232), both cut to whole pixels.
    const Quad healthFill{225, 159, 254, 161};
    const Quad shield{224, 161, 255, 165};
    const Quad shieldFill{225, 162, 239, 164};
    // Each row starts 3 pixels under the one above, so the mana row moves from 161 to 164 when a
    // shield row stands between.
    const Quad manaAfterShield{224, 164, 255, 168};
    const Quad manaFillAfterShield{225, 165, 232, 167};
    const Quad mana{224, 161, 255, 165};
    const Quad manaFill{225, 162, 232, 164};
    // The knight has the same shield amount as the mage but gets no shield row, so the vocation
    // decides. Without the health flag the mana flag draws nothing either.
    const std::vector<Case> cases = {
        {"a mage with a mana shield",
         3,
         kHealthAndMana,
         {health, healthFill, shield, shieldFill, manaAfterShield, manaFillAfterShield}},
        {"a knight", 1, kHealthAndMana, {health, healthFill, mana, manaFill}},
        {"without the health row", 3, MapView::DrawThings | MapView::DrawManaBar, {}},
        {"without the mana bit", 3, kHealth, {health, healthFill}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = dressed<LocalPlayer>(kPlainLook);
        // The mana rows belong to the local player, so the game has to know this object as such
        // while it is drawn. It is released again at the end of each case.
        g_game.setLocalPlayer(player);
        player->setVocation(c.vocation);
        player->setPosition(Position(100, 100, 7));
        player->setMana(25, 100);
        player->setManaShield(50, 100);
        // Sorted on both sides, because the pool groups rectangles by colour and not by row, so
        // their order in the frame says nothing about the layout.
        EXPECT_EQ(sortedByCorner(informationOf(*player, Point(224, 160), c.flags)), sortedByCorner(c.drawn));
        g_game.setLocalPlayer(nullptr);
    }
}

// The server may send more mana than the maximum; the share is held at 1, so 5000 of 100 fills the
// same 29 pixels as 100 of 100.
TEST_F(CreatureInformationDisplayTest, AManaAboveItsMaximumFillsTheRowAndNoFurther)
{
    struct Case
    {
        uint32_t mana, maxMana;
        Quad manaFill;
    };
    const std::vector<Case> cases = {
        {5000, 100, {225, 162, 254, 164}},
        {100, 100, {225, 162, 254, 164}},
        {0, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mana << "/" << c.maxMana);
        auto player = dressed<LocalPlayer>(kPlainLook);
        g_game.setLocalPlayer(player);
        // A vocation without a shield row, which puts the mana row directly under the health row
        // at 161.
        player->setVocation(1);
        player->setPosition(Position(100, 100, 7));
        player->setMana(c.mana, c.maxMana);
        const std::vector<Quad> drawn = informationOf(*player, Point(224, 160), kHealthAndMana);
        g_game.setLocalPlayer(nullptr);
        std::vector<Quad> expected = {{224, 158, 255, 162}, {225, 159, 254, 161}, {224, 161, 255, 165}};
        // A case with an empty rectangle expects no fill at all, not one of zero width.
        if (c.manaFill.right > c.manaFill.left)
            expected.push_back(c.manaFill);
        EXPECT_EQ(sortedByCorner(drawn), sortedByCorner(expected));
    }
}

// Varies the version and the colour feature separately: the version decides whether there is a
// row, the feature only its colour.
TEST_F(CreatureInformationDisplayTest, NpcsLoseTheirHealthRowAfterVersion1099)
{
    struct Case
    {
        uint16_t version;
        bool feature;
        bool drawn;
        Color fill;
    };
    const Color lightBlue(102, 204, 255);
    // Version 1099 is the last with a row. With the feature the fill is the light blue; without it
    // an NPC gets the same kind of green a healthy creature has.
    const std::vector<Case> cases = {
        {1099, true, true, lightBlue},
        {1099, false, true, Color(0, 188, 0)},
        {1100, true, false, lightBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << (c.feature ? " with" : " without") << " the colour");
        g_gameConfig.setLastSupportedVersion(c.version);
        g_game.setClientVersion(c.version);
        if (c.feature)
            g_game.enableFeature(Crv::kFeatureNpcInformationColor);
        else
            g_game.disableFeature(Crv::kFeatureNpcInformationColor);
        auto npc = dressed<Npc>(kPlainLook);
        npc->setPosition(Position(100, 100, 7));
        const MapPosInfo info = viewInfo();
        // The map pass only gathers the rows. The empty build of the creature-information pool
        // that follows hands them over as a frame, so the order of the two calls matters.
        g_drawPool.preDraw(
            DrawPoolType::Map, [&] { npc->drawInformation(info, Point(224, 160), kHealth); }, nullptr, info.rect,
            info.rect);
        g_drawPool.preDraw(
            DrawPoolType::CreatureInformation, [] {}, nullptr, Rect(), Rect(), Color::alpha);
        const auto& frame = pooltest::takeFrame(*g_drawPool.get(DrawPoolType::CreatureInformation));
        // Two rectangles are the frame and the fill. The assertion also keeps back() below from
        // reading an empty frame.
        ASSERT_EQ(quads(frame).size(), c.drawn ? 2u : 0u);
        if (c.drawn) {
            EXPECT_EQ(frame.back().state.color.rgba(), c.fill.rgba());
        }
    }
}

namespace {

constexpr uint16_t kGroundItem = 20;

// A generated map of grey grounds shown in a map widget through the game
// layer's frame steps, with a red creature walking over it.
class MapWidgetDisplayTest : public CreatureDrawDisplayTest
{
protected:
    // Builds on the base fixture: first the ground type and the map squares, then a larger screen
    // and the widget, and last the link to the client and the online state that lets the frame
    // steps draw.
    void SetUp() override
    {
        CreatureDrawDisplayTest::SetUp();
        g_lua.registerClass<Item, Thing>();
        g_lua.registerClass<UIWidget>();
        g_lua.registerClass<UIMap, UIWidget>();
        // The limit is a global of the graphics layer; the old value is kept so that TearDown can
        // put it back.
        m_maxTextureSize = g_graphics.getMaxTextureSize();
        g_graphics.setMaxTextureSize(4096);
        const ThingTypePtr ground = TypeBuilder(ThingCategoryItem, kGroundItem).attr(ThingAttrGround).type();
        ground->setPatterns(1, 1, 1);
        ground->setLayers(1);
        ground->setAnimationPhasesCount(1);
        ground->setSprites({1});
        ground->resizeTextureSlots(1);
        g_map.setCentralPosition(kCentre);
        g_map.setAwareRange({8, 6, 9, 7});
        // Grounds reach ten squares to either side of the centre and eight up and down, beyond the
        // aware range's nine and seven, so the view has no empty border.
        for (int y = 92; y <= 108; ++y) {
            for (int x = 90; x <= 110; ++x) {
                auto item = std::make_shared<Item>();
                item->setId(kGroundItem);
                g_map.addThing(item, Position(x, y, 7));
            }
        }
        // Takes the place of the small screen the base fixture made, as the view needs 482 by 354
        // pixels.
        m_screen = std::make_unique<drawpooltest::Screen>(kMapScreen);
        m_widget = std::make_shared<UIMap>();
        m_widget->setLimitVisibleDimension(false);
        m_widget->setRect(Rect(0, 0, 482, 354));
        // Lets the events that setting up the widget posted run before the camera is placed.
        g_dispatcher.poll();
        m_widget->setCameraPosition(kCentre);
        // Daylight: the map as it is, without a light map over it.
        m_widget->setMinimumAmbientLight(1.0f);
        g_client.setMapWidget(m_widget);
        // The game layer builds the map's pools only while a session is online.
        g_game.setOnline(true);
    }

    // Goes offline first so that the game layer stops building map pools, then takes the widget
    // from the client before destroying it; the map and the base fixture follow.
    void TearDown() override
    {
        g_game.setOnline(false);
        g_client.setMapWidget(nullptr);
        m_widget->destroy();
        m_widget.reset();
        g_map.clean();
        g_map.setCentralPosition({});
        g_map.resetAwareRange();
        g_window.keyListeners.pop_back();
        // Runs what the destruction posted while the types and the map still exist.
        g_dispatcher.poll();
        g_graphics.setMaxTextureSize(m_maxTextureSize);
        CreatureDrawDisplayTest::TearDown();
    }

    // One logic frame as the loop runs it, then the main thread's drawing.
    void frame()
    {
        g_mainDispatcher.poll();
        // Marks the map pool for a new build, so that each call draws even when nothing seems to
        // have changed.
        g_drawPool.repaint(DrawPoolType::Map);
        g_client.preLoad();
        // The map pass comes first: it looks the widget up if the client has none and draws what
        // the later passes rely on.
        g_client.draw(DrawPoolType::Map);
        g_client.draw(DrawPoolType::Light);
        g_client.draw(DrawPoolType::ForegroundMap);
        // The main thread's share: frame-buffer sizes, then the pools.
        g_mainDispatcher.poll();
        m_screen->draw();
    }

    // Moves the time forward and runs the timed events that are due by then. It draws nothing, so
    // a frame() has to follow before pixels are read.
    void advance(int millis)
    {
        m_now += millis;
        setClock(m_now);
        g_dispatcher.poll();
    }

    // Fifteen by eleven squares of 32 pixels are 480 by 352; the two pixels more each way are the
    // widget's border.
    static constexpr Size kMapScreen{482, 354};
    static constexpr Position kCentre{100, 100, 7};
    UIMapPtr m_widget;
    int m_maxTextureSize = 0;
    // Starts at the time the base fixture sets, so the first advance() moves the clock forward and
    // never back.
    int64_t m_now = 1'000'000;
};

} // namespace

// Writes a marker into the shader's uniforms, runs the step before the map draw and reads them
// back, which shows whether that step wrote them and with what.
TEST_F(CreatureDrawDisplayTest, TheMapShaderTakesTheCapturedScaleAndNothingForAnEmptyView)
{
    // The colour is made from both uniforms on purpose: a uniform that does not affect the output
    // may be dropped by the linker and would then have no location.
    g_shaders.createFragmentShaderFromCode("zoomed", R"glsl(
uniform float u_MapZoom;
uniform vec2 u_MapCenterCoord;
void main() { gl_FragColor = vec4(u_MapZoom, u_MapCenterCoord, 1.0); }
)glsl",
                                           false);
    // The shader is made by work posted to the main thread's dispatcher, so the lookup below finds
    // it only after this poll.
    g_mainDispatcher.poll();
    const PainterShaderProgramPtr shader = g_shaders.getShader("zoomed");
    ASSERT_NE(shader, nullptr);
    auto view = std::make_shared<MapView>();
    view->setShader("zoomed", 0.0f, 0.0f);
    g_mainDispatcher.poll();
    struct Case
    {
        const char* name;
        Rect rectDimension;
        float zoom;
        float centreX;
    };
    // A value that none of the calculations gives, so finding it again means the uniform was left
    // alone.
    constexpr float kUntouched = -7.0f;
    // The zoom is the pool scale handed over in the geometry. The centre is 239 of 480, with 239
    // being half of the last column, 479, in whole pixels. A view without width or height has
    // nothing to divide by, so nothing may be written.
    const std::vector<Case> cases = {
        {"a view", Rect(0, 0, 480, 352), 2.5f, 239.0f / 480.0f},
        {"no width", Rect(0, 0, 0, 352), kUntouched, kUntouched},
        {"no height", Rect(0, 0, 480, 0), kUntouched, kUntouched},
    };
    const GLuint program = shader->getProgramId();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShaderProgram::release();
        // glUniform writes to the program in use, so the shader has to be bound before the markers
        // are set.
        ASSERT_TRUE(shader->bind());
        glUniform1f(glGetUniformLocation(program, "u_MapZoom"), kUntouched);
        glUniform2f(glGetUniformLocation(program, "u_MapCenterCoord"), kUntouched, kUntouched);
        MapView::ShaderGeometry geometry;
        geometry.camera = Position(100, 100, 7);
        geometry.rectDimension = c.rectDimension;
        geometry.srcRect = Rect(0, 0, 480, 352);
        geometry.drawDimension = Size(15, 11);
        geometry.tileSize = 32;
        geometry.poolScale = 2.5f;
        view->beforeMapDraw(geometry);
        MapView::afterMapDraw();
        float zoom = 0.0f;
        float centre[2] = {};
        // Read from the program object itself, which keeps its uniforms after afterMapDraw() has
        // unbound it.
        glGetUniformfv(program, glGetUniformLocation(program, "u_MapZoom"), &zoom);
        glGetUniformfv(program, glGetUniformLocation(program, "u_MapCenterCoord"), centre);
        EXPECT_FLOAT_EQ(zoom, c.zoom);
        EXPECT_FLOAT_EQ(centre[0], c.centreX);
    }
    ShaderProgram::release();
    // The view goes before the shaders it refers to, and the poll then runs what clearing them
    // posted.
    view.reset();
    g_shaders.clear();
    g_mainDispatcher.poll();
}

// Walks one view through four changes of shader on a single clock, so each stage starts from the
// state the one before it left.
TEST_F(CreatureDrawDisplayTest, TheMainThreadSwitchesTheShaderAndCrossFadesTheNext)
{
    for (const char* name : {"first", "second"})
        g_shaders.createFragmentShaderFromCode(name, "void main() { gl_FragColor = vec4(1.0); }", false);
    g_mainDispatcher.poll();
    const PainterShaderProgramPtr first = g_shaders.getShader("first");
    const PainterShaderProgramPtr second = g_shaders.getShader("second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    auto view = std::make_shared<MapView>();
    view->setCameraPosition(Position(100, 100, 7));
    MapView::ShaderGeometry geometry;
    geometry.camera = Position(100, 100, 7);
    geometry.rectDimension = Rect(0, 0, 480, 352);
    geometry.srcRect = Rect(0, 0, 480, 352);
    geometry.drawDimension = Size(15, 11);
    geometry.tileSize = 32;
    // Plays the step before and the step after the map draw as the pool would, notes opacity and
    // shader in between, and checks that both are reset afterwards. A call can also complete a
    // pending switch, so the number of calls matters.
    const auto drawnOpacity = [&] {
        view->beforeMapDraw(geometry);
        const float opacity = g_painter->getOpacity();
        const bool bound = g_painter->getShaderProgram() != nullptr;
        MapView::afterMapDraw();
        EXPECT_FLOAT_EQ(g_painter->getOpacity(), 1.0f);
        EXPECT_EQ(g_painter->getShaderProgram(), nullptr);
        return std::pair{opacity, bound};
    };

    // From the logic thread nothing changes until the main thread runs the posted switch.
    std::async(std::launch::async, [&] { view->setShader("first", 0.5f, 0.0f); }).get();
    // The call came from another thread and only posted the switch, so the view still has no
    // shader here.
    EXPECT_EQ(view->getShaderState().shader, nullptr);
    g_mainDispatcher.poll();
    MapView::ShaderState state = view->getShaderState();
    EXPECT_EQ(state.shader, first);
    EXPECT_EQ(state.nextShader, nullptr);
    EXPECT_TRUE(state.switchDone);
    EXPECT_EQ(state.originPosition, Position(100, 100, 7));
    // No fade-out: the first shader fades in over half a second.
    setClock(1'000'250);
    EXPECT_EQ(drawnOpacity(), std::pair(0.5f, true));
    setClock(1'001'000);
    EXPECT_EQ(drawnOpacity(), std::pair(1.0f, true));

    // The same shader again changes nothing: no fade values are taken.
    view->setShader("first", 0.0f, 9.0f);
    g_mainDispatcher.poll();
    // Had the call been taken, the fade-out would read 9.
    EXPECT_FLOAT_EQ(view->getShaderFadeOut(), 0.0f);

    // A fade-out with a shader in use cross-fades to the next one.
    view->setShader("second", 2.0f, 1.0f);
    g_mainDispatcher.poll();
    // Both shaders are held during the cross-fade: the old one still draws while the new one waits
    // as the next.
    state = view->getShaderState();
    EXPECT_EQ(state.shader, first);
    EXPECT_EQ(state.nextShader, second);
    EXPECT_FALSE(state.switchDone);
    EXPECT_FLOAT_EQ(state.fadeIn, 2.0f);
    EXPECT_FLOAT_EQ(state.fadeOut, 1.0f);
    // The fade-out takes 1 s from 1'001'000, so after 250 ms the opacity is 1 - 0.25 = 0.75.
    setClock(1'001'250);
    EXPECT_EQ(drawnOpacity(), std::pair(0.75f, true));
    EXPECT_FALSE(view->isShaderSwitchDone());
    // At exactly 1 s the opacity is 0 and the old shader is still in place; the switch needs one
    // millisecond more.
    setClock(1'002'000);
    EXPECT_EQ(drawnOpacity(), std::pair(0.0f, true));
    EXPECT_EQ(view->getShader(), first) << "the switch waits until the opacity falls below zero";
    // Past the fade-out the next shader takes over and starts fading in.
    setClock(1'002'001);
    EXPECT_EQ(drawnOpacity(), std::pair(0.0f, true));
    state = view->getShaderState();
    EXPECT_EQ(state.shader, second);
    EXPECT_EQ(state.nextShader, nullptr);
    EXPECT_TRUE(state.switchDone);
    // One second into the second shader's fade-in of 2 s gives 0.5.
    setClock(1'003'001);
    EXPECT_EQ(drawnOpacity(), std::pair(0.5f, true));

    // An unknown name fades out to drawing without shader.
    view->setShader("no such shader", 0.0f, 0.5f);
    g_mainDispatcher.poll();
    EXPECT_FALSE(view->isShaderSwitchDone());
    // The fade-out of 0.5 s began at 1'003'001, so 599 ms later it is over and this draw completes
    // the switch to no shader.
    setClock(1'003'600);
    EXPECT_FALSE(drawnOpacity().second);
    state = view->getShaderState();
    EXPECT_EQ(state.shader, nullptr);
    EXPECT_TRUE(state.switchDone);

    ShaderProgram::release();
    view.reset();
    g_shaders.clear();
    g_mainDispatcher.poll();
}

// First shows which step may pick up a widget, then which step lets one go. The fixture's widget
// is taken from the client at the start so that there is something to find.
TEST_F(MapWidgetDisplayTest, TheMapPassFindsTheMapWidgetAndTheFrameStepDropsADestroyedOne)
{
    g_client.setMapWidget(nullptr);
    g_ui.init();
    // The map pass looks for a widget with this very name in the interface, so the name and the
    // place under the root widget are both needed.
    m_widget->setId("gameMapPanel");
    g_ui.getRootWidget()->addChild(m_widget);
    // The frame step keeps what it holds; the map pass looks the widget up.
    g_client.preLoad();
    EXPECT_EQ(g_client.getMapWidget(), nullptr);
    g_client.draw(DrawPoolType::Light);
    EXPECT_EQ(g_client.getMapWidget(), nullptr) << "the worker passes never pick a widget up";
    g_client.draw(DrawPoolType::Map);
    EXPECT_EQ(g_client.getMapWidget(), m_widget);
    frame();
    // A square's point is its corner; 16 pixels further each way is the middle of the ground.
    const Point square = m_widget->getTilePoint(kCentre);
    EXPECT_EQ(m_screen->at(square.x + 16, square.y + 16), kGrey) << "the found widget draws the map";

    // A destroyed widget is let go by the next frame step.
    auto gone = std::make_shared<UIMap>();
    // Destroyed while the client still holds it, which is the state the frame step has to notice.
    g_client.setMapWidget(gone);
    gone->destroy();
    // The earlier widget is taken out of the interface too, so the client cannot end up with that
    // one instead.
    g_ui.getRootWidget()->removeChild(m_widget);
    g_client.preLoad();
    EXPECT_EQ(g_client.getMapWidget(), nullptr);
    g_ui.terminate();
}

// Follows a creature through one step with pixels read at the start, on the way and at the end,
// each time with a check that the ground it left shows again.
TEST_F(MapWidgetDisplayTest, AWalkingCreatureCrossesTheGeneratedMap)
{
    auto creature = dressed(kWalkerLook);
    creature->setSpeed(220);
    g_map.addThing(creature, kCentre);
    frame();
    const Point square = m_widget->getTilePoint(kCentre);
    // The centre square has seven squares to its left and five above: 7 * 32 and 5 * 32, plus one
    // pixel of border, give (225, 161).
    EXPECT_EQ(square, Point(225, 161)) << "the centre square of a 15 x 11 view in 480 x 352 pixels";
    EXPECT_EQ(m_screen->at(square.x + 16, square.y + 16), kRed) << "the creature on its square";
    EXPECT_EQ(m_screen->at(square.x + 48, square.y + 16), kGrey) << "the ground east of it";

    // The server moves it one square east: it walks there over its step.
    const Position east(101, 100, 7);
    // A step arrives as a removal and a new appearance. The flag set in between makes the second
    // one a walk and not a jump.
    g_map.removeThing(creature);
    creature->setStepOnReappearance(true);
    g_map.addThing(creature, east);
    ASSERT_TRUE(creature->isWalking());
    const int step = int(creature->getStepDuration());
    advance(step / 2);
    frame();
    // The offset counts back from the new square, so it is negative on the way east: with -16 the
    // creature is 16 pixels along.
    const int walked = 32 + creature->getWalkOffset().x;
    // Both limits must hold strictly, or the two readings beside the creature's left edge would
    // not have creature on one side and ground on the other.
    ASSERT_GT(walked, 0);
    ASSERT_LT(walked, 32);
    EXPECT_EQ(m_screen->at(square.x + walked + 2, square.y + 16), kRed) << "halfway between the squares";
    EXPECT_EQ(m_screen->at(square.x + walked - 2, square.y + 16), kGrey) << "the ground it left";

    // Half a step has passed already, so a whole one more is certain to end the walk.
    advance(step);
    frame();
    EXPECT_FALSE(creature->isWalking());
    EXPECT_EQ(m_screen->at(square.x + 48, square.y + 16), kRed) << "on the square east";
    EXPECT_EQ(m_screen->at(square.x + 16, square.y + 16), kGrey);
    // The end of the walk animation comes a server beat later.
    advance(1000);
}

// Asks the widget, not the view, whether a switch is under way, with the frames run as the game
// does.
TEST_F(MapWidgetDisplayTest, TheWidgetIsSwitchingShaderUntilTheFadeOutEnds)
{
    for (const char* name : {"first", "second"})
        g_shaders.createFragmentShaderFromCode(name, "void main() { gl_FragColor = vec4(1.0); }", false);
    g_mainDispatcher.poll();
    m_widget->setShader("first", 0.0f, 0.0f);
    frame();
    EXPECT_FALSE(m_widget->isSwitchingShader()) << "without a shader in use the switch is immediate";
    EXPECT_EQ(m_widget->getMapView()->getShader(), g_shaders.getShader("first"));
    m_widget->setShader("second", 0.0f, 0.5f);
    // True at once, before a frame has run, so a script that asks right after setting a shader
    // gets the right answer.
    EXPECT_TRUE(m_widget->isSwitchingShader());
    // 300 ms is inside the fade-out of 500 ms; the second 300 ms take it to 600 and past the end.
    advance(300);
    frame();
    EXPECT_TRUE(m_widget->isSwitchingShader());
    // The map pool's drawing past the fade-out completes the switch.
    advance(300);
    // Time alone does not complete the switch: it takes a draw of the map after the fade-out has
    // passed.
    frame();
    EXPECT_FALSE(m_widget->isSwitchingShader());
    EXPECT_EQ(m_widget->getMapView()->getShader(), g_shaders.getShader("second"));
    m_widget->setShader("", 0.0f, 0.0f);
    frame();
    EXPECT_EQ(m_widget->getMapView()->getShader(), nullptr);
    g_shaders.clear();
    g_mainDispatcher.poll();
}

// The map lies under the interface, so the interface has to leave a transparent area where the
// widget is.
TEST_F(MapWidgetDisplayTest, TheInterfacePassPunchesTheMapHole)
{
    frame();
    g_drawPool.preDraw(DrawPoolType::Foreground, [&] { m_widget->drawSelf(DrawPoolType::Foreground); });
    const auto& objects = pooltest::takeFrame(*g_drawPool.get(DrawPoolType::Foreground));
    // The border, the blending switch, the transparent fill, the switch back.
    size_t actions = 0;
    // With blending off, a fill of zero alpha replaces the pixels it covers; with blending on it
    // would leave them as they are. That is why the switches around it are counted as well.
    bool transparentFill = false;
    for (const auto& object : objects) {
        actions += object.action ? 1 : 0;
        transparentFill |= object.coords && object.state.color.aF() == 0.0f;
    }
    EXPECT_EQ(actions, 3u) << "the map pool's shader callbacks, then blending off and on";
    EXPECT_TRUE(transparentFill);
}

// Puts at most one creature and one item on a square and checks the name of the chosen cursor; an
// empty name stands for no choice.
TEST_F(MapWidgetDisplayTest, TheTileUnderTheMouseChoosesTheCursor)
{
    const std::vector<uint8_t> pixels(8 * 8 * 4, 255);
    std::ostringstream png;
    save_png(png, 8, 8, 4, pixels.data());
    std::ofstream(m_dir.path() / "cursor.png", std::ios::binary) << png.str();

    constexpr uint16_t kChest = 30;
    constexpr uint16_t kCorpse = 31;
    constexpr uint16_t kLever = 32;
    // The chest is both container and usable, so its case also shows that the container cursor
    // goes before the pointing hand.
    TypeBuilder(ThingCategoryItem, kChest).attr(ThingAttrContainer).attr(ThingAttrUsable);
    TypeBuilder(ThingCategoryItem, kCorpse).attr(ThingAttrLyingCorpse);
    TypeBuilder(ThingCategoryItem, kLever).attr(ThingAttrUsable);
    const std::vector<const char*> itemCursors = {"containercursor", "quicklootcursor", "pointinghand", "walk"};

    struct Case
    {
        const char* name;
        std::vector<const char*> cursors;
        int creature; // 0 none, 1 monster, 2 NPC, 3 player
        std::string chosen;
        uint16_t item = 0;
        bool quickLoot = false;
    };
    // A creature decides before an item does, and a monster without an attack cursor gives
    // nothing, not the walk cursor. A corpse takes the container cursor, or the quick-loot one
    // with the feature; if that one is not loaded the choice falls to walk and not back to the
    // container. Other containers do not react to the feature.
    const std::vector<Case> cases = {
        {"a monster", {"attack", "talk", "walk"}, 1, "attack"},
        {"an NPC", {"attack", "talk", "walk"}, 2, "talk"},
        {"another player blocks the square", {"attack", "talk", "walk"}, 3, ""},
        {"an empty ground", {"attack", "talk", "walk"}, 0, "walk"},
        {"a monster without an attack cursor", {"walk"}, 1, ""},
        {"an empty ground without a walk cursor", {"attack"}, 0, ""},
        {"a usable container", itemCursors, 0, "containercursor", kChest},
        {"a container with the quick-loot feature", itemCursors, 0, "containercursor", kChest, true},
        {"a lying corpse", itemCursors, 0, "containercursor", kCorpse},
        {"a lying corpse with the quick-loot feature", itemCursors, 0, "quicklootcursor", kCorpse, true},
        {"a lying corpse with the feature but no quick-loot cursor",
         {"containercursor", "walk"},
         0,
         "walk",
         kCorpse,
         true},
        {"a usable thing", itemCursors, 0, "pointinghand", kLever},
        {"a usable thing without a pointing hand", {"containercursor", "walk"}, 0, "walk", kLever},
        {"a monster over a container", {"attack", "containercursor"}, 1, "attack", kChest},
    };
    // One of the generated grounds, away from the centre, so the tile exists even in the cases
    // that add nothing.
    const Position square(102, 100, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the cursors of the case before, since the choice depends on which names are
        // loaded.
        g_mouse.terminate();
        for (const char* name : c.cursors)
            g_mouse.addCursor(name, "/cursor.png", Point(0, 0));
        CreaturePtr creature;
        if (c.creature == 1)
            creature = dressed<Monster>(kWalkerLook);
        else if (c.creature == 2)
            creature = dressed<Npc>(kWalkerLook);
        else if (c.creature == 3)
            creature = dressed<Player>(kWalkerLook);
        if (c.quickLoot)
            g_game.enableFeature(Crv::kFeatureQuickLoot);
        else
            g_game.disableFeature(Crv::kFeatureQuickLoot);
        ItemPtr item;
        if (c.item != 0) {
            item = std::make_shared<Item>();
            item->setId(c.item);
            g_map.addThing(item, square);
        }
        if (creature)
            g_map.addThing(creature, square);
        EXPECT_EQ(MapView::chooseTileCursor(*g_map.getTile(square)), c.chosen);
        // The map is shared by all the cases, so what was added is taken away and the next case
        // starts from bare ground.
        if (creature)
            g_map.removeThing(creature);
        if (item)
            g_map.removeThing(item);
        g_dispatcher.poll();
    }
    g_mouse.terminate();
}
