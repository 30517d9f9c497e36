#include "script/lua_interface.h"

#include <cstdint>
#include <string_view>

#include <lua.hpp>

// The engine's operations on globals, environments and tables, and the
// lookups that never raise a Lua error into native frames.

namespace {

// Lua 5.1 gives up on a chain of "__index" tables after this many steps.
constexpr int kMaxIndexChain = 100;

int absoluteIndex(lua_State* L, int index)
{
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

} // namespace

// ---- globals, environments and tables ---------------------------------------

void LuaInterface::getGlobal(const std::string& key)
{
    lua_getfield(L, LUA_GLOBALSINDEX, key.c_str());
}

void LuaInterface::setGlobal(const std::string& key)
{
    lua_setfield(L, LUA_GLOBALSINDEX, key.c_str());
}

void LuaInterface::getGlobalField(const std::string& globalKey, const std::string& fieldKey)
{
    // Native code raises events with no protected call around it: the globals
    // (a script may guard them with a raising "__index") and the global table
    // are read without letting a Lua error unwind the caller.
    bool found = safeGetField(globalKey, LUA_GLOBALSINDEX);
    if (found) {
        // A global that cannot hold fields has none: nil.
        bool indexable = isTable();
        if (!indexable && lua_type(L, -1) == LUA_TUSERDATA && lua_getmetatable(L, -1)) {
            indexable = true;
            pop();
        }
        if (!indexable) {
            pop();
            pushNil();
            return;
        }
        found = safeGetField(fieldKey, -1);
        remove(-2);
    }
    if (!found)
        throw LuaException(popString(), 0);
}

void LuaInterface::getField(const char* key, int index)
{
    lua_getfield(L, index, key);
}

void LuaInterface::setField(const char* key, int index)
{
    lua_setfield(L, index, key);
}

void LuaInterface::getTable(int index)
{
    lua_gettable(L, index);
}

void LuaInterface::setTable(int index)
{
    lua_settable(L, index);
}

bool LuaInterface::safeGetTable(int index)
{
    const int holder = absoluteIndex(L, index);
    checkStack(4, "a table lookup");
    return lookUpTop(holder);
}

bool LuaInterface::safeGetField(std::string_view key, int index)
{
    const int holder = absoluteIndex(L, index);
    checkStack(kLookupRoom, "a table lookup");
    return safeGetFieldInRoom(key, holder);
}

bool LuaInterface::safeGetFieldInRoom(std::string_view key, int index)
{
    const int holder = absoluteIndex(L, index);
    pushString(key);
    return lookUpTop(holder);
}

namespace {

// FNV-1a: event names are short, and a slot is all it picks.
size_t eventNameHash(std::string_view name)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : name)
        hash = (hash ^ uint8_t(c)) * 0x100000001b3ull;
    return size_t(hash ^ (hash >> 32));
}

} // namespace

bool LuaInterface::safeGetEventFieldInRoom(const std::string& name, int index)
{
    const int holder = absoluteIndex(L, index);
    EventNameSlot& slot = m_eventNames[eventNameHash(name) % kEventNameSlots];
    if (slot.ref < 0 || slot.name != name) {
        if (slot.ref >= 0)
            luaL_unref(L, LUA_REGISTRYINDEX, slot.ref);
        lua_pushlstring(L, name.data(), name.size());
        slot.ref = luaL_ref(L, LUA_REGISTRYINDEX);
        slot.name = name;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, slot.ref);
    return lookUpTop(holder);
}

bool LuaInterface::lookUpTop(int holder)
{
    // Stack: key [, the table the chain has reached], then work space. Field
    // events run this several times per access: it stays close to the API.
    const int key = lua_gettop(L);
    if (lua_type(L, holder) == LUA_TTABLE) {
        for (int step = 0; step < kMaxIndexChain; ++step) {
            lua_pushvalue(L, key);
            lua_rawget(L, holder);
            if (lua_isnil(L, -1) && lua_getmetatable(L, holder)) {
                lua_pushliteral(L, "__index");
                lua_rawget(L, -2);
                const int handler = lua_type(L, -1);
                if (handler == LUA_TTABLE) {
                    // The next table takes the slot above the key.
                    lua_replace(L, key + 1);
                    lua_settop(L, key + 1);
                    holder = key + 1;
                    continue;
                }
                lua_pop(L, 2);
                if (handler != LUA_TNIL) {
                    lua_pop(L, 1);
                    return lookUpProtected(holder, key);
                }
            }
            lua_replace(L, key);
            lua_settop(L, key);
            return true;
        }
        // A chain that long: Lua reports the loop.
    } else if (lua_type(L, holder) == LUA_TUSERDATA && lookUpObjectField(holder, key)) {
        // Answered without running any script code.
        return true;
    }
    return lookUpProtected(holder, key);
}

bool LuaInterface::lookUpProtected(int holder, int key)
{
    // A function runs with the table that names it, as Lua would call it;
    // anything else Lua cannot index gives its error here.
    getRef(m_protectedGetRef);
    lua_pushvalue(L, holder);
    lua_pushvalue(L, key);
    const bool done = lua_pcall(L, 2, 1, 0) == 0;
    lua_replace(L, key);
    lua_settop(L, key);
    return done;
}

void LuaInterface::rawGet(int index)
{
    lua_rawget(L, index);
}

void LuaInterface::rawSet(int index)
{
    lua_rawset(L, index);
}

void LuaInterface::rawGeti(int n, int index)
{
    lua_rawgeti(L, index, n);
}

void LuaInterface::rawSeti(int n, int index)
{
    lua_rawseti(L, index, n);
}

void LuaInterface::newTable()
{
    lua_newtable(L);
}

void LuaInterface::createTable(int arraySize, int hashSize)
{
    lua_createtable(L, arraySize, hashSize);
}

void* LuaInterface::newUserdata(int size)
{
    return lua_newuserdata(L, size_t(size));
}

void LuaInterface::clearTable(int index)
{
    const int table = index < 0 && index > LUA_REGISTRYINDEX ? getTop() + index + 1 : index;
    // Clearing the field just visited is allowed during a traversal, so each
    // key is removed as soon as next has moved past it.
    pushNil();
    while (next(table)) {
        pop();
        pushValue();
        pushNil();
        rawSet(table);
    }
}

int LuaInterface::getMetatable(int index)
{
    return lua_getmetatable(L, index);
}

int LuaInterface::setMetatable(int index)
{
    return lua_setmetatable(L, index);
}

void LuaInterface::getEnv(int index)
{
    lua_getfenv(L, index);
}

int LuaInterface::setEnv(int index)
{
    return lua_setfenv(L, index);
}

void LuaInterface::setGlobalEnvironment(int envRef)
{
    pushThread();
    getRef(envRef);
    lua_setfenv(L, -2);
    pop();
}

int LuaInterface::newSandboxEnv()
{
    newTable();
    newTable();
    getRef(m_globalEnv);
    setField("__index");
    setMetatable();
    return ref();
}
