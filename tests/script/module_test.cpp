/*
 * Exercises script modules end to end through the global g_modules. A typical test writes a
 * descriptor and some Lua scripts into the mounted work directory, has the manager turn the
 * descriptor into a Module, then loads or unloads it. What happened is read back from a global Lua
 * table named trace, from package.loaded, from the module's getters and from the log. The manager,
 * the platform's device and the Lua interpreter are process-wide, so the fixture prepares them
 * before a test and puts them back afterwards. Tests that loop over cases clear the manager
 * themselves when a module of the previous case would get in the way.
 */
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/app/platform.h"
#include "core/resources/memory_download_store.h"
#include "script/lua_interface.h"
#include "script/lua_test_support.h"
#include "script/module.h"
#include "script/module_manager.h"

namespace {

// Modules described by real descriptor files in the mounted work directory.
class ModuleTest : public testsupport::LuaFileTest
{
protected:
    // The host's device is saved before it is replaced, so TearDown can restore it. Pinning
    // desktop Linux makes the results independent of the machine running the tests. The trace
    // table has to exist before a script runs, because appending with #trace to a nil value would
    // be a Lua error.
    void SetUp() override
    {
        LuaFileTest::SetUp();
        m_device = g_platform.getDevice();
        g_platform.setDevice({DeviceDesktop, OsLinux});
        run("trace = {}");
    }

    // The manager outlives the fixture, so modules left in it would show up in the next test's
    // module list and merge with descriptors of the same name. They are cleared while the base
    // fixture is still set up.
    void TearDown() override
    {
        g_modules.clear();
        g_platform.setDevice(m_device);
        LuaFileTest::TearDown();
    }

    // Returns null when the descriptor is rejected. If a module of that name is known already, the
    // result is that same module, updated from the new descriptor, not a second one.
    std::shared_ptr<Module> discover(std::string_view path, std::string_view descriptor)
    {
        writeScript(path, descriptor);
        return g_modules.discoverModule(std::string(path));
    }

    // A script that adds its mark to the global trace.
    void writeTracingScript(std::string_view path, std::string_view mark)
    {
        // The mark is pasted between double quotes without escaping, so it must not contain
        // quotes, backslashes or line breaks. The mark b gives the line trace[#trace + 1] = "b".
        writeScript(path, "trace[#trace + 1] = \"" + std::string(mark) + "\"\n");
    }

    // Marks come back in the order they were added, as in "main,b,a". An empty table gives an
    // empty string, which is how tests check that nothing ran.
    static std::string trace() { return eval<std::string>("table.concat(trace, ',')"); }

private:
    Device m_device;
};

// Keeps the order of the manager's list, which tests compare as well as the content.
std::vector<std::string> names(const std::deque<std::shared_ptr<Module>>& modules)
{
    std::vector<std::string> result;
    for (const auto& module : modules)
        result.push_back(module->getName());
    return result;
}

} // namespace

TEST_F(ModuleTest, DescriptorValuesAndTheirDefaults)
{
    // The priority is written as ~, the null value, and still comes out as 9999: a null counts as
    // if the key had been left out.
    const auto plain = discover("/plain/plain.cvmod", "Module\n  name: plain\n  autoload-priority: ~\n");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->getName(), "plain");
    EXPECT_EQ(plain->getDescription(), "none");
    EXPECT_EQ(plain->getAuthor(), "none");
    EXPECT_EQ(plain->getWebsite(), "none");
    EXPECT_EQ(plain->getVersion(), "none");
    EXPECT_TRUE(plain->isEnabled());
    EXPECT_FALSE(plain->isAutoLoad());
    EXPECT_EQ(plain->getAutoLoadPriority(), 9999);
    EXPECT_TRUE(plain->isReloadable());
    EXPECT_FALSE(plain->isSandboxed());
    EXPECT_FALSE(plain->isLoaded());

    // Gives each setting a value other than its default, so a key that was not read would show.
    // The unquoted 1.2 must survive as the text "1.2", and the unknown last key must not cause a
    // rejection.
    const auto full = discover("/full/full.cvmod", "Module\n"
                                                   "  name: full\n"
                                                   "  description: \"Shows things\"\n"
                                                   "  author: someone\n"
                                                   "  website: example.org\n"
                                                   "  version: 1.2\n"
                                                   "  enabled: false\n"
                                                   "  autoload: true\n"
                                                   "  autoload-priority: -3\n"
                                                   "  reloadable: false\n"
                                                   "  sandboxed: true\n"
                                                   "  something-else: ignored\n");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->getDescription(), "Shows things");
    EXPECT_EQ(full->getAuthor(), "someone");
    EXPECT_EQ(full->getWebsite(), "example.org");
    EXPECT_EQ(full->getVersion(), "1.2");
    EXPECT_FALSE(full->isEnabled());
    EXPECT_TRUE(full->isAutoLoad());
    EXPECT_EQ(full->getAutoLoadPriority(), -3);
    EXPECT_FALSE(full->isReloadable());
    EXPECT_TRUE(full->isSandboxed());
    // A disabled module is listed like any other, and modules that were never loaded stand in the
    // order of discovery.
    EXPECT_EQ(names(g_modules.getModules()), (std::vector<std::string>{"plain", "full"}));
}

