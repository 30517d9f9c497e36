// The draw-pool manager with real pools (their frame buffers and atlas layers
// are made by Mesa under Xvfb): the queueing operations and their
// rejections, the per-thread selection, building, the atlas settings of
// config.ini, and shutting down.

#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "core/app/seams/pre_drawing.h"
#include "core/stdext/exception.h"
#include "graphics/draw_pool_manager_test_support.h"

namespace {

using drawpooltest::patternTexture;
using drawpooltest::Rgb;
using drawpooltest::Screen;

// Drives the global draw-pool manager through preDraw(), which selects a pool for the calling
// thread, runs the drawing callbacks and ends with no pool selected. What a request queued is read
// inside the callback, while the pool is still selected; what the build left behind is checked
// after preDraw() returns. The fixture starts the manager before each test and terminates it
// afterwards, so a test that changes the settings terminates, changes them and starts it again.
// Tests that call select() outside a build reset the selection themselves.
constexpr std::array kAllPools = {DrawPoolType::Map, DrawPoolType::CreatureInformation, DrawPoolType::Light,
                                  DrawPoolType::ForegroundMap, DrawPoolType::Foreground};

// Gives these tests a suite name of their own; each starts with the fixture's 64-pixel map atlas
// and 128-pixel foreground atlas.
class DrawPoolManagerDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
};

// What one request left in a pool: its geometry, the opacity it was queued
// with, and the opacity in effect after it.
struct Queued
{
    // Stays 0 when the request was dropped, as do the two counts below.
    size_t objects = 0;
    size_t vertices = 0;
    size_t texCoords = 0;
    // Stays 0 when nothing was queued, so it means something only if objects is not 0. With
    // several objects it holds the opacity of the last one.
    float queuedOpacity = 0.0f;
    float opacityAfter = 0.0f;
};

// Builds the pool with a once-only opacity of 0.5 pending before the request.
Queued queueWithOnceOnlyOpacity(DrawPoolType type, const std::function<void()>& request)
{
    Queued result;
    // The pool is read inside the callback because getCurrentPool() returns null once the build
    // has ended, and preDraw() hands the frame over at its end.
    g_drawPool.preDraw(type, [&] {
        DrawPool& pool = *g_drawPool.getCurrentPool();
        // The second argument makes the opacity once-only: the next request should use 0.5 and
        // leave 1.0 in effect. It has to be set before request() runs.
        pool.setOpacity(0.5f, true);
        request();
        // Only the First order is counted, so a request queued under another order would look
        // dropped here.
        for (const DrawPool::DrawObject& object : pool.getObjects(DrawOrder::First)) {
            ++result.objects;
            result.vertices += object.coords->getVertexCount();
            result.texCoords += object.coords->getTextureCoordCount();
            result.queuedOpacity = object.state.opacity;
        }
        result.opacityAfter = pool.getOpacity();
    });
    return result;
}

