// Paper dolls drawn through the real draw pools on a display: which patterns,
// masks and mounted sprites they queue, where and at what scale, on which
// side of the outfit, in which pools, with which shader, at what opacity and
// phase, and the light they add. The sprites of the paper doll's type tell
// by their size what was drawn, so the queued quads name it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "game/map/light_view.h"
#include "game/world/creature.h"
#include "game/world/outfit.h"
#include "game/world/paperdoll.h"
#include "game/world/paperdoll_test_support.h"
#include "graphics/draw_pool_queue_support.h"
#include "graphics/shader_manager.h"

namespace {

using namespace paperdolltest;

// One quad the pool queued, with the state it was queued in.
struct Drawn
{
    int left, top, width, height;
    uint32_t color;
    CompositionMode mode;
    float opacity;
    const PainterShaderProgram* shader;
};

std::vector<Drawn> drawnQuads(const std::vector<DrawPool::DrawObject>& objects)
{
    std::vector<Drawn> out;
    for (const auto& object : objects) {
        if (!object.coords)
            continue;
        const VertexArray& array = object.coords->getVertexArray();
        const float* v = array.vertices();
        // Two triangles a quad: twelve floats.
        for (size_t i = 0; i + 12 <= array.getFloatCount(); i += 12) {
            const auto [xs, xe] = std::minmax({v[i], v[i + 2], v[i + 4], v[i + 6], v[i + 8], v[i + 10]});
            const auto [ys, ye] = std::minmax({v[i + 1], v[i + 3], v[i + 5], v[i + 7], v[i + 9], v[i + 11]});
            out.push_back({int(xs), int(ys), int(xe - xs), int(ye - ys), object.state.color.rgba(),
                           object.state.compositionMode, object.state.opacity, object.state.shaderProgram});
        }
    }
    return out;
}

// What a quad of the paper doll's type shows: its pattern, phase and layer.
struct Shown
{
    int y, z, phase, layer;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& shown)
{
    return out << "(y" << shown.y << " z" << shown.z << " p" << shown.phase << " l" << shown.layer << ")";
}

// Reads a quad back at a scale: the block width names the pattern and phase,
// a band's row the mask layer. A quad of no doll sprite reads as y -1.
Shown shownBy(const Drawn& quad, int top, float scale)
{
    static const std::array<int, 4> layerByBand = {kHead, kBody, kLegs, kFeet};
    for (int z = 0; z < kPatternsZ; ++z) {
        for (int y = 0; y < kPatternsY; ++y) {
            for (int phase = 0; phase < kPhases; ++phase) {
                if (int(float(blockWidth(y, z, phase)) * scale) != quad.width)
                    continue;
                if (quad.height == int(32 * scale))
                    return {y, z, phase, kBase};
                const int band = int(float(quad.top - top) / (float(kBand) * scale));
                return {y, z, phase, layerByBand[size_t(std::clamp(band, 0, 3))]};
            }
        }
    }
    return {-1, 0, 0, 0};
}

// The doll's sprites without the mounted ones: a single z pattern.
constexpr uint16_t kOneZLook = 24;

class PaperdollDrawDisplayTest : public PaperdollDisplayTest
{
protected:
    // The doll's type with its z pattern 0 alone, from the same sprites.
    static void addOneZType()
    {
        std::vector<uint32_t> sprites;
        for (int phase = 0; phase < kPhases; ++phase) {
            for (int y = 0; y < kPatternsY; ++y) {
                const auto frame = uint32_t(phase * kPatternsY * kPatternsZ + y);
                for (int x = 0; x < kDirections; ++x)
                    sprites.insert(sprites.end(), {2 * frame + 1, 2 * frame + 2});
            }
        }
        addType(kOneZLook, kPatternsY, 1, 2, kPhases, std::move(sprites));
    }

