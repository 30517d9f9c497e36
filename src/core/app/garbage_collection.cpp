#include "core/app/garbage_collection.h"

#include <algorithm>

#include "core/app/seams/script_context.h"
#include "core/app/seams/texture_cache.h"
#include "core/base/timer.h"

namespace {

// Started during static initialisation, so the first run of each collector
// comes one interval after start.
Timer s_thingTypeTimer;
Timer s_textureTimer;
Timer s_luaTimer;
Timer s_luaStepTimer;
uint8_t s_pendingLuaCycles = 0;

// Restarts the timer and answers true when it has run for the interval.
bool restartWhenDue(Timer& timer, int64_t interval)
{
    if (timer.ticksElapsed() < interval)
        return false;
    timer.restart();
    return true;
}

} // namespace

void GarbageCollection::poll()
{
    if (restartWhenDue(s_thingTypeTimer, kThingTypeInterval))
        thingType();
    if (restartWhenDue(s_textureTimer, kTextureInterval))
        texture();

    if (restartWhenDue(s_luaTimer, kLuaInterval))
        s_pendingLuaCycles = kLuaCyclesPerRequest;
    else if (s_pendingLuaCycles == 0)
        return;

    if (!restartWhenDue(s_luaStepTimer, kLuaStepSpacing))
        return;
    // Without a Lua state the request waits for one.
    if (g_scriptContext && g_scriptContext->collectGarbageStep() && s_pendingLuaCycles > 0)
        --s_pendingLuaCycles;
}

void GarbageCollection::lua()
{
    s_pendingLuaCycles = kLuaCyclesPerRequest;
}

void GarbageCollection::thingType()
{
    // The sweep carries its place from call to call for the program's whole life.
    static ThingTypeSweep sweep;
    if (g_thingTypeTextures)
        sweep.step(*g_thingTypeTextures);
}

void GarbageCollection::texture()
{
    if (g_textureCache)
        g_textureCache->releaseUnusedTextures(kTextureIdleTime);
}

void ThingTypeSweep::step(ThingTypeTextures& things)
{
    if (m_category >= ThingTypeTextures::kCategoryCount)
        m_category = 0;
    const uint64_t size = things.getThingTypeCount(m_category);
    const uint64_t end = std::min<uint64_t>(m_index + GarbageCollection::kThingTypesPerCall, size);
    for (uint64_t index = m_index; index < end; ++index) {
        if (things.hasLoadedTextures(m_category, index) &&
            things.getTextureIdleTime(m_category, index) > GarbageCollection::kThingTypeIdleTime)
            things.releaseTextures(m_category, index);
    }
    if (end == size) {
        ++m_category;
        m_index = 0;
    } else {
        m_index = end;
    }
}
