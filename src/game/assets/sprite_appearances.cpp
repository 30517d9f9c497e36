/*
 * Finds the sheet that holds a sprite id, decodes that sheet on first use and copies the sprite's
 * rectangle out as an image. A request runs from getSpriteImage through getSheetBySpriteId to
 * loadSpriteSheet, which reads the file and has decodeSheetInPlace unpack the LZMA stream, convert
 * the pixels to RGBA and turn the rows the right way up. Threads meet only at the atomic state of
 * a sheet: one of them claims the decoding, and the others are told it is in progress instead of
 * waiting. Later requests read the finished pixels without a lock.
 */
#include "game/assets/sprite_appearances.h"

#include <lzma.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>

#include "core/app/logger.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "graphics/image.h"

namespace {

// Bytes in one row of a sheet: 384 pixels of 4 bytes make 1536.
constexpr int kSheetLine = SpriteSheet::kSide * 4;

// Width and height of a sprite per size type.
constexpr std::array<std::array<int, 2>, 36> kSpriteSizes = {{
    {32, 32},   {32, 64},   {64, 32},   {64, 64},   {32, 96},   {32, 128},  {32, 192},  {32, 384},  {64, 96},
    {64, 128},  {64, 192},  {64, 384},  {96, 32},   {96, 64},   {96, 96},   {96, 128},  {96, 192},  {96, 384},
    {128, 32},  {128, 64},  {128, 96},  {128, 128}, {128, 192}, {128, 384}, {192, 32},  {192, 64},  {192, 96},
    {192, 128}, {192, 192}, {192, 384}, {384, 32},  {384, 64},  {384, 96},  {384, 128}, {384, 192}, {384, 384},
}};

bool isKnownType(int spriteType)
{
    return spriteType >= 0 && spriteType < int(kSpriteSizes.size());
}

// Reads the container in front of the compressed stream; the position ends on
// the first byte of the raw stream.
class HeaderReader
{
public:
    explicit HeaderReader(std::string_view bytes) : m_bytes(bytes) {}

    uint8_t u8()
    {
        if (m_pos >= m_bytes.size())
            throw stdext::exception("sprite sheet header is truncated");
        return uint8_t(m_bytes[m_pos++]);
    }
    // Little-endian: the bytes 00 00 01 00 give 65536. Each byte goes through u8, so a short input
    // throws here as well.
    uint32_t u32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(u8()) << (8 * i);
        return value;
    }
    void skip(size_t count)
    {
        // m_pos never passes the end, so the subtraction cannot wrap; comparing m_pos + count
        // instead could overflow for a large count.
        if (m_bytes.size() - m_pos < count)
            throw stdext::exception("sprite sheet header is truncated");
        m_pos += count;
    }
    std::string_view rest() const { return m_bytes.substr(m_pos); }

private:
    std::string_view m_bytes;
    size_t m_pos = 0;
};

} // namespace

Size SpriteSheet::spriteSizeOf(int spriteType)
{
    if (!isKnownType(spriteType))
        return {32, 32};
    return {kSpriteSizes[size_t(spriteType)][0], kSpriteSizes[size_t(spriteType)][1]};
}

// Each side in the table divides 384, so nothing is lost in the divisions: 32 x 32 gives 12 * 12 =
// 144 sprites, 64 x 32 gives 6 * 12 = 72, and 384 x 384 gives 1.
int SpriteSheet::spritesPerSheetOf(int spriteType)
{
    const Size size = spriteSizeOf(spriteType);
    return (kSide / size.width()) * (kSide / size.height());
}

void SpriteAppearances::init()
{
    m_sheets.reserve(4000);
}

void SpriteAppearances::unload()
{
    m_spritesCount = 0;
    m_sheets.clear();
}

// Searches linearly; both ends of a sheet's id range are inclusive, and the first match in list
// order wins. With load false the sheet is returned in whatever state it is, so its pixels may not
// exist yet. With load true it comes back only once decoded. isLoading is written only when
// loading did not succeed, so callers initialize it to false.
SpriteSheetPtr SpriteAppearances::getSheetBySpriteId(int id, bool& isLoading, bool load)
{
    if (id == 0)
        return nullptr;
    const auto it = std::find_if(m_sheets.begin(), m_sheets.end(), [id](const SpriteSheetPtr& sheet) {
        return sheet->firstId <= id && id <= sheet->lastId;
    });
    if (it == m_sheets.end())
        return nullptr;
    const SpriteSheetPtr& sheet = *it;
    if (!load)
        return sheet;
    if (loadSpriteSheet(sheet))
        return sheet;
    // True means another thread is decoding and a later call can succeed; a missing or undecodable
    // file gives false.
    isLoading = sheet->state.load(std::memory_order_acquire) == SpriteSheet::Loading;
    return nullptr;
}

