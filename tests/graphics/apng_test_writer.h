#pragma once

// A small APNG writer for the codec tests: chunks written as the APNG format
// says, from raw scanlines the tests make themselves, so that every field
// (sequence numbers, offsets, dispose and blend operations) can be set and
// broken at will. Independent of the codec: it uses zlib only.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace apngtest {

using Pixels = std::vector<uint8_t>;

inline std::string bigEndian32(uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

inline std::string bigEndian16(uint16_t value)
{
    return {char(value >> 8), char(value)};
}

// A chunk before its checksum is computed: tests change type or data freely.
struct RawChunk
{
    std::string type;
    std::string data;
};

inline std::string chunkBytes(const RawChunk& chunk)
{
    const std::string body = chunk.type + chunk.data;
    const auto crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    return bigEndian32(uint32_t(chunk.data.size())) + body + bigEndian32(crc);
}

inline const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

// The signature and the chunks, each with its checksum.
inline std::string join(const std::vector<RawChunk>& chunks)
{
    std::string file = kSignature;
    for (const auto& chunk : chunks)
        file += chunkBytes(chunk);
    return file;
}

inline std::string deflate(const std::string& raw)
{
    std::string packed(compressBound(uLong(raw.size())), '\0');
    uLongf packedSize = uLongf(packed.size());
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                 uLong(raw.size())) != Z_OK)
        throw std::runtime_error("compress failed");
    packed.resize(packedSize);
    return packed;
}

// Scanlines of width x height pixels of bytesPerPixel bytes, each row after
// its filter byte 0 (none).
inline std::string scanlines(uint32_t width, uint32_t height, const Pixels& pixels, size_t bytesPerPixel = 4)
{
    const size_t rowBytes = width * bytesPerPixel;
    if (pixels.size() != rowBytes * height)
        throw std::runtime_error("pixels of the wrong size");
    std::string raw;
    for (uint32_t row = 0; row < height; ++row) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char*>(pixels.data()) + row * rowBytes, rowBytes);
    }
    return raw;
}

// The same pixels as the seven Adam7 passes, each pass's rows with filter 0.
inline std::string adam7Scanlines(uint32_t width, uint32_t height, const Pixels& pixels, size_t bytesPerPixel = 4)
{
    static constexpr uint32_t kStartX[] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr uint32_t kStartY[] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr uint32_t kStepX[] = {8, 8, 4, 4, 2, 2, 1};
    static constexpr uint32_t kStepY[] = {8, 8, 8, 4, 4, 2, 2};
    std::string raw;
    for (int pass = 0; pass < 7; ++pass) {
        if (kStartX[pass] >= width)
            continue;
        for (uint32_t y = kStartY[pass]; y < height; y += kStepY[pass]) {
            raw.push_back('\0');
            for (uint32_t x = kStartX[pass]; x < width; x += kStepX[pass])
                raw.append(reinterpret_cast<const char*>(pixels.data()) + (size_t(y) * width + x) * bytesPerPixel,
                           bytesPerPixel);
        }
    }
    return raw;
}

inline RawChunk ihdr(uint32_t width, uint32_t height, uint8_t bitDepth = 8, uint8_t colorType = 6,
                     uint8_t interlace = 0)
{
    return {"IHDR", bigEndian32(width) + bigEndian32(height) +
                        std::string{char(bitDepth), char(colorType), 0, 0, char(interlace)}};
}

inline RawChunk actl(uint32_t frames, uint32_t plays = 0)
{
    return {"acTL", bigEndian32(frames) + bigEndian32(plays)};
}

struct FramePlan
{
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t x = 0;
    uint32_t y = 0;
    uint16_t delayNum = 1;
    uint16_t delayDen = 10;
    uint8_t dispose = 0;
    uint8_t blend = 0;
    // The frame's scanlines (filter bytes included), before compression.
    std::string rows;
};

inline RawChunk fctl(uint32_t sequence, const FramePlan& frame)
{
    return {"fcTL", bigEndian32(sequence) + bigEndian32(frame.width) + bigEndian32(frame.height) +
                        bigEndian32(frame.x) + bigEndian32(frame.y) + bigEndian16(frame.delayNum) +
                        bigEndian16(frame.delayDen) + std::string{char(frame.dispose), char(frame.blend)}};
}

inline RawChunk fdat(uint32_t sequence, const std::string& compressed)
{
    return {"fdAT", bigEndian32(sequence) + compressed};
}

struct ApngPlan
{
    uint32_t width = 1;
    uint32_t height = 1;
    uint8_t bitDepth = 8;
    uint8_t colorType = 6;
    uint8_t interlace = 0;
    // Chunks between IHDR and acTL, such as PLTE and tRNS.
    std::vector<RawChunk> extra;
    // A default image that is no animation frame.
    std::optional<std::string> hiddenRows;
    std::vector<FramePlan> frames;
    uint32_t plays = 0;
    // When not 0, each frame's data is split into chunks of at most this many bytes.
    size_t split = 0;
};

// The chunks of the APNG, IHDR to IEND: acTL, then the default image (the
// first frame with its fcTL, or the hidden image), then each further frame's
// fcTL and fdAT chunks, sequence numbers counting from 0.
inline std::vector<RawChunk> apngChunks(const ApngPlan& plan)
{
    std::vector<RawChunk> chunks{ihdr(plan.width, plan.height, plan.bitDepth, plan.colorType, plan.interlace)};
    chunks.insert(chunks.end(), plan.extra.begin(), plan.extra.end());
    chunks.push_back(actl(uint32_t(plan.frames.size()), plan.plays));

    uint32_t sequence = 0;
    const auto dataChunks = [&plan](const std::string& rows) {
        const std::string packed = deflate(rows);
        std::vector<std::string> parts;
        const size_t step = plan.split == 0 ? packed.size() : plan.split;
        for (size_t at = 0; at < packed.size(); at += step)
            parts.push_back(packed.substr(at, step));
        return parts;
    };
    size_t next = 0;
    if (plan.hiddenRows) {
        for (const auto& part : dataChunks(*plan.hiddenRows))
            chunks.push_back({"IDAT", part});
    } else if (!plan.frames.empty()) {
        chunks.push_back(fctl(sequence++, plan.frames[0]));
        for (const auto& part : dataChunks(plan.frames[0].rows))
            chunks.push_back({"IDAT", part});
        next = 1;
    }
    for (; next < plan.frames.size(); ++next) {
        chunks.push_back(fctl(sequence++, plan.frames[next]));
        for (const auto& part : dataChunks(plan.frames[next].rows))
            chunks.push_back(fdat(sequence++, part));
    }
    chunks.push_back({"IEND", ""});
    return chunks;
}

inline std::string writeApng(const ApngPlan& plan)
{
    return join(apngChunks(plan));
}

// The offset in the file of chunk `index` of the list.
inline size_t chunkOffset(const std::vector<RawChunk>& chunks, size_t index)
{
    size_t offset = kSignature.size();
    for (size_t i = 0; i < index; ++i)
        offset += 12 + chunks[i].data.size();
    return offset;
}

// The index of the n-th (from 0) chunk of the type.
inline size_t findChunk(const std::vector<RawChunk>& chunks, std::string_view type, size_t n = 0)
{
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].type == type && n-- == 0)
            return i;
    }
    throw std::runtime_error("no such chunk");
}

} // namespace apngtest
