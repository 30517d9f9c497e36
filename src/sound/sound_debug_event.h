#pragma once

#include <cstdint>
#include <string>

#include "sound/sound_world.h"

// One sound the server announced that started playing, as the engine's log
// of recent protocol sounds keeps it for the debug view.
struct SoundDebugEventState
{
    uint16_t soundEffectId = 0;
    uint32_t audioFileId = 0;
    uint8_t soundSource = 0;
    int32_t channelId = 0;
    // The distance-attenuated gain, never below 0.
    float gain = 0.0f;
    // In tiles, in x and y only.
    float distance = 0.0f;
    uint64_t timestamp = 0;
    // 0 when recorded; the debug view fills it in.
    uint32_t ageMs = 0;
    bool secondary = false;
    SoundPosition position;
    std::string fileName;
};
