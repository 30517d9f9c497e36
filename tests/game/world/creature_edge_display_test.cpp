// The corners of creature drawing on a display: the widget form at a given
// size, the player shop's sign and its plaque over the name, the counts of
// the status icons and the NPC name colour, read from what the pools queued
// and from the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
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
#include "game/map/map.h"
#include "game/map/map_view.h"
#include "game/map_test_support.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/world/local_player.h"
#include "game/world/monster.h"
#include "game/world/npc.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/draw_pool_queue_support.h"
#include "graphics/png_codec.h"
#include "graphics/text/cached_text.h"
#include "graphics/text/font_manager.h"
#include "graphics/text/glyph_grid_font.h"
#include "graphics/texture_manager.h"
#include "script/lua_test_support.h"

namespace {

using drawpooltest::Rgb;
using testsupport::TypeBuilder;

constexpr Size kScreen(128, 96);
constexpr uint16_t kPlainLook = 12;
constexpr uint16_t kDisplacedLook = 13;
const Rgb kGrey{90, 90, 90};
const Rgb kBackground{0, 0, 0};

using creaturedrawtest::drawInMap;
using creaturedrawtest::Quad;
using creaturedrawtest::quads;
using creaturedrawtest::quadsOf;

void writePng(const std::filesystem::path& file, const Size& size, const std::array<uint8_t, 4>& rgba)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < size.area(); ++i)
        pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    std::ostringstream png;
    save_png(png, size.width(), size.height(), 4, pixels.data());
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << png.str();
}

class CreatureEdgeDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_lua.start();
        testsupport::registerCreatureClasses();
        g_lua.registerClass<Npc, Creature>();
        g_lua.registerClass<Monster, Creature>();
        setClock(1'000'000);
        m_screen = std::make_unique<drawpooltest::Screen>(kScreen);
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreen);
        std::vector<uint8_t> grey;
        for (int i = 0; i < 32 * 32; ++i)
            grey.insert(grey.end(), {90, 90, 90, 255});
        testsupport::writeFile(m_dir.path() / "creatures.spr",
                               fixtures::encodeSpr({grey}, fixtures::LegacyFormat::forVersion(860), 1));
        ASSERT_TRUE(g_sprites.loadSpr("/creatures"));
        g_things.init();
        g_map.init();
        for (const uint16_t look : {kPlainLook, kDisplacedLook}) {
            const ThingTypePtr type = TypeBuilder(ThingCategoryCreature, look).type();
            type->setPatterns(1, 1, 1);
            type->setLayers(1);
            type->setAnimationPhasesCount(1);
            type->setSprites({1});
            type->resizeTextureSlots(1);
        }
        TypeBuilder(ThingCategoryCreature, kDisplacedLook).type()->setDisplacement(Point(8, 4));
        g_fonts.init();
        ASSERT_TRUE(g_fonts.importFont(fonttest::writeGridFont(m_dir.path())));
    }

    void TearDown() override
    {
        g_fonts.terminate();
        g_textures.clearCache();
        g_map.terminate();
        g_things.terminate();
        g_game.setClientVersion(0);
        for (size_t feature = 0; feature < Crv::kGameFeatureCount; ++feature)
            g_game.disableFeature(Crv::GameFeature(feature));
        g_gameConfig = GameConfig{};
        g_sprites.unload();
        m_screen.reset();
        m_lua.stop();
        DrawPoolManagerFixture::TearDown();
    }

    void setClock(int64_t millis)
    {
        m_time.set(millis * 1000);
        g_clock.update();
    }

    // A creature standing on the view's centre square.
    template<typename T = Creature>
    static std::shared_ptr<T> dressed(uint16_t look = kPlainLook)
    {
        auto creature = creaturedrawtest::dressed<T>(look);
        creature->setPosition(Position(100, 100, 7));
        return creature;
    }

    // The shop's images under the mounted directory; a size of 0 writes none.
    void writeShopImages(const Size& sign, const Size& tag, const Size& plaque)
    {
        g_textures.clearCache();
        const std::filesystem::path dir = m_dir.path() / "images" / "player-shops";
        std::filesystem::remove_all(dir);
        if (sign.area() > 0)
            writePng(dir / "merchant-sign.png", sign, {255, 0, 0, 255});
        if (tag.area() > 0)
            writePng(dir / "shop-tag-icon.png", tag, {0, 255, 0, 255});
        if (plaque.area() > 0)
            writePng(dir / "shop-plaque.png", plaque, {0, 0, 255, 255});
    }

    static std::vector<DrawPool::DrawObject>& informationOf(Creature& creature, const Point& dest, int flags)
    {
        return creaturedrawtest::informationFrame(creature, dest, flags);
    }

    static Size textSize(const std::string& text)
    {
        CachedText cached;
        cached.setFont(g_fonts.getDefaultFont());
        cached.setText(text);
        return cached.getTextSize();
    }

    std::unique_ptr<drawpooltest::Screen> m_screen;
    stdext::ManualTimeSource m_time{0};
    stdext::ScopedTimeSource m_scope{m_time};

