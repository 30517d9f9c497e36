/*
 * Runs the global module manager over descriptors and scripts written to disk by each test, and
 * checks discovery, load order, unloading, reloading and live reload. Traced modules append to a
 * Lua table as they load and unload, so an order of events is compared as one string. Live reload
 * is driven by hand: touch changes a file's modification time, step moves the clock and polls the
 * dispatcher, and settle waits for background tasks and runs what they posted. Descriptors have to
 * be written before discoverModules reads them. The manager, clock and dispatcher are globals, so
 * the fixture resets them between tests.
 */
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/seams/fatal_error_display.h"
#include "core/app/thread_pool.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "script/lua_interface.h"
#include "script/lua_test_support.h"
#include "script/module.h"
#include "script/module_manager.h"

namespace {

// The manager with real descriptor trees in the mounted work directory. The
// test thread is the logic thread: it polls g_dispatcher itself, on a clock
// it moves by hand.
class ModuleManagerTest : public testsupport::LuaFileTest
{
protected:
    void SetUp() override
    {
        // The base comes first, since run below needs its Lua state. The clock is updated right
        // after the manual source goes in, so that g_clock already shows manual time when a test
        // schedules its first check.
        LuaFileTest::SetUp();
        m_clockScope.emplace(m_time);
        g_clock.update();
        run("trace = {}");
    }

    void TearDown() override
    {
        // Clearing first switches live reload off, so settle drains work that is not renewed. Only
        // then does the real time source return, and the update makes g_clock read it before the
        // next test.
        g_modules.clear();
        // Nothing of this test may still run when the next one starts.
        settle();
        m_clockScope.reset();
        g_clock.update();
        LuaFileTest::TearDown();
    }

    void writeDescriptor(std::string_view path, std::string_view body)
    {
        // Module is the root line of the descriptor, so the body has to be indented beneath it and
        // end its lines itself.
        writeScript(path, "Module\n" + std::string(body));
    }

    // A descriptor whose module records its loads and unloads in the trace.
    void writeTracedModule(const std::string& name, std::string_view extra = "")
    {
        std::string body = "  name: " + name + "\n";
        body += "  @onLoad: trace[#trace + 1] = 'load:" + name + "'\n";
        body += "  @onUnload: trace[#trace + 1] = 'unload:" + name + "'\n";
        body += extra;
        // Directory, file and module share one name. Live reload looks for a module's files in the
        // directory named like it, so a mismatch here would leave the module unwatched.
        writeDescriptor("/" + name + "/" + name + ".cvmod", body);
    }

    static std::string trace() { return eval<std::string>("table.concat(trace, ',')"); }
    static void clearTrace() { run("trace = {}"); }

    static std::vector<std::string> moduleNames()
    {
        std::vector<std::string> names;
        for (const auto& module : g_modules.getModules())
            names.push_back(module->getName());
        return names;
    }

    // Waits for the check tasks, then runs what they posted.
    static void settle()
    {
        // Waiting must come before polling: a task still running would post its result after the
        // poll, and the result would stay in the queue.
        g_asyncDispatcher->wait();
        g_dispatcher.poll();
    }

    // Moves the clock on, runs what is due, and what that started.
    void step(int64_t millis)
    {
        m_time.advanceMillis(millis);
        // The order matters: the new time must reach g_clock before the poll, or the check would
        // not be due yet. The poll runs the check, and settle then finishes the tasks it started.
        g_clock.update();
        g_dispatcher.poll();
        settle();
    }

