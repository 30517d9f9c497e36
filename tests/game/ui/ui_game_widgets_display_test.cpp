// The item, effect, missile, creature and sprite widgets drawn through the
// real draw pools on a display and read back: each thing scaled into the
// padding rectangle, the item's tint and texts, the frame a thing is drawn
// into, the missile's pattern, the creature widget's pool, mark and size,
// sprites of the loaded sprite set, and what every widget draws around its
// picture.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asset_fixtures/legacy_writer.h"
#include "core/app/event_dispatcher.h"
#include "core/base/clock.h"
#include "game/animator_test_support.h"
#include "game/assets/animator.h"
#include "game/assets/sprite_manager.h"
#include "game/creature_draw_test_support.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/ui/ui_creature.h"
#include "game/ui/ui_effect.h"
#include "game/ui/ui_game_widgets_test_support.h"
#include "game/ui/ui_item.h"
#include "game/ui/ui_missile.h"
#include "game/ui/ui_sprite_source_adapter.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/shader_manager.h"
#include "graphics/text/font_manager.h"
#include "graphics/text/glyph_grid_font.h"
#include "graphics/texture_manager.h"
#include "script/lua_test_support.h"
#include "ui/ui_sprite.h"
#include "ui/ui_sprite_source.h"

namespace {

using drawpooltest::near;
using drawpooltest::Rgb;
using testsupport::TypeBuilder;

// Feeds small solid and four-coloured sprites through a sprite file and hand-built thing types,
// hands those types to widgets and judges the result by pixel colour. The fixture fills the global
// sprite, thing, font and texture managers in SetUp and empties them in TearDown, so that tests do
// not see each other's state. A test usually configures a widget, calls drawOnScreen and then
// samples points or searches an area with shows, while queuedObjects looks at the pool instead of
// the pixels. Time comes from a manual source moved through setClock, which makes animation phases
// and the mark's pulse repeatable.
constexpr Size kScreen(96, 96);
constexpr uint16_t kWhiteItem = 100;
constexpr uint16_t kRedItem = 101;
constexpr uint16_t kEffect = 7;
constexpr uint16_t kPlayedEffect = 8;
constexpr uint16_t kMissile = 3;
constexpr uint16_t kQuarteredItem = 102;
constexpr uint16_t kLargeItem = 103;
constexpr uint16_t kDisplacedItem = 104;
constexpr uint16_t kLook = 20;
// Red facing north, green east, blue south and white west.
constexpr uint16_t kFacingLook = 21;
// Sprite ids count from 1 in the order of the list that SetUp encodes, so reordering that list
// means renumbering these.
constexpr uint32_t kWhiteSprite = 1, kRedSprite = 2, kBlueSprite = 3, kGreenSprite = 4, kQuarteredSprite = 5;
constexpr int64_t kStart = 1'000'000;
const Rgb kBlack{0, 0, 0};
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kWhite{255, 255, 255};

// Red in the top-left quarter, green top-right, blue bottom-left and white
// bottom-right: where each quarter lands shows how the sprite was placed.
std::vector<uint8_t> quartered()
{
    const std::array<std::array<uint8_t, 4>, 4> quarters = {
        {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}};
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // The lower half adds 2 and the right half adds 1: x 5, y 20 gives index 2, blue.
            const auto& rgba = quarters[size_t((y >= 16 ? 2 : 0) + (x >= 16 ? 1 : 0))];
            pixels.insert(pixels.end(), rgba.begin(), rgba.end());
        }
    }
    return pixels;
}

// A glyph of the grid font drawn in a colour.
Rgb glyphIn(char glyph, const Color& color)
{
    // The tint multiplies each channel of the glyph's own colour, and adding 0.5 rounds to the
    // nearest whole value: a channel of 201 under a tint of 0.5 becomes 101. The text tests
    // recognise a character by this colour alone, so the glyph they pick has to differ in colour
    // from whatever else is drawn in the searched area.
    const Color own = fonttest::glyphColor(uint8_t(glyph));
    return {int(own.r() * color.rF() + 0.5f), int(own.g() * color.gF() + 0.5f), int(own.b() * color.bF() + 0.5f)};
}

class UIGameWidgetsDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    // The order matters: the clock is set before a widget can take its starting time from it, and
    // the sprite file is loaded before the types that refer to its ids are drawn. The classes are
    // registered once the scripting session runs.
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        g_textures.init();
        m_lua.start();
        gamewidgettest::registerWidgetClasses();
        setClock(kStart);
        m_screen = std::make_unique<drawpooltest::Screen>(kScreen);
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreen);
        const std::vector<std::vector<uint8_t>> sprites = {
            fixtures::solidSprite({255, 255, 255, 255}), fixtures::solidSprite({255, 0, 0, 255}),
            fixtures::solidSprite({0, 0, 255, 255}), fixtures::solidSprite({0, 255, 0, 255}), quartered()};
        testsupport::writeFile(m_dir.path() / "widgets.spr",
                               fixtures::encodeSpr(sprites, fixtures::LegacyFormat::forVersion(860), 1));
        ASSERT_TRUE(g_sprites.loadSpr("/widgets"));
        g_things.init();
        addType(ThingCategoryItem, kWhiteItem, 1, 1, {kWhiteSprite}).attr(ThingAttrStackable);
        addType(ThingCategoryItem, kRedItem, 1, 1, {kRedSprite});
        addType(ThingCategoryItem, kQuarteredItem, 1, 1, {kQuarteredSprite});
        // Its squares from the bottom-right one: white, blue, green, red.
        addType(ThingCategoryItem, kLargeItem, 1, 1, {kWhiteSprite, kBlueSprite, kGreenSprite, kRedSprite}).size(2, 2);
        addType(ThingCategoryItem, kDisplacedItem, 1, 1, {kQuarteredSprite})
            .attr(ThingAttrHasDisplacement)
            .type()
            ->setDisplacement(Point(8, 8));
        addType(ThingCategoryEffect, kEffect, 1, 1, {kBlueSprite});
        const ThingTypePtr played =
            addType(ThingCategoryEffect, kPlayedEffect, 1, 1, {kRedSprite, kGreenSprite, kBlueSprite}).type();
        // addType leaves a type with one phase and one texture slot. This one was given three
        // sprites, so its phases and slots are both raised to three to match.
        played->setAnimationPhasesCount(3);
        played->resizeTextureSlots(3);
        // Red everywhere but the southward pattern (1, 2), which is green.
        std::vector<uint32_t> missile(9, kRedSprite);
        // Patterns are stored row by row, three to a row, so pattern (1, 2) sits at index 2 * 3 +
        // 1 = 7.
        missile[2 * 3 + 1] = kGreenSprite;
        addType(ThingCategoryMissile, kMissile, 3, 3, missile);
        // The four patterns across are the four facings. This look is blue in each of them, so
        // tests that use it do not depend on the direction; kFacingLook is there for the one that
        // does.
        addType(ThingCategoryCreature, kLook, 4, 1, {kBlueSprite, kBlueSprite, kBlueSprite, kBlueSprite});
        addType(ThingCategoryCreature, kFacingLook, 4, 1, {kRedSprite, kGreenSprite, kBlueSprite, kWhiteSprite});
        fonttest::writeGlyphGrid(m_dir.path());
        m_font = fonttest::loadFont(fonttest::spacedKeys(1));
    }

    void TearDown() override
    {
        // The widgets' deferred events run while their classes are known.
        g_dispatcher.poll();
        // Some tests register an adapter that is a local of the test body. The pointer is cleared
        // here so that the next test does not inherit it.
        setUISpriteSource(nullptr);
        // The manager's default and its font list are emptied before the fixture drops its own
        // reference to the font.
        g_fonts.setDefaultWidgetFont(nullptr);
        g_fonts.clearFonts();
        m_font.reset();
        g_things.terminate();
        // The feature flag and the configuration are global, and single tests change them.
        // Resetting both here keeps a looping effect or a configured font out of the tests that
        // follow.
        g_game.disableFeature(Crv::kFeatureAnimations);
        g_gameConfig = GameConfig{};
        g_sprites.unload();
        m_screen.reset();
        m_lua.stop();
        g_textures.terminate();
        DrawPoolManagerFixture::TearDown();
    }

    // Enters a one-square, one-layer, one-phase type and returns its builder for further changes.
    // The sprites are expected to number px * py for such a type; a caller that passes more has to
    // raise the size or the phases afterwards, as kLargeItem does with 2 x 2 squares for its four
    // sprites.
    static TypeBuilder addType(ThingCategory category, uint16_t id, uint8_t px, uint8_t py,
                               std::vector<uint32_t> sprites)
    {
        TypeBuilder builder(category, id);
        const ThingTypePtr& type = builder.type();
        type->setPatterns(px, py, 1);
        type->setLayers(1);
        type->setAnimationPhasesCount(1);
        type->setSprites(std::move(sprites));
        type->resizeTextureSlots(1);
        return builder;
    }

    // The widget's own drawing for a pool, on a black screen.
    void setClock(int64_t millis)
    {
        // The source counts in microseconds, so kStart becomes 1'000'000'000. Without the update
        // g_clock would go on reporting the time it read last.
        m_time.set(millis * 1000);
        g_clock.update();
    }

    // The drawing is always recorded into the foreground pool; the pool argument only changes what
    // the widget is told it is drawing for. A widget that declines that pool therefore leaves the
    // screen black instead of drawing somewhere the test cannot see.
    void drawOnScreen(UIWidget& widget, DrawPoolType pool = DrawPoolType::Foreground)
    {
        g_drawPool.preDraw(DrawPoolType::Foreground, [&] { widget.drawSelf(pool); });
        m_screen->draw();
    }

    // How many objects with vertices the widget's own drawing queued.
    static size_t queuedObjects(UIWidget& widget)
    {
        size_t objects = 0;
        DrawPool& pool = *g_drawPool.get(DrawPoolType::Foreground);
        g_drawPool.preDraw(
            DrawPoolType::Foreground, [&] { widget.drawSelf(DrawPoolType::Foreground); },
            [&] {
                // This runs as the second callback, once the first has recorded the widget. It
                // walks the draw orders up to Fifth and skips entries without coordinates, since
                // those put no shape on the screen.
                for (int order = 0; order <= int(DrawOrder::Fifth); ++order)
                    for (const auto& object : pool.getObjects(DrawOrder(order)))
                        objects += object.coords ? 1 : 0;
            },
            Rect(Point(0, 0), kScreen), Rect(), Color::alpha);
        return objects;
    }

    // Whether any pixel of the rectangle has the colour.
    bool shows(const Rect& area, const Rgb& colour) const
    {
        // Both edges are included and the search ends at the first match. A true result says that
        // the colour occurs somewhere in the area, not how much of it; a false result covers every
        // pixel of the area.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (near(m_screen->at(x, y), colour))
                    return true;
        return false;
    }

    std::unique_ptr<drawpooltest::Screen> m_screen;
    BitmapFontPtr m_font;
    stdext::ManualTimeSource m_time{0};
    // Declared after m_time because it is built from it: the members are destroyed in reverse, so
    // the scope ends before the source it refers to.
    stdext::ScopedTimeSource m_scope{m_time};