TEST_F(ModuleTest, RejectedDescriptorsAddNoModule)
{
    struct Case
    {
        const char* what;
        const char* descriptor;
    };
    // Each descriptor breaks one rule. In the syntax error case it is the indentation: three
    // spaces, where the valid descriptors indent by multiples of two.
    const Case cases[] = {
        {"yes is not a boolean", "Module\n  name: bad\n  autoload: yes\n"},
        {"priority is not an integer", "Module\n  name: bad\n  autoload-priority: 5x\n"},
        {"no name", "Module\n  description: nameless\n"},
        {"null name", "Module\n  name: ~\n"},
        {"empty name", "Module\n  name: \"\"\n"},
        {"no Module node", "Modules\n  name: bad\n"},
        {"syntax error", "Module\n   name: bad\n"},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew for each case, so the count of one below belongs to this descriptor alone
        // and not to the sum of the cases before it.
        testsupport::LogWatch log;
        EXPECT_FALSE(discover("/bad/bad.cvmod", c.descriptor));
        EXPECT_TRUE(g_modules.getModules().empty());
        EXPECT_EQ(log.count("Unable to discover module from file '/bad/bad.cvmod': "), 1);
    }
}

TEST_F(ModuleTest, RejectedDescriptorLeavesAKnownModuleAsItWas)
{
    const auto module =
        discover("/m/m.cvmod", "Module\n  name: m\n  description: first\n  autoload: true\n  scripts: [one]\n");
    ASSERT_TRUE(module);
    // The unusable boolean stands last on purpose. Code that applied values while reading them
    // would already have changed the description to "second" and added /m/two before reaching it,
    // so the checks below prove that a descriptor is taken whole or not at all.
    EXPECT_FALSE(discover("/m/again.cvmod", "Module\n  name: m\n  description: second\n  scripts: [two]\n"
                                            "  reloadable: maybe\n"));
    EXPECT_EQ(module->getDescription(), "first");
    EXPECT_TRUE(module->isAutoLoad());
    EXPECT_EQ(module->getScripts(), (std::vector<std::string>{"/m/one"}));
}

TEST_F(ModuleTest, ScriptPathsResolveAgainstTheDescriptor)
{
    writeTracingScript("/mod/main.lua", "main");
    writeTracingScript("/mod/ui/b.lua", "b");
    writeTracingScript("/mod/ui/a.lua", "a");
    writeTracingScript("/mod/ui/deep/c.lua", "c");
    writeScript("/mod/ui/notes.txt", "not a script");
    writeTracingScript("/lib/shared.lua", "shared");
    writeTracingScript("/mod/.lua", "dotfile");

    const auto module = discover("/mod/mod.cvmod", "Module\n"
                                                   "  name: mod\n"
                                                   "  scripts:\n"
                                                   "    - main.lua\n"
                                                   "    - ui/b\n"
                                                   "    - ui/*\n"
                                                   "    - /lib/shared\n"
                                                   "    - .lua\n");
    ASSERT_TRUE(module);
    // The wildcard skips what is listed already; a name that is only an
    // extension-like dot file keeps its name.
    EXPECT_EQ(module->getScripts(), (std::vector<std::string>{"/mod/main", "/mod/ui/b", "/mod/ui/a", "/mod/ui/deep/c",
                                                              "/lib/shared", "/mod/.lua"}));
    EXPECT_TRUE(module->load());
    EXPECT_EQ(trace(), "main,b,a,c,shared,dotfile");
}

