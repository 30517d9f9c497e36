#include "graphics/png_codec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <png.h>
#include <zlib.h>

#include "core/stdext/exception.h"

namespace {

constexpr size_t kSignatureBytes = 8;
// Length and type before a chunk's data, its checksum after.
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kChunkChecksumBytes = 4;
// Deflate packs at most about 1032 bytes into one: pixel data claiming more
// than that of the bytes that hold it cannot be there, and is refused before
// its rows are allocated.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr uint64_t kDeflateSlack = 1024;
// The decoder reads no text, colour profile or private chunk. libpng still
// inflates compressed text and profiles and keeps what it stores of them:
// these caps bound that work. Whatever goes beyond is dropped with a warning
// and the picture still decodes.
constexpr png_alloc_size_t kMaxInflatedChunkBytes = 1024 * 1024;
constexpr png_uint_32 kMaxStoredChunks = 64;

// APNG chunk layouts.
constexpr uint32_t kAcTLBytes = 8;
constexpr uint32_t kFcTLBytes = 26;
constexpr uint32_t kSequenceBytes = 4;
constexpr uint32_t kMaxUint31 = 0x7fffffff;
constexpr uint8_t kDisposeNone = 0;
constexpr uint8_t kDisposeBackground = 1;
constexpr uint8_t kDisposePrevious = 2;
constexpr uint8_t kBlendSource = 0;
constexpr uint8_t kBlendOver = 1;

constexpr size_t kMessageBytes = 256;

uint32_t readBigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

uint16_t readBigEndian16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

void appendBigEndian32(std::string& out, uint32_t value)
{
    out.push_back(char(value >> 24));
    out.push_back(char(value >> 16));
    out.push_back(char(value >> 8));
    out.push_back(char(value));
}

// A chunk type as text; hostile files may put any byte there.
std::string chunkTypeText(const uint8_t* type)
{
    std::string text;
    for (size_t i = 0; i < 4; ++i) {
        const char c = char(type[i]);
        text += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : '?';
    }
    return text;
}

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

void appendChunk(std::string& out, std::string_view type, const uint8_t* data, size_t length)
{
    appendBigEndian32(out, uint32_t(length));
    const size_t typeAt = out.size();
    out.append(type.data(), 4);
    if (length > 0)
        out.append(reinterpret_cast<const char*>(data), length);
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + typeAt), uInt(4 + length));
    appendBigEndian32(out, uint32_t(crc));
}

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

struct FreeDeleter
{
    void operator()(void* block) const { std::free(block); }
};
template<typename T>
using MallocPtr = std::unique_ptr<T, FreeDeleter>;

template<typename T>
MallocPtr<T> zeroedBlock(size_t count)
{
    void* block = std::calloc(count == 0 ? 1 : count, sizeof(T));
    if (!block)
        throw std::bad_alloc();
    return MallocPtr<T>(static_cast<T*>(block));
}

// ---------------------------------------------------------------------------
// libpng. It reports failures by jumping back to the setjmp of the function
// that called it, so the functions holding a setjmp keep only trivial locals
// and the C++ side turns a failure into PngError. The message waits in a
// fixed buffer: the callbacks allocate nothing.

struct ErrorText
{
    char text[kMessageBytes] = {};
};

void storeMessage(png_structp png, png_const_charp message)
{
    auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
    if (!error)
        return;
    const char* text = message ? message : "libpng error";
    std::strncpy(error->text, text, kMessageBytes - 1);
    error->text[kMessageBytes - 1] = '\0';
}

// The codec's error handler: keeps libpng's message (or "libpng error") for
// the PngError that the caller of libpng throws.
[[noreturn]] void pngErrorHandler(png_structp png, png_const_charp message)
{
    storeMessage(png, message);
    png_longjmp(png, 1);
}

void pngWarningHandler(png_structp, png_const_charp) {}

struct MemorySource
{
    const uint8_t* data;
    size_t length;
    size_t offset;
};

