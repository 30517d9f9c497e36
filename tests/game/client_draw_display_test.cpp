// The game layer's answers to the application's frame: which pools are to be
// built online and offline, the game map widget found, dropped and found
// again (also through the application's own frame building), what the worker
// passes build, and the map screenshot read back from the file it writes.

#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/thread_pool.h"
#include "core/base/scope_guard.h"
#include "core/resources/resource_manager.h"
#include "game/client.h"
#include "game/client_frame_test_support.h"
#include "game/map_view_test_support.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/ui/ui_map.h"
#include "game/world/static_text.h"
#include "graphics/app_graphics_layer.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/draw_pool_queue_support.h"
#include "graphics/text/font_manager.h"
#include "graphics/text/glyph_grid_font.h"
#include "script/lua_test_support.h"
#include "ui/app_ui_layer.h"
#include "ui/ui_manager.h"

namespace {

const Size kScreen(800, 600);

class ClientDrawDisplayTest : public clientframetest::ClientFrameFixture
{
protected:
    ClientDrawDisplayTest() : ClientFrameFixture(kScreen) {}

    void SetUp() override
    {
        ClientFrameFixture::SetUp();
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreen);
        ASSERT_TRUE(g_resources.setWriteDir(m_dir.path().string()));
        g_ui.getRootWidget()->setRect(Rect(Point(0, 0), kScreen));
    }

    void TearDown() override
    {
        g_gameConfig.setSpriteSize(32);
        ClientFrameFixture::TearDown();
    }

    // One frame as the logic loop and then the main thread run it.
    void frame()
    {
        g_mainDispatcher.poll();
        g_drawPool.repaint(DrawPoolType::Map);
        g_client.preLoad();
        g_client.draw(DrawPoolType::Light);
        g_client.draw(DrawPoolType::ForegroundMap);
        g_client.draw(DrawPoolType::Map);
        g_mainDispatcher.poll();
        m_screen->draw();
    }

    static void finishScreenshot()
    {
        g_mainDispatcher.poll();
        if (g_asyncDispatcher)
            g_asyncDispatcher->wait();
    }

    // The width and height of a PNG file as libpng reads them.
    static std::optional<Size> pngSize(const std::filesystem::path& file)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, file.c_str()))
            return std::nullopt;
        const Size size(int(image.width), int(image.height));
        png_image_free(&image);
        return size;
    }
};

