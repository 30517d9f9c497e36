/*
 * Builds the text of scripting errors. The public LuaException constructor first empties the Lua
 * stack, if there is a state and it runs on the Lua thread, and then formats the message. The
 * subclasses go through the default constructor, which leaves the stack as it is, and format their
 * own text.
 */
#include "script/lua_interface.h"

#include <fmt/format.h>

LuaException::LuaException(std::string_view error, int traceLevel) : stdext::exception(std::string_view())
{
    // Only the Lua thread may touch the stack; elsewhere there is none of ours.
    if (g_lua.getLuaState() && LuaInterface::isOnLuaThread())
        g_lua.pop(g_lua.getTop());
    generateLuaErrorMessage(error, traceLevel);
}

LuaException::LuaException() : stdext::exception(std::string_view()) {}

LuaException::~LuaException() = default;

void LuaException::generateLuaErrorMessage(std::string_view error, int traceLevel)
{
    if (traceLevel < 0)
        m_what = fmt::format("LUA ERROR:\n{}", error);
    else
        m_what = fmt::format("LUA ERROR: {}", g_lua.traceback(error, traceLevel));
}

LuaBadValueCastException::LuaBadValueCastException(std::string_view luaTypeName, std::string_view cppTypeName)
{
    generateLuaErrorMessage(fmt::format("attempt to cast a '{}' lua value to '{}'", luaTypeName, cppTypeName), 0);
}

LuaBadValueCastException::~LuaBadValueCastException() = default;

LuaBadNumberOfArgumentsException::LuaBadNumberOfArgumentsException(int expected, int got)
{
    std::string error = "attempt to call a function with wrong number of arguments";
    // The counts are added only when both are given: 2 and 3 append "(expected 2, but got 3)",
    // while a default of -1 leaves the general text.
    if (expected >= 0 && got >= 0)
        error = fmt::format("{} (expected {}, but got {})", error, expected, got);
    generateLuaErrorMessage(error, 1);
}

LuaBadNumberOfArgumentsException::~LuaBadNumberOfArgumentsException() = default;