TEST_F(ModuleTest, DescribingAModuleAgainAddsNothingTwice)
{
    writeTracingScript("/dup/run.lua", "run");
    writeTracingScript("/dup/all/w.lua", "w");
    writeTracingScript("/dup/extra.lua", "extra");
    const std::string first = "Module\n"
                              "  name: dup\n"
                              "  description: first\n"
                              "  dependencies: [base]\n"
                              "  scripts:\n"
                              "    - run\n"
                              "    - all/*\n"
                              "  @onLoad: |\n"
                              "    trace[#trace + 1] = \"onload\"\n";
    const auto module = discover("/dup/dup.cvmod", first);
    ASSERT_TRUE(module);
    // Reading the same file again yields the same object. Had its lists been appended once more,
    // the trace at the end would hold run and w twice.
    EXPECT_EQ(g_modules.discoverModule("/dup/dup.cvmod"), module);
    // Another descriptor of the same name: its single values win, the lists
    // join, and the code it lacks stays.
    EXPECT_EQ(discover("/dup/more.cvmod", "Module\n  name: dup\n  description: second\n  dependencies: [base, other]\n"
                                          "  scripts: [extra]\n"),
              module);
    // The dependencies are described after the module that names them. This works because names
    // are looked up when the module loads, but both must be known by then or the load would fail.
    // Neither has scripts, so the trace holds marks from dup alone.
    ASSERT_TRUE(discover("/base/base.cvmod", "Module\n  name: base\n"));
    ASSERT_TRUE(discover("/other/other.cvmod", "Module\n  name: other\n"));

    EXPECT_EQ(g_modules.getModules().size(), 3u);
    EXPECT_EQ(module->getDescription(), "second");
    EXPECT_EQ(module->getDependencies(), (std::vector<std::string>{"base", "other"}));
    EXPECT_TRUE(module->load());
    EXPECT_EQ(trace(), "run,w,extra,onload");
}

TEST_F(ModuleTest, OnLoadAndOnUnloadCodeRunAroundTheScripts)
{
    writeTracingScript("/events/script.lua", "script");
    const auto module = discover("/events/events.cvmod", "Module\n"
                                                         "  name: events\n"
                                                         "  scripts: [script]\n"
                                                         "  @onLoad: |\n"
                                                         "    trace[#trace + 1] = \"load\"\n"
                                                         "  @onUnload: |\n"
                                                         "    trace[#trace + 1] = \"unload\"\n");
    ASSERT_TRUE(module);
    // On-unload code is tied to a completed load, so this early call must leave the trace empty.
    module->unload();
    EXPECT_EQ(trace(), "") << "a module that is not loaded does not unload";
    EXPECT_TRUE(module->load());
    // Loading a loaded module reports success without running anything again; otherwise the trace
    // would read "script,load,script,load".
    EXPECT_TRUE(module->load());
    EXPECT_EQ(trace(), "script,load");
    module->unload();
    module->unload();
    EXPECT_FALSE(module->isLoaded());
    EXPECT_EQ(trace(), "script,load,unload");
    // The module is not loaded at this point, so the reload amounts to a plain load: it adds
    // script and load, with no second unload mark in front.
    EXPECT_TRUE(module->reload());
    EXPECT_EQ(trace(), "script,load,unload,script,load");
}

TEST_F(ModuleTest, ErrorsInDescriptorCodePointIntoTheDescriptor)
{
    const auto loadFails = discover("/game/game.cvmod", "Module\n"
                                                        "  name: game\n"
                                                        "  @onLoad: |\n"
                                                        "    local fine = 1\n"
                                                        "    error(\"load broke\")\n");
    const auto unloadFails = discover("/game/tools.cvmod", "Module\n"
                                                           "  name: tools\n"
                                                           "  # a comment line\n"
                                                           "  @onUnload: error(\"unload broke\")\n");
    ASSERT_TRUE(loadFails);
    ASSERT_TRUE(unloadFails);

    testsupport::LogWatch log;
    EXPECT_FALSE(loadFails->load());
    EXPECT_FALSE(loadFails->isLoaded());
    EXPECT_EQ(log.count("Unable to load module 'game': "), 1);
    EXPECT_EQ(log.count("/game/game.cvmod:3:[@onLoad]:2: load broke"), 2) << "the Lua error, then the failed load";

    ASSERT_TRUE(unloadFails->load());
    unloadFails->unload();
    EXPECT_FALSE(unloadFails->isLoaded()) << "a failing on-unload code does not stop the unload";
    EXPECT_EQ(log.count("Unable to unload module 'tools': "), 1);
    EXPECT_EQ(log.count("/game/tools.cvmod:4:[@onUnload]:1: unload broke"), 2);
}

