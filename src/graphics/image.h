#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/size.h"

class Image;
using ImagePtr = std::shared_ptr<Image>;

// Walks the chunks of PNG bytes (after the 8-byte signature, up to IEND) and
// throws stdext::exception naming the first chunk whose declared length runs
// past the end of the bytes. The PNG decoder refuses such bytes this way
// before libpng allocates anything for them; for it, a refusal means only that
// the bytes are no picture.
void checkPngChunkLengths(const uint8_t* data, size_t length);

// A picture in memory: rows of pixels, top row first, bpp bytes per pixel
// (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA), rows packed one after another.
// An image may carry animation frames; then the first frame holds the same
// pixels as the image itself. No locking: an image being changed is not shared.
class Image
{
public:
    struct AnimationFrame
    {
        ImagePtr image;
        int duration = 0; // milliseconds
    };

    // No image has more pixels. The decoders refuse pictures above their own,
    // smaller caps before allocating (16,777,216 pixels a frame).
    static constexpr int64_t kMaxPixels = int64_t(16384) * 16384;

    // Zero-filled, or copied from pixels (width x height x bpp bytes) when
    // given. A negative size, a bpp outside 1..4 or more than kMaxPixels
    // pixels throws stdext::exception.
    Image(const Size& size, int bpp = 4, const uint8_t* pixels = nullptr);
    ~Image();

    // Reads a picture of the virtual file system; ".png" is appended to a name
    // without it, and the content decides the decoder. A missing file is
    // logged; any failure gives null.
    static ImagePtr load(const std::string& fileName);
    // The file's bytes decoded; a missing file throws stdext::exception.
    static ImagePtr loadPNG(const std::string& path);
    // Null when no decoder accepts the bytes. An animated PNG of more than one
    // animation frame comes with its frames and their durations.
    static ImagePtr loadPNG(const uint8_t* data, size_t length);

    const Size& getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    int getBpp() const { return m_bpp; }
    std::vector<uint8_t>& getPixels() { return m_pixels; }
    const std::vector<uint8_t>& getPixels() const { return m_pixels; }
    uint8_t* getPixelData() { return m_pixels.data(); }
    const uint8_t* getPixelData() const { return m_pixels.data(); }
    const std::vector<AnimationFrame>& getFrames() const { return m_frames; }
    uint16_t getLoopCount() const { return m_loopCount; }
    bool hasTransparentPixel() const { return m_transparentPixel; }
    void setTransparentPixel(bool transparent) { m_transparentPixel = transparent; }

    // Swaps the first and third byte of every pixel (RGB and BGR).
    void reverseChannels();
    // Replaces the image by its next smaller mipmap level: half the width and
    // half the height (a side of 1 stays 1), each pixel from a 2 x 2 block.
    // False, with nothing changed, for a 1 x 1 image, an image without pixel
    // bytes, or one that is not RGBA.
    bool nextMipmap();
    // A null frame image throws stdext::exception.
    void addAnimationFrame(const ImagePtr& frameImage, int durationMs);

private:
    std::vector<uint8_t> m_pixels;
    Size m_size;
    int m_bpp;
    bool m_transparentPixel = false;
    std::vector<AnimationFrame> m_frames;
    uint16_t m_loopCount = 0;
};