TEST_F(DrawPoolManagerDisplayTest, QueueingOperationsBuildTheirGeometryOrDropInvalidRequests)
{
    const TexturePtr texture = patternTexture(32, 32);
    const auto oneRect = std::make_shared<CoordsBuffer>();
    oneRect->addRect(Rect(0, 0, 8, 8), Rect(0, 0, 8, 8));
    const auto empty = std::make_shared<CoordsBuffer>();
    const Rect valid(10, 10, 10, 10);
    // Only x is crossed: it runs from 10 to 9, while y runs from 10 to 20. With inclusive corners
    // the width is 9 - 10 + 1 = 0, which makes the rect invalid.
    const Rect upsideDownCorners(Point(10, 10), Point(9, 20));
    // The three points lie on the diagonal x = y, so together they make a triangle without area.
    // That one is still queued with 3 vertices; only a triangle with two equal corners is dropped.
    const Point a(1, 1), b(5, 5), end(9, 9);
    DrawPoolManager& m = g_drawPool;

    struct Case
    {
        const char* what;
        std::function<void()> request;
        size_t vertices; // 0: dropped
        // Equals the vertex count for textured requests, one coordinate per vertex, and is 0 for
        // plain shapes.
        size_t texCoords;
    };
    // A quad is two triangles, hence 6 vertices. An outline is four quads, one per side: 4 * 6 =
    // 24. The 64 x 32 rect repeats its 32 x 32 source twice: 2 * 6 = 12.
    const std::vector<Case> cases = {
        {"filled rect", [&] { m.addFilledRect(valid); }, 6, 0},
        {"filled rect with x2 < x1", [&] { m.addFilledRect(upsideDownCorners); }, 0, 0},
        {"triangle", [&] { m.addFilledTriangle(a, b, Point(1, 9)); }, 3, 0},
        {"collinear triangle", [&] { m.addFilledTriangle(a, b, end); }, 3, 0},
        {"triangle a = b", [&] { m.addFilledTriangle(a, a, end); }, 0, 0},
        {"triangle a = c", [&] { m.addFilledTriangle(a, b, a); }, 0, 0},
        {"triangle b = c", [&] { m.addFilledTriangle(a, end, end); }, 0, 0},
        {"outline", [&] { m.addBoundingRect(valid, Color::white, 2); }, 24, 0},
        {"outline of width 0", [&] { m.addBoundingRect(valid, Color::white, 0); }, 0, 0},
        {"outline of an invalid rect", [&] { m.addBoundingRect(upsideDownCorners, Color::white, 1); }, 0, 0},
        {"textured rect", [&] { m.addTexturedRect(valid, texture, Rect(0, 0, 16, 16)); }, 6, 6},
        {"textured rect, invalid dest", [&] { m.addTexturedRect(upsideDownCorners, texture, Rect(0, 0, 4, 4)); }, 0, 0},
        {"textured rect, invalid src", [&] { m.addTexturedRect(valid, texture, Rect()); }, 0, 0},
        {"upside-down rect", [&] { m.addUpsideDownTexturedRect(valid, texture, Rect(0, 0, 8, 8)); }, 6, 6},
        {"upside-down rect, invalid dest", [&] { m.addUpsideDownTexturedRect(Rect(), texture, Rect(0, 0, 8, 8)); }, 0,
         0},
        {"upside-down rect, invalid src", [&] { m.addUpsideDownTexturedRect(valid, texture, Rect()); }, 0, 0},
        {"repeated rect", [&] { m.addTexturedRepeatedRect(Rect(0, 0, 64, 32), texture, Rect(0, 0, 32, 32)); }, 12, 12},
        {"repeated rect, invalid dest", [&] { m.addTexturedRepeatedRect(Rect(), texture, Rect(0, 0, 4, 4)); }, 0, 0},
        {"repeated rect, invalid src", [&] { m.addTexturedRepeatedRect(valid, texture, upsideDownCorners); }, 0, 0},
        {"position", [&] { m.addTexturedPos(texture, 100, 50); }, 6, 6},
        {"position of a texture without a size", [&] { m.addTexturedPos(std::make_shared<Texture>(), 1, 1); }, 0, 0},
        {"coordinate buffer", [&] { m.addTexturedCoordsBuffer(texture, oneRect); }, 6, 6},
        {"empty coordinate buffer", [&] { m.addTexturedCoordsBuffer(texture, empty); }, 0, 0},
    };
    // All cases build the same Light pool one after another, so the counts also depend on each
    // build starting with an empty list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Queued queued = queueWithOnceOnlyOpacity(DrawPoolType::Light, c.request);
        // An accepted request makes exactly one object, even when it holds several quads like the
        // outline or the repeated rect.
        EXPECT_EQ(queued.objects, c.vertices == 0 ? 0u : 1u);
        EXPECT_EQ(queued.vertices, c.vertices);
        EXPECT_EQ(queued.texCoords, c.texCoords);
        // A dropped request has no object to read the opacity from, so queuedOpacity would still
        // be 0.
        if (c.vertices != 0) {
            EXPECT_EQ(queued.queuedOpacity, 0.5f) << "the once-only opacity applies to this request";
        }
        EXPECT_EQ(queued.opacityAfter, 1.0f) << "the once-only opacity ends with the request, queued or not";
    }
}

