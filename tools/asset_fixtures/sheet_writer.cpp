/*
 * Paints the sprites of the fixture things into square sheets and writes them as compressed bitmap
 * files. writeSheets fills one RGBA picture per range of sprite ids and passes it to encodeSheet,
 * which chains encodeBitmap, compressLzmaAlone and wrapSheet. The FixtureSheet records it returns
 * carry the file names and id ranges that catalogueText then lists, so the catalogue is made after
 * the sheets. Failures are thrown as std::runtime_error.
 */
#include "asset_fixtures/sheet_writer.h"

#include <lzma.h>

#include <fstream>
#include <stdexcept>

namespace fixtures {

namespace {

// Overwrites bytes in place, low byte first, so the string must already reach past at + 1.
void putU16(std::string& out, size_t at, uint16_t value)
{
    out[at] = char(value & 0xff);
    out[at + 1] = char(value >> 8);
}

void putU32(std::string& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = char((value >> (8 * i)) & 0xff);
}

void writeBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

std::string encodeBitmap(const std::vector<uint8_t>& rgba, uint32_t pixelOffset)
{
    constexpr size_t kPixelBytes = size_t(kSheetSide) * kSheetSide * 4;
    if (rgba.size() != kPixelBytes)
        throw std::runtime_error("a sheet needs 384 x 384 RGBA pixels");
    // 122 is the 14-byte file header plus the 108-byte information header written below. A smaller
    // offset would let the pixels overwrite header fields.
    if (pixelOffset < 122)
        throw std::runtime_error("the pixels cannot start inside the header");
    std::string out(pixelOffset + kPixelBytes, '\0');
    out[0] = 'B';
    out[1] = 'M';
    putU32(out, 2, uint32_t(out.size()));
    putU32(out, 10, pixelOffset);
    putU32(out, 14, 108); // information header size
    putU32(out, 18, kSheetSide);
    putU32(out, 22, kSheetSide);
    putU16(out, 26, 1);  // planes
    putU16(out, 28, 32); // bits per pixel
    putU32(out, 30, 3);  // bit fields
    putU32(out, 34, uint32_t(kPixelBytes));
    // The masks describe a little-endian word, so red under 0x00ff0000 is the third byte of a
    // pixel. They must agree with the B, G, R, A order the loop below writes.
    putU32(out, 54, 0x00ff0000); // red mask
    putU32(out, 58, 0x0000ff00);
    putU32(out, 62, 0x000000ff);
    putU32(out, 66, 0xff000000);
    const size_t line = size_t(kSheetSide) * 4;
    for (int row = 0; row < kSheetSide; ++row) {
        const uint8_t* from = rgba.data() + size_t(row) * line;
        // The positive height means bottom row first: picture row 0 goes to file row 383.
        char* to = out.data() + pixelOffset + size_t(kSheetSide - 1 - row) * line;
        for (size_t x = 0; x < line; x += 4) {
            to[x] = char(from[x + 2]);
            to[x + 1] = char(from[x + 1]);
            to[x + 2] = char(from[x]);
            to[x + 3] = char(from[x + 3]);
        }
    }
    return out;
}

std::string compressLzmaAlone(std::string_view data, uint32_t dictionarySize)
{
    lzma_options_lzma options{};
    // This call returns true on failure, unlike the lzma_ret functions below.
    if (lzma_lzma_preset(&options, 6))
        throw std::runtime_error("no lzma preset 6");
    if (dictionarySize != 0)
        options.dict_size = dictionarySize;
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&stream, &options) != LZMA_OK)
        throw std::runtime_error("cannot start the lzma encoder");
    // The whole stream is made by a single lzma_code call, so the buffer has to hold the result at
    // once. It allows half as much again plus 4096 bytes for input that does not shrink: 100 bytes
    // get 4246. If the room ran out, the result would not be LZMA_STREAM_END and the function
    // would throw.
    std::string out(data.size() + data.size() / 2 + 4096, '\0');
    stream.next_in = reinterpret_cast<const uint8_t*>(data.data());
    stream.avail_in = data.size();
    stream.next_out = reinterpret_cast<uint8_t*>(out.data());
    stream.avail_out = out.size();
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    const size_t written = out.size() - stream.avail_out;
    // Frees the encoder before the result is checked, so a failed compression does not leak it.
    lzma_end(&stream);
    if (result != LZMA_STREAM_END)
        throw std::runtime_error("lzma compression failed");
    out.resize(written);
    return out;
}

