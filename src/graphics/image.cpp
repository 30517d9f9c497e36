#include "graphics/image.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/app/logger.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "graphics/png_codec.h"

namespace {

// Decodes PNG or animated PNG bytes into an image: the first
// animation frame's pixels, and when the file animates more than one frame,
// every animation frame with its duration. Null when the codec refuses the
// bytes.
ImagePtr decodePng(const uint8_t* data, size_t length)
{
    apng_data apng;
    if (load_apng(data, length, &apng) != 0)
        return nullptr;

    ImagePtr image;
    try {
        const size_t frameBytes = size_t(apng.width) * apng.height * apng.bpp;
        const Size size(int(apng.width), int(apng.height));
        const bool hasAnimation = apng.first < apng.last;
        const uint32_t count = hasAnimation ? std::min(apng.numFrames, apng.last - apng.first) : 0;
        const uint32_t shown = hasAnimation ? apng.first : 0;
        image = std::make_shared<Image>(size, apng.bpp, apng.pixels + size_t(shown) * frameBytes);
        if (count > 1 && apng.delays) {
            for (uint32_t j = 0; j < count; ++j)
                image->addAnimationFrame(
                    std::make_shared<Image>(size, apng.bpp, apng.pixels + size_t(apng.first + j) * frameBytes),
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
    if (auto fault = pngcodec::findOverlongChunk(data, length))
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

namespace {

// A pixel takes part in the average of its block when its alpha is above this.
constexpr uint8_t kMipmapAlphaFloor = 15;

// One pixel of the next level from the 2 x 2 block whose top left pixel is at
// (x, y) of the RGBA source: colour averaged over the pixels that are not
// (almost) transparent, alpha summed over them and divided by four.
void averageBlock(const uint8_t* source, int width, int x, int y, uint8_t* out)
{
    int sums[3] = {0, 0, 0};
    int alpha = 0;
    int counted = 0;
    for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
            const uint8_t* pixel = source + (size_t(y + dy) * size_t(width) + size_t(x + dx)) * 4;
            if (pixel[3] <= kMipmapAlphaFloor)
                continue;
            for (int c = 0; c < 3; ++c)
                sums[c] += pixel[c];
            alpha += pixel[3];
            ++counted;
        }
    }
    for (int c = 0; c < 3; ++c)
        out[c] = uint8_t(counted ? sums[c] / counted : 0);
    out[3] = uint8_t(alpha >> 2);
}

} // namespace

bool Image::nextMipmap()
{
    const int width = getWidth();
    const int height = getHeight();
    // The levels are made of four bytes per pixel: other layouts have none.
    if ((width == 1 && height == 1) || m_pixels.empty() || m_bpp != 4)
        return false;

    const int newWidth = width > 1 ? width / 2 : 1;
    const int newHeight = height > 1 ? height / 2 : 1;
    std::vector<uint8_t> level(size_t(newWidth) * size_t(newHeight) * 4, 255);
    // A level of a one pixel wide or high image stays opaque white.
    if (width != 1 && height != 1) {
        for (int j = 0; j < newHeight; ++j)
            for (int i = 0; i < newWidth; ++i)
                averageBlock(m_pixels.data(), width, 2 * i, 2 * j,
                             &level[(size_t(j) * size_t(newWidth) + size_t(i)) * 4]);
    }
    m_pixels = std::move(level);
    m_size = Size(newWidth, newHeight);
    return true;
}
