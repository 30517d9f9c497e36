#pragma once

// The event templates of LuaObject: raising a Lua event on an object needs
// the engine and the value conversions, so only code above the engine
// includes them.

#include <memory>
#include <string>

#include "core/app/lua_object.h"
#include "core/app/stats.h"
#include "script/lua_interface.h"

template<typename... T>
int LuaObject::luaCallLuaField(const std::string& field, const T&... args)
{
    if (!LuaInterface::isOnLuaThread()) {
        warnNotOnLuaThread(field);
        return 0;
    }
    return callLuaHandler(ownerOfThis(), field, args...);
}

template<typename... T>
int LuaObject::callLuaHandler(const std::shared_ptr<LuaObject>& self, const std::string& field, const T&... args)
{
    if (!self) {
        warnDuringConstruction(getClassName());
        return -1;
    }
    // Objects live before the engine starts and after it stops (and in
    // programs that never start it): with no state there is no handler.
    if (!g_lua.getLuaState())
        return -1;

    const AutoStat stat(StatType::kScriptCalls, g_stats.isPaused() ? std::string() : statName(getClassName(), field));

    if (const int found = pushEventHandler(self, field, int(sizeof...(T))); found <= 0)
        return found;
    int numArgs = 1;
    ((numArgs += push_luavalue(args)), ...);
    return g_lua.signalCallUnderHandler(numArgs, -1);
}

template<typename... T>
void LuaObject::callLuaField(const std::string& field, const T&... args)
{
    // Checked before the cache: the cache belongs to the Lua thread too.
    if (!LuaInterface::isOnLuaThread()) {
        warnNotOnLuaThread(field);
        return;
    }
    // No state, no handler; nothing is cached, as a state started later
    // may well have one.
    if (!g_lua.getLuaState())
        return;
    const auto cached = m_luaHandlerCache.find(field);
    const bool known = cached != m_luaHandlerCache.end();
    if (known && !cached->second)
        return;

    // A handler may drop every other owner of the object.
    const std::shared_ptr<LuaObject> keepAlive = ownerOfThis();
    const int results = callLuaHandler(keepAlive, field, args...);
    if (results > 0)
        g_lua.pop(results);
    if (!known && (results >= 0 || !m_sharesFieldsTable))
        m_luaHandlerCache[field] = results >= 0;
}

template<typename R, typename... T>
R LuaObject::callLuaField(const std::string& field, T&&... args)
{
    const std::shared_ptr<LuaObject> keepAlive = weak_from_this().lock();
    const int results = luaCallLuaField(field, args...);
    if (results <= 0)
        return R();

    // The results go whether the conversion works or throws.
    struct PopResults
    {
        int count;
        ~PopResults() { g_lua.pop(count); }
    } popResults{results};
    return g_lua.castValue<R>(-1);
}
