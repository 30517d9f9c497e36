// Scripts that call every bound name at least once (the targeted tests of the
// other files call the rest), and a check that no bound name is left
// uncalled by the scripts of these tests.

#include <gtest/gtest.h>

#include <filesystem>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "api/api_test_support.h"
#include "api/framework_names_list.h"
#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/seams/fatal_error_display.h"
#include "core/settings/config_manager.h"
#include "graphics/graphics.h"
#include "graphics/mouse.h"
#include "graphics/platform_window.h"
#include "graphics/shader_manager.h"
#include "script/module_manager.h"

namespace {

namespace fs = std::filesystem;
using testsupport::evalBool;
using testsupport::evalString;

// The build passes the path of the names list as a macro; the Lua scripts and the neighbouring
// test directories are found relative to it.
const fs::path kTestDir = fs::path(FRAMEWORK_NAMES_FILE).parent_path();

// Gives the path exactly one added slash when it ends in none, so that a script can append a file
// name directly: "/tmp/w" becomes "/tmp/w/", while "/tmp/w/" stays as it is.
std::string slashed(const fs::path& path)
{
    std::string text = path.string();
    return text.ends_with('/') ? text : text + "/";
}

class EveryNameTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        // Has to run first: it makes the work and write directories and starts the Lua state used
        // below.
        ApiTest::SetUp();
        testsupport::writeFile(m_workDir / "notes.txt", "work notes");
        testsupport::writeFileMakingParents(m_workDir / "sub" / "a.txt", "a");
        m_extraDir = dir("extra");
        testsupport::writeFile(m_extraDir / "extra_only.txt", "extra");
        // The paths are pasted into Lua source between single quotes, so they must hold no quote
        // or backslash. EXTRA_DIR gets no trailing slash, unlike the other two.
        run("WORK_DIR = '" + slashed(m_workDir) + "' WRITE_DIR = '" + slashed(m_writeDir) + "' EXTRA_DIR = '" +
            m_extraDir.string() + "'");
    }

    void TearDown() override
    {
        // Events a script left queued run now, while the Lua state they may call into still
        // exists; the base TearDown stops it. The modules are unloaded before that for the same
        // reason.
        g_dispatcher.poll();
        g_modules.unloadModules();
        g_modules.clear();
        ApiTest::TearDown();
    }

    void runScript(const std::string& name) { run(testsupport::readFile(kTestDir / "lua" / name)); }

    fs::path m_extraDir;
};

TEST_F(EveryNameTest, SystemSingletons)
{
    testsupport::writeFile(m_writeDir / "api_user.cvml", "");
    // The fixture does not start the settings manager, so a test whose script needs it starts and
    // ends it around the script.
    g_configs.init();
    runScript("system.lua");
    g_configs.terminate();
}

TEST_F(EveryNameTest, ServiceSingletonsAndClasses)
{
    testsupport::writeFileMakingParents(m_workDir / "plain" / "plain.cvmod",
                                        "Module\n  name: plain\n  reloadable: true\n  autoload: true\n");
    testsupport::writeFileMakingParents(m_workDir / "extra" / "extra.cvmod", "Module\n  name: extra\n");
    g_resources.setUserDirOverride((m_extraDir / "user").string());
    run("USER_DIR = '" + (m_extraDir / "user").string() + "'");
    g_configs.init();
    runScript("services.lua");
    // g_resources outlives the test, so the override is set back before the next one begins.
    g_resources.setUserDirOverride("");
    // Runs the events still queued, so that both entries must stand in the script's table by the
    // next line, in this order.
    g_dispatcher.poll();
    EXPECT_EQ(evalString("table.concat(ran, ',')"), "scheduled,deferred");
    g_configs.terminate();
}

