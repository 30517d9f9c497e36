#include "script/lua_interface.h"

#include <lua.hpp>

#include <cstddef>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "script/lua_class_lookup.h"

namespace {

void setClassNames(LuaInterface& lua, const std::string& className, const std::string& baseClass)
{
    lua.pushString(className);
    lua.setField("__name");
    lua.pushString(baseClass);
    lua.setField("__baseName");
}

// Pushes the global table, or throws naming what was to be registered in it.
void getRegistrationTable(LuaInterface& lua, const std::string& tableName, const std::string& entry)
{
    lua.getGlobal(tableName);
    if (!lua.isTable()) {
        lua.pop();
        throw stdext::exception("cannot register '{}' in '{}': no such class or singleton table", entry, tableName);
    }
}

LuaCppFunction* functionOf(lua_State* L, int index)
{
    auto* slot = static_cast<LuaCppFunction**>(lua_touserdata(L, index));
    return slot ? *slot : nullptr;
}

} // namespace

void LuaInterface::registerClass(const std::string& className, const std::string& baseClass)
{
    newTable();
    pushValue();
    setGlobal(className);
    setClassNames(*this, className, baseClass);
    const int methods = getTop();

    newTable();
    pushValue();
    setGlobal(className + "_fieldmethods");
    setClassNames(*this, className, baseClass);
    const int fieldMethods = getTop();

    newTable();
    pushValue();
    setGlobal(className + "_mt");
    setClassNames(*this, className, baseClass);
    auto* lookups =
        m_classLookupCaches
            .emplace_back(std::make_unique<luaobjects::ClassLookupCache>(lua_topointer(L, -1), m_stateGeneration))
            .get();
    ++m_classTablesVersion;

    // Plain C functions: every field access of every object runs one, so
    // they skip the native-function trampoline.
    pushFieldEvent(&LuaInterface::luaObjectGetEvent, m_getterNamesRef, lookups, methods);
    setField("__index");
    pushFieldEvent(&LuaInterface::luaObjectSetEvent, m_setterNamesRef, lookups, methods);
    setField("__newindex");
    pushCFunction(&LuaInterface::luaObjectEqualEvent);
    setField("__eq");
    pushCFunction(&LuaInterface::luaObjectCollectEvent);
    setField("__gc");

    // "methods" and "fieldmethods" are read through the metatable's own
    // metatable, so that replacing either one reaches its "__newindex" and
    // the class lookups start again.
    newTable();
    newTable();
    pushValue(methods);
    setField("methods");
    pushValue(fieldMethods);
    setField("fieldmethods");
    // Stack: ..., metatable, its metatable, the holder of the two.
    pushValue();
    setField("__index", -3);
    pushCFunction(&LuaInterface::luaClassMetatableAssignEvent, 1);
    setField("__newindex");
    setMetatable();

    // Lookups that miss continue in the base class. The root, and a class
    // named as its own base, get no chain: a lookup could never end.
    const bool chained = !className.empty() && className != "LuaObject" && !baseClass.empty() && baseClass != className;
    pushValue(methods);
    setClassTableMetatable(chained ? baseClass : std::string());
    pushValue(fieldMethods);
    setClassTableMetatable(chained ? baseClass + "_fieldmethods" : std::string());

    pop(3);
}

void LuaInterface::setClassTableMetatable(const std::string& baseTable)
{
    newTable();
    if (!baseTable.empty()) {
        getGlobal(baseTable);
        setField("__index");
    }
    pushCFunction(&LuaInterface::luaClassTableAssignEvent);
    setField("__newindex");
    setMetatable();
    pop();
}

int LuaInterface::luaClassTableAssignEvent(lua_State* L)
{
    // Stack: table, key, value. Lua runs it only for a key the table lacks
    // (nil and NaN keys fail before); a script calling it itself gets the
    // errors of rawset.
    lua_settop(L, 3);
    luaL_checktype(L, 1, LUA_TTABLE);
    ++g_lua.m_classTablesVersion;
    lua_rawset(L, 1);
    return 0;
}

int LuaInterface::luaClassMetatableAssignEvent(lua_State* L)
{
    // Stack: metatable, key, value; upvalue: the table that holds "methods"
    // and "fieldmethods". Those two stay there; any other key goes into the
    // metatable itself, where Lua looks for events.
    lua_settop(L, 3);
    luaL_checktype(L, 1, LUA_TTABLE);
    ++g_lua.m_classTablesVersion;
    size_t length = 0;
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &length) : nullptr;
    const std::string_view name = key ? std::string_view(key, length) : std::string_view();
    if (name == "methods" || name == "fieldmethods")
        lua_rawset(L, lua_upvalueindex(1));
    else
        lua_rawset(L, 1);
    return 0;
}

void LuaInterface::pushFieldEvent(int (*event)(lua_State*), int accessorNamesRef, luaobjects::ClassLookupCache* lookups,
                                  int methods)
{
    getRef(m_fieldMethodsKeyRef);
    getRef(m_methodsKeyRef);
    getRef(accessorNamesRef);
    lua_pushlightuserdata(L, lookups);
    pushValue(methods);
    pushCFunction(event, 5);
}

void LuaInterface::registerSingletonClass(const std::string& className)
{
    newTable();
    setGlobal(className);
}

void LuaInterface::registerClassStaticFunction(const std::string& className, const std::string& functionName,
                                               const LuaCppFunction& function)
{
    fileFunction(className, functionName, function);
}

void LuaInterface::registerClassStaticFunction(const std::string& className, const std::string& functionName,
                                               const LuaPlainFunction& function)
{
    fileFunction(className, functionName, function);
}

