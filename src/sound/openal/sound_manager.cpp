#include "sound/sound_manager.h"

#include <cstdint>
#include <cstring>

#include "core/app/garbage_collection.h"
#include "core/app/logger.h"
#include "core/app/stats.h"
#include "core/base/clock.h"
#include "sound/context_generation.h"
#include "sound/openal/openal_functions.h"

SoundManager g_sounds;

namespace {

// Not in this system's headers: the device reopen extension's one function.
using ReopenDeviceFunction = ALCboolean(ALC_APIENTRY*)(ALCdevice*, const ALCchar*, const ALCint*);

bool isDefaultName(const std::string& name)
{
    return name == "(auto-select)" || name == "auto";
}

// A list of NUL-terminated names that an empty name ends.
std::vector<std::string> splitDeviceList(const ALCchar* list)
{
    std::vector<std::string> names;
    for (const char* name = list; name && *name; name += std::strlen(name) + 1)
        names.emplace_back(name);
    return names;
}

} // namespace

void SoundManager::beginOpeningDevice()
{
    if (m_device || m_deviceAhead.valid() || !m_deviceName.empty())
        return;
    // A thread of its own rather than the pool: the pool's workers take no
    // task before the loops start.
    m_deviceAhead = std::async(std::launch::async, [] { return openAl().alcOpenDevice(nullptr); });
}

std::optional<ALCdevice*> SoundManager::takeDeviceOpenedAhead()
{
    if (!m_deviceAhead.valid())
        return std::nullopt;
    ALCdevice* device = m_deviceAhead.get();
    if (m_deviceName.empty())
        return device;
    // Opened for the default: a name chosen since then wants its own.
    if (device)
        openAl().alcCloseDevice(device);
    return std::nullopt;
}

void SoundManager::init()
{
    if (!openDevice("Unable to open audio device") || !createContext())
        return;
    refreshProtocolSoundSettings();
    m_itemAmbienceRebuildRequested = true;
}

bool SoundManager::openDevice(std::string_view failure)
{
    // The open made ahead is the attempt for the default, failed or not.
    const std::optional<ALCdevice*> ahead = takeDeviceOpenedAhead();
    m_device = ahead ? *ahead : openAl().alcOpenDevice(m_deviceName.empty() ? nullptr : m_deviceName.c_str());
    if (!m_device && !m_deviceName.empty()) {
        g_logger.warning("Unable to open audio device '{}', falling back to default", m_deviceName);
        m_deviceName.clear();
        m_device = openAl().alcOpenDevice(nullptr);
    }
    if (!m_device) {
        g_logger.error(failure);
        return false;
    }
    return true;
}

bool SoundManager::createContext()
{
    m_context = openAl().alcCreateContext(m_device, nullptr);
    if (!m_context) {
        g_logger.error("unable to create audio context: {}", alcErrorText(m_device));
        openAl().alcCloseDevice(m_device);
        m_device = nullptr;
        return false;
    }
    if (openAl().alcMakeContextCurrent(m_context) != ALC_TRUE)
        g_logger.error("unable to make context current: {}", alcErrorText(m_device));
    return true;
}

void SoundManager::closeDevice()
{
    if (m_context) {
        // Whatever still holds an object of this context must leave its
        // names alone: the next context hands them out again.
        sound::retireContext();
        openAl().alcMakeContextCurrent(nullptr);
        openAl().alcDestroyContext(m_context);
        m_context = nullptr;
    }
    if (m_device)
        openAl().alcCloseDevice(m_device);
    m_device = nullptr;
}

void SoundManager::terminate()
{
    // Opened ahead and never taken: closed with the rest.
    if (!m_device)
        m_device = takeDeviceOpenedAhead().value_or(nullptr);
    ensureContext();
    resetItemAmbience();
    waitForStreamLoads();
    m_sources.clear();
    m_buffers.clear();
    m_channels.clear();
    resetSoundCatalogue();
    clearProtocolSoundState();
    m_audioEnabled = false;
    closeDevice();
}

void SoundManager::ensureContext() const
{
    if (m_context)
        openAl().alcMakeContextCurrent(m_context);
}