private:
    testsupport::LuaEngineSession m_lua;
};

} // namespace

// The widget form draws the creature into a frame buffer of two squares a
// side, the creature in its lower right square, and lays the buffer over the
// rectangle, or over a square of the given size at its top-left corner.
TEST_F(CreatureEdgeDisplayTest, TheWidgetFormFillsTheRectangleOrASquareOfTheGivenSize)
{
    struct Probe
    {
        int x, y;
        Rgb colour;
    };
    struct Case
    {
        uint8_t size;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        // 64 pixels of buffer over 96: the creature's square spans 48 to 95.
        {0, {{50, 50, kGrey}, {94, 94, kGrey}, {100, 50, kBackground}}},
        // Over a 64 x 64 square the creature's square spans 32 to 63.
        {64, {{34, 34, kGrey}, {62, 62, kGrey}, {70, 70, kBackground}, {94, 94, kBackground}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.size));
        auto creature = dressed();
        g_drawPool.preDraw(DrawPoolType::Foreground, [&] { creature->draw(Rect(0, 0, 96, 96), c.size, false); });
        m_screen->draw();
        for (const Probe& p : c.probes)
            EXPECT_EQ(m_screen->at(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    }
}

// The sign sits centred on a fixed 32-pixel base whatever the sprite size,
// halved in whole pixels before the scale applies.
TEST_F(CreatureEdgeDisplayTest, TheShopSignSitsOnItsBaseAboveTheCreature)
{
    struct Case
    {
        const char* name;
        uint16_t look;
        float scale;
        Quad sign;
    };
    const std::vector<Case> cases = {
        {"scale 1", kPlainLook, 1.0f, {5, 22, 26, 32}},
        {"scale 2: the odd half pixel is dropped before scaling", kPlainLook, 2.0f, {10, 44, 52, 64}},
        {"displaced by (8, 4)", kDisplacedLook, 1.0f, {-3, 18, 18, 28}},
    };
    writeShopImages(Size(21, 10), Size(6, 6), Size(7, 14));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto creature = dressed(c.look);
        creature->setShopName("Shop");
        const std::vector<Quad> drawn = quads(drawInMap(*creature, c.scale));
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.back(), c.sign);
        g_dispatcher.poll();
    }
    auto closed = dressed();
    closed->setShopName("Shop");
    closed->setShopName("");
    EXPECT_EQ(quads(drawInMap(*closed, 1.0f)).size(), 1u) << "an empty shop name takes the sign down";
}

