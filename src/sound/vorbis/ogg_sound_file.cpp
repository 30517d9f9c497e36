#include "sound/vorbis/ogg_sound_file.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/app/logger.h"
#include "core/resources/file_stream.h"

namespace {

// ov_read's output form: little-endian, 16-bit words, signed samples.
constexpr int kLittleEndian = 0;
constexpr int kWordBytes = 2;
constexpr int kSigned = 1;
constexpr int kBitsPerSample = 16;
constexpr int kWholeStream = -1;

FileStream& streamOf(void* source)
{
    return *static_cast<FileStream*>(source);
}

} // namespace

OggSoundFile::OggSoundFile(FileStreamPtr file) : SoundFile(std::move(file)), m_vorbisFile(new OggVorbis_File{}) {}

OggSoundFile::~OggSoundFile()
{
    // For an opened stream this closes the file stream through cb_close.
    ov_clear(m_vorbisFile.get());
}

bool OggSoundFile::prepareOgg()
{
    const ov_callbacks callbacks = {&cb_read, &cb_seek, &cb_close, &cb_tell};
    m_opened = ov_open_callbacks(m_file.get(), m_vorbisFile.get(), nullptr, 0, callbacks) == 0;
    const vorbis_info* info = m_opened ? ov_info(m_vorbisFile.get(), kWholeStream) : nullptr;
    const ogg_int64_t samples = info ? ov_pcm_total(m_vorbisFile.get(), kWholeStream) : -1;
    // A stream whose length cannot be told (ov_pcm_total fails) is refused
    // too: its size would be negative. So is one whose headers claim a rate
    // or a length (the last page's granule) no size or rate can hold.
    const int64_t frameBytes = info ? int64_t(kBitsPerSample / 8) * info->channels : 0;
    if (!info || samples < 0 || frameBytes <= 0 || samples > std::numeric_limits<int64_t>::max() / frameBytes ||
        info->rate <= 0 || info->rate > std::numeric_limits<int32_t>::max()) {
        g_logger.error("Ogg file not supported: {}", getName());
        return false;
    }
    m_channels = info->channels;
    m_rate = int(info->rate);
    m_bitsPerSample = kBitsPerSample;
    m_size = frameBytes * samples;
    return true;
}

int OggSoundFile::read(void* buffer, int length)
{
    if (!m_opened)
        return 0;
    char* out = static_cast<char*>(buffer);
    int written = 0;
    while (length > 0) {
        int section = 0;
        const long got =
            ov_read(m_vorbisFile.get(), out + written, length, kLittleEndian, kWordBytes, kSigned, &section);
        if (got == 0)
            break;
        if (got < 0) {
            // A hole in the data is skipped; any other error ends the read.
            if (got == OV_HOLE)
                continue;
            break;
        }
        written += int(got);
        length -= int(got);
    }
    return written;
}

void OggSoundFile::reset()
{
    if (m_opened)
        ov_pcm_seek(m_vorbisFile.get(), 0);
}

size_t OggSoundFile::cb_read(void* ptr, size_t size, size_t nmemb, void* source)
{
    constexpr size_t kMaxCount = std::numeric_limits<uint32_t>::max();
    if (size == 0 || size > kMaxCount)
        return 0;
    try {
        return streamOf(source).read(ptr, uint32_t(size), uint32_t(std::min(nmemb, kMaxCount)));
    } catch (const std::exception&) {
        return 0;
    }
}

int OggSoundFile::cb_seek(void* source, int64_t offset, int whence)
{
    FileStream& stream = streamOf(source);
    int64_t base = 0;
    switch (whence) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            base = stream.tell();
            break;
        case SEEK_END:
            base = stream.size();
            break;
        default:
            return -1;
    }
    // Checked before the sum, which must not overflow.
    if (offset < -base || offset > int64_t(stream.size()) - base)
        return -1;
    try {
        stream.seek(uint32_t(base + offset));
    } catch (const std::exception&) {
        return -1;
    }
    return 0;
}

int OggSoundFile::cb_close(void* source)
{
    try {
        streamOf(source).close();
    } catch (const std::exception&) {
        return EOF;
    }
    return 0;
}

long OggSoundFile::cb_tell(void* source)
{
    return long(streamOf(source).tell());
}
