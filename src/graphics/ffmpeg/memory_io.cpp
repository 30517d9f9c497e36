#include "graphics/ffmpeg/memory_io.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "graphics/ffmpeg/ffmpeg_library.h"

namespace {

// The chunk the demuxer reads at a time; FFmpeg owns (and may grow) it.
constexpr int kChunkSize = 32 * 1024;

} // namespace

MemoryIo::MemoryIo(std::string_view bytes) : m_bytes(bytes)
{
    auto* chunk = static_cast<unsigned char*>(ffmpeg().av_malloc(kChunkSize));
    if (chunk)
        m_context = ffmpeg().avio_alloc_context(chunk, kChunkSize, 0, this, &MemoryIo::read, nullptr, &MemoryIo::seek);
    if (!m_context) {
        ffmpeg().av_free(chunk);
        throw std::bad_alloc();
    }
}

MemoryIo::~MemoryIo()
{
    // The context may have replaced its chunk: free the one it holds now.
    ffmpeg().av_freep(&m_context->buffer);
    ffmpeg().avio_context_free(&m_context);
}

int MemoryIo::read(void* opaque, uint8_t* buffer, int size)
{
    auto& self = *static_cast<MemoryIo*>(opaque);
    const size_t left = self.m_bytes.size() - self.m_position;
    const size_t count = std::min(left, size_t(std::max(size, 0)));
    if (count == 0)
        return AVERROR_EOF;
    std::memcpy(buffer, self.m_bytes.data() + self.m_position, count);
    self.m_position += count;
    return int(count);
}

int64_t MemoryIo::seek(void* opaque, int64_t offset, int whence)
{
    auto& self = *static_cast<MemoryIo*>(opaque);
    const auto size = int64_t(self.m_bytes.size());
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            break;
        case SEEK_CUR:
            base = int64_t(self.m_position);
            break;
        case SEEK_END:
            base = size;
            break;
        default:
            return AVERROR(EINVAL);
    }
    // Offsets come from the demuxer's reading of the bytes: keep the sum in range.
    if (offset < -base || offset > size - base)
        return AVERROR(EINVAL);
    self.m_position = size_t(base + offset);
    return int64_t(self.m_position);
}
