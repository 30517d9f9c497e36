// The sounds the server announces with its magic effects: judged by the
// player's settings, kept from repeating within a second, chosen from the
// catalogue, attenuated and panned by where they happen around the local
// player; the interface sounds widgets play by catalogue id; and the log of
// recent protocol sounds that the debug view lists.

#include <algorithm>
#include <cmath>

#include "core/app/logger.h"
#include "core/base/clock.h"
#include "sound/sound_manager.h"
#include "sound/sound_world.h"

namespace {

// A repeat of an id this soon after it started is skipped.
constexpr int64_t kCooldownMillis = 999;
// Stamps older than this are purged, at most once per this interval.
constexpr int64_t kCooldownPurgeMillis = 10000;
// Sounds further away than this many tiles are not heard.
constexpr float kMaxHearingDistance = 8.0f;
// Each tile of distance takes this share of the base gain.
constexpr float kFalloffPerTile = 0.125f;
// The quietest gain an audible sound is played with.
constexpr float kMinAudibleGain = 0.001f;
// A volume of this or less mutes its sounds.
constexpr int kMutingVolume = 1;
constexpr float kFullVolume = 100.0f;
// The log of recent protocol sounds keeps at most this many events, for at
// most this long.
constexpr size_t kMaxDebugEvents = 32;
constexpr uint64_t kDebugEventLifetimeMillis = 2500;

// Where a sound happens relative to the local player, floors aside.
struct ListenerOffset
{
    int64_t dx = 0;
    int64_t dy = 0;
    float distance = 0.0f;
};

// None without a local player, or unless both stand on the map.
std::optional<ListenerOffset> offsetFromListener(const SoundPosition& position)
{
    const SoundWorld& world = soundWorld();
    const std::optional<SoundPosition> listener = world.getLocalPlayerPosition();
    if (!listener || !world.isMapPosition(position) || !world.isMapPosition(*listener))
        return std::nullopt;
    ListenerOffset offset;
    offset.dx = int64_t(position.x) - listener->x;
    offset.dy = int64_t(position.y) - listener->y;
    offset.distance = float(std::sqrt(double(offset.dx * offset.dx + offset.dy * offset.dy)));
    return offset;
}

float attenuatedGain(float distance, float baseGain)
{
    return std::max((1.0f - kFalloffPerTile * distance) * baseGain, kMinAudibleGain);
}

float baseGainOf(int volume)
{
    return std::clamp(float(volume) / kFullVolume, 0.0f, 1.0f);
}

int64_t nowMillis()
{
    return g_clock.millis();
}

} // namespace

void SoundManager::playProtocolSoundMain(uint8_t sourceKind, uint16_t soundId, const SoundPosition& position)
{
    playProtocolSound(sourceKind, soundId, position, false);
}

void SoundManager::playProtocolSoundSecondary(uint8_t /*first*/, uint8_t sourceKind, uint16_t soundId,
                                              const SoundPosition& position)
{
    playProtocolSound(sourceKind, soundId, position, true);
}

void SoundManager::playProtocolSound(uint8_t sourceKind, uint16_t soundId, const SoundPosition& position,
                                     bool secondary)
{
    if (!shouldPlayProtocolSound(sourceKind, soundId) || shouldSkipProtocolCooldown(soundId))
        return;
    const std::optional<uint32_t> audioFileId = chooseProtocolAudioFileId(soundId);
    if (!audioFileId)
        return;
    const float baseGain = baseGainOf(getProtocolVolumeSetting(sourceKind, getSoundEffectType(soundId)));
    const int channel = secondary ? kProtocolSecondaryChannel : kProtocolMainChannel;
    if (!playProtocolAudioFileId(soundId, *audioFileId, position, channel, baseGain))
        return;
    const std::optional<ListenerOffset> offset = offsetFromListener(position);
    if (!offset)
        return;
    const float gain = attenuatedGain(offset->distance, baseGain);
    recordProtocolDebugEvent(sourceKind, soundId, *audioFileId, position, channel, gain, offset->distance, secondary);
    if (m_debugMode)
        logProtocolDebug(sourceKind, soundId, *audioFileId, position, channel, gain);
}

bool SoundManager::shouldPlayProtocolSound(uint8_t sourceKind, uint16_t soundId) const
{
    if (!isAudioEnabled())
        return false;
    const ClientSoundType type = getSoundEffectType(soundId);
    // Where no volume governs, the default of 100 lets the sound through.
    return getProtocolVolumeSetting(sourceKind, type) > kMutingVolume && isProtocolSubChannelEnabled(sourceKind, type);
}

bool SoundManager::shouldSkipProtocolCooldown(uint16_t soundId)
{
    const int64_t now = nowMillis();
    if (now - m_lastCooldownPurge > kCooldownPurgeMillis) {
        std::erase_if(m_protocolCooldowns,
                      [now](const auto& stamp) { return now - stamp.second > kCooldownPurgeMillis; });
        m_lastCooldownPurge = now;
    }
    const auto stamp = m_protocolCooldowns.find(soundId);
    return stamp != m_protocolCooldowns.end() && now - stamp->second <= kCooldownMillis;
}

