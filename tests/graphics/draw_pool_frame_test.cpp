// A draw pool's frames: the repaint decision, flushing and joining, the
// hand-over to the main thread, and temporary frame-buffer sections. The
// map and foreground pools have frame buffers of their own and need the
// display; so does drawing what a pool handed over.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "graphics/draw_pool.h"
#include "graphics/draw_pool_hash.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/draw_pool_queue_support.h"
#include "graphics/frame_buffer.h"
#include "graphics/gl_test_support.h"
#include "graphics/image.h"
#include "graphics/painter_test_support.h"
#include "graphics/texture.h"
#include "graphics/texture_atlas.h"

namespace {

using pooltest::addFilled;
using pooltest::corners;
using pooltest::queuedObjectCount;
using pooltest::takeFrame;

using pooltest::kColorA;
using pooltest::kColorB;

std::vector<uint32_t> colorsOf(const std::vector<DrawPool::DrawObject>& objects)
{
    std::vector<uint32_t> colors;
    for (const auto& object : objects)
        colors.push_back(object.coords ? object.state.color.rgba() : 0);
    return colors;
}

TEST(DrawPoolFrameTest, APoolMayBeRebuiltOnceItsRefreshDelayHasPassed)
{
    struct Case
    {
        DrawPoolType type;
        uint16_t delay;
    };
    for (const Case& c : {Case{DrawPoolType::CreatureInformation, 2}, Case{DrawPoolType::ForegroundMap, 2},
                          Case{DrawPoolType::Light, 0}}) {
        SCOPED_TRACE(int(c.type));
        gltest::ManualClock clock;
        const auto pool = DrawPool::create(c.type);
        EXPECT_EQ(pool->getRefreshDelay(), c.delay);
        clock.advance(1);
        EXPECT_FALSE(pool->canRepaint());
        clock.advance(1);
        EXPECT_EQ(pool->canRepaint(), c.delay != 0);
        // The game layer decides when a pool without a delay is built.
        clock.advance(10'000);
        EXPECT_EQ(pool->canRepaint(), c.delay != 0);
        pool->setEnable(false);
        EXPECT_FALSE(pool->canRepaint());
    }
}

TEST(DrawPoolFrameTest, AFrameWaitingForTheMainThreadHoldsTheNextBuildBack)
{
    gltest::ManualClock clock;
    const auto pool = DrawPool::create(DrawPoolType::CreatureInformation);
    pool->resetState();
    addFilled(*pool, corners(0, 0, 9, 9));
    pool->release();
    clock.advance(1000);
    EXPECT_FALSE(pool->canRepaint());
    pool->repaint();
    EXPECT_FALSE(pool->canRepaint());
    takeFrame(*pool);
    EXPECT_TRUE(pool->canRepaint());
}

TEST(DrawPoolFrameTest, ARepaintRequestLetsTheNextBuildThroughAtOnce)
{
    gltest::ManualClock clock;
    const auto pool = DrawPool::create(DrawPoolType::CreatureInformation);
    pool->release();
    takeFrame(*pool);
    EXPECT_FALSE(pool->canRepaint());
    const int64_t elapsed = pool->refreshElapsed();
    pool->repaint();
    EXPECT_EQ(pool->refreshElapsed(), elapsed + 1000);
    EXPECT_TRUE(pool->canRepaint());
    EXPECT_EQ(pool->getContentHash(), DrawPool::kRepaintMarker);

    // Without a delay a repaint request does not make a build due.
    const auto light = DrawPool::create(DrawPoolType::Light);
    light->repaint();
    EXPECT_FALSE(light->canRepaint());
}

// The light view folds its own keys into its pool's hashes.
TEST(DrawPoolFrameTest, TheRepaintMarkerIsNeverTakenAsThePreviousContent)
{
    const auto pool = DrawPool::create(DrawPoolType::Light);
    pool->resetState();
    pool->updateContentHash(7);
    pool->updateContentHash(9);
    const uint64_t built = pool->getContentHash();
    EXPECT_EQ(built, drawhash::combine(drawhash::combine(0, 7), 9));
    // The same key twice in a row is one fold.
    pool->updateContentHash(9);
    EXPECT_EQ(pool->getContentHash(), built);

    pool->repaint();
    pool->resetState();
    EXPECT_EQ(pool->getPreviousContentHash(), uint64_t(0));
    EXPECT_EQ(pool->getContentHash(), uint64_t(0));

    // During a build the folds go on from the marker.
    pool->updateContentHash(7);
    pool->repaint();
    pool->updateContentHash(9);
    EXPECT_EQ(pool->getContentHash(), drawhash::combine(DrawPool::kRepaintMarker, 9));
    pool->resetState();
    EXPECT_EQ(pool->getPreviousContentHash(), drawhash::combine(DrawPool::kRepaintMarker, 9));
    EXPECT_EQ(pool->getLastDrawHash(), uint64_t(0));
}

TEST(DrawPoolFrameTest, AFlushedFloorIsDrawnBeforeTheNextWhateverItsDrawOrder)
{
    for (bool flushed : {true, false}) {
        SCOPED_TRACE(flushed);
        const auto pool = DrawPool::create(DrawPoolType::Light);
        pool->setDrawOrder(DrawOrder::Fifth);
        addFilled(*pool, corners(0, 0, 9, 9), kColorA);
        pool->setDrawOrder(DrawOrder::First);
        if (flushed)
            pool->flush();
        addFilled(*pool, corners(0, 0, 9, 9), kColorB);
        pool->release();
        const std::vector<uint32_t> expected =
            flushed ? std::vector{kColorA.rgba(), kColorB.rgba()} : std::vector{kColorB.rgba(), kColorA.rgba()};
        EXPECT_EQ(colorsOf(takeFrame(*pool)), expected);
    }
}

TEST(DrawPoolFrameTest, ListsJoinAtTheirBoundaryUnlessAnActionStandsBetween)
{
    const auto build = [](DrawPool& pool, bool withAction, bool flushBetween) {
        pool.resetState();
        addFilled(pool, corners(0, 0, 9, 9), kColorA);
        if (withAction)
            pool.addAction([] {});
        if (flushBetween)
            pool.flush();
        else
            pool.setDrawOrder(DrawOrder::Second);
        addFilled(pool, corners(20, 0, 29, 9), kColorA);
        pool.setDrawOrder(DrawOrder::First);
        pool.release();
        return pooltest::vertexCounts(takeFrame(pool));
    };
    const auto pool = DrawPool::create(DrawPoolType::Light);
    EXPECT_EQ(build(*pool, false, false), (std::vector<size_t>{12}));
    EXPECT_EQ(build(*pool, false, true), (std::vector<size_t>{12}));
    EXPECT_EQ(build(*pool, true, false), (std::vector<size_t>{6, 0, 6}));
    EXPECT_EQ(build(*pool, true, true), (std::vector<size_t>{6, 0, 6}));
}

TEST(DrawPoolFrameTest, ReleaseHandsTheWholeFrameOverAndEmptiesTheLists)
{
    const auto pool = DrawPool::create(DrawPoolType::Light);
    pool->resetState();
    addFilled(*pool, corners(0, 0, 9, 9), kColorA);
    pool->release();
    EXPECT_TRUE(pool->isReady());
    EXPECT_EQ(queuedObjectCount(*pool), 0u);

    // The main thread has not taken it: the next frame replaces it.
    pool->resetState();
    addFilled(*pool, corners(0, 0, 9, 9), kColorB);
    pool->flush();
    pool->setDrawOrder(DrawOrder::Third);
    addFilled(*pool, corners(0, 0, 9, 9), kColorA);
    pool->setDrawOrder(DrawOrder::First);
    pool->release();
    EXPECT_EQ(colorsOf(takeFrame(*pool)), (std::vector{kColorB.rgba(), kColorA.rgba()}));
    EXPECT_FALSE(pool->isReady());

    // The drawn frame stays while nothing new comes.
    EXPECT_EQ(pool->getDrawingObjects().size(), 2u);
}

TEST(DrawPoolFrameTest, ASectionStartsFromTheDefaultStateAndTintsWithItsColour)
{
    const auto pool = DrawPool::create(DrawPoolType::Light);
    pool->resetState();
    pool->setOpacity(0.5f);
    addFilled(*pool, corners(0, 0, 9, 9), kColorA);
    const uint64_t outerHash = pool->currentState().hash;

    pool->bindFrameBuffer(Size(16, 16));
    EXPECT_EQ(pool->getOpacity(), 1.0f);
    addFilled(*pool, corners(0, 0, 9, 9), kColorA);
    const uint64_t firstSection = pool->currentState().hash;
    pool->releaseFrameBuffer(corners(0, 0, 15, 15));
    // White leaves the outer colour alone.
    EXPECT_EQ(pool->currentState().color.rgba(), Color::white.rgba());
    EXPECT_EQ(pool->getOpacity(), 0.5f);

    pool->bindFrameBuffer(Size(16, 16), Color::red);
    addFilled(*pool, corners(0, 0, 9, 9), kColorA);
    const uint64_t secondSection = pool->currentState().hash;
    pool->releaseFrameBuffer(corners(0, 0, 15, 15));
    EXPECT_EQ(pool->currentState().color.rgba(), Color::red.rgba());

    // Draws of different sections, and of a section and outside it, never merge.
    EXPECT_NE(firstSection, outerHash);
    EXPECT_NE(secondSection, firstSection);
    addFilled(*pool, corners(0, 0, 9, 9), kColorA);
    EXPECT_EQ(pool->currentState().hash, outerHash);
    EXPECT_EQ(pooltest::queuedCounts(*pool), (std::vector<size_t>{6, 0, 6, 0, 0, 6, 0, 6}));
}

constexpr int kScreen = 64;

// The pixels of a frame buffer with the painter's top-down rows.
class Screen
{
public:
    explicit Screen(const FrameBuffer& frameBuffer) :
        m_width(frameBuffer.getSize().width()), m_height(frameBuffer.getSize().height()),
        m_pixels(gltest::readLevel(frameBuffer.getTexture()->getId(), 0))
    {
    }
    gltest::Rgba at(int x, int y) const
    {
        // Frame buffer textures hold their rows bottom-up.
        const size_t i = (size_t(m_height - 1 - y) * size_t(m_width) + size_t(x)) * 4;
        return {m_pixels[i], m_pixels[i + 1], m_pixels[i + 2], m_pixels[i + 3]};
    }

private:
    int m_width;
    int m_height;
    std::vector<uint8_t> m_pixels;
};

class DrawPoolFrameDisplayTest : public gltest::GraphicsFixture
{
protected:
    // The main thread's side of one frame, into a cleared target.
    static Screen drawOnScreen(DrawPool& pool)
    {
        FrameBuffer screen;
        screen.resize(Size(kScreen, kScreen));
        g_painter->resetState();
        screen.bind();
        g_drawPool.drawObjects(pool);
        screen.release();
        return Screen(screen);
    }

    void TearDown() override
    {
        g_mainDispatcher.poll();
        g_painter->resetState();
        GraphicsFixture::TearDown();
    }

    // One build: the same content every time unless the callback adds some.
    static bool build(DrawPool& pool, const std::function<void()>& more = nullptr)
    {
        pool.resetState();
        addFilled(pool, corners(0, 0, 9, 9), kColorA);
        if (more)
            more();
        pool.release();
        if (!pool.isReady()) {
            EXPECT_EQ(queuedObjectCount(pool), 0u);
            return false;
        }
        pool.takeReleased();
        return true;
    }
};

TEST_F(DrawPoolFrameDisplayTest, EachLayerIsConfiguredForItsPicture)
{
    const auto map = DrawPool::create(DrawPoolType::Map);
    const auto foreground = DrawPool::create(DrawPoolType::Foreground);
    const auto light = DrawPool::create(DrawPoolType::Light);
    EXPECT_TRUE(map->hasFrameBuffer());
    EXPECT_TRUE(foreground->hasFrameBuffer());
    EXPECT_FALSE(light->hasFrameBuffer());
    EXPECT_EQ(map->getRefreshDelay(), 0);
    EXPECT_EQ(foreground->getRefreshDelay(), 100);
    // Sized by the first setFramebuffer with a size.
    EXPECT_EQ(foreground->getFrameBuffer()->getTexture(), nullptr);

    // The foreground pool's first temporary buffer exists from the start with
    // default (smooth) filtering; other pools make theirs unfiltered on demand.
    const FrameBufferPtr& made = foreground->getTemporaryFrameBuffer(0);
    made->resize(Size(4, 4));
    EXPECT_TRUE(made->getTexture()->isSmooth());
    const FrameBufferPtr& onDemand = light->getTemporaryFrameBuffer(0);
    onDemand->resize(Size(4, 4));
    EXPECT_FALSE(onDemand->getTexture()->isSmooth());

    // The map pool's actions and sections draw after its floors' first two slots.
    map->addAction([] {});
    map->bindFrameBuffer(Size(4, 4));
    map->releaseFrameBuffer(corners(0, 0, 3, 3));
    EXPECT_EQ(map->getObjects(DrawOrder::Third).size(), 3u);
    EXPECT_EQ(queuedObjectCount(*map), 3u);
}

TEST_F(DrawPoolFrameDisplayTest, AnUnchangedUserInterfaceFrameWaitsForTheRefreshDelay)
{
    gltest::ManualClock clock;
    const auto pool = DrawPool::create(DrawPoolType::Foreground);
    EXPECT_TRUE(build(*pool));
    clock.advance(30);
    EXPECT_FALSE(build(*pool));
    clock.advance(90);
    EXPECT_TRUE(build(*pool));
    // A change is handed over at once.
    EXPECT_TRUE(build(*pool, [&] { addFilled(*pool, corners(5, 5, 9, 9), kColorB); }));
}

TEST_F(DrawPoolFrameDisplayTest, AnUnchangedMapFrameIsHandedOverOnlyUnderACustomShader)
{
    gltest::ManualClock clock;
    const auto pool = DrawPool::create(DrawPoolType::Map);
    EXPECT_TRUE(build(*pool));
    clock.advance(10'000);
    EXPECT_FALSE(build(*pool));

    const PainterShaderProgramPtr shader = pooltest::linkedProgram();
    const auto shaded = [&] { pool->setShaderProgram(shader); };
    EXPECT_TRUE(build(*pool, shaded));
    clock.advance(40);
    EXPECT_FALSE(build(*pool, shaded));
    clock.advance(10);
    EXPECT_TRUE(build(*pool, shaded));
}

TEST_F(DrawPoolFrameDisplayTest, ANewFrameBufferSizeHandsTheNextBuildOver)
{
    gltest::ManualClock clock;
    const auto pool = DrawPool::create(DrawPoolType::Foreground);
    pool->setFramebuffer(Size(32, 32));
    EXPECT_TRUE(build(*pool));
    clock.advance(30);
    pool->setFramebuffer(Size(64, 32));
    EXPECT_EQ(pool->getFrameBuffer()->getSize(), Size(64, 32));
    EXPECT_TRUE(build(*pool));
    // The same size again changes nothing.
    clock.advance(30);
    pool->setFramebuffer(Size(64, 32));
    EXPECT_FALSE(build(*pool));
}

TEST_F(DrawPoolFrameDisplayTest, ARepaintRequestHandsTheNextUnchangedBuildOver)
{
    gltest::ManualClock clock;
    const auto pool = DrawPool::create(DrawPoolType::Foreground);
    EXPECT_TRUE(build(*pool));
    EXPECT_FALSE(build(*pool));
    const uint64_t content = pool->getPreviousContentHash();
    EXPECT_FALSE(pool->canRepaint());
    pool->repaint();
    EXPECT_TRUE(pool->canRepaint());
    EXPECT_TRUE(build(*pool));
    EXPECT_NE(pool->getPreviousContentHash(), DrawPool::kRepaintMarker);
    EXPECT_EQ(pool->getPreviousContentHash(), content);
}

// The map pool has no delay: only the marker can let an unchanged build through.
TEST_F(DrawPoolFrameDisplayTest, ARepaintRequestDuringABuildHandsThatBuildOver)
{
    gltest::ManualClock clock;
    const auto pool = DrawPool::create(DrawPoolType::Map);
    const auto more = [&] { addFilled(*pool, corners(20, 0, 29, 9), kColorB); };
    EXPECT_TRUE(build(*pool, more));
    EXPECT_FALSE(build(*pool, more));
    EXPECT_TRUE(build(*pool, [&] {
        pool->repaint();
        more();
    }));
    EXPECT_TRUE(build(*pool, [&] {
        more();
        pool->repaint();
    }));
}

TEST_F(DrawPoolFrameDisplayTest, ASectionsDestinationEntersTheContentUnlessEmpty)
{
    const auto pool = DrawPool::create(DrawPoolType::Foreground);
    const auto section = [&](const Rect& dest) {
        pool->resetState();
        pool->bindFrameBuffer(Size(8, 8));
        pool->releaseFrameBuffer(dest);
        return pool->getContentHash();
    };
    EXPECT_EQ(section(Rect()), uint64_t(0));
    EXPECT_EQ(section(corners(5, 5, 4, 4)), uint64_t(0));
    const uint64_t small = section(corners(0, 0, 9, 9));
    EXPECT_NE(small, uint64_t(0));
    EXPECT_NE(section(corners(0, 0, 19, 19)), small);
    EXPECT_EQ(section(corners(0, 0, 9, 9)), small);
}

// Nested sections render through temporary buffers 0 and 1; the outer one
// is composed tinted with the colour it was opened with.
TEST_F(DrawPoolFrameDisplayTest, NestedSectionsComposeThroughTemporaryBuffers)
{
    const auto pool = DrawPool::create(DrawPoolType::Light);
    pool->resetState();
    pool->bindFrameBuffer(Size(16, 16), Color::red);
    addFilled(*pool, corners(0, 0, 15, 15), Color::white);
    pool->bindFrameBuffer(Size(8, 8));
    addFilled(*pool, corners(0, 0, 7, 7), Color::green);
    pool->releaseFrameBuffer(corners(0, 0, 7, 7));
    pool->releaseFrameBuffer(corners(20, 20, 35, 35));
    pool->release();
    const Screen screen = drawOnScreen(*pool);

    EXPECT_EQ(pool->getTemporaryFrameBuffer(0)->getSize(), Size(16, 16));
    EXPECT_EQ(pool->getTemporaryFrameBuffer(1)->getSize(), Size(8, 8));
    // White tinted red; green tinted red is black; outside, nothing.
    EXPECT_TRUE(gltest::near(screen.at(32, 32), {255, 0, 0, 255}));
    EXPECT_TRUE(gltest::near(screen.at(22, 22), {0, 0, 0, 255}));
    EXPECT_TRUE(gltest::near(screen.at(50, 50), {0, 0, 0, 0}));
    EXPECT_TRUE(gltest::near(screen.at(18, 18), {0, 0, 0, 0}));
}

// The main thread places a texture the build kept by pointer into the pool's
// atlas; once copied, the next build draws it from the layer.
TEST_F(DrawPoolFrameDisplayTest, DrawingATextureMovesItIntoThePoolsAtlas)
{
    const auto atlas = std::make_shared<TextureAtlas>(Fw::ForegroundAtlas, 64, true);
    auto texture = std::make_shared<Texture>(std::make_shared<Image>(Size(10, 10)));
    texture->setSmooth(false);
    texture->allowAtlasCache();
    const auto pool = DrawPool::create(DrawPoolType::CreatureInformation);
    pool->setAtlas(atlas);
    const auto queue = [&] {
        pool->resetState();
        pool->add(Color::white, texture, pooltest::textured(corners(0, 0, 9, 9), corners(0, 0, 9, 9)));
        pool->release();
    };

    // No GL name yet: kept by pointer, made on the main thread.
    queue();
    drawOnScreen(*pool);
    ASSERT_NE(texture->getId(), 0u);
    const AtlasRegion* region = texture->getAtlasRegion(Fw::ForegroundAtlas);
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(region->enabled);

    queue();
    const auto& frame = takeFrame(*pool);
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].state.texture, nullptr);
    EXPECT_EQ(frame[0].state.textureId, region->atlasTexture->getId());
}

TEST_F(DrawPoolFrameDisplayTest, OnlyAPoolWithoutItsOwnPictureRedrawsItsLastFrame)
{
    for (DrawPoolType type : {DrawPoolType::Foreground, DrawPoolType::Light}) {
        SCOPED_TRACE(int(type));
        const auto pool = DrawPool::create(type);
        if (pool->hasFrameBuffer())
            pool->setFramebuffer(Size(kScreen, kScreen));
        int ran = 0;
        pool->resetState();
        pool->addAction([&ran] { ++ran; });
        addFilled(*pool, corners(0, 0, 9, 9), Color::red);
        pool->release();
        drawOnScreen(*pool);
        const Screen screen = drawOnScreen(*pool);
        EXPECT_EQ(ran, type == DrawPoolType::Light ? 2 : 1);
        EXPECT_FALSE(pool->isReady());
        if (pool->hasFrameBuffer()) {
            // The picture is kept in the pool's own buffer, not drawn here.
            EXPECT_TRUE(gltest::near(screen.at(5, 5), {0, 0, 0, 0}));
            const Screen picture(*pool->getFrameBuffer());
            EXPECT_TRUE(gltest::near(picture.at(5, 5), {255, 0, 0, 255}));
            EXPECT_TRUE(gltest::near(picture.at(20, 20), {0, 0, 0, 0}));
        } else {
            EXPECT_TRUE(gltest::near(screen.at(5, 5), {255, 0, 0, 255}));
        }
    }
}

} // namespace
