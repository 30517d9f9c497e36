/*
 * Stands in for the script, graphics, interface and game layers, so that an application can run
 * without a window or scripts. Each fake answers from public fields a test sets and records the
 * calls it gets in others. Hooks such as onDraw run inside the application's own calls, which lets
 * a test act in the middle of a loop, for example to end it. The fixture hands the fakes to the
 * application by pointer; its start then initialises the application and runs what was queued for
 * the main thread.
 */
#pragma once

// The layers above the core as far as the application's decisions show,
// and the fixture that starts an application over them.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/platform.h"
#include "core/stdext/exception.h"
#include "core/stdext/thread.h"
#include "core/test_support.h"

namespace apptest {

using testsupport::LogWatch;

// The layers above the core, as far as the application's decisions show.
class FakeScript final : public ScriptLayer
{
public:
    void init() override {}
    void registerFunctions() override {}
    void terminate() override {}
    // The hook runs with the mutex held, so a hook that calls takeEvents or raises another event
    // on the same thread would lock the mutex twice. Returning true vetoes the event, possible
    // here for onClose alone; the event is recorded either way.
    bool raiseAppEvent(const std::string& event) override
    {
        std::lock_guard lock(mutex);
        events.push_back(event);
        if (onEvent)
            onEvent(event);
        return event == "onClose" && vetoClose;
    }
    void raiseFps(uint16_t) override {}
    void unloadModules() override {}
    void collectGarbage() override {}
    bool runScript(const std::string&) override { return true; }

    // Leaves the list empty, so the next call returns just the events raised since this one.
    std::vector<std::string> takeEvents()
    {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }

    std::mutex mutex;
    std::vector<std::string> events;
    std::function<void(const std::string&)> onEvent;
    bool vetoClose = false;
};

class FakeGraphics final : public GraphicsLayer
{
public:
    void initWindow(WindowCallbacks) override {}
    void initGraphics(uint8_t) override {}
    void terminate() override {}
    void showWindow() override { shown = true; }
    void hideWindow() override { shown = false; }
    // Takes both the application's showWindow and the test's own flag, so a test can hide the
    // window while the application believes it shows it.
    bool isWindowVisible() const override { return shown && visible; }
    bool isVerticalSync() const override { return false; }
    Size getWindowSize() const override { return windowSize; }
    float getDisplayDensity() const override { return density; }
    void setDisplayDensity(float value) override { density = value; }
    void pollWindow() override
    {
        // Counted before the hook runs, so a hook that compares with 8 acts during the eighth
        // poll. draw counts in the same order.
        ++windowPolls;
        if (onPollWindow)
            onPollWindow();
    }
    void pollTextures() override {}
    void resize(const Size& size) override { viewport = size; }
    Size getViewportSize() const override { return viewport; }
    void setInterfaceFramebuffer(const Size& size) override { framebuffer = size; }
    void draw(bool) override
    {
        ++draws;
        if (onDraw)
            onDraw();
    }
    bool hasNewPicture() override { return newPicture; }
    void swapBuffers() override { ++swaps; }
    bool hasUndrawnFrame(DrawPoolType type) const override
    {
        // With interfaceReadyAtAsk at 3, the main thread's first two asks about the interface get
        // false, the third and later ones true, and undrawn is not looked at. Asks from other
        // threads or about other pools go to undrawn and are not counted.
        if (type == DrawPoolType::Foreground && interfaceReadyAtAsk > 0 && stdext::getThreadId() == mainThread)
            return ++mainThreadAsks >= interfaceReadyAtAsk;
        return undrawn.contains(type);
    }
    bool canRepaint(DrawPoolType type) const override { return repaintable.contains(type); }
    // Returns four bytes a pixel, so a 1280 by 720 read gives 3,686,400 bytes. The counts noted
    // first tell whether the read came before or after a given draw or swap.
    std::vector<uint8_t> readScreen(const Size& size) override
    {
        readAt.emplace_back(draws, swaps);
        return std::vector<uint8_t>(size_t(size.area()) * 4, 7);
    }
    void saveScreenshot(const std::vector<uint8_t>& pixels, const Size& size, const std::string& fileName) override
    {
        // The mutex lets the save come from another thread; a test that looks while one may be
        // running has to take it too. Everything is recorded before the throw, so a failed save
        // still shows what was asked.
        std::lock_guard lock(mutex);
        savedName = fileName;
        savedNames.insert(fileName);
        savedBytes = pixels.size();
        savedSize = size;
        if (failSave)
            throw stdext::exception("no room on the disk");
    }