std::optional<uint32_t> SoundManager::chooseProtocolAudioFileId(uint16_t soundId)
{
    const ClientSoundEffect* effect = getClientSoundEffect(soundId);
    if (!effect)
        return std::nullopt;
    const std::vector<uint32_t>& choices = effect->randomSoundId;
    if (choices.size() == 1)
        return choices.front();
    if (!choices.empty())
        return choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(m_random)];
    if (effect->soundId != 0)
        return effect->soundId;
    return std::nullopt;
}

bool SoundManager::playProtocolAudioFileId(uint16_t soundId, uint32_t audioFileId, const SoundPosition& position,
                                           int channel, float baseGain)
{
    const std::optional<ListenerOffset> offset = offsetFromListener(position);
    if (!offset)
        return false;
    const std::string name = getAudioFileNameById(int(audioFileId));
    if (name.empty() || offset->distance > kMaxHearingDistance)
        return false;
    const float gain = attenuatedGain(offset->distance, baseGain);
    const SoundSourcePtr source = playChannelSound(channel, buildProtocolSoundPath(name), 0.0f, gain, 1.0f);
    if (!source)
        return false;
    // A direction on the listener's unit circle: the full reach east or west
    // is all to one side, the player's own column straight ahead, and the
    // distance from the listener stays 1 so that it changes no gain.
    const float pan = std::clamp(kFalloffPerTile * float(offset->dx), -1.0f, 1.0f);
    source->setPrecisePosition(pan, 0.0f, -std::sqrt(1.0f - pan * pan));
    m_protocolCooldowns[soundId] = nowMillis();
    return true;
}

void SoundManager::playUiSoundById(int id)
{
    if (id <= 0)
        return;
    std::string name = getAudioFileNameById(id);
    if (name.empty()) {
        const std::vector<uint32_t> choices = getRandomSoundIds(uint32_t(id));
        if (!choices.empty())
            name = getAudioFileNameById(int(choices.front()));
    }
    if (!name.empty())
        playChannelSound(kUiChannel, buildProtocolSoundPath(name), 0.0f, 1.0f, 1.0f);
}

void SoundManager::recordProtocolDebugEvent(uint8_t sourceKind, uint16_t soundId, uint32_t audioFileId,
                                            const SoundPosition& position, int channel, float gain, float distance,
                                            bool secondary)
{
    if (!soundWorld().isMapPosition(position))
        return;
    const auto now = uint64_t(nowMillis());
    cleanupProtocolDebugEvents(now);
    m_protocolDebugEvents.push_back({
        .soundEffectId = soundId,
        .audioFileId = audioFileId,
        .soundSource = sourceKind,
        .channelId = channel,
        .gain = std::max(gain, 0.0f),
        .distance = distance,
        .timestamp = now,
        .ageMs = 0,
        .secondary = secondary,
        .position = {position.x, position.y, position.z},
        .fileName = getAudioFileNameById(int(audioFileId)),
    });
    while (m_protocolDebugEvents.size() > kMaxDebugEvents)
        m_protocolDebugEvents.pop_front();
}

void SoundManager::cleanupProtocolDebugEvents(uint64_t now)
{
    while (!m_protocolDebugEvents.empty() &&
           (now - m_protocolDebugEvents.front().timestamp > kDebugEventLifetimeMillis ||
            m_protocolDebugEvents.size() > kMaxDebugEvents))
        m_protocolDebugEvents.pop_front();
}

void SoundManager::logProtocolDebug(uint8_t sourceKind, uint16_t soundId, uint32_t audioFileId,
                                    const SoundPosition& position, int channel, float gain) const
{
    const std::optional<SoundPosition> player = soundWorld().getLocalPlayerPosition();
    if (!m_debugMode || !player)
        return;
    const double dx = double(position.x) - double(player->x);
    const double dy = double(position.y) - double(player->y);
    g_logger.warning("============================");
    g_logger.warning("=== Debug Sound Playback ===");
    g_logger.warning("============================");
    g_logger.warning("soundSource={}, soundEffectId={}, audioFileId={}, channelId={}", unsigned(sourceKind),
                     unsigned(soundId), audioFileId, channel);
    g_logger.warning("soundPos=({}, {}, {}), playerPos=({}, {}, {})", position.x, position.y, unsigned(position.z),
                     player->x, player->y, unsigned(player->z));
    g_logger.warning("distance={}, gain={}", std::sqrt(dx * dx + dy * dy), gain);
}

void SoundManager::clearProtocolSoundState()
{
    m_protocolCooldowns.clear();
    m_protocolDebugEvents.clear();
}
