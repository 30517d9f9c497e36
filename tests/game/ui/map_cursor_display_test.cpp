// The cursor over the map widget as the X server shows it: the cursor the
// square under the pointer chooses, "default" once the pointer leaves the
// widget, a cursor someone else pushed kept over both, and Shift's release
// choosing the square's cursor again.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/map_view_test_support.h"
#include "game/ui/ui_map.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/input_event.h"
#include "graphics/mouse.h"
#include "graphics/platform_window.h"
#include "graphics/png_codec.h"
#include "script/lua_test_support.h"
#include "ui/ui_manager.h"

// After the project's headers: Xlib's macros (None, Bool...) must not reach
// the libraries those include.
#include <X11/Xlib.h>

#include "graphics/cursor_probe.h"
#include "graphics/own_window.h"

namespace {

using mapviewtest::kCentre;
using testsupport::TypeBuilder;

constexpr uint16_t kGround = 1;
constexpr uint32_t kRed = 0xffff0000u;
constexpr uint32_t kGreen = 0xff00ff00u;
constexpr uint32_t kBlue = 0xff0000ffu;
// Over the map's 15 x 11 squares of 32 pixels inside its border, and right
// of them.
const Point kOverTheCentre(240, 176);
const Point kOverTheNextSquare(272, 176);
const Point kBesideTheMap(600, 176);

class MapCursorDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_lua.start();
        g_lua.registerClass<UIWidget>();
        g_lua.registerClass<UIMap, UIWidget>();
        g_things.init();
        TypeBuilder(ThingCategoryItem, kGround).attr(ThingAttrGround).groundSpeed(150);
        m_maxTextureSize = g_graphics.getMaxTextureSize();
        g_graphics.setMaxTextureSize(4096);
        mapviewtest::startMap();
        mapviewtest::fill(kGround, 93, 95, 107, 105, 7);

        g_ui.init();
        g_ui.getRootWidget()->setRect(Rect(0, 0, 800, 600));
        m_map = std::make_shared<UIMap>();
        m_map->setLimitVisibleDimension(false);
        m_map->setRect(Rect(0, 0, 482, 354));
        g_ui.getRootWidget()->addChild(m_map);
        g_dispatcher.poll();
        m_map->setCameraPosition(kCentre);
        // As a frame of the map widget does.
        m_map->updateMapRect();
        m_map->getMapView()->preLoad();

        writeCursor("red", {255, 0, 0, 255});
        writeCursor("green", {0, 255, 0, 255});
        writeCursor("blue", {0, 0, 255, 255});
        g_mouse.addCursor("default", "/cursors/red.png", Point(0, 0));
        g_mouse.addCursor("walk", "/cursors/green.png", Point(0, 0));
        g_mouse.addCursor("pushed", "/cursors/blue.png", Point(0, 0));
        showWindow();
    }

    void TearDown() override
    {
        while (g_mouse.isCursorChanged())
            g_mouse.popCursor("");
        g_mouse.terminate();
        g_window.hide();
        if (m_display)
            XCloseDisplay(m_display);
        g_ui.getRootWidget()->removeChild(m_map);
        m_map->destroy();
        m_map.reset();
        g_ui.terminate();
        mapviewtest::stopMap();
        g_graphics.setMaxTextureSize(m_maxTextureSize);
        g_things.terminate();
        m_lua.stop();
        DrawPoolManagerFixture::TearDown();
    }

    void writeCursor(const char* name, const std::vector<uint8_t>& rgba)
    {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 8 * 8; ++i)
            pixels.insert(pixels.end(), rgba.begin(), rgba.end());
        std::ostringstream png;
        save_png(png, 8, 8, 4, pixels.data());
        std::filesystem::create_directories(m_dir.path() / "cursors");
        std::ofstream(m_dir.path() / "cursors" / (std::string(name) + ".png"), std::ios::binary) << png.str();
    }

    // The cursor is read from the server, which shows it only over a
    // window that is on the screen.
    void showWindow()
    {
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr) << "no X display";
        g_window.show();
        for (int attempt = 0; attempt < 400 && !m_window; ++attempt) {
            g_window.poll();
            const Window window = windowtest::findOwnWindow(m_display);
            XWindowAttributes attributes{};
            if (window && XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable)
                m_window = window;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_NE(m_window, 0u) << "the window was not shown";
    }

    static void moveTo(const Point& point)
    {
        InputEvent event;
        event.type = Fw::MouseMoveInputEvent;
        event.mousePos = point;
        g_ui.inputEvent(event);
    }

    uint32_t shownColour() const { return cursortest::CursorProbe(m_display, m_window).shownColour(); }

    UIMapPtr m_map;
    Display* m_display = nullptr;
    Window m_window = 0;
    int m_maxTextureSize = 0;

private:
    testsupport::LuaEngineSession m_lua;
};

} // namespace

TEST_F(MapCursorDisplayTest, LeavingTheMapShowsDefaultUnlessACursorIsPushed)
{
    struct Case
    {
        const char* name;
        bool pushed;
        uint32_t inside;
        uint32_t left;
    };
    const std::vector<Case> cases = {
        {"nothing pushed: the ground's cursor, then default", false, kGreen, kRed},
        {"a pushed cursor stays over the map and beside it", true, kBlue, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pushed) {
            ASSERT_TRUE(g_mouse.pushCursor("pushed"));
        }
        moveTo(kOverTheCentre);
        ASSERT_TRUE(m_map->isHovered());
        EXPECT_EQ(shownColour(), c.inside);
        moveTo(kBesideTheMap);
        ASSERT_FALSE(m_map->isHovered());
        EXPECT_EQ(shownColour(), c.left);
        if (c.pushed)
            g_mouse.popCursor("pushed");
    }
}

// Shift's release switches the highlighted tile and chooses the square's
// cursor again, over whatever was shown since.
TEST_F(MapCursorDisplayTest, ReleasingShiftChoosesTheSquaresCursorAgain)
{
    moveTo(kOverTheCentre);
    moveTo(kOverTheNextSquare);
    ASSERT_EQ(m_map->getMapView()->getMousePosition(), Position(101, 100, 7));
    ASSERT_EQ(shownColour(), kGreen);
    MapView::setDefaultCursor();
    ASSERT_EQ(shownColour(), kRed);

    InputEvent shift;
    shift.keyboardModifiers = Fw::KeyboardShiftModifier;
    m_map->getMapView()->onKeyRelease(shift);
    EXPECT_EQ(shownColour(), kGreen);

    // Released again with the same modifiers, nothing is chosen anew.
    MapView::setDefaultCursor();
    m_map->getMapView()->onKeyRelease(shift);
    EXPECT_EQ(shownColour(), kRed);
}