void readData(png_structp png, png_bytep buffer, size_t length)
{
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (uint64_t(length) > uint64_t(std::numeric_limits<int64_t>::max()))
        png_error(png, "png reader overflow");
    if (!source || length > source->length - source->offset)
        png_error(png, "png reader failure");
    std::memcpy(buffer, source->data + source->offset, length);
    source->offset += length;
}

void writeData(png_structp png, png_bytep buffer, size_t length)
{
    auto* out = static_cast<std::ostream*>(png_get_io_ptr(png));
    bool written = out != nullptr;
    if (written) {
        try {
            out->write(reinterpret_cast<const char*>(buffer), std::streamsize(length));
            written = (out->rdstate() & (std::ios::badbit | std::ios::failbit)) == 0;
        } catch (...) {
            written = false;
        }
    }
    if (!written)
        png_error(png, "png writer failure");
}

void flushData(png_structp png)
{
    auto* out = static_cast<std::ostream*>(png_get_io_ptr(png));
    if (!out)
        return;
    try {
        out->flush();
    } catch (...) {
        // A failing flush shows in the next write.
    }
}

bool guardedReadInfo(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    return true;
}

// Asks for 8-bit RGBA rows: 16-bit samples lose their low byte, palettes and
// grey become RGB, tRNS becomes alpha, pictures without alpha get 255.
bool guardedRequestRgba(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    else if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    else if ((colorType & PNG_COLOR_MASK_ALPHA) == 0)
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // png_read_image reads every pass of an interlaced picture.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool guardedReadImage(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    return true;
}

bool guardedReadEnd(png_structp png)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_end(png, nullptr);
    return true;
}

