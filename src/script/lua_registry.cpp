#include "script/lua_interface.h"

#include <lua.hpp>

#include <functional>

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

    // Plain C functions: every field access of every object runs one, so
    // they skip the native-function trampoline.
    pushFieldEvent(&LuaInterface::luaObjectGetEvent, m_getterNamesRef);
    setField("__index");
    pushFieldEvent(&LuaInterface::luaObjectSetEvent, m_setterNamesRef);
    setField("__newindex");
    pushCFunction(&LuaInterface::luaObjectEqualEvent);
    setField("__eq");
    pushCFunction(&LuaInterface::luaObjectCollectEvent);
    setField("__gc");

    pushValue(methods);
    setField("methods");
    pushValue(fieldMethods);
    setField("fieldmethods");

    // Lookups that miss continue in the base class. The root, and a class
    // named as its own base, get no chain: a lookup could never end.
    if (!className.empty() && className != "LuaObject" && !baseClass.empty() && baseClass != className) {
        newTable();
        getGlobal(baseClass);
        setField("__index");
        setMetatable(methods);

        newTable();
        getGlobal(baseClass + "_fieldmethods");
        setField("__index");
        setMetatable(fieldMethods);
    }

    pop(3);
}

void LuaInterface::pushFieldEvent(int (*event)(lua_State*), int accessorNamesRef)
{
    getRef(m_fieldMethodsKeyRef);
    getRef(m_methodsKeyRef);
    getRef(accessorNamesRef);
    pushCFunction(event, 3);
}

void LuaInterface::registerSingletonClass(const std::string& className)
{
    newTable();
    setGlobal(className);
}

void LuaInterface::registerClassStaticFunction(const std::string& className, const std::string& functionName,
                                               const LuaCppFunction& function)
{
    registerClassMemberFunction(className, functionName, function);
}

void LuaInterface::registerClassMemberFunction(const std::string& className, const std::string& functionName,
                                               const LuaCppFunction& function)
{
    getRegistrationTable(*this, className, functionName);
    pushCppFunction(function);
    setField(functionName);
    pop();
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

int LuaInterface::runNativeFunction(lua_State* L, const LuaCppFunction* function)
{
    ServedState served(g_lua, L);
    int& callDepth = g_lua.m_cppCallbackDepth;
    const int depth = callDepth;
    std::string message;
    try {
        ++callDepth;
        if (!function)
            throw std::bad_function_call();
        const int results = (*function)(&g_lua);
        callDepth = depth;
        if (results < 0 || results > lua_gettop(L))
            throw stdext::exception("a native function returned {} results with {} values on its stack", results,
                                    lua_gettop(L));
        return results;
    } catch (const LuaInterface::ScriptError& e) {
        callDepth = depth;
        lua_settop(L, 0);
        message = e.message();
    } catch (const stdext::exception& e) {
        callDepth = depth;
        lua_settop(L, 0);
        message = fmt::format("C++ call failed: {}", g_lua.traceback(e.what(), 0));
    } catch (const std::exception& e) {
        callDepth = depth;
        lua_settop(L, 0);
        message = fmt::format("C++ std::exception: {}", g_lua.traceback(e.what(), 0));
    } catch (...) {
        callDepth = depth;
        lua_settop(L, 0);
        message = g_lua.traceback("Unknown C++ exception", 0);
    }
    lua_pushlstring(L, message.data(), message.size());
    return -1;
}

int LuaInterface::luaCppFunctionCallback(lua_State* L)
{
    const int results = runNativeFunction(L, functionOf(L, lua_upvalueindex(1)));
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
