/*
 * Encodes the fixture things and their sprites in the older binary layouts, with a PNG and a CWM
 * encoder beside them. LegacyFormat decides field widths and optional parts, and legacyAttrCode
 * the attribute numbering, so one description serves several versions. For a .dat, encodeDat
 * orders and checks the ids, and encodeRecord writes each thing as an attribute list followed by
 * its group layouts. For a .spr, paintAllSprites puts each sprite at its id minus one and
 * encodeSpr adds the offset table. ByteWriter puts the low byte first; the PNG parts are
 * big-endian.
 */
#include "asset_fixtures/legacy_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <stdexcept>

namespace fixtures {

namespace {

constexpr uint8_t kListEnd = 255;
constexpr uint16_t kFirstItemId = 100;

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// The inverse of the 740 to 754 code table.
std::optional<uint8_t> code740(ThingAttr attr)
{
    static const std::map<int, int> table = {
        {ThingAttrGround, 0},         {ThingAttrOnBottom, 1},         {ThingAttrOnTop, 2},
        {ThingAttrContainer, 3},      {ThingAttrStackable, 4},        {ThingAttrMultiUse, 5},
        {ThingAttrForceUse, 6},       {ThingAttrWritable, 7},         {ThingAttrWritableOnce, 8},
        {ThingAttrFluidContainer, 9}, {ThingAttrSplash, 10},          {ThingAttrNotWalkable, 11},
        {ThingAttrNotMoveable, 12},   {ThingAttrBlockProjectile, 13}, {ThingAttrNotPathable, 14},
        {ThingAttrPickupable, 15},    {ThingAttrHasLight, 16},        {ThingAttrFloorChange, 17},
        {ThingAttrFullGround, 18},    {ThingAttrHasElevation, 19},    {ThingAttrHasDisplacement, 20},
        {ThingAttrMinimapColor, 22},  {ThingAttrRotateable, 23},      {ThingAttrLyingCorpse, 24},
        {ThingAttrHangable, 25},      {ThingAttrHookSouth, 26},       {ThingAttrHookEast, 27},
        {ThingAttrAnimateAlways, 28},
    };
    // Attributes missing from the table keep their number from 29 to 254. Anything else has no
    // code, and encodeRecord then drops it together with its payload.
    if (auto it = table.find(attr); it != table.end())
        return uint8_t(it->second);
    if (attr >= 29 && attr <= 254)
        return uint8_t(attr);
    return std::nullopt;
}

// Code 16 goes to ThingAttrIgnored253, so 16 to 33 move up to 17 to 34. Code 35 goes to
// ThingAttrDefaultAction, and 35 to 252 move up to 36 to 253. The results do not collide, and none
// is 255, the list end.
std::optional<uint8_t> code1000(ThingAttr attr)
{
    if (attr <= 15)
        return uint8_t(attr);
    if (attr == ThingAttrUsable)
        return 254;
    if (attr == ThingAttrDefaultAction)
        return 35;
    if (attr == ThingAttrIgnored253)
        return 16;
    if (attr <= 33)
        return uint8_t(attr + 1);
    if (attr >= 35 && attr <= 252)
        return uint8_t(attr + 1);
    return std::nullopt;
}

// Code 8 goes to ThingAttrChargeable, which pushes the later ones up by one: 8 becomes 9 and 253
// becomes 254. Stopping there keeps 255 free for kListEnd.
std::optional<uint8_t> code780(ThingAttr attr)
{
    if (attr <= 7)
        return uint8_t(attr);
    if (attr == ThingAttrChargeable)
        return 8;
    if (attr <= 253)
        return uint8_t(attr + 1);
    return std::nullopt;
}

struct AttrPayload
{
    ThingAttr attr;
    std::string payload;
};

// Lists the attributes in writing order, still without regard to the version. Numbers take 16 bits
// even where the fixture field has 8, and a zero leaves the attribute out. Names and sales are not
// carried over.
std::vector<AttrPayload> attributesOf(const FixtureThing& thing)
{
    std::vector<AttrPayload> attrs;
    const auto flag = [&](bool on, ThingAttr attr) {
        if (on)
            attrs.push_back({attr, ""});
    };
    if (thing.groundSpeed > 0)
        attrs.push_back({ThingAttrGround, ByteWriter().u16(thing.groundSpeed).bytes()});
    flag(thing.onBottom, ThingAttrOnBottom);
    flag(thing.container, ThingAttrContainer);
    flag(thing.stackable, ThingAttrStackable);
    flag(thing.blocking, ThingAttrNotWalkable);
    flag(thing.pickupable, ThingAttrPickupable);
    flag(thing.hangable, ThingAttrHangable);
    if (thing.light.brightness > 0)
        attrs.push_back({ThingAttrHasLight, ByteWriter().u16(thing.light.brightness).u16(thing.light.color).bytes()});
    if (thing.elevation > 0)
        attrs.push_back({ThingAttrHasElevation, ByteWriter().u16(thing.elevation).bytes()});
    flag(thing.animateAlways, ThingAttrAnimateAlways);
    if (thing.minimapColor > 0)
        attrs.push_back({ThingAttrMinimapColor, ByteWriter().u16(thing.minimapColor).bytes()});
    flag(thing.fullGround, ThingAttrFullGround);
    return attrs;
}

// The loop count keeps its sign when widened, so -1 is written as FF FF FF FF. Each phase stores
// its duration twice.
std::string encodeAnimation(const FixtureFrameGroup& group)
{
    ByteWriter out;
    out.u8(group.synchronized ? 1 : 0).u32(uint32_t(int32_t(group.loopCount))).u8(0);
    for (int phase = 0; phase < group.phases; ++phase)
        out.u32(group.phaseDuration).u32(group.phaseDuration);
    return out.bytes();
}

std::string encodeFixtureGroup(const FixtureFrameGroup& group, const LegacyFormat& format)
{
    // encodeLegacyGroup leaves pattern z out below 755, and the record would then hold more sprite
    // ids than its layout accounts for.
    if (format.version < 755 && group.patternZ != 1)
        throw std::runtime_error("pattern z needs version 755 or above");
    LegacyGroup legacy;
    legacy.layers = group.layers;
    legacy.patternX = group.patternX;
    legacy.patternY = group.patternY;
    legacy.patternZ = group.patternZ;
    legacy.phases = group.phases;
    for (uint32_t i = 0; i < group.spriteCount(); ++i)
        legacy.sprites.push_back(group.firstSpriteId + i);
    std::string bytes = encodeLegacyGroup(legacy, format);
    if (group.phases > 1 && format.animations) {
        // The animation record sits between the phase count and the sprite ids.
        const size_t idBytes = legacy.sprites.size() * (format.extendedSprites ? 4 : 2);
        // encodeLegacyGroup writes the ids last, so the spot is found by counting back from the
        // end: four 32-bit ids put the record 16 bytes before it.
        bytes.insert(bytes.size() - idBytes, encodeAnimation(group));
    }
    return bytes;
}

std::string encodeRecord(const FixtureThing& thing, const LegacyFormat& format)
{
    ByteWriter out;
    for (const auto& [attr, payload] : attributesOf(thing)) {
        if (auto code = legacyAttrCode(attr, format.version))
            out.u8(*code).raw(payload);
    }
    out.u8(kListEnd);
    const bool typed = thing.category == ThingCategoryCreature && format.frameGroups;
    if (typed) {
        out.u8(uint32_t(thing.groups.size()));
        for (size_t i = 0; i < thing.groups.size(); ++i)
            out.u8(i == 0 ? 0 : 1).raw(encodeFixtureGroup(thing.groups[i], format));
    } else {
        // Without typed groups only the first one is stored, so with forVersion's formats a
        // creature loses its moving group below 1057. at() throws std::out_of_range for a thing
        // without groups.
        out.raw(encodeFixtureGroup(thing.groups.at(0), format));
    }
    return out.bytes();
}

// A PNG chunk's CRC covers type and data but not the length. The first result seeds the second
// call, as if both were one block.
uint32_t crcOf(std::string_view type, std::string_view data)
{
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), uInt(type.size()));
    return uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

void appendBigEndian(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((v >> shift) & 0xFF));
}