bool guardedWrite(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, int colorType,
                  png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// libpng's read structures over PNG bytes in memory.
class PngReader
{
public:
    PngReader(const uint8_t* data, size_t length) : m_source{data, length, 0}
    {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &m_error, pngErrorHandler, pngWarningHandler);
        if (!m_png)
            throw PngError("failed to create png reader");
        m_info = png_create_info_struct(m_png);
        if (!m_info) {
            png_destroy_read_struct(&m_png, nullptr, nullptr);
            throw PngError("failed to create png info");
        }
        png_set_chunk_malloc_max(m_png, kMaxInflatedChunkBytes);
        png_set_chunk_cache_max(m_png, kMaxStoredChunks);
        png_set_read_fn(m_png, &m_source, readData);
    }
    ~PngReader() { png_destroy_read_struct(&m_png, &m_info, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    void readInfo()
    {
        if (!guardedReadInfo(m_png, m_info))
            fail();
    }

    uint32_t width() const { return png_get_image_width(m_png, m_info); }
    uint32_t height() const { return png_get_image_height(m_png, m_info); }
    // Bytes of one stored row, before the conversion to RGBA.
    size_t storedRowBytes() const { return png_get_rowbytes(m_png, m_info); }
    size_t bytesRead() const { return m_source.offset; }

    // The PLTE and tRNS chunks that libpng took from the file, written anew:
    // what every frame needs to decode as the default image does. Read before
    // requestRgba, which drops them from the info.
    std::string paletteChunks() const
    {
        std::string chunks;
        png_colorp palette = nullptr;
        int paletteEntries = 0;
        if (png_get_PLTE(m_png, m_info, &palette, &paletteEntries) == PNG_INFO_PLTE && palette) {
            std::vector<uint8_t> bytes;
            for (int i = 0; i < paletteEntries; ++i)
                bytes.insert(bytes.end(), {palette[i].red, palette[i].green, palette[i].blue});
            appendChunk(chunks, "PLTE", bytes.data(), bytes.size());
        }
        png_bytep alpha = nullptr;
        int alphaEntries = 0;
        png_color_16p color = nullptr;
        if (png_get_tRNS(m_png, m_info, &alpha, &alphaEntries, &color) == PNG_INFO_tRNS) {
            std::vector<uint8_t> bytes;
            const auto put16 = [&bytes](uint16_t value) {
                bytes.insert(bytes.end(), {uint8_t(value >> 8), uint8_t(value)});
            };
            const int colorType = png_get_color_type(m_png, m_info);
            if (colorType == PNG_COLOR_TYPE_PALETTE && alpha)
                bytes.assign(alpha, alpha + alphaEntries);
            else if (colorType == PNG_COLOR_TYPE_GRAY && color)
                put16(color->gray);
            else if (colorType == PNG_COLOR_TYPE_RGB && color) {
                put16(color->red);
                put16(color->green);
                put16(color->blue);
            }
            if (!bytes.empty())
                appendChunk(chunks, "tRNS", bytes.data(), bytes.size());
        }
        return chunks;
    }

    void requestRgba()
    {
        if (!guardedRequestRgba(m_png, m_info))
            fail();
        if (png_get_channels(m_png, m_info) != 4 || png_get_rowbytes(m_png, m_info) != size_t(width()) * 4)
            throw PngError("unexpected channel count");
    }

    // Reads all rows (every interlace pass) into width x height RGBA pixels.
    void readImage(uint8_t* pixels)
    {
        std::vector<png_bytep> rows(height());
        for (size_t row = 0; row < rows.size(); ++row)
            rows[row] = pixels + row * size_t(width()) * 4;
        if (!guardedReadImage(m_png, rows.data()))
            fail();
    }

    void readEnd()
    {
        if (!guardedReadEnd(m_png))
            fail();
    }

private:
    [[noreturn]] void fail() const { throw PngError(m_error.text[0] ? m_error.text : "libpng error"); }

    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    MemorySource m_source;
    ErrorText m_error;
};

// ---------------------------------------------------------------------------
// The APNG chunks.

// Each fcTL and fdAT carries the next number of one sequence starting at 0.
void takeSequenceNumber(const Chunk& chunk, uint32_t& expected)
{
    if (chunk.length < kSequenceBytes)
        throw PngError(
            fmt::format("{} chunk at byte {} is too short for its sequence number", chunk.name(), chunk.offset));
    const uint32_t number = readBigEndian32(chunk.data);
    if (number != expected)
        throw PngError(fmt::format("APNG sequence number {} where {} was expected ({} chunk at byte {})", number,
                                   expected, chunk.name(), chunk.offset));
    ++expected;
}

// The fcTL of output frame `frame` (counted from 0, the default image being
// frame 0), checked against the canvas. The sequence number is taken before.
FrameControl readFrameControl(const Chunk& chunk, uint32_t frame, uint32_t canvasWidth, uint32_t canvasHeight)
{
    if (chunk.length != kFcTLBytes)
        throw PngError(
            fmt::format("fcTL chunk at byte {} has {} bytes instead of {}", chunk.offset, chunk.length, kFcTLBytes));
    const uint8_t* fields = chunk.data + kSequenceBytes;
    FrameControl control;
    control.width = readBigEndian32(fields);
    control.height = readBigEndian32(fields + 4);
    control.x = readBigEndian32(fields + 8);
    control.y = readBigEndian32(fields + 12);
    control.delayNum = readBigEndian16(fields + 16);
    control.delayDen = readBigEndian16(fields + 18);
    control.dispose = fields[20];
    control.blend = fields[21];

    if (control.width == 0 || control.height == 0)
        throw PngError(
            fmt::format("invalid frame dimensions: frame {} is {}x{}", frame, control.width, control.height));
    if (uint64_t(control.x) + control.width > canvasWidth || uint64_t(control.y) + control.height > canvasHeight)
        throw PngError(fmt::format("invalid frame dimensions: frame {} of {}x{} at ({}, {}) leaves the {}x{} canvas",
                                   frame, control.width, control.height, control.x, control.y, canvasWidth,
                                   canvasHeight));
    if (control.dispose > kDisposePrevious)
        throw PngError(fmt::format("invalid dispose op {} for frame {}", unsigned(control.dispose), frame));
    if (control.blend > kBlendOver)
        throw PngError(fmt::format("invalid blend op {} for frame {}", unsigned(control.blend), frame));
    return control;
}

// Reads the chunks before the first IDAT: the header and the animation
// control. acTL is read as the APNG extension of libpng reads it: one of
// another length, or of zero frames, is skipped, and so is a second one; a
// number above 2^31 - 1 fails. Without acTL the file is a still picture and
// fcTL or fdAT chunks in it are no concern of the decoder.
Layout readLayout(const uint8_t* data, size_t length, uint32_t width, uint32_t height)
{
    Layout layout;
    // The first two fcTL and the first fdAT are all that matter here.
    std::vector<Chunk> frameControls;
    std::vector<Chunk> frameData;
    ChunkCursor cursor(data, length, kSignatureBytes);
    Chunk chunk;
    while (cursor.next(chunk)) {
        if (chunk.is("IDAT")) {
            layout.firstIdat = chunk.offset;
            break;
        }
        if (chunk.is("IHDR") && !layout.ihdr && chunk.length == 13)
            layout.ihdr = chunk.data;
        else if (chunk.is("acTL") && !layout.animated && chunk.length == kAcTLBytes) {
            const uint32_t frames = readBigEndian32(chunk.data);
            const uint32_t plays = readBigEndian32(chunk.data + 4);
            if (frames > kMaxUint31 || plays > kMaxUint31)
                throw PngError(fmt::format("acTL chunk at byte {} holds a number above 2^31 - 1", chunk.offset));
            if (frames != 0) {
                layout.animated = true;
                layout.numFrames = frames;
                layout.numPlays = plays;
            }
        } else if (chunk.is("fcTL") && frameControls.size() < 2)
            frameControls.push_back(chunk);
        else if (chunk.is("fdAT") && frameData.empty())
            frameData.push_back(chunk);
    }
    // libpng has read up to the first IDAT already: it is there.
    if (!layout.ihdr || layout.firstIdat == 0)
        throw PngError("no IHDR or IDAT chunk");
    if (!layout.animated)
        return layout;

    if (!frameData.empty())
        throw PngError(fmt::format("fdAT chunk at byte {} comes before the image data", frameData.front().offset));
    if (frameControls.size() > 1)
        throw PngError(fmt::format("second fcTL chunk before the image data at byte {}", frameControls[1].offset));
    layout.hidden = frameControls.empty();
    if (!layout.hidden) {
        takeSequenceNumber(frameControls.front(), layout.nextSequence);
        layout.defaultControl = readFrameControl(frameControls.front(), 0, width, height);
        const FrameControl& control = layout.defaultControl;
        if (control.x != 0 || control.y != 0 || control.width != width || control.height != height)
            throw PngError(fmt::format(
                "invalid frame dimensions: the default image's fcTL gives {}x{} at ({}, {}) for a {}x{} image",
                control.width, control.height, control.x, control.y, width, height));
    }
    return layout;
}

// Finds output frames 1 .. frameCount - 1 after the default image: each an
// fcTL followed by its fdAT chunks. IDAT chunks right after the default
// image's are its own; fcTL chunks past the declared frames are left alone.
std::vector<FrameSource> findFrames(const uint8_t* data, size_t length, Layout& layout, uint32_t frameCount,
                                    uint32_t width, uint32_t height)
{
    std::vector<FrameSource> frames;
    frames.reserve(frameCount - 1);
    const auto checkHasData = [&frames] {
        if (!frames.empty() && frames.back().dataChunks == 0)
            throw PngError(fmt::format("frame {} has no fdAT chunk", frames.size()));
    };

    ChunkCursor cursor(data, length, layout.firstIdat);
    Chunk chunk;
    while (cursor.next(chunk)) {
        if (chunk.is("IEND"))
            break;
        if (chunk.is("IDAT")) {
            if (!frames.empty())
                throw PngError(fmt::format("IDAT chunk at byte {} among the animation frames", chunk.offset));
        } else if (chunk.is("fcTL")) {
            if (frames.size() + 1 == frameCount)
                break;
            checkHasData();
            takeSequenceNumber(chunk, layout.nextSequence);
            FrameSource frame;
            frame.control = readFrameControl(chunk, uint32_t(frames.size() + 1), width, height);
            frame.begin = frame.end = chunk.end();
            frames.push_back(frame);
        } else if (chunk.is("fdAT")) {
            if (frames.empty())
                throw PngError(fmt::format("fdAT chunk at byte {} has no fcTL before it", chunk.offset));
            takeSequenceNumber(chunk, layout.nextSequence);
            frames.back().end = chunk.end();
            frames.back().dataBytes += chunk.length - kSequenceBytes;
            ++frames.back().dataChunks;
        }
    }
    if (frames.size() + 1 < frameCount) {
        const size_t found = frames.size() + (layout.hidden ? 0 : 1);
        throw PngError(fmt::format("truncated animation: the file holds {} of the {} frames its acTL declares", found,
                                   layout.numFrames));
    }
    checkHasData();
    return frames;
}

// A PNG of its own for one animation frame: the file's IHDR with the frame's
// size, the palette chunks, the fdAT payloads as IDAT, IEND.
std::string framePng(const uint8_t* data, size_t length, const Layout& layout, const FrameSource& frame)
{
    std::string png;
    png.reserve(size_t(frame.dataBytes) + size_t(frame.dataChunks) * 12 + 1024);
    static constexpr uint8_t kSignature[kSignatureBytes] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png.append(reinterpret_cast<const char*>(kSignature), kSignatureBytes);

    uint8_t header[13];
    std::memcpy(header, layout.ihdr, sizeof(header));
    for (int i = 0; i < 4; ++i) {
        header[i] = uint8_t(frame.control.width >> (24 - 8 * i));
        header[4 + i] = uint8_t(frame.control.height >> (24 - 8 * i));
    }
    appendChunk(png, "IHDR", header, sizeof(header));
    png += layout.paletteChunks;

    ChunkCursor cursor(data, length, frame.begin);
    Chunk chunk;
    while (cursor.next(chunk) && chunk.offset < frame.end) {
        if (chunk.is("fdAT"))
            appendChunk(png, "IDAT", chunk.data + kSequenceBytes, chunk.length - kSequenceBytes);
    }
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}

// The bytes that width x height pixels take stored, before compression: each
// row starts with its filter byte.
uint64_t storedBytes(uint32_t width, uint32_t height, unsigned bitsPerPixel)
{
    return uint64_t(height) * ((uint64_t(width) * bitsPerPixel + 7) / 8 + 1);
}

unsigned bitsPerPixel(const uint8_t* ihdr)
{
    const unsigned bitDepth = ihdr[8];
    switch (ihdr[9]) {
        case PNG_COLOR_TYPE_RGB:
            return bitDepth * 3;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return bitDepth * 2;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return bitDepth * 4;
        default: // grey, palette
            return bitDepth;
    }
}

// Puts a frame's pixels onto next at the frame's place: blend source copies,
// blend over mixes by the frame's alpha.
void composite(uint8_t* next, uint32_t canvasWidth, const uint8_t* pixels, const FrameControl& control, uint8_t blend)
{
    const size_t rowBytes = size_t(control.width) * 4;
    for (uint32_t row = 0; row < control.height; ++row) {
        uint8_t* destination = next + ((size_t(control.y) + row) * canvasWidth + control.x) * 4;
        const uint8_t* source = pixels + size_t(row) * rowBytes;
        if (blend == kBlendSource) {
            std::memcpy(destination, source, rowBytes);
            continue;
        }
        for (uint32_t column = 0; column < control.width; ++column, destination += 4, source += 4) {
            const unsigned alpha = source[3];
            if (alpha == 0)
                continue;
            if (alpha == 255) {
                std::memcpy(destination, source, 4);
                continue;
            }
            for (int channel = 0; channel < 3; ++channel)
                destination[channel] = uint8_t((source[channel] * alpha + destination[channel] * (255 - alpha)) / 255);
            destination[3] = uint8_t(std::min(255u, alpha + destination[3] * (255 - alpha) / 255));
        }
    }
}

void clearRect(uint8_t* canvas, uint32_t canvasWidth, const FrameControl& control)
{
    for (uint32_t row = 0; row < control.height; ++row)
        std::memset(canvas + ((size_t(control.y) + row) * canvasWidth + control.x) * 4, 0, size_t(control.width) * 4);
}

uint16_t delayMilliseconds(const FrameControl& control)
{
    if (control.delayNum == 0)
        return 0;
    const uint32_t denominator = control.delayDen == 0 ? 100 : control.delayDen;
    return uint16_t(std::min<uint32_t>(65535, uint32_t(control.delayNum) * 1000 / denominator));
}

// The canvas's size, refused when it is empty, too large, or more than the
// bytes after the chunks read so far can hold.
void checkCanvas(const PngReader& reader, size_t length)
{
    const uint32_t width = reader.width();
    const uint32_t height = reader.height();
    if (width == 0 || height == 0)
        throw PngError("invalid image dimensions");
    if (uint64_t(width) * height > pngcodec::kMaxFramePixels)
        throw PngError(
            fmt::format("image too large: {}x{} is more than {} pixels", width, height, pngcodec::kMaxFramePixels));
    // The default image's data lies in what follows the chunks read so far.
    const uint64_t defaultStored = uint64_t(height) * (uint64_t(reader.storedRowBytes()) + 1);
    if (defaultStored > uint64_t(length - reader.bytesRead()) * kMaxDeflateRatio + kDeflateSlack)
        throw PngError(fmt::format("the file is too short for the pixels of a {}x{} image", width, height));
}

void checkFrameCount(uint64_t frameCount, uint32_t width, uint32_t height)
{
    if (frameCount > pngcodec::kMaxFrames)
        throw PngError(
            fmt::format("too many frames: {} where at most {} are decoded", frameCount, pngcodec::kMaxFrames));
    if (frameCount * width * height > pngcodec::kMaxTotalPixels)
        throw PngError(fmt::format("animation too large: {} frames of {}x{} are more than {} pixels", frameCount, width,
                                   height, pngcodec::kMaxTotalPixels));
}

// Each animation frame's data must be able to hold its pixels.
void checkFrameData(const std::vector<FrameSource>& frames, unsigned bits)
{
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameControl& control = frames[i].control;
        if (storedBytes(control.width, control.height, bits) > frames[i].dataBytes * kMaxDeflateRatio + kDeflateSlack)
            throw PngError(fmt::format("frame {}: {} bytes of data are too few for {}x{} pixels", i + 1,
                                       frames[i].dataBytes, control.width, control.height));
    }
}

// Decodes a frame after the default image, handed to libpng as a PNG of its own.
void readAnimationFrame(const uint8_t* data, size_t length, const Layout& layout, const FrameSource& frame,
                        uint32_t index, uint8_t* pixels)
{
    const std::string png = framePng(data, length, layout, frame);
    PngReader frameReader(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    try {
        frameReader.readInfo();
        frameReader.requestRgba();
        frameReader.readImage(pixels);
        frameReader.readEnd();
    } catch (const PngError& e) {
        throw PngError(fmt::format("frame {}: {}", index, e.what()));
    }
}

// Where frame j lies on the canvas and how it blends and disposes: the whole
// canvas for a still image or a hidden default image.
FrameControl controlOf(uint32_t j, const Layout& layout, const std::vector<FrameSource>& frames, uint32_t width,
                       uint32_t height)
{
    if (j > 0)
        return frames[j - 1].control;
    if (layout.animated && !layout.hidden)
        return layout.defaultControl;
    FrameControl control;
    control.width = width;
    control.height = height;
    return control;
}

// Composes every frame on the canvas into output (frameCount full frames),
// and writes the animation frames' delays.
void composeFrames(const uint8_t* data, size_t length, PngReader& reader, const Layout& layout,
                   const std::vector<FrameSource>& frames, uint32_t frameCount, uint8_t* output, uint16_t* delays)
{
    const uint32_t width = reader.width();
    const uint32_t height = reader.height();
    const size_t frameBytes = size_t(width) * height * 4;
    std::vector<uint8_t> canvas(frameBytes, 0);
    std::vector<uint8_t> pixels;

    uint32_t storedDelays = 0;
    for (uint32_t j = 0; j < frameCount; ++j) {
        const FrameControl control = controlOf(j, layout, frames, width, height);
        pixels.assign(size_t(control.width) * control.height * 4, 0);
        if (j == 0)
            reader.readImage(pixels.data());
        else
            readAnimationFrame(data, length, layout, frames[j - 1], j, pixels.data());

        // The hidden default image is decoded but is no animation frame.
        const bool animationFrame = layout.animated && (!layout.hidden || j > 0);
        uint8_t blend = control.blend;
        uint8_t dispose = control.dispose;
        if (animationFrame && storedDelays == 0) {
            blend = kBlendSource;
            if (dispose == kDisposePrevious)
                dispose = kDisposeBackground;
        }

        uint8_t* next = output + size_t(j) * frameBytes;
        std::memcpy(next, canvas.data(), frameBytes);
        composite(next, width, pixels.data(), control, blend);

        if (animationFrame && storedDelays < layout.numFrames)
            delays[storedDelays++] = delayMilliseconds(control);
        if (dispose == kDisposeBackground) {
            std::memcpy(canvas.data(), next, frameBytes);
            clearRect(canvas.data(), width, control);
        } else if (dispose != kDisposePrevious) {
            std::memcpy(canvas.data(), next, frameBytes);
        }
    }
}

void decode(const uint8_t* data, size_t length, apng_data& result)
{
    if (!data || length == 0)
        throw PngError("no bytes to decode");
    if (length < kSignatureBytes || png_sig_cmp(data, 0, kSignatureBytes) != 0)
        throw PngError("not a PNG file");
    if (auto fault = pngcodec::findOverlongChunk(data, length))
        throw PngError(*fault);

    PngReader reader(data, length);
    reader.readInfo();
    checkCanvas(reader, length);
    const uint32_t width = reader.width();
    const uint32_t height = reader.height();

    Layout layout = readLayout(data, length, width, height);
    if (layout.animated)
        layout.paletteChunks = reader.paletteChunks();
    const uint64_t frameCount = layout.animated ? uint64_t(layout.numFrames) + (layout.hidden ? 1 : 0) : 1;
    checkFrameCount(frameCount, width, height);

    reader.requestRgba();

    std::vector<FrameSource> frames;
    if (layout.animated) {
        frames = findFrames(data, length, layout, uint32_t(frameCount), width, height);
        checkFrameData(frames, bitsPerPixel(layout.ihdr));
    }

    // Everything is checked that can be without decoding: now the buffers.
    const size_t frameBytes = size_t(width) * height * 4;
    MallocPtr<uint8_t> output = zeroedBlock<uint8_t>(size_t(frameCount) * frameBytes);
    MallocPtr<uint16_t> delays;
    if (layout.animated)
        delays = zeroedBlock<uint16_t>(layout.numFrames);
    composeFrames(data, length, reader, layout, frames, uint32_t(frameCount), output.get(), delays.get());
    reader.readEnd();

    result.pixels = output.release();
    result.width = width;
    result.height = height;
    result.first = layout.hidden ? 1 : 0;
    result.last = uint32_t(frameCount);
    result.bpp = 4;
    result.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    result.numFrames = layout.numFrames;
    result.numPlays = layout.numPlays;
    result.delays = delays.release();
}

int failWith(std::string* error, const char* message)
{
    if (error) {
        try {
            *error = message;
        } catch (...) {
            // Out of memory for the message: the result says enough.
        }
    }
    return -1;
}

} // namespace

namespace pngcodec {

std::optional<std::string> findOverlongChunk(const uint8_t* data, size_t length)
{
    size_t offset = kSignatureBytes;
    while (data && length >= offset && length - offset >= kChunkHeaderBytes) {
        const uint64_t declared = readBigEndian32(data + offset);
        const uint8_t* type = data + offset + 4;
        const size_t following = length - offset - kChunkHeaderBytes;
        const size_t room = following > kChunkChecksumBytes ? following - kChunkChecksumBytes : 0;
        if (declared > room)
            return fmt::format("png chunk '{}' at byte {} declares {} data bytes; the file has room for {}",
                               chunkTypeText(type), offset, declared, room);
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        offset += kChunkHeaderBytes + size_t(declared) + kChunkChecksumBytes;
    }
    return std::nullopt;
}

} // namespace pngcodec

int load_apng(const uint8_t* data, size_t length, apng_data* apng, std::string* error)
{
    if (!apng)
        return failWith(error, "no record to fill");
    *apng = apng_data{};
    try {
        decode(data, length, *apng);
        return 0;
    } catch (const std::exception& e) {
        *apng = apng_data{};
        return failWith(error, e.what());
    } catch (...) {
        *apng = apng_data{};
        return failWith(error, "unknown failure");
    }
}

int load_apng(std::stringstream& stream, apng_data* apng, std::string* error)
{
    if (!apng)
        return failWith(error, "no record to fill");
    *apng = apng_data{};
    try {
        stream.clear();
        stream.seekg(0, std::ios::end);
        const std::streamoff size = stream.tellg();
        if (size <= 0)
            return failWith(error, "empty stream");
        stream.seekg(0, std::ios::beg);
        if (stream.fail() || stream.bad())
            return failWith(error, "unreadable stream");
        std::string bytes(size_t(size), '\0');
        stream.read(bytes.data(), std::streamsize(size));
        if (stream.gcount() != std::streamsize(size))
            return failWith(error, "png reader failure");
        return load_apng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), apng, error);
    } catch (const std::exception& e) {
        return failWith(error, e.what());
    }
}

