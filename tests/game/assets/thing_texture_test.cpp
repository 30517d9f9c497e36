// Thing-type textures built from a generated sprite file: where each frame
// lands in its phase texture, the outfit's colour masks, the frame records,
// and what drawing asks of a recording draw target.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "asset_fixtures/legacy_writer.h"
#include "core/app/application.h"
#include "core/app/garbage_collection.h"
#include "core/app/thread_pool.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "core/test_support.h"
#include "game/assets/sprite_manager.h"
#include "game/assets/thing_draw_target.h"
#include "game/assets/thing_type.h"
#include "game/map/light_view.h"
#include "game/session/game.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/texture.h"
#include "script/lua_test_support.h"

namespace {

constexpr int kSide = 32;

struct Rgba
{
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

std::vector<uint8_t> solid(Rgba c)
{
    return fixtures::solidSprite({c.r, c.g, c.b, c.a}, kSide);
}

// The left half in one colour, the right half in another.
std::vector<uint8_t> halves(Rgba left, Rgba right)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const Rgba c = x < kSide / 2 ? left : right;
            pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
        }
    }
    return pixels;
}

// Pixels are four bytes each, row after row: in a 64-wide image (16, 48) starts at byte (48 x 64 +
// 16) x 4 = 12352. The position is not checked, so callers must stay inside the image.
Rgba pixelAt(const Image& image, int x, int y)
{
    const uint8_t* p = image.getPixelData() + (size_t(y) * size_t(image.getWidth()) + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kGrey{90, 90, 90, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kClear{0, 0, 0, 0};

struct DrawCall
{
    std::string what;
    Rect dest;
    Rect src;
    Color color;
};

// Takes the place of the draw pool, so draw() can be checked without a display. A test sets scale
// and needFramebuffer to steer what the type asks for, then reads the calls in order.
class RecordingTarget final : public ThingDrawTarget
{
public:
    float getScaleFactor() const override { return scale; }
    bool shaderNeedFramebuffer() const override { return needFramebuffer; }
    bool isForegroundInterface() const override { return false; }
    void addTexturedRect(const Rect& dest, const std::shared_ptr<Texture>&, const Rect& src,
                         const Color& color) override
    {
        calls.push_back({"rect", dest, src, color});
    }
    void resetOnlyOnceParameters() override { calls.push_back({"reset", {}, {}, {}}); }
    void bindFrameBuffer(const Size& size, const Color& clear) override
    {
        calls.push_back({"bind", Rect(Point(0, 0), size), {}, clear});
    }
    void releaseFrameBuffer(const Rect& dest) override { calls.push_back({"release", dest, {}, {}}); }
    void resetShader() override { calls.push_back({"shader", {}, {}, {}}); }

    float scale = 1.0f;
    bool needFramebuffer = false;
    std::vector<DrawCall> calls;
};

class RecordingLight final : public LightView
{
public:
    void addLightSource(const Point& center, const Light& light, float intensity) override
    {
        sources.push_back({center, light.intensity, intensity});
    }
    struct Source
    {
        Point center;
        uint8_t intensity;
        float factor;
    };
    std::vector<Source> sources;
};

// Installs the recording target and loads six sprites whose colours make a misplaced tile visible.
// Textures are built through getTexture and read back from their pending image, so no test looks
// at a screen.
class ThingTextureTest : public testsupport::PhysFsDirTest
{
protected:
    ThingTextureTest() : PhysFsDirTest("thing-texture") {}

    void SetUp() override
    {
        PhysFsDirTest::SetUp();
        m_lua.start();
        g_game.setClientVersion(0);
        // Types draw to this pointer until it is cleared; TearDown has to do so before m_target is
        // destroyed.
        setThingDrawTarget(&m_target);
        m_oldMaxTextureSize = g_graphics.getMaxTextureSize();
        g_graphics.setMaxTextureSize(4096);
        // Sprites: 1 red, 2 blue, 3 green, 4 grey, 5 clear, 6 red | blue halves.
        const std::vector<std::vector<uint8_t>> sprites = {solid(kRed),  solid(kBlue),  solid(kGreen),
                                                           solid(kGrey), solid(kClear), halves(kRed, kBlue)};
        testsupport::writeFile(m_dir / "tiles.spr",
                               fixtures::encodeSpr(sprites, fixtures::LegacyFormat::forVersion(860), 1));
        ASSERT_TRUE(g_sprites.loadSpr("/tiles"));
    }

    void TearDown() override
    {
        setThingDrawTarget(nullptr);
        g_graphics.setMaxTextureSize(m_oldMaxTextureSize);
        g_sprites.unload();
        // Needed when a failed assertion leaves the worker test before it switches the flag off.
        g_app.setLoadingAsyncTexture(false);
        m_lua.stop();
        PhysFsDirTest::TearDown();
    }

    // The sprite list must hold width x height x layers x patternX x phases ids: a 2 x 2 item
    // needs 4, an outfit of two layers and four directions 8. The id 100 appears in the logged
    // messages.
    static std::shared_ptr<ThingType> makeType(ThingCategory category, Size size, int layers, int patternX,
                                               std::vector<uint32_t> sprites, int phases = 1)
    {
        auto type = std::make_shared<ThingType>();
        type->setId(100);
        type->setCategory(category);
        type->setNull(false);
        type->setSize(size);
        type->setLayers(uint8_t(layers));
        type->setPatterns(uint8_t(patternX), 1, 1);
        type->setAnimationPhasesCount(uint8_t(phases));
        type->setSprites(std::move(sprites));
        // Each phase has a texture of its own, so its slot must exist before getTexture is asked
        // for it.
        type->resizeTextureSlots(size_t(phases));
        return type;
    }

    static const Image& imageOf(const ThingTextureSlotPtr& slot)
    {
        static const Image none(Size(0, 0));
        if (!slot->texture || !slot->texture->getPendingImage()) {
            ADD_FAILURE() << "no texture image";
            return none;
        }
        return *slot->texture->getPendingImage();
    }

    RecordingTarget m_target;

private:
    int m_oldMaxTextureSize = -1;
    testsupport::LuaEngineSession m_lua;
};

} // namespace

// Counts are rounded up to a layout with room to spare: three single cells take 2 x 2. A cell 64
// wide still gives 32 x 32, the largest answer here, so a caller has to widen it.
TEST(ThingTextureLayout, PicksTheSmallestTextureForItsCells)
{
    const struct
    {
        int width, height, count;
        Size expected;
    } cases[] = {
        {1, 1, 1, {1, 1}}, {1, 1, 3, {2, 2}}, {2, 1, 2, {2, 2}}, {1, 1, 2, {1, 2}}, {64, 1, 1, {32, 32}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThingType::getBestTextureDimension(c.width, c.height, c.count), c.expected)
            << c.width << "x" << c.height << " x" << c.count;
    }
}

TEST_F(ThingTextureTest, PutsTileZeroInTheBottomRightOfItsCell)
{
    // Tiles (0,0) red, (1,0) blue, (0,1) green, (1,1) grey.
    auto type = makeType(ThingCategoryItem, Size(2, 2), 1, 1, {1, 2, 3, 4});
    // Tile 0 fills x and y 32 to 63; higher x indexes go left and higher y indexes go up. Sampling
    // at 16 and 48 hits the middle of each tile.
    const auto slot = type->getTexture(0);
    const Image& image = imageOf(slot);
    ASSERT_EQ(image.getSize(), Size(64, 64));
    EXPECT_EQ(pixelAt(image, 48, 48), kRed);
    EXPECT_EQ(pixelAt(image, 16, 48), kBlue);
    EXPECT_EQ(pixelAt(image, 48, 16), kGreen);
    EXPECT_EQ(pixelAt(image, 16, 16), kGrey);
    ASSERT_EQ(slot->frames.size(), 1u);
    EXPECT_EQ(slot->frames[0].cell, Rect(0, 0, 64, 64));
    EXPECT_EQ(slot->frames[0].visible, Rect(0, 0, 64, 64));
    EXPECT_EQ(type->getExactSize(), 64);
    EXPECT_EQ(type->getExactHeight(), 64);
    EXPECT_EQ(type->getOpaque(), 1);
}

TEST_F(ThingTextureTest, GivesAnOutfitFourColourMasks)
{
    // Two layers, four directions: layer 0 grey, layer 1 red | blue.
    std::vector<uint32_t> sprites;
    // Layers vary faster than directions in the sprite list, so each direction adds its pair of
    // base and template.
    for (int x = 0; x < 4; ++x)
        sprites.insert(sprites.end(), {4, 6});
    auto type = makeType(ThingCategoryCreature, Size(1, 1), 2, 4, sprites);
    // Each direction has the base layer and four masks, 4 x 5 = 20 cells, although only 8 sprites
    // were given.
    EXPECT_EQ(type->getTextureCellCount(), 20);
    // Cells run through the directions inside a layer: 3 x 4 + 1 = 13.
    EXPECT_EQ(type->getTextureIndex(3, 1, 0, 0), 13);

    const auto slot = type->getTexture(0);
    const Image& image = imageOf(slot);
    ASSERT_EQ(slot->frames.size(), 20u);
    const auto cellPixel = [&](int cell, int x, int y) {
        const Rect& rect = slot->frames[size_t(cell)].cell;
        return pixelAt(image, rect.left() + x, rect.top() + y);
    };
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(cellPixel(type->getTextureIndex(0, x, 0, 0), 5, 5), kGrey);
        // The red mask whitens the left half, the blue mask the right one.
        EXPECT_EQ(cellPixel(type->getTextureIndex(1, x, 0, 0), 5, 5), kWhite);
        EXPECT_EQ(cellPixel(type->getTextureIndex(1, x, 0, 0), 25, 5), kClear);
        EXPECT_EQ(cellPixel(type->getTextureIndex(3, x, 0, 0), 5, 5), kClear);
        EXPECT_EQ(cellPixel(type->getTextureIndex(3, x, 0, 0), 25, 5), kWhite);
        // Nothing is green or yellow.
        EXPECT_EQ(slot->frames[size_t(type->getTextureIndex(2, x, 0, 0))].visible.left(),
                  slot->frames[size_t(type->getTextureIndex(2, x, 0, 0))].cell.right());
        EXPECT_EQ(type->getExactSize(4, x, 0, 0, 0), 1);
    }
    // Cell 13 is the blue mask of direction 1. The mask begins 16 pixels in, and its visible part
    // is 16 wide but 32 high, which gives the size 32 below.
    const auto& blueMask = slot->frames[13];
    EXPECT_EQ(blueMask.offset, Point(16, 0));
    EXPECT_EQ(blueMask.visible.width(), 16);
    EXPECT_EQ(type->getExactSize(3, 1, 0, 0, 0), 32);
}

TEST_F(ThingTextureTest, SizesTheTextureForCellsWiderThanTheBestDimension)
{
    // 40 tiles wide: wider than the best dimension's 32 tiles.
    auto type = makeType(ThingCategoryItem, Size(40, 1), 1, 1, std::vector<uint32_t>(40, 1));
    const auto slot = type->getTexture(0);
    const Image& image = imageOf(slot);
    EXPECT_GE(image.getWidth(), 40 * kSide);
    // A texture of 32 tiles would end at x 1023. Pixel 1279 belongs to tile 0, the rightmost.
    EXPECT_EQ(pixelAt(image, 40 * kSide - 1, 0), kRed);
}

TEST_F(ThingTextureTest, DrawsPhaseZeroFromACustomImage)
{
    testsupport::writeFile(m_dir / "custom.png", fixtures::encodePng(32, 32, solid(kGreen)));
    // Two phases: the custom image replaces phase 0 only, and phase 1 still comes from sprite 2.
    auto type = makeType(ThingCategoryItem, Size(1, 1), 1, 1, {1, 2}, 2);
    type->setCustomImage("/custom.png");
    EXPECT_EQ(pixelAt(imageOf(type->getTexture(0)), 3, 3), kGreen);
    EXPECT_EQ(pixelAt(imageOf(type->getTexture(1)), 3, 3), kBlue);

    auto missing = makeType(ThingCategoryItem, Size(1, 1), 1, 1, {1});
    missing->setCustomImage("/none.png");
    const testsupport::LogWatch log;
    EXPECT_FALSE(missing->getTexture(0)->texture);
    EXPECT_EQ(log.count("Unable to load image '/none.png'"), 1);
}

TEST_F(ThingTextureTest, RefusesATextureBeyondTheDevicesLimit)
{
    g_graphics.setMaxTextureSize(64);
    // Three tiles round up to a width of four, 128 pixels, which is over the limit of 64.
    auto type = makeType(ThingCategoryItem, Size(3, 1), 1, 1, {1, 1, 1});
    const testsupport::LogWatch log;
    EXPECT_FALSE(type->getTexture(0)->texture);
    EXPECT_EQ(log.count("Thing 100 (item) needs a texture of 4x1 tiles, more than the device allows"), 1);
    // A refusal must not leave the type marked as loading, or it would look unfinished for ever.
    EXPECT_FALSE(type->isTextureLoading());
}

TEST_F(ThingTextureTest, DrawsTheVisiblePartWithItsLight)
{
    // A 1x1 item whose sprite is red on the left half only.
    auto type = makeType(ThingCategoryItem, Size(1, 1), 1, 1, {6});
    type->setAttr(ThingAttrHasLight, true);
    type->setLight({7, 215});
    type->setDisplacement(Point(4, 2));
    RecordingLight light;

    type->draw(Point(100, 200), 0, 0, 0, 0, 0, Color::white, true, &light);
    ASSERT_EQ(m_target.calls.size(), 1u);
    EXPECT_EQ(m_target.calls[0].what, "rect");
    // The displacement is subtracted from the position: 100 - 4 = 96 and 200 - 2 = 198. The whole
    // 32 x 32 cell is drawn, though only its left half has colour.
    EXPECT_EQ(m_target.calls[0].dest, Rect(96, 198, 32, 32));
    EXPECT_EQ(m_target.calls[0].src, Rect(0, 0, 32, 32));
    ASSERT_EQ(light.sources.size(), 1u);
    // The middle of the drawn rectangle in whole numbers: 96 to 127 gives 111, and 198 to 229
    // gives 213.
    EXPECT_EQ(light.sources[0].center, Point(111, 213));
    EXPECT_EQ(light.sources[0].intensity, 7);

    // No things drawn, yet the light stays; a layer past the table draws nothing.
    m_target.calls.clear();
    type->draw(Point(100, 200), 0, 0, 0, 0, 0, Color::white, false, &light);
    type->draw(Point(100, 200), 3, 0, 0, 0, 0, Color::white, true, &light);
    ASSERT_EQ(m_target.calls.size(), 2u);
    // A draw that paints nothing still resets the one-time settings, so they cannot reach the next
    // draw.
    EXPECT_EQ(m_target.calls[0].what, "reset");
    EXPECT_EQ(m_target.calls[1].what, "reset");
    // The first draw and the one without things each added a light; the layer past the table added
    // none.
    EXPECT_EQ(light.sources.size(), 2u);

    // Half opacity whatever the colour's alpha; the shader's frame buffer.
    type->setOpacity(0.5f);
    m_target.calls.clear();
    m_target.needFramebuffer = true;
    type->draw(Point(100, 200), 0, 0, 0, 0, 0, Color(255, 255, 255, 255), true, nullptr);
    ASSERT_EQ(m_target.calls.size(), 4u);
    // The buffer is twice the tile's side, 64, which leaves a margin of 16 around the centred
    // tile. It is released at 96 - 16 = 80 and 198 - 16 = 182, so the tile keeps its place on the
    // screen.
    EXPECT_EQ(m_target.calls[0].what, "bind");
    EXPECT_EQ(m_target.calls[0].dest, Rect(0, 0, 64, 64));
    EXPECT_EQ(m_target.calls[1].dest, Rect(16, 16, 32, 32));
    EXPECT_FLOAT_EQ(m_target.calls[1].color.aF(), 0.5f);
    EXPECT_EQ(m_target.calls[2].dest, Rect(80, 182, 64, 64));
    EXPECT_EQ(m_target.calls[3].what, "shader");
}

TEST_F(ThingTextureTest, KeepsAClearFrameInvertedAndSkipsANullType)
{
    auto type = makeType(ThingCategoryItem, Size(1, 1), 1, 1, {5});
    const auto slot = type->getTexture(0);
    ASSERT_TRUE(slot->texture);
    const auto& frame = slot->frames[0];
    // No pixel narrows the bounds, so left stays above right. That inverted rectangle marks an
    // empty frame, and the offset 31 leaves 32 - 31 = 1 as its size.
    EXPECT_EQ(frame.visible.left(), 31);
    EXPECT_EQ(frame.visible.right(), 0);
    EXPECT_EQ(frame.offset, Point(31, 31));
    EXPECT_EQ(type->getExactSize(), 1);

    // A default type is a null one: it hands out a slot without a texture, has no height and draws
    // nothing.
    ThingType null;
    EXPECT_FALSE(null.getTexture(0)->texture);
    null.draw(Point(0, 0), 0, 0, 0, 0, 0);
    EXPECT_EQ(null.getExactHeight(), 0);
    EXPECT_TRUE(m_target.calls.empty());
}

TEST_F(ThingTextureTest, BuildsOnAPoolWorkerOnceForAllPhases)
{
    auto type = makeType(ThingCategoryItem, Size(1, 1), 1, 1, {1, 2, 3}, 3);
    const bool ownPool = !g_asyncDispatcher;
    if (ownPool)
        g_asyncDispatcher = std::make_unique<ThreadPool>(2);
    g_app.setLoadingAsyncTexture(true);
    g_sprites.reload();

    // Hold the workers so the build is queued, not running.
    std::promise<void> gate;
    // Every blocker holds a copy of the shared future, so one set_value releases them all. One
    // blocker per worker leaves no thread for the build.
    std::shared_future<void> opened = gate.get_future().share();
    for (size_t i = 0; i < g_asyncDispatcher->getThreadCount(); ++i)
        g_asyncDispatcher->detach([opened] { opened.wait(); });

    EXPECT_FALSE(type->getTexture(1)->texture);
    EXPECT_TRUE(type->isTextureLoading());
    // Asking for another phase while the build is waiting starts nothing new: the one queued build
    // fills all three phases.
    EXPECT_FALSE(type->getTexture(2)->texture);
    // The gate must open before the wait below, which would otherwise never return.
    gate.set_value();
    g_asyncDispatcher->wait();
    EXPECT_FALSE(type->isTextureLoading());
    for (int phase = 0; phase < 3; ++phase) {
        const auto slot = type->getTexture(phase);
        ASSERT_TRUE(slot->texture) << phase;
        EXPECT_EQ(pixelAt(imageOf(slot), 0, 0), (std::array<Rgba, 3>{kRed, kBlue, kGreen})[size_t(phase)]);
    }

    type->releaseTextures();
    EXPECT_FALSE(type->hasLoadedTextures());
    g_app.setLoadingAsyncTexture(false);
    if (ownPool)
        g_asyncDispatcher.reset();
}

TEST_F(ThingTextureTest, CountsItsIdleTimeOnTheProcessClockFromTheLastRequest)
{
    {
        // Time is stepped by hand here. g_clock holds the time of its last update, so each change
        // of the source is followed by an update before the idle time is read.
        stdext::ManualTimeSource time(5'000'000);
        stdext::ScopedTimeSource installed(time);
        g_clock.update();
        auto type = makeType(ThingCategoryItem, Size(1, 1), 1, 1, {1});
        ASSERT_TRUE(type->getTexture(0)->texture);

        // A minute and a second later the collection finds it idle; a
        // request makes it fresh again.
        time.advanceMillis(GarbageCollection::kThingTypeIdleTime + 1000);
        g_clock.update();
        EXPECT_EQ(type->getTextureIdleTime(), GarbageCollection::kThingTypeIdleTime + 1000);
        type->getTexture(0);
        EXPECT_EQ(type->getTextureIdleTime(), 0);
    }
    // The manual source is gone once the block ends; this update brings the clock back to real
    // time for later tests.
    g_clock.update();
}
