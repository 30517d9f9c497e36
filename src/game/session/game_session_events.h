#pragma once

// What the session's life and its events share: the events raised on the
// scripts' g_game table and the cancelling of the session's timers.

#include <string>

#include "core/app/scheduled_event.h"
#include "script/lua_interface.h"

namespace gamesession {

// A connection that read nothing for longer is failing.
inline constexpr int64_t kFailingAfterMillis = 4999;

template<typename... T>
void raise(const std::string& event, const T&... args)
{
    g_lua.callGlobalField("g_game", event, args...);
}

// Cancels a pending timer and lets it go.
inline void cancelEvent(ScheduledEventPtr& event)
{
    if (event)
        event->cancel();
    event = nullptr;
}

} // namespace gamesession
