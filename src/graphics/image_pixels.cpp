// The pixel operations of Image: masks, copies between images, mipmaps.

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "core/stdext/exception.h"
#include "graphics/image.h"

namespace {

constexpr int kRgbaBytes = 4;
// Both the offset of the alpha byte within a pixel and the number of colour channels before it,
// which is how averageBlock uses it as a loop limit.
constexpr int kAlpha = 3;
// Pixels this transparent or more take no part in a mipmap's colour.
constexpr uint8_t kMipmapMinAlpha = 16;

using Pixel = std::array<uint8_t, kRgbaBytes>;

Pixel bytesOf(const Color& color)
{
    return {color.r(), color.g(), color.b(), color.a()};
}

// All four bytes must match, so two pixels of the same colour but different alpha count as
// different.
bool equals(const uint8_t* pixel, const Pixel& bytes)
{
    return std::memcmp(pixel, bytes.data(), kRgbaBytes) == 0;
}

// The part of other that lands inside a destination of size at position, in
// other's own coordinates: [begin, end) on each axis.
struct Overlap
{
    int beginX = 0;
    int endX = 0;
    int beginY = 0;
    int endY = 0;
};

// Works in 64 bits so that negating or subtracting an extreme position cannot overflow. A source
// 10 wide at x = -3 on a destination 8 wide gives beginX = 3 and endX = min(8 + 3, 10) = 10. A
// source wholly outside gives begin equal to end on that axis, for example 0 and 0 at x = 20, so
// the copy loops do not run.
Overlap overlapOf(const Size& destination, const Point& position, const Size& source)
{
    Overlap overlap;
    overlap.beginX = int(std::clamp<int64_t>(-int64_t(position.x), 0, source.width()));
    overlap.beginY = int(std::clamp<int64_t>(-int64_t(position.y), 0, source.height()));
    overlap.endX = int(std::clamp<int64_t>(int64_t(destination.width()) - position.x, 0, source.width()));
    overlap.endY = int(std::clamp<int64_t>(int64_t(destination.height()) - position.y, 0, source.height()));
    return overlap;
}

// Copies the pixels of source inside the destination at position; with
// skipTransparent, pixels of alpha 0 leave the destination as it is.
void copyPixels(std::vector<uint8_t>& destination, const Size& destinationSize, const Point& position,
                const Image& source, bool skipTransparent)
{
    const Overlap overlap = overlapOf(destinationSize, position, source.getSize());
    const uint8_t* from = source.getPixelData();
    for (int y = overlap.beginY; y < overlap.endY; ++y) {
        for (int x = overlap.beginX; x < overlap.endX; ++x) {
            const uint8_t* pixel = from + (size_t(y) * size_t(source.getWidth()) + size_t(x)) * kRgbaBytes;
            if (skipTransparent && pixel[kAlpha] == 0)
                continue;
            // The sums cannot be negative: the overlap begins no earlier than -position, so x +
            // position.x starts at 0 or above and ends before the destination's width.
            const size_t to = (size_t(y + position.y) * size_t(destinationSize.width()) + size_t(x + position.x));
            std::memcpy(destination.data() + to * kRgbaBytes, pixel, kRgbaBytes);
        }
    }
}

// One pixel of the next mipmap level from the 2 x 2 block whose top left
// pixel is at block.
void averageBlock(const uint8_t* block, size_t rowBytes, uint8_t* out)
{
    // Reads one pixel to the right and one row down, so the caller must pass a block that lies
    // wholly inside the image.
    const uint8_t* pixels[] = {block, block + kRgbaBytes, block + rowBytes, block + rowBytes + kRgbaBytes};
    unsigned sums[kRgbaBytes] = {};
    unsigned counted = 0;
    for (const uint8_t* pixel : pixels) {
        // Skipping keeps the hidden colour of nearly transparent pixels from bleeding into edges.
        // With alphas 255, 255, 10 and 0, the colour is the mean of the first two pixels, and the
        // alpha is 510 >> 2 = 127.
        if (pixel[kAlpha] < kMipmapMinAlpha)
            continue;
        for (int channel = 0; channel < kRgbaBytes; ++channel)
            sums[channel] += pixel[channel];
        ++counted;
    }
    // With no pixel counted the colour is black, which also avoids a division by zero; the alpha
    // sum is then 0 too.
    for (int channel = 0; channel < kAlpha; ++channel)
        out[channel] = counted == 0 ? 0 : uint8_t(sums[channel] / counted);
    // The alpha averages over all four: weakly transparent pixels count as 0.
    out[kAlpha] = uint8_t(sums[kAlpha] >> 2);
}

} // namespace

// Called before any pixel is touched, so a wrong format throws and leaves the image unchanged. The
// loops here step four bytes at a time and would misread other formats.
void Image::requireRgba(const char* operation) const
{
    if (m_bpp != kRgbaBytes)
        throw stdext::exception("Image::{} works on RGBA images; this one has {} bytes per pixel", operation, m_bpp);
}