TEST_F(DrawPoolManagerDisplayTest, APositionCoversTheWholeTextureAtThePoint)
{
    const TexturePtr texture = patternTexture(32, 32);
    std::vector<float> vertices;
    std::vector<float> texCoords;
    g_drawPool.preDraw(DrawPoolType::Light, [&] {
        g_drawPool.addTexturedPos(texture, 100, 50);
        // The buffer is reached through the pool's own list, so its numbers are copied out before
        // the build ends. at(0) throws if the request was dropped, where an index would read past
        // the list.
        const CoordsBuffer& coords = *g_drawPool.getCurrentPool()->getObjects(DrawOrder::First).at(0).coords;
        const VertexArray& v = coords.getVertexArray();
        const VertexArray& t = coords.getTextureCoordArray();
        vertices.assign(v.vertices(), v.vertices() + v.getFloatCount());
        texCoords.assign(t.vertices(), t.vertices() + t.getFloatCount());
    });
    // dest (100, 50)-(131, 81) and src (0, 0)-(31, 31): the quads end one past
    // the inclusive corners.
    EXPECT_EQ(vertices, (std::vector<float>{100, 50, 132, 50, 100, 82, 100, 82, 132, 50, 132, 82}));
    // Texture coordinates are in texels here, 32 and not 1.0 at the far edge. They follow the
    // corner order of the vertices: top left, top right, bottom left, then bottom left, top right,
    // bottom right.
    EXPECT_EQ(texCoords, (std::vector<float>{0, 0, 32, 0, 0, 32, 0, 32, 32, 0, 32, 32}));
}

TEST_F(DrawPoolManagerDisplayTest, ABuildSelectsItsPoolOnlyWhileItRuns)
{
    // Last is the value that stands for no selection.
    EXPECT_EQ(g_drawPool.getCurrentType(), DrawPoolType::Last);
    EXPECT_FALSE(g_drawPool.isValid());
    EXPECT_FALSE(g_drawPool.isPreDrawing());
    EXPECT_EQ(g_drawPool.getCurrentPool(), nullptr);

    for (DrawPoolType type : kAllPools) {
        SCOPED_TRACE(int(type));
        std::vector<std::string> seen;
        // Runs inside the build and notes that the callback was called, so the checks in it count
        // for both callbacks.
        const auto record = [&](const std::string& callback) {
            seen.push_back(callback);
            EXPECT_EQ(g_drawPool.getCurrentType(), type);
            EXPECT_TRUE(g_drawPool.isValid());
            EXPECT_TRUE(g_drawPool.isPreDrawing());
            EXPECT_TRUE(isPreDrawingThread()) << "the file layer reads this mark";
            EXPECT_EQ(g_drawPool.getCurrentPool(), g_drawPool.get(type));
        };
        g_drawPool.preDraw(
            type, [&] { record("first"); }, [&] { record("second"); }, Rect(), Rect());
        // Confirms that both callbacks ran, once each and in this order; without it a skipped
        // callback would go unnoticed along with its checks.
        EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
        EXPECT_EQ(g_drawPool.getCurrentType(), DrawPoolType::Last);
        EXPECT_FALSE(g_drawPool.isPreDrawing());
        EXPECT_FALSE(isPreDrawingThread());
    }
}

TEST_F(DrawPoolManagerDisplayTest, NoPoolIsSelectedAfterABuildWhoseCallbackSwitchedPools)
{
    // The callback leaves another pool selected than the one preDraw() chose. The end of the build
    // must clear the selection whatever it is by then, not just when it is still Map.
    g_drawPool.preDraw(DrawPoolType::Map, [] {
        g_drawPool.select(DrawPoolType::CreatureInformation);
        g_drawPool.addFilledRect(Rect(0, 0, 4, 4));
    });
    EXPECT_EQ(g_drawPool.getCurrentType(), DrawPoolType::Last);
    EXPECT_FALSE(g_drawPool.isPreDrawing());

    // Selecting a pool directly also counts as pre-drawing, without any build around it, and lasts
    // until it is reset.
    g_drawPool.select(DrawPoolType::Light);
    EXPECT_TRUE(g_drawPool.isPreDrawing());
    resetSelectedPool();
    EXPECT_EQ(g_drawPool.getCurrentType(), DrawPoolType::Last);
    EXPECT_FALSE(g_drawPool.isPreDrawing());
}

