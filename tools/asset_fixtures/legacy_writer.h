#pragma once

// The legacy asset set as the generator writes it: the thing-type data file
// of a chosen client version, the run-length encoded sprite file and the PNG
// sprite archive. The encoders are written from the file layouts alone and
// share no code with the readers, so the tests read bytes our loaders did
// not produce.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asset_fixtures/fixture_things.h"

namespace fixtures {

// Little-endian bytes, appended in order.
class ByteWriter
{
public:
    ByteWriter& u8(uint32_t v);
    ByteWriter& u16(uint32_t v);
    ByteWriter& u32(uint32_t v);
    // A 16-bit length, then the bytes.
    ByteWriter& text(std::string_view v);
    ByteWriter& raw(std::string_view v);

    const std::string& bytes() const { return m_bytes; }
    size_t size() const { return m_bytes.size(); }

private:
    std::string m_bytes;
};

// What a client version (and the features a script turns on for it) makes of
// the file layouts.
struct LegacyFormat
{
    uint16_t version = 1098;
    bool extendedSprites = true; // 32-bit sprite ids and sprite count
    bool animations = true;      // animation records of frame groups
    bool frameGroups = true;     // outfits carry typed frame groups
    bool signedDisplacement = false;
    bool alphaSprites = false; // sprite pixels carry their alpha

    // The features a session turns on for the version, as the dump does:
    // from 960 extended sprites, from 1050 animations, from 1057 frame groups.
    static LegacyFormat forVersion(uint16_t version);
};

// The file code under which the version stores an attribute; none when the
// version has no code for it.
std::optional<uint8_t> legacyAttrCode(ThingAttr attr, uint16_t version);

// The header of a data file: signature and the highest id of each category.
std::string encodeDatHeader(uint32_t signature, uint16_t items, uint16_t creatures, uint16_t effects,
                            uint16_t missiles);
// One frame group's bytes after its optional type byte.
struct LegacyGroup
{
    uint8_t width = 1;
    uint8_t height = 1;
    uint8_t exactSize = 32;
    uint8_t layers = 1;
    uint8_t patternX = 1;
    uint8_t patternY = 1;
    uint8_t patternZ = 1;
    uint8_t phases = 1;
    std::vector<uint32_t> sprites;
};
std::string encodeLegacyGroup(const LegacyGroup& group, const LegacyFormat& format);

// Every thing of the description as a data file of the format: items from
// 100, then the other categories from 1. Unknown ids between are not possible
// in the format, so the description must number each category without gaps.
std::string encodeDat(const std::vector<FixtureThing>& things, const LegacyFormat& format, uint32_t signature);

// One sprite as a run-length record's data (runs of transparent and
// coloured pixels), the colour key and size prefix not included.
std::string encodeRleSprite(const std::vector<uint8_t>& rgba, int side, bool withAlpha);
// A sprite file of the given sprites (index 0 is sprite id 1); a fully
// transparent sprite gets the offset 0.
std::string encodeSpr(const std::vector<std::vector<uint8_t>>& sprites, const LegacyFormat& format, uint32_t signature,
                      int side = 32);
// Every sprite of the description, painted at the given side.
// One square sprite of side x side pixels, all of one RGBA colour.
std::vector<uint8_t> solidSprite(const std::array<uint8_t, 4>& rgba, int side = 32);

std::vector<std::vector<uint8_t>> paintAllSprites(const std::vector<FixtureThing>& things, int side = 32);

// A PNG file of RGBA pixels, written with zlib alone.
std::string encodePng(int width, int height, const std::vector<uint8_t>& rgba);

struct CwmEntry
{
    std::string name;
    std::string data;
};
// A sprite archive: version, sprite count, entries, then their bytes.
std::string encodeCwm(const std::vector<CwmEntry>& entries, uint16_t spritesCount, uint8_t version = 1);

// Writes "<name>.dat" and "<name>.spr" of the description into the folder.
void writeLegacyFiles(const std::vector<FixtureThing>& things, const LegacyFormat& format,
                      const std::filesystem::path& folder, const std::string& name);

} // namespace fixtures