    // Gives the file a modification time this many seconds from now.
    void touch(std::string_view virtualPath, int seconds)
    {
        // The leading slash is cut off because joining a path with an absolute one discards the
        // left side, and the file would be sought outside m_dir.
        std::filesystem::last_write_time(m_dir / std::string(virtualPath.substr(1)),
                                         m_fileTimeBase + std::chrono::seconds(seconds));
    }

private:
    // Declared before the scope that refers to it, so it is destroyed after it.
    stdext::ManualTimeSource m_time{1'000'000'000'000};
    std::optional<stdext::ScopedTimeSource> m_clockScope;
    // Fixed once per test, so touches compare by their offsets alone: 20 is newer than 10 however
    // long the test has run. File times follow this real clock and not the manual one.
    const std::filesystem::file_time_type m_fileTimeBase = std::filesystem::file_time_type::clock::now();
};

} // namespace

TEST_F(ModuleManagerTest, DescriptorsAreFoundOneDirectoryBelowTheRoot)
{
    // Only the first three count. e lies two directories down and top in the root itself; f fails
    // on the case of its extension and g on the extra .txt. Within /b, x comes before y although y
    // was written first.
    writeDescriptor("/a/a.cvmod", "  name: a\n");
    writeDescriptor("/b/y.cvmod", "  name: y\n");
    writeDescriptor("/b/x.cvmod", "  name: x\n");
    writeDescriptor("/c/d/e.cvmod", "  name: e\n");
    writeDescriptor("/top.cvmod", "  name: top\n");
    writeDescriptor("/f/f.CVMOD", "  name: f\n");
    writeDescriptor("/g/g.cvmod.txt", "  name: g\n");

    g_modules.discoverModules();
    EXPECT_EQ(moduleNames(), (std::vector<std::string>{"a", "x", "y"}));
    EXPECT_EQ(g_modules.getModule("x")->getName(), "x");
    EXPECT_FALSE(g_modules.getModule("e"));
    EXPECT_FALSE(g_modules.getModule("X")) << "names match byte for byte";
}

TEST_F(ModuleManagerTest, AutoLoadGoesByPriorityThenDiscoveryOrder)
{
    writeTracedModule("a", "  autoload: true\n  autoload-priority: 5\n");
    writeTracedModule("b", "  autoload: true\n  autoload-priority: 1\n");
    writeTracedModule("c", "  autoload: true\n  autoload-priority: 5\n");
    writeTracedModule("d", "  autoload: true\n");
    writeTracedModule("e", "  autoload-priority: 0\n");
    g_modules.discoverModules();

    // Loads the autoload modules with a priority up to the given limit, lowest first. At 4 that is
    // b alone; a and c share 5 and keep their discovery order. d has no priority and joins at
    // 9999, not at 9998, so 9999 is the default. e has a priority but no autoload.
    g_modules.autoLoadModules(4);
    EXPECT_EQ(trace(), "load:b");
    g_modules.autoLoadModules(9998);
    EXPECT_EQ(trace(), "load:b,load:a,load:c");
    g_modules.autoLoadModules(9999);
    EXPECT_EQ(trace(), "load:b,load:a,load:c,load:d");
    EXPECT_FALSE(g_modules.getModule("e")->isLoaded());
}

TEST_F(ModuleManagerTest, DiscoveringAgainRebuildsTheAutoLoadOrder)
{
    writeTracedModule("a", "  autoload: true\n  autoload-priority: 5\n");
    writeTracedModule("b", "  autoload: true\n  autoload-priority: 1\n");
    writeTracedModule("c", "  autoload: true\n  autoload-priority: 5\n");
    g_modules.discoverModules();

    // The files change on disk, but the manager sees this only at the next discovery. An entry
    // kept from the first one would load b at 1, ahead of c, in the call with limit 10.
    writeTracedModule("a", "  autoload: false\n");
    writeTracedModule("b", "  autoload: true\n  autoload-priority: 20\n");
    g_modules.discoverModules();
    EXPECT_EQ(moduleNames(), (std::vector<std::string>{"a", "b", "c"}));

    g_modules.autoLoadModules(10);
    EXPECT_EQ(trace(), "load:c");
    g_modules.autoLoadModules(100);
    EXPECT_EQ(trace(), "load:c,load:b");
}

