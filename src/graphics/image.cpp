#include "graphics/image.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <png.h>

#include "core/app/logger.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"

namespace {

// Deflate packs at most about 1032 bytes into one.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr size_t kPngSignatureBytes = 8;
// Length and type before a chunk's data, its checksum after.
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kChunkChecksumBytes = 4;
// The decoder reads no text, colour profile or private chunk. libpng still
// inflates compressed text and profiles and keeps what it stores of them:
// these caps bound that work. Whatever goes beyond is dropped with a warning
// and the picture still decodes.
constexpr png_alloc_size_t kMaxInflatedChunkBytes = 1024 * 1024;
constexpr png_uint_32 kMaxStoredChunks = 64;

uint32_t readBigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

// A chunk type as text; hostile files may put any byte there.
std::string chunkTypeText(const uint8_t* type)
{
    std::string text;
    for (size_t i = 0; i < 4; ++i) {
        const char c = char(type[i]);
        text += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : '?';
    }
    return text;
}

// libpng allocates (and clears) a chunk's declared length before it reads
// the data, so a chunk claiming more bytes than the file holds would cost
// memory the file never warranted. Walks the chunks up to IEND, after which
// libpng reads nothing; a header cut short is left to libpng, which fails on
// it cheaply.
std::optional<std::string> findOverlongPngChunk(const uint8_t* data, size_t length)
{
    size_t offset = kPngSignatureBytes;
    while (data && length >= offset && length - offset >= kChunkHeaderBytes) {
        const uint64_t declared = readBigEndian32(data + offset);
        const uint8_t* type = data + offset + 4;
        const size_t following = length - offset - kChunkHeaderBytes;
        const size_t room = following > kChunkChecksumBytes ? following - kChunkChecksumBytes : 0;
        if (declared > room)
            return fmt::format("png chunk '{}' at byte {} declares {} data bytes; the file has room for {}",
                               chunkTypeText(type), offset, declared, room);
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        offset += kChunkHeaderBytes + size_t(declared) + kChunkChecksumBytes;
    }
    return std::nullopt;
}

// libpng reports failures by jumping back to the setjmp of the function that
// called it, so the functions holding a setjmp keep only trivial locals.
struct PngSource
{
    const uint8_t* data;
    size_t length;
    size_t offset;
};

void readPngData(png_structp png, png_bytep out, size_t count)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->length - source->offset)
        png_error(png, "png reader failure");
    std::memcpy(out, source->data + source->offset, count);
    source->offset += count;
}

// Failures make the content fall through to "not a picture": nothing is printed.
[[noreturn]] void onPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// Reads the chunks up to the picture's data. False on any failure. Also gives
// the size of the picture's data as stored, before compression.
bool readPngInfo(png_structp png, png_infop info, png_uint_32& width, png_uint_32& height, uint64_t& storedBytes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;

    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    // Each row starts with its filter byte.
    storedBytes = uint64_t(height) * (uint64_t(png_get_rowbytes(png, info)) + 1);
    return true;
}

// Asks libpng for 8-bit RGBA rows; this allocates its row buffers. False on
// any failure.
bool requestRgbaRows(png_structp png, png_infop info, png_uint_32 width)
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
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    else if ((colorType & PNG_COLOR_MASK_ALPHA) == 0)
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_channels(png, info) == 4 && png_get_rowbytes(png, info) == size_t(width) * 4;
}

bool readPngRows(png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

// Decodes a PNG held in memory to 8-bit RGBA; null when the bytes are not a
// PNG libpng can read, or the picture is larger than an image may be.
ImagePtr decodePng(const uint8_t* data, size_t length)
{
    if (!data || length < kPngSignatureBytes || png_sig_cmp(data, 0, kPngSignatureBytes) != 0)
        return nullptr;
    if (findOverlongPngChunk(data, length))
        return nullptr;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (!png)
        return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    png_set_chunk_malloc_max(png, kMaxInflatedChunkBytes);
    png_set_chunk_cache_max(png, kMaxStoredChunks);
    PngSource source{data, length, 0};
    png_set_read_fn(png, &source, readPngData);

    ImagePtr image;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    uint64_t storedBytes = 0;
    // The size is checked before anything of it is allocated, against the cap
    // and against what the rest of the file can hold.
    if (readPngInfo(png, info, width, height, storedBytes) && width > 0 && height > 0 &&
        int64_t(width) * int64_t(height) <= Image::kMaxPixels &&
        storedBytes <= uint64_t(length - source.offset) * kMaxDeflateRatio + 1024 &&
        requestRgbaRows(png, info, width)) {
        try {
            image = std::make_shared<Image>(Size(int(width), int(height)), 4);
            std::vector<png_bytep> rows(height);
            for (png_uint_32 row = 0; row < height; ++row)
                rows[row] = image->getPixelData() + size_t(row) * width * 4;
            if (!readPngRows(png, info, rows.data()))
                image = nullptr;
        } catch (const std::bad_alloc&) {
            image = nullptr;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

// Four zero bytes anywhere in the pixels mark an image that needs blending.
bool hasFourZeroBytes(const std::vector<uint8_t>& pixels)
{
    int zeros = 0;
    for (const uint8_t byte : pixels) {
        if (byte == 0 && ++zeros == 4)
            return true;
    }
    return false;
}

} // namespace

void checkPngChunkLengths(const uint8_t* data, size_t length)
{
    if (auto fault = findOverlongPngChunk(data, length))
        throw stdext::exception(std::string_view(*fault));
}

Image::Image(const Size& size, int bpp, const uint8_t* pixels) : m_size(size), m_bpp(bpp)
{
    if (size.width() < 0 || size.height() < 0)
        throw stdext::exception("invalid image size {}x{}", size.width(), size.height());
    if (bpp < 1 || bpp > 4)
        throw stdext::exception("invalid image bytes per pixel {}", bpp);
    if (int64_t(size.width()) * size.height() > kMaxPixels)
        throw stdext::exception("image too large: {}x{}", size.width(), size.height());

    m_pixels.resize(size_t(size.width()) * size_t(size.height()) * size_t(bpp));
    if (pixels && !m_pixels.empty())
        std::memcpy(m_pixels.data(), pixels, m_pixels.size());
}

Image::~Image() = default;

ImagePtr Image::load(const std::string& fileName)
{
    const std::string path = ResourceManager::guessFilePath(fileName, "png");
    try {
        return loadPNG(path);
    } catch (const stdext::exception& e) {
        g_logger.error("Unable to load image '{}': {}", path, e.what());
        return nullptr;
    }
}

ImagePtr Image::loadPNG(const std::string& path)
{
    const std::string contents = g_resources.readFileContents(path);
    return loadPNG(reinterpret_cast<const uint8_t*>(contents.data()), contents.size());
}

ImagePtr Image::loadPNG(const uint8_t* data, size_t length)
{
    ImagePtr image = decodePng(data, length);
    if (image && hasFourZeroBytes(image->m_pixels))
        image->m_transparentPixel = true;
    return image;
}

void Image::reverseChannels()
{
    if (m_bpp < 3)
        return;
    for (size_t offset = 0; offset + size_t(m_bpp) <= m_pixels.size(); offset += size_t(m_bpp))
        std::swap(m_pixels[offset], m_pixels[offset + 2]);
}

void Image::addAnimationFrame(const ImagePtr& frameImage, int durationMs)
{
    if (!frameImage)
        throw stdext::exception("animation frame without an image");
    m_frames.push_back({frameImage, durationMs});
}