void free_apng(apng_data* apng)
{
    if (!apng)
        return;
    if (apng->pixels)
        std::free(apng->pixels);
    if (apng->delays)
        std::free(apng->delays);
    *apng = apng_data{};
}

namespace {

// libpng's write structures over an output stream.
class PngWriter
{
public:
    explicit PngWriter(std::ostream& out)
    {
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &m_error, pngErrorHandler, pngWarningHandler);
        if (!m_png)
            throw PngError("failed to create png writer");
        m_info = png_create_info_struct(m_png);
        if (!m_info) {
            png_destroy_write_struct(&m_png, nullptr);
            throw PngError("failed to create png info");
        }
        png_set_write_fn(m_png, &out, writeData, flushData);
    }
    ~PngWriter() { png_destroy_write_struct(&m_png, &m_info); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    void write(uint32_t width, uint32_t height, int colorType, png_bytepp rows)
    {
        if (!guardedWrite(m_png, m_info, width, height, colorType, rows))
            throw PngError(m_error.text[0] ? m_error.text : "libpng error");
    }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    ErrorText m_error;
};

} // namespace

void save_png(std::ostream& stream, uint32_t width, uint32_t height, int channels, const uint8_t* pixels)
{
    try {
        if (width == 0 || height == 0 || !pixels)
            throw PngError("invalid image");
        PngWriter writer(stream);
        static constexpr int kColorTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                              PNG_COLOR_TYPE_RGB_ALPHA};
        if (channels < 1 || channels > 4)
            throw PngError("unsupported channel count");
        const size_t rowBytes = size_t(width) * size_t(channels);
        std::vector<png_bytep> rows(height);
        for (size_t row = 0; row < rows.size(); ++row)
            rows[row] = const_cast<png_bytep>(pixels) + row * rowBytes;
        writer.write(width, height, kColorTypes[channels - 1], rows.data());
    } catch (const std::exception& e) {
        throw stdext::exception("failed to save PNG: {}", e.what());
    }
}
