#pragma once

// A Lua function handed to a service that calls it later (a dispatcher event,
// the logger's message callback). The service holds the function itself, so
// a function that the script keeps no other reference to still runs when its
// time comes; it is released with the last copy of the callback.

#include <cstdint>
#include <functional>
#include <memory>

#include "script/lua_interface.h"

namespace api {

// A registry reference to a Lua function, released on the Lua thread into the
// state that made it (never into a later one).
class LuaFunctionRef
{
public:
    // Takes the value at the top of the stack.
    LuaFunctionRef();
    ~LuaFunctionRef();
    LuaFunctionRef(const LuaFunctionRef&) = delete;
    LuaFunctionRef& operator=(const LuaFunctionRef&) = delete;

    // Pushes the function; false, with nothing pushed, when its state is gone
    // or the caller is not the Lua thread (logged).
    bool push() const;
    // Runs the function on the arguments that pushArguments pushes (it
    // returns how many); an error is logged.
    void call(int argumentCount, const std::function<int()>& pushArguments) const;

private:
    bool isCurrent() const;

    int m_ref;
    uint64_t m_generation;
};

template<typename... Args>
struct HeldCallback
{
    std::function<void(Args...)> function;
};

// Nil gives an empty callback; any other value than a function fails.
template<typename... Args>
bool luavalue_cast(int index, HeldCallback<Args...>& out)
{
    if (g_lua.isNil(index)) {
        out.function = nullptr;
        return true;
    }
    if (!g_lua.isFunction(index))
        return false;
    g_lua.pushValue(index);
    auto function = std::make_shared<const LuaFunctionRef>();
    out.function = [function](Args... args) {
        function->call(int(sizeof...(Args)), [&]() {
            int pushed = 0;
            ((pushed += push_luavalue(args)), ...);
            return pushed;
        });
    };
    return true;
}

} // namespace api
