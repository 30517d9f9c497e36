#pragma once

// What the script API tests share: a real Lua state with the framework's
// tables registered, over a running virtual file system whose work and write
// directories are temporary directories of the test.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "api/framework/framework_bindings.h"
#include "core/app/application.h"
#include "core/app/logger.h"
#include "core/app/thread_pool.h"
#include "core/resources/resource_manager_fixture.h"
#include "graphics/graphics.h"
#include "graphics/platform_window.h"
#include "script/lua_test_support.h"

namespace testsupport {

// Opens the test window, once a process, and starts the graphics device on
// it; whether the device is up.
inline bool startGraphics()
{
    static bool windowMade = false;
    if (!windowMade) {
        g_window.init();
        windowMade = true;
    }
    g_graphics.init();
    return g_graphics.isLoaded();
}

class ApiTest : public ResourceManagerTest, protected LuaCode
{
protected:
    void SetUp() override
    {
        ResourceManagerTest::SetUp();
        m_workDir = dir("work");
        m_writeDir = dir("write");
        discoverWorkDirIn(m_workDir);
        ASSERT_TRUE(g_resources.setWriteDir(m_writeDir.string()));
        ASSERT_TRUE(g_resources.addSearchPath(m_workDir.string()));
        m_engine.start();
        api::registerFrameworkFunctions();
    }

    void TearDown() override
    {
        // As at the application's end: what is still on the worker pool
        // (streamed sound loads, screenshots, settings saves) goes through the
        // file system and the scripts' names, so it finishes before they go.
        if (g_asyncDispatcher)
            g_asyncDispatcher->wait();
        g_logger.setOnLog(nullptr);
        m_engine.stop();
        ResourceManagerTest::TearDown();
    }

    // The error text of a chunk that must fail; a test failure when it runs.
    static std::string luaError(std::string_view code)
    {
        try {
            g_lua.runBuffer(code, "test chunk");
        } catch (const std::exception& error) {
            return error.what();
        }
        ADD_FAILURE() << "the chunk ran without an error:\n" << code;
        return {};
    }

    std::filesystem::path m_workDir;
    std::filesystem::path m_writeDir;

private:
    LuaEngineSession m_engine;
};

} // namespace testsupport