// Leaves only two colours in the image: a pixel exactly equal to the mask, alpha included, becomes
// the inside colour, and the rest become the outside colour.
void Image::overwriteMask(const Color& maskColor, const Color& insideColor, const Color& outsideColor)
{
    requireRgba("overwriteMask");
    const Pixel mask = bytesOf(maskColor);
    const Pixel inside = bytesOf(insideColor);
    const Pixel outside = bytesOf(outsideColor);
    for (size_t offset = 0; offset + kRgbaBytes <= m_pixels.size(); offset += kRgbaBytes) {
        uint8_t* pixel = m_pixels.data() + offset;
        std::memcpy(pixel, equals(pixel, mask) ? inside.data() : outside.data(), kRgbaBytes);
    }
}

// Recolours the pixels that differ from Color::alpha in at least one byte, replacing their alpha
// as well, so soft edges become as opaque as the given colour.
void Image::overwrite(const Color& color)
{
    requireRgba("overwrite");
    const Pixel clear = bytesOf(Color::alpha);
    const Pixel bytes = bytesOf(color);
    for (size_t offset = 0; offset + kRgbaBytes <= m_pixels.size(); offset += kRgbaBytes) {
        uint8_t* pixel = m_pixels.data() + offset;
        if (!equals(pixel, clear))
            std::memcpy(pixel, bytes.data(), kRgbaBytes);
    }
}

// The image keeps its size: whatever part of the other falls outside is dropped, and the position
// may be negative.
void Image::blit(const Point& position, const ImagePtr& other)
{
    requireRgba("blit");
    if (!other)
        throw stdext::exception("Image::blit needs an image to copy");
    other->requireRgba("blit");
    copyPixels(m_pixels, m_size, position, *other, true);
}

// Unlike blit, transparent pixels overwrite too. Pixels beyond the other image's extent stay as
// they were.
void Image::paste(const ImagePtr& other)
{
    requireRgba("paste");
    if (!other)
        throw stdext::exception("Image::paste needs an image to copy");
    other->requireRgba("paste");
    copyPixels(m_pixels, m_size, Point(0, 0), *other, false);
}

// Replaces the image by its next smaller level, so the larger one is lost. A caller can repeat it
// until it returns false: 5 x 3 becomes 2 x 1, then 1 x 1, then false.
bool Image::nextMipmap()
{
    const int width = m_size.width();
    const int height = m_size.height();
    if ((width == 1 && height == 1) || m_pixels.empty() || m_bpp != kRgbaBytes)
        return false;

    // Halving rounds down, so an odd last column or row is left out of the averages, and no 2 x 2
    // block reaches past the edge.
    const int newWidth = width > 1 ? width / 2 : 1;
    const int newHeight = height > 1 ? height / 2 : 1;
    std::vector<uint8_t> level(size_t(newWidth) * size_t(newHeight) * kRgbaBytes, 255);
    // A level of a line keeps the fill: opaque white.
    if (width != 1 && height != 1) {
        const size_t rowBytes = size_t(width) * kRgbaBytes;
        for (int j = 0; j < newHeight; ++j) {
            for (int i = 0; i < newWidth; ++i) {
                const uint8_t* block = m_pixels.data() + size_t(2 * j) * rowBytes + size_t(2 * i) * kRgbaBytes;
                averageBlock(block, rowBytes, level.data() + (size_t(j) * size_t(newWidth) + size_t(i)) * kRgbaBytes);
            }
        }
    }
    // Swapped in only after the whole level is built, because the averages read the old pixels.
    // The size must change with them, as the row offsets derive from it.
    m_pixels = std::move(level);
    m_size = Size(newWidth, newHeight);
    return true;
}

void Image::flipVertically()
{
    requireRgba("flipVertically");
    const int height = m_size.height();
    const size_t rowBytes = size_t(m_size.width()) * kRgbaBytes;
    // Each step swaps a row with its mirror, so going past half would undo the work. With height
    // 5, rows 0 and 4 then 1 and 3 are swapped, and row 2 stays.
    for (int row = 0; row < height / 2; ++row)
        std::swap_ranges(m_pixels.begin() + std::ptrdiff_t(size_t(row) * rowBytes),
                         m_pixels.begin() + std::ptrdiff_t(size_t(row + 1) * rowBytes),
                         m_pixels.begin() + std::ptrdiff_t(size_t(height - 1 - row) * rowBytes));
}

// Sets the alpha rather than scaling it, so fully transparent pixels become visible when the value
// is above 0.
void Image::setOpacity(uint8_t alpha)
{
    requireRgba("setOpacity");
    for (size_t offset = kAlpha; offset < m_pixels.size(); offset += kRgbaBytes)
        m_pixels[offset] = alpha;
}
