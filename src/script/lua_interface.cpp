#include "script/lua_interface.h"

#include "script/lua_class_lookup.h"

#include <algorithm>
#include <utility>

#include <lua.hpp>

#include "core/app/application.h"
#include "core/app/logger.h"
#include "core/base/scope_guard.h"

namespace {

// Set while a collection runs (or the state closes), so a finaliser that asks
// for another collection returns at once instead of re-entering the collector.
bool s_collecting = false;

struct GcRequest
{
    bool full = false;
    bool finishedCycle = false;
};

// Runs the collector inside a protected call: a script finaliser that raises
// an error must not unwind through native frames.
int runCollector(lua_State* L)
{
    auto* request = static_cast<GcRequest*>(lua_touserdata(L, 1));
    if (request->full) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        lua_gc(L, LUA_GCCOLLECT, 0);
    } else {
        request->finishedCycle = lua_gc(L, LUA_GCSTEP, 16) != 0;
    }
    return 0;
}

bool isCollectable(int type)
{
    return type == LUA_TFUNCTION || type == LUA_TTABLE || type == LUA_TUSERDATA || type == LUA_TTHREAD;
}

// (holder, key) -> holder[key], run under lua_pcall.
int getTableInside(lua_State* L)
{
    lua_gettable(L, 1);
    return 1;
}

} // namespace

LuaInterface::LuaInterface() = default;

// Static destruction order is unknown here: terminate() is the only closer.
LuaInterface::~LuaInterface() = default;

bool LuaInterface::isOnLuaThread()
{
    const stdext::ThreadId luaThread = g_luaThreadId.load();
    return luaThread == stdext::kNoThreadId || luaThread == stdext::getThreadId();
}

// ---- life cycle and memory ---------------------------------------------------

void LuaInterface::init()
{
    createLuaState();

    pushThread();
    getEnv();
    m_globalEnv = ref();
    pop();

    registerClass<LuaObject, LuaObject>();
    bindClassMemberFunction<LuaObject>("getClassName", &LuaObject::getClassName);
    registerClassMemberFunction<LuaObject>("getFieldsTable", [](LuaInterface* lua) {
        // Anything that is not a script object has no fields table: nil.
        if (const auto object = lua->popObject())
            object->luaGetFieldsTable();
        else
            lua->pushNil();
        return 1;
    });

    g_scriptContext = this;
}

void LuaInterface::terminate()
{
    if (g_scriptContext == this)
        g_scriptContext = nullptr;
    closeLuaState();
}

void LuaInterface::createLuaState()
{
    L = luaL_newstate();
    if (!L) {
        g_logger.fatal("Unable to create lua state");
        return;
    }
    ++m_stateGeneration;
    std::fill(m_eventNames.begin(), m_eventNames.end(), EventNameSlot{});

    luaL_openlibs(L);

    // The weak table hands values out by id without keeping them alive; the
    // id table (weak keys) gives a value its id back.
    newTable();
    newTable();
    pushString("v");
    setField("__mode");
    setMetatable();
    m_weakTableRef = ref();

    newTable();
    newTable();
    pushString("k");
    setField("__mode");
    setMetatable();
    m_weakIdTableRef = ref();

    pushCFunction(&getTableInside);
    m_protectedGetRef = ref();
    pushCFunction(&LuaInterface::luaErrorHandler);
    m_errorHandlerRef = ref();
    pushString("fieldmethods");
    m_fieldMethodsKeyRef = ref();
    pushString("methods");
    m_methodsKeyRef = ref();
    pushString("__index");
    m_indexKeyRef = ref();
    newTable();
    m_getterNamesRef = ref();
    newTable();
    m_setterNamesRef = ref();

    // Scripts get no native code and no shell, and find nothing on the real
    // file system: the C loaders go, both search paths are empty, and
    // require's last resort is our loader through the virtual file system.
    getGlobal("package");
    getField("loaders");
    pushNil();
    rawSeti(4, -2);
    pushCFunction(&LuaInterface::luaScriptLoader);
    rawSeti(3, -2);
    pop();
    pushString("");
    setField("path");
    pushString("");
    setField("cpath");
    pushNil();
    setField("loadlib");
    pop();

    getGlobal("os");
    pushNil();
    setField("execute");
    pop();
    getGlobal("io");
    pushNil();
    setField("popen");
    pop();

    pushCFunction(&LuaInterface::lua_dofile);
    setGlobal("dofile");
    pushCFunction(&LuaInterface::lua_dofiles);
    setGlobal("dofiles");
    pushCFunction(&LuaInterface::lua_loadfile);
    setGlobal("loadfile");
}

void LuaInterface::closeLuaState()
{
    if (L) {
        // Finalisers run while the state closes; one that asks for a
        // collection must not start one inside lua_close.
        const bool wasCollecting = std::exchange(s_collecting, true);
        const ScopeGuard restore([wasCollecting] { s_collecting = wasCollecting; });
        lua_close(L);
        L = nullptr;
    }
    m_weakTableRef = -1;
    m_weakIdTableRef = -1;
    m_protectedGetRef = -1;
    m_errorHandlerRef = -1;
    m_fieldMethodsKeyRef = -1;
    m_methodsKeyRef = -1;
    m_indexKeyRef = -1;
    m_getterNamesRef = -1;
    m_setterNamesRef = -1;
    std::fill(m_eventNames.begin(), m_eventNames.end(), EventNameSlot{});
    m_globalEnv = -1;
    m_cppCallbackDepth = 0;
    // Their references died with the state. Objects that outlive it may still
    // point at them, so they stay (empty) for as long as the engine lives.
    for (const auto& lookups : m_classLookupCaches)
        lookups->retire();
    m_classTablesVersion = 1;
}

