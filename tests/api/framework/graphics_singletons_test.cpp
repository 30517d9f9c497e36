// g_window, g_mouse, g_graphics, g_atlas, g_textures and g_shaders from Lua.
// The "DisplayTest" suite runs with a window and OpenGL on an X display.

#include <gtest/gtest.h>

#include <thread>

#include "api/api_test_support.h"
#include "core/app/event_dispatcher.h"
#include "graphics/graphics.h"
#include "graphics/own_window.h"
#include "graphics/painter_shader_program.h"
#include "graphics/platform_window.h"
#include "graphics/shader_manager.h"

namespace {

using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::evalString;

// Checks the graphics singletons through Lua, first without a window and then with the window and
// OpenGL context that startGraphics brings up. Script results are compared with the C++ object's
// own getters or with what the X server reports. The display fixture terminates the graphics and
// drains the main dispatcher before the base fixture goes down. The shader test also moves a call
// to a second thread, so its effect shows up only after the main dispatcher is polled.
class GraphicsSingletonsTest : public testsupport::ApiTest
{
};

TEST_F(GraphicsSingletonsTest, WindowStateWithoutAWindow)
{
    // Compared with the C++ getter rather than a fixed number, so the test does not depend on the
    // size a window starts with.
    EXPECT_EQ(evalInt("g_window.getWidth()"), g_window.getWidth());
    EXPECT_EQ(evalInt("g_window.getSize().height"), g_window.getHeight());
    EXPECT_FALSE(evalBool("g_window.isVisible()"));
    EXPECT_FALSE(evalBool("g_window.isKeyPressed(1)"));
    run("g_window.setKeyDelay(1, 50)");
    EXPECT_EQ(evalString("g_window.getPlatformType()"), "X11-GLX");
}

TEST_F(GraphicsSingletonsTest, AtlasHasOneFunction)
{
    EXPECT_EQ(evalString("type(g_atlas.getStats())"), "string");
}

TEST_F(GraphicsSingletonsTest, MouseCursorStack)
{
    EXPECT_FALSE(evalBool("g_mouse.isCursorChanged()"));
    // An unknown cursor name gives id -1, and pushing it reports false.
    EXPECT_EQ(evalInt("g_mouse.getCursorId('missing')"), -1);
    EXPECT_FALSE(evalBool("g_mouse.pushCursor('missing')"));
    run("g_mouse.setUseNativeCursor(true)");
    EXPECT_TRUE(evalBool("g_mouse.isUsingNativeCursor()"));
    // g_mouse is global and outlives the test, so the flag is put back for the tests that follow.
    run("g_mouse.setUseNativeCursor(false)");
}

class GraphicsSingletonsDisplayTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test here runs
        // without graphics.
        ASSERT_TRUE(testsupport::startGraphics());
    }

    void TearDown() override
    {
        // TearDown runs even when SetUp failed, so the graphics may not have been loaded.
        if (g_graphics.isLoaded())
            g_graphics.terminate();
        // Runs what is still queued on the main dispatcher while the base fixture is still up.
        g_mainDispatcher.poll();
        ApiTest::TearDown();
    }
};

TEST_F(GraphicsSingletonsDisplayTest, WindowAndGraphicsGetters)
{
    run("g_window.setTitle('api display test')");
    // A separate connection reads the title back, so the check sees what the X server holds and
    // not a value kept by g_window.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSync(display, False);
    char* name = nullptr;
    const Window window = windowtest::findOwnWindow(display);
    ASSERT_NE(window, 0u);
    ASSERT_NE(XFetchName(display, window, &name), 0);
    EXPECT_STREQ(name, "api display test");
    XFree(name);
    XCloseDisplay(display);
    EXPECT_FALSE(evalString("g_graphics.getVendor()").empty());
    EXPECT_FALSE(evalString("g_graphics.getRenderer()").empty());
    EXPECT_FALSE(evalString("g_graphics.getVersion()").empty());
    EXPECT_GT(evalInt("g_window.getDisplayWidth()"), 0);
    EXPECT_EQ(evalInt("g_window.getDisplaySize().height"), g_window.getDisplayHeight());
    EXPECT_EQ(evalString("type(g_window.getPosition().x)"), "number");
    EXPECT_EQ(evalString("type(g_window.getMousePosition().y)"), "number");
    EXPECT_EQ(evalString("type(g_window.getDisplayDensity())"), "number");
    run("g_window.setClipboardText('api clip')");
    // The type alone is checked, which leaves the test independent of the clipboard's actual
    // content.
    EXPECT_EQ(evalString("type(g_window.getClipboardText())"), "string");
}

// The clearing is posted to the main thread's dispatcher and happens at its
// next poll; the call, made on the logic thread as scripts make it, ignores
// its arguments and returns nothing.
TEST_F(GraphicsSingletonsDisplayTest, ShaderClearWaitsForTheMainThreadPoll)
{
    g_shaders.putShader("api_probe", std::make_shared<PainterShaderProgram>());
    EXPECT_EQ(evalString("getmetatable(g_shaders.getShader('api_probe')).__name"), "PainterShaderProgram");
    // Starts at -1 so that 0 can come only from the script. select('#', ...) counts returned
    // values, so 0 means nothing was returned, not even nil.
    int results = -1;
    std::thread logic([&results] {
        // The new thread marks itself as the Lua thread for its call. The join below ends its use
        // of the Lua state before this thread takes the mark back and runs scripts again.
        g_luaThreadId = stdext::getThreadId();
        results = evalInt("select('#', g_shaders.clear(1, 2))");
    });
    logic.join();
    g_luaThreadId = stdext::getThreadId();
    EXPECT_EQ(results, 0);
    // The call has returned, yet the shader is still there; the poll on the next line is what
    // removes it.
    EXPECT_NE(g_shaders.getShader("api_probe"), nullptr);
    g_mainDispatcher.poll();
    EXPECT_EQ(g_shaders.getShader("api_probe"), nullptr);
    EXPECT_TRUE(evalBool("g_shaders.getShader('api_probe') == nil"));
}

} // namespace
