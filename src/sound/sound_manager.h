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
#include "sound/sound_file.h"
#include "sound/sound_source.h"

// OpenAL's own handle types, declared as its header declares them.
typedef struct ALCdevice_struct ALCdevice;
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

    // Stops every source, the channels and the item ambience.
    void stopAll();
    // Rereads the protocol sounds' volumes and switches from the settings.
    void refreshProtocolSoundSettings();
    // Stops the item ambience's sources, and forgets the tiles it tracks.
    void stopItemAmbience();
    void clearTrackedItemAmbience();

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