TEST_F(ModuleTest, SandboxedModuleKeepsItsGlobalsInItsTable)
{
    run("function helper() return 41 end");
    // Reads of names the sandbox lacks reach the program's globals, which is how helper is found,
    // while assignments stay in the sandbox. So x becomes 41 there, and the on-load code, sharing
    // the same table, computes 42 from it.
    writeScript("/box/box.lua", "x = helper()\nseenInScript = x\n");
    const auto module = discover("/box/box.cvmod", "Module\n"
                                                   "  name: box\n"
                                                   "  sandboxed: true\n"
                                                   "  scripts: [box]\n"
                                                   "  @onLoad: fromOnLoad = x + 1\n"
                                                   "  @onUnload: |\n"
                                                   "    seenAtUnload = x\n");
    ASSERT_TRUE(module);
    ASSERT_TRUE(module->load());
    // Leaves the module's table on the Lua stack, from where setGlobal stores it under a name.
    // That global keeps hold of the table across the unload, so its identity can be compared
    // afterwards.
    module->getSandbox(&g_lua);
    g_lua.setGlobal("sandbox");

    EXPECT_TRUE(eval<bool>("x == nil and seenInScript == nil and fromOnLoad == nil"));
    EXPECT_TRUE(eval<bool>("rawequal(sandbox, package.loaded.box) and rawequal(require('box'), sandbox)"));
    // rawget looks at the table itself. A normal lookup could also be answered by the program's
    // globals and would not prove where the value is kept.
    EXPECT_EQ(eval<int>("rawget(sandbox, 'x')"), 41);
    EXPECT_EQ(eval<int>("rawget(sandbox, 'fromOnLoad')"), 42);
    // The global environment is back once the load is over.
    run("afterLoad = true");
    EXPECT_TRUE(eval<bool>("afterLoad == true and rawget(sandbox, 'afterLoad') == nil"));

    // The on-unload code assigns seenAtUnload just before the table is emptied. Its value must
    // therefore appear neither in the globals nor in the sandbox, which shows that this code runs
    // in the sandbox and that the emptying comes after it.
    module->unload();
    EXPECT_TRUE(eval<bool>("next(sandbox) == nil")) << "the sandbox is emptied, not replaced";
    EXPECT_TRUE(eval<bool>("package.loaded.box == nil and x == nil and seenAtUnload == nil"));
    ASSERT_TRUE(module->load());
    EXPECT_TRUE(eval<bool>("rawequal(sandbox, package.loaded.box) and rawget(sandbox, 'x') == 41"));
}

TEST_F(ModuleTest, PackageLoadedHoldsTheModuleTableWhileLoaded)
{
    writeScript("/plain/plain.lua", "plainValue = 7\n");
    writeScript("/broken/broken.lua", "error('broken on purpose')\n");
    const auto plain = discover("/plain/plain.cvmod", "Module\n  name: plain\n  scripts: [plain]\n");
    const auto broken = discover("/broken/broken.cvmod", "Module\n  name: broken\n  scripts: [broken]\n");
    ASSERT_TRUE(plain && broken);

    // Even a module without a sandbox gets a table in package.loaded, so that require with its
    // name succeeds. Its scripts still write to the program's globals, not to that table.
    ASSERT_TRUE(plain->load());
    EXPECT_TRUE(
        eval<bool>("type(package.loaded.plain) == 'table' and rawequal(require('plain'), package.loaded.plain)"));
    EXPECT_EQ(eval<int>("plainValue"), 7);
    plain->unload();
    EXPECT_TRUE(eval<bool>("package.loaded.plain == nil"));
    EXPECT_EQ(eval<int>("plainValue"), 7) << "a module that is not sandboxed leaves its globals behind";

    EXPECT_FALSE(broken->load());
    EXPECT_TRUE(eval<bool>("package.loaded.broken == nil"));

    // A script that took the package table away does not break loading.
    run("package = nil");
    // The module was unloaded above, so this goes through a full load instead of returning early,
    // and it has to manage without package.loaded.
    EXPECT_TRUE(plain->load());
}

