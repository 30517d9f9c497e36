#pragma once

#include <cstdint>
#include <deque>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/base/point.h"
#include "sound/protocol_sound_settings.h"
#include "sound/sound_buffer.h"
#include "sound/sound_catalogue.h"
#include "sound/sound_channel.h"
#include "sound/sound_debug_snapshot.h"
#include "sound/sound_effect.h"
#include "sound/sound_file.h"
#include "sound/sound_source.h"
#include "sound/sound_world.h"

// OpenAL's own handle type, declared as its header declares it.
typedef struct ALCcontext_struct ALCcontext;

class StreamSoundSource;

namespace corvanth::protobuf::sounds {
class Sounds;
}

// The sound engine: the OpenAL output device and its one context, the
// choice of the device while the program runs, the master switch, the
// listener, and the tick that keeps every playing sound alive.
//
// No thread of its own: the application opens it on the main thread, ticks
// it from its loops and closes it after the worker pool has been joined.
// Only the default device may be opened ahead, on a short-lived thread,
// while the window opens; init then takes it. With no device the engine
// stays closed and every operation is harmless.
class SoundManager
{
public:
    // Between two full ticks at least this much time passes.
    static constexpr int64_t kUpdateInterval = 100;
    // Sources dropped before the scripts' garbage is collected.
    static constexpr uint8_t kErasedBeforeCollection = 25;

    // Starts opening the default output device on a thread of its own:
    // probing the system's sound servers takes long. init takes the device
    // (waiting for the open if need be) and logs its outcome as ever.
    void beginOpeningDevice();
    void init();
    void terminate();
    void poll();
    void ensureContext() const;

    void setPosition(const Point& position);
    // A new reverb on the engine's device; the engine keeps no reference.
    SoundEffectPtr createSoundEffect();
    bool isEaxEnabled();
    std::vector<std::string> getAudioDevices();
    std::string getAudioDevice() const { return m_deviceName; }
    bool setAudioDevice(const std::string& name);
    void restartAudioDevice(const std::string& name);

    void setAudioEnabled(bool enabled);
    void enableAudio() { setAudioEnabled(true); }
    void disableAudio() { setAudioEnabled(false); }
    // Device and context open, and the master switch on.
    bool isAudioEnabled() const;

    // Keeps a started source in the list the tick updates, until it stops.
    void addSource(const SoundSourcePtr& source) { m_sources.push_back(source); }
    const std::vector<SoundSourcePtr>& getSources() const { return m_sources; }
    size_t getCachedBufferCount() const { return m_buffers.size(); }
    bool isItemAmbienceRebuildRequested() const { return m_itemAmbienceRebuildRequested; }

    // The path a sound name plays from: the default extension, then the file
    // system's resolution (relative names from the calling script's folder).
    static std::string resolveSoundFile(const std::string& name);
    // A plain source on the cached buffer of the file, else a stream whose
    // file loads on the worker pool; empty on failure.
    SoundSourcePtr createSoundSource(const std::string& name);
    // Starts the file at once (a gain or pitch of exactly 0 plays at 1.0);
    // empty unless the engine is running.
    SoundSourcePtr play(const std::string& name, float fadeTime, float gain, float pitch);
    // As play, but the gain reaches the source as given, 0 included: the
    // channels' products of their own gain.
    SoundSourcePtr playAtGain(const std::string& name, float fadeTime, float gain, float pitch);
    // Plays for the channel: its gain and pitch multiply the given ones and
    // the source stands at its position; empty while it is disabled.
    SoundSourcePtr playChannelSound(int id, const std::string& name, float fadeTime, float gain, float pitch);
    // Decodes a small file into a cached buffer that later plays share.
    void preload(std::string name);
    SoundChannelPtr getChannel(int id);
    // Stops the listed sources of the channel, all but the spared one.
    void stopChannelSounds(int id, const SoundSource* spare);
    // Stops every source, the channels and the item ambience.
    void stopAll();
    // As stopAll, but the channel and its sources go on.
    void stopAllChannelsExcept(int id);
    // A stream whose file the future brings; the tick hands it over.
    void addStreamLoad(const std::shared_ptr<StreamSoundSource>& source, std::shared_future<SoundFilePtr> file);
    size_t getStreamLoadCount() const { return m_streamFiles.size(); }
    // The gain or pitch a request asked for, 0 meaning the default 1.0.
    static float orDefault(float value) { return value == 0.0f ? 1.0f : value; }
    // Rereads the protocol sounds' volumes and switches from the settings.
    void refreshProtocolSoundSettings();
    const ProtocolSoundSettings& getProtocolSoundSettings() const { return m_protocolSoundSettings; }
    // A setting's text, empty without a settings document.
    static std::string getSettingValue(const std::string& key);
    // A decimal number at the start of the trimmed text; the default when
    // there is none or it does not fit in 32 bits.
    static int getIntSetting(const std::string& key, int defaultValue);
    // "true"/"1" and "false"/"0" in any case, trimmed; else the default.
    static bool getBooleanSetting(const std::string& key, bool defaultValue);