void appendChunk(std::string& out, std::string_view type, std::string_view data)
{
    appendBigEndian(out, uint32_t(data.size()));
    out.append(type);
    out.append(data);
    appendBigEndian(out, crcOf(type, data));
}

} // namespace

// Keeps the low 8 bits and cuts the rest without an error; u16 and u32 rely on this to split their
// values.
ByteWriter& ByteWriter::u8(uint32_t v)
{
    m_bytes.push_back(char(v & 0xFF));
    return *this;
}

ByteWriter& ByteWriter::u16(uint32_t v)
{
    return u8(v).u8(v >> 8);
}

// The low half goes first: 0x12345678 becomes 78 56 34 12.
ByteWriter& ByteWriter::u32(uint32_t v)
{
    return u16(v).u16(v >> 16);
}

ByteWriter& ByteWriter::text(std::string_view v)
{
    u16(uint32_t(v.size()));
    return raw(v);
}

ByteWriter& ByteWriter::raw(std::string_view v)
{
    m_bytes.append(v);
    return *this;
}

// alphaSprites is not derived from the version and keeps its default, so a caller who wants alpha
// has to set it afterwards.
LegacyFormat LegacyFormat::forVersion(uint16_t version)
{
    LegacyFormat format;
    format.version = version;
    format.extendedSprites = version >= 960;
    format.animations = version >= 1050;
    format.frameGroups = version >= 1057;
    return format;
}

