#pragma once

#include <string>
#include <string_view>

#include "core/stdext/exception.h"

// Errors of the scripting engine as they travel through native code. The text
// always begins with "LUA ERROR:"; built with a trace level of 0 or more it
// carries the Lua stack traceback from that level.
class LuaException : public stdext::exception
{
public:
    // Empties the Lua stack of the current call first, so an error never
    // leaves half-built arguments or results behind. -1: no traceback.
    LuaException(std::string_view error, int traceLevel = -1);
    ~LuaException() override;

    const char* what() const noexcept override { return m_what.c_str(); }

protected:
    // For the subclasses: leaves the stack alone.
    LuaException();

    void generateLuaErrorMessage(std::string_view error, int traceLevel);

    std::string m_what;
};

class LuaBadValueCastException : public LuaException
{
public:
    LuaBadValueCastException(std::string_view luaTypeName, std::string_view cppTypeName);
    ~LuaBadValueCastException() override;
};

class LuaBadNumberOfArgumentsException : public LuaException
{
public:
    LuaBadNumberOfArgumentsException(int expected = -1, int got = -1);
    ~LuaBadNumberOfArgumentsException() override;
};
