#pragma once

// Template members of LuaInterface for events and class registration;
// included by lua_interface.h after the class.

#include <string>

#include "core/app/logger.h"
#include "core/app/stats.h"
#include "core/stdext/demangle.h"
// The conversions must be declared before these templates: calls on plain
// types find them only by ordinary lookup.
#include "script/lua_value_casts.h"

template<typename... T>
int LuaInterface::luaCallGlobalField(const std::string& global, const std::string& field, const T&... args)
{
    // The thread is checked here, where both forms of callGlobalField come
    // through: this form is public too.
    if (!canRaiseGlobalEvent(global, field))
        return 0;
    AutoStat stat(StatType::kScriptCalls, global + ":" + field);
    if (!pushGlobalEventHandler(global, field, int(sizeof...(T))))
        return 0;
    int numArgs = 0;
    ((numArgs += push_luavalue(args)), ...);
    return signalCall(numArgs, -1);
}

template<typename... T>
void LuaInterface::callGlobalField(const std::string& global, const std::string& field, const T&... args)
{
    pop(luaCallGlobalField(global, field, args...));
}

template<typename R, typename... T>
R LuaInterface::callGlobalField(const std::string& global, const std::string& field, T&&... args)
{
    const int rets = luaCallGlobalField(global, field, args...);
    if (rets <= 0)
        return R();
    R result;
    try {
        result = castValue<R>(-1);
    } catch (...) {
        // What the handler returned never stays on the stack.
        pop(rets);
        throw;
    }
    pop(rets);
    return result;
}

template<class C, class B>
void LuaInterface::registerClass()
{
    registerClass(stdext::demangle_type<C>(), stdext::demangle_type<B>());
}

template<class C>
void LuaInterface::registerClassMemberFunction(const std::string& functionName, const LuaCppFunction& function)
{
    registerClassMemberFunction(stdext::demangle_type<C>(), functionName, function);
}

template<class C>
void LuaInterface::registerClassMemberFunction(const std::string& functionName, const LuaPlainFunction& function)
{
    registerClassMemberFunction(stdext::demangle_type<C>(), functionName, function);
}
