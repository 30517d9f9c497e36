#pragma once

#include <string>

#include "script/lua_interface.h"

// The HTTP service's events: functions the scripts keep in fields of the
// table "g_http", called on the logic thread.
namespace httpevents {

template<typename... Args>
void raise(const std::string& event, const Args&... args)
{
    g_lua.callGlobalField("g_http", event, args...);
}

} // namespace httpevents
