#include "sound/sound_buffer.h"

#include <cstdint>

#include "core/app/logger.h"
#include "sound/context_generation.h"
#include "sound/openal/openal_functions.h"
#include "sound/sound_file.h"

SoundBuffer::SoundBuffer() : m_contextGeneration(sound::contextGeneration())
{
    openAl().alGenBuffers(1, &m_bufferId);
}

SoundBuffer::~SoundBuffer()
{
    if (isCurrent())
        openAl().alDeleteBuffers(1, &m_bufferId);
}

bool SoundBuffer::isCurrent() const
{
    // Without a name (made while no context existed) there is nothing to fill or delete.
    return m_bufferId != 0 && m_contextGeneration == sound::contextGeneration();
}

bool SoundBuffer::fillBuffer(const std::shared_ptr<SoundFile>& file)
{
    const unsigned format = file->getSampleFormat();
    if (format == SoundFile::kNoFormat) {
        g_logger.error("Unable to determine sample format for '{}'", file->getName());
        return false;
    }
    // A buffer holds at most what one upload takes.
    const int64_t size = file->getSize();
    if (size <= 0 || size > INT32_MAX) {
        g_logger.error("Unable to fill audio buffer data for '{}'", file->getName());
        return false;
    }
    std::vector<char> data(size_t(size), 0);
    if (file->read(data.data(), int(size)) == 0) {
        g_logger.error("Unable to fill audio buffer data for '{}'", file->getName());
        return false;
    }
    return fillBuffer(int(format), data, int(size), file->getRate());
}

bool SoundBuffer::fillBuffer(int format, const std::vector<char>& data, int size, int rate) const
{
    if (!isCurrent())
        return false;
    if (size < 0 || size_t(size) > data.size()) {
        g_logger.error("Unable to fill audio buffer data: {} bytes asked of {}", size, data.size());
        return false;
    }
    // OpenAL keeps an error until it is read: one left by an earlier call
    // must not be taken for this upload's.
    openAl().alGetError();
    openAl().alBufferData(m_bufferId, format, data.data(), size, rate);
    if (const ALenum error = openAl().alGetError(); error != AL_NO_ERROR) {
        g_logger.error("Unable to fill audio buffer data: {}", alErrorText(error));
        return false;
    }
    return true;
}
