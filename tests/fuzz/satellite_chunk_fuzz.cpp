// Satellite chunk files: the LZMA-alone stream behind the 32-byte prefix and
// the bitmap it holds. The input is read both as a chunk file and, directly,
// as a bitmap. The unpacked bytes never pass the unpacking cap; a model of
// the bitmap header, written apart from the reader, must accept exactly what
// the reader accepts, and an accepted picture must have the model's size, a
// side of 1..4096 pixels, rows that fit in the bytes, and the model's first
// and last pixels. The input is also read as a chunk file name: an accepted
// name has a known kind, level and floor, and where its chunk lands matches
// a model in exact 64-bit arithmetic, with no rect where an edge would leave
// int.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "game/map/satellite_map.h"
#include "graphics/image.h"

namespace {

struct Header
{
    int64_t width = 0;
    int64_t height = 0; // its absolute value
    bool topDown = false;
    uint32_t bits = 0;
    bool fields = false;
    uint64_t offset = 0;
    uint64_t stride = 0;
    std::array<uint32_t, 4> masks{};
};

uint64_t le(const std::vector<uint8_t>& b, size_t at, size_t n)
{
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v |= uint64_t(b[at + i]) << (8 * i);
    return v;
}

std::optional<Header> model(const std::vector<uint8_t>& b)
{
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return std::nullopt;
    Header h;
    h.width = int32_t(uint32_t(le(b, 18, 4)));
    const int64_t height = int32_t(uint32_t(le(b, 22, 4)));
    h.topDown = height < 0;
    h.height = height < 0 ? -height : height;
    if (h.width < 1 || h.width > 4096 || h.height < 1 || h.height > 4096)
        return std::nullopt;
    const uint64_t compression = le(b, 30, 4);
    if (compression != 0 && compression != 3)
        return std::nullopt;
    h.bits = uint32_t(le(b, 28, 2));
    if (h.bits != 24 && h.bits != 32)
        return std::nullopt;
    h.fields = compression == 3;
    if (h.fields && (h.bits != 32 || b.size() < 66))
        return std::nullopt;
    if (h.fields) {
        for (size_t i = 0; i < 3; ++i)
            h.masks[i] = uint32_t(le(b, 54 + 4 * i, 4));
        h.masks[3] = ~(h.masks[0] | h.masks[1] | h.masks[2]);
    }
    h.offset = le(b, 10, 4);
    h.stride = (uint64_t(h.width) * (h.bits / 8) + 3) & ~uint64_t(3);
    if (h.offset >= b.size() || b.size() - h.offset < h.stride * uint64_t(h.height))
        return std::nullopt;
    return h;
}

// The pixel of an 8-bit-per-channel reading: the only channels checked are
// those whose masks are a plain byte (or the plain formats).
std::array<int, 4> expectedPixel(const std::vector<uint8_t>& b, const Header& h, int64_t x, int64_t y)
{
    const int64_t fileRow = h.topDown ? y : h.height - 1 - y;
    const size_t at = size_t(h.offset + uint64_t(fileRow) * h.stride + uint64_t(x) * (h.bits / 8));
    if (!h.fields)
        return {b[at + 2], b[at + 1], b[at], h.bits == 32 ? b[at + 3] : 255};
    const uint32_t word = uint32_t(le(b, at, 4));
    std::array<int, 4> pixel{};
    for (size_t i = 0; i < 4; ++i) {
        const uint32_t mask = h.masks[i];
        int shift = 0;
        while (shift < 32 && mask && !((mask >> shift) & 1))
            ++shift;
        const bool plainByte = mask && (mask >> shift) == 0xff;
        pixel[i] = plainByte ? int((word & mask) >> shift) : -1;
    }
    if (h.masks[3] == 0)
        pixel[3] = 255;
    return pixel;
}

void checkBitmap(const std::vector<uint8_t>& bytes)
{
    const ImagePtr image = SatelliteMap::parseBmp(bytes);
    const std::optional<Header> header = model(bytes);
    fuzz::check(bool(image) == bool(header),
                image ? "the reader took a bitmap the model refuses" : "the reader refused a bitmap the model takes");
    if (!image)
        return;
    fuzz::check(image->getWidth() == header->width && image->getHeight() == header->height,
                "the picture's size is not the header's");
    fuzz::check(image->getWidth() >= 1 && image->getWidth() <= SatelliteMap::kMaxBitmapSide &&
                    image->getHeight() >= 1 && image->getHeight() <= SatelliteMap::kMaxBitmapSide,
                "an accepted picture is outside the reader's bounds");
    fuzz::check(image->getPixels().size() == size_t(header->width) * size_t(header->height) * 4,
                "the picture does not hold four bytes for each of its pixels");
    fuzz::check(header->offset + header->stride * uint64_t(header->height) <= bytes.size(),
                "an accepted picture's rows run past the bytes");
    for (const auto& [x, y] : {std::pair<int64_t, int64_t>{0, 0}, {header->width - 1, header->height - 1}}) {
        const std::array<int, 4> expected = expectedPixel(bytes, *header, x, y);
        const uint8_t* got = image->getPixelData() + (size_t(y) * size_t(header->width) + size_t(x)) * 4;
        for (size_t i = 0; i < 4; ++i)
            fuzz::check(expected[i] < 0 || got[i] == expected[i], "a pixel differs from the model's");
    }
}

// Where a chunk lands at scale 2^shift on a 128 x 96 screen (centre pixel
// (63, 47)) around a square, or none when an edge leaves int.
std::optional<Rect> modelChunkRect(const SatelliteChunkKey& key, int shift, int64_t cx, int64_t cy)
{
    const auto scaled = [shift](int64_t value) { return shift >= 0 ? value * (int64_t(1) << shift) : value >> -shift; };
    const int64_t size = scaled(int64_t(key.lod) * 16);
    const int64_t left = scaled(int64_t(key.x) * 32 - cx) + 63;
    const int64_t top = scaled(int64_t(key.y) * 32 - cy) + 47;
    const auto fits = [](int64_t v) {
        return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
    };
    if (!fits(left) || !fits(top) || !fits(left + size - 1) || !fits(top + size - 1))
        return std::nullopt;
    Rect rect;
    rect.setCoords(int(left), int(top), int(left + size - 1), int(top + size - 1));
    return rect;
}

void checkName(const std::vector<uint8_t>& bytes)
{
    const std::string name(bytes.begin(), bytes.end());
    const auto chunk = SatelliteMap::parseChunkName(name);
    if (!chunk)
        return;
    const SatelliteChunkKey& key = chunk->key;
    fuzz::check(name.find(".bmp.lzma") != std::string::npos, "a name without the suffix was taken");
    fuzz::check(name.rfind(chunk->satellite ? "satellite-" : "minimap-", 0) == 0, "the kind is not the name's");
    fuzz::check(key.lod == 16 || key.lod == 32 || key.lod == 64, "a level of detail outside 16, 32, 64 was taken");
    fuzz::check(key.z >= 0 && key.z <= SatelliteMap::kLastFloor, "a floor outside the map was taken");
    const Rect screen(0, 0, 128, 96);
    for (const int shift : {-5, 0, 5, 14}) {
        for (const auto& [cx, cy] : {std::pair<int, int>{0, 0}, {65535, 65535}, {1008, 752}}) {
            const Position centre(uint16_t(cx), uint16_t(cy), uint8_t(key.z));
            const auto rect = SatelliteMap::chunkRect(key, screen, centre, std::ldexp(1.0f, shift));
            fuzz::check(rect == modelChunkRect(key, shift, cx, cy), "a chunk lands elsewhere than the model's");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    const std::vector<uint8_t> bytes(data, data + size);
    checkBitmap(bytes);
    checkName(bytes);
    const std::vector<uint8_t> unpacked = SatelliteMap::decompressLzma(bytes);
    fuzz::check(unpacked.size() <= SatelliteMap::kMaxUnpackedBytes, "the unpacked bytes pass the cap");
    fuzz::check(size > 45 || unpacked.empty(), "a file of no more than its headers unpacked to something");
    if (!unpacked.empty())
        checkBitmap(unpacked);
    return 0;
}
