#pragma once

// What the tests of the game layer's frame share: the draw pools on the test
// display, a real Lua state that knows the map widget's classes, a screen of
// the test's size, the map around mapviewtest::kCentre, the interface, and
// the game map panel as the game interface's style makes it.

#include <memory>

#include "core/app/event_dispatcher.h"
#include "game/client.h"
#include "game/map_view_test_support.h"
#include "game/session/game.h"
#include "game/ui/ui_map.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "script/lua_test_support.h"
#include "ui/ui_manager.h"

namespace clientframetest {

class ClientFrameFixture : public drawpooltest::DrawPoolManagerFixture
{
protected:
    explicit ClientFrameFixture(const Size& screen) : m_screenSize(screen) {}

    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_lua.start();
        g_lua.registerClass<UIWidget>();
        g_lua.registerClass<UIMap, UIWidget>();
        m_screen = std::make_unique<drawpooltest::Screen>(m_screenSize);
        mapviewtest::startMap();
        g_ui.init();
    }

    void TearDown() override
    {
        g_game.setOnline(false);
        g_client.setMapWidget(nullptr);
        g_ui.terminate();
        mapviewtest::stopMap();
        m_screen.reset();
        m_lua.stop();
        DrawPoolManagerFixture::TearDown();
    }

    // A map widget under the root with the game map panel's id, its camera
    // on the map's centre.
    static UIMapPtr addPanel(UIMapPtr panel = std::make_shared<UIMap>())
    {
        panel->setId("gameMapPanel");
        panel->setLimitVisibleDimension(false);
        panel->setRect(Rect(0, 0, 482, 354));
        g_ui.getRootWidget()->addChild(panel);
        g_dispatcher.poll();
        panel->setCameraPosition(mapviewtest::kCentre);
        return panel;
    }

    std::unique_ptr<drawpooltest::Screen> m_screen;

private:
    const Size m_screenSize;
    testsupport::LuaEngineSession m_lua;
};

} // namespace clientframetest