TEST_F(ClientDrawDisplayTest, WhichPoolsAreBuiltFollowsTheSessionThePoolsAndTheLights)
{
    const UIMapPtr panel = addPanel();
    g_map.setLight({0, 215});
    panel->setMinimumAmbientLight(0.0f);
    struct Case
    {
        DrawPoolType pool;
        bool online;
        bool repaintable;
        bool widget;
        bool lights;
        bool expected;
    };
    using P = DrawPoolType;
    const Case cases[] = {
        {P::Map, false, true, true, true, false},
        {P::Map, true, false, false, false, true},
        {P::CreatureInformation, true, true, false, false, true},
        {P::CreatureInformation, true, false, true, true, false},
        {P::CreatureInformation, false, true, true, true, false},
        {P::ForegroundMap, true, true, false, false, true},
        {P::ForegroundMap, true, false, true, true, false},
        {P::ForegroundMap, false, true, true, true, false},
        {P::Light, true, false, true, true, true},
        {P::Light, true, true, true, false, false},
        {P::Light, true, true, false, true, false},
        {P::Light, false, true, true, true, false},
        {P::Foreground, false, true, false, false, true},
        {P::Foreground, true, true, true, true, true},
        {P::Foreground, true, false, true, true, false},
        {P::Last, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        g_game.setOnline(c.online);
        for (const P type : {P::Map, P::CreatureInformation, P::Light, P::ForegroundMap, P::Foreground}) {
            g_drawPool.get(type)->setEnable(c.repaintable);
            g_drawPool.repaint(type);
        }
        panel->setDrawLights(c.lights);
        g_client.setMapWidget(c.widget ? panel : nullptr);
        EXPECT_EQ(g_client.canDraw(c.pool), c.expected)
            << "pool " << int(c.pool) << (c.online ? " online" : " offline")
            << (c.repaintable ? ", repaintable" : ", not repaintable") << (c.widget ? ", widget" : ", no widget")
            << (c.lights ? ", lights" : ", no lights");
    }
}

TEST_F(ClientDrawDisplayTest, ADestroyedMapPanelIsDroppedAndTheNextMapPassFindsTheNewOne)
{
    g_game.setOnline(true);
    const UIMapPtr first = addPanel();
    frame();
    EXPECT_EQ(g_client.getMapWidget(), first) << "the map pass looks the panel up";

    // The scripts rebuild the game interface between two frames.
    first->destroy();
    const UIMapPtr second = addPanel();
    g_client.preLoad();
    EXPECT_EQ(g_client.getMapWidget(), nullptr) << "the frame step drops the destroyed panel";
    g_client.draw(DrawPoolType::Light);
    g_client.draw(DrawPoolType::ForegroundMap);
    EXPECT_EQ(g_client.getMapWidget(), nullptr) << "the worker passes pick nothing up";
    g_client.draw(DrawPoolType::Map);
    EXPECT_EQ(g_client.getMapWidget(), second);

    // Destroyed after the frame step: the map pass itself lets it go.
    g_client.preLoad();
    second->destroy();
    const UIMapPtr third = addPanel();
    g_client.draw(DrawPoolType::Map);
    EXPECT_EQ(g_client.getMapWidget(), third);
    frame();
    EXPECT_EQ(g_client.getMapWidget(), third);
}

TEST_F(ClientDrawDisplayTest, OfflineTheInterfacePassDrawsTheTreeAndDropsTheMapWidget)
{
    g_game.setOnline(true);
    const UIMapPtr panel = addPanel();
    auto marker = std::make_shared<UIWidget>();
    marker->setRect(Rect(600, 500, 50, 50));
    marker->setBackgroundColor(Color(0, 200, 0));
    g_ui.getRootWidget()->addChild(marker);
    frame();
    ASSERT_EQ(g_client.getMapWidget(), panel);

    g_game.setOnline(false);
    EXPECT_FALSE(g_client.canDraw(DrawPoolType::Map));
    g_drawPool.repaint(DrawPoolType::Foreground);
    g_client.draw(DrawPoolType::Foreground);
    EXPECT_EQ(g_client.getMapWidget(), nullptr);
    g_mainDispatcher.poll();
    m_screen->draw();
    EXPECT_EQ(m_screen->at(620, 520), (drawpooltest::Rgb{0, 200, 0})) << "the interface was built";

    // Offline the map pass finds nothing either.
    g_client.draw(DrawPoolType::Map);
    EXPECT_EQ(g_client.getMapWidget(), nullptr);
    marker->destroy();
    panel->destroy();
}

// The application's frame building, with the program's graphics and
// interface layers, reachable from the test.
class FrameBuilder : public GraphicalApplication
{
public:
    using GraphicalApplication::buildFrames;
};

TEST_F(ClientDrawDisplayTest, TheApplicationsFramesLetTheMapPanelGoAtTheLogout)
{
    // The online frame hands its passes to the thread pool, which no other
    // fixture of this program need have started.
    const bool ownPool = !g_asyncDispatcher;
    if (ownPool)
        g_asyncDispatcher = std::make_unique<ThreadPool>(2);
    const ScopeGuard stopPool([ownPool] {
        if (!ownPool)
            return;
        g_asyncDispatcher->wait();
        g_asyncDispatcher.reset();
    });

    FrameBuilder app;
    app.setLayers({.graphics = &g_appGraphicsLayer, .ui = &g_appInterfaceLayer});
    // As the program's entry hands the static client over.
    app.setDrawEvents(std::shared_ptr<ApplicationDrawEvents>(&g_client, [](ApplicationDrawEvents*) {}));
    const auto buildFrame = [&] {
        g_drawPool.repaint(DrawPoolType::Foreground);
        g_drawPool.repaint(DrawPoolType::Map);
        app.buildFrames();
        g_mainDispatcher.poll();
        m_screen->draw();
    };

    g_game.setOnline(true);
    const UIMapPtr panel = addPanel();
    buildFrame();
    ASSERT_EQ(g_client.getMapWidget(), panel) << "the map pass found the panel";

    g_game.setOnline(false);
    buildFrame();
    EXPECT_EQ(g_client.getMapWidget(), nullptr) << "the logout's first frame lets the panel go";
    panel->destroy();
}

// The logout's first frame also frees the geometry that the game's pools
// kept for their next build: it would wait for the next session, each of
// its buffers grown to the largest draw it once held.
TEST_F(ClientDrawDisplayTest, TheLogoutsFirstFrameFreesTheGeometryTheMapsPoolsKept)
{
    const DrawPoolType mapPools[] = {DrawPoolType::Map, DrawPoolType::CreatureInformation, DrawPoolType::Light,
                                     DrawPoolType::ForegroundMap};
    const auto keptByTheMapsPools = [&mapPools] {
        size_t kept = 0;
        for (const DrawPoolType type : mapPools)
            kept += g_drawPool.get(type)->getCachedCoordsBuffers();
        return kept;
    };
    g_game.setOnline(true);
    const UIMapPtr panel = addPanel();
    frame();
    ASSERT_EQ(g_client.getMapWidget(), panel);
    // Frames of rects in every pool leave spent buffers for reuse.
    for (int i = 0; i < 3; ++i) {
        for (const DrawPoolType type : mapPools)
            g_drawPool.preDraw(type, [] { g_drawPool.addFilledRect(Rect(0, 0, 8, 8), Color::red); });
        m_screen->draw();
    }
    ASSERT_GT(keptByTheMapsPools(), 0u);

    g_game.setOnline(false);
    g_drawPool.repaint(DrawPoolType::Foreground);
    g_client.draw(DrawPoolType::Foreground);
    EXPECT_EQ(g_client.getMapWidget(), nullptr);
    EXPECT_EQ(keptByTheMapsPools(), 0u);
    panel->destroy();
}

// The glyph-grid font as the default font, so that the map's texts queue
// glyphs.
class ClientWorkerPassesDisplayTest : public ClientDrawDisplayTest
{
protected:
    void SetUp() override
    {
        ClientDrawDisplayTest::SetUp();
        g_fonts.init();
        ASSERT_TRUE(g_fonts.importFont(fonttest::writeGridFont(m_dir.path())));
    }

    void TearDown() override
    {
        g_map.clean();
        g_textDispatcher.poll();
        g_fonts.terminate();
        ClientDrawDisplayTest::TearDown();
    }
};

TEST_F(ClientWorkerPassesDisplayTest, TheLightAndForegroundPassesBuildTheirPoolsAfterTheMapTexts)
{
    g_game.setOnline(true);
    g_map.setLight({0, 215});
    const UIMapPtr panel = addPanel();
    panel->setMinimumAmbientLight(0.0f);
    panel->setDrawLights(true);
    frame();
    ASSERT_EQ(g_client.getMapWidget(), panel);
    // The objects a pass released, and the vertices they hold.
    const auto build = [](DrawPoolType type) {
        g_drawPool.repaint(type);
        g_client.draw(type);
        const std::vector<DrawPool::DrawObject>& objects = pooltest::takeFrame(*g_drawPool.get(type));
        size_t vertices = 0;
        for (const DrawPool::DrawObject& object : objects)
            vertices += object.coords ? object.coords->getVertexArray().getFloatCount() : 0;
        return std::pair(objects.size(), vertices);
    };
    g_client.preLoad();
    const size_t withoutText = build(DrawPoolType::ForegroundMap).second;

    // A speech bubble waits on the map texts' dispatcher, as the protocol
    // leaves it.
    auto speech = std::make_shared<StaticText>();
    ASSERT_TRUE(speech->addMessage("Ann", Crv::MessageSay, "hello"));
    g_map.addStaticText(speech, mapviewtest::kCentre);
    g_mainDispatcher.poll();
    g_client.preLoad();

    EXPECT_GT(build(DrawPoolType::Light).first, 0u) << "the light map was built";
    EXPECT_TRUE(g_map.getStaticTexts().empty()) << "the light pass leaves the texts' tasks alone";

    const size_t withText = build(DrawPoolType::ForegroundMap).second;
    EXPECT_EQ(g_map.getStaticTexts().size(), 1u) << "the foreground pass ran the texts' tasks";
    EXPECT_GT(withText, withoutText) << "and drew the text they placed in the same build";
    panel->destroy();
}

TEST_F(ClientDrawDisplayTest, TheMapScreenshotIsThreeSquaresNarrowerAndLowerThanTheMap)
{
    g_game.setOnline(true);
    // Without a map widget there is nothing to save.
    g_client.doMapScreenshot("");
    finishScreenshot();
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "screenshot_map.png"));

    const UIMapPtr panel = addPanel();
    frame();
    frame();
    ASSERT_EQ(g_client.getMapWidget(), panel);
    const Size buffer = g_drawPool.get(DrawPoolType::Map)->getFrameBuffer()->getSize();
    ASSERT_GT(buffer.width(), 96);
    ASSERT_GT(buffer.height(), 96);

    g_client.doMapScreenshot("");
    finishScreenshot();
    EXPECT_EQ(pngSize(m_dir.path() / "screenshot_map.png"), Size(buffer.width() - 96, buffer.height() - 96));

    // The margins follow the configuration's sprite size.
    ASSERT_GT(buffer.width(), 192);
    ASSERT_GT(buffer.height(), 192);
    g_gameConfig.setSpriteSize(64);
    g_client.doMapScreenshot("large sprites.png");
    finishScreenshot();
    EXPECT_EQ(pngSize(m_dir.path() / "large sprites.png"), Size(buffer.width() - 192, buffer.height() - 192));

    // The map pool still has its picture, but without a map widget nothing
    // is saved.
    g_client.setMapWidget(nullptr);
    g_client.doMapScreenshot("none.png");
    finishScreenshot();
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "none.png"));
    panel->destroy();
}

} // namespace
