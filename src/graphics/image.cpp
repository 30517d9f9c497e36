#include "graphics/image.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/logger.h"
#include "core/resources/file_stream.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "graphics/png_codec.h"
#include "graphics/qrcodegen/qr_modules.h"

namespace {

// Decodes PNG or animated PNG bytes into an image: the first
// animation frame's pixels, and when the file animates more than one frame,
// every animation frame with its duration. Null when the codec refuses the
// bytes.
ImagePtr decodePng(const uint8_t* data, size_t length)
{
    // The decoder writes straight into the buffer a still image keeps.
    std::vector<uint8_t> pixels;
    apng_data apng;
    if (load_apng(data, length, pixels, &apng) != 0)
        return nullptr;

    ImagePtr image;
    try {
        const size_t frameBytes = size_t(apng.width) * apng.height * apng.bpp;
        const Size size(int(apng.width), int(apng.height));
        const bool hasAnimation = apng.first < apng.last;
        const uint32_t count = hasAnimation ? std::min(apng.numFrames, apng.last - apng.first) : 0;
        const uint32_t shown = hasAnimation ? apng.first : 0;
        if (apng.last == 1)
            image = std::make_shared<Image>(size, apng.bpp, std::move(pixels));
        else
            image = std::make_shared<Image>(size, apng.bpp, pixels.data() + size_t(shown) * frameBytes);
        if (count > 1 && apng.delays) {
            for (uint32_t j = 0; j < count; ++j)
                image->addAnimationFrame(
                    std::make_shared<Image>(size, apng.bpp, pixels.data() + size_t(apng.first + j) * frameBytes),
                    apng.delays[j]);
        }
    } catch (const std::exception&) {
        // Out of memory for the copies: no picture.
        image = nullptr;
    }
    free_apng(&apng);
    return image;
}

// Four zero bytes anywhere in the pixels mark an image that needs blending.
// memchr jumps from zero to zero: an opaque picture is scanned at memory speed.
bool hasFourZeroBytes(const std::vector<uint8_t>& pixels)
{
    constexpr int kZeros = 4;
    const uint8_t* next = pixels.data();
    const uint8_t* const end = next + pixels.size();
    for (int zeros = 0; zeros < kZeros; ++zeros) {
        if (next == end)
            return false;
        next = static_cast<const uint8_t*>(std::memchr(next, 0, size_t(end - next)));
        if (!next)
            return false;
        ++next;
    }
    return true;
}

// The bytes of an image of that shape; an impossible shape throws.
size_t checkedBytes(const Size& size, int bpp)
{
    if (size.width() < 0 || size.height() < 0)
        throw stdext::exception("invalid image size {}x{}", size.width(), size.height());
    if (bpp < 1 || bpp > 4)
        throw stdext::exception("invalid image bytes per pixel {}", bpp);
    if (int64_t(size.width()) * size.height() > Image::kMaxPixels)
        throw stdext::exception("image too large: {}x{}", size.width(), size.height());
    return size_t(size.width()) * size_t(size.height()) * size_t(bpp);
}

} // namespace

void checkPngChunkLengths(const uint8_t* data, size_t length)
{
    if (auto fault = pngcodec::findOverlongChunk(data, length))
        throw stdext::exception(std::string_view(*fault));
}

Image::Image(const Size& size, int bpp, const uint8_t* pixels) : m_size(size), m_bpp(bpp)
{
    const size_t bytes = checkedBytes(size, bpp);
    if (pixels)
        m_pixels.assign(pixels, pixels + bytes);
    else
        m_pixels.resize(bytes);
}

Image::Image(const Size& size, int bpp, std::vector<uint8_t>&& pixels) : m_size(size), m_bpp(bpp)
{
    const size_t bytes = checkedBytes(size, bpp);
    if (pixels.size() != bytes)
        throw stdext::exception("{} pixel bytes for a {}x{} image of {} bytes per pixel", pixels.size(), size.width(),
                                size.height(), bpp);
    m_pixels = std::move(pixels);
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
    if (!image)
        image = loadJPEG(data, length);
    if (!image)
        image = loadGIF(data, length);
    if (image && hasFourZeroBytes(image->m_pixels))
        image->m_transparentPixel = true;
    return image;
}

void Image::savePNG(const std::string& fileName) const
{
    // Encoded before the file is made: an image that cannot be encoded leaves
    // a file of that name as it was. The PNG holds the image's own channels.
    std::ostringstream encoded;
    save_png(encoded, uint32_t(m_size.width()), uint32_t(m_size.height()), m_bpp, m_pixels.data());
    const std::string bytes = std::move(encoded).str();

    const FileStreamPtr file = g_resources.createFile(fileName);
    if (!file)
        throw stdext::exception("failed to open file '{}' for write", fileName);
    file->cache();
    file->write(bytes.data(), uint32_t(bytes.size()));
    file->flush();
    file->close();
}

ImagePtr Image::fromQRCode(const std::string& text, int border)
{
    try {
        const QrModules modules(text);
        const int64_t side = int64_t(modules.side()) + 2 * int64_t(border);
        if (side < 0 || side > std::numeric_limits<int>::max() || side * side > kMaxPixels)
            throw stdext::exception("a border of {} modules gives an image side of {}", border, side);

        const auto image = std::make_shared<Image>(Size(int(side), int(side)), 4);
        const Color dark = Color::black;
        const Color light = Color::white;
        uint8_t* pixel = image->getPixelData();
        for (int y = 0; y < int(side); ++y) {
            for (int x = 0; x < int(side); ++x, pixel += 4) {
                const Color& color = modules.isDark(x - border, y - border) ? dark : light;
                pixel[0] = color.r();
                pixel[1] = color.g();
                pixel[2] = color.b();
                pixel[3] = color.a();
            }
        }
        return image;
    } catch (const std::exception& e) {
        // The text may be a login link or a secret: only its length is logged.
        g_logger.error("Failed to encode qr-code of {} bytes: {}", text.size(), e.what());
        return nullptr;
    }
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
