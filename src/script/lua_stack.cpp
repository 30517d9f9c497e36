/*
 * Wraps the Lua C API for native code, each operation acting on L, the state being served at that
 * moment. The to operations keep the stack's depth, while the pop variants for the top value read
 * it through the matching to operation and then remove it. Only checkStack makes room, so callers
 * must ensure free slots and valid indexes themselves before pushing or reading.
 */
#include "script/lua_interface.h"

#include <string>
#include <string_view>

#include <lua.hpp>

#include "core/stdext/exception.h"
#include "script/lua_number.h"

// The engine's operations on the stack of the served state: moving values,
// pushing them, testing and reading them.

// ---- stack -------------------------------------------------------------------

int LuaInterface::getTop()
{
    return lua_gettop(L);
}

void LuaInterface::insert(int index)
{
    lua_insert(L, index);
}

void LuaInterface::remove(int index)
{
    lua_remove(L, index);
}

void LuaInterface::pushValue(int index)
{
    lua_pushvalue(L, index);
}

void LuaInterface::pop(int n)
{
    // Lua pops by setting the top to -n - 1, so a count of -1 would become 0 and empty the whole
    // stack.
    if (n > 0)
        lua_pop(L, n);
}

// Replaces the key on top with the following key and its value. At the end the key is popped and
// nothing is pushed, so a finished loop leaves no leftovers.
bool LuaInterface::next(int index)
{
    return lua_next(L, index) != 0;
}

const char* LuaInterface::typeName(int index)
{
    return lua_typename(L, lua_type(L, index));
}

// Pushes exactly one value either way: the function at that call level, or nil when the call stack
// is not that deep.
void LuaInterface::getStackFunction(int level)
{
    lua_Debug ar{};
    if (lua_getstack(L, level, &ar) == 1)
        lua_getinfo(L, "f", &ar);
    else
        pushNil();
}

void LuaInterface::pushNil()
{
    lua_pushnil(L);
}

void LuaInterface::pushInteger(long v)
{
    lua_pushinteger(L, v);
}

void LuaInterface::pushNumber(double v)
{
    lua_pushnumber(L, v);
}

void LuaInterface::pushBoolean(bool v)
{
    lua_pushboolean(L, v);
}

void LuaInterface::pushString(std::string_view v)
{
    lua_pushlstring(L, v.data(), v.size());
}

void LuaInterface::pushLightUserdata(void* p)
{
    lua_pushlightuserdata(L, p);
}

void LuaInterface::pushThread()
{
    lua_pushthread(L);
}

void LuaInterface::pushCFunction(int (*function)(lua_State*), int n)
{
    lua_pushcclosure(L, function, n);
}

bool LuaInterface::isNil(int index)
{
    return lua_type(L, index) == LUA_TNIL;
}

bool LuaInterface::isBoolean(int index)
{
    return lua_isboolean(L, index);
}

// Text that converts to a number, such as "10", passes too.
bool LuaInterface::isNumber(int index)
{
    return lua_isnumber(L, index) != 0;
}

// Numbers pass too, since Lua converts them to text.
bool LuaInterface::isString(int index)
{
    return lua_isstring(L, index) != 0;
}

bool LuaInterface::isTable(int index)
{
    return lua_istable(L, index);
}

bool LuaInterface::isFunction(int index)
{
    return lua_isfunction(L, index);
}

bool LuaInterface::isCFunction(int index)
{
    return lua_iscfunction(L, index) != 0;
}

bool LuaInterface::isUserdata(int index)
{
    return lua_isuserdata(L, index) != 0;
}

bool LuaInterface::toBoolean(int index)
{
    return lua_toboolean(L, index) != 0;
}

// A value that is no number reads as 0, just like a real 0; test isNumber to tell them apart.
long LuaInterface::toInteger(int index)
{
    // Lua's own integer read is a plain cast, undefined past 64 bits.
    return static_cast<long>(luavalue::integerBits(lua_tonumber(L, index)));
}

double LuaInterface::toNumber(int index)
{
    return lua_tonumber(L, index);
}

void* LuaInterface::toUserdata(int index)
{
    return lua_touserdata(L, index);
}

std::string LuaInterface::toString(int index)
{
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return {text, length};
    }
    if (type != LUA_TNUMBER)
        return {};
    // Converted on a copy: turning the value itself into text would change a
    // key under a table traversal.
    lua_pushvalue(L, index);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    // Copied before the pop, after which Lua may collect the converted text.
    std::string result(text, length);
    lua_pop(L, 1);
    return result;
}

// The view points into Lua's memory and holds only while the value stays reachable. A number is
// turned into text in place, so never use this on a key during a traversal.
std::string_view LuaInterface::toVString(int index)
{
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return {};
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return {text, length};
}

namespace {

// The top value read by one of the `to` operations, then popped.
template<typename T>
T popWith(LuaInterface& lua, T (LuaInterface::*read)(int))
{
    T value = (lua.*read)(-1);
    lua.pop();
    return value;
}

} // namespace

long LuaInterface::popInteger()
{
    return popWith(*this, &LuaInterface::toInteger);
}

double LuaInterface::popNumber()
{
    return popWith(*this, &LuaInterface::toNumber);
}

bool LuaInterface::popBoolean()
{
    return popWith(*this, &LuaInterface::toBoolean);
}

std::string LuaInterface::popString()
{
    return popWith(*this, &LuaInterface::toString);
}

void* LuaInterface::popUserdata()
{
    return popWith(*this, &LuaInterface::toUserdata);
}

// Reads the first upvalue of the running C closure; nothing leaves the stack.
void* LuaInterface::popUpvalueUserdata()
{
    return lua_touserdata(L, lua_upvalueindex(1));
}

void LuaInterface::checkStack(int extra, std::string_view what)
{
    // Counts free slots above the current top: with 10 values and extra 3, room for 13.
    if (extra > 0 && !lua_checkstack(L, extra))
        throw stdext::exception("the Lua stack cannot grow by {} values for {}", extra, what);
}
