// Item ambience, the playing side: one looping source per ambience with
// items in reach, on the ambient channel, its gain falling with the distance
// of the nearest counting tile; and the ambience's rows of the debug
// snapshot.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "sound/sound_manager.h"

namespace {

// Keeps one looping source per item ambience in step with the tracked tiles and draws the debug
// rows from the same tables. An update first checks that ambience may sound at all, then walks the
// effect states, turning each item count into a file and each nearest distance into a gain. A
// source that already plays the right file is adjusted in place; otherwise it is replaced. The
// active flag links the two passes: the first sets it for states that have a source, and the last
// sweep stops sources without it.
constexpr int kAmbientChannel = 2;
// The gain of the nearest counting tile never falls below this share.
constexpr double kMinDistanceGain = 0.1;

SoundDebugMapPosition debugPosition(const SoundPosition& position)
{
    return {position.x, position.y, position.z};
}

} // namespace

// With thresholds 1, 5 and 10 and a count of 7, 10 is too high and 5 beats 1, so the sound of
// threshold 5 is chosen. The order of the list matters only between equal thresholds.
uint32_t SoundManager::resolveItemAmbientAudioFileId(const ClientItemAmbient& ambient, uint32_t itemCount) const
{
    uint32_t chosen = 0;
    uint32_t bestThreshold = 0;
    for (const ClientItemAmbientEffect& effect : ambient.soundEffects) {
        if (effect.count <= itemCount && effect.count >= bestThreshold) {
            bestThreshold = effect.count;
            chosen = effect.loopingSoundId;
        }
    }
    return chosen;
}

void SoundManager::updateItemAmbienceSources()
{
    const SoundWorld& world = soundWorld();
    // Any condition that fails silences the ambience at once but leaves the effect states alone,
    // so a later update can start the sources again from them.
    if (!isAudioEnabled() || !m_itemAmbienceTracking || !world.hasLocalPlayer() ||
        !world.isMapPosition(m_itemAmbienceListener)) {
        stopItemAmbience();
        return;
    }
    const SoundChannelPtr channel = getChannel(kAmbientChannel);
    if (channel && !channel->isEnabled()) {
        stopItemAmbience();
        return;
    }
    const double channelGain = channel ? channel->getGain() : 1.0;

    // Cleared for all states before any is judged, so that a state that leaves the next loop early
    // counts as inactive in the final sweep.
    for (auto& [id, state] : m_ambientEffectStates)
        state.active = false;
    for (auto& [id, state] : m_ambientEffectStates) {
        const auto ambient = m_clientItemAmbients.find(id);
        // A state can outlast its catalogue entry, so a missing ambience is treated like one
        // without items.
        if (state.itemCount == 0 || ambient == m_clientItemAmbients.end()) {
            stopItemAmbienceSource(id);
            continue;
        }
        const uint32_t fileId = resolveItemAmbientAudioFileId(ambient->second, state.itemCount);
        const std::string name = fileId == 0 ? std::string() : getAudioFileNameById(int(fileId));
        if (name.empty()) {
            stopItemAmbienceSource(id);
            continue;
        }
        const auto reach = float(ambient->second.reach());
        // The channel's gain reaches the source as it is: a muted channel
        // plays its ambience muted.
        const auto gain = float(channelGain * std::max(1.0 - state.nearestDistance / double(reach), kMinDistanceGain));
        // Widened before subtracting, so that a tile west of the listener gives a negative
        // difference.
        const double east = double(int64_t(state.nearestPosition.x) - int64_t(m_itemAmbienceListener.x));
        const float pan = std::clamp(float(east / double(reach)), -1.0f, 1.0f);
        const Point point(int(pan), 0);

        ActiveItemAmbientSource& entry = m_activeItemAmbientSources[id];
        // When the count crosses a threshold the file id differs, so the old loop is stopped below
        // and a new one started. A source that has stopped by itself is replaced the same way.
        if (entry.source && entry.source->isPlaying() && entry.audioFileId == fileId) {
            entry.source->setChannel(kAmbientChannel);
            entry.source->setGain(gain);
            entry.source->setPosition(point);
            state.active = true;
            continue;
        }
        if (entry.source)
            entry.source->stop();
        // playAtGain rather than play, because play would turn a gain of 0 into 1.0 and make a
        // muted channel audible.
        const SoundSourcePtr source = playAtGain(buildProtocolSoundPath(name), 0.0f, gain, 1.0f);
        if (!source) {
            // The lookup above created the entry, so a failed start must remove it again; the next
            // update then tries afresh.
            m_activeItemAmbientSources.erase(id);
            continue;
        }
        source->setLooping(true);
        source->setRelative(true);
        source->setChannel(kAmbientChannel);
        source->setPosition(point);
        entry = {fileId, source};
        state.active = true;
    }

    // The loop above visits only ambiences that still have a state. This sweep also catches
    // sources whose state has been erased from the table.
    for (auto it = m_activeItemAmbientSources.begin(); it != m_activeItemAmbientSources.end();) {
        const auto state = m_ambientEffectStates.find(it->first);
        if (state != m_ambientEffectStates.end() && state->second.active) {
            ++it;
            continue;
        }
        if (it->second.source)
            it->second.source->stop();
        it = m_activeItemAmbientSources.erase(it);
    }
}