    // The game's sound catalogue: the sounds files the index "catalog-sound"
    // of the assets directory (ending in "/") lists. False when the index
    // cannot be read; a sounds file that fails is reported and skipped.
    bool loadClientFiles(const std::string& directory);
    // One sounds file of the directory: its effects, ambiences and music
    // replace the catalogue's, its audio file names are added. False, with
    // the catalogue as it was, when the file cannot be read or parsed.
    bool loadFromProtobuf(const std::string& directory, const std::string& fileName);
    // Empty when the id names no audio file.
    std::string getAudioFileNameById(int id) const;
    // The effect's random choices, else its single sound, else nothing.
    std::vector<uint32_t> getRandomSoundIds(uint32_t soundEffectId) const;
    // Null when the catalogue has no such effect.
    const ClientSoundEffect* getClientSoundEffect(uint32_t soundEffectId) const;
    // Unknown (0) when the catalogue has no such effect.
    ClientSoundType getSoundEffectType(uint32_t soundEffectId) const;
    const std::map<uint32_t, ClientItemAmbient>& getClientItemAmbients() const { return m_clientItemAmbients; }
    // The item ambiences that count items of the type; null when none does.
    const std::vector<uint32_t>* getItemAmbienceIds(uint32_t itemTypeId) const;
    const std::map<uint32_t, ClientLocationAmbient>& getClientLocationAmbients() const
    {
        return m_clientLocationAmbients;
    }
    const std::map<uint32_t, ClientMusic>& getClientMusic() const { return m_clientMusic; }
    // How far around the player items are looked for: the largest reach of
    // any item ambience, and at least the default reach.
    uint32_t getItemAmbienceScanDistance() const;
    // The folder of the session's protocol version that catalogue files play
    // from, formed again when that version changed.
    void updateSoundPathPrefix();
    // The path a catalogue file name plays from.
    std::string buildProtocolSoundPath(const std::string& name);
    // Stops the item ambience's sources.
    void stopItemAmbience();
    // Forgets the tiles the item ambience tracks and its listener; its
    // sources play on.
    void clearTrackedItemAmbience();
    // A picture of the engine's state for a debug panel, by value. Prunes the
    // log of protocol sounds first, and changes nothing else.
    SoundDebugSnapshot getDebugSnapshot();
    // The name a debug panel shows for a channel id; "Direct" for any id
    // outside 1 to 12.
    static std::string getDebugChannelName(int id);

    // Protocol sounds: what the server announces at a map position, judged by
    // the player's settings, kept from repeating within a second, attenuated
    // by the distance from the local player and played on its channel; and
    // the interface sounds that widgets play by catalogue id.
    static constexpr int kProtocolMainChannel = 3;
    static constexpr int kUiChannel = 10;
    static constexpr int kProtocolSecondaryChannel = 12;
    void playProtocolSoundMain(uint8_t sourceKind, uint16_t soundId, const SoundPosition& position);
    // The first byte does not change what plays.
    void playProtocolSoundSecondary(uint8_t first, uint8_t sourceKind, uint16_t soundId, const SoundPosition& position);
    // Audio running, and neither the volume nor the switch of the sound mutes it.
    bool shouldPlayProtocolSound(uint8_t sourceKind, uint16_t soundId) const;
    // The volume that governs the sound; 100 where none does.
    int getProtocolVolumeSetting(uint8_t sourceKind, ClientSoundType type) const;
    bool isProtocolSubChannelEnabled(uint8_t sourceKind, ClientSoundType type) const;
    // True while the id started less than a second ago.
    bool shouldSkipProtocolCooldown(uint16_t soundId);
    // One of the effect's random files, else its single file, else none.
    std::optional<uint32_t> chooseProtocolAudioFileId(uint16_t soundId);
    // True when a source started; the id's cooldown starts with it.
    bool playProtocolAudioFileId(uint16_t soundId, uint32_t audioFileId, const SoundPosition& position, int channel,
                                 float baseGain);
    void playUiSoundById(int id);
    void recordProtocolDebugEvent(uint8_t sourceKind, uint16_t soundId, uint32_t audioFileId,
                                  const SoundPosition& position, int channel, float gain, float distance,
                                  bool secondary);
    // Drops the events older than their lifetime and all but the newest ones kept.
    void cleanupProtocolDebugEvents(uint64_t now);
    void logProtocolDebug(uint8_t sourceKind, uint16_t soundId, uint32_t audioFileId, const SoundPosition& position,
                          int channel, float gain) const;
    // Oldest first.
    const std::deque<SoundDebugEventState>& getProtocolDebugEvents() const { return m_protocolDebugEvents; }
    size_t getProtocolCooldownCount() const { return m_protocolCooldowns.size(); }
    // Makes the random choices among an effect's files repeatable.
    void seedRandomEngine(uint32_t seed) { m_random.seed(seed); }
    void toggleDebugMode() { m_debugMode = !m_debugMode; }

