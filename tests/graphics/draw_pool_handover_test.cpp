// The hand-over of draw pool frames between the thread that builds them and
// the main thread that draws them, while a third thread asks for repaints at
// random. Built with ThreadSanitizer (the "tsan" test run) it shows that the
// two sides share nothing unguarded; in every build it checks that the
// picture the main thread shows at the end is the one the last build queued,
// so that a frame lost on the way fails as well as a race.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>

#include "graphics/draw_pool_manager.h"
#include "graphics/frame_buffer.h"
#include "graphics/image.h"
#include "graphics/painter_test_support.h"
#include "graphics/texture.h"

namespace {

using gltest::near;
using gltest::readPixel;
using gltest::Rgba;

// Each built pool draws into a column of its own.
constexpr int kColumn = 64;
const Size kScreen(4 * kColumn, 64);
constexpr std::array kBuiltPools = {DrawPoolType::Light, DrawPoolType::CreatureInformation, DrawPoolType::ForegroundMap,
                                    DrawPoolType::Foreground};
// The run ends when the main thread has drawn this many frames and every
// pool has been built this many times, or at the time limit, which fails.
constexpr uint32_t kMinFrames = 60;
constexpr uint32_t kMinBuilds = 20;
constexpr auto kTimeLimit = std::chrono::seconds(60);
// The foreground pool's frame buffer grows and shrinks back every few frames
// of the first ones.
const Size kGrownScreen(4 * kColumn + 32, 96);
constexpr uint32_t kResizeEvery = 8;
constexpr uint32_t kResizeFrames = 32;

using BuildCounts = std::array<std::atomic<uint32_t>, kBuiltPools.size()>;

// The map atlas takes the largest texture the device allows: kept to the
// foreground atlas's size.
constexpr int kMaxTextureSize = 2048;
constexpr int kTextureSide = 16;

const Color kTextureColors[2] = {Color(230, 30, 60, 255), Color(20, 190, 240, 255)};

Rgba rgbaOf(const Color& color)
{
    return {color.r(), color.g(), color.b(), color.a()};
}

// An opaque colour that tells build n of a pool apart from the builds
// around it; salt keeps the parts of one build apart.
Color buildColor(size_t pool, uint32_t n, uint32_t salt)
{
    const uint32_t mix = (n + 1) * 2654435761u ^ uint32_t(pool * 97 + salt * 31);
    return Color(uint8_t(40 + mix % 200), uint8_t(40 + (mix >> 8) % 200), uint8_t(40 + (mix >> 16) % 200), 255);
}

// What build n of the pool in column `pool` queues: a background over its
// column, a small mark, a textured rect and a frame-buffer section, each
// moving and changing colour from build to build.
struct Scene
{
    size_t pool;
    uint32_t n;

