// The engine's playback requests: from a sound name to a playing source, the
// asynchronous loads of streamed files and their completion at the tick, the
// buffer cache, the channels, and the stop operations.

#include <chrono>

#include "core/app/application.h"
#include "core/app/logger.h"
#include "core/app/thread_pool.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "sound/sound_manager.h"
#include "sound/stream_sound_source.h"

namespace {

// Turns sound names into playing sources and stops them again. A request resolves its path, then
// takes a cached buffer or a stream whose file a worker loads; the source is started and listed at
// once, and completeStreamLoads later hands over the file or stops the source. Channel requests go
// the same way with the channel's gain and pitch multiplied in. Buffers, pending loads, channels
// and sources live in the manager's tables, which only the loading function itself stays clear of.
constexpr const char* kSoundExtension = "ogg";
// Decoded bytes up to which a preloaded file stays in memory.
constexpr int64_t kMaxCachedSize = 100000;
constexpr int kMaxChannelByte = 255;

// The worker's part: the file, or nothing with the error logged.
SoundFilePtr loadOnWorker(const std::string& path)
{
    // A standard exception becomes a null file here, already logged. Anything else travels in the
    // future and is rethrown by get() in completeStreamLoads.
    try {
        return SoundFile::loadSoundFile(path);
    } catch (const std::exception& error) {
        g_logger.error(error.what());
        return nullptr;
    }
}

bool isReady(const std::shared_future<SoundFilePtr>& file)
{
    // A wait of zero seconds only asks for the state, so the tick does not block on a slow load.
    return file.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

std::string SoundManager::resolveSoundFile(const std::string& name)
{
    return g_resources.resolvePath(ResourceManager::guessFilePath(name, kSoundExtension));
}

SoundSourcePtr SoundManager::createSoundSource(const std::string& name)
{
    try {
        const std::string path = resolveSoundFile(name);
        // The key is the resolved path, the same one preload stores under, so different names for
        // one file share its buffer.
        if (const auto cached = m_buffers.find(path); cached != m_buffers.end()) {
            auto source = std::make_shared<SoundSource>();
            source->setBuffer(cached->second);
            return source;
        }
        if (!g_asyncDispatcher)
            throw stdext::exception("no worker pool to load {}", path);
        auto stream = std::make_shared<StreamSoundSource>();
        // The path is captured by copy because the worker may run after this function has
        // returned.
        addStreamLoad(stream, g_asyncDispatcher->submit([path] { return loadOnWorker(path); }).share());
        return stream;
    } catch (const std::exception& error) {
        g_logger.error("Failed to load sound source: '{}'", error.what());
        return nullptr;
    }
}

void SoundManager::addStreamLoad(const std::shared_ptr<StreamSoundSource>& source,
                                 std::shared_future<SoundFilePtr> file)
{
    // The table shares ownership of the source until its load completes. A second load for the
    // same source replaces the first.
    m_streamFiles[source] = std::move(file);
}

void SoundManager::completeStreamLoads()
{
    for (auto it = m_streamFiles.begin(); it != m_streamFiles.end();) {
        if (!isReady(it->second)) {
            ++it;
            continue;
        }
        // Both are copied out before the erase, which destroys the entry. Erasing first also means
        // that a load is finished with exactly once, even if get() throws.
        const std::shared_ptr<StreamSoundSource> source = it->first;
        const std::shared_future<SoundFilePtr> file = it->second;
        it = m_streamFiles.erase(it);
        // Whatever the load left in its future ends that load, not the tick.
        try {
            // A null file means the worker has already logged the error, so the source is just
            // stopped.
            if (const SoundFilePtr loaded = file.get())
                source->setSoundFile(loaded);
            else
                source->stop();
        } catch (const std::exception& error) {
            g_logger.error("Unable to load sound file '{}': {}", source->getName(), error.what());
            source->stop();
        } catch (...) {
            g_logger.error("Unable to load sound file '{}': unknown error", source->getName());
            source->stop();
        }
    }
}

SoundSourcePtr SoundManager::play(const std::string& name, float fadeTime, float gain, float pitch)
{
    return playAtGain(name, fadeTime, orDefault(gain), pitch);
}

SoundSourcePtr SoundManager::playAtGain(const std::string& name, float fadeTime, float gain, float pitch)
{
    // Without a running engine a source could never be told stopped.
    if (!isAudioEnabled())
        return nullptr;
    ensureContext();
    const std::string path = resolveSoundFile(name);
    const SoundSourcePtr source = createSoundSource(path);
    if (!source) {
        g_logger.error("Unable to play '{}'", path);
        return nullptr;
    }
    // The name is also what completeStreamLoads logs if the file fails to load later.
    source->setName(path);
    source->setRelative(true);
    source->setGain(gain);
    source->setPitch(orDefault(pitch));
    // A fade time of zero or less starts the sound without a fade.
    if (fadeTime > 0.0f)
        source->setFading(SoundSource::FadingOn, fadeTime);
    source->play();
    addSource(source);
    return source;
}

// The default applies to the requested gain before the channel's is multiplied in. A request of 0
// on a channel at 0.5 plays at 1.0 * 0.5 = 0.5, while a channel at 0 gives 0, which playAtGain
// passes on unchanged.
SoundSourcePtr SoundManager::playChannelSound(int id, const std::string& name, float fadeTime, float gain, float pitch)
{
    const SoundChannelPtr channel = getChannel(id);
    if (!channel->isEnabled())
        return nullptr;
    const SoundSourcePtr source =
        playAtGain(name, fadeTime, orDefault(gain) * channel->getGain(), orDefault(pitch) * channel->getPitch());
    if (!source)
        return nullptr;
    source->setChannel(uint8_t(id));
    source->setPosition(channel->getPosition());
    return source;
}

// Loads on the calling thread, unlike the streams, so the buffer is ready for the next request
// when this returns.
void SoundManager::preload(std::string name)
{
    const std::string path = resolveSoundFile(name);
    // Buffers belong to the context: without one there is nothing to cache.
    if (m_buffers.contains(path) || !m_context)
        return;
    ensureContext();
    const SoundFilePtr file = SoundFile::loadSoundFile(path);
    // A file above the size limit is dropped here, and later plays of it stream instead.
    if (!file || file->getSize() > kMaxCachedSize)
        return;
    auto buffer = std::make_shared<SoundBuffer>();
    if (buffer->fillBuffer(file))
        m_buffers.emplace(path, std::move(buffer));
}

// Creates the channel on first use, whatever the id. try_emplace leaves a null pointer in a new
// entry, which is filled before anyone can see it.
SoundChannelPtr SoundManager::getChannel(int id)
{
    ensureContext();
    auto [it, created] = m_channels.try_emplace(id);
    if (created)
        it->second = std::make_shared<SoundChannel>(id);
    return it->second;
}

void SoundManager::stopChannelSounds(int id, const SoundSource* spare)
{
    ensureContext();
    // Sources are given their channel as a byte, so an id outside 0 to 255 has no sources to stop.
    if (id < 0 || id > kMaxChannelByte)
        return;
    for (const SoundSourcePtr& source : m_sources) {
        if (source && source.get() != spare && source->getChannel() == id)
            source->stop();
    }
}

void SoundManager::resetAmbienceAndProtocolSounds()
{
    ensureContext();
    resetItemAmbience();
    clearProtocolSoundState();
}

void SoundManager::stopAll()
{
    // Channel ids are bytes: -1 keeps none.
    stopAllChannelsExcept(-1);
}

// The reset comes first and ignores the kept id: even when the ambient channel is kept, the item
// ambience's loops stop.
void SoundManager::stopAllChannelsExcept(int kept)
{
    resetAmbienceAndProtocolSounds();
    for (const auto& [id, channel] : m_channels) {
        if (id != kept)
            channel->stop(0.0f);
    }
    // Covers sources started without a channel object, which the loop over the channels does not
    // reach.
    for (const SoundSourcePtr& source : m_sources) {
        if (source->getChannel() != kept)
            source->stop();
    }
}
