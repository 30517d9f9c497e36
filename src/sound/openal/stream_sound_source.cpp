#include "sound/stream_sound_source.h"

#include <vector>

#include "core/app/logger.h"
#include "sound/openal/openal_functions.h"
#include "sound/sound_buffer.h"
#include "sound/sound_file.h"
#include "sound/sound_manager.h"

namespace {

constexpr int kFrameBytes = 4;
constexpr int kSampleBytes = 2;

// One staging area for every stream: chunks are decoded into it and uploaded
// from it, on the logic thread only.
std::vector<char>& bufferData()
{
    static std::vector<char> s_data(size_t(StreamSoundSource::kChunkSize) * 2, 0);
    return s_data;
}

// Keeps sample 0 or 1 of each 16-bit stereo frame; the new byte count.
int downMixInPlace(char* data, int size, StreamSoundSource::DownMix mode)
{
    const int offset = mode == StreamSoundSource::DownMixLeft ? 0 : kSampleBytes;
    const int frames = size / kFrameBytes;
    for (int k = 0; k < frames; ++k) {
        data[k * kSampleBytes] = data[k * kFrameBytes + offset];
        data[k * kSampleBytes + 1] = data[k * kFrameBytes + offset + 1];
    }
    return size / 2;
}

} // namespace

StreamSoundSource::StreamSoundSource()
{
    m_kind = kStreamed;
    for (auto& buffer : m_buffers)
        buffer = std::make_shared<SoundBuffer>();
}

StreamSoundSource::~StreamSoundSource()
{
    m_playing = false;
    if (!m_waitingFile)
        stopStreaming();
}

void StreamSoundSource::setSoundFile(const std::shared_ptr<SoundFile>& file)
{
    m_soundFile = file;
    if (!m_waitingFile)
        return;
    m_waitingFile = false;
    if (m_playing)
        play();
}

void StreamSoundSource::setFile(std::string name)
{
    const std::string path = SoundManager::resolveSoundFile(name);
    const std::shared_ptr<SoundFile> file = SoundFile::loadSoundFile(path);
    if (!file) {
        g_logger.error("Unable to load sound file '{}'", path);
        return;
    }
    setSoundFile(file);
}

void StreamSoundSource::setLooping(bool looping)
{
    // The stream loops by rewinding its decoder; OpenAL's own looping would
    // replay the queue instead.
    SoundSource::setLooping(false);
    m_looping = looping;
}

bool StreamSoundSource::isPlaying()
{
    // A stream of a context that has gone counts as stopped.
    return m_playing && !isStale();
}

void StreamSoundSource::play()
{
    m_playing = true;
    if (!m_soundFile) {
        m_waitingFile = true;
        return;
    }
    if (m_endReached) {
        m_soundFile->reset();
        m_endReached = false;
    }
    if (isStale())
        return;
    queueBuffers();
    openAl().alSourcePlay(m_sourceId);
}

void StreamSoundSource::stop()
{
    m_playing = false;
    if (!m_waitingFile)
        stopStreaming();
}

void StreamSoundSource::stopStreaming()
{
    stopAndDetach();
    unqueueBuffers();
}

int StreamSoundSource::queuedCount() const
{
    ALint queued = 0;
    openAl().alGetSourcei(m_sourceId, AL_BUFFERS_QUEUED, &queued);
    return queued;
}

void StreamSoundSource::queueBuffers()
{
    if (isStale() || queuedCount() >= kRingSize)
        return;
    for (size_t i = 0; i < m_buffers.size(); ++i) {
        if (m_queued[i])
            continue;
        if (!fillBufferAndQueue(m_buffers[i]->getBufferId()))
            break;
    }
}

void StreamSoundSource::unqueueBuffers()
{
    if (isStale())
        return;
    for (int queued = queuedCount(); queued > 0; --queued) {
        ALuint buffer = 0;
        openAl().alSourceUnqueueBuffers(m_sourceId, 1, &buffer);
    }
    m_queued.fill(false);
}

void StreamSoundSource::markQueued(unsigned buffer, bool queued)
{
    for (size_t i = 0; i < m_buffers.size(); ++i) {
        if (m_buffers[i]->getBufferId() == buffer)
            m_queued[i] = queued;
    }
}

int StreamSoundSource::readChunk(char* data, int target)
{
    int size = 0;
    bool rewound = false;
    while (size < target) {
        const int read = m_soundFile->read(data + size, target - size);
        if (read > 0) {
            size += read;
            rewound = false;
            continue;
        }
        // A looping file that gives nothing even from its start would be
        // read for ever: it ends like a file that does not loop.
        if (!m_looping || rewound) {
            m_endReached = true;
            break;
        }
        m_soundFile->reset();
        rewound = true;
    }
    return size;
}

bool StreamSoundSource::fillBufferAndQueue(unsigned buffer)
{
    if (m_waitingFile || !m_soundFile || isStale())
        return false;
    ALenum format = ALenum(m_soundFile->getSampleFormat());
    // Only 16-bit stereo can be mixed down.
    const bool mixing = m_downMix != NoDownMix && format == AL_FORMAT_STEREO16;
    char* data = bufferData().data();
    int size = readChunk(data, mixing ? kChunkSize * 2 : kChunkSize);
    if (size == 0)
        return false;
    if (mixing) {
        size = downMixInPlace(data, size, m_downMix);
        format = AL_FORMAT_MONO16;
    }

    openAl().alBufferData(buffer, format, data, size, m_soundFile->getRate());
    if (const ALenum error = openAl().alGetError(); error != AL_NO_ERROR)
        g_logger.error("Unable to refill audio buffer for '{}': {}", m_soundFile->getName(), alErrorText(error));
    openAl().alSourceQueueBuffers(m_sourceId, 1, &buffer);
    if (const ALenum error = openAl().alGetError(); error != AL_NO_ERROR)
        g_logger.error("Unable to queue audio buffer for '{}': {}", m_soundFile->getName(), alErrorText(error));
    else
        markQueued(buffer, true);
    return size >= kChunkSize && !m_endReached;
}

void StreamSoundSource::update()
{
    if (m_waitingFile || isStale())
        return;
    SoundSource::update();

    const ALint processed = refillProcessed();
    ALint state = AL_PLAYING;
    openAl().alGetSourcei(m_sourceId, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED || !m_playing)
        return;

    // The source has stopped although the stream should play. It has
    // finished only when the file is at its end and nothing is left to play.
    if (m_endReached && queuedCount() == 0) {
        m_playing = false;
        stopStreaming();
        return;
    }
    if (m_looping && processed > 0) {
        play();
        return;
    }
    // A stopped source counts every queued buffer as processed: a stream
    // that does not loop is restarted too, or it would skip the rest of its
    // file in silence.
    g_logger.traceError("audio buffer underrun");
    play();
}

int StreamSoundSource::refillProcessed()
{
    ALint processed = 0;
    openAl().alGetSourcei(m_sourceId, AL_BUFFERS_PROCESSED, &processed);
    // Every played buffer leaves the queue, so that a restart never plays
    // one again; refilling ends at the first short chunk.
    bool filling = true;
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        openAl().alSourceUnqueueBuffers(m_sourceId, 1, &buffer);
        markQueued(buffer, false);
        filling = filling && fillBufferAndQueue(buffer);
    }
    return processed;
}
