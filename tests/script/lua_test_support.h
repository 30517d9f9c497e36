#pragma once

// What the scripting tests share: a fresh real Lua state per test, with a
// check that the test leaves the stack as it found it, a temporary work
// directory mounted at the root of the virtual file system, expression
// helpers, the stock interpreter as the reference for number texts, and a
// canonical description of Lua values.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/application.h"
#include "core/app/seams/fatal_error_display.h"
#include "core/test_support.h"
#include "script/lua_interface.h"

extern char** environ;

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

// The value of a Lua expression, converted and popped.
template<typename T>
T evalLua(std::string_view expression)
{
    g_lua.evaluateExpression(expression);
    return g_lua.polymorphicPop<T>();
}

// The Lua truth of an expression.
inline bool evalBool(std::string_view expression)
{
    return evalLua<bool>(expression);
}

// An expression that must give a number, as an int.
inline int evalInt(std::string_view expression)
{
    return evalLua<int>(expression);
}

// The text of an expression: "" for values that are neither strings nor numbers.
inline std::string evalString(std::string_view expression)
{
    return evalLua<std::string>(expression);
}

// What the stock interpreter writes for io.write(tostring(<expression>)): the
// reference for Lua's number-to-text forms. A test failure when it cannot run.
inline std::string luaNumberText(std::string_view expression)
{
    const auto text =
        testsupport::runProgram({"/usr/bin/lua5.1", "-e", "io.write(tostring(" + std::string(expression) + "))"});
    if (!text) {
        ADD_FAILURE() << "the Lua interpreter failed on " << expression;
        return {};
    }
    return *text;
}

