/*
 * Turns image bytes in memory into sizes or RGBA pixels through stb_image. Each entry point first
 * checks that the length fits the decoder, and reports failure as an empty optional. Pixel buffers
 * pass straight into DecodedPixels, which frees them through stb_image.
 */
#include "graphics/stb/stb_image_decoder.h"

#include <climits>
#include <cstdlib>

#include <stb_image.h>

namespace stbimage {

namespace {

constexpr int kRgbaChannels = 4;

// stb_image takes the length as an int.
bool fitsDecoder(const uint8_t* data, size_t length)
{
    // The upper bound keeps the later int(length) casts from turning a large length negative.
    return data && length > 0 && length <= size_t(INT_MAX);
}

// stb_image allocates the delay table with calloc (stb_image_impl.cpp).
struct MallocDeleter
{
    void operator()(int* block) const { std::free(block); }
};

} // namespace

void PixelsDeleter::operator()(uint8_t* pixels) const
{
    stbi_image_free(pixels);
}

std::optional<Size> readSize(const uint8_t* data, size_t length)
{
    if (!fitsDecoder(data, length))
        return std::nullopt;
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!stbi_info_from_memory(data, int(length), &width, &height, &channels))
        return std::nullopt;
    return Size(width, height);
}

std::optional<DecodedPixels> decodeRgba(const uint8_t* data, size_t length)
{
    if (!fitsDecoder(data, length))
        return std::nullopt;
    int width = 0;
    int height = 0;
    int channels = 0;
    // channels receives the count stored in the file, not that of the buffer; the buffer has four
    // bytes a pixel because four are requested.
    uint8_t* pixels = stbi_load_from_memory(data, int(length), &width, &height, &channels, kRgbaChannels);
    if (!pixels)
        return std::nullopt;
    DecodedPixels decoded;
    decoded.pixels.reset(pixels);
    decoded.size = Size(width, height);
    decoded.frameCount = 1;
    return decoded;
}

std::optional<DecodedPixels> decodeGifFrames(const uint8_t* data, size_t length)
{
    if (!fitsDecoder(data, length))
        return std::nullopt;
    int* delays = nullptr;
    int width = 0;
    int height = 0;
    int frames = 0;
    int channels = 0;
    uint8_t* pixels =
        stbi_load_gif_from_memory(data, int(length), &delays, &width, &height, &frames, &channels, kRgbaChannels);
    DecodedPixels decoded;
    decoded.pixels.reset(pixels);
    // Both blocks get owners before the failure test, so either way out frees whatever the decoder
    // allocated.
    const std::unique_ptr<int, MallocDeleter> delayBlock(delays);
    if (!pixels)
        return std::nullopt;
    // The raw table holds one entry a frame and is copied, since its block is freed on return.
    if (delays && frames > 0)
        decoded.delays.assign(delays, delays + frames);
    decoded.size = Size(width, height);
    decoded.frameCount = frames;
    return decoded;
}

} // namespace stbimage