    // The quads a pool type queued while the drawing ran at a pool scale.
    template<typename F>
    static std::vector<Drawn> queued(DrawPoolType type, float scale, const F& drawing)
    {
        DrawPool* pool = g_drawPool.get(type);
        const Rect view(0, 0, 96, 96);
        // Each case queues anew, even what the case before queued.
        pool->repaint();
        g_drawPool.preDraw(
            type,
            [&] {
                pool->setScaleFactor(scale);
                drawing();
                EXPECT_FLOAT_EQ(pool->getScaleFactor(), scale) << "the pool's scale is put back";
                EXPECT_FLOAT_EQ(pool->getOpacity(), 1.0f) << "the pool's opacity is put back";
                pool->setScaleFactor(1.0f);
            },
            nullptr, view, view);
        // A build that queued nothing hands no frame over.
        if (type == DrawPoolType::Foreground || !pool->isReady())
            return {};
        return drawnQuads(pooltest::takeFrame(*pool));
    }

    // What a paper doll drawn alone at (40, 40) in the map pool shows.
    static std::vector<Shown> shownOf(Paperdoll& paperdoll, bool mounted, int phase = 0)
    {
        std::vector<Shown> shown;
        for (const Drawn& quad : queued(DrawPoolType::Map, 1.0f, [&] {
                 paperdoll.draw(Point(40, 40), phase, mounted, true, true, Color::white);
             }))
            shown.push_back(shownBy(quad, 40, 1.0f));
        return shown;
    }

    // A pattern with its four masks, as the queue holds them.
    static std::vector<Shown> withMasks(int y, int z, int phase = 0)
    {
        return {{y, z, phase, kBase},
                {y, z, phase, kHead},
                {y, z, phase, kBody},
                {y, z, phase, kLegs},
                {y, z, phase, kFeet}};
    }

    // Gives the doll's type a light.
    static void lightTheDoll()
    {
        const ThingTypePtr& type = g_things.getThingType(kDollLook, ThingCategoryCreature);
        type->setAttr(ThingAttrHasLight, true);
        type->setLight({5, 215});
    }

    static std::vector<Shown> joined(const std::vector<std::vector<Shown>>& parts)
    {
        std::vector<Shown> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }
};

// A light view that keeps what it was given.
class RecordingLightView : public LightView
{
public:
    void addLightSource(const Point& point, const Light& /*light*/, float /*brightness*/) override
    {
        points.push_back(point);
    }
    std::vector<Point> points;
};

} // namespace

