#pragma once

// An FFmpeg I/O context that reads a byte buffer in place, for demuxers that
// must not touch files. Every read and seek stays inside the buffer.

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" {
#include <libavformat/avio.h>
}

class MemoryIo
{
public:
    // The bytes must outlive the context; they are read, never copied whole.
    explicit MemoryIo(std::string_view bytes);
    ~MemoryIo();
    MemoryIo(const MemoryIo&) = delete;
    MemoryIo& operator=(const MemoryIo&) = delete;

    AVIOContext* context() const { return m_context; }

private:
    static int read(void* opaque, uint8_t* buffer, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);

    std::string_view m_bytes;
    size_t m_position = 0;
    AVIOContext* m_context = nullptr;
};