TEST_F(ModuleManagerTest, LoadedModulesLeadTheList)
{
    writeTracedModule("a");
    writeTracedModule("b");
    writeTracedModule("c");
    g_modules.discoverModules();
    EXPECT_EQ(moduleNames(), (std::vector<std::string>{"a", "b", "c"}));

    // A module that loads goes to the front, so a and then b gives b, a, c. One that unloads goes
    // to the end, behind the idle ones, so a lands after c.
    ASSERT_TRUE(g_modules.getModule("a")->load());
    ASSERT_TRUE(g_modules.getModule("b")->load());
    EXPECT_EQ(moduleNames(), (std::vector<std::string>{"b", "a", "c"}));
    g_modules.getModule("a")->unload();
    EXPECT_EQ(moduleNames(), (std::vector<std::string>{"b", "c", "a"}));

    // A module the list does not hold yet goes in by its state.
    g_modules.updateModuleLoadOrder(std::make_shared<Module>("stranger"));
    EXPECT_EQ(moduleNames(), (std::vector<std::string>{"b", "c", "a", "stranger"}));

    g_modules.clear();
    EXPECT_TRUE(g_modules.getModules().empty());
    EXPECT_EQ(trace(), "load:a,load:b,unload:a") << "clearing unloads nothing";
}

TEST_F(ModuleManagerTest, UnloadingAllGoesFromTheLastLoaded)
{
    writeTracedModule("a");
    writeTracedModule("b", "  dependencies: [a]\n");
    writeTracedModule("c", "  dependencies: [b]\n");
    writeTracedModule("idle");
    g_modules.discoverModules();
    // Loading c brings in a and b first, so the list runs c, b, a, and unloading from its front
    // never takes a module away from one that still uses it.
    ASSERT_TRUE(g_modules.getModule("c")->load());
    clearTrace();

    g_modules.unloadModules();
    EXPECT_EQ(trace(), "unload:c,unload:b,unload:a");
    for (const auto& module : g_modules.getModules())
        EXPECT_FALSE(module->isLoaded()) << module->getName();
}

TEST_F(ModuleManagerTest, ReloadingAllLoadsDependenciesFirst)
{
    writeTracedModule("a");
    writeTracedModule("b", "  dependencies: [a]\n");
    writeTracedModule("c", "  dependencies: [b]\n");
    writeTracedModule("lib");
    writeTracedModule("fixed", "  reloadable: false\n  dependencies: [lib]\n");
    writeTracedModule("idle");
    g_modules.discoverModules();
    ASSERT_TRUE(g_modules.getModule("c")->load());
    ASSERT_TRUE(g_modules.getModule("fixed")->load());
    clearTrace();

    g_modules.reloadModules();
    // fixed cannot be reloaded and stays loaded, which also holds lib in place although lib itself
    // is reloadable. Neither shows up in the trace.
    EXPECT_EQ(trace(), "unload:c,unload:b,unload:a,load:a,load:b,load:c");
    for (const char* name : {"a", "b", "c", "lib", "fixed"})
        EXPECT_TRUE(g_modules.getModule(name)->isLoaded()) << name;
    EXPECT_FALSE(g_modules.getModule("idle")->isLoaded());
}

TEST_F(ModuleManagerTest, ReloadingAllReachesTheEndOfALongChain)
{
    // m0 depends on m1, m1 on m2, and so on.
    const int length = 14;
    // The last module, m13, gets no dependency and ends the chain.
    for (int i = 0; i < length; ++i) {
        const std::string next = "m" + std::to_string(i + 1);
        writeTracedModule("m" + std::to_string(i), i + 1 < length ? "  dependencies: [" + next + "]\n" : "");
    }
    g_modules.discoverModules();
    ASSERT_TRUE(g_modules.getModule("m0")->load());
    // With the deep end at the front, each pass frees only the module at the
    // top of what is still loaded.
    for (int i = 0; i < length; ++i)
        g_modules.updateModuleLoadOrder(g_modules.getModule("m" + std::to_string(i)));
    clearTrace();

    g_modules.reloadModules();
    // The loop above leaves m13 at the front, where m12 still needs it, so a pass from front to
    // back can unload just one module. Fourteen passes give 14 unloads and 14 loads, 28 entries,
    // with m0 loaded last because it needs all the others.
    EXPECT_EQ(eval<int>("#trace"), 2 * length) << trace();
    EXPECT_EQ(eval<std::string>("trace[#trace]"), "load:m0");
}

