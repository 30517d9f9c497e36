#pragma once

// The sound engine's picture of its own state for a debug panel: plain
// values that own their texts and lists and point into nothing, so that a
// snapshot stays valid however the engine changes afterwards.

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/point.h"

// A map square as the engine reports it; x 65535, y 65535 and floor 255 (the
// default) stand for none.
struct SoundDebugMapPosition
{
    static constexpr int32_t kNoCoordinate = 65535;
    static constexpr uint8_t kNoFloor = 255;

    int32_t x = kNoCoordinate;
    int32_t y = kNoCoordinate;
    uint8_t z = kNoFloor;

    bool operator==(const SoundDebugMapPosition&) const = default;
};

// One sound channel.
struct SoundDebugChannelState
{
    int32_t id = 0;
    std::string name;
    float gain = 0.0f;
    bool enabled = false;
    // Sources playing on it.
    int32_t activeSources = 0;
    float activity = 0.0f;

    bool operator==(const SoundDebugChannelState&) const = default;
};

// One source that plays.
struct SoundDebugSourceState
{
    std::string name;
    std::string channelName;
    // The source's kind by name.
    std::string kind;
    int32_t channelId = 0;
    float gain = 0.0f;
    // The x and y last given to the source: a sound placed between whole
    // units keeps its fraction.
    PointF position;
    bool relative = false;
    bool looping = false;
    bool streaming = false;
    bool combined = false;

    bool operator==(const SoundDebugSourceState&) const = default;
};

// One item ambience that plays, with the nearest item that counts for it.
struct SoundDebugItemState
{
    uint16_t itemId = 0;
    uint32_t effectId = 0;
    uint32_t audioFileId = 0;
    // How many such items are in range.
    uint32_t itemCount = 0;
    float distance = 0.0f;
    SoundDebugMapPosition position;
    std::string fileName;

    bool operator==(const SoundDebugItemState&) const = default;
};

// One recent sound that the server announced and that started playing, as
// the engine's log of protocol sounds keeps it.
struct SoundDebugEventState
{
    uint16_t soundEffectId = 0;
    uint32_t audioFileId = 0;
    // The kind of source the announcement named.
    uint8_t soundSource = 0;
    int32_t channelId = 0;
    // The distance-attenuated gain, never below 0.
    float gain = 0.0f;
    // In tiles, in x and y only.
    float distance = 0.0f;
    // Clock milliseconds when it played, and its age when the snapshot was
    // taken (0 in the engine's own log).
    uint64_t timestamp = 0;
    uint32_t ageMs = 0;
    bool secondary = false;
    SoundDebugMapPosition position;
    std::string fileName;

    bool operator==(const SoundDebugEventState&) const = default;
};

struct SoundDebugSnapshot
{
    bool audioEnabled = false;
    bool debugMode = false;
    // The master volume setting, 0 to 100.
    int32_t masterVolume = 0;
    // The summed loudness of every playing source, at most 1.
    float masterActivity = 0.0f;
    int32_t totalSources = 0;
    std::vector<SoundDebugChannelState> channels;
    std::vector<SoundDebugSourceState> sources;
    std::vector<SoundDebugItemState> items;
    std::vector<SoundDebugEventState> events;

    bool operator==(const SoundDebugSnapshot&) const = default;
};

// The snapshot's orders. Sources: louder first, then by channel id, then by
// name byte by byte. Items: nearest first, then the larger count.
void sortDebugSources(std::vector<SoundDebugSourceState>& sources);
void sortDebugItems(std::vector<SoundDebugItemState>& items);

// The distance an item row shows for an ambience's nearest distance. An
// ambience that found no item holds the largest finite double, which no float
// can hold: that shows as 0.
float debugItemDistance(double nearest);
