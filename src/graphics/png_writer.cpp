// The PNG writer: pixel rows handed to libpng's write structures, the
// encoding appended to an output stream.

#include <ostream>
#include <vector>

#include <png.h>

#include "core/stdext/exception.h"
#include "graphics/png_codec.h"
#include "graphics/png_reader.h"

using pngcodec::ErrorText;
using pngcodec::pngErrorHandler;
using pngcodec::pngWarningHandler;

namespace {

// Hands libpng's output to the stream. An exception must not travel through libpng's C frames, so
// it is caught and turned into a libpng error, raised only after the try block has been left.
void writeData(png_structp png, png_bytep buffer, size_t length)
{
    auto* out = static_cast<std::ostream*>(png_get_io_ptr(png));
    bool written = out != nullptr;
    if (written) {
        try {
            out->write(reinterpret_cast<const char*>(buffer), std::streamsize(length));
            // A stream that isn't set to throw reports a failed write only through its state bits.
            written = (out->rdstate() & (std::ios::badbit | std::ios::failbit)) == 0;
        } catch (...) {
            written = false;
        }
    }
    if (!written)
        png_error(png, "png writer failure");
}

void flushData(png_structp png)
{
    auto* out = static_cast<std::ostream*>(png_get_io_ptr(png));
    if (!out)
        return;
    try {
        out->flush();
    } catch (...) {
        // A failing flush shows in the next write.
    }
}
bool guardedWrite(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, int colorType,
                  png_bytepp rows)
{
    // Any libpng error below, one raised by writeData included, comes back here and ends as false.
    // The row table belongs to the caller, so the jump skips no destructor.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// libpng's write structures over an output stream.
class PngWriter
{
public:
    explicit PngWriter(std::ostream& out)
    {
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &m_error, pngErrorHandler, pngWarningHandler);
        if (!m_png)
            throw PngError("failed to create png writer");
        m_info = png_create_info_struct(m_png);
        if (!m_info) {
            png_destroy_write_struct(&m_png, nullptr);
            throw PngError("failed to create png info");
        }
        // libpng keeps the address of the stream, so the stream has to outlive the writer.
        png_set_write_fn(m_png, &out, writeData, flushData);
    }
    ~PngWriter() { png_destroy_write_struct(&m_png, &m_info); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    void write(uint32_t width, uint32_t height, int colorType, png_bytepp rows)
    {
        if (!guardedWrite(m_png, m_info, width, height, colorType, rows))
            throw PngError(m_error.text[0] ? m_error.text : "libpng error");
    }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    // libpng holds this member's address as its error pointer, one reason the writer can't be
    // copied.
    ErrorText m_error;
};

} // namespace

// The encoding goes straight to the stream as it is made, so a failure midway leaves the bytes
// already written there.
void save_png(std::ostream& stream, uint32_t width, uint32_t height, int channels, const uint8_t* pixels)
{
    try {
        if (width == 0 || height == 0 || !pixels)
            throw PngError("invalid image");
        PngWriter writer(stream);
        static constexpr int kColorTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                              PNG_COLOR_TYPE_RGB_ALPHA};
        // Checked before the table is indexed with channels - 1: 3 channels pick entry 2, RGB.
        if (channels < 1 || channels > 4)
            throw PngError("unsupported channel count");
        const size_t rowBytes = size_t(width) * size_t(channels);
        std::vector<png_bytep> rows(height);
        for (size_t row = 0; row < rows.size(); ++row)
            rows[row] = const_cast<png_bytep>(pixels) + row * rowBytes;
        writer.write(width, height, kColorTypes[channels - 1], rows.data());
    } catch (const std::exception& e) {
        // Failures of the standard library, such as running out of memory for the row table, are
        // reported the same way.
        throw stdext::exception("failed to save PNG: {}", e.what());
    }
}
