#pragma once

// What the scripting tests share: a fresh real Lua state per test, with a
// check that the test leaves the stack as it found it, and a temporary work
// directory mounted at the root of the virtual file system.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/application.h"
#include "core/test_support.h"
#include "script/lua_interface.h"

namespace testsupport {

// Runs a chunk of Lua, failing the test on any error.
inline void runLua(std::string_view code)
{
    try {
        g_lua.runBuffer(code, "test chunk");
    } catch (const std::exception& e) {
        ADD_FAILURE() << "Lua failed: " << e.what() << "\nin:\n" << code;
    }
}

// A fresh engine for every test: init before, terminate after. The calling
// thread is the logic thread. Each test must leave the stack top as it found
// it; the fixture checks that before closing the state.
class LuaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_luaThreadId = stdext::getThreadId();
        g_lua.init();
        m_top = g_lua.getTop();
    }

    void TearDown() override
    {
        EXPECT_EQ(g_lua.getTop(), m_top) << "the test left values on the Lua stack";
        g_lua.terminate();
        g_luaThreadId = stdext::kNoThreadId;
    }

    // Runs a chunk of Lua, failing the test on any error.
    static void run(std::string_view code) { runLua(code); }

    // The value of a Lua expression, converted and popped.
    template<typename T>
    static T eval(std::string_view expression)
    {
        g_lua.evaluateExpression(expression);
        return g_lua.polymorphicPop<T>();
    }

private:
    int m_top = 0;
};

// The engine plus a temporary work directory mounted at the root of the
// virtual file system (also its write directory) for the test's duration.
class LuaFileTest : public PhysFsDirTest
{
protected:
    LuaFileTest() : PhysFsDirTest("lua-files") {}

    void SetUp() override
    {
        PhysFsDirTest::SetUp();
        g_luaThreadId = stdext::getThreadId();
        g_lua.init();
        m_top = g_lua.getTop();
    }

    void TearDown() override
    {
        EXPECT_EQ(g_lua.getTop(), m_top) << "the test left values on the Lua stack";
        g_lua.terminate();
        g_luaThreadId = stdext::kNoThreadId;
        PhysFsDirTest::TearDown();
    }

    static void run(std::string_view code) { runLua(code); }

    // Writes a file of the work directory, by its virtual path ("/mods/a.lua").
    void writeScript(std::string_view virtualPath, std::string_view text)
    {
        writeFileMakingParents(m_dir / std::string(virtualPath.substr(virtualPath.starts_with('/') ? 1 : 0)), text);
    }

private:
    int m_top = 0;
};

} // namespace testsupport
