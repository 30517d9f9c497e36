#pragma once

// The chunk level of PNG and animated PNG files: walking the chunks, writing
// chunks, and reading the animation chunks (acTL, fcTL, fdAT) into where each
// frame's data lies. libpng decodes the pixels; this finds what to hand it.
// Internal to the PNG codec.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace pngcodec {

constexpr size_t kSignatureBytes = 8;
// Length and type before a chunk's data, its checksum after.
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kChunkChecksumBytes = 4;
// Every fcTL and fdAT starts with a sequence number.
constexpr uint32_t kSequenceBytes = 4;
constexpr uint8_t kDisposeNone = 0;
constexpr uint8_t kDisposeBackground = 1;
constexpr uint8_t kDisposePrevious = 2;
constexpr uint8_t kBlendSource = 0;
constexpr uint8_t kBlendOver = 1;

uint32_t readBigEndian32(const uint8_t* bytes);

// A chunk type as text; hostile files may put any byte there.
std::string chunkTypeText(const uint8_t* type);

// One chunk as it lies in the bytes.
struct Chunk
{
    size_t offset = 0; // of its length field
    uint32_t length = 0;
    const uint8_t* type = nullptr;
    const uint8_t* data = nullptr;

    bool is(std::string_view name) const { return std::memcmp(type, name.data(), 4) == 0; }
    size_t end() const { return offset + kChunkHeaderBytes + length + kChunkChecksumBytes; }
    std::string name() const { return chunkTypeText(type); }
};

// Steps through the chunks from an offset up to IEND or the end of the bytes.
// A chunk that does not fit in the bytes ends the walk; the decoder has
// refused such bytes before (findOverlongChunk).
class ChunkCursor
{
public:
    ChunkCursor(const uint8_t* data, size_t length, size_t offset) : m_data(data), m_length(length), m_offset(offset) {}

    bool next(Chunk& chunk)
    {
        if (m_done || m_offset > m_length || m_length - m_offset < kChunkHeaderBytes + kChunkChecksumBytes)
            return false;
        const uint32_t declared = readBigEndian32(m_data + m_offset);
        if (declared > m_length - m_offset - kChunkHeaderBytes - kChunkChecksumBytes)
            return false;
        chunk.offset = m_offset;
        chunk.length = declared;
        chunk.type = m_data + m_offset + 4;
        chunk.data = m_data + m_offset + kChunkHeaderBytes;
        m_offset = chunk.end();
        m_done = chunk.is("IEND");
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_length;
    size_t m_offset;
    bool m_done = false;
};

// Appends a chunk of the type and data, with its checksum.
void appendChunk(std::string& out, std::string_view type, const uint8_t* data, size_t length);

// One animation frame's fcTL.
struct FrameControl
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint16_t delayNum = 0;
    uint16_t delayDen = 100;
    uint8_t dispose = kDisposeNone;
    uint8_t blend = kBlendSource;
};

// Where an animation frame after the default image lies in the file: its
// fdAT chunks are among the chunks from begin to end.
struct FrameSource
{
    FrameControl control;
    size_t begin = 0;
    size_t end = 0;
    uint64_t dataBytes = 0; // the fdAT payloads without their sequence numbers
    uint32_t dataChunks = 0;
};

// What the chunks before the first IDAT tell.
struct Layout
{
    const uint8_t* ihdr = nullptr; // its 13 data bytes
    // PLTE and tRNS as libpng took them from the file, ready to copy.
    std::string paletteChunks;
    bool animated = false;
    uint32_t numFrames = 1;
    uint32_t numPlays = 0;
    bool hidden = false;
    FrameControl defaultControl; // the default image's fcTL when it has one
    size_t firstIdat = 0;
    uint32_t nextSequence = 0;
};

// Reads the chunks before the first IDAT: the header and the animation
// control. Throws PngError when they contradict one another.
Layout readLayout(const uint8_t* data, size_t length, uint32_t width, uint32_t height);

// Finds output frames 1 .. frameCount - 1 after the default image. Throws
// PngError when the file holds fewer or breaks their order.
std::vector<FrameSource> findFrames(const uint8_t* data, size_t length, Layout& layout, uint32_t frameCount,
                                    uint32_t width, uint32_t height);

// A PNG of its own for one animation frame: the file's IHDR with the frame's
// size, the palette chunks, the fdAT payloads as IDAT, IEND.
std::string framePng(const uint8_t* data, size_t length, const Layout& layout, const FrameSource& frame);

} // namespace pngcodec
