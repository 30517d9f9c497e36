#pragma once

// What every binding file of the script API uses: the registration of tables
// and names through the engine, each name also kept in a list in the order it
// was registered, so that the whole published set can be read back and
// compared with what the scripts expect.

#include <string>
#include <string_view>
#include <vector>

#include "core/stdext/demangle.h"
#include "script/lua_exception.h"
#include "script/lua_interface.h"

namespace api {

// The table that global functions are listed under.
inline constexpr std::string_view kGlobalTable = "_G";

// One registered entry: a table (with an empty name) when it is created, or
// a name filed in a table.
struct BoundName
{
    std::string table;
    std::string name;

    bool operator==(const BoundName&) const = default;
};

// Everything registered since the last clear, in order.
const std::vector<BoundName>& boundNames();
void clearBoundNames();
void recordName(std::string_view table, std::string_view name);

// A new, empty singleton table.
void registerSingleton(const std::string& table);

template<class C, class B = LuaObject>
void registerClass()
{
    g_lua.registerClass<C, B>();
    recordName(stdext::demangle_type<C>(), "");
}

// A global function from any callable whose signature can be read off its type.
template<typename F>
void bindGlobal(const std::string& name, const F& function)
{
    g_lua.bindGlobalFunction(name, function);
    recordName(kGlobalTable, name);
}

// A global function that reads its own arguments.
void bindGlobalRaw(const std::string& name, const LuaCppFunction& function);

// A method of the singleton instance, called with a dot. The instance is seen
// as the declaring class, so a virtual method runs the override.
template<class C, typename F, class FC>
void bindSingleton(const std::string& table, const std::string& name, F FC::*function, C* instance)
{
    g_lua.bindSingletonFunction<FC>(table, name, function, static_cast<FC*>(instance));
    recordName(table, name);
}

// A function of a singleton or class table from any callable (a static
// function, or an adapter written for the script API).
template<typename F>
void bindStatic(const std::string& table, const std::string& name, const F& function)
{
    luabinder::with_native_fun(function,
                               [&](const auto& native) { g_lua.registerClassStaticFunction(table, name, native); });
    recordName(table, name);
}

// A function of a singleton table from a free function whose first
// parameter is the singleton.
template<class C, typename R, typename... Args>
void bindSingleton(const std::string& table, const std::string& name, R (*function)(C&, Args...), C* instance)
{
    bindStatic(table, name, [function, instance](Args... args) -> R { return function(*instance, args...); });
}

// A method of the class C, called with a colon on its objects.
template<class C, typename F, class FC>
void bindMethod(const std::string& name, F FC::*function)
{
    g_lua.bindClassMemberFunction<C>(name, function);
    recordName(stdext::demangle_type<C>(), name);
}

// A method written for the script API: a callable whose first parameter is
// the object as a shared pointer (null for a nil object; the adapter decides
// what that answers).
template<class C, typename F>
void bindMethodAdapter(const std::string& name, const F& adapter)
{
    luabinder::with_native_fun(adapter,
                               [&](const auto& native) { g_lua.registerClassMemberFunction<C>(name, native); });
    recordName(stdext::demangle_type<C>(), name);
}

// A method that reads its own arguments from the stack (the object first)
// and pushes its own results.
template<class C>
void bindMethodReading(const std::string& name, const LuaCppFunction& function)
{
    g_lua.registerClassMemberFunction<C>(name, function);
    recordName(stdext::demangle_type<C>(), name);
}

// A method whose work belongs to a service this build does not have yet: a
// call raises a script error naming the method and the missing service.
template<class C>
void bindUnavailable(const std::string& name, const std::string& service)
{
    const std::string message = stdext::demangle_type<C>() + "." + name + ": " + service + " is not available yet";
    g_lua.registerClassMemberFunction<C>(
        name, LuaCppFunction([message](LuaInterface*) -> int { throw LuaException(message); }));
    recordName(stdext::demangle_type<C>(), name);
}

// A method that reads its own arguments and pushes its own results.
template<class C, class FC>
void bindMethodRaw(const std::string& name, int (FC::*function)(LuaInterface*))
{
    g_lua.registerClassMemberFunction<C>(name, luabinder::bind_mem_fun<C>(function));
    recordName(stdext::demangle_type<C>(), name);
}

} // namespace api
