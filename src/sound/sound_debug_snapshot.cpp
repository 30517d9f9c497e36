// The engine's debug snapshot: its switch and master volume, the twelve game
// channels with how busy each is, the sources that play, the item ambience
// and the protocol sounds of the last seconds.

#include "sound/sound_debug_snapshot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>

#include "core/base/clock.h"
#include "sound/sound_manager.h"

namespace {

// Ids 1 to 12 have a row and a name, and the last id also sizes the name table. Raising it without
// adding a name leaves a null pointer at the table's end, from which getDebugChannelName would
// build a std::string.
constexpr int kFirstGameChannel = 1;
constexpr int kLastGameChannel = 12;
constexpr int kDirectChannel = 0;
constexpr int kMusicChannel = 1;
constexpr int kAmbientChannel = 2;
constexpr int kDefaultMasterVolume = 100;
constexpr int kMaxMasterVolume = 100;
constexpr float kFullActivity = 1.0f;

constexpr std::array<const char*, kLastGameChannel> kChannelNames = {
    "Music", "Ambient", "Effect", "Spells", "Item", "Event", "Own", "Others", "Creature", "UI", "Bot", "Secondary",
};

// The gain a row shows: never below 0, and 0 for a gain that is no number.
float shownGain(float gain)
{
    return gain >= 0.0f ? gain : 0.0f;
}

const char* sourceKind(int channelId, bool itemAmbient)
{
    // Asked before the channel: an item ambience's source has a channel id too, and the switch
    // would name it after that.
    if (itemAmbient)
        return "item-ambient";
    switch (channelId) {
        case kMusicChannel:
            return "music";
        case kAmbientChannel:
            return "ambient";
        case SoundManager::kProtocolMainChannel:
            return "protocol-main";
        case SoundManager::kUiChannel:
            return "ui";
        case SoundManager::kProtocolSecondaryChannel:
            return "protocol-secondary";
        case kDirectChannel:
            return "direct";
        default:
            return "channel";
    }
}

// Takes everything the row shows out of the source at once. The streaming and combined flags are
// both read from the source's single kind.
SoundDebugSourceState sourceRow(SoundSource& source, bool itemAmbient)
{
    const int channelId = source.getChannel();
    return {
        .name = source.getName(),
        .channelName = SoundManager::getDebugChannelName(channelId),
        .kind = sourceKind(channelId, itemAmbient),
        .channelId = channelId,
        .gain = shownGain(source.getGain()),
        .position = source.getPosition(),
        .relative = source.isRelative(),
        .looping = source.isLooping(),
        .streaming = source.getKind() == SoundSource::kStreamed,
        .combined = source.getKind() == SoundSource::kCombined,
    };
}

// Guards the subtraction wherever an id becomes an index: 0 or a negative id would turn into a
// huge size_t.
bool hasChannelRow(int id)
{
    return id >= kFirstGameChannel && id <= kLastGameChannel;
}

} // namespace

void sortDebugSources(std::vector<SoundDebugSourceState>& sources)
{
    std::sort(sources.begin(), sources.end(), [](const SoundDebugSourceState& a, const SoundDebugSourceState& b) {
        return std::tie(b.gain, a.channelId, a.name) < std::tie(a.gain, b.channelId, b.name);
    });
}

// Distance 2 with one item comes before distance 3 with nine; at equal distances, five items come
// before one.
void sortDebugItems(std::vector<SoundDebugItemState>& items)
{
    std::sort(items.begin(), items.end(), [](const SoundDebugItemState& a, const SoundDebugItemState& b) {
        return std::tie(a.distance, b.itemCount) < std::tie(b.distance, a.itemCount);
    });
}

// The test is negated so that NaN, which fails every comparison, takes the 0 branch as well.
float debugItemDistance(double nearest)
{
    // Asked before converting: a double beyond the float range has no float
    // to become.
    if (!(std::fabs(nearest) <= double(std::numeric_limits<float>::max())))
        return 0.0f;
    return float(nearest);
}

// Id 1 reads index 0, "Music", and id 12 reads index 11, "Secondary"; 0 and ids outside the range
// are "Direct".
std::string SoundManager::getDebugChannelName(int id)
{
    return hasChannelRow(id) ? kChannelNames[size_t(id - kFirstGameChannel)] : "Direct";
}

// Needs the twelve channel rows in place already, since it indexes them without looking at the
// size.
void SoundManager::appendDebugSources(SoundDebugSnapshot& snapshot) const
{
    const auto itemAmbient = playingItemAmbientSources();
    float masterSum = 0.0f;
    for (const SoundSourcePtr& source : m_sources) {
        if (!source || !source->isPlaying())
            continue;
        SoundDebugSourceState row = sourceRow(*source, itemAmbient.contains(source.get()));
        // One source adds at most 1. Gains 0.5 and 0.75 on one channel give it an activity of 0.5,
        // then 1.25 cut to 1. A source on a channel without a row still counts towards the master
        // sum.
        const float contribution = std::min(row.gain, kFullActivity);
        if (hasChannelRow(row.channelId)) {
            SoundDebugChannelState& channel = snapshot.channels[size_t(row.channelId - kFirstGameChannel)];
            ++channel.activeSources;
            channel.activity = std::min(channel.activity + contribution, kFullActivity);
        }
        masterSum += contribution;
        // The row is moved from here, so whatever is needed of it has to be read above.
        snapshot.sources.push_back(std::move(row));
    }
    sortDebugSources(snapshot.sources);
    snapshot.totalSources = int32_t(snapshot.sources.size());
    snapshot.masterActivity = std::min(masterSum, kFullActivity);
}

// Not const, because it drops outdated events from the engine's log before copying the rest.
SoundDebugSnapshot SoundManager::getDebugSnapshot()
{
    SoundDebugSnapshot snapshot;
    snapshot.audioEnabled = isAudioEnabled();
    snapshot.debugMode = m_debugMode;
    snapshot.masterVolume = std::clamp(getIntSetting("soundMaster", kDefaultMasterVolume), 0, kMaxMasterVolume);
    // One reading of the clock serves both the cleanup and the ages, so the two agree.
    const auto now = uint64_t(g_clock.millis());
    cleanupProtocolDebugEvents(now);

    // The rows stand in id order, so a channel's row is at its id less one.
    for (int id = kFirstGameChannel; id <= kLastGameChannel; ++id) {
        // What a channel not created yet shows: the gain and switch a new SoundChannel starts
        // with. The lookup uses find, so taking a snapshot creates no channel.
        SoundDebugChannelState row{.id = id, .name = getDebugChannelName(id), .gain = 1.0f, .enabled = true};
        const auto it = m_channels.find(id);
        if (it != m_channels.end() && it->second) {
            row.gain = it->second->getGain();
            row.enabled = it->second->isEnabled();
        }
        snapshot.channels.push_back(std::move(row));
    }
    appendDebugSources(snapshot);
    snapshot.items = debugItemStates();

    // Copied back to front, so the event at the end of the log comes first. The ages are written
    // to these copies only: at 5000, an event of 4200 is 800 ms old. A timestamp ahead of the
    // clock gives 0, where the unsigned difference would wrap.
    snapshot.events.assign(m_protocolDebugEvents.rbegin(), m_protocolDebugEvents.rend());
    for (SoundDebugEventState& event : snapshot.events)
        event.ageMs = event.timestamp < now ? uint32_t(now - event.timestamp) : 0;
    return snapshot;
}