TEST_F(DrawPoolManagerDisplayTest, EachThreadHasASelectionOfItsOwn)
{
    // The first latch tells this thread that the builder is inside its callback; the second holds
    // the builder there until this thread has looked and made a selection of its own. The two
    // selections therefore exist at the same time.
    std::latch inside(1);
    std::latch checked(1);
    // Written by the builder and read only after join(), which orders the accesses, so neither
    // variable needs a lock.
    DrawPoolType builderSees = DrawPoolType::Last;
    bool builderPreDrawing = false;
    std::thread builder([&] {
        g_drawPool.preDraw(DrawPoolType::Light, [&] {
            g_drawPool.addFilledRect(Rect(0, 0, 4, 4));
            inside.count_down();
            checked.wait();
            builderSees = g_drawPool.getCurrentType();
            builderPreDrawing = g_drawPool.isPreDrawing();
        });
    });
    inside.wait();
    EXPECT_EQ(g_drawPool.getCurrentType(), DrawPoolType::Last);
    EXPECT_FALSE(g_drawPool.isPreDrawing());
    // Made while the builder waits inside its Light build: with a shared selection the builder
    // would then see Foreground instead of Light.
    g_drawPool.select(DrawPoolType::Foreground);
    checked.count_down();
    builder.join();

    EXPECT_EQ(builderSees, DrawPoolType::Light);
    EXPECT_TRUE(builderPreDrawing);
    EXPECT_TRUE(g_drawPool.get(DrawPoolType::Light)->isReady()) << "the builder handed its frame over";
    // The builder's reset at the end of its build left this thread alone.
    EXPECT_EQ(g_drawPool.getCurrentType(), DrawPoolType::Foreground);
    // This selection was made outside a build, so no preDraw() on this thread ends it.
    resetSelectedPool();
}

// A build whose drawing code throws must not leave its thread marked as
// building: the dispatcher that runs it logs the error and goes on. A request
// the coordinate buffer refuses (a tiny source repeated over a huge rect) is
// only dropped, and the build goes on.
TEST_F(DrawPoolManagerDisplayTest, ABuildThatThrowsLeavesNoPoolSelected)
{
    // One texel repeated over 4000 x 4000 asks for 16 million quads, or 96 million vertices, which
    // is what makes the coordinate buffer refuse the request.
    const TexturePtr texture = patternTexture(1, 1);
    g_drawPool.preDraw(DrawPoolType::Foreground, [&] {
        g_drawPool.addTexturedRepeatedRect(Rect(0, 0, 4000, 4000), texture, Rect(0, 0, 1, 1));
        // Comes after the refused request, so the build has something to hand over only if it went
        // on.
        g_drawPool.addFilledRect(Rect(0, 0, 4, 4));
    });
    EXPECT_TRUE(g_drawPool.get(DrawPoolType::Foreground)->isReady());
    EXPECT_EQ(g_drawPool.getCurrentType(), DrawPoolType::Last);

    // The exception has to reach the caller, so the selection and the thread's mark must be undone
    // while the stack unwinds; code placed after the callback would be skipped.
    EXPECT_THROW(g_drawPool.preDraw(DrawPoolType::Light, [] { throw stdext::exception("broken widget"); }),
                 stdext::exception);
    EXPECT_EQ(g_drawPool.getCurrentType(), DrawPoolType::Last);
    EXPECT_FALSE(g_drawPool.isPreDrawing());
    EXPECT_FALSE(isPreDrawingThread());

    // The next build of the pool goes through as usual.
    g_drawPool.preDraw(DrawPoolType::Light, [] { g_drawPool.addFilledRect(Rect(0, 0, 4, 4)); });
    EXPECT_TRUE(g_drawPool.get(DrawPoolType::Light)->isReady());
}

