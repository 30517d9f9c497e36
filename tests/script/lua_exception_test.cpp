/*
 * Checks the texts of the Lua exceptions and what building them does to the Lua stack. Two tests
 * walk a table of cases whose callables construct an exception inside the loop, so its effects
 * fall at a known moment. The others catch one through its base class and build some with no Lua
 * state. g_lua is shared by them all, so each test hands it back with a state running.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "script/lua_test_support.h"

namespace {

using testsupport::LuaTest;

class LuaExceptionTest : public LuaTest
{
};

TEST_F(LuaExceptionTest, TextsBeginWithLuaError)
{
    struct Case
    {
        const char* name;
        std::function<std::string()> make;
        // A traceback depends on the running state, so texts that carry one are compared only up
        // to its heading.
        std::string exactOrPrefix;
        bool exact;
        bool traceback;
    };
    const Case cases[] = {
        {"no traceback", [] { return std::string(LuaException("x", -1).what()); }, "LUA ERROR:\nx", true, false},
        {"traceback", [] { return std::string(LuaException("x", 0).what()); }, "LUA ERROR: x\nstack traceback:", false,
         true},
        {"cast", [] { return std::string(LuaBadValueCastException("table", "int").what()); },
         "LUA ERROR: attempt to cast a 'table' lua value to 'int'\nstack traceback:", false, true},
        {"arguments with counts", [] { return std::string(LuaBadNumberOfArgumentsException(2, 3).what()); },
         "LUA ERROR: attempt to call a function with wrong number of arguments (expected 2, but got 3)\n"
         "stack traceback:",
         false, true},
        {"arguments without counts", [] { return std::string(LuaBadNumberOfArgumentsException().what()); },
         "LUA ERROR: attempt to call a function with wrong number of arguments\nstack traceback:", false, true},
        {"one count only", [] { return std::string(LuaBadNumberOfArgumentsException(2).what()); },
         "LUA ERROR: attempt to call a function with wrong number of arguments\nstack traceback:", false, true},
    };
    for (const Case& c : cases) {
        const std::string text = c.make();
        if (c.exact)
            EXPECT_EQ(text, c.exactOrPrefix) << c.name;
        else
            EXPECT_TRUE(text.starts_with(c.exactOrPrefix)) << c.name << ": " << text;
        // Checked for both kinds, so a traceback that slips into the text built with level -1 is
        // noticed too.
        EXPECT_EQ(text.find("stack traceback:") != std::string::npos, c.traceback) << c.name;
    }
}

TEST_F(LuaExceptionTest, OnlyTheMessageConstructorEmptiesTheStack)
{
    struct Case
    {
        const char* name;
        std::function<void()> make;
        // What is left of the three values pushed before the exception is built: 0 if the
        // constructor clears the stack, 3 if it leaves it alone.
        int topAfter;
    };
    const Case cases[] = {
        {"message", [] { LuaException("x", -1); }, 0},
        {"message with traceback", [] { LuaException("x", 0); }, 0},
        {"cast", [] { LuaBadValueCastException("nil", "bool"); }, 3},
        {"arguments", [] { LuaBadNumberOfArgumentsException(1, 2); }, 3},
    };
    for (const Case& c : cases) {
        g_lua.pushInteger(1);
        g_lua.pushString("two");
        g_lua.newTable();
        c.make();
        EXPECT_EQ(g_lua.getTop(), c.topAfter) << c.name;
        // Removes whatever the constructor left, so the next case starts from an empty stack;
        // after the message cases this is pop(0).
        g_lua.pop(g_lua.getTop());
    }
}

TEST_F(LuaExceptionTest, ItIsAStdextExceptionWithItsOwnText)
{
    try {
        throw LuaException("caught as base", -1);
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "LUA ERROR:\ncaught as base");
    }
}

TEST_F(LuaExceptionTest, WithoutAStateTheMessageStandsAlone)
{
    g_lua.terminate();
    // Level 0 asks for a traceback, but without a state there is none to take and the text ends
    // after the message.
    EXPECT_STREQ(LuaException("x", 0).what(), "LUA ERROR: x");
    EXPECT_STREQ(LuaException("x", -1).what(), "LUA ERROR:\nx");
    // g_lua is global, so a state is made again before the fixture is torn down.
    g_lua.init();
}

} // namespace
