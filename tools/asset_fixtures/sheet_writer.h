#pragma once

// Sprite sheets of the protobuf asset set as the generator writes them: a
// 384 x 384 32-bit bitmap, compressed into an LZMA-alone stream, behind a
// short container prefix.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "asset_fixtures/fixture_things.h"

namespace fixtures {

inline constexpr int kSheetSide = 384;

// A 32-bit bitmap (B, G, R, A, bottom row first) of 384 x 384 RGBA pixels
// given top row first. The pixels start at pixelOffset (at least 122, the
// header's own size); the bytes between are zero.
std::string encodeBitmap(const std::vector<uint8_t>& rgba, uint32_t pixelOffset = 122);
// An LZMA-alone stream (properties, dictionary size, unknown size, end marker).
// A dictionary size of 0 keeps the one of the encoder's preset (8 MiB).
std::string compressLzmaAlone(std::string_view data, uint32_t dictionarySize = 0);
// The container prefix in front of an LZMA-alone stream: three zero bytes and
// a marker, four bytes and a two-byte variable-length number.
std::string wrapSheet(std::string_view lzmaAlone);
// All three steps.
std::string encodeSheet(const std::vector<uint8_t>& rgba);

struct FixtureSheet
{
    std::string file;
    uint32_t firstSpriteId = 0;
    uint32_t lastSpriteId = 0;
};

// Writes the sprites of the things into 32 x 32 sheets (size type 0, 144
// sprites each) in the folder and returns what it wrote, in id order.
std::vector<FixtureSheet> writeSheets(const std::vector<FixtureThing>& things, const std::filesystem::path& folder);

// The catalogue text naming the appearances file and the sheets.
std::string catalogueText(const std::string& appearancesFile, const std::vector<FixtureSheet>& sheets);

} // namespace fixtures
