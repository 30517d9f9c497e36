// The game layer's frame on the threads the logic loop gives it: the map pass
// on the test's thread while the light and foreground-map passes run on two
// pool workers, and between frames the scripts destroy the game map panel
// and make a new one, also after the frame step has handed the old one to
// the workers. The ThreadSanitizer build runs this too.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "core/app/thread_pool.h"
#include "core/stdext/thread.h"
#include "game/client.h"
#include "game/client_frame_test_support.h"
#include "game/map_view_test_support.h"
#include "game/session/game.h"
#include "game/ui/ui_map.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "script/lua_test_support.h"
#include "ui/ui_manager.h"

namespace {

constexpr int kFrames = 24;

class ClientThreadsDisplayTest : public clientframetest::ClientFrameFixture
{
protected:
    ClientThreadsDisplayTest() : ClientFrameFixture(Size(480, 352)) {}

    void SetUp() override
    {
        ClientFrameFixture::SetUp();
        // Night: the light pass has a light map to build.
        g_map.setLight({0, 215});
        g_game.setOnline(true);
    }

    // The game map panel drawing its lights, with no floor under the ambient light.
    static UIMapPtr addPanel(UIMapPtr panel = std::make_shared<UIMap>())
    {
        panel->setMinimumAmbientLight(0.0f);
        ClientFrameFixture::addPanel(panel);
        panel->setDrawLights(true);
        return panel;
    }

    // The worker passes of one frame on the pool while the map pass runs here.
    static void drawFrame(ThreadPool& workers)
    {
        std::vector<std::future<void>> passes;
        passes.push_back(workers.submit([] { g_client.draw(DrawPoolType::Light); }));
        passes.push_back(workers.submit([] { g_client.draw(DrawPoolType::ForegroundMap); }));
        g_client.draw(DrawPoolType::Map);
        for (auto& pass : passes)
            pass.get();
    }
};

TEST_F(ClientThreadsDisplayTest, WorkerPassesDrawTheFramesPanelWhileTheMapPassReplacesIt)
{
    ThreadPool workers(2);
    UIMapPtr panel = addPanel();
    int lightPasses = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        // Between frames, as the scripts do: every third frame the panel is
        // destroyed, and a new one appears at once or a frame later.
        if (frame % 3 == 1) {
            panel->destroy();
            panel = frame % 2 == 0 ? addPanel() : nullptr;
        } else if (!panel) {
            panel = addPanel();
        }
        g_mainDispatcher.poll();
        g_client.preLoad();
        std::vector<std::future<void>> passes;
        if (g_client.canDraw(DrawPoolType::Light)) {
            ++lightPasses;
            passes.push_back(workers.submit([] { g_client.draw(DrawPoolType::Light); }));
        }
        passes.push_back(workers.submit([] { g_client.draw(DrawPoolType::ForegroundMap); }));
        g_client.draw(DrawPoolType::Map);
        for (auto& pass : passes)
            pass.get();
        EXPECT_EQ(g_client.getMapWidget(), panel) << "frame " << frame;
        g_mainDispatcher.poll();
        m_screen->draw();
    }
    EXPECT_GE(lightPasses, kFrames / 3) << "the light pass ran beside the map pass";
}

// A map panel that writes down the thread its last reference went on.
class RecordingPanel : public UIMap
{
public:
    explicit RecordingPanel(std::optional<stdext::ThreadId>& releasedOn) : m_releasedOn(releasedOn) {}
    ~RecordingPanel() override { m_releasedOn = stdext::getThreadId(); }

private:
    std::optional<stdext::ThreadId>& m_releasedOn;
};

TEST_F(ClientThreadsDisplayTest, APanelDestroyedAfterTheFrameStepGoesOnTheLogicThread)
{
    g_lua.registerClass<RecordingPanel, UIMap>();
    ThreadPool workers(2);
    std::optional<stdext::ThreadId> releasedOn;
    std::weak_ptr<UIMap> first;
    {
        const UIMapPtr panel = addPanel(std::make_shared<RecordingPanel>(releasedOn));
        first = panel;
        g_client.preLoad();
        drawFrame(workers);
        ASSERT_EQ(g_client.getMapWidget(), panel);
        g_mainDispatcher.poll();
        m_screen->draw();

        // The frame step hands the panel to the workers; then the scripts
        // replace it, and the test holds it no longer.
        g_client.preLoad();
        panel->destroy();
    }
    const UIMapPtr second = addPanel();
    // The scripts' references to the old panel go too.
    g_lua.collectGarbage();
    drawFrame(workers);
    EXPECT_EQ(g_client.getMapWidget(), second) << "the map pass let the destroyed panel go and found the new one";
    EXPECT_FALSE(first.expired()) << "the workers' copy still holds the destroyed panel";
    EXPECT_FALSE(releasedOn.has_value());
    g_mainDispatcher.poll();
    m_screen->draw();

    g_client.preLoad();
    EXPECT_TRUE(first.expired()) << "the next frame step lets the workers' copy go";
    ASSERT_TRUE(releasedOn.has_value());
    EXPECT_EQ(*releasedOn, stdext::getThreadId());
    drawFrame(workers);
    EXPECT_EQ(g_client.getMapWidget(), second);
}

} // namespace
