#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class SoundFile;

// One OpenAL buffer holding a whole decoded sound file. It is made in the
// current context and deletes its name with it, unless that context has
// gone since (see context_generation.h).
class SoundBuffer : public std::enable_shared_from_this<SoundBuffer>
{
public:
    SoundBuffer();
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    // Decodes the whole file into the buffer; false, with the error logged,
    // when the file has no usable format or gives no data.
    bool fillBuffer(const std::shared_ptr<SoundFile>& file);
    // Uploads size bytes of data in the OpenAL format at the rate.
    bool fillBuffer(int format, const std::vector<char>& data, int size, int rate) const;

    uint32_t getBufferId() const { return m_bufferId; }
    // The context the buffer was made in is still the engine's.
    bool isCurrent() const;

private:
    uint32_t m_bufferId = 0;
    uint64_t m_contextGeneration;
};

using SoundBufferPtr = std::shared_ptr<SoundBuffer>;
