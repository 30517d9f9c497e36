// The render loop of run: what it draws while the window shows, and which
// frame it reports as the first the user sees.

#include "core/app/application_test_layers.h"

namespace {

using namespace apptest;

TEST_F(ApplicationLifecycleTest, RunDrawsWhileVisibleUntilExit)
{
    start();
    app.setMaxFps(200);
    graphics.onDraw = [&] {
        if (graphics.draws == 5)
            app.exit();
    };
    app.run();
    EXPECT_EQ(graphics.draws, 5);
    EXPECT_TRUE(graphics.shown);
    EXPECT_FALSE(app.isRunning());
    EXPECT_FALSE(app.isStopping());
    const auto events = script.takeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "onRun");
}

TEST_F(ApplicationLifecycleTest, TheFirstShownInterfaceFrameIsLoggedOnceEvenWhenTheNextIsAlwaysReady)
{
    start();
    // The logic thread always has the next interface frame waiting, as it
    // has when it builds faster than the window shows them.
    graphics.undrawn = {DrawPoolType::Foreground};
    graphics.onDraw = [&] {
        if (graphics.draws == 3)
            app.exit();
    };
    const LogWatch log;
    app.run();
    EXPECT_EQ(graphics.draws, 3);
    EXPECT_EQ(log.count("First frame shown "), 1);
}

TEST_F(ApplicationLifecycleTest, TheFirstPassWaitsForTheInterfaceFrameRatherThanShowingAnEmptyOne)
{
    start();
    // Shown at once, an empty frame would hold the interface's back for a
    // whole slot of the cap.
    app.setMaxFps(10);
    graphics.interfaceReadyAtAsk = 3;
    graphics.onDraw = [&] {
        if (graphics.draws == 2)
            app.exit();
    };
    const LogWatch log;
    app.run();
    EXPECT_EQ(graphics.draws, 2);
    EXPECT_EQ(log.count("First frame shown "), 1) << "one of the two frames drawn is the interface's";
}

TEST_F(ApplicationLifecycleTest, NoFirstFrameIsLoggedBeforeAnInterfaceFrameIsShown)
{
    start();
    graphics.onDraw = [&] {
        if (graphics.draws == 3)
            app.exit();
    };
    const LogWatch log;
    app.run();
    EXPECT_EQ(log.count("First frame shown "), 0);
}

TEST_F(ApplicationLifecycleTest, HiddenWindowNeitherDrawsNorCountsFrames)
{
    start();
    graphics.visible = false;
    graphics.onPollWindow = [&] {
        if (graphics.windowPolls == 8)
            app.exit();
    };
    const uint16_t fps = app.getFps();
    const uint16_t processingFps = app.getProcessingFps();
    app.run();
    EXPECT_EQ(graphics.draws, 0);
    EXPECT_EQ(app.getFps(), fps);
    EXPECT_EQ(app.getProcessingFps(), processingFps);
}

} // namespace