void LuaInterface::collectGarbage()
{
    if (!L || s_collecting)
        return;
    s_collecting = true;
    const ScopeGuard endCollecting([] { s_collecting = false; });
    GcRequest request{.full = true};
    if (lua_cpcall(L, &runCollector, &request) != 0)
        g_logger.error("Lua garbage collection failed: {}", popString());
}

bool LuaInterface::collectGarbageStep()
{
    if (!L || s_collecting)
        return false;
    s_collecting = true;
    const ScopeGuard endCollecting([] { s_collecting = false; });
    GcRequest request{.full = false};
    if (lua_cpcall(L, &runCollector, &request) != 0) {
        g_logger.error("Lua garbage collection failed: {}", popString());
        return false;
    }
    return request.finishedCycle;
}

// ---- references --------------------------------------------------------------

int LuaInterface::ref()
{
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

void LuaInterface::unref(int ref)
{
    if (ref >= 0 && L)
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

void LuaInterface::getRef(int ref)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
}

int LuaInterface::getReferenceCount() const
{
    if (!L)
        return 0;
    // The registry's positive integer keys are its references; a released one
    // stays as a link of the free list that starts at key 0 (lauxlib's way).
    int slots = 0;
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TNUMBER && lua_tointeger(L, -1) >= 1)
            ++slots;
    }
    // The last link of the list holds nil (the list was empty when it was
    // released), which the walk above did not count.
    int released = 0;
    lua_rawgeti(L, LUA_REGISTRYINDEX, 0);
    for (int next = int(lua_tointeger(L, -1)); next > 0 && released < slots; next = int(lua_tointeger(L, -1))) {
        lua_pop(L, 1);
        lua_rawgeti(L, LUA_REGISTRYINDEX, next);
        if (!lua_isnil(L, -1))
            ++released;
    }
    lua_pop(L, 1);
    return slots - released;
}

int64_t LuaInterface::weakRef()
{
    // 64 bits never wrap, and ids stay exact as Lua numbers up to 2^53.
    static int64_t id = 0;

    getRef(m_weakTableRef);
    insert(-2); // weak value
    int64_t valueId = 0;
    const bool collectable = isCollectable(lua_type(L, -1));
    if (collectable) {
        getRef(m_weakIdTableRef);
        pushValue(-2);
        rawGet(-2);
        if (lua_type(L, -1) == LUA_TNUMBER)
            valueId = int64_t(lua_tonumber(L, -1));
        pop(2);
    }
    if (valueId == 0) {
        valueId = ++id;
        if (collectable) {
            getRef(m_weakIdTableRef);
            pushValue(-2);
            lua_pushnumber(L, lua_Number(valueId));
            rawSet(-3);
            pop();
        }
    }
    // Stored again for a known value too: a finaliser may have cleared the
    // entry of a value that then came back to life.
    lua_pushnumber(L, lua_Number(valueId));
    insert(-2); // weak id value
    rawSet(-3);
    pop();
    return valueId;
}

void LuaInterface::getWeakRef(int64_t weakRef)
{
    getRef(m_weakTableRef);
    lua_pushnumber(L, lua_Number(weakRef));
    rawGet(-2);
    remove(-2);
}

// ---- calls, errors and global tables -----------------------------------------

int LuaInterface::pcall(int numArgs, int numRets, int errorFuncIndex)
{
    return lua_pcall(L, numArgs, numRets, errorFuncIndex);
}

void LuaInterface::call(int numArgs, int numRets)
{
    lua_call(L, numArgs, numRets);
}

int LuaInterface::error()
{
    return lua_error(L);
}

std::string LuaInterface::traceback(std::string_view message, int level)
{
    // Called from the logger on any thread, and from error paths: it never
    // raises, and a debug.traceback replaced by a script cannot unwind us.
    if (!L || !isOnLuaThread() || !lua_checkstack(L, 8))
        return std::string(message);
    if (!safeGetField("debug", LUA_GLOBALSINDEX) || !isTable()) {
        pop();
        return std::string(message);
    }
    const bool found = safeGetField("traceback", -1);
    remove(-2);
    if (!found) {
        pop();
        return std::string(message);
    }
    pushString(message);
    pushInteger(level);
    if (lua_pcall(L, 2, 1, 0) != 0 || lua_type(L, -1) != LUA_TSTRING) {
        pop();
        return std::string(message);
    }
    return popString();
}

void LuaInterface::throwError(std::string_view message)
{
    if (m_cppCallbackDepth > 0)
        throw ScriptError(message);
    throw stdext::exception(message);
}

int LuaInterface::registerTable(lua_State* L, const std::string& name)
{
    lua_getfield(L, LUA_GLOBALSINDEX, name.c_str());
    const bool exists = lua_istable(L, -1);
    lua_pop(L, 1);
    if (exists)
        return 0;
    lua_newtable(L);
    lua_setfield(L, LUA_GLOBALSINDEX, name.c_str());
    return 1;
}

void LuaInterface::registerMethod(lua_State* L, const std::string& tableName, const std::string& methodName,
                                  int (*function)(lua_State*))
{
    lua_getfield(L, LUA_GLOBALSINDEX, tableName.c_str());
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        throw stdext::exception("cannot register '{}.{}': the global '{}' is not a table", tableName, methodName,
                                tableName);
    }
    lua_pushcfunction(L, function);
    lua_setfield(L, -2, methodName.c_str());
    lua_pop(L, 1);
}