// The tests run from the newest version down, so each branch holds up to the one above it: 772
// falls into 755 to 779, where ThingAttrFloorChange becomes 23 and ThingAttrTranslucent has no
// code. ThingAttrListEnd is refused for every version because encodeRecord writes the end mark
// itself.
std::optional<uint8_t> legacyAttrCode(ThingAttr attr, uint16_t version)
{
    if (attr == ThingAttrListEnd)
        return std::nullopt;
    if (version >= 1000)
        return code1000(attr);
    if (version >= 860)
        return uint8_t(attr);
    if (version >= 780)
        return code780(attr);
    if (version >= 755) {
        if (attr == ThingAttrFloorChange)
            return 23;
        if (attr == ThingAttrTranslucent)
            return std::nullopt;
        return uint8_t(attr);
    }
    if (version >= 740)
        return code740(attr);
    return uint8_t(attr);
}

std::string encodeDatHeader(uint32_t signature, uint16_t items, uint16_t creatures, uint16_t effects, uint16_t missiles)
{
    return ByteWriter().u32(signature).u16(items).u16(creatures).u16(effects).u16(missiles).bytes();
}

std::string encodeLegacyGroup(const LegacyGroup& group, const LegacyFormat& format)
{
    ByteWriter out;
    out.u8(group.width).u8(group.height);
    // exactSize belongs only to groups larger than 1 × 1; writing it for a single tile would shift
    // every field after it.
    if (group.width > 1 || group.height > 1)
        out.u8(group.exactSize);
    out.u8(group.layers).u8(group.patternX).u8(group.patternY);
    if (format.version >= 755)
        out.u8(group.patternZ);
    out.u8(group.phases);
    for (uint32_t id : group.sprites) {
        if (format.extendedSprites)
            out.u32(id);
        else
            out.u16(id);
    }
    return out.bytes();
}

// A record does not contain its id, so position alone tells it. The maps therefore sort by id
// whatever the input order, and a gap is refused: 100 followed by 102 throws. Of two things with
// the same category and id the later one wins. The header gets highest ids, not counts: 129 for
// the 30 fixture items, and 99 when there are none.
std::string encodeDat(const std::vector<FixtureThing>& things, const LegacyFormat& format, uint32_t signature)
{
    std::array<std::map<uint16_t, const FixtureThing*>, 4> byCategory;
    for (const auto& thing : things)
        byCategory.at(thing.category)[thing.id] = &thing;
    std::array<uint16_t, 4> highest{};
    for (size_t category = 0; category < byCategory.size(); ++category) {
        const uint16_t first = category == ThingCategoryItem ? kFirstItemId : 1;
        uint16_t expected = first;
        for (const auto& [id, thing] : byCategory[category]) {
            if (id != expected++)
                throw std::runtime_error("the data file cannot hold a gap before id " + std::to_string(id));
        }
        highest[category] = uint16_t(expected - 1);
    }
    std::string bytes = encodeDatHeader(signature, highest[0], highest[1], highest[2], highest[3]);
    // Records follow the category numbers 0 to 3, the same order in which the header lists the
    // highest ids.
    for (const auto& table : byCategory) {
        for (const auto& [id, thing] : table)
            bytes += encodeRecord(*thing, format);
    }
    return bytes;
}

// Writes pairs of runs: a 16-bit count of clear pixels, a 16-bit count of coloured ones, then the
// colours. A 2 × 2 sprite with one clear, two painted and one clear pixel gives 1, 2 and six
// colour bytes without alpha; the last pixel is left out. Runs cross row ends, so a solid sprite
// of side 32 is one run of 1024. at() throws if the buffer is too short for the side.
std::string encodeRleSprite(const std::vector<uint8_t>& rgba, int side, bool withAlpha)
{
    const size_t pixels = size_t(side) * size_t(side);
    const auto alphaAt = [&](size_t i) { return rgba.at(i * 4 + 3); };
    ByteWriter out;
    size_t i = 0;
    while (i < pixels) {
        const size_t runStart = i;
        while (i < pixels && alphaAt(i) == 0)
            ++i;
        if (i == pixels)
            break; // trailing transparency needs no run
        const size_t transparent = i - runStart;
        const size_t colouredStart = i;
        while (i < pixels && alphaAt(i) != 0)
            ++i;
        out.u16(uint32_t(transparent)).u16(uint32_t(i - colouredStart));
        for (size_t p = colouredStart; p < i; ++p) {
            out.u8(rgba[p * 4]).u8(rgba[p * 4 + 1]).u8(rgba[p * 4 + 2]);
            if (withAlpha)
                out.u8(rgba[p * 4 + 3]);
        }
    }
    return out.bytes();
}

