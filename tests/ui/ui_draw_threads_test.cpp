// The widget tree drawn into the user-interface pool on a pool worker while
// the logic thread builds the map pool, frame after frame, as the logic loop
// does when the game is online; between frames the logic thread changes
// what the widgets draw and runs what the walk left to its dispatcher, and
// the main thread draws. Built with ThreadSanitizer (the "tsan" test run) it
// shows that the walk shares nothing unguarded with the other threads; in
// every build it checks that the picture shows the last frame's widgets.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "core/app/event_dispatcher.h"
#include "core/app/thread_pool.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/draw_pool_queue_support.h"
#include "graphics/shader_manager.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

// Odd: the last frame draws the panel unrotated.
constexpr int kFrames = 41;
const Size kScreen(64, 64);

Color frameColor(int frame, int salt)
{
    const uint32_t mix = uint32_t(frame + 1) * 2654435761u ^ uint32_t(salt * 97);
    return Color(uint8_t(40 + mix % 200), uint8_t(40 + (mix >> 8) % 200), uint8_t(40 + (mix >> 16) % 200), 255);
}

class InterfaceDrawThreadsDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_screen = std::make_unique<drawpooltest::Screen>(kScreen);
        g_drawPool.get(DrawPoolType::Map)->setFramebuffer(kScreen);
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreen);
        g_ui.init();
        g_ui.setDebugBoxesDrawing(true);
        const UIWidgetPtr root = g_ui.getRootWidget();
        root->setRect(Rect(Point(0, 0), kScreen));
        m_panel = makeChild(root, Rect(8, 8, 32, 32));
        m_panel->setClipping(true);
        m_panel->setBorderWidth(2);
        m_inner = makeChild(m_panel, Rect(16, 16, 40, 8));
        m_inner->setOpacity(0.9f);
        g_shaders.putShader("threads-test", pooltest::linkedProgram());
    }

    void TearDown() override
    {
        g_ui.terminate();
        g_dispatcher.poll();
        g_shaders.clear();
        m_screen.reset();
        DrawPoolManagerFixture::TearDown();
    }

    static UIWidgetPtr makeChild(const UIWidgetPtr& parent, const Rect& rect)
    {
        auto child = std::make_shared<UIWidget>();
        parent->addChild(child);
        child->setRect(rect);
        return child;
    }

    // The logic thread's changes before frame n's builds.
    void change(int frame)
    {
        m_panel->setBackgroundColor(frameColor(frame, 0));
        m_panel->setBorderColor(frameColor(frame, 1));
        m_panel->setRotation(frame % 2 == 0 ? 0.0f : 180.0f);
        m_inner->setBackgroundColor(frameColor(frame, 2));
        m_inner->setShader(frame % 3 == 0 ? "threads-test" : "");
        m_panel->move(8 + frame % 5, 8);
        // Geometry notifications, layouts and shader look-ups happen here,
        // never during a build.
        g_dispatcher.poll();
    }

    static void buildMap(int frame)
    {
        g_drawPool.preDraw(
            DrawPoolType::Map, [frame] { g_drawPool.addFilledRect(Rect(0, 48, 64, 16), frameColor(frame, 3)); },
            nullptr, Rect(Point(0, 0), kScreen), Rect(), Color::black);
    }

    std::unique_ptr<drawpooltest::Screen> m_screen;
    UIWidgetPtr m_panel;
    UIWidgetPtr m_inner;
};

TEST_F(InterfaceDrawThreadsDisplayTest, AWorkerDrawsTheTreeWhileTheLogicThreadBuildsTheMap)
{
    ThreadPool workers(2);
    int frame = 0;
    for (; frame < kFrames; ++frame) {
        change(frame);
        std::future<void> interface = workers.submit([] { g_ui.render(DrawPoolType::Foreground); });
        buildMap(frame);
        interface.get();
        m_screen->draw();
    }
    const int last = frame - 1;
    using drawpooltest::near;
    using drawpooltest::rgbOf;
    const int left = 8 + last % 5;
    EXPECT_TRUE(near(m_screen->at(left + 10, 12), rgbOf(frameColor(last, 0))));
    EXPECT_TRUE(near(m_screen->at(left + 1, 12), rgbOf(frameColor(last, 1))));
    EXPECT_TRUE(near(m_screen->at(left, 12), rgbOf(Color::green)));
    EXPECT_TRUE(near(m_screen->at(32, 56), rgbOf(frameColor(last, 3))));
}

} // namespace