TEST_F(DrawPoolManagerDisplayTest, AShaderThatDrawsThroughAFrameBufferIsReported)
{
    // Neither program is given sources or linked: the answer depends on the flag of the program
    // set in the selected pool.
    auto throughFramebuffer = std::make_shared<PainterShaderProgram>();
    throughFramebuffer->setUseFramebuffer(true);
    auto direct = std::make_shared<PainterShaderProgram>();
    EXPECT_FALSE(g_drawPool.shaderNeedFramebuffer()) << "no pool selected";
    g_drawPool.preDraw(DrawPoolType::Foreground, [&] {
        DrawPool& pool = *g_drawPool.getCurrentPool();
        EXPECT_FALSE(g_drawPool.shaderNeedFramebuffer());
        pool.setShaderProgram(direct);
        EXPECT_FALSE(g_drawPool.shaderNeedFramebuffer());
        pool.setShaderProgram(throughFramebuffer);
        EXPECT_TRUE(g_drawPool.shaderNeedFramebuffer());
        pool.resetShaderProgram();
        EXPECT_FALSE(g_drawPool.shaderNeedFramebuffer());
    });
}

// The atlas settings of config.ini against the device's maximum texture size:
// 0 takes the maximum, the atlas clamps it to "maxAtlasSize", and a negative
// value turns the atlas off.
TEST_F(DrawPoolManagerDisplayTest, AtlasSettingsDecideWhichAtlasesExistAndTheirSize)
{
    const int driverMaximum = g_graphics.getMaxTextureSize();
    struct Case
    {
        const char* what;
        std::string settings;
        int maxTextureSize; // 0: the driver's
        // The expected start of this atlas's part of the stats text. The trailing space in the
        // sizes ends the number, so "size=64x64 " does not match a height of 640.
        std::string map;
        std::string foreground;
    };
    // In the fourth case 0 takes the reported 65536, which is cut to 2048. In the last one 0 takes
    // 256, which is already below the limit of 4096 and stays.
    const std::vector<Case> cases = {
        {"small sizes", "mapAtlasSize=64\nforegroundAtlasSize=128\n", 0, "size=64x64 ", "size=128x128 "},
        {"map atlas off", "mapAtlasSize=-1\nforegroundAtlasSize=128\n", 0, "disabled", "size=128x128 "},
        {"both off", "mapAtlasSize=-300\nforegroundAtlasSize=-1\n", 0, "disabled", "disabled"},
        {"device maximum clamped", "maxAtlasSize=2048\nmapAtlasSize=0\nforegroundAtlasSize=0\n", 65536,
         "size=2048x2048 ", "size=2048x2048 "},
        {"device maximum below the clamp", "maxAtlasSize=4096\nmapAtlasSize=0\nforegroundAtlasSize=0\n", 256,
         "size=256x256 ", "size=256x256 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings and the device maximum take effect when init() creates the atlases, so the
        // running manager is terminated first and both are in place before it starts again.
        g_drawPool.terminate();
        useAtlasSettings(c.settings);
        g_graphics.setMaxTextureSize(c.maxTextureSize == 0 ? driverMaximum : c.maxTextureSize);
        g_drawPool.init();

        const std::string stats = g_drawPool.getAtlasStats();
        const size_t split = stats.find(" | fg=");
        // Stops the test here, because find() returns npos on failure and npos + 6 wraps round to
        // 5, which would compare an unrelated piece of the text. The 6 is the length of " | fg=".
        ASSERT_NE(split, std::string::npos) << stats;
        EXPECT_TRUE(stats.starts_with("map=" + c.map)) << stats;
        EXPECT_TRUE(stats.substr(split + 6).starts_with(c.foreground)) << stats;

        const TextureAtlasPtr& map = g_drawPool.get(DrawPoolType::Map)->getAtlas();
        const TextureAtlasPtr& foreground = g_drawPool.get(DrawPoolType::Foreground)->getAtlas();
        EXPECT_EQ(map != nullptr, c.map != "disabled");
        EXPECT_EQ(foreground != nullptr, c.foreground != "disabled");
        // Light has no atlas in any case, while the two pools below share the foreground pool's
        // atlas object; when that atlas is off, all three are null.
        EXPECT_EQ(g_drawPool.get(DrawPoolType::Light)->getAtlas(), nullptr);
        EXPECT_EQ(g_drawPool.get(DrawPoolType::CreatureInformation)->getAtlas(), foreground);
        EXPECT_EQ(g_drawPool.get(DrawPoolType::ForegroundMap)->getAtlas(), foreground);
        if (map) {
            EXPECT_EQ(map->getType(), Fw::MapAtlas);
            EXPECT_EQ(map->getLayerCount(true), 0u) << "the map atlas starts without a linear layer";
        }
        if (foreground) {
            EXPECT_EQ(foreground->getType(), Fw::ForegroundAtlas);
            EXPECT_EQ(foreground->getLayerCount(true), 1u);
        }
    }
    g_drawPool.terminate();
    // The maximum is kept in the global graphics object, so the 256 of the last case would
    // otherwise limit the atlases made by a later init().
    g_graphics.setMaxTextureSize(driverMaximum);
    useAtlasSettings("maxAtlasSize=8192\nmapAtlasSize=64\nforegroundAtlasSize=128\n");
    g_drawPool.init();
}

TEST_F(DrawPoolManagerDisplayTest, ANonZeroSpriteSizeReplacesTheDefault)
{
    g_drawPool.terminate();
    g_drawPool.init(64);
    EXPECT_EQ(g_drawPool.getSpriteSize(), 64);
    g_drawPool.terminate();
    // Also leaves the global manager with 32 and not 64 at the end of the test.
    g_drawPool.init(32);
    EXPECT_EQ(g_drawPool.getSpriteSize(), 32);
}

// LeakSanitizer checks at exit that the pools, their cached coordinate
// buffers, the atlases and the screen frame buffer were all freed.
TEST_F(DrawPoolManagerDisplayTest, TerminateFreesEverythingAndInitMayFollow)
{
    Screen screen(Size(32, 32));
    // Gives two pools frame buffers of their own, so that terminate() has these to free as well.
    g_drawPool.get(DrawPoolType::Map)->setFramebuffer(Size(32, 32));
    g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(Size(32, 32));
    g_drawPool.setScreenShader(g_painter->getTexturedProgram());
    for (int frame = 0; frame < 3; ++frame) {
        for (DrawPoolType type : kAllPools)
            g_drawPool.preDraw(type, [] { g_drawPool.addFilledRect(Rect(0, 0, 8, 8), Color::red); });
        screen.draw();
    }
    // Shows that the frames above left buffers in the cache; with an empty one, terminate() would
    // have none to free.
    EXPECT_GT(g_drawPool.get(DrawPoolType::Light)->getCachedCoordsBuffers(), 0u);

    // From here until the next init(), get() returns null for each pool, so nothing may be called
    // through it.
    g_drawPool.terminate();
    for (DrawPoolType type : kAllPools)
        EXPECT_EQ(g_drawPool.get(type), nullptr);
    EXPECT_EQ(g_drawPool.getScreenShader(), nullptr);
    EXPECT_EQ(g_drawPool.getAtlasStats(), "map=disabled | fg=disabled");
    // Without pools these find nothing to do.
    g_drawPool.repaint(DrawPoolType::Foreground);
    g_drawPool.removeTextureFromAtlas(1, false);

    g_drawPool.init();
    // Stops at a missing pool, since the build below needs one.
    for (DrawPoolType type : kAllPools)
        ASSERT_NE(g_drawPool.get(type), nullptr);
    g_drawPool.preDraw(DrawPoolType::Light, [] { g_drawPool.addFilledRect(Rect(0, 0, 8, 8), Color::green); });
    screen.draw();
    // The point (4, 4) lies inside the 8 x 8 green rect and (20, 20) outside it, both within the
    // 32 x 32 target. at() reads the pixels copied by the last draw().
    EXPECT_TRUE(drawpooltest::near(screen.at(4, 4), Rgb{0, 255, 0}));
    EXPECT_TRUE(drawpooltest::near(screen.at(20, 20), Rgb{0, 0, 0})) << "the pools start empty again";
}

} // namespace
