// What ties textures to the draw pools: a texture is placed in its pool's
// atlas when it is first drawn and then drawn from the atlas layer; its region
// is looked up through the pool selected on the calling thread; destroying it
// or changing its smoothness takes it out of the atlases; and animated and
// video textures ask the user interface to repaint after advancing.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "graphics/animated_texture.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/video_test_support.h"
#include "graphics/video_texture.h"

#include <GL/glew.h>

namespace {

using drawpooltest::near;
using drawpooltest::patternPixel;
using drawpooltest::patternTexture;
using drawpooltest::Screen;

// Fixture for tests that queue textures in a pool, draw them to a 64 x 64 screen and compare the
// texture's atlas region with what the screen shows. Most tests draw through the ForegroundMap
// pool, yet look regions up under Fw::ForegroundAtlas, because both pools place textures in the
// same atlas.
class DrawPoolAtlasDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void SetUp() override
    {
        // The screen is made after the base set-up and dropped before the base tear-down, so it
        // exists only while the pools do.
        DrawPoolManagerFixture::SetUp();
        m_screen.emplace(Size(64, 64));
        pool(DrawPoolType::Foreground).setFramebuffer(Size(64, 64));
    }

    void TearDown() override
    {
        m_screen.reset();
        DrawPoolManagerFixture::TearDown();
    }

    // Both helpers ask g_drawPool on each call instead of keeping a pointer, so they stay right
    // after a test terminates and initialises the pools again.
    static DrawPool& pool(DrawPoolType type) { return *g_drawPool.get(type); }
    static TextureAtlas& foregroundAtlas() { return *pool(DrawPoolType::Foreground).getAtlas(); }

    // Builds the pool with the textures side by side from (0, 0) and draws
    // the frame; returns how many objects the build queued.
    size_t drawFrame(DrawPoolType type, const std::vector<TexturePtr>& textures)
    {
        // Stays 0 if preDraw does not run the callback.
        size_t objects = 0;
        g_drawPool.preDraw(type, [&] {
            int x = 0;
            for (const TexturePtr& texture : textures) {
                g_drawPool.addTexturedPos(texture, x, 0);
                // Two textures 16 wide land at x = 0 and x = 16, which is where showsPattern(0)
                // and showsPattern(16) look.
                x += texture->getWidth();
            }
            // Counted inside the callback, while the pool being built is still the current one.
            objects = g_drawPool.getCurrentPool()->getObjects(DrawOrder::First).size();
        });
        m_screen->draw();
        return objects;
    }

    // The pattern of a 16 x 16 texture at (left, 0) on the screen.
    ::testing::AssertionResult showsPattern(int left) const
    {
        // Samples columns and rows 0, 5, 10 and 15, so 16 of the 256 pixels with both outer edges
        // included, and reports the first one that differs.
        for (int y = 0; y < 16; y += 5)
            for (int x = 0; x < 16; x += 5)
                if (auto result = near(m_screen->at(left + x, y), patternPixel(x, y)); !result)
                    return result << " at texture pixel " << x << "," << y;
        return ::testing::AssertionSuccess();
    }

    // Optional so that SetUp and TearDown decide its lifetime, not the construction of the
    // fixture.
    std::optional<Screen> m_screen;
};

