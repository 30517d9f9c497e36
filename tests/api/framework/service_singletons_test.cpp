// g_modules, g_dispatcher, g_resources, g_stats and g_proxy, and the classes Config,
// Module, Event and ScheduledEvent, from Lua.

#include <gtest/gtest.h>

#include "api/api_test_support.h"
#include "core/app/event_dispatcher.h"
#include "core/base/clock.h"
#include "script/module_manager.h"

namespace {

namespace fs = std::filesystem;
using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::evalString;
using testsupport::LogWatch;

// Matched as part of a log line by LogWatch::count, so the wording here has to follow the text the
// binding layer logs.
constexpr std::string_view kSkipWarning = "Lua warning: member function call skipped because the passed object is nil";

// The singletons live as long as the process, so what one test queues or discovers would be met by
// the next. Teardown therefore empties the dispatcher and the module list before the base fixture
// goes down.
class ServiceSingletonsTest : public testsupport::ApiTest
{
protected:
    void TearDown() override
    {
        // Queued events hold Lua functions. They have to run while the script engine still exists,
        // which is no longer so after ApiTest::TearDown.
        g_dispatcher.poll();
        // Unloading comes before clear(), while the modules are still listed. The emptied list is
        // what lets a later test count exactly the modules it wrote.
        g_modules.unloadModules();
        g_modules.clear();
        ApiTest::TearDown();
    }

