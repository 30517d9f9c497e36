/*
 * Drives an Application through start-up, polling, closing, resizing, screenshots, presenting and
 * frame building, with fake layers in place of the real script, graphics, interface, network and
 * documents. The fakes record what reached them, in what order or on which thread, and the tests
 * compare those records. Layers are set before start(), which brings them up. Work may be queued
 * on g_dispatcher, g_mainDispatcher or g_asyncDispatcher, so a test polls or waits for the queue
 * concerned before it looks at the result. Layers that are locals of a test are taken out of the
 * application again before they are destroyed.
 */
#include "core/app/application_test_layers.h"

#include <csignal>
#include <map>
#include <stdexcept>

namespace {

using namespace apptest;

TEST_F(ApplicationLifecycleTest, StartupLogShowsOptionsButNeverThePassword)
{
    struct Case
    {
        std::vector<std::string> args;
        int lines;
        std::string line;
        bool mobile;
    };
    // The program name is left out of the logged line, and with no further argument nothing is
    // logged. In the last case the word after --encrypt becomes ***, and x-mobiley, which merely
    // contains the mobile option, still switches the platform to mobile.
    const Case cases[] = {
        {{"prog", "a", "b"}, 1, "Startup options:  a b", false},
        {{"prog"}, 0, "", false},
        {{"prog", "--encrypt", "hunter2", "x-mobiley"}, 1, "Startup options:  --encrypt *** x-mobiley", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size());
        // g_platform is shared by the rounds, so it goes back to a desktop first; the mobile check
        // then depends on this round's arguments alone.
        g_platform.setDevice(Device{DeviceDesktop, OsLinux});
        const LogWatch log;
        start(c.args);
        EXPECT_EQ(log.count("Startup options:"), c.lines);
        if (c.lines > 0) {
            EXPECT_EQ(log.count(c.line), 1) << testing::PrintToString(log.messages());
        }
        EXPECT_EQ(log.count("hunter2"), 0);
        EXPECT_EQ(g_platform.isMobile(), c.mobile);
    }
    // The scripts still see the options as given.
    EXPECT_NE(app.getStartupOptions().find("hunter2"), std::string::npos);
}

// The network's step records its polls among the dispatcher's events.
class FakeNetwork final : public NetworkLayer
{
public:
    // Keeps a reference, so the vector must outlive the layer; the test declares it first for that
    // reason.
    explicit FakeNetwork(std::vector<std::string>& steps) : m_steps(steps) {}
    void init() override { m_steps.push_back("init"); }
    void poll() override { m_steps.push_back("network"); }
    void terminate() override { m_steps.push_back("terminate"); }

private:
    std::vector<std::string>& m_steps;
};

TEST_F(ApplicationLifecycleTest, NetworkIsPolledBeforeAndAfterTheDispatcher)
{
    std::vector<std::string> steps;
    FakeNetwork network(steps);
    app.setLayers({.script = &script, .graphics = &graphics, .ui = &ui, .network = &network});
    start();
    // Started once, at start-up, before any poll.
    EXPECT_EQ(steps, std::vector<std::string>{"init"});
    steps.clear();
    g_dispatcher.addEvent([&] { steps.push_back("event"); });
    // The qualified name calls Application's own poll, whatever the type of app declares under
    // that name.
    app.Application::poll();
    EXPECT_EQ(steps, (std::vector<std::string>{"network", "event", "network"}));
    // The network is a local of this test, so the application must stop pointing to it before it
    // is destroyed.
    app.setLayers({.script = &script, .graphics = &graphics, .ui = &ui});
}

class FakeDocuments final : public DocumentLayer
{
public:
    explicit FakeDocuments(std::vector<std::string>& steps) : m_steps(steps) {}
    void init() override { m_steps.push_back("documents init"); }
    void terminate() override { m_steps.push_back("documents terminate"); }

private:
    std::vector<std::string>& m_steps;
};

// The documents' widgets and scripts need the interface: they come up after
// it and go before it. Ending the application ends the process's file system,
// so that part runs in a child process, one started afresh: the worker
// threads it joins must be its own.
TEST_F(ApplicationLifecycleTest, DocumentsComeUpAfterTheInterfaceAndGoBeforeIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<std::string> steps;
    FakeDocuments documents(steps);
    ui.steps = &steps;
    app.setLayers({.script = &script, .graphics = &graphics, .ui = &ui, .documents = &documents});
    start();
    EXPECT_EQ(steps, (std::vector<std::string>{"ui init", "documents init"}));
    // Drops the start-up steps, so that in the child the vector holds the ending alone and can be
    // compared as a whole.
    steps.clear();
    const std::vector<std::string> ending = {"documents terminate", "ui terminate"};
    // What the child writes to its memory never reaches this process, so the comparison is made
    // there and comes back as the exit code, 0 for a match. _Exit leaves without running static
    // destructors or exit handlers, which could otherwise disturb that code.
    EXPECT_EXIT(
        {
            app.terminate();
            std::_Exit(steps == ending ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // The interface fake would otherwise keep a pointer to a vector that ends with this test.
    ui.steps = nullptr;
    app.setLayers({.script = &script, .graphics = &graphics, .ui = &ui});
}

TEST_F(ApplicationLifecycleTest, CloseAsksTheScriptsWhichMayVeto)
{
    start();
    script.vetoClose = true;
    app.close();
    // A veto stops the sequence after onClose: the application keeps running and onExit is not
    // sent.
    EXPECT_FALSE(app.isStopping());
    EXPECT_EQ(script.takeEvents(), (std::vector<std::string>{"onClose"}));

    script.vetoClose = false;
    bool flagDuringClose = false;
    // Samples the input flag from inside the script's callback, because by the time close()
    // returns it is off again.
    script.onEvent = [&](const std::string&) { flagDuringClose = app.isOnInputEvent(); };
    app.close();
    EXPECT_TRUE(app.isStopping());
    EXPECT_TRUE(flagDuringClose);
    EXPECT_FALSE(app.isOnInputEvent());
    EXPECT_EQ(script.takeEvents(), (std::vector<std::string>{"onClose", "onExit"}));
}

TEST_F(ApplicationLifecycleTest, OnlyTheFirstSignalAsksForAClose)
{
    // The signal handler works on the program's one application.
    g_app.setLayers({.script = &script, .graphics = &graphics, .ui = &ui});
    g_app.init({"prog"}, nullptr);
    script.vetoClose = true;

    // Calling the handler directly avoids relying on one being installed for SIGHUP, whose default
    // action ends the process. SIGHUP must be ignored without using up the one accepted signal:
    // the SIGINT below still gets through.
    Application::exitSignalHandler(SIGHUP);
    g_app.pollSignals();
    g_dispatcher.poll();
    EXPECT_TRUE(script.takeEvents().empty());

    std::raise(SIGINT);
    // Both steps follow each signal before the events are read, so an empty list means the signal
    // was ignored and not that its close is still queued.
    g_app.pollSignals();
    g_dispatcher.poll();
    EXPECT_EQ(script.takeEvents(), (std::vector<std::string>{"onClose"}));
    EXPECT_FALSE(g_app.isStopping());

    // After the veto a second signal is ignored as well.
    std::raise(SIGTERM);
    g_app.pollSignals();
    g_dispatcher.poll();
    EXPECT_TRUE(script.takeEvents().empty());
    // g_app is global and outlives the test, so it must not keep pointers to the layers used here.
    g_app.setLayers({});
}

TEST_F(ApplicationLifecycleTest, ResizeGivesTheInterfaceTheSizeDividedByTheHudScale)
{
    start();
    EXPECT_EQ(ui.resized, Size(1280, 720));
    EXPECT_EQ(graphics.framebuffer, Size(1280, 720));
    EXPECT_FALSE(app.isScaled());

    struct Case
    {
        float scale;
        Size window;
        Size interface;
    };
    // Scripts set any scale: a side past the int range is held to it, and a
    // scale that is no number gives no side.
    constexpr int kMax = std::numeric_limits<int>::max();
    // Sides are cut, not rounded: 1001 / 1.5 is 667.3 and gives 667, 700 / 1.5 is 466.7 and gives
    // 466. Scale 0 divides to infinity and 1e-30 to about 1e33, both held to the largest int; the
    // negative scale ends at the smallest, written as -kMax - 1.
    for (const Case& c : {Case{1.5f, {1001, 700}, {667, 466}}, Case{2.0f, {1280, 720}, {640, 360}},
                          Case{0.0f, {1280, 720}, {kMax, kMax}}, Case{1e-30f, {1280, 720}, {kMax, kMax}},
                          Case{-1e-30f, {1280, 720}, {-kMax - 1, -kMax - 1}},
                          Case{std::numeric_limits<float>::quiet_NaN(), {1280, 720}, {0, 0}}}) {
        graphics.resize(c.window);
        app.setHUDScale(c.scale);
        g_mainDispatcher.poll();
        EXPECT_EQ(graphics.viewport, c.window);
        EXPECT_EQ(ui.resized, c.interface);
        EXPECT_EQ(graphics.framebuffer, c.interface);
        EXPECT_TRUE(ui.inputFlagDuringResize);
        EXPECT_FALSE(app.isOnInputEvent());
        EXPECT_TRUE(app.isScaled());
    }

    // The same scale again still lays the interface out anew.
    ui.resized = Size();
    app.setHUDScale(2.0f);
    // Nothing is polled in between, so the interface gets its size, 1280x720 halved, within
    // setHUDScale itself.
    EXPECT_EQ(ui.resized, Size(640, 360));
}

// The picture is the frame just drawn, read before the swap leaves the back
// buffer undefined; requests made before one frame share its picture.
TEST_F(ApplicationLifecycleTest, ScreenshotReadsTheDrawnFrameBeforeTheSwapAndReportsAFailedWrite)
{
    start();
    graphics.resize(Size(4, 3));
    // An empty name falls back to screenshot.png, as the saved names below show.
    app.doScreenshot("");
    app.doScreenshot("second.png");
    g_mainDispatcher.poll();
    // Waiting here gives a read or save made too early the time to show up before the check.
    g_asyncDispatcher->wait();
    EXPECT_TRUE(graphics.readAt.empty()) << "read before a frame was drawn";

    const int draws = graphics.draws;
    const int swaps = graphics.swaps;
    app.presentFrame(graphics);
    g_asyncDispatcher->wait();
    // An entry holds the draw and swap counts at the moment of reading. One more draw with the
    // swaps unchanged places the read between the two, and a single entry for two requests shows
    // that they share the picture.
    EXPECT_EQ(graphics.readAt, (std::vector<std::pair<int, int>>{{draws + 1, swaps}}));
    EXPECT_EQ(graphics.swaps, swaps + 1);
    // Four bytes for a pixel: 4 x 3 x 4 = 48.
    EXPECT_EQ(graphics.savedBytes, 4u * 3u * 4u);
    EXPECT_EQ(graphics.savedNames, (std::set<std::string>{"screenshot.png", "second.png"}));

    app.presentFrame(graphics);
    EXPECT_EQ(graphics.readAt.size(), 1u) << "a request is taken once";

    graphics.failSave = true;
    const LogWatch log;
    app.doScreenshot("shots/missing/one.png");
    g_mainDispatcher.poll();
    app.presentFrame(graphics);
    // The write runs on the pool, so its failure is in the log only after this wait.
    g_asyncDispatcher->wait();
    EXPECT_EQ(graphics.savedName, "shots/missing/one.png");
    EXPECT_EQ(log.count("Can't do screenshot: no room on the disk"), 1);
}

TEST_F(ApplicationLifecycleTest, AnUnchangedPictureIsShownAgainOnlyWhenTheSwapPacesOrAScreenshotWaits)
{
    struct Case
    {
        const char* what;
        uint16_t targetFps;
        uint16_t maxFps;
        bool newPicture;
        bool screenshot;
        int shown;
    };
    const Case cases[] = {
        {"a new picture, paced", 60, 0, true, false, 1},
        {"unchanged, paced by the target", 60, 0, false, false, 0},
        {"unchanged, paced by the cap", 0, 144, false, false, 0},
        {"unchanged, unpaced: the swap may be the pacing", 0, 0, false, false, 1},
        {"unchanged, paced, a screenshot waits", 60, 0, false, true, 1},
    };
    start();
    graphics.resize(Size(4, 3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both limits are set in each round, since a value left from the round before would make
        // the unpaced case look paced.
        app.setTargetFps(c.targetFps);
        app.setMaxFps(c.maxFps);
        graphics.newPicture = c.newPicture;
        if (c.screenshot) {
            app.doScreenshot("unchanged.png");
            g_mainDispatcher.poll();
        }
        const int draws = graphics.draws;
        const int swaps = graphics.swaps;
        app.presentFrame(graphics);
        g_asyncDispatcher->wait();
        EXPECT_EQ(graphics.draws - draws, c.shown);
        EXPECT_EQ(graphics.swaps - swaps, c.shown);
    }
    EXPECT_EQ(graphics.savedNames, (std::set<std::string>{"unchanged.png"}));
}

TEST_F(ApplicationLifecycleTest, OfflinePassBuildsOnlyTheInterfaceOnTheLogicThread)
{
    start();
    app.buildFrames();
    EXPECT_TRUE(ui.renderThreads.empty()) << "the interface pool may not repaint yet";

    // The interface is built only if its pool may repaint and its last frame has been drawn. The
    // passes lift these conditions one at a time, so just the third one builds.
    graphics.repaintable = {DrawPoolType::Foreground};
    graphics.undrawn = {DrawPoolType::Foreground};
    app.buildFrames();
    EXPECT_TRUE(ui.renderThreads.empty()) << "its last frame was not drawn yet";

    graphics.undrawn.clear();
    app.buildFrames();
    ASSERT_EQ(ui.renderThreads.size(), 1u);
    EXPECT_EQ(ui.renderThreads.front(), stdext::getThreadId());
}

TEST_F(ApplicationLifecycleTest, OnlinePassBuildsTheMapHereAndTheOtherPoolsInTasks)
{
    auto events = std::make_shared<FakeDrawEvents>();
    events->wanted = {DrawPoolType::Map, DrawPoolType::Light, DrawPoolType::Foreground};
    start({"prog"}, events);
    const stdext::ThreadId here = stdext::getThreadId();

    app.buildFrames();
    EXPECT_EQ(events->preloads, 1);
    EXPECT_TRUE(ui.renderThreads.empty()) << "the game layer builds the interface";
    // Read straight after buildFrames() with no wait: the pass finishes its tasks before it
    // returns. Three entries and three different pools found below mean that none was built twice.
    ASSERT_EQ(events->drawn.size(), 3u);
    std::map<DrawPoolType, stdext::ThreadId> threads(events->drawn.begin(), events->drawn.end());
    EXPECT_EQ(threads.at(DrawPoolType::Map), here);
    EXPECT_NE(threads.at(DrawPoolType::Light), here);
    EXPECT_NE(threads.at(DrawPoolType::Foreground), here);
    EXPECT_FALSE(threads.contains(DrawPoolType::ForegroundMap));

    // A pool whose frame is still waiting for the screen holds every build back.
    graphics.undrawn = {DrawPoolType::CreatureInformation};
    events->drawn.clear();
    app.buildFrames();
    EXPECT_EQ(events->preloads, 2);
    EXPECT_TRUE(events->drawn.empty());
    EXPECT_TRUE(ui.renderThreads.empty());
}

TEST_F(ApplicationLifecycleTest, OfflineTheGameLayerBuildsTheInterfaceOnTheLogicThread)
{
    // Offline the game layer lets go of what the interface no longer shows
    // while it builds the interface, so the build goes to it, not around it.
    auto events = std::make_shared<FakeDrawEvents>();
    // Map is not wanted, unlike in the online pass. Light is, yet the single entry below is
    // Foreground: offline no other pool is built.
    events->wanted = {DrawPoolType::Light, DrawPoolType::Foreground};
    start({"prog"}, events);
    app.buildFrames();
    EXPECT_EQ(events->preloads, 0) << "there is no map to prepare";
    ASSERT_EQ(events->drawn.size(), 1u);
    EXPECT_EQ(events->drawn.front(), std::pair(DrawPoolType::Foreground, stdext::getThreadId()));
    EXPECT_TRUE(ui.renderThreads.empty());

    graphics.undrawn = {DrawPoolType::Foreground};
    app.buildFrames();
    EXPECT_EQ(events->drawn.size(), 1u) << "its last frame was not drawn yet";
}

TEST_F(ApplicationLifecycleTest, AFailedDrawTaskIsLoggedNotDropped)
{
    auto events = std::make_shared<FakeDrawEvents>();
    events->wanted = {DrawPoolType::Map, DrawPoolType::Light};
    events->failing = DrawPoolType::Light;
    start({"prog"}, events);
    const LogWatch log;
    // Two passes in quick succession: the failure must neither escape buildFrames() nor stop the
    // next pass. Two pools in two passes make the 4 entries below, so the failing Light attempts
    // are recorded as well.
    app.buildFrames();
    app.buildFrames();
    EXPECT_EQ(log.count("Draw task 'DrawLight' failed: the light map is broken"), 1)
        << "a failure repeated within a second is logged once";
    EXPECT_EQ(events->drawn.size(), 4u) << "the map is still drawn";
}

} // namespace