TEST_F(PaperdollDrawDisplayTest, AddonBitsChooseThePatternsEachWithItsMasks)
{
    struct Case
    {
        uint32_t addons;
        bool onlyAddon;
        std::vector<std::vector<Shown>> shown;
    };
    const std::vector<Case> cases = {
        {0, false, {withMasks(0, 0)}},
        // The base pattern is drawn once, not once plain and once masked.
        {5, false, {withMasks(0, 0), withMasks(1, 0), withMasks(3, 0)}},
        {5, true, {withMasks(1, 0), withMasks(3, 0)}},
        {0, true, {}},
        {7, false, {withMasks(0, 0), withMasks(1, 0), withMasks(2, 0), withMasks(3, 0)}},
        // A bit past the type's patterns names none.
        {8, false, {withMasks(0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "addons " << c.addons << (c.onlyAddon ? " only" : ""));
        const PaperdollPtr paperdoll = doll();
        paperdoll->setAddons(c.addons);
        paperdoll->setOnlyAddon(c.onlyAddon);
        EXPECT_EQ(shownOf(*paperdoll, false), joined(c.shown));
    }
}

TEST_F(PaperdollDrawDisplayTest, PatternsPastTheAddonBitsAreNeverDrawn)
{
    // A type from a file may have more y patterns than the addons have bits.
    constexpr uint16_t kManyPatterns = 23;
    constexpr uint8_t kPatterns = 40;
    addType(kManyPatterns, kPatterns, 1, 1, 1, std::vector<uint32_t>(size_t(kDirections) * kPatterns, 1));
    auto paperdoll = std::make_shared<Paperdoll>(1, kManyPatterns);
    paperdoll->setThingType(g_things.getThingType(kManyPatterns, ThingCategoryCreature));
    paperdoll->setAddons(0xffffffffu);
    const std::vector<Drawn> drawn =
        queued(DrawPoolType::Map, 1.0f, [&] { paperdoll->draw(Point(40, 40), 0, false, true, true, Color::white); });
    EXPECT_EQ(drawn.size(), 33u) << "the base pattern and one for each of 32 bits";
}

TEST_F(PaperdollDrawDisplayTest, ATypeWithoutYPatternsHasNoMasksToLay)
{
    // A type from a file may have no y pattern at all: nothing to draw, and
    // no mask pass to leave its composition behind for what comes next.
    constexpr uint16_t kNoPatterns = 25;
    addType(kNoPatterns, 0, 1, 2, 1, {});
    const PaperdollPtr paperdoll = doll(kNoPatterns);
    paperdoll->setAddons(1);
    const std::vector<Drawn> drawn = queued(DrawPoolType::Map, 1.0f, [&] {
        DrawPool* pool = g_drawPool.getCurrentPool();
        pool->setCompositionMode(CompositionMode::Addition);
        paperdoll->draw(Point(40, 40), 0, false, true, true, Color::white);
        g_drawPool.addFilledRect(Rect(0, 0, 8, 8));
        pool->resetCompositionMode();
    });
    ASSERT_EQ(drawn.size(), 1u) << "the doll queues nothing";
    EXPECT_EQ(drawn[0].mode, CompositionMode::Addition);
}

TEST_F(PaperdollDrawDisplayTest, MasksMultiplyInTheOutfitPaletteColours)
{
    const PaperdollPtr paperdoll = doll();
    paperdoll->setHeadColor(10);
    paperdoll->setBodyColor(20);
    paperdoll->setLegsColor(30);
    paperdoll->setFeetColor(40);
    const std::vector<Drawn> drawn =
        queued(DrawPoolType::Map, 1.0f, [&] { paperdoll->draw(Point(40, 40), 0, false, true, true, Color::white); });
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_EQ(drawn[0].color, Color::white.rgba());
    EXPECT_EQ(drawn[0].mode, CompositionMode::Normal);
    const std::array<int, 4> indexes = {10, 20, 30, 40};
    for (size_t i = 0; i < indexes.size(); ++i) {
        EXPECT_EQ(drawn[i + 1].color, Outfit::getColor(indexes[i]).rgba()) << "mask " << i;
        EXPECT_EQ(drawn[i + 1].mode, CompositionMode::Multiply) << "mask " << i;
    }
}

TEST_F(PaperdollDrawDisplayTest, OnAMountTheSettingsChooseTheSpritesOrNothing)
{
    addOneZType();
    struct Case
    {
        const char* name;
        bool mounted, showOnMount, useMountPattern;
        std::vector<std::vector<Shown>> shown;
        uint16_t look = kDollLook;
    };
    const std::vector<Case> cases = {
        {"on foot, mount pattern asked", false, true, true, {withMasks(0, 0), withMasks(1, 0)}},
        {"mounted, plain pattern", true, true, false, {withMasks(0, 0), withMasks(1, 0)}},
        {"mounted, mount pattern", true, true, true, {withMasks(0, 1), withMasks(1, 1)}},
        {"mounted, hidden on mounts", true, false, true, {}},
        // A type without mounted sprites keeps its only ones.
        {"mounted, mount pattern, one z pattern", true, true, true, {withMasks(0, 0), withMasks(1, 0)}, kOneZLook},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PaperdollPtr paperdoll = doll(c.look);
        paperdoll->setAddons(1);
        paperdoll->setShowOnMount(c.showOnMount);
        paperdoll->setUseMountPattern(c.useMountPattern);
        EXPECT_EQ(shownOf(*paperdoll, c.mounted), joined(c.shown));
    }
}

TEST_F(PaperdollDrawDisplayTest, ATintedPassOfItsWearerDrawsItsSilhouetteWithoutMasks)
{
    struct Case
    {
        const char* name;
        const char* marked;
        const char* highlight;
        std::vector<int> widths;
    };
    // The body is 32 pixels wide, the doll's base and masks 2; the tinted
    // pass follows the plain one.
    const std::vector<Case> cases = {
        {"plain", "white", "white", {32, 2, 2, 2, 2, 2}},
        {"marked", "red", "white", {32, 2, 2, 2, 2, 2, 32, 2}},
        {"highlighted", "white", "green", {32, 2, 2, 2, 2, 2, 32, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CreaturePtr creature = wearer(false);
        creature->lua_setMarked(c.marked);
        creature->lua_setHighlight(c.highlight);
        creature->attachPaperdoll(doll());
        const std::vector<Drawn> drawn =
            queued(DrawPoolType::Map, 1.0f, [&] { creature->draw(Point(0, 0), true, nullptr); });
        std::vector<int> widths;
        for (const Drawn& quad : drawn)
            widths.push_back(quad.width);
        EXPECT_EQ(widths, c.widths);
        const auto multiplied = std::count_if(drawn.begin(), drawn.end(),
                                              [](const Drawn& quad) { return quad.mode == CompositionMode::Multiply; });
        EXPECT_EQ(multiplied, 4) << "the masks of the plain pass alone";
        g_dispatcher.poll();
    }
}

TEST_F(PaperdollDrawDisplayTest, OffsetsFollowThePoolScaleAndSizeMultipliesIt)
{
    struct Case
    {
        float poolScale, sizeFactor;
        int left, top, width;
    };
    // Offset (3, -2) from (40, 40); the base block is 2 pixels wide.
    const std::vector<Case> cases = {
        {1.0f, 1.0f, 37, 42, 2}, {2.0f, 1.0f, 34, 44, 4}, {1.0f, 2.0f, 37, 42, 4},
        {2.0f, 2.0f, 34, 44, 8}, {2.0f, 0.5f, 34, 44, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pool " << c.poolScale << " size " << c.sizeFactor);
        const PaperdollPtr paperdoll = doll();
        paperdoll->setOffset(3, -2);
        paperdoll->setSizeFactor(c.sizeFactor);
        const std::vector<Drawn> drawn = queued(DrawPoolType::Map, c.poolScale, [&] {
            paperdoll->draw(Point(40, 40), 0, false, true, true, Color::white);
        });
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn[0].left, c.left);
        EXPECT_EQ(drawn[0].top, c.top);
        EXPECT_EQ(drawn[0].width, c.width);
    }
}

// Scripts set the size factor to any number: a sprite it takes far past any
// screen (half the int range) is not drawn, nor is one at a factor that is
// no number.
TEST_F(PaperdollDrawDisplayTest, ASizeThatTakesTheSpriteOutOfRangeDrawsNothing)
{
    struct Case
    {
        float sizeFactor;
        int width;
    };
    const std::vector<Case> cases = {
        {1000.0f, 2000},
        {1e30f, 0},
        {-1e30f, 0},
        {std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeFactor);
        const PaperdollPtr paperdoll = doll();
        paperdoll->setSizeFactor(c.sizeFactor);
        const std::vector<Drawn> drawn = queued(
            DrawPoolType::Map, 1.0f, [&] { paperdoll->draw(Point(40, 40), 0, false, true, true, Color::white); });
        if (c.width == 0) {
            EXPECT_TRUE(drawn.empty());
        } else {
            ASSERT_FALSE(drawn.empty());
            EXPECT_EQ(drawn[0].width, c.width);
        }
    }
}

TEST_F(PaperdollDrawDisplayTest, AMountedDollTakesTheMountedOffsets)
{
    struct Case
    {
        const char* name;
        bool mounted;
        Crv::Direction facing;
        int left, top;
    };
    // From (40, 40): offset (3, -2) on foot, (5, 6) mounted, (-4, 1) mounted facing east.
    const std::vector<Case> cases = {
        {"on foot, north", false, Crv::North, 37, 42},
        {"on foot, east", false, Crv::East, 37, 42},
        {"mounted, north", true, Crv::North, 35, 34},
        {"mounted, east", true, Crv::East, 44, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PaperdollPtr paperdoll = doll();
        paperdoll->setOffset(3, -2);
        paperdoll->setMountOffset(5, 6);
        paperdoll->setMountDirOffset(Crv::East, -4, 1, true);
        paperdoll->setDirection(c.facing);
        const std::vector<Drawn> drawn = queued(
            DrawPoolType::Map, 1.0f, [&] { paperdoll->draw(Point(40, 40), 0, c.mounted, true, true, Color::white); });
        // The base block's corner; the masks are bands below it.
        ASSERT_EQ(drawn.size(), 5u);
        EXPECT_EQ(std::pair(drawn[0].left, drawn[0].top), std::pair(c.left, c.top));
        for (const Drawn& quad : drawn)
            EXPECT_EQ(quad.left, c.left);
    }
}

TEST_F(PaperdollDrawDisplayTest, TheOnTopFlagOfTheDirectionPutsItUnderOrOverTheOutfit)
{
    struct Case
    {
        const char* name;
        bool mounted;
        Crv::Direction facing;
        bool under;
    };
    // Under the outfit on foot facing west, and when mounted facing east.
    const std::vector<Case> cases = {
        {"on foot, west", false, Crv::West, true},
        {"on foot, east", false, Crv::East, false},
        {"mounted, east", true, Crv::East, true},
        {"mounted, west", true, Crv::West, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CreaturePtr creature = wearer(c.mounted);
        const PaperdollPtr paperdoll = doll();
        paperdoll->setOnTopByDir(Crv::West, false);
        paperdoll->setMountOnTopByDir(Crv::East, false);
        creature->attachPaperdoll(paperdoll);
        creature->setDirection(c.facing);
        const std::vector<Drawn> drawn =
            queued(DrawPoolType::Map, 1.0f, [&] { creature->draw(Point(0, 0), true, nullptr); });
        std::vector<int> widths;
        for (const Drawn& quad : drawn)
            widths.push_back(quad.width);
        std::vector<int> expected = c.mounted ? std::vector<int>{32, 32} : std::vector<int>{32};
        const std::vector<int> dollWidths = {2, 2, 2, 2, 2};
        // Under the outfit is under the mount too.
        expected.insert(c.under ? expected.begin() : expected.end(), dollWidths.begin(), dollWidths.end());
        EXPECT_EQ(widths, expected);
        g_dispatcher.poll();
    }
}

TEST_F(PaperdollDrawDisplayTest, TheInterfaceFlagKeepsItOutOfTheForegroundPoolOnly)
{
    struct Case
    {
        bool canDrawOnUI;
        DrawPoolType pool;
        bool drawn;
    };
    const std::vector<Case> cases = {
        {true, DrawPoolType::Foreground, true},
        {false, DrawPoolType::Foreground, false},
        {false, DrawPoolType::Map, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "interface " << c.canDrawOnUI << " pool " << int(c.pool));
        const PaperdollPtr paperdoll = doll();
        paperdoll->setCanDrawOnUI(c.canDrawOnUI);
        DrawPool* pool = g_drawPool.get(c.pool);
        size_t count = 0;
        queued(c.pool, 1.0f, [&] {
            paperdoll->draw(Point(40, 40), 0, false, true, true, Color::white);
            count = pooltest::queuedObjectCount(*pool);
        });
        EXPECT_EQ(count != 0, c.drawn);
        if (c.pool == DrawPoolType::Map)
            continue;
        m_screen->draw();
    }
}

TEST_F(PaperdollDrawDisplayTest, EveryDrawOfATranslucentPaperdollTakesItsOpacity)
{
    const PaperdollPtr paperdoll = doll();
    paperdoll->setAddons(1);
    paperdoll->setOpacity(0.5f);
    const std::vector<Drawn> drawn =
        queued(DrawPoolType::Map, 1.0f, [&] { paperdoll->draw(Point(40, 40), 0, false, true, true, Color::white); });
    ASSERT_EQ(drawn.size(), 10u);
    for (const Drawn& quad : drawn)
        EXPECT_FLOAT_EQ(quad.opacity, 0.5f);
}

TEST_F(PaperdollDrawDisplayTest, ItsShaderDrawsEachPatternButNoMask)
{
    const PainterShaderProgramPtr program = pooltest::linkedProgram();
    g_shaders.putShader("Doll", program);
    const PaperdollPtr paperdoll = doll();
    paperdoll->setAddons(1);
    paperdoll->setShader("Doll");
    const std::vector<Drawn> drawn =
        queued(DrawPoolType::Map, 1.0f, [&] { paperdoll->draw(Point(40, 40), 0, false, true, true, Color::white); });
    std::vector<bool> shaded;
    for (const Drawn& quad : drawn)
        shaded.push_back(quad.shader == program.get());
    EXPECT_EQ(shaded, std::vector<bool>({true, false, false, false, false, true, false, false, false, false}));
    // A tinted pass keeps the replacing-colour shader for the doll too.
    const std::vector<Drawn> tinted =
        queued(DrawPoolType::Map, 1.0f, [&] { paperdoll->draw(Point(40, 40), 0, false, true, true, Color::red); });
    ASSERT_FALSE(tinted.empty());
    for (const Drawn& quad : tinted)
        EXPECT_NE(quad.shader, program.get());

    // A doll under the outfit that draws nothing leaves the outfit unshaded.
    const CreaturePtr creature = wearer(false);
    paperdoll->setOnlyAddon(true);
    paperdoll->setAddons(0);
    paperdoll->setOnTop(false);
    creature->attachPaperdoll(paperdoll);
    const std::vector<Drawn> outfit =
        queued(DrawPoolType::Map, 1.0f, [&] { creature->draw(Point(0, 0), true, nullptr); });
    ASSERT_EQ(outfit.size(), 1u);
    EXPECT_NE(outfit[0].shader, program.get());

    paperdoll->setShader("no such shader");
    EXPECT_EQ(paperdoll->getShader(), nullptr);
    g_shaders.clear();
    g_dispatcher.poll();
}

TEST_F(PaperdollDrawDisplayTest, AGivenPhaseRulesEveryDrawAndTheOwnClockRulesWithout)
{
    g_things.getThingType(kDollLook, ThingCategoryCreature)->setAttr(ThingAttrAnimateAlways, true);
    struct Case
    {
        int64_t clock;
        int given;
        int phase;
    };
    // Two phases at full speed: 500 ms each on the shared clock.
    const std::vector<Case> cases = {
        {1'000'000, 0, 0},
        {1'000'600, 0, 1},
        {1'000'000, 1, 1},
        // Phase 3 of a two-phase type wraps to 1.
        {1'000'000, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clock << " ms, phase " << c.given);
        setClock(c.clock);
        const PaperdollPtr paperdoll = doll();
        paperdoll->setAddons(1);
        EXPECT_EQ(shownOf(*paperdoll, false, c.given), joined({withMasks(0, 0, c.phase), withMasks(1, 0, c.phase)}));
    }
}

TEST_F(PaperdollDrawDisplayTest, TheLightPassReadsThePhaseTheMapPassStored)
{
    const ThingTypePtr& type = g_things.getThingType(kDollLook, ThingCategoryCreature);
    type->setAttr(ThingAttrAnimateAlways, true);
    type->setAttr(ThingAttrHasLight, true);
    type->setLight({5, 215});
    const CreaturePtr creature = wearer(false);
    const PaperdollPtr paperdoll = doll();
    creature->attachPaperdoll(paperdoll);

    // The light sits at the centre of the base block: x 40 for phase 0
    // (2 pixels wide), 41 for phase 1 (3 pixels).
    const auto lightX = [&] {
        RecordingLightView light;
        g_drawPool.preDraw(DrawPoolType::Light, [&] { creature->drawLight(Point(40, 40), &light); });
        return light.points.size() == 1 ? light.points[0].x : -1;
    };
    EXPECT_EQ(lightX(), 40);
    setClock(1'000'600);
    EXPECT_EQ(lightX(), 40) << "no map pass has moved the phase yet";
    queued(DrawPoolType::Map, 1.0f, [&] { creature->draw(Point(40, 40), true, nullptr); });
    EXPECT_EQ(lightX(), 41);

    // Without a light view nothing is asked of the paper doll.
    g_drawPool.preDraw(DrawPoolType::Light, [&] { creature->drawLight(Point(40, 40), nullptr); });
    g_dispatcher.poll();
}

TEST_F(PaperdollDrawDisplayTest, ADrawingPassGivenALightViewLightsTheBasePatternOnce)
{
    lightTheDoll();
    struct Case
    {
        const char* name;
        bool mounted, onlyAddon;
        std::vector<int> xs;
    };
    // The light sits at the centre of the block it comes with: x 40 for the
    // base pattern (2 pixels wide), 48 for its mounted sprite (18 pixels).
    const std::vector<Case> cases = {
        {"on foot", false, false, {40}},
        {"mounted, mount pattern", true, false, {48}},
        {"addons only", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PaperdollPtr paperdoll = doll();
        paperdoll->setAddons(7);
        paperdoll->setOnlyAddon(c.onlyAddon);
        paperdoll->setUseMountPattern(true);
        RecordingLightView light;
        queued(DrawPoolType::Map, 1.0f,
               [&] { paperdoll->draw(Point(40, 40), 0, c.mounted, true, true, Color::white, &light); });
        std::vector<int> xs;
        for (const Point& point : light.points)
            xs.push_back(point.x);
        EXPECT_EQ(xs, c.xs);
    }
}

TEST_F(PaperdollDrawDisplayTest, TheLightPassLightsItOnEitherSideOfTheOutfitAtItsBasePattern)
{
    lightTheDoll();
    struct Case
    {
        const char* name;
        bool mounted;
        Crv::Direction facing;
        bool showOnMount;
        size_t lights;
    };
    // Under the outfit on foot facing west, and when mounted facing east.
    const std::vector<Case> cases = {
        {"on foot, under", false, Crv::West, true, 1},
        {"on foot, over", false, Crv::East, true, 1},
        {"mounted, under", true, Crv::East, true, 1},
        {"mounted, over", true, Crv::West, true, 1},
        {"mounted, hidden on mounts", true, Crv::North, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CreaturePtr creature = wearer(c.mounted);
        const PaperdollPtr paperdoll = doll();
        paperdoll->setOnTopByDir(Crv::West, false);
        paperdoll->setMountOnTopByDir(Crv::East, false);
        paperdoll->setAddons(7);
        paperdoll->setUseMountPattern(true);
        paperdoll->setShowOnMount(c.showOnMount);
        creature->attachPaperdoll(paperdoll);
        creature->setDirection(c.facing);
        RecordingLightView light;
        g_drawPool.preDraw(DrawPoolType::Light, [&] { creature->drawLight(Point(40, 40), &light); });
        ASSERT_EQ(light.points.size(), c.lights);
        // The base pattern on foot, not an addon's nor the mounted sprite.
        if (c.lights != 0) {
            EXPECT_EQ(light.points[0].x, 40);
        }
        g_dispatcher.poll();
    }
}

TEST_F(PaperdollDrawDisplayTest, APaperdollOverItsWearerShowsOnScreenAtScaleOneAndTwo)
{
    struct Case
    {
        float scale;
        int x;
        drawpooltest::Rgb seen;
    };
    // The wearer is blue, 32 pixels at scale 1; the paper doll's base block
    // red, 2 pixels wide at scale 1 and 4 at scale 2, 2 pixels left of the
    // point by its offset of 1.
    const std::vector<Case> cases = {
        {1.0f, 31, kRed}, {1.0f, 32, kRed}, {1.0f, 33, kBlue}, {2.0f, 30, kRed}, {2.0f, 33, kRed}, {2.0f, 34, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " x " << c.x);
        const CreaturePtr creature = wearer(false);
        const PaperdollPtr paperdoll = doll();
        paperdoll->setOffset(1, 0);
        creature->attachPaperdoll(paperdoll);
        DrawPool* pool = g_drawPool.get(DrawPoolType::Foreground);
        pool->repaint();
        g_drawPool.preDraw(DrawPoolType::Foreground, [&] {
            pool->setScaleFactor(c.scale);
            creature->draw(Point(32, 32), true, nullptr);
            pool->setScaleFactor(1.0f);
        });
        m_screen->draw();
        EXPECT_TRUE(drawpooltest::near(m_screen->at(c.x, 40), c.seen));
        g_dispatcher.poll();
    }
}