void LuaInterface::registerClassMemberFunction(const std::string& className, const std::string& functionName,
                                               const LuaCppFunction& function)
{
    fileFunction(className, functionName, function);
}

void LuaInterface::registerClassMemberFunction(const std::string& className, const std::string& functionName,
                                               const LuaPlainFunction& function)
{
    fileFunction(className, functionName, function);
}

template<typename Function>
void LuaInterface::fileFunction(const std::string& tableName, const std::string& functionName, const Function& function)
{
    getRegistrationTable(*this, tableName, functionName);
    pushFunction(function);
    setField(functionName);
    pop();
}

void LuaInterface::pushFunction(const LuaCppFunction& function)
{
    pushCppFunction(function);
}

void LuaInterface::pushFunction(const LuaPlainFunction& function)
{
    pushPlainFunction(function);
}

void LuaInterface::registerClassMemberField(const std::string& className, const std::string& field,
                                            const LuaCppFunction& getFunction, const LuaCppFunction& setFunction)
{
    getRegistrationTable(*this, className + "_fieldmethods", field);
    if (getFunction) {
        pushCppFunction(getFunction);
        setField("get_" + field);
    }
    if (setFunction) {
        pushCppFunction(setFunction);
        setField("set_" + field);
    }
    pop();
}

void LuaInterface::registerGlobalFunction(const std::string& functionName, const LuaCppFunction& function)
{
    pushCppFunction(function);
    setGlobal(functionName);
}

void LuaInterface::registerGlobalFunction(const std::string& functionName, const LuaPlainFunction& function)
{
    pushPlainFunction(function);
    setGlobal(functionName);
}

void LuaInterface::pushCppFunction(const LuaCppFunction& function)
{
    // The userdata is finalisable before it owns anything, so a failure on
    // the way leaks nothing.
    auto* slot = static_cast<LuaCppFunction**>(newUserdata(sizeof(LuaCppFunction*)));
    *slot = nullptr;
    newTable();
    pushCFunction(&LuaInterface::luaCollectCppFunction);
    setField("__gc");
    setMetatable();
    *slot = new LuaCppFunction(function);
    ++m_totalFuncRefs;
    pushCFunction(&LuaInterface::luaCppFunctionCallback, 1);
}

namespace {

// Called inside a catch block of a native call: empties the call's stack and
// leaves the text of the exception being handled alone on it.
void leaveCaughtException(lua_State* L)
{
    lua_settop(L, 0);
    std::string message;
    try {
        throw;
    } catch (const LuaInterface::ScriptError& e) {
        message = e.message();
    } catch (const stdext::exception& e) {
        message = fmt::format("C++ call failed: {}", g_lua.traceback(e.what(), 0));
    } catch (const std::exception& e) {
        message = fmt::format("C++ std::exception: {}", g_lua.traceback(e.what(), 0));
    } catch (...) {
        message = g_lua.traceback("Unknown C++ exception", 0);
    }
    lua_pushlstring(L, message.data(), message.size());
}

} // namespace

template<typename Invoke>
int LuaInterface::runGuarded(lua_State* L, const Invoke& invoke)
{
    // Every bound call comes through here: the way without an exception
    // builds nothing.
    const ServedState served(g_lua, L);
    try {
        const NativeCallScope call(g_lua);
        return invoke();
    } catch (...) {
        // The call is no longer counted here: the scope ended first.
        leaveCaughtException(L);
        return -1;
    }
}

int LuaInterface::runNativeFunction(lua_State* L, const LuaCppFunction* function)
{
    return runGuarded(L, [L, function] {
        if (!function)
            throw std::bad_function_call();
        const int results = (*function)(&g_lua);
        if (results < 0 || results > lua_gettop(L))
            throw stdext::exception("a native function returned {} results with {} values on its stack", results,
                                    lua_gettop(L));
        return results;
    });
}

int LuaInterface::luaCppFunctionCallback(lua_State* L)
{
    const int results = runNativeFunction(L, functionOf(L, lua_upvalueindex(1)));
    if (results < 0)
        return lua_error(L);
    return results;
}

namespace {

// The upvalue of a plain function's closure: the body, then the bytes of the
// callable it runs.
struct PlainFunctionBox
{
    LuaPlainFunction::Body body;
    alignas(LuaPlainFunction::kMaxAlignment) unsigned char callable[1];
};

} // namespace

void LuaInterface::pushPlainFunction(const LuaPlainFunction& function)
{
    // Nothing in it needs finalising: the callable is trivially copyable.
    void* memory = newUserdata(offsetof(PlainFunctionBox, callable) + function.size);
    auto* box = static_cast<PlainFunctionBox*>(memory);
    box->body = function.body;
    std::memcpy(box->callable, function.callable, function.size);
    pushCFunction(&LuaInterface::luaPlainFunctionCallback, 1);
}

int LuaInterface::luaPlainFunctionCallback(lua_State* L)
{
    const auto* box = static_cast<const PlainFunctionBox*>(lua_touserdata(L, lua_upvalueindex(1)));
    // Bodies made by the binder push exactly the results they count.
    const int results = runGuarded(L, [box] { return box->body(&g_lua, box->callable); });
    if (results < 0)
        return lua_error(L);
    return results;
}

int LuaInterface::luaCollectCppFunction(lua_State* L)
{
    ServedState served(g_lua, L);
    auto* slot = static_cast<LuaCppFunction**>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (!slot || !*slot)
        return 0;
    LuaCppFunction* function = *slot;
    *slot = nullptr;
    delete function;
    --g_lua.m_totalFuncRefs;
    return 0;
}