// Each source is stopped before its entry goes, because the engine's own source list shares
// ownership: clearing the table alone would leave the loops playing.
void SoundManager::stopItemAmbience()
{
    for (const auto& [id, entry] : m_activeItemAmbientSources) {
        if (entry.source)
            entry.source->stop();
    }
    m_activeItemAmbientSources.clear();
}

void SoundManager::stopItemAmbienceSource(uint32_t ambienceId)
{
    const auto entry = m_activeItemAmbientSources.find(ambienceId);
    if (entry == m_activeItemAmbientSources.end())
        return;
    if (entry->second.source)
        entry->second.source->stop();
    m_activeItemAmbientSources.erase(entry);
}

// The pointers own nothing and serve to recognise sources; they hold only as long as the sources
// themselves live.
std::unordered_set<const SoundSource*> SoundManager::playingItemAmbientSources() const
{
    std::unordered_set<const SoundSource*> playing;
    for (const auto& [id, entry] : m_activeItemAmbientSources) {
        if (entry.source && entry.source->isPlaying())
            playing.insert(entry.source.get());
    }
    return playing;
}

// Without a catalogue entry the row keeps just its count, distance and position. The item id is
// that of the first type on the nearest tile that counts toward this ambience, and stays unset if
// the tile cannot be read.
SoundDebugItemState SoundManager::buildDebugItemState(uint32_t effectId, const AmbientEffectState& state) const
{
    SoundDebugItemState row{
        .effectId = effectId,
        .itemCount = state.itemCount,
        .distance = debugItemDistance(state.nearestDistance),
        .position = debugPosition(state.nearestPosition),
        .fileName = {},
    };
    const auto ambient = m_clientItemAmbients.find(effectId);
    if (ambient == m_clientItemAmbients.end())
        return row;
    row.audioFileId = resolveItemAmbientAudioFileId(ambient->second, state.itemCount);
    if (row.audioFileId != 0)
        row.fileName = getAudioFileNameById(int(row.audioFileId));

    // Overwrites the scratch list shared with the tile scan, which is mutable so that const
    // methods can fill it.
    if (!soundWorld().getTileItemTypeIds(state.nearestPosition, m_scannedItemTypes))
        return row;
    for (const uint32_t type : m_scannedItemTypes) {
        const std::vector<uint32_t>* ambiences = getItemAmbienceIds(type);
        if (ambiences && std::find(ambiences->begin(), ambiences->end(), effectId) != ambiences->end()) {
            row.itemId = uint16_t(type);
            break;
        }
    }
    return row;
}

std::vector<SoundDebugItemState> SoundManager::debugItemStates() const
{
    std::vector<SoundDebugItemState> rows;
    const SoundWorld& world = soundWorld();
    for (const auto& [id, state] : m_ambientEffectStates) {
        if (state.itemCount == 0 || !world.isMapPosition(state.nearestPosition))
            continue;
        rows.push_back(buildDebugItemState(id, state));
    }
    // The states come from an unordered map, so the rows have no stable order until sorted.
    sortDebugItems(rows);
    return rows;
}
