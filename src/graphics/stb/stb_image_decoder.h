#pragma once

// JPEG and GIF decoding through stb_image, always to 8-bit RGBA. Nothing
// outside this folder includes stb_image's header; the callers check the
// signatures and their caps before asking for pixels.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/size.h"

namespace stbimage {

// Releases a pixel buffer that stb_image allocated.
struct PixelsDeleter
{
    void operator()(uint8_t* pixels) const;
};

// Decoded pixels: frameCount frames of width x height RGBA pixels one after
// another, rows top first.
struct DecodedPixels
{
    Size size;
    int frameCount = 0;
    std::unique_ptr<uint8_t, PixelsDeleter> pixels;
    // One duration in milliseconds a frame; empty when the decoder gave none.
    std::vector<int> delays;
};

// The picture's size read from its header, without decoding; nothing when the
// bytes are no picture stb_image knows.
std::optional<Size> readSize(const uint8_t* data, size_t length);

// The picture (for a GIF, its first frame) as one RGBA frame; nothing when the
// decoder fails.
std::optional<DecodedPixels> decodeRgba(const uint8_t* data, size_t length);

// Every frame of a GIF, each composed to the full canvas, with the frames'
// delays; nothing when the decoder fails.
std::optional<DecodedPixels> decodeGifFrames(const uint8_t* data, size_t length);

} // namespace stbimage