    int left() const { return int(pool) * kColumn; }
    Color background() const { return buildColor(pool, n, 0); }
    Color mark() const { return buildColor(pool, n, 1); }
    Color section() const { return buildColor(pool, n, 2); }
    Rect markRect() const { return Rect(left() + 4 + int(n % 24), 4, 8, 8); }
    Rect textureRect() const { return Rect(left() + 4 + int(n * 7 % 40), 20, kTextureSide, kTextureSide); }
    Rect sectionRect() const { return Rect(left() + 4 + int(n * 5 % 40), 42, kTextureSide, kTextureSide); }
    size_t texture() const { return n % 2; }
};

Rgba pixelAt(const Point& point)
{
    return readPixel(point.x, point.y);
}

class DrawPoolHandOverDisplayTest : public gltest::GraphicsFixture
{
protected:
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        g_graphics.setMaxTextureSize(kMaxTextureSize);
        m_oldViewport = g_graphics.getViewportSize();
        g_graphics.resize(kScreen);
        g_drawPool.init();
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreen);
        m_screen = std::make_shared<FrameBuffer>();
        m_screen->resize(kScreen);
        // Cleared by drawFrame, so that the test can bind it to read it.
        m_screen->setAutoClear(false);
        for (size_t i = 0; i < 2; ++i)
            m_textures[i] = makeTexture(kTextureColors[i], i == 1);
        // The first frame builds the painter's programs: slow under the sanitizers.
        drawFrame();
    }

    void TearDown() override
    {
        for (auto& texture : m_textures)
            texture.reset();
        g_drawPool.terminate();
        m_screen.reset();
        g_graphics.resize(m_oldViewport);
        GraphicsFixture::TearDown();
    }

    // A texture kept as an image until the main thread first draws it, as
    // the texture manager hands them out; allowed into the atlases.
    static TexturePtr makeTexture(const Color& color, bool smooth)
    {
        auto image = std::make_shared<Image>(Size(kTextureSide, kTextureSide));
        uint8_t* pixels = image->getPixelData();
        for (int i = 0; i < kTextureSide * kTextureSide; ++i) {
            pixels[4 * i + 0] = color.r();
            pixels[4 * i + 1] = color.g();
            pixels[4 * i + 2] = color.b();
            pixels[4 * i + 3] = color.a();
        }
        auto texture = std::make_shared<Texture>(image);
        texture->setSmooth(smooth);
        texture->allowAtlasCache();
        return texture;
    }

    void queue(const Scene& scene) const
    {
        const Rect whole(Point(0, 0), Size(kTextureSide, kTextureSide));
        g_drawPool.addFilledRect(Rect(scene.left(), 0, kColumn, kScreen.height()), scene.background());
        g_drawPool.addFilledRect(scene.markRect(), scene.mark());
        g_drawPool.addTexturedRect(scene.textureRect(), m_textures[scene.texture()], whole);
        DrawPool* pool = g_drawPool.getCurrentPool();
        pool->bindFrameBuffer(whole.size());
        g_drawPool.addFilledRect(whole, scene.section());
        pool->releaseFrameBuffer(scene.sectionRect());
    }

    void build(size_t pool, uint32_t n) const
    {
        const Scene scene{pool, n};
        g_drawPool.preDraw(
            kBuiltPools[pool], [this, &scene] { queue(scene); }, nullptr, Rect(Point(0, 0), kScreen), Rect(),
            Color::alpha);
    }

    // The main thread's frame: the pools drawn into the screen frame buffer.
    void drawFrame()
    {
        g_clock.update();
        m_screen->bind();
        // Opaque, as a window is: the painter writes no alpha.
        g_painter->clear(Color::black);
        g_drawPool.draw();
        m_screen->release();
    }

    void expectShows(size_t pool, uint32_t n)
    {
        SCOPED_TRACE("pool " + std::to_string(pool) + ", build " + std::to_string(n));
        const Scene scene{pool, n};
        m_screen->bind();
        EXPECT_TRUE(near(pixelAt(Point(scene.left() + 1, 1)), rgbaOf(scene.background())));
        EXPECT_TRUE(near(pixelAt(Point(scene.left() + kColumn - 2, kScreen.height() - 2)), rgbaOf(scene.background())));
        EXPECT_TRUE(near(pixelAt(scene.markRect().center()), rgbaOf(scene.mark())));
        EXPECT_TRUE(near(pixelAt(scene.textureRect().center()), rgbaOf(kTextureColors[scene.texture()])));
        EXPECT_TRUE(near(pixelAt(scene.sectionRect().center()), rgbaOf(scene.section())));
        m_screen->release();
    }

    // Builds the pools as the logic loop does until told to stop: a pool
    // with a refresh delay when canRepaint lets it through, the light pool
    // (no delay) every other pass. Counts the builds of each pool.
    void runBuilder(BuildCounts& builds, const std::atomic<bool>& stop) const
    {
        for (uint32_t pass = 0; !stop; ++pass) {
            for (size_t pool = 0; pool < kBuiltPools.size(); ++pool) {
                const DrawPool* drawPool = g_drawPool.get(kBuiltPools[pool]);
                const bool due = drawPool->getRefreshDelay() == 0 ? pass % 2 == 0 : drawPool->canRepaint();
                if (!due)
                    continue;
                build(pool, builds[pool]);
                ++builds[pool];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Asks for repaints of the built pools at random moments until told to stop.
    static void runRepainter(std::atomic<uint64_t>& repaints, const std::atomic<bool>& stop)
    {
        std::mt19937 random(20261217);
        std::uniform_int_distribution<size_t> pools(0, kBuiltPools.size() - 1);
        std::uniform_int_distribution<int> pause(0, 3000);
        while (!stop) {
            g_drawPool.repaint(kBuiltPools[pools(random)]);
            ++repaints;
            std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        }
    }

    // The main thread's loop: frames until there were enough of them and of
    // builds, resizing the foreground pool's frame buffer now and then as the
    // window-resize path does (ending at the screen's size, with a build of
    // the foreground pool started after the last resize). The frame count.
    uint32_t drawUntilDone(const BuildCounts& builds)
    {
        const size_t foreground = kBuiltPools.size() - 1;
        uint32_t foregroundBuildsAtResize = 0;
        const auto done = [&](uint32_t frames) {
            return frames >= kMinFrames && builds[foreground] > foregroundBuildsAtResize + 1 &&
                   std::all_of(builds.begin(), builds.end(), [](const auto& count) { return count >= kMinBuilds; });
        };
        const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
        uint32_t frames = 0;
        for (; !done(frames) && std::chrono::steady_clock::now() < deadline; ++frames) {
            if (frames > 0 && frames <= kResizeFrames && frames % kResizeEvery == 0) {
                const bool grow = frames / kResizeEvery % 2 == 1;
                g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(grow ? kGrownScreen : kScreen);
                foregroundBuildsAtResize = builds[foreground];
            }
            drawFrame();
        }
        return frames;
    }

    std::array<TexturePtr, 2> m_textures;
    std::shared_ptr<FrameBuffer> m_screen;
    Size m_oldViewport;
};

} // namespace

TEST_F(DrawPoolHandOverDisplayTest, MainThreadShowsTheLastBuildOfEveryPool)
{
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> repaints{0};
    BuildCounts builds{};
    std::thread builder([&] { runBuilder(builds, stop); });
    std::thread repainter([&] { runRepainter(repaints, stop); });

    const uint32_t frames = drawUntilDone(builds);
    stop = true;
    builder.join();
    repainter.join();
    // A frame released after the main thread's last frame is taken now.
    drawFrame();

    EXPECT_GE(frames, kMinFrames);
    EXPECT_GT(repaints.load(), 0u);
    for (size_t pool = 0; pool < kBuiltPools.size(); ++pool) {
        ASSERT_GE(builds[pool], kMinBuilds) << "pool " << pool;
        expectShows(pool, builds[pool] - 1);
    }
}

// A repaint that lands after a build's last request (from another thread, at
// any moment) leaves that build, which is shown, without a content hash of
// its own. A following build that queues what the build before it did is
// still a change from what is shown, and must be handed over.
TEST_F(DrawPoolHandOverDisplayTest, BuildAfterARepaintThatEndedTheLastOneIsHandedOver)
{
    DrawPool* map = g_drawPool.get(DrawPoolType::Map);
    map->setFramebuffer(kScreen);
    const auto buildMap = [](const Color& color, bool repaintAfterwards) {
        g_drawPool.preDraw(
            DrawPoolType::Map,
            [&] {
                g_drawPool.addFilledRect(Rect(0, 0, kColumn, kColumn), color);
                if (repaintAfterwards)
                    g_drawPool.repaint(DrawPoolType::Map);
            },
            nullptr, Rect(Point(0, 0), kScreen), Rect(), Color::black);
    };
    const auto shown = [this] {
        m_screen->bind();
        const Rgba pixel = readPixel(kColumn / 2, kColumn / 2);
        m_screen->release();
        return pixel;
    };

    buildMap(Color::red, false);
    drawFrame();
    EXPECT_TRUE(near(shown(), rgbaOf(Color::red)));
    buildMap(Color::green, true);
    drawFrame();
    EXPECT_TRUE(near(shown(), rgbaOf(Color::green)));
    buildMap(Color::red, false);
    EXPECT_TRUE(map->isReady());
    drawFrame();
    EXPECT_TRUE(near(shown(), rgbaOf(Color::red)));
}
