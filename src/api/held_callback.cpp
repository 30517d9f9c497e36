/*
 * Keeps a Lua function in the registry so that native code can call it later, and drops the
 * reference at the end. The state generation taken at construction guards it: push and the
 * destructor use the reference only while that same state is live. Off the Lua thread a call is
 * refused, but a release is queued on g_dispatcher.
 */
#include "api/held_callback.h"

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"

namespace api {

LuaFunctionRef::LuaFunctionRef() : m_ref(g_lua.ref()), m_generation(g_lua.getStateGeneration()) {}

LuaFunctionRef::~LuaFunctionRef()
{
    if (!g_lua.getLuaState() || g_lua.getStateGeneration() != m_generation)
        return;
    if (LuaInterface::isOnLuaThread()) {
        g_lua.unref(m_ref);
        return;
    }
    // The last copy went on another thread: the Lua thread releases it.
    g_dispatcher.addEvent([ref = m_ref, generation = m_generation] {
        // The state may be closed or replaced while the event waits, so both conditions are tested
        // again on the Lua thread.
        if (g_lua.getLuaState() && g_lua.getStateGeneration() == generation)
            g_lua.unref(ref);
    });
}

bool LuaFunctionRef::isCurrent() const
{
    return g_lua.getLuaState() && g_lua.getStateGeneration() == m_generation && LuaInterface::isOnLuaThread();
}

bool LuaFunctionRef::push() const
{
    if (!isCurrent()) {
        g_logger.warning("A Lua function kept by native code was called outside its Lua state or thread.");
        return false;
    }
    g_lua.getRef(m_ref);
    return true;
}

void LuaFunctionRef::call(int argumentCount, const std::function<int()>& pushArguments) const
{
    try {
        // The extra slot is for the function itself: 2 arguments ask for 3 slots.
        g_lua.checkStack(argumentCount + 1, "the arguments of a kept Lua function");
        if (!push())
            return;
        const int results = g_lua.safeCall(pushArguments(), -1);
        g_lua.pop(results);
    } catch (const stdext::exception& error) {
        g_logger.error("Lua function callback failed: {}", error.what());
    }
}

} // namespace api
