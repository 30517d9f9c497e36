#pragma once

// The texts the session's event recorder writes: the script form of one
// value, as describe() gives it, and a whole "g_game.name(...)" call.

#include <string>

#include "game/session/game_value_casts.h"
#include "script/lua_interface.h"
#include "script/lua_test_support.h"
#include "script/lua_value_casts.h"

namespace testsupport {

// The script form of one value, as the event recorder writes an argument.
template<typename T>
std::string form(const T& value)
{
    push_luavalue(value);
    g_lua.setGlobal("formed");
    return evalString("describe(formed)");
}

template<typename... T>
std::string event(const std::string& name, const T&... args)
{
    std::string list;
    ((list += (list.empty() ? "" : ", ") + form(args)), ...);
    return "g_game." + name + "(" + list + ")";
}

} // namespace testsupport