TEST_F(ModuleManagerTest, EnsureModuleLoaded)
{
    writeTracedModule("needed");
    writeTracedModule("off", "  enabled: false\n");
    writeTracedModule("broken", "  dependencies: [ghost]\n");
    g_modules.discoverModules();

    g_modules.ensureModuleLoaded("needed");
    EXPECT_TRUE(g_modules.getModule("needed")->isLoaded());
    // A disabled module reports success, so the program goes on.
    g_modules.ensureModuleLoaded("off");
    EXPECT_FALSE(g_modules.getModule("off")->isLoaded());

    // The exit test runs its block in a child process, so the fatal exit does not end the test run
    // and the replaced display does not leak out of it. The message goes to stderr because that is
    // where the pattern is matched.
    for (const char* name : {"ghost", "broken"}) {
        EXPECT_EXIT(
            {
                static testsupport::FatalToStderr display;
                g_fatalErrorDisplay = &display;
                g_modules.ensureModuleLoaded(name);
            },
            ::testing::ExitedWithCode(255), std::string("Unable to load '") + name + "' module");
    }
}

TEST_F(ModuleManagerTest, LiveReloadReloadsOneChangedFilePerCheck)
{
    writeDescriptor("/live/live.cvmod", "  name: live\n  scripts: [a, b, c]\n");
    writeScript("/live/a.lua", "loads = (loads or 0) + 1\n");
    writeScript("/live/b.lua", "-- b\n");
    writeScript("/live/c.lua", "-- c\n");
    g_modules.discoverModules();
    ASSERT_TRUE(g_modules.getModule("live")->load());

    testsupport::LogWatch log;
    g_modules.enableAutoReload();
    EXPECT_TRUE(g_modules.isAutoReloadEnabled());
    touch("/live/a.lua", 10);
    touch("/live/b.lua", 10);
    touch("/live/c.lua", 10);

    // loads is 1 after the first load, and each reload runs a.lua again, whichever file changed.
    // Three changed files taken one per check give 2, 3 and 4.
    for (int expected = 2; expected <= 4; ++expected) {
        step(500);
        EXPECT_EQ(eval<int>("loads"), expected);
    }
    step(500);
    EXPECT_EQ(eval<int>("loads"), 4) << "every change was taken";
    EXPECT_EQ(log.count("Reloading live"), 3);

    // A file going back in time is no change.
    touch("/live/b.lua", -100);
    step(500);
    EXPECT_EQ(eval<int>("loads"), 4);
}

TEST_F(ModuleManagerTest, LiveReloadTakesEachModuleInItsOwnCheck)
{
    writeDescriptor("/one/one.cvmod", "  name: one\n  scripts: [x]\n");
    writeScript("/one/x.lua", "-- x\n");
    writeDescriptor("/two/two.cvmod", "  name: two\n  scripts: [y]\n");
    writeScript("/two/y.lua", "-- y\n");
    writeDescriptor("/idle/idle.cvmod", "  name: idle\n");
    g_modules.discoverModules();
    ASSERT_TRUE(g_modules.getModule("one")->load());

    g_modules.enableAutoReload();
    testsupport::LogWatch log;
    touch("/one/x.lua", 5);
    touch("/one/x.lua", 10);
    touch("/two/y.lua", 10);
    // Three checks for two changes: the last one must find nothing left to do.
    step(500);
    step(500);
    step(500);
    EXPECT_EQ(log.count("Reloading "), 2);
    EXPECT_EQ(log.count("Reloading one"), 1) << "two saves between checks are one change";
    EXPECT_EQ(log.count("Reloading two"), 1);
    EXPECT_TRUE(g_modules.getModule("two")->isLoaded()) << "a reload loads a module that was not loaded";
}