// Each name of the list, called in some script of these tests: a table's
// function as "g_table.name(", a method as ":name(" or "Class.name(", a
// global function as "name(". The names a test process cannot call stand
// in kUncallable, with the reason.
TEST_F(EveryNameTest, EveryBoundNameIsCalledByATest)
{
    // Entries are written as the table's name, a dot and the function's name. A global function
    // has an empty prefix and would be entered as ".name".
    const std::set<std::string> kUncallable = {
        "g_app.restart",  // starts the test program again
        "g_logger.fatal", // ends the process (a death test covers it)
        "g_app.exit",     // stops the application for every later test (the client test covers it)
    };
    // The widget classes are called by the widget tests.
    std::string scripts;
    // The search works on text, so a call inside a C++ string of a test counts like one in a Lua
    // script. This file is read too, but the names above have no "(" after them and so do not
    // match.
    for (const auto& dir : {kTestDir, kTestDir.parent_path() / "ui"}) {
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (entry.is_regular_file())
                scripts += testsupport::readFile(entry.path());
        }
    }
    // Its directory is not walked above, so this one file is added by hand.
    scripts += testsupport::readFile(kTestDir.parent_path() / "program" / "client_process_test.cpp");

    auto tables = testsupport::readList();
    for (auto& table : testsupport::readList(GAME_NAMES_FILE))
        tables.push_back(std::move(table));
    for (const auto& table : tables) {
        if (table.later)
            continue;
        const std::string prefix = table.kind == "functions" ? "" : table.name;
        for (const auto& name : table.names) {
            if (kUncallable.contains(prefix + "." + name))
                continue;
            // A method may be called on a variable of any name, so for a class ":name(" is enough,
            // whatever stands before the colon.
            bool called = false;
            // The character before the name must not be a letter, underscore, dot or colon, so
            // that a function "tr" is not found in "str(" or "g_table.tr(".
            if (table.kind == "functions")
                called = std::regex_search(scripts, std::regex("[^A-Za-z_.:]" + name + "\\("));
            else if (table.kind == "class")
                called = scripts.find(":" + name + "(") != std::string::npos ||
                         scripts.find(prefix + "." + name + "(") != std::string::npos;
            else
                called = scripts.find(prefix + "." + name + "(") != std::string::npos;
            // An EXPECT rather than an ASSERT, so that one run reports all the uncalled names.
            EXPECT_TRUE(called) << prefix << (prefix.empty() ? "" : ".") << name << " is called by no test";
        }
    }
}

TEST_F(EveryNameTest, FatalLogEndsTheProcess)
{
    // The block runs in a child process, whose error output must match the pattern. The display is
    // therefore replaced in the child only, and it is static so that it lasts until that process
    // ends.
    EXPECT_DEATH(
        {
            static testsupport::FatalToStderr display;
            g_fatalErrorDisplay = &display;
            run("g_logger.fatal('api fatal line')");
        },
        "fatal: .*api fatal line");
}

class EveryNameDisplayTest : public EveryNameTest
{
protected:
    void SetUp() override
    {
        EveryNameTest::SetUp();
        // A failed ASSERT leaves SetUp early, yet TearDown still runs; that is why it asks whether
        // the graphics device is loaded.
        ASSERT_TRUE(testsupport::startGraphics());
        // The images are drawn by ImageMagick's convert, which has to be installed at this path.
        ASSERT_TRUE(testsupport::runProgram(
            {"/usr/bin/convert", "-size", "32x32", "xc:red", (m_workDir / "cursor.png").string()}));
        ASSERT_TRUE(testsupport::runProgram(
            {"/usr/bin/convert", "-size", "16x16", "xc:blue", (m_workDir / "tile.png").string()}));
        testsupport::writeFile(m_workDir / "cursors.cvml",
                               "Cursors\n  default\n    image: cursor.png\n    hot-spot: 0 0\n");
        testsupport::writeFile(m_workDir / "tint.frag", "void main() { gl_FragColor = vec4(0.5); }\n");
        // copy_file throws when the DejaVu font is not installed, which fails the test before its
        // body runs.
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", m_workDir / "DejaVuSans.ttf",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    void TearDown() override
    {
        // Queued work runs first, then shaders and cursors are released while the graphics device
        // still exists. The second poll runs what these steps queued themselves, before the base
        // fixture stops the Lua state.
        g_mainDispatcher.poll();
        g_shaders.clear();
        g_mouse.terminate();
        if (g_graphics.isLoaded())
            g_graphics.terminate();
        g_mainDispatcher.poll();
        EveryNameTest::TearDown();
    }
};

TEST_F(EveryNameDisplayTest, WindowAndGraphicsSingletons)
{
    runScript("display.lua");
    // Runs what the script queued for the main dispatcher before the checks below read the
    // results.
    g_mainDispatcher.poll();
    // The script leaves the window shown; the server reports it a little later.
    for (int i = 0; i < 300 && !evalBool("g_window.isVisible()"); ++i) {
        // Window events arrive only through polling. 300 rounds of 10 ms wait about 3 seconds at
        // most, and the loop ends as soon as the window is visible.
        run("g_window.poll()");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(evalBool("g_window.isVisible()"));
    // From here the checks read state that the script left in the C++ singletons, not values it
    // returned.
    EXPECT_NE(g_shaders.getShader("api_file"), nullptr);
    EXPECT_NE(g_shaders.getShader("api_code"), nullptr);
    EXPECT_EQ(g_window.getMinimumSize(), Size(100, 80));
    // g_app lives on after the test, so these values are the ones later tests in the same process
    // start with.
    g_app.setDrawEffectOnTop(false);
    g_app.optimize(true);
    g_app.forceEffectOptimization(true);
    g_app.setCreatureInformationScale(1);
    g_app.setAnimatedTextScale(1);
    g_app.setStaticTextScale(1);
}

} // namespace