    // Item ambience: the map reports the tiles whose items changed and the
    // local player its steps; the tick applies them. A request rebuilds the
    // whole ambience at the next tick; a reset stops its sources and forgets
    // every tile it tracks.
    void onItemTileChanged(const SoundPosition& position);
    void onListenerPositionChanged(const SoundPosition& newPosition, const SoundPosition& oldPosition);
    void requestItemAmbienceRebuild() { m_itemAmbienceRebuildRequested = true; }
    void resetItemAmbience();
    bool isDebugMode() const { return m_debugMode; }

    // The listener of an item ambience that tracks nothing.
    static constexpr SoundPosition kNoItemAmbiencePosition{65535, 65535, 255};
    using AmbientTileCounts = std::unordered_map<SoundPosition, uint32_t, SoundPosition::Hasher>;

    // The last scan of one tile in range of the listener.
    struct TrackedAmbientTile
    {
        // Per ambience, the items of the tile it counts within its reach.
        std::unordered_map<uint32_t, uint32_t> counts;
        // An item of the tile is counted by some ambience, in reach or not.
        bool hasAmbientItems = false;
        // The smallest and the largest reach among the tile's ambiences.
        uint32_t minDistance = UINT32_MAX;
        uint32_t maxDistance = 0;

        bool operator==(const TrackedAmbientTile&) const = default;
    };

    // One ambience with items in reach, and its nearest counting tile.
    struct AmbientEffectState
    {
        uint32_t itemCount = 0;
        double nearestDistance = std::numeric_limits<double>::max();
        SoundPosition nearestPosition = kNoItemAmbiencePosition;
        // The last source update gave it a source.
        bool active = false;
    };

    // The looping sound that plays for an ambience.
    struct ActiveItemAmbientSource
    {
        uint32_t audioFileId = 0;
        SoundSourcePtr source;
    };

    // A read-only view of the item ambience's tables, valid until the next
    // change of the engine.
    struct ItemAmbienceTables
    {
        bool tracking;
        bool tilesPending;
        SoundPosition listener;
        const std::unordered_set<SoundPosition, SoundPosition::Hasher>& pendingTiles;
        const std::unordered_map<SoundPosition, TrackedAmbientTile, SoundPosition::Hasher>& trackedTiles;
        const std::unordered_map<uint32_t, AmbientTileCounts>& effectTiles;
        const std::unordered_map<uint32_t, AmbientEffectState>& effectStates;
        const std::unordered_map<uint32_t, ActiveItemAmbientSource>& activeSources;
    };
    ItemAmbienceTables getItemAmbienceTables() const;

    // The tile's items that count toward each ambience from the listener.
    TrackedAmbientTile scanTrackedAmbientTile(const SoundPosition& position) const;
    // Whether a tracked tile's counts can change as the listener moves from
    // a to b tiles away from it.
    bool shouldRescanTrackedAmbientTile(const TrackedAmbientTile& tile, double oldDistance, double newDistance) const;
    // Both on the map, on one floor and within the scan distance.
    bool isWithinItemAmbienceRange(const SoundPosition& a, const SoundPosition& b) const;
    // The looping sound for the count: the largest threshold not above it,
    // the later of equal ones; 0 for none.
    uint32_t resolveItemAmbientAudioFileId(const ClientItemAmbient& ambient, uint32_t itemCount) const;
    // Forgets every tile and scans the surroundings of the local player anew.
    void rebuildItemAmbience();
    // Starts, adjusts and stops the looping sources to the tables.
    void updateItemAmbienceSources();
    void stopItemAmbienceSource(uint32_t ambienceId);
    // The snapshot's row of one ambience.
    SoundDebugItemState buildDebugItemState(uint32_t effectId, const AmbientEffectState& state) const;

private:
    // Opens the named device, else the default; failure names the error line
    // of a default device that does not open either.
    bool openDevice(std::string_view failure);
    // Creates the context on the device and makes it current.
    bool createContext();
    // Moves the open device to the name; a refusal is logged under the name
    // as requested, before "auto" became the empty default.
    bool reopenDevice(const std::string& name, const std::string& requested);
    void closeDevice();
    // Opens the device afresh under the name; true when device and context are set.
    bool openFresh(const std::string& name);

