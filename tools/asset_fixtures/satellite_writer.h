#pragma once

// Satellite chunk files as the generator writes them: a Windows bitmap of
// any of the shapes the chunk reader meets (24 or 32 bits, plain or bit
// fields, bottom-up or top-down), compressed into an LZMA-alone stream behind
// a 32-byte prefix.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fixtures {

struct BitmapShape
{
    int width = 512;
    // Negative for a top-down bitmap.
    int height = 512;
    uint16_t bitsPerPixel = 32;
    uint32_t compression = 0; // 0 plain, 3 bit fields
    uint32_t redMask = 0x00ff0000;
    uint32_t greenMask = 0x0000ff00;
    uint32_t blueMask = 0x000000ff;
};

// A bitmap of the RGBA pixels (width x |height|, top row first). Plain
// 32-bit pixels keep their alpha; 24-bit ones drop it; bit-field pixels put
// each channel under its mask (8-bit channels, the alpha in what the masks
// leave).
std::string encodeChunkBitmap(const BitmapShape& shape, const std::vector<uint8_t>& rgba);
// The chunk file: 32 prefix bytes, then the LZMA-alone stream of the bitmap.
std::string encodeSatelliteChunk(std::string_view bitmap);
// A 512 x 512 chunk filled with one colour.
std::string solidSatelliteChunk(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);

// Writes a small satellite folder: satellite chunks of floors 7 and 6 and a
// minimap chunk of floor 7, each of one colour, under their chunk names.
void writeSatelliteFolder(const std::filesystem::path& folder);

} // namespace fixtures