TEST_F(ModuleTest, FailingScriptsFailTheLoad)
{
    struct Case
    {
        const char* what;
        const char* script;
        const char* message;
    };
    // A null script stands for a file that does not exist. The messages are fragments, looked for
    // at least once, because a Lua error may be logged by itself and again with the failed load.
    const Case cases[] = {
        {"runtime error", "error('script broke')", "script broke"},
        {"syntax error", "this is not lua", "'=' expected"},
        {"missing file", nullptr, "unable to open file '/failing/script.lua'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the descriptor would be merged into the module left by the previous case.
        g_modules.clear();
        writeScript("/failing/failing.cvmod", "Module\n  name: failing\n  sandboxed: true\n  scripts: [script]\n");
        // The script of the previous case must be gone, or the missing file case would find it.
        // Removing a file that does not exist just returns false, so the first round is fine. The
        // path is a real one below the work directory, not a mounted one.
        std::filesystem::remove(m_dir / "failing/script.lua");
        if (c.script)
            writeScript("/failing/script.lua", c.script);
        const auto module = g_modules.discoverModule("/failing/failing.cvmod");
        ASSERT_TRUE(module);

        testsupport::LogWatch log;
        EXPECT_FALSE(module->load());
        EXPECT_FALSE(module->isLoaded());
        EXPECT_FALSE(g_modules.getCurrentModule());
        EXPECT_EQ(log.count("Unable to load module 'failing': "), 1);
        EXPECT_GE(log.count(c.message), 1);
        // The program's globals are the globals again.
        run("leaked = true");
        // Shows that a sandboxed load which failed halfway did not leave its sandbox as the global
        // environment. The value is then set back to nil so that it cannot satisfy this check in
        // the next case.
        EXPECT_TRUE(eval<bool>("rawget(_G, 'leaked') == true"));
        run("leaked = nil");
    }
}

namespace {

// A download store failing with an exception of its own kind, as a store whose
// lock cannot be taken would: no script error, and no stdext::exception.
class BrokenDownloadStore final : public RegisteredDownloadStore
{
public:
    std::shared_ptr<const std::string> findDownload(std::string_view) override
    {
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    }
};

} // namespace

TEST_F(ModuleTest, ALoadEndedByAnyExceptionPutsEverythingBack)
{
    writeTracingScript("/downloads/fetched.lua", "fetched");
    // Loading outer first loads inner, so the exception is thrown while both loads are running,
    // each with a sandbox in place, and has to undo both on its way out.
    const auto inner =
        discover("/inner/inner.cvmod", "Module\n  name: inner\n  sandboxed: true\n  scripts: [/downloads/fetched]\n");
    const auto outer = discover("/outer/outer.cvmod", "Module\n  name: outer\n  sandboxed: true\n"
                                                      "  dependencies: [inner]\n  scripts: [/downloads/fetched]\n");
    ASSERT_TRUE(inner && outer);
    {
        // The store is not passed to anything: it takes effect by existing. Leaving the block ends
        // that, so the later load reads the file written above.
        const BrokenDownloadStore broken;
        EXPECT_THROW(outer->load(), std::system_error);
    }

    EXPECT_FALSE(g_modules.getCurrentModule());
    EXPECT_FALSE(inner->isLoaded() || outer->isLoaded());
    EXPECT_TRUE(eval<bool>("package.loaded.inner == nil and package.loaded.outer == nil"));
    // The program's globals are the globals again.
    run("leaked = true");
    EXPECT_TRUE(eval<bool>("rawget(_G, 'leaked') == true"));
    run("leaked = nil");
    // Neither load is still taken as running.
    EXPECT_TRUE(outer->load());
    EXPECT_TRUE(inner->isLoaded());
    // Both modules list the same script and it runs once for each, inner first. The marks arrive
    // in the program's table although both modules are sandboxed, since adding an element to trace
    // changes the existing table and assigns no global.
    EXPECT_EQ(trace(), "fetched,fetched");
}

TEST_F(ModuleTest, DevicesDecideWhereAModuleLoads)
{
    struct Case
    {
        const char* devices;
        Device device;
        bool loads;
    };
    // An entry is a device type, optionally followed by a system: mobile:android admits Android
    // but not iOS, and plain desktop admits any system. A third part makes no difference. Entries
    // that name no known type, such as dekstop or a lone colon, do not keep the module from
    // loading, and neither does an empty list.
    const Case cases[] = {
        {"[desktop, mobile:android]", {DeviceDesktop, OsWindows}, true},
        {"[desktop, mobile:android]", {DeviceMobile, OsAndroid}, true},
        {"[desktop, mobile:android]", {DeviceMobile, OsIOS}, false},
        {"[desktop:macos]", {DeviceDesktop, OsLinux}, false},
        {"[mobile:linux:extra]", {DeviceMobile, OsLinux}, true},
        {"[dekstop]", {DeviceConsole, OsLinux}, true},
        {"[\":\"]", {DeviceConsole, OsIOS}, true},
        {"[]", {DeviceBrowser, OsMacOS}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.devices);
        g_modules.clear();
        run("trace = {}");
        writeTracingScript("/dev/dev.lua", "ran");
        const auto module = discover(
            "/dev/dev.cvmod", std::string("Module\n  name: dev\n  scripts: [dev]\n  devices: ") + c.devices + "\n");
        ASSERT_TRUE(module);
        // Set after the discovery, so the list is weighed against the device in use at load time.
        // Callers cannot tell from the result of load whether the module runs here; they have to
        // ask isLoaded.
        g_platform.setDevice(c.device);
        EXPECT_TRUE(module->load()) << "a module for other devices still reports success";
        EXPECT_EQ(module->isLoaded(), c.loads);
        EXPECT_EQ(trace(), c.loads ? "ran" : "");
        EXPECT_EQ(eval<bool>("package.loaded.dev ~= nil"), c.loads);
        module->unload();
    }
}

TEST_F(ModuleTest, DisabledModuleReportsSuccessWithoutLoading)
{
    writeTracingScript("/off/off.lua", "off");
    const auto module = discover("/off/off.cvmod", "Module\n  name: off\n  enabled: false\n  scripts: [off]\n");
    ASSERT_TRUE(module);
    // As on an unsuitable device, true means that nothing went wrong, not that the module is
    // loaded.
    EXPECT_TRUE(module->load());
    EXPECT_FALSE(module->isLoaded());
    EXPECT_EQ(trace(), "");
    EXPECT_TRUE(eval<bool>("package.loaded.off == nil"));
}

TEST_F(ModuleTest, DependencyFailuresFailTheDependent)
{
    struct Described
    {
        const char* name;
        const char* body;
    };
    struct Case
    {
        const char* what;
        std::vector<Described> modules;
        const char* message;
    };
    // A disabled module or one for other devices reports success when loaded directly, but fails
    // whatever depends on it. A cycle is reported by the module that starts it, with the whole
    // path. In "cycle further down" the module a stands outside the cycle b -> c -> b, so it
    // merely reports that b has failed.
    const std::vector<Case> cases = {
        {"itself", {{"a", "  dependencies: [a]\n"}}, "cannot depend on itself"},
        {"missing", {{"a", "  dependencies: [ghost]\n"}}, "dependency 'ghost' was not found"},
        {"two-module cycle",
         {{"a", "  dependencies: [b]\n"}, {"b", "  dependencies: [a]\n"}},
         "dependency 'b' is recursively depending on itself (a -> b -> a)"},
        {"longer cycle",
         {{"a", "  dependencies: [b]\n"}, {"b", "  dependencies: [c]\n"}, {"c", "  dependencies: [a]\n"}},
         "dependency 'b' is recursively depending on itself (a -> b -> c -> a)"},
        {"cycle further down",
         {{"a", "  dependencies: [b]\n"}, {"b", "  dependencies: [c]\n"}, {"c", "  dependencies: [b]\n"}},
         "dependency 'b' has failed to load"},
        {"disabled", {{"a", "  dependencies: [off]\n"}, {"off", "  enabled: false\n"}}, "dependency 'off' is disabled"},
        {"other device",
         {{"a", "  dependencies: [phone]\n"}, {"phone", "  devices: [mobile]\n"}},
         "dependency 'phone' does not run on this device"},
        {"failing",
         {{"a", "  dependencies: [bad]\n"}, {"bad", "  @onLoad: error('bad dependency')\n"}},
         "dependency 'bad' has failed to load"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_modules.clear();
        // Dependents come before their dependencies in these lists, so all modules of a case have
        // to be described before the first load.
        for (const auto& described : c.modules) {
            const std::string name = described.name;
            ASSERT_TRUE(discover("/deps/" + name + ".cvmod", "Module\n  name: " + name + "\n" + described.body));
        }
        testsupport::LogWatch log;
        EXPECT_FALSE(g_modules.getModule("a")->load());
        EXPECT_EQ(log.count(std::string("Unable to load module 'a': ") + c.message), 1);
        // A failure must not leave part of the chain loaded, so the dependencies are checked along
        // with the module a itself.
        for (const auto& module : g_modules.getModules())
            EXPECT_FALSE(module->isLoaded()) << module->getName();
        EXPECT_TRUE(eval<bool>("package.loaded.a == nil"));
    }
}

TEST_F(ModuleTest, CycleBelowTheLoadingModuleIsNamed)
{
    ASSERT_TRUE(discover("/deps/a.cvmod", "Module\n  name: a\n  dependencies: [b]\n"));
    ASSERT_TRUE(discover("/deps/b.cvmod", "Module\n  name: b\n  dependencies: [c]\n"));
    ASSERT_TRUE(discover("/deps/c.cvmod", "Module\n  name: c\n  dependencies: [b]\n"));
    testsupport::LogWatch log;
    // The load of a moves on to b, and b finds the cycle among its own dependencies. The path
    // therefore starts at b and leaves out a, which is not part of it.
    EXPECT_FALSE(g_modules.getModule("a")->load());
    EXPECT_EQ(log.count("Unable to load module 'b': dependency 'c' is recursively depending on itself (b -> c -> b)"),
              1);
}

TEST_F(ModuleTest, DependenciesLoadFirstWhileEachModuleIsCurrent)
{
    // Lets a script record which module is current while it runs. The mark "a:a" shows that a is
    // current again after its dependency b has been loaded in between.
    g_lua.bindGlobalFunction("currentModuleName", [] {
        const auto module = g_modules.getCurrentModule();
        return module ? module->getName() : std::string("none");
    });
    writeScript("/a/a.lua", "trace[#trace + 1] = 'a:' .. currentModuleName()\n");
    writeScript("/b/b.lua", "trace[#trace + 1] = 'b:' .. currentModuleName()\n");
    writeScript("/c/c.lua", "trace[#trace + 1] = 'c:' .. currentModuleName()\n");
    ASSERT_TRUE(discover("/a/a.cvmod", "Module\n  name: a\n  dependencies: [b]\n  scripts: [a]\n"));
    ASSERT_TRUE(discover("/b/b.cvmod", "Module\n  name: b\n  scripts: [b]\n"));
    ASSERT_TRUE(discover("/c/c.cvmod", "Module\n  name: c\n  dependencies: [b]\n  scripts: [c]\n"));

    EXPECT_TRUE(g_modules.getModule("a")->load());
    // The dependency b is loaded already, so its script does not run again and the trace gains
    // just "c:c".
    EXPECT_TRUE(g_modules.getModule("c")->load());
    EXPECT_EQ(trace(), "b:b,a:a,c:c");
    EXPECT_FALSE(g_modules.getCurrentModule());
    // Discovery order was a, b, c and loading order b, a, c. The list now runs from the latest
    // loaded to the earliest, which puts dependents ahead of what they depend on.
    EXPECT_EQ(names(g_modules.getModules()), (std::vector<std::string>{"c", "a", "b"}));
}

TEST_F(ModuleTest, LoadLaterModulesFollowTheLoad)
{
    writeTracingScript("/a/a.lua", "a");
    writeTracingScript("/later/later.lua", "later");
    // A name in load-later that cannot be found is logged and skipped, whereas an unknown
    // dependency makes the load fail.
    ASSERT_TRUE(discover("/a/a.cvmod", "Module\n  name: a\n  scripts: [a]\n  load-later: [later, ghost]\n"));
    ASSERT_TRUE(discover("/later/later.cvmod", "Module\n  name: later\n  scripts: [later]\n"));

    testsupport::LogWatch log;
    EXPECT_TRUE(g_modules.getModule("a")->load());
    EXPECT_TRUE(g_modules.getModule("later")->isLoaded());
    EXPECT_EQ(trace(), "a,later");
    EXPECT_EQ(log.count("Unable to find module 'ghost' required by 'a'"), 1);
}

TEST_F(ModuleTest, ALoadLeadingBackToItsModuleRunsTheScriptsOnce)
{
    writeTracingScript("/a/a.lua", "a");
    writeTracingScript("/b/b.lua", "b");
    ASSERT_TRUE(discover("/a/a.cvmod", "Module\n  name: a\n  dependencies: [b]\n  scripts: [a]\n"));
    // Loading a starts b as its dependency, and b then asks for a, which is still loading. That
    // inner request is refused with a log line, b completes, and a goes on to its script, giving
    // "b,a".
    ASSERT_TRUE(discover("/b/b.cvmod", "Module\n  name: b\n  scripts: [b]\n  load-later: [a]\n"));

    testsupport::LogWatch log;
    EXPECT_TRUE(g_modules.getModule("a")->load());
    EXPECT_EQ(trace(), "b,a");
    EXPECT_TRUE(g_modules.getModule("a")->isLoaded());
    EXPECT_EQ(log.count("Unable to load module 'a': its load is already running"), 1);
}

// A script may describe its module again while that module loads (a
// discovery of all modules started from a script): the load goes on with the
// lists and the sandbox setting it started with.
TEST_F(ModuleTest, DescribingAModuleAgainWhileItLoadsIsSafe)
{
    // The second description arrives at three moments of one load: while the dependency d loads,
    // from the second of the module's own scripts, and while the load-later module l loads.
    g_lua.bindGlobalFunction("rediscover", [](const std::string& path) { g_modules.discoverModule(path); });
    const std::string rediscoverA = "rediscover('/a/again.cvmod')\n";
    writeTracingScript("/d/d.lua", "d");
    writeScript("/d/more.lua", rediscoverA);
    writeTracingScript("/a/one.lua", "one");
    writeScript("/a/two.lua", "trace[#trace + 1] = 'two'\n" + rediscoverA);
    writeTracingScript("/a/three.lua", "three");
    writeTracingScript("/l/l.lua", "l");
    writeScript("/l/more.lua", rediscoverA);
    // Written but not discovered here, so it is first read by a running script. It turns the
    // sandbox off; a load that looked at the setting again at its end could miss that it has an
    // environment to restore.
    writeScript("/a/again.cvmod", "Module\n  name: a\n  sandboxed: false\n");
    ASSERT_TRUE(discover("/d/d.cvmod", "Module\n  name: d\n  scripts: [d, more]\n"));
    ASSERT_TRUE(discover("/l/l.cvmod", "Module\n  name: l\n  scripts: [l, more]\n"));
    ASSERT_TRUE(discover("/a/a.cvmod", "Module\n  name: a\n  dependencies: [d]\n  scripts: [one, two, three]\n"
                                       "  load-later: [l]\n  sandboxed: true\n"));

    EXPECT_TRUE(g_modules.getModule("a")->load());
    EXPECT_EQ(trace(), "d,one,two,three,l");
    EXPECT_TRUE(g_modules.getModule("a")->isLoaded());
    EXPECT_TRUE(g_modules.getModule("l")->isLoaded());

    // The program's globals are back in place for what runs next.
    run("afterwards = true");
    // Reads the value from the global environment's own table, not through whatever environment is
    // in place. The table and the value are both left on the stack, hence the pop of two.
    g_lua.getRef(g_lua.getGlobalEnvironment());
    g_lua.getField("afterwards");
    EXPECT_TRUE(g_lua.toBoolean());
    g_lua.pop(2);
}

TEST_F(ModuleTest, DependencyQueries)
{
    const auto a = discover("/q/a.cvmod", "Module\n  name: a\n  dependencies: [b]\n");
    const auto b = discover("/q/b.cvmod", "Module\n  name: b\n  dependencies: [c, unknown]\n");
    const auto c = discover("/q/c.cvmod", "Module\n  name: c\n  dependencies: [b]\n");
    ASSERT_TRUE(a && b && c);
    // Without the second argument the direct dependencies are searched; with true the search
    // follows a to b to c. It works on names, so unknown is found although no such module is
    // described.
    EXPECT_TRUE(a->hasDependency("b"));
    EXPECT_FALSE(a->hasDependency("c"));
    EXPECT_TRUE(a->hasDependency("c", true));
    EXPECT_TRUE(a->hasDependency("unknown", true));
    // The b <-> c cycle does not keep the search going.
    EXPECT_FALSE(a->hasDependency("nowhere", true));

    const auto user = discover("/q/user.cvmod", "Module\n  name: user\n  dependencies: [lib]\n");
    const auto lib = discover("/q/lib.cvmod", "Module\n  name: lib\n");
    const auto fixed = discover("/q/fixed.cvmod", "Module\n  name: fixed\n  reloadable: false\n");
    ASSERT_TRUE(user && lib && fixed);
    EXPECT_FALSE(lib->isDependent()) << "only loaded modules count";
    // A module that is not loaded cannot be unloaded, but it may be reloaded as long as it is
    // reloadable and no loaded module depends on it.
    EXPECT_FALSE(lib->canUnload());
    EXPECT_TRUE(lib->canReload());
    // This loads lib as well. From here on lib is held by a loaded dependent, which rules out both
    // unloading and reloading it, while user has no dependents and stays free.
    ASSERT_TRUE(user->load());
    ASSERT_TRUE(fixed->load());
    EXPECT_TRUE(lib->isDependent());
    EXPECT_FALSE(lib->canUnload());
    EXPECT_FALSE(lib->canReload());
    EXPECT_TRUE(user->canUnload());
    // Being marked as not reloadable also forbids unloading, even with nothing depending on the
    // module.
    EXPECT_FALSE(fixed->canUnload());
    EXPECT_FALSE(fixed->canReload());
}

TEST_F(ModuleTest, ModulesReachScriptsAsObjects)
{
    g_lua.registerClass<Module>();
    g_lua.bindClassMemberFunction<Module>("getName", &Module::getName);
    // getSandbox takes the Lua interface and puts its result on the stack itself, so it is
    // registered through bind_mem_fun, unlike getName, whose returned string is converted for the
    // script.
    g_lua.registerClassMemberFunction<Module>("getSandbox", luabinder::bind_mem_fun<Module>(&Module::getSandbox));
    g_lua.registerSingletonClass("g_modules");
    g_lua.bindSingletonFunction("g_modules", "getModules", &ModuleManager::getModules, &g_modules);
    ASSERT_TRUE(discover("/one/one.cvmod", "Module\n  name: one\n"));
    ASSERT_TRUE(discover("/two/two.cvmod", "Module\n  name: two\n"));

    run("modules = g_modules.getModules()");
    // The manager's list arrives as a Lua array counted from 1, in discovery order, giving
    // "2:one,two".
    EXPECT_EQ(eval<std::string>("#modules .. ':' .. modules[1]:getName() .. ',' .. modules[2]:getName()"), "2:one,two");
    // The modules were never loaded, yet each has its own table already and hands out the same one
    // on every request.
    EXPECT_TRUE(eval<bool>("type(modules[1]:getSandbox()) == 'table' and "
                           "rawequal(modules[1]:getSandbox(), modules[1]:getSandbox()) and "
                           "not rawequal(modules[1]:getSandbox(), modules[2]:getSandbox())"));
    // Drops the script's references to the modules before the fixture clears the manager.
    run("modules = nil");
}