TEST_F(CreatureEdgeDisplayTest, ThePlaqueFramesTheShopNameAboveTheCreaturesName)
{
    // The anchor of a square drawn at (224, 160) is (240, 158); the name's
    // top is 12 above it.
    const Size name = textSize("Ann");
    const Size shop = textSize("Shop");
    const int nameLeft = int(240.0f - 0.5f * float(name.width()));
    const int nameCentre = (nameLeft + nameLeft + name.width() - 1) / 2;
    struct Case
    {
        const char* name;
        Size tag;
        Size plaque;
        int height;
        int leftPart;
        int textGap;
        size_t plaqueQuads;
    };
    const std::vector<Case> cases = {
        {"a tag and a plaque image", {6, 6}, {7, 14}, 14, 14, 3, 3},
        {"no tag: a left part of 5", {0, 0}, {7, 14}, 14, 5, 0, 3},
        {"a plaque image too narrow to slice is a filled rectangle", {6, 6}, {2, 14}, 14, 14, 3, 1},
        {"no plaque image: the taller of tag and text, plus 4", {6, 6}, {0, 0}, shop.height() + 4, 14, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeShopImages(Size(21, 10), c.tag, c.plaque);
        auto creature = dressed();
        creature->setName("Ann");
        creature->setShopName("Shop");
        const auto& frame = informationOf(*creature, Point(224, 160), MapView::DrawNames);
        const int width = c.leftPart + shop.width() + 6;
        const int left = nameCentre - width / 2;
        const int top = 146 - c.height - 3;

        std::vector<Quad> plaque;
        std::vector<Quad> rest;
        for (const auto& object : frame) {
            for (const Quad& q : quadsOf(object))
                (q.top == top && q.bottom == top + c.height ? plaque : rest).push_back(q);
        }
        ASSERT_EQ(plaque.size(), c.plaqueQuads);
        if (c.plaqueQuads == 3) {
            // Three slices edge to edge: three columns, the stretched middle, three columns.
            EXPECT_EQ(plaque[0], (Quad{left, top, left + 3, top + 14}));
            EXPECT_EQ(plaque[1], (Quad{left + 3, top, left + width - 3, top + 14}));
            EXPECT_EQ(plaque[2], (Quad{left + width - 3, top, left + width, top + 14}));
        } else {
            EXPECT_EQ(plaque[0], (Quad{left, top, left + width, top + c.height}));
        }
        if (c.plaque.width() == 2 || c.plaque.area() == 0) {
            const auto filled = std::find_if(frame.begin(), frame.end(), [&](const DrawPool::DrawObject& object) {
                return !quadsOf(object).empty() && quadsOf(object)[0] == plaque[0];
            });
            ASSERT_NE(filled, frame.end());
            EXPECT_EQ(filled->state.color.rgba(), Color(28, 18, 8, 220).rgba());
        }
        const auto at = [&](int x, int y) {
            return std::find_if(rest.begin(), rest.end(), [&](const Quad& q) { return q.left == x && q.top == y; }) !=
                   rest.end();
        };
        if (c.tag.area() > 0) {
            EXPECT_TRUE(at(left + 5, top + (c.height - 6) / 2)) << "the tag icon";
        }
        EXPECT_TRUE(at(left + 5 + c.tag.width() + c.textGap, top + (c.height - shop.height()) / 2))
            << "the shop text's first glyph";
        EXPECT_TRUE(at(nameLeft, 146)) << "the name's first glyph";
        g_dispatcher.poll();
    }
}

TEST_F(CreatureEdgeDisplayTest, APlaqueAboveTheViewPushesTheNameAndBarDownWithIt)
{
    writeShopImages(Size(21, 10), Size(6, 6), Size(7, 14));
    auto creature = dressed();
    creature->setName("Ann");
    creature->setShopName("Shop");
    // The name is first held at the view's top edge, then the plaque over
    // it would start 17 pixels above the view: all three move down by 17.
    const auto& frame = informationOf(*creature, Point(224, -40), MapView::DrawNames | MapView::DrawHealthBars);
    const std::vector<Quad> drawn = quads(frame);
    const int nameLeft = int(240.0f - 0.5f * float(textSize("Ann").width()));
    const auto at = [&](int x, int y) {
        return std::find_if(drawn.begin(), drawn.end(), [&](const Quad& q) { return q.left == x && q.top == y; }) !=
               drawn.end();
    };
    int plaqueTop = 1 << 20;
    for (const Quad& q : drawn)
        plaqueTop = std::min(plaqueTop, q.top);
    EXPECT_EQ(plaqueTop, 0);
    EXPECT_TRUE(at(nameLeft, 17)) << "the name";
    EXPECT_TRUE(at(224, 17 + 12)) << "the bar, a gap of 12 under the name";
}

TEST_F(CreatureEdgeDisplayTest, AStatusIconShowsEveryDigitOfItsCount)
{
    writePng(m_dir.path() / "icons.png", Size(16, 16), {255, 255, 0, 255});
    g_gameConfig.setLastSupportedVersion(1281);
    g_game.setClientVersion(1281);
    struct Case
    {
        uint16_t count;
        std::string digits;
    };
    for (const Case& c : {Case{7, "7"}, Case{12345, "12345"}, Case{0, ""}}) {
        SCOPED_TRACE(c.count);
        auto creature = dressed();
        creature->setIconsTexture("/icons.png", Rect(0, 0, 16, 16), c.count);
        const std::vector<Quad> drawn = quads(informationOf(*creature, Point(224, 160), MapView::DrawNames));
        ASSERT_EQ(drawn.size(), 1 + c.digits.size());
        // The icon beside the bar, the count two pixels right of it and
        // centred on it.
        const Quad& icon = drawn[0];
        EXPECT_EQ(icon.right - icon.left, 16);
        if (c.digits.empty())
            continue;
        const Size text = textSize(c.digits);
        EXPECT_EQ(drawn[1].left, icon.right + 1);
        EXPECT_EQ(drawn[1].top, icon.top + (16 - text.height()) / 2);
        int right = 0;
        for (size_t i = 1; i < drawn.size(); ++i)
            right = std::max(right, drawn[i].right);
        EXPECT_EQ(right - drawn[1].left, text.width());
    }
}

TEST_F(CreatureEdgeDisplayTest, AFullHealthNpcNameIsLightBlueOnlyWithTheColourFeature)
{
    const Color lightBlue(102, 204, 255);
    const Color green(0, 188, 0);
    struct Case
    {
        const char* name;
        bool npc;
        bool feature;
        uint8_t health;
        Color colour;
    };
    const std::vector<Case> cases = {
        {"an NPC with the feature", true, true, 100, lightBlue},
        {"an NPC without the feature", true, false, 100, green},
        {"a hurt NPC with the feature", true, true, 99, green},
        {"a monster with the feature", false, true, 100, green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.feature)
            g_game.enableFeature(Crv::kFeatureNpcInformationColor);
        else
            g_game.disableFeature(Crv::kFeatureNpcInformationColor);
        std::shared_ptr<Creature> creature =
            c.npc ? std::shared_ptr<Creature>(dressed<Npc>()) : std::shared_ptr<Creature>(dressed<Monster>());
        creature->setName("Ann");
        creature->setHealthPercent(c.health);
        const auto& frame = informationOf(*creature, Point(224, 160), MapView::DrawNames);
        ASSERT_FALSE(frame.empty());
        for (const auto& object : frame)
            EXPECT_EQ(object.state.color.rgba(), c.colour.rgba());
    }
}

TEST_F(CreatureEdgeDisplayTest, ANameStickingOutOfTheViewIsShiftedInWholeAtTheNormalScaleOnly)
{
    const int w = textSize("Ann").width();
    struct Case
    {
        const char* name;
        Point dest;
        float scale;
        int left;
    };
    // The view spans 0 to 479; the anchor lies 16 right of the square.
    const std::vector<Case> cases = {
        {"inside", {224, 160}, 1.0f, int(240.0f - 0.5f * float(w))},
        {"past the right edge", {460, 160}, 1.0f, 480 - w},
        {"past the left edge", {-20, 160}, 1.0f, 0},
        {"past the right edge, scaled: the anchor halves, nothing shifts",
         {460, 160},
         2.0f,
         int(238.0f - 0.5f * float(w))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_app.setCreatureInformationScale(c.scale);
        auto creature = dressed();
        creature->setName("Ann");
        const std::vector<Quad> glyphs = quads(informationOf(*creature, c.dest, MapView::DrawNames));
        g_app.setCreatureInformationScale(1.0f);
        ASSERT_EQ(glyphs.size(), 3u);
        int left = 1 << 20, right = -(1 << 20);
        for (const Quad& q : glyphs) {
            left = std::min(left, q.left);
            right = std::max(right, q.right);
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right - left, w) << "the name keeps its width";
    }
}

// The harmony rows belong to a monk who is the local player, with the
// harmony feature on and the harmony bit set; they hang under the place of
// the health row whether or not that row is drawn, and the bars' own opacity
// does not fade them.
TEST_F(CreatureEdgeDisplayTest, AMonksHarmonyRowsHangUnderThePlaceOfTheHealthRow)
{
    g_lua.registerClass<Player, Creature>();
    g_lua.registerClass<LocalPlayer, Player>();
    // A colour where the row is drawn unfaded; the health row's own fading
    // is not looked at here.
    struct Drawn
    {
        Quad quad;
        std::optional<Color> colour;
    };
    const Color on(255, 152, 84);
    const Color off(64, 64, 64);
    const Color serene(212, 55, 255);
    // The anchor of a square drawn at (224, 160) is (240, 158): the health
    // row spans 224 to 254 and 158 to 161, the harmony row shares its top
    // line with that row's bottom, and the serene row is centred under it.
    const std::vector<Drawn> health = {{{224, 158, 255, 162}, std::nullopt}, {{225, 159, 254, 161}, std::nullopt}};
    const std::vector<Drawn> harmony = {
        {{224, 161, 255, 165}, Color::black}, {{225, 162, 230, 164}, on},     {{231, 162, 236, 164}, on},
        {{237, 162, 242, 164}, off},          {{243, 162, 248, 164}, off},    {{249, 162, 254, 164}, off},
        {{233, 164, 246, 168}, Color::black}, {{234, 165, 245, 167}, serene},
    };
    std::vector<Drawn> healthThenHarmony = health;
    healthThenHarmony.insert(healthThenHarmony.end(), harmony.begin(), harmony.end());
    struct Case
    {
        const char* name;
        uint8_t vocation;
        bool feature;
        int flags;
        std::vector<Drawn> drawn;
    };
    constexpr int kHarmonyOnly = MapView::DrawThings | MapView::DrawHarmony;
    constexpr int kHealthAndHarmony = kHarmonyOnly | MapView::DrawHealthBars;
    const std::vector<Case> cases = {
        {"a monk with the harmony bit alone", 5, true, kHarmonyOnly, harmony},
        {"a promoted monk", 15, true, kHarmonyOnly, harmony},
        {"a monk under a health row", 5, true, kHealthAndHarmony, healthThenHarmony},
        {"a monk without the harmony bit", 5, true, MapView::DrawThings | MapView::DrawHealthBars, health},
        {"a monk without the feature", 5, false, kHarmonyOnly, {}},
        {"a knight", 1, true, kHarmonyOnly, {}},
    };
    g_client.setOwnBarsAlpha(0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.feature)
            g_game.enableFeature(Crv::kFeatureHarmony);
        else
            g_game.disableFeature(Crv::kFeatureHarmony);
        auto player = dressed<LocalPlayer>();
        g_game.setLocalPlayer(player);
        player->setVocation(c.vocation);
        player->setHealthPercent(100);
        player->setHarmony(2);
        player->setSerene(true);
        std::vector<std::pair<Quad, Color>> drawn;
        for (const auto& object : informationOf(*player, Point(224, 160), c.flags)) {
            for (const Quad& q : quadsOf(object))
                drawn.emplace_back(q, object.state.color);
        }
        g_game.setLocalPlayer(nullptr);
        // The pool batches rectangles of one colour: compared by place.
        const auto byCorner = [](const Quad& a, const Quad& b) {
            return std::tie(a.top, a.left, a.bottom, a.right) < std::tie(b.top, b.left, b.bottom, b.right);
        };
        std::sort(drawn.begin(), drawn.end(), [&](const auto& a, const auto& b) { return byCorner(a.first, b.first); });
        std::vector<Drawn> wanted = c.drawn;
        std::sort(wanted.begin(), wanted.end(),
                  [&](const Drawn& a, const Drawn& b) { return byCorner(a.quad, b.quad); });
        ASSERT_EQ(drawn.size(), wanted.size());
        for (size_t i = 0; i < drawn.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(drawn[i].first, wanted[i].quad);
            if (wanted[i].colour) {
                EXPECT_EQ(drawn[i].second.rgba(), wanted[i].colour->rgba());
            }
        }
    }
    g_client.setOwnBarsAlpha(1.0f);
}

// The creature-name font the scripts configure and load is the font of the
// names of creatures made afterwards; each line of a name is centred on the
// anchor, the first at the name block's top.
TEST_F(CreatureEdgeDisplayTest, ANameIsDrawnInTheConfiguredCreatureNameFont)
{
    // Every glyph 7 pixels wide and 1 apart, where the default font's are 2
    // to 6 wide.
    fonttest::FontKeys keys = fonttest::spacedKeys(1);
    keys.fixedGlyphWidth = 7;
    std::string description = fonttest::fontDescription(keys);
    description.replace(description.find("name: grid"), 10, "name: wide");
    testsupport::writeFile(m_dir.path() / "fonts" / "wide.cvfont", description);
    ASSERT_TRUE(g_fonts.importFont("/fonts/wide"));
    g_gameConfig.setCreatureNameFontValue("wide");
    g_gameConfig.loadFonts();
    ASSERT_EQ(g_gameConfig.getCreatureNameFontName(), "wide");

    auto creature = dressed();
    creature->setName("Ann\nBo");
    // The anchor is (240, 158): "Ann" is 23 pixels wide, from 228, and 12
    // above the anchor; "Bo", 15 wide, is centred under it, a line of 8 lower.
    const std::vector<Quad> glyphs = quads(informationOf(*creature, Point(224, 160), MapView::DrawNames));
    const std::vector<Quad> expected = {
        {228, 146, 235, 154}, {236, 146, 243, 154}, {244, 146, 251, 154}, {232, 154, 239, 162}, {240, 154, 247, 162},
    };
    EXPECT_EQ(glyphs, expected);
}