TEST_F(ModuleManagerTest, EnablingLiveReloadTwiceSchedulesOneCheck)
{
    writeDescriptor("/live/live.cvmod", "  name: live\n  scripts: [a, b]\n");
    writeScript("/live/a.lua", "loads = (loads or 0) + 1\n");
    writeScript("/live/b.lua", "-- b\n");
    g_modules.discoverModules();
    ASSERT_TRUE(g_modules.getModule("live")->load());

    testsupport::LogWatch log;
    g_modules.enableAutoReload();
    // The first check is due at 500 and the next at 1000. Enabling again at 250 would add one at
    // 750, where b.lua is still waiting as a change to take, so loads would already rise to 3
    // there.
    step(250);
    g_modules.enableAutoReload();
    EXPECT_EQ(log.count("Live reload enabled"), 1);
    touch("/live/a.lua", 10);
    touch("/live/b.lua", 10);

    // A second check, had it been scheduled, would come due in between.
    step(250);
    EXPECT_EQ(eval<int>("loads"), 2);
    step(250);
    EXPECT_EQ(eval<int>("loads"), 2);
    step(250);
    EXPECT_EQ(eval<int>("loads"), 3);
}

TEST_F(ModuleManagerTest, LiveReloadWatchesTheDirectoryNamedLikeTheModule)
{
    writeDescriptor("/ui/ui.cvmod", "  name: menu\n  scripts: [ui]\n");
    writeScript("/ui/ui.lua", "-- ui\n");
    writeDescriptor("/fixed/fixed.cvmod", "  name: fixed\n  reloadable: false\n  scripts: [f]\n");
    writeScript("/fixed/f.lua", "-- f\n");
    g_modules.discoverModules();

    testsupport::LogWatch log;
    g_modules.enableAutoReload();
    // The module menu lives in /ui, so no files turn up under its own name; this is logged once
    // and its script is not watched.
    EXPECT_EQ(log.count("ERROR: unable to find any file for module(menu)"), 1);
    EXPECT_EQ(log.count("unable to find any file for module(fixed)"), 0) << "a fixed module is not watched";
    touch("/ui/ui.lua", 10);
    touch("/fixed/f.lua", 10);
    step(500);
    step(500);
    EXPECT_EQ(log.count("Reloading "), 0);
}

TEST_F(ModuleManagerTest, ClearingStopsLiveReload)
{
    writeDescriptor("/live/live.cvmod", "  name: live\n  scripts: [a]\n");
    writeScript("/live/a.lua", "loads = (loads or 0) + 1\n");
    g_modules.discoverModules();
    ASSERT_TRUE(g_modules.getModule("live")->load());
    g_modules.enableAutoReload();

    testsupport::LogWatch log;
    // Touched before the clear, so a change is already waiting when the checks stop; a check that
    // outlived the clear would reload it.
    touch("/live/a.lua", 10);
    g_modules.clear();
    EXPECT_FALSE(g_modules.isAutoReloadEnabled());
    step(500);
    step(500);
    EXPECT_EQ(log.count("Reloading "), 0);

    // It can be switched on again for the modules discovered anew.
    g_modules.discoverModules();
    g_modules.enableAutoReload();
    EXPECT_EQ(log.count("Live reload enabled"), 1);
    // Uses 20 because the file already carries the time of 10 from before, which the new watch
    // takes as its starting point.
    touch("/live/a.lua", 20);
    step(500);
    EXPECT_EQ(log.count("Reloading live"), 1);
}