std::string wrapSheet(std::string_view lzmaAlone)
{
    // The explicit length is needed because the literal starts with zero bytes; without it the
    // string would end up empty.
    std::string out("\0\0\0\x70", 4);
    out += std::string("\x01\x02\x03\x04", 4);
    out += std::string("\x85\x03", 2);
    out += lzmaAlone;
    return out;
}

std::string encodeSheet(const std::vector<uint8_t>& rgba)
{
    return wrapSheet(compressLzmaAlone(encodeBitmap(rgba)));
}

std::vector<FixtureSheet> writeSheets(const std::vector<FixtureThing>& things, const std::filesystem::path& folder)
{
    constexpr int kSprite = 32;
    constexpr uint32_t kPerSheet = (kSheetSide / kSprite) * (kSheetSide / kSprite);
    const uint32_t last = lastSpriteId(things);
    std::vector<FixtureSheet> sheets;
    // Ids start at 1 and a sheet holds 12 x 12 = 144, so the ranges run 1-144, 145-288 and so on.
    // The last sheet keeps its full range even if fewer ids are in use, and its spare slots stay
    // transparent. With a last id of 0 no sheet is written.
    for (uint32_t first = 1; first <= last; first += kPerSheet) {
        FixtureSheet sheet;
        sheet.firstSpriteId = first;
        sheet.lastSpriteId = first + kPerSheet - 1;
        sheet.file = "sprites-" + std::to_string(first) + "-" + std::to_string(sheet.lastSpriteId) + ".bmp.lzma";
        std::vector<uint8_t> pixels(size_t(kSheetSide) * kSheetSide * 4, 0);
        for (const auto& thing : things) {
            for (const auto& group : thing.groups) {
                for (uint32_t index = 0; index < group.spriteCount(); ++index) {
                    const uint32_t id = group.firstSpriteId + index;
                    // Tested per sprite, not per group, because a group's ids may run over the end
                    // of one sheet into the next.
                    if (id < first || id > sheet.lastSpriteId)
                        continue;
                    const auto sprite = paintSprite(thing, group, index, kSprite);
                    // Slots fill row by row: id 158 in the sheet from 145 has slot 13, which is
                    // column 1 of row 1, so its corner is at pixel 32, 32.
                    const uint32_t slot = id - first;
                    const size_t x0 = (slot % (kSheetSide / kSprite)) * kSprite;
                    const size_t y0 = (slot / (kSheetSide / kSprite)) * kSprite;
                    for (size_t y = 0; y < size_t(kSprite); ++y) {
                        std::copy_n(sprite.data() + y * kSprite * 4, kSprite * 4,
                                    pixels.data() + ((y0 + y) * kSheetSide + x0) * 4);
                    }
                }
            }
        }
        writeBytes(folder / sheet.file, encodeSheet(pixels));
        sheets.push_back(sheet);
    }
    return sheets;
}

std::string catalogueText(const std::string& appearancesFile, const std::vector<FixtureSheet>& sheets)
{
    // The names go into the JSON unescaped, so they must not contain quotes or backslashes.
    std::string text = "[\n  {\"type\": \"appearances\", \"file\": \"" + appearancesFile + "\"}";
    for (const auto& sheet : sheets) {
        text += ",\n  {\"type\": \"sprite\", \"file\": \"" + sheet.file +
                "\", \"spritetype\": 0, \"firstspriteid\": " + std::to_string(sheet.firstSpriteId) +
                ", \"lastspriteid\": " + std::to_string(sheet.lastSpriteId) + "}";
    }
    text += "\n]\n";
    return text;
}

} // namespace fixtures
