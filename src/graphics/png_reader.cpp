/*
 * Decodes PNG bytes in memory into RGBA rows through libpng. The constructor hands libpng the
 * addresses of m_source, which readData advances, and m_error, which storeMessage fills. The
 * reading steps go in the order readInfo, requestRgba, readImage, readEnd. Each runs a guarded
 * function that holds the setjmp and returns false when libpng jumps back, and fail then throws
 * the stored message as PngError.
 */
#include "graphics/png_reader.h"

#include <cstring>
#include <limits>
#include <vector>

#include "graphics/png_chunks.h"
#include "graphics/png_codec.h"

namespace pngcodec {

namespace {

// The decoder reads no text, colour profile or private chunk. libpng still
// inflates compressed text and profiles and keeps what it stores of them:
// these caps bound that work. Whatever goes beyond is dropped with a warning
// and the picture still decodes.
constexpr png_alloc_size_t kMaxInflatedChunkBytes = 1024 * 1024;
constexpr png_uint_32 kMaxStoredChunks = 64;

void storeMessage(png_structp png, png_const_charp message)
{
    auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
    if (!error)
        return;
    const char* text = message ? message : "libpng error";
    // strncpy writes no terminator when the text fills the count, so the last byte is set by hand:
    // a 300-character message keeps its first 255.
    std::strncpy(error->text, text, kMessageBytes - 1);
    error->text[kMessageBytes - 1] = '\0';
}

void readData(png_structp png, png_bytep buffer, size_t length)
{
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (uint64_t(length) > uint64_t(std::numeric_limits<int64_t>::max()))
        png_error(png, "png reader overflow");
    // The offset never passes the length, so the subtraction can't wrap, while offset + length
    // could. A read past the end fails whole: with 10 bytes left, a request for 12 copies nothing.
    if (!source || length > source->length - source->offset)
        png_error(png, "png reader failure");
    std::memcpy(buffer, source->data + source->offset, length);
    source->offset += length;
}

bool guardedReadInfo(png_structp png, png_infop info)
{
    // setjmp returns 0 at first and 1 when pngErrorHandler jumps back, so a libpng failure comes
    // out as false. The jump runs no destructors, hence no C++ objects in this function.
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
    // One of these branches adds the fourth channel unless the picture stores alpha itself. A
    // 4-bit grey picture without tRNS is widened to 8 bits, gets alpha 255 and then becomes RGB: 4
    // bytes per pixel.
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    else if ((colorType & PNG_COLOR_MASK_ALPHA) == 0)
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // png_read_image reads every pass of an interlaced picture.
    png_set_interlace_handling(png);
    // Brings the info up to date with the requests above, so that the channel count and row bytes
    // requestRgba checks are those of the converted rows.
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
    // Reads on through the chunks after the pixels up to IEND; the null info means that nothing of
    // them is kept for the caller.
    png_read_end(png, nullptr);
    return true;
}

} // namespace

[[noreturn]] void pngErrorHandler(png_structp png, png_const_charp message)
{
    storeMessage(png, message);
    png_longjmp(png, 1);
}

void pngWarningHandler(png_structp, png_const_charp) {}

PngReader::PngReader(const uint8_t* data, size_t length) : m_source{data, length, 0}
{
    m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &m_error, pngErrorHandler, pngWarningHandler);
    if (!m_png)
        throw PngError("failed to create png reader");
    m_info = png_create_info_struct(m_png);
    if (!m_info) {
        // The destructor doesn't run for an object whose constructor throws, so the read structure
        // is released here.
        png_destroy_read_struct(&m_png, nullptr, nullptr);
        throw PngError("failed to create png info");
    }
    png_set_chunk_malloc_max(m_png, kMaxInflatedChunkBytes);
    png_set_chunk_cache_max(m_png, kMaxStoredChunks);
    png_set_read_fn(m_png, &m_source, readData);
}

PngReader::~PngReader()
{
    png_destroy_read_struct(&m_png, &m_info, nullptr);
}

void PngReader::readInfo()
{
    if (!guardedReadInfo(m_png, m_info))
        fail();
}

// PLTE is written before tRNS, the order PNG requires. A palette's tRNS holds one alpha byte per
// entry, possibly for fewer entries than the palette has; grey holds one 16-bit sample and RGB
// three.
std::string PngReader::paletteChunks() const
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
            // PNG stores 16-bit values high byte first: 0x0102 becomes 01 02.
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

void PngReader::requestRgba()
{
    if (!guardedRequestRgba(m_png, m_info))
        fail();
    // readImage spaces its rows width * 4 bytes apart, so any other row size would make libpng
    // write outside its row: a width of 3 has to give 12 bytes.
    if (png_get_channels(m_png, m_info) != 4 || png_get_rowbytes(m_png, m_info) != size_t(width()) * 4)
        throw PngError("unexpected channel count");
}

void PngReader::readImage(uint8_t* pixels)
{
    // The row table lives here and not in guardedReadImage, so it is freed normally when fail
    // throws. The pixels must have room for width * height * 4 bytes.
    std::vector<png_bytep> rows(height());
    for (size_t row = 0; row < rows.size(); ++row)
        rows[row] = pixels + row * size_t(width()) * 4;
    if (!guardedReadImage(m_png, rows.data()))
        fail();
}

void PngReader::readEnd()
{
    if (!guardedReadEnd(m_png))
        fail();
}

void PngReader::fail() const
{
    throw PngError(m_error.text[0] ? m_error.text : "libpng error");
}

} // namespace pngcodec
