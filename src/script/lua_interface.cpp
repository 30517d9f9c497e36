#include "script/lua_interface.h"

#include "script/lua_class_lookup.h"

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

// Lua 5.1 gives up on a chain of "__index" tables after this many steps.
constexpr int kMaxIndexChain = 100;

int absoluteIndex(lua_State* L, int index)
{
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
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
    if (n > 0)
        lua_pop(L, n);
}

bool LuaInterface::next(int index)
{
    return lua_next(L, index) != 0;
}

const char* LuaInterface::typeName(int index)
{
    return lua_typename(L, lua_type(L, index));
}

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

bool LuaInterface::isNumber(int index)
{
    return lua_isnumber(L, index) != 0;
}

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

long LuaInterface::toInteger(int index)
{
    return long(lua_tointeger(L, index));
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
    std::string result(text, length);
    lua_pop(L, 1);
    return result;
}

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

void* LuaInterface::popUpvalueUserdata()
{
    return lua_touserdata(L, lua_upvalueindex(1));
}

void LuaInterface::checkStack(int extra, std::string_view what)
{
    if (extra > 0 && !lua_checkstack(L, extra))
        throw stdext::exception("the Lua stack cannot grow by {} values for {}", extra, what);
}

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