TEST_F(DrawPoolAtlasDisplayTest, ATextureDrawnOnceIsDrawnFromTheAtlasLayerNextTime)
{
    const TexturePtr first = patternTexture(16, 16);
    const TexturePtr second = patternTexture(16, 16);
    bool keptByPointer = false;
    g_drawPool.preDraw(DrawPoolType::Foreground, [&] {
        g_drawPool.addTexturedPos(first, 0, 0);
        g_drawPool.addTexturedPos(second, 16, 0);
        const auto& objects = g_drawPool.getCurrentPool()->getObjects(DrawOrder::First);
        EXPECT_EQ(objects.size(), 2u) << "two textures, two objects";
        // Compared here and kept as a flag, since the object is reached through the current pool,
        // which is only at hand during the build.
        keptByPointer = objects.at(0).state.texture == first;
    });
    EXPECT_TRUE(keptByPointer) << "the main thread places a texture it is given by pointer";
    EXPECT_EQ(first->getAtlasRegion(Fw::ForegroundAtlas), nullptr) << "placed when drawn, not when queued";
    m_screen->draw();
    EXPECT_TRUE(showsPattern(0));
    EXPECT_TRUE(showsPattern(16));

    AtlasRegion* region = first->getAtlasRegion(Fw::ForegroundAtlas);
    ASSERT_NE(region, nullptr);
    ASSERT_NE(second->getAtlasRegion(Fw::ForegroundAtlas), nullptr);
    EXPECT_TRUE(region->enabled) << "copied by the flush at the end of the pool's drawing";
    // The region remembers the id of the texture placed in it, while atlasTexture is the layer
    // that holds the copied pixels. The tests below read an id of 0 as a region that was given up.
    EXPECT_EQ(region->textureId.load(), first->getId());
    EXPECT_EQ(region->atlasTexture, foregroundAtlas().getLayer(false, 0)->getTexture().get());

    // Both now come from one layer texture: one object, the sources moved to
    // the regions.
    std::vector<float> texCoords;
    g_drawPool.preDraw(DrawPoolType::Foreground, [&] {
        g_drawPool.addTexturedPos(first, 0, 0);
        g_drawPool.addTexturedPos(second, 16, 0);
        const auto& objects = g_drawPool.getCurrentPool()->getObjects(DrawOrder::First);
        // A failed ASSERT leaves only this lambda, not the test; texCoords then stays empty and
        // the comparison after the build fails as well.
        ASSERT_EQ(objects.size(), 1u);
        // The object names the layer by id and holds no texture pointer, so both draws have the
        // same state and can share one object.
        EXPECT_EQ(objects[0].state.texture, nullptr);
        EXPECT_EQ(objects[0].state.textureId, region->atlasTexture->getId());
        const VertexArray& coords = objects[0].coords->getTextureCoordArray();
        // The first two floats are the u and v of the first vertex. The source rect starts at (0,
        // 0), so after the move they must equal the region's own x and y.
        texCoords.assign(coords.vertices(), coords.vertices() + 2);
    });
    EXPECT_EQ(texCoords, (std::vector<float>{float(region->x), float(region->y)}));
    m_screen->draw();
    EXPECT_TRUE(showsPattern(0));
    EXPECT_TRUE(showsPattern(16));
}

TEST_F(DrawPoolAtlasDisplayTest, ATexturesRegionIsFoundThroughTheSelectedPool)
{
    const TexturePtr texture = patternTexture(16, 16);
    drawFrame(DrawPoolType::ForegroundMap, {texture});
    AtlasRegion* region = texture->getAtlasRegion(Fw::ForegroundAtlas);
    ASSERT_NE(region, nullptr);
    // Without an argument the lookup depends on the pool selected on this thread, unlike the call
    // above, which names the atlas.
    EXPECT_EQ(texture->getAtlasRegion(), nullptr) << "no pool selected";

    const struct
    {
        DrawPoolType type;
        AtlasRegion* expected;
    } cases[] = {
        {DrawPoolType::Foreground, region},    {DrawPoolType::CreatureInformation, region},
        {DrawPoolType::ForegroundMap, region}, {DrawPoolType::Light, nullptr}, // no atlas
        {DrawPoolType::Map, nullptr},                                          // the map atlas never took it
    };
    for (const auto& c : cases) {
        // The optional tells a callback that never ran (no value) from one that ran and found no
        // region (a null pointer).
        std::optional<AtlasRegion*> seen;
        g_drawPool.preDraw(c.type, [&] { seen = texture->getAtlasRegion(); });
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(*seen, c.expected) << "pool " << int(c.type);
    }

    // A region placed but not yet copied is not handed out.
    const TexturePtr pending = patternTexture(16, 16);
    // Placed directly, without drawing, so that the state between placing and copying can be seen;
    // flush() below does the copy.
    foregroundAtlas().addTexture(pending);
    ASSERT_NE(pending->getAtlasRegion(Fw::ForegroundAtlas), nullptr);
    g_drawPool.select(DrawPoolType::Foreground);
    EXPECT_EQ(pending->getAtlasRegion(), nullptr);
    foregroundAtlas().flush();
    EXPECT_EQ(pending->getAtlasRegion(), pending->getAtlasRegion(Fw::ForegroundAtlas));
    EXPECT_NE(pending->getAtlasRegion(), nullptr);
    // Undoes the select() above, which unlike preDraw leaves the pool selected on this thread.
    resetSelectedPool();
}