    // The tick's step: a requested rebuild, else the tiles that changed.
    void pollItemAmbience();
    void applyTrackedAmbientTile(const SoundPosition& position, TrackedAmbientTile tile);
    void updateTrackedAmbientTile(const SoundPosition& position);
    void applyAmbientEffectTileChange(uint32_t ambienceId, const SoundPosition& position, uint32_t oldCount,
                                      uint32_t newCount);
    void recalculateAmbientEffectNearest(uint32_t ambienceId);
    void updateAllAmbientNearestStates();
    // The nearest counting tile of the ambience's tiles, into the state.
    void findAmbientEffectNearest(AmbientEffectState& state, const AmbientTileCounts& tiles) const;
    // A step of at most a tile and a half on one floor, applied at once.
    void moveItemAmbienceListener(const SoundPosition& from, const SoundPosition& to);
    bool hasItemAmbienceCatalogue() const;
    // The item ambience's sources that play, and its rows for the snapshot,
    // nearest first.
    std::unordered_set<const SoundSource*> playingItemAmbientSources() const;
    std::vector<SoundDebugItemState> debugItemStates() const;
    void appendDebugSources(SoundDebugSnapshot& snapshot) const;
    void clearProtocolSoundState();
    void playProtocolSound(uint8_t sourceKind, uint16_t soundId, const SoundPosition& position, bool secondary);
    void resetSoundCatalogue();
    // The item ambients, their index by item type and its extent.
    void clearItemAmbients();
    void applySoundsFile(const corvanth::protobuf::sounds::Sounds& file);
    void addItemAmbient(ClientItemAmbient ambient);
    void completeStreamLoads();
    // The item ambience and the protocol sounds' state, before a stop.
    void resetAmbienceAndProtocolSounds();
    void waitForStreamLoads();
    void updateSources();
    // The result of the open begun ahead, once; nothing when none was begun
    // or it was for the default while a named device is wanted now (then
    // the device it opened is closed).
    std::optional<ALCdevice*> takeDeviceOpenedAhead();

    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    // The default device being opened ahead of init, until init takes it.
    std::future<ALCdevice*> m_deviceAhead;
    std::string m_deviceName;
    std::unordered_map<std::shared_ptr<StreamSoundSource>, std::shared_future<SoundFilePtr>> m_streamFiles;
    std::unordered_map<std::string, SoundBufferPtr> m_buffers;
    std::unordered_map<int, SoundChannelPtr> m_channels;
    std::vector<SoundSourcePtr> m_sources;
    bool m_audioEnabled = true;
    bool m_itemAmbienceRebuildRequested = false;
    bool m_itemAmbienceTilesPending = false;

    // Item ambience, around the listener it tracks.
    bool m_itemAmbienceTracking = false;
    std::unordered_set<SoundPosition, SoundPosition::Hasher> m_pendingAmbientTiles;
    SoundPosition m_itemAmbienceListener = kNoItemAmbiencePosition;
    std::unordered_map<SoundPosition, TrackedAmbientTile, SoundPosition::Hasher> m_trackedAmbientTiles;
    std::unordered_map<uint32_t, AmbientTileCounts> m_ambientEffectTiles;
    std::unordered_map<uint32_t, AmbientEffectState> m_ambientEffectStates;
    std::unordered_map<uint32_t, ActiveItemAmbientSource> m_activeItemAmbientSources;
    // The scan's scratch list of a tile's item types.
    mutable std::vector<uint32_t> m_scannedItemTypes;

    // The catalogue: audio file names accumulate over loads, the rest is the
    // content of the last sounds file loaded.
    static constexpr int kNoPrefixVersion = -1;
    std::map<uint32_t, std::string> m_audioFileNames;
    std::map<uint32_t, ClientSoundEffect> m_clientSoundEffects;
    std::map<uint32_t, ClientLocationAmbient> m_clientLocationAmbients;
    std::map<uint32_t, ClientItemAmbient> m_clientItemAmbients;
    std::map<uint32_t, ClientMusic> m_clientMusic;
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_itemAmbienceIndex;
    uint32_t m_itemAmbienceExtent = 0;
    std::string m_soundPathPrefix;
    int m_soundPathPrefixVersion = kNoPrefixVersion;
    ProtocolSoundSettings m_protocolSoundSettings;

    // Protocol sounds: when each id last started, when those stamps were last
    // purged, the recent events, and the choice among an effect's files.
    std::unordered_map<uint16_t, int64_t> m_protocolCooldowns;
    int64_t m_lastCooldownPurge = 0;
    std::deque<SoundDebugEventState> m_protocolDebugEvents;
    std::mt19937 m_random{std::random_device{}()};
    bool m_debugMode = false;

    // The tick's own: the time of the last full tick, and the sources dropped
    // since the scripts' garbage was last collected.
    int64_t m_lastUpdate = 0;
    uint8_t m_soundsErased = 0;
};

extern SoundManager g_sounds;