    // Writes name/name.cvmod under the work directory. The text in extra is appended as it is
    // below the Module node, so each of its lines needs the two-space indent and a closing
    // newline, as in "  sandboxed: true\n".
    void writeModule(const std::string& name, const std::string& extra)
    {
        testsupport::writeFileMakingParents(m_workDir / name / (name + ".cvmod"),
                                            "Module\n  name: " + name + "\n  description: the " + name +
                                                " module\n  author: tests\n" + extra);
    }
};

TEST_F(ServiceSingletonsTest, DispatcherEventsRunOnPollAndCancel)
{
    // The three surviving closures have no other reference than the dispatcher's, so the forced
    // collections show that a queued event keeps its function alive. The event objects are held in
    // globals for the checks that follow.
    run(R"(
        ran = {}
        event = g_dispatcher.addEvent(function() ran[#ran + 1] = 'plain' end)
        named = g_dispatcher.addEventEx('named', function() ran[#ran + 1] = 'named' end)
        g_dispatcher.deferEvent(function() ran[#ran + 1] = 'deferred' end)
        dropped = g_dispatcher.addEvent(function() ran[#ran + 1] = 'cancelled' end)
        dropped:cancel()
        collectgarbage() collectgarbage()
    )");
    // Adding an event runs nothing by itself; the list is filled by the poll below.
    EXPECT_FALSE(evalBool("event:isExecuted()"));
    g_dispatcher.poll();
    // All three ways of queueing share one order, that of the calls, and the cancelled function
    // leaves no entry.
    EXPECT_EQ(evalString("table.concat(ran, ',')"), "plain,named,deferred");
    EXPECT_TRUE(evalBool("event:isExecuted() and dropped:isCanceled() and not dropped:isExecuted()"));
}

TEST_F(ServiceSingletonsTest, ScheduledEventsAnswerTheirBaseMethods)
{
    // The clock is brought up to date before the delays are set, as the remaining time is checked
    // against the bounds 0 and 100 below.
    g_clock.update();
    run(R"(
        calls = 0
        scheduled = g_dispatcher.scheduleEvent(function() calls = calls + 1 end, 100)
        cycle = g_dispatcher.cycleEventEx('cycle', function() end, 50)
    )");
    EXPECT_EQ(evalInt("scheduled:delay()"), 100);
    // A scheduled event is done after one cycle, while a repeating one reports 0 in place of a
    // count.
    EXPECT_EQ(evalInt("scheduled:maxCycles()"), 1);
    EXPECT_EQ(evalInt("cycle:maxCycles()"), 0);
    EXPECT_EQ(evalInt("scheduled:cyclesExecuted()"), 0);
    // No poll happens between scheduling and this check, so the event cannot have run and some of
    // its 100 ticks must be left.
    EXPECT_TRUE(evalBool("scheduled:remainingTicks() > 0 and scheduled:remainingTicks() <= 100"));
    EXPECT_EQ(evalString("type(scheduled:ticks())"), "number");
    // Event's methods, reached through the class chain.
    EXPECT_FALSE(evalBool("scheduled:isCanceled()"));
    // Cancelling the repeating event also keeps it from living on in the dispatcher after this
    // test.
    run("scheduled:cancel() cycle:cancel()");
    EXPECT_TRUE(evalBool("scheduled:isCanceled()"));
    EXPECT_TRUE(evalBool("getmetatable(scheduled).__name == 'ScheduledEvent'"));
    // rawget passes over the metatables: cancel is stored in Event alone, so the call on the
    // scheduled event above must have been found through inheritance.
    EXPECT_TRUE(evalBool("rawget(ScheduledEvent, 'cancel') == nil and rawget(Event, 'cancel') ~= nil"));
}

// execute() is called straight from the script, with no poll. The count of 2 therefore comes from
// the two calls and not from the 1000 tick period running out.
TEST_F(ServiceSingletonsTest, ExecuteRunsTheScheduledEventsOwnCycle)
{
    run(R"(
        count = 0
        cycle = g_dispatcher.cycleEvent(function() count = count + 1 end, 1000)
        cycle:execute()
        cycle:execute()
    )");
    EXPECT_EQ(evalInt("count"), 2);
    EXPECT_EQ(evalInt("cycle:cyclesExecuted()"), 2);
    // Two runs have not used the event up: it would still go on to another cycle, which is why it
    // is cancelled next.
    EXPECT_TRUE(evalBool("cycle:nextCycle()"));
    run("cycle:cancel()");
}

// A nil object is no script error. The call returns the default of its return type, a string,
// false or 0 here, and leaves a warning behind.
TEST_F(ServiceSingletonsTest, MethodOnANilObjectWarnsAndGivesTheDefault)
{
    LogWatch watch;
    EXPECT_EQ(evalString("type(Module.getName(nil))"), "string");
    EXPECT_EQ(evalString("Module.getName(nil)"), "");
    EXPECT_FALSE(evalBool("Event.isCanceled(nil)"));
    EXPECT_EQ(evalInt("ScheduledEvent.delay(nil)"), 0);
    // One warning for each call: two of getName, one of isCanceled and one of delay.
    EXPECT_EQ(watch.count(kSkipWarning), 4);
}

TEST_F(ServiceSingletonsTest, ModulesThroughTheirScriptNames)
{
    // Each file sets keys the other omits, so the script sees both the values given and the
    // defaults: plain turns out unsandboxed though its file does not say so.
    writeModule("plain", "  reloadable: true\n  autoload: true\n  autoload-priority: 7\n");
    writeModule("boxed", "  sandboxed: true\n  website: https://example.com\n  version: 1.2\n");
    // The order matters: nothing can be looked up before discoverModules, and canUnload is asked
    // while the module is loaded. The version 1.2 is written without quotes and still arrives as a
    // string.
    run(R"(
        g_modules.discoverModules()
        local plain = g_modules.getModule('plain')
        assert(plain:getName() == 'plain' and plain:getDescription() == 'the plain module')
        assert(plain:getAuthor() == 'tests')
        assert(plain:isReloadble() and plain:isAutoLoad() and plain:getAutoLoadPriority() == 7)
        assert(not plain:isSandboxed() and not plain:isLoaded())
        -- an unsandboxed module still has its environment table
        assert(type(plain:getSandbox()) == 'table')
        assert(plain:load() and plain:isLoaded() and plain:canUnload())
        plain:unload()
        assert(not plain:isLoaded())
        local boxed = g_modules.getModule('boxed')
        assert(boxed:isSandboxed() and boxed:getWebsite() == 'https://example.com' and boxed:getVersion() == '1.2')
        assert(#g_modules.getModules() == 2)
        assert(g_modules.getCurrentModule() == nil)
        assert(not g_modules.isAutoReloadEnabled())
        assert(g_modules.getModule('missing') == nil)
    )");
    // The native name is no script name.
    EXPECT_NE(luaError("g_modules.getModule('plain'):isReloadable()").find("attempt to call"), std::string::npos);
}

TEST_F(ServiceSingletonsTest, ResourcesReadAndWriteThroughTheFileSystem)
{
    // Written with plain file access and read back as '/notes.txt', which shows that the work
    // directory is part of the search path.
    testsupport::writeFile(m_workDir / "notes.txt", "work notes");
    // Writes go to the write directory, yet '/out.txt' is readable at once through the same
    // virtual root. The digest has 64 characters because SHA-256 gives 32 bytes, two hex digits
    // each.
    run(R"(
        assert(g_resources.fileExists('/notes.txt'))
        assert(g_resources.readFileContents('/notes.txt') == 'work notes')
        assert(g_resources.fileExistsInWorkDir('notes.txt'))
        assert(g_resources.writeFileContents('/out.txt', 'written'))
        assert(g_resources.readFileContents('/out.txt') == 'written')
        assert(g_resources.getFileName('/a/b/c.png') == 'c.png')
        assert(g_resources.isFileType('x.png', 'png'))
        assert(g_resources.resolvePath('/x/y') == '/x/y')
        assert(#g_resources.fileSha256('/notes.txt') == 64)
        local archive = g_resources.createArchive({['one.txt'] = '1', ['two.txt'] = '22'})
        local files = g_resources.decompressArchive(archive)
        assert(files['one.txt'] == '1' and files['two.txt'] == '22')
        assert(type(g_resources.getSearchPaths()) == 'table')
        assert(type(g_resources.filesChecksums()['/notes.txt']) == 'string')
    )");
    EXPECT_EQ(testsupport::readFile(m_writeDir / "out.txt"), "written");
    EXPECT_EQ(evalString("g_resources.getWorkDir()"), g_resources.getWorkDir());
}

TEST_F(ServiceSingletonsTest, ResourceWritesCannotLeaveTheirDirectory)
{
    // A refused write answers false, while the refused read below raises a Lua error, so scripts
    // have to handle the two differently.
    EXPECT_FALSE(evalBool("g_resources.writeFileContents('../escaped.txt', 'x')"));
    EXPECT_FALSE(evalBool("g_resources.writeFileContentsToWorkDir('../escaped.txt', 'x')"));
    // The two functions start from different directories, so the parent of each is searched for a
    // stray file.
    EXPECT_FALSE(fs::exists(m_workDir.parent_path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(m_writeDir.parent_path() / "escaped.txt"));
    EXPECT_FALSE(luaError("g_resources.readFileContentsFromWorkDir('../x')").empty());
}

TEST_F(ServiceSingletonsTest, StatsReport)
{
    EXPECT_GT(evalInt("g_stats.types()"), 0);
    EXPECT_EQ(evalString("type(g_stats.get(0, 10, false))"), "string");
    // resetSleepTime has to come before the reading below, which expects exactly 0.
    run("g_stats.clearAll() g_stats.pause() g_stats.resume() g_stats.resetSleepTime()");
    EXPECT_EQ(evalInt("g_stats.getSleepTime()"), 0);
    EXPECT_EQ(evalString("type(g_stats.getSlow(0, 10, 5, true))"), "string");
}

// The relay list as the scripts keep it; no link is started here, as the
// proxy thread is not running in these tests.
TEST_F(ServiceSingletonsTest, ProxiesListedByHostAndPort)
{
    // Host and port together form the key: the second call repeats relay.test:7000 and adds
    // nothing, while port 7001 makes a second entry.
    run(R"(
        g_proxy.setMaxActiveProxies(0)
        g_proxy.addProxy('relay.test', 7000, 5)
        g_proxy.addProxy('relay.test', 7000, 9)
        g_proxy.addProxy('relay.test', 7001, 3)
    )");
    // The table is keyed by strings such as 'relay.test:7000', for which the # operator gives no
    // count, so the entries are walked. PROXIES is global because the next line evaluates it in
    // another chunk.
    run("PROXIES = 0 for _ in pairs(g_proxy.getProxies()) do PROXIES = PROXIES + 1 end");
    EXPECT_EQ(evalInt("PROXIES"), 2);
    EXPECT_EQ(evalInt("g_proxy.getProxies()['relay.test:7000']"), 0);
    // The 5 comes from the first addProxy for this key; the 9 of the repeated call has not
    // replaced it.
    EXPECT_EQ(evalString("g_proxy.getProxiesDebugInfo()['relay.test:7000']"),
              "P: 5 RP: 0 In: 0 (0)  Out: 0 (0) Conns: 0 Sess: 0 R: ");
    EXPECT_EQ(evalInt("g_proxy.getPing()"), 0);
    // Removal takes the one key and leaves port 7001 in the list, so clear() still has an entry to
    // drop.
    run("g_proxy.removeProxy('relay.test', 7000)");
    EXPECT_TRUE(evalBool("g_proxy.getProxies()['relay.test:7000'] == nil"));
    run("g_proxy.clear()");
    EXPECT_TRUE(evalBool("next(g_proxy.getProxies()) == nil"));
}

// Unlike a nil object, an argument of the wrong type stops the script: a number given for a
// function, then a table given for a number. The message names the Lua type that was passed.
TEST_F(ServiceSingletonsTest, ABadArgumentRaisesTheCastError)
{
    const std::string error = luaError("g_dispatcher.addEvent(42)");
    EXPECT_NE(error.find("attempt to cast a 'number' lua value to"), std::string::npos) << error;
    EXPECT_NE(luaError("g_stats.get({}, 1, false)").find("attempt to cast a 'table' lua value"), std::string::npos);
}

} // namespace