// Decodes in a buffer of its own, since the decoder needs room for the bitmap header too, and out
// has to hold only the kPixelBytes copied at the end.
void SpriteAppearances::decodeSheet(std::string_view fileBytes, uint8_t* out)
{
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(SpriteSheet::kMaxDecodedBytes);
    decodeSheetInPlace(fileBytes, buffer.get());
    std::memcpy(out, buffer.get(), SpriteSheet::kPixelBytes);
}

void SpriteAppearances::decodeSheetInPlace(std::string_view fileBytes, uint8_t* buffer)
{
    HeaderReader header(fileBytes);
    // Skips leading zero bytes and also consumes the first non-zero one. Both scanning loops end
    // on bad input because u8 throws at the end of the data.
    while (header.u8() == 0) {
    }
    header.skip(4);
    // The high bit says another byte follows: 0x83 0x02 is passed after two bytes.
    while (header.u8() & 0x80) {
    }
    const uint8_t props = header.u8();
    const uint32_t dictionarySize = header.u32();
    header.skip(8);
    const std::string_view data = header.rest();

    lzma_options_lzma options{};
    // A raw decoder allocates its whole window up front, but never looks back
    // further than it has written: the largest sheet bounds what it needs,
    // whatever the header declares.
    options.dict_size = std::clamp<uint32_t>(dictionarySize, LZMA_DICT_SIZE_MIN, SpriteSheet::kMaxDecodedBytes);
    // The byte packs three values as (pb * 5 + lp) * 9 + lc. For 93 that gives lc = 93 % 9 = 3, lp
    // = 10 % 5 = 0 and pb = 93 / 45 = 2. Combinations outside the LZMA limits are refused by
    // lzma_raw_decoder and end in the throw below.
    options.lc = props % 9;
    options.lp = (props / 9) % 5;
    options.pb = props / 45;
    // liblzma reads the filter chain up to the LZMA_VLI_UNKNOWN entry, so the terminator is
    // required.
    const std::array<lzma_filter, 2> filters = {{{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}}};

    lzma_stream stream = LZMA_STREAM_INIT;
    const lzma_ret init = lzma_raw_decoder(&stream, filters.data());
    if (init != LZMA_OK)
        throw stdext::exception("failed to initialize lzma raw decoder result: {}", int(init));

    stream.next_in = reinterpret_cast<const uint8_t*>(data.data());
    stream.avail_in = data.size();
    stream.next_out = buffer;
    stream.avail_out = SpriteSheet::kMaxDecodedBytes;
    // All input and the whole output space are offered in one call, so anything but
    // LZMA_STREAM_END means damaged or truncated data, or more output than a sheet may have.
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    const size_t produced = SpriteSheet::kMaxDecodedBytes - stream.avail_out;
    // Ends the stream before the result is tested, so the decoder's memory is released on failure
    // too.
    lzma_end(&stream);
    if (result != LZMA_STREAM_END)
        throw stdext::exception("LZMA decompression failed");

    // The offset must leave a whole image inside what this sheet produced;
    // the rest of the buffer holds whatever was there before.
    if (produced < 14)
        throw stdext::exception("sprite sheet image offset out of bounds");
    uint32_t offset = 0;
    std::memcpy(&offset, buffer + 10, 4);
    // Added in 64 bits, because a large offset would wrap in 32 bits and pass the test.
    if (uint64_t(offset) + SpriteSheet::kPixelBytes > produced)
        throw stdext::exception("sprite sheet image offset out of bounds");

    uint8_t* pixels = buffer + offset;
    for (size_t i = 0; i < SpriteSheet::kPixelBytes; i += 4) {
        uint8_t* pixel = pixels + i;
        // Magenta is the colour key and becomes four zero bytes, whatever its alpha was. It reads
        // the same in either channel order, so it can be tested before red and blue are swapped.
        if (pixel[0] == 0xff && pixel[1] == 0x00 && pixel[2] == 0xff) {
            std::memset(pixel, 0, 4);
            continue;
        }
        std::swap(pixel[0], pixel[2]);
    }
    // The header goes; bitmaps store the bottom row first.
    std::memmove(buffer, pixels, SpriteSheet::kPixelBytes);
    for (int row = 0; row < SpriteSheet::kSide / 2; ++row) {
        uint8_t* top = buffer + size_t(row) * kSheetLine;
        std::swap_ranges(top, top + kSheetLine, buffer + size_t(SpriteSheet::kSide - 1 - row) * kSheetLine);
    }
}

