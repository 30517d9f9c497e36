/*
 * Builds Windows bitmaps, compresses them and writes them out as chunk files of one flat colour.
 * Pixels travel as RGBA bytes, top row first, through encodeChunkBitmap, which lays them out as
 * the BitmapShape asks, and then through encodeSatelliteChunk, which sets a filler prefix before
 * the LZMA stream. writeSatelliteFolder runs that path for three fixed files. A pixel count that
 * does not fit the shape or a failed write ends in std::runtime_error.
 */
#include "asset_fixtures/satellite_writer.h"

#include <bit>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "asset_fixtures/sheet_writer.h"

namespace fixtures {

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
constexpr size_t kMaskBytes = 12;
constexpr size_t kChunkPrefixBytes = 32;

void putU32(std::string& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = char((value >> (8 * i)) & 0xff);
}

// Shifts the channel up to the mask's lowest set bit and cuts off what sticks out: 0x80 under
// 0x00ff0000 becomes 0x00800000. A zero mask counts 32 trailing zeros, and shifting a 32-bit value
// that far is undefined, hence the separate case.
uint32_t placeUnder(uint8_t value, uint32_t mask)
{
    return mask ? (uint32_t(value) << std::countr_zero(mask)) & mask : 0;
}

void writePixel(char* to, const uint8_t* rgba, const BitmapShape& shape)
{
    if (shape.compression == 3) {
        // The alpha takes the bits the colour masks leave over, 0xff000000 with the default masks.
        // If they leave none, this is zero and the alpha drops out.
        const uint32_t alphaMask = ~(shape.redMask | shape.greenMask | shape.blueMask);
        const uint32_t word = placeUnder(rgba[0], shape.redMask) | placeUnder(rgba[1], shape.greenMask) |
                              placeUnder(rgba[2], shape.blueMask) | placeUnder(rgba[3], alphaMask);
        for (int i = 0; i < 4; ++i)
            to[i] = char((word >> (8 * i)) & 0xff);
        return;
    }
    to[0] = char(rgba[2]);
    to[1] = char(rgba[1]);
    to[2] = char(rgba[0]);
    if (shape.bitsPerPixel == 32)
        to[3] = char(rgba[3]);
}

} // namespace

std::string encodeChunkBitmap(const BitmapShape& shape, const std::vector<uint8_t>& rgba)
{
    const size_t rows = size_t(std::abs(shape.height));
    const size_t width = size_t(shape.width);
    if (rgba.size() != width * rows * 4)
        throw std::runtime_error("the pixels do not fill the bitmap");
    const size_t pixelBytes = shape.bitsPerPixel / 8u;
    // Bitmap rows are padded to a multiple of four bytes: 3 pixels of 24 bits fill 9 bytes of a
    // 12-byte row. The padding keeps the zeros the string starts with.
    const size_t rowBytes = (width * pixelBytes + 3) / 4 * 4;
    const size_t headerBytes = kFileHeaderBytes + kInfoHeaderBytes + (shape.compression == 3 ? kMaskBytes : 0);
    std::string out(headerBytes + rowBytes * rows, '\0');
    out[0] = 'B';
    out[1] = 'M';
    putU32(out, 2, uint32_t(out.size()));
    putU32(out, 10, uint32_t(headerBytes));
    putU32(out, 14, uint32_t(kInfoHeaderBytes));
    putU32(out, 18, uint32_t(shape.width));
    putU32(out, 22, uint32_t(shape.height));
    out[26] = 1; // planes
    out[28] = char(shape.bitsPerPixel);
    putU32(out, 30, shape.compression);
    putU32(out, 34, uint32_t(rowBytes * rows));
    if (shape.compression == 3) {
        putU32(out, 54, shape.redMask);
        putU32(out, 58, shape.greenMask);
        putU32(out, 62, shape.blueMask);
    }
    for (size_t row = 0; row < rows; ++row) {
        // A positive height stores the bottom row first, so of 512 rows the top one lands in file
        // row 511.
        const size_t fileRow = shape.height < 0 ? row : rows - 1 - row;
        char* to = out.data() + headerBytes + fileRow * rowBytes;
        const uint8_t* from = rgba.data() + row * width * 4;
        for (size_t x = 0; x < width; ++x)
            writePixel(to + x * pixelBytes, from + x * 4, shape);
    }
    return out;
}

std::string encodeSatelliteChunk(std::string_view bitmap)
{
    // The prefix is never read: a recognisable filler shows that.
    std::string out(kChunkPrefixBytes, '\x5a');
    out += compressLzmaAlone(bitmap, 1u << 20);
    return out;
}

std::string solidSatelliteChunk(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // Has to equal the sides of a default BitmapShape, or encodeChunkBitmap throws.
    constexpr int kSide = 512;
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
    return encodeSatelliteChunk(encodeChunkBitmap(BitmapShape{}, rgba));
}

void writeSatelliteFolder(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // A file that did not open fails this test too.
        if (!out)
            throw std::runtime_error("cannot write " + (folder / name).string());
    };
    write("satellite-32-0-0-7-a.bmp.lzma", solidSatelliteChunk(40, 160, 40));
    write("satellite-32-16-0-6-a.bmp.lzma", solidSatelliteChunk(160, 120, 60));
    write("minimap-32-0-0-7-a.bmp.lzma", solidSatelliteChunk(200, 200, 200));
}

} // namespace fixtures