private:
    testsupport::LuaEngineSession m_lua;
};

} // namespace

// With a padding of 8 the 64-pixel widget leaves the columns and rows 8 to 55 for the item. The
// samples at 8 and 55 lie on the last pixels inside and those at 7 and 56 on the first outside, so
// an error of one pixel shows. The widget colour multiplies the sprite, which is why the white
// item turns green.
TEST_F(UIGameWidgetsDisplayTest, TheItemFillsThePaddingRectangleInTheWidgetColour)
{
    struct Case
    {
        uint16_t id;
        Color widgetColour;
        bool visible;
        Rgb shown;
    };
    const std::vector<Case> cases = {
        {kRedItem, Color::white, true, kRed},
        {kWhiteItem, Color::green, true, kGreen},
        {kRedItem, Color::white, false, kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " visible " << c.visible);
        auto widget = std::make_shared<UIItem>();
        widget->setRect(Rect(0, 0, 64, 64));
        widget->setPadding(8);
        widget->setItemId(c.id);
        widget->setColor(c.widgetColour);
        widget->setItemVisible(c.visible);
        drawOnScreen(*widget);
        // One sprite square scaled to the 48-pixel padding rectangle.
        EXPECT_TRUE(near(m_screen->at(8, 8), c.shown));
        EXPECT_TRUE(near(m_screen->at(55, 55), c.shown));
        EXPECT_TRUE(near(m_screen->at(7, 30), kBlack));
        EXPECT_TRUE(near(m_screen->at(56, 30), kBlack));
    }
}

