// Image's JPEG and GIF loaders: the signature and the caps are checked here,
// stb_image decodes.

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>

#include "core/app/logger.h"
#include "graphics/gif_blocks.h"
#include "graphics/image.h"
#include "graphics/png_codec.h"
#include "graphics/stb/stb_image_decoder.h"

namespace {

constexpr int kRgbaBytes = 4;
// The decoders take at most this many bytes.
constexpr size_t kMaxEncodedBytes = size_t(INT_MAX);
constexpr uint8_t kJpegStart[] = {0xFF, 0xD8, 0xFF};
constexpr size_t kGifSignatureBytes = 6;
// Header and logical screen descriptor, which the block scan needs whole.
constexpr size_t kGifMinBytes = 13;
// A frame shown this briefly or less is shown for the default time.
constexpr int kMinGifDelay = 10;
constexpr int kDefaultGifDelay = 100;
constexpr int kMaxGifDelay = 65535;

bool withinFrameCap(const Size& size)
{
    return size.width() > 0 && size.height() > 0 &&
           uint64_t(size.width()) * uint64_t(size.height()) <= pngcodec::kMaxFramePixels;
}

bool isGifSignature(const uint8_t* data)
{
    return std::memcmp(data, "GIF87a", kGifSignatureBytes) == 0 || std::memcmp(data, "GIF89a", kGifSignatureBytes) == 0;
}

int frameDuration(const std::vector<int>& delays, int frame)
{
    if (delays.empty() || delays[size_t(frame)] <= kMinGifDelay)
        return kDefaultGifDelay;
    return std::min(delays[size_t(frame)], kMaxGifDelay);
}

// The first decoded frame as a still image; null when there is none.
ImagePtr stillImage(const std::optional<stbimage::DecodedPixels>& decoded)
{
    if (!decoded || decoded->size.width() <= 0 || decoded->size.height() <= 0 || decoded->frameCount <= 0)
        return nullptr;
    return std::make_shared<Image>(decoded->size, kRgbaBytes, decoded->pixels.get());
}

} // namespace

ImagePtr Image::loadJPEG(const uint8_t* data, size_t length)
{
    if (!data || length < sizeof(kJpegStart) || length > kMaxEncodedBytes ||
        std::memcmp(data, kJpegStart, sizeof(kJpegStart)) != 0)
        return nullptr;
    const auto size = stbimage::readSize(data, length);
    if (!size || !withinFrameCap(*size))
        return nullptr;
    try {
        return stillImage(stbimage::decodeRgba(data, length));
    } catch (const std::exception&) {
        return nullptr; // out of memory for the copy
    }
}

ImagePtr Image::loadGIF(const uint8_t* data, size_t length)
{
    if (!data || length < kGifSignatureBytes || length > kMaxEncodedBytes || !isGifSignature(data))
        return nullptr;
    const auto size = stbimage::readSize(data, length);
    if (!size || !withinFrameCap(*size) || length < kGifMinBytes)
        return nullptr;
    // The blocks tell the frames before any is decoded.
    const auto blocks = scanGifBlocks(data, length);
    if (!blocks || blocks->frames == 0)
        return nullptr;

    try {
        const uint64_t totalPixels = uint64_t(size->width()) * uint64_t(size->height()) * blocks->frames;
        if (blocks->frames <= pngcodec::kMaxFrames && totalPixels <= pngcodec::kMaxTotalPixels)
            return loadGifAnimation(data, length, *blocks);
        g_logger.warning("GIF animation too large ({}x{}, {} frames); only the first frame is shown.", size->width(),
                         size->height(), blocks->frames);
        return stillImage(stbimage::decodeRgba(data, length));
    } catch (const std::exception&) {
        return nullptr; // out of memory for the copies
    }
}

ImagePtr Image::loadGifAnimation(const uint8_t* data, size_t length, const GifBlocks& blocks)
{
    std::vector<uint8_t> patched;
    if (!blocks.restoreToPrevious.empty()) {
        patched = withRestoreToBackground(data, length, blocks);
        data = patched.data();
    }
    const auto decoded = stbimage::decodeGifFrames(data, length);
    ImagePtr image = stillImage(decoded);
    if (!image || decoded->frameCount == 1)
        return image;

    const size_t frameBytes = image->m_pixels.size();
    for (int frame = 0; frame < decoded->frameCount; ++frame)
        image->addAnimationFrame(
            std::make_shared<Image>(decoded->size, kRgbaBytes, decoded->pixels.get() + size_t(frame) * frameBytes),
            frameDuration(decoded->delays, frame));
    image->m_loopCount = blocks.loopCount;
    return image;
}