std::string encodeSpr(const std::vector<std::vector<uint8_t>>& sprites, const LegacyFormat& format, uint32_t signature,
                      int side)
{
    ByteWriter head;
    head.u32(signature);
    if (format.extendedSprites)
        head.u32(uint32_t(sprites.size()));
    else
        head.u16(uint32_t(sprites.size()));
    // Must be taken before the offsets are appended, while head holds the header alone. Two
    // sprites with a 16-bit count give 6 + 8 = 14, the file offset of the first record.
    const size_t tableEnd = head.size() + sprites.size() * 4;
    ByteWriter records;
    for (const auto& sprite : sprites) {
        // none_of is also true for an empty vector, so ids that no group claimed, whose slots
        // paintAllSprites leaves empty, get offset 0 and no record as well.
        const bool empty = std::none_of(sprite.begin(), sprite.end(), [](uint8_t b) { return b != 0; });
        if (empty) {
            head.u32(0);
            continue;
        }
        head.u32(uint32_t(tableEnd + records.size()));
        const std::string data = encodeRleSprite(sprite, side, format.alphaSprites);
        records.u8(0xFF).u8(0x00).u8(0xFF).u16(uint32_t(data.size())).raw(data);
    }
    return head.bytes() + records.bytes();
}

std::vector<uint8_t> solidSprite(const std::array<uint8_t, 4>& rgba, int side)
{
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t(side) * size_t(side) * 4);
    for (int i = 0; i < side * side; ++i)
        pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    return pixels;
}

std::vector<std::vector<uint8_t>> paintAllSprites(const std::vector<FixtureThing>& things, int side)
{
    std::vector<std::vector<uint8_t>> sprites(lastSpriteId(things));
    for (const auto& thing : things) {
        for (const auto& group : thing.groups) {
            // Sprite id 1 lands in slot 0. A group that was never numbered has firstSpriteId 0,
            // which wraps to a huge index here, and at() throws.
            for (uint32_t i = 0; i < group.spriteCount(); ++i)
                sprites.at(group.firstSpriteId + i - 1) = paintSprite(thing, group, i, side);
        }
    }
    return sprites;
}

std::string encodePng(int width, int height, const std::vector<uint8_t>& rgba)
{
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0'); // filter type none
        raw.append(reinterpret_cast<const char*>(rgba.data()) + size_t(y) * size_t(width) * 4, size_t(width) * 4);
    }
    // With one filter byte per row, a 2 × 2 image has 2 × 9 = 18 raw bytes. compressBound sizes
    // the buffer for the worst case; compress then sets packedSize to the real length, and the
    // resize cuts off the unused tail.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                 uLong(raw.size())) != Z_OK)
        throw std::runtime_error("zlib compress failed");
    packed.resize(packedSize);

    std::string header;
    appendBigEndian(header, uint32_t(width));
    appendBigEndian(header, uint32_t(height));
    // The explicit length keeps the zero bytes, which would otherwise end the string early and
    // leave the header short of its 13 bytes.
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, no interlace

    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    // The empty literal matters: a default string_view has a null pointer, for which zlib's crc32
    // returns its start value and loses the CRC of the type.
    appendChunk(png, "IEND", "");
    return png;
}

std::string encodeCwm(const std::vector<CwmEntry>& entries, uint16_t spritesCount, uint8_t version)
{
    ByteWriter out;
    out.u8(version).u16(spritesCount).u32(uint32_t(entries.size()));
    // Offsets count from the start of the data block, not of the file: entries of 10 and 20 bytes
    // get 0 and 10. The data must follow in the same order as the table.
    uint32_t offset = 0;
    for (const auto& entry : entries) {
        out.u32(offset).u32(uint32_t(entry.data.size())).text(entry.name);
        offset += uint32_t(entry.data.size());
    }
    for (const auto& entry : entries)
        out.raw(entry.data);
    return out.bytes();
}

void writeLegacyFiles(const std::vector<FixtureThing>& things, const LegacyFormat& format,
                      const std::filesystem::path& folder, const std::string& name)
{
    std::filesystem::create_directories(folder);
    // Both files carry the same signature, with the version in its low 16 bits: 772 gives
    // 0x4C470304.
    const uint32_t signature = 0x4C470000u | format.version;
    writeFile(folder / (name + ".dat"), encodeDat(things, format, signature));
    writeFile(folder / (name + ".spr"), encodeSpr(paintAllSprites(things), format, signature));
}

} // namespace fixtures