void SoundManager::setPosition(const Point& position)
{
    ensureContext();
    openAl().alListener3f(AL_POSITION, float(position.x), float(position.y), 0.0f);
}

SoundEffectPtr SoundManager::createSoundEffect()
{
    ensureContext();
    return std::make_shared<SoundEffect>(m_device);
}

bool SoundManager::isEaxEnabled()
{
    ensureContext();
    return openAl().alGetEnumValue("AL_EFFECT_EAXREVERB") != 0;
}

std::vector<std::string> SoundManager::getAudioDevices()
{
    if (openAl().alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE)
        return splitDeviceList(openAl().alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER));
    if (openAl().alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT") == ALC_TRUE)
        return splitDeviceList(openAl().alcGetString(nullptr, ALC_DEVICE_SPECIFIER));
    return {};
}

bool SoundManager::setAudioDevice(const std::string& requested)
{
    const std::string name = isDefaultName(requested) ? std::string() : requested;
    if (!m_device)
        return openFresh(name);
    if (name == m_deviceName && m_context)
        return true;
    if (reopenDevice(name, requested))
        return true;
    restartAudioDevice(name);
    return m_device && m_context;
}

bool SoundManager::openFresh(const std::string& name)
{
    m_deviceName = name;
    init();
    return m_device && m_context;
}

bool SoundManager::reopenDevice(const std::string& name, const std::string& requested)
{
    if (openAl().alcIsExtensionPresent(m_device, "ALC_SOFT_reopen_device") != ALC_TRUE)
        return false;
    const auto reopen =
        reinterpret_cast<ReopenDeviceFunction>(openAl().alcGetProcAddress(m_device, "alcReopenDeviceSOFT"));
    if (!reopen)
        return false;
    if (reopen(m_device, name.empty() ? nullptr : name.c_str(), nullptr) == ALC_TRUE) {
        m_deviceName = name;
        return true;
    }
    g_logger.warning("alcReopenDeviceSOFT failed for device '{}'", requested);
    return false;
}

void SoundManager::restartAudioDevice(const std::string& name)
{
    m_deviceName = name;
    stopAll();
    resetItemAmbience();
    waitForStreamLoads();
    // The channels stay; what they and the scripts still hold of the old
    // context goes quiet with it.
    m_sources.clear();
    m_buffers.clear();
    closeDevice();
    if (!openDevice("Unable to open fallback audio device") || !createContext())
        return;
    refreshProtocolSoundSettings();
}

void SoundManager::setAudioEnabled(bool enabled)
{
    if (enabled == m_audioEnabled)
        return;
    m_audioEnabled = enabled;
    if (enabled) {
        // Sources stopped when the switch went off stay stopped.
        m_itemAmbienceRebuildRequested = true;
        return;
    }
    ensureContext();
    for (const SoundSourcePtr& source : m_sources)
        source->stop();
    resetItemAmbience();
    clearProtocolSoundState();
}

bool SoundManager::isAudioEnabled() const
{
    return m_device && m_context && m_audioEnabled;
}

void SoundManager::poll()
{
    AutoStat stat(StatType::kPolling, "PollSounds");
    const int64_t now = g_clock.millis();
    if (now - m_lastUpdate < kUpdateInterval)
        return;
    m_lastUpdate = now;

    ensureContext();
    pollItemAmbience();
    completeStreamLoads();
    updateSources();
    for (const auto& [id, channel] : m_channels)
        channel->update();
    if (m_context)
        openAl().alcProcessContext(m_context);
    if (m_soundsErased > kErasedBeforeCollection) {
        m_soundsErased = 0;
        // The scripts' wrappers of the dropped sources go with a collection.
        GarbageCollection::lua();
    }
}

void SoundManager::updateSources()
{
    for (auto it = m_sources.begin(); it != m_sources.end();) {
        const SoundSourcePtr& source = *it;
        source->update();
        if (source->isPlaying()) {
            ++it;
            continue;
        }
        it = m_sources.erase(it);
        // Held at its top rather than wrapped round past the threshold.
        if (m_soundsErased < UINT8_MAX)
            ++m_soundsErased;
    }
}

void SoundManager::waitForStreamLoads()
{
    for (const auto& [source, file] : m_streamFiles)
        file.wait();
    m_streamFiles.clear();
}
