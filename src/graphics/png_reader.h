#pragma once

// The codec's side of libpng: its error and warning handlers, and its read
// structures over PNG bytes in memory. Internal to the PNG codec.
//
// libpng reports failures by jumping back to the setjmp of the function that
// called it, so the functions holding a setjmp keep only trivial locals and
// the C++ side turns a failure into PngError. The message waits in a fixed
// buffer: the callbacks allocate nothing.

#include <cstddef>
#include <cstdint>
#include <string>

#include <png.h>

namespace pngcodec {

constexpr size_t kMessageBytes = 256;

struct ErrorText
{
    char text[kMessageBytes] = {};
};

// The codec's error handler: keeps libpng's message (or "libpng error") for
// the PngError that the caller of libpng throws.
[[noreturn]] void pngErrorHandler(png_structp png, png_const_charp message);
// Warnings are ignored.
void pngWarningHandler(png_structp png, png_const_charp message);

// The bytes libpng reads from, and how far it has read.
struct MemorySource
{
    const uint8_t* data;
    size_t length;
    size_t offset;
};

// libpng's read structures over PNG bytes in memory. Every failure throws
// PngError.
class PngReader
{
public:
    PngReader(const uint8_t* data, size_t length);
    ~PngReader();
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    void readInfo();

    uint32_t width() const { return png_get_image_width(m_png, m_info); }
    uint32_t height() const { return png_get_image_height(m_png, m_info); }
    // Bytes of one stored row, before the conversion to RGBA.
    size_t storedRowBytes() const { return png_get_rowbytes(m_png, m_info); }
    size_t bytesRead() const { return m_source.offset; }

    // The PLTE and tRNS chunks that libpng took from the file, written anew:
    // what every frame needs to decode as the default image does. Read before
    // requestRgba, which drops them from the info.
    std::string paletteChunks() const;

    // Asks for 8-bit RGBA rows.
    void requestRgba();
    // Reads all rows (every interlace pass) into width x height RGBA pixels.
    void readImage(uint8_t* pixels);
    void readEnd();

private:
    [[noreturn]] void fail() const;

    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    MemorySource m_source;
    ErrorText m_error;
};

} // namespace pngcodec
