#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/color.h"
#include "core/base/point.h"
#include "core/base/size.h"

class Image;
struct GifBlocks;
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
    // Takes the pixels (width x height x bpp bytes) without copying them; a
    // buffer of another length throws stdext::exception, as the shapes above do.
    Image(const Size& size, int bpp, std::vector<uint8_t>&& pixels);
    ~Image();

    // Reads a picture of the virtual file system; ".png" is appended to a name
    // without it, and the content decides the decoder. A missing file is
    // logged; any failure gives null.
    static ImagePtr load(const std::string& fileName);
    // The file's bytes decoded; a missing file throws stdext::exception.
    static ImagePtr loadPNG(const std::string& path);
    // Decodes by content: PNG or animated PNG, else JPEG, else GIF; null when
    // no decoder accepts the bytes. An animated PNG of more than one animation
    // frame comes with its frames and their durations. Four zero bytes
    // anywhere in the pixels mark the image as having a transparent pixel.
    static ImagePtr loadPNG(const uint8_t* data, size_t length);
    // JPEG bytes (starting FF D8 FF) as RGBA; null for anything else, or for a
    // picture of more than 16,777,216 pixels.
    static ImagePtr loadJPEG(const uint8_t* data, size_t length);
    // GIF bytes (GIF87a or GIF89a) as RGBA, an animation with its frames,
    // their durations and its loop count. Null for anything else, or for a
    // canvas of more than 16,777,216 pixels; an animation of more than 1,024
    // frames or more pixels than that in all is logged and shows its first
    // frame only.
    static ImagePtr loadGIF(const uint8_t* data, size_t length);

    // Writes the image as a PNG file of its own channels (RGBA for every
    // loaded image) into the write directory. Throws stdext::exception when
    // the image cannot be encoded (nothing is written then) or the file made.
    void savePNG(const std::string& fileName) const;
    // The QR code of the text, one pixel a module, black on white with a
    // light border of that many modules; null (and logged) when the text fits
    // no QR code.
    static ImagePtr fromQRCode(const std::string& text, int border);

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

    // The pixel operations below work on RGBA images only: any other image,
    // and a null other image, throws stdext::exception. Colours are written
    // as their packed bytes.

    // Pixels equal to maskColor become insideColor, all others outsideColor.
    void overwriteMask(const Color& maskColor, const Color& insideColor, const Color& outsideColor);
    // Every pixel but transparent black (all four bytes 0) becomes color.
    void overwrite(const Color& color);
    // Copies the pixels of other whose alpha is not 0 to position + their own
    // place; pixels falling outside this image are left out.
    void blit(const Point& position, const ImagePtr& other);
    // Copies every pixel of other, transparent ones too, to the same place;
    // pixels falling outside this image are left out.
    void paste(const ImagePtr& other);
    // Replaces the image by the next smaller mipmap level: each pixel the
    // average of a 2 x 2 block, where pixels of alpha 15 or less count as
    // fully transparent. An image one pixel wide or high gives opaque white.
    // False, with nothing changed, for a 1 x 1 or empty image, and for one that
    // is not RGBA: texture uploads of any layout ask for levels until false.
    bool nextMipmap();
    // Mirrors the rows: the top row becomes the bottom one.
    void flipVertically();
    // Sets the alpha of every pixel.
    void setOpacity(uint8_t alpha);

    // Swaps the first and third byte of every pixel (RGB and BGR).
    void reverseChannels();
    // A null frame image throws stdext::exception.
    void addAnimationFrame(const ImagePtr& frameImage, int durationMs);

private:
    // Decodes every frame of GIF bytes whose caps were checked; a single
    // frame gives a still image.
    static ImagePtr loadGifAnimation(const uint8_t* data, size_t length, const GifBlocks& blocks);
    // Throws stdext::exception naming the operation when the image is not RGBA.
    void requireRgba(const char* operation) const;

    std::vector<uint8_t> m_pixels;
    Size m_size;
    int m_bpp;
    bool m_transparentPixel = false;
    std::vector<AnimationFrame> m_frames;
    uint16_t m_loopCount = 0;
};