// Defines describe(v): a canonical text of any Lua value, table keys sorted,
// strings quoted, number keys in brackets (so {[1]=...} and a string key "1"
// differ), and objects by the name they were given in objectNames.
constexpr std::string_view kDescribeLua = R"lua(
objectNames = {}
function describe(v)
    if type(v) == 'string' then return string.format('%q', v) end
    if type(v) == 'userdata' then
        for name, object in pairs(objectNames) do
            if object == v then return name end
        end
        return 'userdata'
    end
    if type(v) ~= 'table' then return tostring(v) end
    local keys = {}
    for k in pairs(v) do keys[#keys + 1] = k end
    table.sort(keys, function(a, b)
        if type(a) ~= type(b) then return type(a) < type(b) end
        return a < b
    end)
    local parts = {}
    for _, k in ipairs(keys) do
        local name = type(k) == 'string' and k or ('[' .. describe(k) .. ']')
        parts[#parts + 1] = name .. '=' .. describe(v[k])
    end
    return '{' .. table.concat(parts, ',') .. '}'
end
)lua";

// Records the events raised on Lua targets, in the order they are raised, as
// "label.onName(args)" with each argument described by describe() (objects
// by the name they were given in objectNames). A handler already in place,
// or set later, still runs after the record: the recorder sits in front of
// the handler chain, never in place of it. A table of handlers (several
// connected ones) is called as native code calls it: in turn until one
// returns true.
//
// A table (g_game) is recorded whole: every field whose name starts with "on"
// is called through the recorder. An object's events are recorded by name.
constexpr std::string_view kEventRecorderLua = R"lua(
recordedEvents = {}
local function note(label, name, ...)
    local args = {}
    for i = 1, select('#', ...) do args[i] = describe((select(i, ...))) end
    recordedEvents[#recordedEvents + 1] = label .. '.' .. name .. '(' .. table.concat(args, ', ') .. ')'
end
local function isEvent(key) return type(key) == 'string' and key:sub(1, 2) == 'on' end
-- A handler is a function, or a table of them (connected handlers) called in
-- turn until one returns true, as native code calls them.
local function callHandler(handler, ...)
    if type(handler) ~= 'table' then return handler(...) end
    local list = {}
    for _, each in pairs(handler) do list[#list + 1] = each end
    for _, each in ipairs(list) do
        if each(...) then return true end
    end
    return false
end
function recordTable(target, label)
    local handlers = {}
    for key, value in pairs(target) do
        if isEvent(key) then handlers[key] = value end
    end
    for key in pairs(handlers) do rawset(target, key, nil) end
    setmetatable(target, {
        __index = function(_, key)
            if not isEvent(key) then return nil end
            return function(...)
                note(label, key, ...)
                if handlers[key] then return callHandler(handlers[key], ...) end
            end
        end,
        __newindex = function(t, key, value)
            if isEvent(key) then handlers[key] = value else rawset(t, key, value) end
        end,
    })
end
function recordFields(target, label, names)
    for _, name in ipairs(names) do
        local handler = target[name]
        target[name] = function(...)
            note(label, name, select(2, ...))
            if handler then return callHandler(handler, ...) end
        end
    end
end
)lua";

// The Lua side of the recorder, on the current state (start it after the
// state is up).
class EventRecorder
{
public:
    void start()
    {
        runLua(kDescribeLua);
        runLua(kEventRecorderLua);
    }

    // Every "on" field of the table of the Lua expression.
    void record(std::string_view table, std::string_view label)
    {
        runLua("recordTable(" + std::string(table) + ", '" + std::string(label) + "')");
    }

    // The named events of an object (a Lua expression); the object itself is
    // left out of the recorded arguments.
    void recordObject(std::string_view object, std::string_view label, const std::vector<std::string>& names)
    {
        std::string list;
        for (const auto& name : names)
            list += (list.empty() ? "'" : ", '") + name + "'";
        runLua("recordFields(" + std::string(object) + ", '" + std::string(label) + "', {" + list + "})");
    }

    std::vector<std::string> events() const
    {
        std::vector<std::string> list;
        const int count = evalInt("#recordedEvents");
        for (int i = 1; i <= count; ++i)
            list.push_back(evalString("recordedEvents[" + std::to_string(i) + "]"));
        return list;
    }

    void clear() { runLua("recordedEvents = {}"); }
};

// Prints the fatal message where a death test reads it.
class FatalToStderr : public FatalErrorDisplay
{
public:
    void displayFatalError(std::string_view message) override
    {
        std::fprintf(stderr, "fatal: %.*s\n", int(message.size()), message.data());
        std::fflush(stderr);
    }
};

// Starts the engine on the calling thread, which becomes the logic thread;
// at the end checks that the test left the stack top as it found it, then
// closes the state.
class LuaEngineSession
{
public:
    void start()
    {
        g_luaThreadId = stdext::getThreadId();
        g_lua.init();
        m_top = g_lua.getTop();
    }

    void stop()
    {
        EXPECT_EQ(g_lua.getTop(), m_top) << "the test left values on the Lua stack";
        g_lua.terminate();
        g_luaThreadId = stdext::kNoThreadId;
    }

private:
    int m_top = 0;
};

// Running Lua code from a test.
struct LuaCode
{
    // Runs a chunk of Lua, failing the test on any error.
    static void run(std::string_view code) { runLua(code); }

    // The value of a Lua expression, converted and popped.
    template<typename T>
    static T eval(std::string_view expression)
    {
        return evalLua<T>(expression);
    }
};

// A fresh engine for every test: init before, terminate after.
class LuaTest : public ::testing::Test, protected LuaCode
{
protected:
    void SetUp() override { m_engine.start(); }
    void TearDown() override { m_engine.stop(); }

private:
    LuaEngineSession m_engine;
};

// The engine with describe() defined, for the tests of value conversions;
// their fixtures start and stop it, and LuaValueTest does only that.
class LuaValues : protected LuaCode
{
protected:
    void startLuaValues()
    {
        m_engine.start();
        run(kDescribeLua);
    }

    void stopLuaValues() { m_engine.stop(); }

    static std::string describeExpression(std::string_view expression)
    {
        return evalString("describe(" + std::string(expression) + ")");
    }

    // Pushes the value (exactly one Lua value) and describes it.
    template<typename T>
    static std::string describePushed(const T& value)
    {
        const int top = g_lua.getTop();
        EXPECT_EQ(push_luavalue(value), 1);
        EXPECT_EQ(g_lua.getTop(), top + 1);
        g_lua.setGlobal("pushed");
        return describeExpression("pushed");
    }

    // Casts the value of a Lua expression; the cast must leave the stack as it was.
    template<typename T>
    static bool castExpression(std::string_view expression, T& out)
    {
        g_lua.evaluateExpression(expression);
        const int top = g_lua.getTop();
        const bool converted = luavalue_cast(-1, out);
        EXPECT_EQ(g_lua.getTop(), top) << "cast of " << expression << " changed the stack";
        g_lua.pop();
        return converted;
    }

private:
    LuaEngineSession m_engine;
};

class LuaValueTest : public ::testing::Test, protected LuaValues
{
protected:
    void SetUp() override { startLuaValues(); }
    void TearDown() override { stopLuaValues(); }
};

// The engine plus a temporary work directory mounted at the root of the
// virtual file system (also its write directory) for the test's duration.
class LuaFileTest : public PhysFsDirTest, protected LuaCode
{
protected:
    LuaFileTest() : PhysFsDirTest("lua-files") {}

    void SetUp() override
    {
        PhysFsDirTest::SetUp();
        m_engine.start();
    }

    void TearDown() override
    {
        m_engine.stop();
        PhysFsDirTest::TearDown();
    }

    // Writes a file of the work directory, by its virtual path ("/mods/a.lua").
    void writeScript(std::string_view virtualPath, std::string_view text)
    {
        writeFileMakingParents(m_dir / std::string(virtualPath.substr(virtualPath.starts_with('/') ? 1 : 0)), text);
    }

private:
    LuaEngineSession m_engine;
};

} // namespace testsupport
