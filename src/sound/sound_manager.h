#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/point.h"
#include "sound/sound_buffer.h"
#include "sound/sound_channel.h"
#include "sound/sound_debug_snapshot.h"
#include "sound/sound_effect.h"
#include "sound/sound_file.h"
#include "sound/sound_source.h"

// OpenAL's own handle type, declared as its header declares it.
typedef struct ALCcontext_struct ALCcontext;

class StreamSoundSource;

// The sound engine: the OpenAL output device and its one context, the
// choice of the device while the program runs, the master switch, the
// listener, and the tick that keeps every playing sound alive.
//
// No thread of its own: the application opens it on the main thread, ticks
// it from its loops and closes it after the worker pool has been joined.
// With no device the engine stays closed and every operation is harmless.
class SoundManager
{
public:
    // Between two full ticks at least this much time passes.
    static constexpr int64_t kUpdateInterval = 100;
    // Sources dropped before the scripts' garbage is collected.
    static constexpr uint8_t kErasedBeforeCollection = 25;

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
    // Stops the item ambience's sources, and forgets the tiles it tracks.
    void stopItemAmbience();
    void clearTrackedItemAmbience();
    // A picture of the engine's state for a debug panel, by value.
    SoundDebugSnapshot getDebugSnapshot() const;

private:
    // Opens the named device, else the default; failure names the error line
    // of a default device that does not open either.
    bool openDevice(std::string_view failure);
    // Creates the context on the device and makes it current.
    bool createContext();
    bool reopenDevice(const std::string& name);
    void closeDevice();
    // Opens the device afresh under the name; true when device and context are set.
    bool openFresh(const std::string& name);

    void resetItemAmbience();
    void pollItemAmbience();
    void clearProtocolSoundState();
    void resetSoundCatalogue();
    void completeStreamLoads();
    // The item ambience and the protocol sounds' state, before a stop.
    void resetAmbienceAndProtocolSounds();
    void waitForStreamLoads();
    void updateSources();

    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    std::string m_deviceName;
    std::unordered_map<std::shared_ptr<StreamSoundSource>, std::shared_future<SoundFilePtr>> m_streamFiles;
    std::unordered_map<std::string, SoundBufferPtr> m_buffers;
    std::unordered_map<int, SoundChannelPtr> m_channels;
    std::vector<SoundSourcePtr> m_sources;
    bool m_audioEnabled = true;
    bool m_itemAmbienceRebuildRequested = false;
    bool m_itemAmbienceTilesPending = false;
    // The tick's own: the time of the last full tick, and the sources dropped
    // since the scripts' garbage was last collected.
    int64_t m_lastUpdate = 0;
    uint8_t m_soundsErased = 0;
};

extern SoundManager g_sounds;