TEST_F(DrawPoolAtlasDisplayTest, ADestroyedTextureLeavesTheAtlasOnTheMainThread)
{
    TexturePtr texture = patternTexture(16, 16);
    drawFrame(DrawPoolType::ForegroundMap, {texture});
    AtlasRegion* region = texture->getAtlasRegion(Fw::ForegroundAtlas);
    ASSERT_NE(region, nullptr);
    // The id and the region are taken now, because the move into the thread below leaves the
    // texture pointer null.
    const uint32_t id = texture->getId();
    // Frames that no longer hold the texture.
    drawFrame(DrawPoolType::ForegroundMap, {});
    drawFrame(DrawPoolType::ForegroundMap, {});

    // The last holder lets go on the logic thread.
    EXPECT_EQ(texture.use_count(), 1);
    // The lambda owns the last reference and is mutable so that it can reset it. Joining makes
    // sure the removal is already posted when poll() runs.
    std::thread([last = std::move(texture)]() mutable { last.reset(); }).join();
    EXPECT_EQ(region->textureId.load(), id) << "the removal is posted to the main thread";
    EXPECT_TRUE(glIsTexture(id));
    g_mainDispatcher.poll();
    EXPECT_EQ(region->textureId.load(), 0u);
    EXPECT_FALSE(region->enabled);
    EXPECT_TRUE(foregroundAtlas().getStats().starts_with("size=128x128 cached=0 ")) << foregroundAtlas().getStats();
    EXPECT_FALSE(glIsTexture(id));
}

TEST_F(DrawPoolAtlasDisplayTest, ASmoothnessChangeTakesTheTextureOutOfTheAtlas)
{
    const TexturePtr texture = patternTexture(16, 16);
    drawFrame(DrawPoolType::ForegroundMap, {texture});
    AtlasRegion* nearest = texture->getAtlasRegion(Fw::ForegroundAtlas);
    ASSERT_NE(nearest, nullptr);

    // Nearest and linear textures live in separate layers, the flag given to getLayer, so a region
    // of the old kind cannot be kept.
    texture->setSmooth(true);
    EXPECT_EQ(nearest->textureId.load(), 0u) << "on the main thread at once";
    EXPECT_EQ(texture->getAtlasRegion(Fw::ForegroundAtlas), nullptr);

    // Drawn again, it is placed among the linear textures.
    drawFrame(DrawPoolType::ForegroundMap, {texture});
    AtlasRegion* linear = texture->getAtlasRegion(Fw::ForegroundAtlas);
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->atlasTexture, foregroundAtlas().getLayer(true, 0)->getTexture().get());
    // The frame before only placed the texture; this one draws it from the linear layer.
    drawFrame(DrawPoolType::ForegroundMap, {texture});
    EXPECT_TRUE(showsPattern(0));

    // Capturing by reference is fine as the thread is joined before the texture can go.
    std::thread([&texture] { texture->setSmooth(false); }).join();
    EXPECT_EQ(texture->getAtlasRegion(Fw::ForegroundAtlas), linear) << "off the main thread the removal is posted";
    g_mainDispatcher.poll();
    EXPECT_EQ(texture->getAtlasRegion(Fw::ForegroundAtlas), nullptr);
    EXPECT_EQ(linear->textureId.load(), 0u);
}