    bool shown = false;
    bool visible = true;
    Size windowSize{1280, 720};
    Size viewport;
    Size framebuffer;
    float density = 1.0f;
    int windowPolls = 0;
    int draws = 0;
    int swaps = 0;
    bool newPicture = true;
    // The draw and swap counts at each read of the screen.
    std::vector<std::pair<int, int>> readAt;
    std::function<void()> onPollWindow;
    std::function<void()> onDraw;
    // Drawing does not take a pool out of this set: its frame stays undrawn until the test changes
    // the set.
    std::set<DrawPoolType> undrawn;
    // When set, the main thread finds the interface frame ready from that
    // ask of its own on, as if the logic thread had built it meanwhile.
    int interfaceReadyAtAsk = 0;
    mutable int mainThreadAsks = 0;
    // The thread that builds this fake counts as the main one, so it has to be built on the thread
    // that runs the application.
    stdext::ThreadId mainThread = stdext::getThreadId();
    std::set<DrawPoolType> repaintable;
    std::mutex mutex;
    std::string savedName;
    std::set<std::string> savedNames;
    size_t savedBytes = 0;
    Size savedSize;
    bool failSave = false;
};

class FakeInterface final : public InterfaceLayer
{
public:
    void init() override { note("ui init"); }
    void terminate() override { note("ui terminate"); }
    void resize(const Size& size) override
    {
        resized = size;
        // Read while the resize is under way, because the flag may have changed by the time the
        // test looks. Without an owner it is false.
        inputFlagDuringResize = owner && owner->isOnInputEvent();
    }
    // Written without a lock, so a test should read it once rendering has stopped.
    void render() override { renderThreads.push_back(stdext::getThreadId()); }
    void routeInput(std::function<void(std::function<void()>)>) override {}

    void note(const std::string& step)
    {
        if (steps)
            steps->push_back(step);
    }

    const GraphicalApplication* owner = nullptr;
    // When set, the life-cycle steps are noted there.
    std::vector<std::string>* steps = nullptr;
    Size resized;
    bool inputFlagDuringResize = false;
    std::vector<stdext::ThreadId> renderThreads;
};

// The game layer's drawing interface: which pools it wants drawn, and on
// which threads it was asked to draw them.
class FakeDrawEvents final : public ApplicationDrawEvents
{
public:
    void preLoad() override { ++preloads; }
    void draw(DrawPoolType type) override
    {
        {
            std::lock_guard lock(mutex);
            // Recorded before the throw below, so a failing pool still shows as asked for. The
            // lock is let go first.
            drawn.emplace_back(type, stdext::getThreadId());
        }
        if (type == failing)
            throw std::runtime_error("the light map is broken");
    }
    bool canDraw(DrawPoolType type) const override { return wanted.contains(type); }
    bool isLoadingAsyncTexture() override { return false; }
    bool isUsingProtobuf() override { return false; }
    void onLoadingAsyncTextureChanged(bool) override {}
    void doMapScreenshot(std::string) override {}

    std::set<DrawPoolType> wanted;
    // Last stands for no failure, as long as that value itself is not drawn.
    DrawPoolType failing = DrawPoolType::Last;
    int preloads = 0;
    std::mutex mutex;
    std::vector<std::pair<DrawPoolType, stdext::ThreadId>> drawn;
};

// The application under test, with its per-pass decision reachable.
class TestApplication : public GraphicalApplication
{
public:
    using GraphicalApplication::buildFrames;
    using GraphicalApplication::presentFrame;
};

// The application is declared after the fakes, so it is destroyed first, while the layers it
// points to still exist. Layers are set in SetUp because they have to be in place before start
// calls init. A test sets its hooks and flags on the fakes around start, then runs the application
// or calls single steps of it.
class ApplicationLifecycleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.owner = &app;
        app.setLayers({.script = &script, .graphics = &graphics, .ui = &ui});
    }

    void start(std::vector<std::string> args = {"prog"}, std::shared_ptr<ApplicationDrawEvents> events = nullptr)
    {
        app.init(std::move(args), std::make_unique<GraphicalApplicationContext>(uint8_t(32), std::move(events)));
        // Runs what init queued for the main thread, so that the test begins with that work done.
        g_mainDispatcher.poll();
    }

    FakeScript script;
    FakeGraphics graphics;
    FakeInterface ui;
    TestApplication app;
};

} // namespace apptest