// The item's picture is switched off throughout, which leaves the texts on black, and each case
// names the areas where one telling glyph must and must not appear. The comma of the 1500 case
// shows that thousands are separated, and a stack of 1 shows no number at all.
TEST_F(UIGameWidgetsDisplayTest, TheItemTextsSitInTheirCorners)
{
    g_fonts.setDefaultWidgetFont(m_font);
    const Rect topLeft(0, 0, 32, 32), bottomLeft(0, 32, 32, 32), bottomRight(32, 32, 32, 32);
    struct Case
    {
        const char* what;
        std::function<void(UIItem&)> set;
        // A glyph of the text, where it shows and where it does not.
        Rgb glyph;
        std::vector<Rect> in, out;
    };
    const Color stack = UIItem::kStackColor;
    const std::vector<Case> cases = {
        {"stack of 100",
         [](UIItem& w) { w.setItemCount(100); },
         glyphIn('0', stack),
         {bottomRight},
         {topLeft, bottomLeft}},
        {"stack of 1500", [](UIItem& w) { w.setItemCount(1500); }, glyphIn(',', stack), {bottomRight}, {topLeft}},
        {"stack of 1", [](UIItem& w) { w.setItemCount(1); }, glyphIn('1', stack), {}, {Rect(0, 0, 64, 64)}},
        {"display count 3",
         [](UIItem& w) {
             // The red item is not stackable, unlike the white one the loop sets, so the number
             // can only come from the display count.
             w.setItemId(kRedItem);
             w.setDisplayCount(3);
         },
         glyphIn('3', stack),
         {bottomRight},
         {topLeft}},
        {"count hidden",
         [](UIItem& w) {
             w.setItemCount(100);
             w.setShowCount(false);
         },
         glyphIn('0', stack),
         {},
         {Rect(0, 0, 64, 64)}},
        {"duration 125",
         [](UIItem& w) {
             w.getItem()->setDurationTime(125);
             w.setShowDuration(true);
         },
         glyphIn('m', Color::white),
         {bottomLeft},
         {topLeft, bottomRight}},
        {"duration 0",
         [](UIItem& w) {
             // A duration of 0 writes no text even when durations are switched on, just as charges
             // left at 0 do in the last case.
             w.getItem()->setDurationTime(0);
             w.setShowDuration(true);
         },
         glyphIn('s', Color::white),
         {},
         {Rect(0, 0, 64, 64)}},
        {"duration not shown",
         [](UIItem& w) { w.getItem()->setDurationTime(125); },
         glyphIn('m', Color::white),
         {},
         {Rect(0, 0, 64, 64)}},
        {"charges 7",
         [](UIItem& w) {
             // The text keeps two pixels away from the top and left edges: the glyph must appear
             // within the rectangle that starts at (2, 2), and the strips two pixels wide along
             // both edges must stay free of it.
             w.getItem()->setCharges(7);
             w.setShowCharges(true);
         },
         glyphIn('7', Color::white),
         {Rect(2, 2, 30, 30)},
         {Rect(0, 0, 64, 2), Rect(0, 0, 2, 64), bottomRight}},
        {"charges 0", [](UIItem& w) { w.setShowCharges(true); }, glyphIn('0', Color::white), {}, {Rect(0, 0, 64, 64)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto widget = std::make_shared<UIItem>();
        widget->setRect(Rect(0, 0, 64, 64));
        // The item has to exist before the case's function runs, because several of them change it
        // through getItem.
        widget->setItemId(kWhiteItem);
        widget->setItemVisible(false);
        c.set(*widget);
        drawOnScreen(*widget);
        for (const Rect& area : c.in)
            EXPECT_TRUE(shows(area, c.glyph)) << "missing in " << area.left() << "," << area.top();
        for (const Rect& area : c.out)
            EXPECT_FALSE(shows(area, c.glyph)) << "shown in " << area.left() << "," << area.top();
    }
}

TEST_F(UIGameWidgetsDisplayTest, TheItemTextsTakeTheConfiguredFontElseTheWidgetsOwn)
{
    ASSERT_TRUE(g_fonts.importFont(fonttest::writeGridFont(m_dir.path())));
    struct Case
    {
        const char* configured;
        bool loaded;
        bool widgetFont;
        bool drawn;
    };
    // Until the configuration's fonts are loaded there is no item-count
    // font; once loaded, a name no font has stands for the default font.
    const std::vector<Case> cases = {
        {"grid", false, false, false},
        {"grid", false, true, true},
        {"grid", true, false, true},
        {"no such font", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.configured << "' loaded " << c.loaded << " widget font "
                                        << c.widgetFont);
        // Each case starts from a fresh configuration, otherwise the fonts loaded by an earlier
        // case would still be there for a later one.
        g_gameConfig = GameConfig{};
        g_gameConfig.setItemCountFontValue(c.configured);
        if (c.loaded)
            g_gameConfig.loadFonts();
        // Passing null takes the widget's own font away, so when a count is drawn in those cases
        // it can only come from the configuration's fonts. The first case has neither font and
        // draws nothing.
        g_fonts.setDefaultWidgetFont(c.widgetFont ? m_font : nullptr);
        auto widget = std::make_shared<UIItem>();
        widget->setRect(Rect(0, 0, 64, 64));
        widget->setItemId(kWhiteItem);
        widget->setItemCount(100);
        widget->setItemVisible(false);
        drawOnScreen(*widget);
        EXPECT_EQ(shows(Rect(32, 32, 32, 32), glyphIn('0', UIItem::kStackColor)), c.drawn);
    }
}

// The 32-pixel sprites are stretched to widgets of 40 pixels without padding, so the effect
// reaches 39 and nothing shows at 41. For the missile a single sample in the middle is enough,
// because the colour alone tells which of its nine patterns was drawn: green for south, red for
// the others.
TEST_F(UIGameWidgetsDisplayTest, EffectsAndMissilesFillThePaddingRectangle)
{
    auto effect = std::make_shared<UIEffect>();
    effect->setRect(Rect(0, 0, 40, 40));
    effect->setEffectId(kEffect);
    drawOnScreen(*effect);
    EXPECT_TRUE(near(m_screen->at(1, 1), kBlue));
    EXPECT_TRUE(near(m_screen->at(39, 39), kBlue));
    EXPECT_TRUE(near(m_screen->at(41, 20), kBlack));
    effect->setEffectVisible(false);
    drawOnScreen(*effect);
    EXPECT_TRUE(near(m_screen->at(20, 20), kBlack));

    struct Case
    {
        const char* keys;
        std::function<void(UIMissile&)> set;
        Rgb shown;
    };
    // A new missile points south until it is turned.
    const std::vector<Case> cases = {
        {"south", [](UIMissile&) {}, kGreen},
        {"north", [](UIMissile& w) { w.setDirection(Crv::North); }, kRed},
        {"hidden", [](UIMissile& w) { w.setMissileVisible(false); }, kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        auto missile = std::make_shared<UIMissile>();
        missile->setRect(Rect(0, 0, 40, 40));
        missile->setMissileId(kMissile);
        c.set(*missile);
        drawOnScreen(*missile);
        EXPECT_TRUE(near(m_screen->at(20, 20), c.shown));
    }
}

TEST_F(UIGameWidgetsDisplayTest, TheCreatureWidgetDrawsOnlyForTheInterfacePool)
{
    auto widget = std::make_shared<UICreature>();
    widget->setRect(Rect(0, 0, 64, 64));
    widget->setBackgroundColor(Color::red);
    Outfit outfit;
    outfit.setCategory(ThingCategoryCreature);
    outfit.setId(kLook);
    widget->setOutfit(outfit);
    drawOnScreen(*widget);
    // The creature's frame of two squares scaled to the widget: its square
    // sits in the middle over the background, or in the bottom-right quarter
    // when not centred.
    EXPECT_TRUE(near(m_screen->at(17, 17), kBlue));
    // Two squares of 32 pixels match the widget's 64, so nothing is scaled. Centred, the creature
    // covers 16 to 47, which puts 17 and 46 inside and 10 and 50 outside; not centred, it covers
    // 32 to 63.
    EXPECT_TRUE(near(m_screen->at(46, 46), kBlue));
    EXPECT_TRUE(near(m_screen->at(10, 10), kRed));
    EXPECT_TRUE(near(m_screen->at(50, 50), kRed));
    widget->setCenter(false);
    drawOnScreen(*widget);
    EXPECT_TRUE(near(m_screen->at(33, 33), kBlue));
    EXPECT_TRUE(near(m_screen->at(62, 62), kBlue));
    EXPECT_TRUE(near(m_screen->at(30, 30), kRed));
    // For these pools the widget must leave out its red background as well as the creature, so
    // both colours are searched for over the whole widget.
    for (const DrawPoolType pool : {DrawPoolType::Map, DrawPoolType::Light, DrawPoolType::ForegroundMap}) {
        drawOnScreen(*widget, pool);
        EXPECT_FALSE(shows(Rect(0, 0, 64, 64), kRed)) << int(pool);
        EXPECT_FALSE(shows(Rect(0, 0, 64, 64), kBlue)) << int(pool);
    }
}

TEST_F(UIGameWidgetsDisplayTest, TheSpriteWidgetShowsTheSpriteSetsSprites)
{
    UISpriteSourceAdapter source;
    setUISpriteSource(&source);
    auto widget = std::make_shared<UISprite>();
    widget->setRect(Rect(0, 0, 64, 64));
    widget->setPadding(4);
    widget->setSpriteId(kRedSprite);
    ASSERT_TRUE(widget->hasSprite());
    drawOnScreen(*widget);
    // A padding of 4 leaves 4 to 59 for the sprite, and both samples lie on its outermost pixels.
    EXPECT_TRUE(near(m_screen->at(4, 4), kRed));
    EXPECT_TRUE(near(m_screen->at(59, 59), kRed));
    EXPECT_TRUE(near(m_screen->at(2, 30), kBlack));

    // The id is kept whole: one past 16 bits names no sprite of this set
    // rather than sprite 2 again.
    const uint32_t past16Bits = 0x10000 + kRedSprite;
    // 0x10000 + 2 is 65538, whose low 16 bits are 2. An id cut to 16 bits would draw the red
    // sprite here instead of nothing.
    widget->setSpriteId(past16Bits);
    EXPECT_EQ(widget->getSpriteId(), past16Bits);
    EXPECT_FALSE(widget->hasSprite());
    drawOnScreen(*widget);
    EXPECT_TRUE(near(m_screen->at(30, 30), kBlack));

    // A sprite set that is gone leaves the widget as it was.
    widget->setSpriteId(kBlueSprite);
    g_sprites.unload();
    widget->setSpriteId(kRedSprite);
    EXPECT_EQ(widget->getSpriteId(), kBlueSprite);
    // The blue picture still shows after the set was unloaded, so drawing does not depend on the
    // set once the widget has its sprite.
    drawOnScreen(*widget);
    EXPECT_TRUE(near(m_screen->at(30, 30), kBlue));
}

TEST_F(UIGameWidgetsDisplayTest, TheWidgetsShaderGoesToTheirThing)
{
    g_shaders.createFragmentShaderFromCode("green", "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }", false);
    // The shader becomes available through an event on the main dispatcher, so without this poll
    // the lookup on the next line would find nothing.
    g_mainDispatcher.poll();
    ASSERT_NE(g_shaders.getShader("green"), nullptr);
    Outfit outfit;
    outfit.setCategory(ThingCategoryCreature);
    outfit.setId(kLook);
    struct Case
    {
        const char* what;
        std::function<UIWidgetPtr()> make;
        std::function<void(UIWidget&)> show;
    };
    const std::vector<Case> cases = {
        {"item", [] { return std::make_shared<UIItem>(); },
         [](UIWidget& w) { static_cast<UIItem&>(w).setItemId(kRedItem); }},
        {"effect", [] { return std::make_shared<UIEffect>(); },
         [](UIWidget& w) { static_cast<UIEffect&>(w).setEffectId(kEffect); }},
        {"missile", [] { return std::make_shared<UIMissile>(); },
         [](UIWidget& w) { static_cast<UIMissile&>(w).setMissileId(kMissile); }},
        {"creature", [] { return std::make_shared<UICreature>(); },
         [outfit](UIWidget& w) { static_cast<UICreature&>(w).setOutfit(outfit); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Before the thing exists, and on the thing already shown.
        const UIWidgetPtr early = c.make();
        // With no thing to carry it, the shader is not reported yet, but the widget remembers the
        // name and applies it as soon as show gives it a thing.
        early->setShader("green");
        EXPECT_FALSE(early->hasShader());
        c.show(*early);
        EXPECT_TRUE(early->hasShader());
        const UIWidgetPtr late = c.make();
        c.show(*late);
        late->setShader("green");
        EXPECT_TRUE(late->hasShader());
        // An unknown name takes the current shader off instead of leaving the old one in place.
        late->setShader("no such shader");
        EXPECT_FALSE(late->hasShader());
    }
    // The item is drawn through it.
    auto item = std::make_shared<UIItem>();
    item->setRect(Rect(0, 0, 40, 40));
    item->setItemId(kRedItem);
    // The shader writes green whatever the texture holds, so a red item that turns green was
    // really drawn through it.
    item->setShader("green");
    drawOnScreen(*item);
    EXPECT_TRUE(near(m_screen->at(20, 20), kGreen));
    g_shaders.clear();
}

// The phase is the time since setEffectId divided by the ticks per frame, held at the last phase.
// One tick before the first full frame is still red, exactly one frame is green and two frames are
// blue; after 100 frames the effect is still blue instead of starting again or vanishing.
TEST_F(UIGameWidgetsDisplayTest, AnEffectPlaysItsPhasesOnceFromItsMakingAndStaysOnTheLast)
{
    auto widget = std::make_shared<UIEffect>();
    widget->setRect(Rect(0, 0, 32, 32));
    widget->setEffectId(kPlayedEffect);
    const int frame = g_gameConfig.getEffectTicksPerFrame();
    struct Case
    {
        int64_t after;
        Rgb shown;
    };
    const std::vector<Case> cases = {
        {0, kRed}, {frame - 1, kRed}, {frame, kGreen}, {2 * frame, kBlue}, {100 * frame, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        setClock(kStart + c.after);
        drawOnScreen(*widget);
        EXPECT_TRUE(near(m_screen->at(16, 16), c.shown));
    }
}

TEST_F(UIGameWidgetsDisplayTest, TheThingFrameKeepsTheThingsSquaresInPlace)
{
    struct Case
    {
        const char* what;
        uint16_t id;
        uint8_t flip;
        // The colours at the middle of the widget's four quarters, top-left,
        // top-right, bottom-left and bottom-right, and at its two far corners.
        std::array<Rgb, 4> quarters;
        Rgb topLeftCorner, bottomRightCorner;
    };
    // Listed as top-left, top-right, bottom-left, bottom-right. Flip 1 swaps the two columns of
    // this list and flip 2 swaps its two rows.
    const std::array<Rgb, 4> upright = {kRed, kGreen, kBlue, kWhite};
    const std::vector<Case> cases = {
        {"one square", kQuarteredItem, 0, upright, kRed, kWhite},
        // A frame of two squares a side, shown at its own size.
        {"two squares a side", kLargeItem, 0, upright, kRed, kWhite},
        // Drawn from its displaced corner, the item still fills the frame.
        {"displaced", kDisplacedItem, 0, upright, kRed, kWhite},
        {"mirrored left to right", kQuarteredItem, 1, {kGreen, kRed, kWhite, kBlue}, kGreen, kBlue},
        {"upside down", kQuarteredItem, 2, {kBlue, kWhite, kRed, kGreen}, kBlue, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto widget = std::make_shared<UIItem>();
        widget->setRect(Rect(0, 0, 64, 64));
        widget->setItemId(c.id);
        widget->setFlipDirection(c.flip);
        drawOnScreen(*widget);
        const std::array<Point, 4> middles = {Point(16, 16), Point(48, 16), Point(16, 48), Point(48, 48)};
        for (size_t i = 0; i < middles.size(); ++i)
            EXPECT_TRUE(near(m_screen->at(middles[i].x, middles[i].y), c.quarters[i])) << "quarter " << i;
        // The corners catch a picture that is shifted or too small while the middles still look
        // right. The displacement of 8, doubled by the scaling from 32 to 64, would otherwise move
        // the item by 16 pixels and leave one of these corners empty.
        EXPECT_TRUE(near(m_screen->at(1, 1), c.topLeftCorner));
        EXPECT_TRUE(near(m_screen->at(62, 62), c.bottomRightCorner));
    }
}

TEST_F(UIGameWidgetsDisplayTest, TheCreatureWidgetShowsItsCreatureMarkedAndSized)
{
    struct Case
    {
        const char* what;
        std::function<void(UICreature&)> set;
        // Pixels of the creature and of the background around it.
        std::vector<Point> creature, background;
        Rgb shown;
    };
    Outfit preview;
    preview.setCategory(ThingCategoryCreature);
    preview.setId(kLook);
    // The mark pass lies over the blue creature at the pulse's opacity.
    const float pulse = Thing::pulseAt(g_clock.millis());
    // Green at the pulse's opacity over blue: a pulse of 0.5 would give 128 in both channels. The
    // clock stands still during this test, so the value computed here is the one the widget draws
    // with.
    const Rgb markedBlue{0, int(255 * pulse + 0.5f), int(255 * (1 - pulse) + 0.5f)};
    const std::vector<Case> cases = {
        {"a map creature facing east",
         [](UICreature& w) {
             const CreaturePtr creature = creaturedrawtest::dressed(kFacingLook);
             // East is the second pattern of this look, the green sprite, so the colour shows that
             // the direction of a creature set on the widget is respected.
             creature->setDirection(Crv::East);
             w.setCreature(creature);
         },
         {Point(17, 17), Point(46, 46)},
         {Point(10, 10), Point(50, 50)},
         kGreen},
        {"marked in the image colour",
         [preview](UICreature& w) {
             w.setOutfit(preview);
             w.setImageColor(Color::green);
         },
         {Point(17, 17), Point(46, 46)},
         {Point(10, 10), Point(50, 50)},
         markedBlue},
        // The frame shrinks into the square of the creature size at the
        // padding rectangle's corner; the rest of the padding stays empty.
        {"a size below the padding rectangle",
         [preview](UICreature& w) {
             w.setOutfit(preview);
             // The frame of 64 pixels is halved into the columns and rows 8 to 39, and the
             // creature's square within it into 16 to 31. So 17 and 30 hit the creature, 12 and 34
             // the empty part of the frame, and 45 and 55 the padding rectangle beyond it.
             w.setCreatureSize(32);
             w.setRect(Rect(0, 0, 64, 64));
             w.setPadding(8);
         },
         {Point(17, 17), Point(30, 30)},
         {Point(12, 12), Point(34, 34), Point(45, 45), Point(55, 20)},
         kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto widget = std::make_shared<UICreature>();
        widget->setRect(Rect(0, 0, 64, 64));
        widget->setBackgroundColor(Color::red);
        c.set(*widget);
        drawOnScreen(*widget);
        for (const Point& point : c.creature)
            EXPECT_TRUE(near(m_screen->at(point.x, point.y), c.shown)) << point.x << "," << point.y;
        for (const Point& point : c.background)
            EXPECT_TRUE(near(m_screen->at(point.x, point.y), kRed)) << point.x << "," << point.y;
    }
}

// The widgets are given no sprite, item, effect or missile, so a queued object can only be the
// background. Counting objects rather than reading pixels is needed because a background this
// faint could not be told from black on the screen.
TEST_F(UIGameWidgetsDisplayTest, BackgroundsFainterThanTheVisibleLimitAreLeftOut)
{
    UISpriteSourceAdapter source;
    setUISpriteSource(&source);
    struct Case
    {
        const char* what;
        std::function<UIWidgetPtr()> make;
    };
    const std::vector<Case> cases = {
        {"sprite", [] { return std::make_shared<UISprite>(); }},
        {"item", [] { return std::make_shared<UIItem>(); }},
        {"effect", [] { return std::make_shared<UIEffect>(); }},
        {"missile", [] { return std::make_shared<UIMissile>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UIWidgetPtr widget = c.make();
        widget->setRect(Rect(0, 0, 32, 32));
        // One step of an 8-bit channel is 1/255, about 0.0039. The value 0.003 lies just below it
        // and the 0.004 used further down just above, so the two enclose the limit closely.
        for (const float alpha : {0.0f, 0.003f}) {
            widget->setBackgroundColor(Color(1.0f, 0.0f, 0.0f, alpha));
            EXPECT_EQ(queuedObjects(*widget), 0u) << alpha;
        }
        widget->setBackgroundColor(Color(1.0f, 0.0f, 0.0f, 0.004f));
        EXPECT_EQ(queuedObjects(*widget), 1u);
    }
}

TEST_F(UIGameWidgetsDisplayTest, AHiddenPictureLeavesTheBackgroundBorderAndText)
{
    UISpriteSourceAdapter source;
    setUISpriteSource(&source);
    g_fonts.setDefaultWidgetFont(m_font);
    struct Case
    {
        const char* keys;
        std::function<UIWidgetPtr()> make;
        // The colour of the hidden picture.
        Rgb picture;
    };
    const std::vector<Case> cases = {
        {"sprite-id: 2\nsprite-visible: false", [] { return std::make_shared<UISprite>(); }, kRed},
        {"item-id: 101\nitem-visible: false", [] { return std::make_shared<UIItem>(); }, kRed},
        {"effect-id: 7\neffect-visible: false", [] { return std::make_shared<UIEffect>(); }, kBlue},
        {"missile-id: 3\nmissile-visible: false", [] { return std::make_shared<UIMissile>(); }, kGreen},
    };
    // Neither this grey nor the yellow is close to a picture colour of the table, so the search
    // for the hidden picture cannot mistake the border or the background for it.
    const Rgb grey{60, 60, 60};
    const Rgb yellow{255, 255, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const UIWidgetPtr widget = c.make();
        // The ids in the keys are those of the constants: sprite 2, item 101, effect 7 and missile
        // 3. The missile's picture is green because it points south by default.
        widget->applyStyle(gamewidgettest::styleOf(c.keys));
        widget->setRect(Rect(0, 0, 64, 64));
        widget->setBackgroundColor(Color(60, 60, 60));
        widget->setBorderWidth(2);
        widget->setBorderColor(Color(255, 255, 0));
        widget->setText("7");
        drawOnScreen(*widget);
        // The border is 2 pixels wide, so x 0 lies on it and (4, 4) is already past it on the
        // background.
        EXPECT_TRUE(near(m_screen->at(0, 30), yellow)) << "the border";
        EXPECT_TRUE(near(m_screen->at(4, 4), grey)) << "the background";
        EXPECT_TRUE(shows(Rect(0, 0, 64, 64), glyphIn('7', Color::white))) << "the text";
        EXPECT_FALSE(shows(Rect(0, 0, 64, 64), c.picture)) << "the picture";
    }
}

TEST_F(UIGameWidgetsDisplayTest, UnderTheAnimationFeatureAnEffectLoopsItsPhases)
{
    g_game.enableFeature(Crv::kFeatureAnimations);
    // The animator is set on the shared type before the widget takes the effect, and it stands in
    // for the plain count of ticks per frame that plays the phases once.
    g_things.getThingType(kPlayedEffect, ThingCategoryEffect)->setIdleAnimator(testsupport::idleAnimator(3, 0));
    auto widget = std::make_shared<UIEffect>();
    widget->setRect(Rect(0, 0, 32, 32));
    widget->setEffectId(kPlayedEffect);
    struct Case
    {
        int64_t after;
        Rgb shown;
    };
    // Phases of 100 ms: red, green, blue, then red again.
    const std::vector<Case> cases = {
        {0, kRed}, {150, kGreen}, {250, kBlue}, {350, kRed}, {1'180, kBlue}, {1'250, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        // Three phases make a cycle of 300 ms, so only the remainder counts: 350 leaves 50, red;
        // 1180 leaves 280, blue; 1250 leaves 50, red again. The late times show that the loop goes
        // on past its first round.
        setClock(kStart + c.after);
        drawOnScreen(*widget);
        EXPECT_TRUE(near(m_screen->at(16, 16), c.shown));
    }
}