// The atlases go with the pools; a texture that outlives them is placed
// afresh in the atlas of the next init.
TEST_F(DrawPoolAtlasDisplayTest, ATextureOutlivingTheAtlasesIsPlacedAgainAfterInit)
{
    const TexturePtr texture = patternTexture(16, 16);
    drawFrame(DrawPoolType::ForegroundMap, {texture});
    ASSERT_NE(texture->getAtlasRegion(Fw::ForegroundAtlas), nullptr);

    g_drawPool.terminate();
    EXPECT_EQ(texture->getAtlasRegion(Fw::ForegroundAtlas), nullptr);
    g_drawPool.init();

    drawFrame(DrawPoolType::ForegroundMap, {texture});
    AtlasRegion* region = texture->getAtlasRegion(Fw::ForegroundAtlas);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->atlasTexture, foregroundAtlas().getLayer(false, 0)->getTexture().get());
    // The first frame after init placed the texture again, so this one draws from the new layer.
    EXPECT_EQ(drawFrame(DrawPoolType::ForegroundMap, {texture}), 1u);
    EXPECT_TRUE(showsPattern(0));
}

// Repainting the foreground pool: the content hash becomes the marker and
// the pool may be built at once, inside its refresh delay.
class RepaintDisplayTest : public DrawPoolAtlasDisplayTest
{
protected:
    void SetUp() override
    {
        DrawPoolAtlasDisplayTest::SetUp();
        // Gives the pool a real content hash and starts its refresh delay. The two assertions
        // after it ensure repaintRequested() is false when a test begins, so a later true comes
        // from the texture under test.
        drawFrame(DrawPoolType::Foreground, {patternTexture(16, 16)});
        ASSERT_NE(pool(DrawPoolType::Foreground).getContentHash(), DrawPool::kRepaintMarker);
        ASSERT_FALSE(pool(DrawPoolType::Foreground).canRepaint()) << "within its refresh delay";
    }

    static bool repaintRequested()
    {
        // Both parts are needed: the marker shows that a repaint was asked for, canRepaint() that
        // the pool will not wait out its delay.
        const DrawPool& foreground = pool(DrawPoolType::Foreground);
        return foreground.getContentHash() == DrawPool::kRepaintMarker && foreground.canRepaint();
    }

    // Time moves only by advance(), so the refresh delay cannot run out while a test is busy.
    gltest::ManualClock m_clock;
};

TEST_F(RepaintDisplayTest, AnAnimatedTextureRepaintsTheUserInterfaceWhenItAdvances)
{
    const std::vector<ImagePtr> frames = {std::make_shared<Image>(Size(2, 2)), std::make_shared<Image>(Size(2, 2))};
    auto animated = std::make_shared<AnimatedTexture>(Size(2, 2), frames, std::vector<uint16_t>{100, 100}, 0);
    animated->create();
    animated->update();
    EXPECT_TRUE(repaintRequested()) << "the first update shows the first frame";

    // Building a frame replaces the marker left by the first update; otherwise the next check
    // would still see the old request.
    drawFrame(DrawPoolType::Foreground, {});
    m_clock.advance(50);
    animated->update();
    EXPECT_FALSE(repaintRequested()) << "no new frame yet";
    // 50 + 50 reaches the first frame's delay of 100, so this update moves to the second frame.
    m_clock.advance(50);
    animated->update();
    EXPECT_TRUE(repaintRequested());
}

TEST_F(RepaintDisplayTest, AVideoTextureRepaintsTheUserInterfaceWhenItShowsANewFrame)
{
    videotest::setWindowVisible(true);
    videotest::ClipMaker clips;
    auto video = std::make_shared<VideoTexture>(clips.mpeg1("clip.mpg", "testsrc=size=64x48:rate=25", 4), false);
    ASSERT_TRUE(video->valid());
    video->create();
    video->setEnabled(true);

    video->update();
    EXPECT_FALSE(repaintRequested()) << "the first poll only schedules the next frame";
    // At 25 frames a second one frame lasts 1000 / 25 = 40 ms, so the scheduled frame is now due.
    m_clock.advance(40);
    video->update();
    EXPECT_TRUE(repaintRequested());
    videotest::setWindowVisible(false);
}

} // namespace