// Returns true only when the pixels are ready to read. A sheet goes from NotLoaded to Loading,
// then to Loaded, to Missing when there is no file, or back to NotLoaded when reading or decoding
// fails, so that a later request tries again.
bool SpriteAppearances::loadSpriteSheet(const SpriteSheetPtr& sheet)
{
    const int current = sheet->state.load(std::memory_order_acquire);
    if (current == SpriteSheet::Loaded)
        return true;
    if (current == SpriteSheet::Loading || current == SpriteSheet::Missing)
        return false;

    int expected = SpriteSheet::NotLoaded;
    // Only one thread wins this exchange and decodes. For a loser, expected now holds the state it
    // found, which may already be Loaded.
    if (!sheet->state.compare_exchange_strong(expected, SpriteSheet::Loading, std::memory_order_acq_rel))
        return expected == SpriteSheet::Loaded;

    const std::string path = m_path + sheet->file;
    if (!g_resources.fileExists(path)) {
        g_logger.error("Sprite sheet file '{}' does not exist", path);
        sheet->state.store(SpriteSheet::Missing, std::memory_order_release);
        return false;
    }

    try {
        const std::string bytes = g_resources.readFileContents(path);
        // Decoded where the pixels stay: no second buffer of a sheet's size
        // is made, nor kept by the loading thread.
        auto pixels = std::make_unique_for_overwrite<uint8_t[]>(SpriteSheet::kMaxDecodedBytes);
        decodeSheetInPlace(bytes, pixels.get());
        sheet->pixels = std::move(pixels);
        sheet->state.store(SpriteSheet::Loaded, std::memory_order_release);
        return true;
    } catch (const std::exception& e) {
        sheet->state.store(SpriteSheet::NotLoaded, std::memory_order_release);
        g_logger.error("Failed to load single sprite sheet '{}': {}", sheet->file, e.what());
        return false;
    }
}

// Returns null both for a sprite that cannot be had and for one whose sheet is being decoded;
// isLoading tells the two apart.
std::shared_ptr<Image> SpriteAppearances::getSpriteImage(int id, bool& isLoading)
{
    try {
        const SpriteSheetPtr sheet = getSheetBySpriteId(id, isLoading, true);
        if (!sheet)
            return nullptr;

        const Size size = sheet->getSpriteSize();
        const int count = sheet->getSpritesPerSheet();
        const int columns = SpriteSheet::kSide / size.width();
        const int offset = id - sheet->firstId;
        // The id range of a sheet is given separately from its size type and may be wider than the
        // sheet has room for; such an id would read past the pixels.
        if (offset < 0 || offset >= count) {
            g_logger.error("Sprite id {} is out of bounds for sheet {} (offset {}, max {})", id, sheet->file, offset,
                           count);
            return nullptr;
        }

        auto image = std::make_shared<Image>(size, 4);
        const int row = offset / columns;
        const int column = offset % columns;
        const size_t lineBytes = size_t(size.width()) * 4;
        uint8_t* out = image->getPixels().data();
        const uint8_t* sheetPixels = sheet->pixels.get();
        for (int y = 0; y < size.height(); ++y) {
            // Example with 64 x 64 sprites, 6 per row: id 115 in a sheet starting at 100 has
            // offset 15, so row 2 and column 3, and its first line starts at 128 * 1536 + 3 * 256
            // = 197376.
            const size_t from = size_t(row * size.height() + y) * kSheetLine + size_t(column) * lineBytes;
            std::memcpy(out + size_t(y) * lineBytes, sheetPixels + from, lineBytes);
        }

        if (!image->hasTransparentPixel()) {
            int transparent = 0;
            const auto& pixels = image->getPixels();
            // Looks at the alpha byte of each pixel and stops at the fifth fully transparent one,
            // since more than 4 are enough to mark the image.
            for (size_t i = 3; i < pixels.size() && transparent <= 4; i += 4)
                transparent += pixels[i] == 0 ? 1 : 0;
            if (transparent > 4)
                image->setTransparentPixel(true);
        }
        return image;
    } catch (const stdext::exception& e) {
        g_logger.error("Failed to get sprite id {}: {}", id, e.what());
        return nullptr;
    }
}

// Does not load anything itself: a sheet that is not decoded yet is silently skipped.
void SpriteAppearances::saveSheetToFile(const SpriteSheetPtr& sheet, const std::string& file)
{
    if (!sheet || !sheet->isLoaded())
        return;
    Image image(Size(SpriteSheet::kSide, SpriteSheet::kSide), 4, sheet->pixels.get());
    image.savePNG(file);
}

// Loads the sheet if needed, but does not wait: while another thread is decoding it, no file is
// written.
void SpriteAppearances::saveSheetToFileBySprite(int id, const std::string& file)
{
    bool isLoading = false;
    if (const SpriteSheetPtr sheet = getSheetBySpriteId(id, isLoading, true))
        saveSheetToFile(sheet, file);
}

void SpriteAppearances::saveSpriteToFile(int id, const std::string& file)
{
    bool isLoading = false;
    if (const auto image = getSpriteImage(id, isLoading))
        image->savePNG(file);
}
