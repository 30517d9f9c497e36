// The game layer's answers to the application's frame: which pools are to be
// built online and offline, the game map widget found, dropped and found
// again, and the map screenshot read back from the file it writes.

#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/app/event_dispatcher.h"
#include "core/app/thread_pool.h"
#include "core/resources/resource_manager.h"
#include "game/client.h"
#include "game/map_view_test_support.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/world/ui_map.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "script/lua_test_support.h"
#include "ui/ui_manager.h"

namespace {

const Size kScreen(800, 600);
constexpr const char* kPanelId = "gameMapPanel";

class ClientDrawDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_lua.start();
        g_lua.registerClass<UIWidget>();
        g_lua.registerClass<UIMap, UIWidget>();
        m_screen = std::make_unique<drawpooltest::Screen>(kScreen);
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreen);
        ASSERT_TRUE(g_resources.setWriteDir(m_dir.path().string()));
        mapviewtest::startMap();
        g_ui.init();
        g_ui.getRootWidget()->setRect(Rect(Point(0, 0), kScreen));
    }

    void TearDown() override
    {
        g_game.setOnline(false);
        g_client.setMapWidget(nullptr);
        g_gameConfig.setSpriteSize(32);
        g_ui.terminate();
        mapviewtest::stopMap();
        m_screen.reset();
        m_lua.stop();
        DrawPoolManagerFixture::TearDown();
    }

    // A map widget under the root, as the game interface's style makes it.
    static UIMapPtr addPanel()
    {
        auto panel = std::make_shared<UIMap>();
        panel->setId(kPanelId);
        panel->setLimitVisibleDimension(false);
        panel->setRect(Rect(0, 0, 482, 354));
        g_ui.getRootWidget()->addChild(panel);
        g_dispatcher.poll();
        panel->setCameraPosition(mapviewtest::kCentre);
        return panel;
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

    std::unique_ptr<drawpooltest::Screen> m_screen;

private:
    testsupport::LuaEngineSession m_lua;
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

TEST_F(ClientDrawDisplayTest, TheMapScreenshotLeavesThreeSquaresOffEachSide)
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
    panel->destroy();
}

} // namespace
