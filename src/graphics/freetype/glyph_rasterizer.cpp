/*
 * Measures glyphs of a FreeType face and draws them into the RGBA pixels of an atlas, plain or
 * with a coloured border. The metrics from measure() are handed back to draw(), which uses them to
 * limit what it copies. Both load the character into the face's one glyph slot, so each load
 * replaces the glyph before it. The stroked paths take a copy out of the slot first, turn that
 * into the border bitmap, and when drawing render the slot itself for the white fill.
 */
#include "graphics/freetype/glyph_rasterizer.h"

#include FT_GLYPH_H

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace freetype {

namespace {

constexpr int kFixedPointShift = 6; // FreeType's 26.6 fixed point
// Half a pixel: a pixel is 64 units.
constexpr FT_Pos kFixedPointHalf = 32;
constexpr int kOpaque = 255;
constexpr int kRoundHalf = 127;
constexpr double kByteScale = 255.0;
constexpr double kTruncationEpsilon = 1e-6;

struct GlyphCloser
{
    void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};
using GlyphPtr = std::unique_ptr<FT_GlyphRec_, GlyphCloser>;

// FreeType's conversions replace the glyph they are given: when the handle
// comes back changed, the old glyph is gone and the new one is ours.
template<typename Convert>
FT_Error replaceGlyph(GlyphPtr& glyph, Convert convert)
{
    FT_Glyph handle = glyph.get();
    const FT_Error error = convert(&handle);
    // The handle decides, not the error code. release() has to come before reset(), which would
    // otherwise free a glyph FreeType has already freed.
    if (handle != glyph.get()) {
        (void)glyph.release();
        glyph.reset(handle);
    }
    return error;
}

GlyphPtr copyGlyph(FT_GlyphSlot slot)
{
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(slot, &glyph) != 0)
        return nullptr;
    return GlyphPtr(glyph);
}

// The outside border of the glyph as a bitmap glyph; null when stroking or
// converting fails or gives no bitmap.
GlyphPtr strokeToBitmap(GlyphPtr glyph, FT_Stroker stroker)
{
    // The arguments 0 and 1 ask for the outside border and for the input glyph to be destroyed
    // once it is replaced.
    if (replaceGlyph(glyph, [stroker](FT_Glyph* handle) { return FT_Glyph_StrokeBorder(handle, stroker, 0, 1); }) != 0)
        return nullptr;
    if (glyph->format == FT_GLYPH_FORMAT_OUTLINE && replaceGlyph(glyph, [](FT_Glyph* handle) {
                                                        return FT_Glyph_To_Bitmap(handle, FT_RENDER_MODE_NORMAL,
                                                                                  nullptr, 1);
                                                    }) != 0)
        return nullptr;
    if (glyph->format != FT_GLYPH_FORMAT_BITMAP)
        return nullptr;
    return glyph;
}

// The part of a bitmap copied into a cell from its origin: no more than the
// measured glyph, the bitmap and the atlas hold.
Size copiedSize(const GlyphMetrics& metrics, const Coverage& coverage, const Point& origin, const AtlasPixels& atlas)
{
    // With 6 columns left in the atlas, a glyph 10 wide is copied 6 wide. The result may be zero
    // or negative, and the loops over it then do not run.
    return Size(std::min({metrics.width, coverage.columns(), atlas.width - origin.x}),
                std::min({metrics.height, coverage.rows(), atlas.height - origin.y}));
}

// The cast holds only for a glyph of bitmap format, which strokeToBitmap() has checked. The
// reference lives as long as the glyph.
const FT_BitmapGlyphRec& bitmapOf(const GlyphPtr& glyph)
{
    return *reinterpret_cast<const FT_BitmapGlyphRec*>(glyph.get());
}

} // namespace

void blendOver(uint8_t* pixel, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    const double sourceAlpha = alpha / kByteScale;
    const double destinationAlpha = pixel[3] / kByteScale;
    const double outAlpha = sourceAlpha + destinationAlpha * (1.0 - sourceAlpha);
    // Nothing over nothing: the pixel stays, and the division by outAlpha below is avoided.
    if (outAlpha <= 0.0)
        return;
    // Values are truncated; the epsilon keeps a result that is a whole number
    // in exact arithmetic (127 for half black over white) from coming out as
    // 126.99999 and losing one.
    const auto toByte = [](double value) {
        return uint8_t(std::min(value * kByteScale + kTruncationEpsilon, kByteScale));
    };
    // Colours are weighted by alpha and divided by the result's alpha again, since the atlas
    // stores them unmultiplied. White at alpha 128 over an empty pixel gives white at 128, not
    // grey.
    const auto channel = [&](uint8_t source, uint8_t destination) {
        return toByte(
            (source / kByteScale * sourceAlpha + destination / kByteScale * destinationAlpha * (1.0 - sourceAlpha)) /
            outAlpha);
    };
    pixel[0] = channel(red, pixel[0]);
    pixel[1] = channel(green, pixel[1]);
    pixel[2] = channel(blue, pixel[2]);
    pixel[3] = toByte(outAlpha);
}

// The face and the stroker are borrowed and must outlive this object. A null stroker selects the
// plain paths.
GlyphRasterizer::GlyphRasterizer(FT_Face face, FT_Stroker stroker, int strokeWidth, const Color& strokeColor) :
    m_face(face), m_stroker(stroker), m_strokeWidth(strokeWidth), m_strokeRed(truncatedByte(strokeColor.rF())),
    m_strokeGreen(truncatedByte(strokeColor.gF())), m_strokeBlue(truncatedByte(strokeColor.bF())),
    m_strokeAlpha(truncatedByte(strokeColor.aF()))
{
}

// Needs a glyph in the slot. An advance of 672 units is 10.5 pixels: (672 + 32) >> 6 gives 11.
int GlyphRasterizer::roundedAdvance() const
{
    return int((m_face->glyph->advance.x + kFixedPointHalf) >> kFixedPointShift);
}

GlyphMetrics GlyphRasterizer::measure(int code) const
{
    if (FT_Load_Char(m_face, FT_ULong(code), FT_LOAD_DEFAULT) != 0)
        return {};
    return m_stroker ? measureStroked() : measurePlain();
}

GlyphMetrics GlyphRasterizer::measurePlain() const
{
    const FT_GlyphSlot slot = m_face->glyph;
    GlyphMetrics metrics;
    // Taken before rendering, so a glyph that fails to render still moves the pen.
    metrics.advance = roundedAdvance();
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return metrics;
    metrics.width = int(slot->bitmap.width);
    metrics.height = int(slot->bitmap.rows);
    metrics.left = slot->bitmap_left;
    metrics.top = slot->bitmap_top;
    return metrics;
}

GlyphMetrics GlyphRasterizer::measureStroked() const
{
    GlyphPtr copy = copyGlyph(m_face->glyph);
    if (!copy)
        return {.advance = roundedAdvance() + m_strokeWidth};
    const GlyphPtr stroked = strokeToBitmap(std::move(copy), m_stroker);
    if (!stroked)
        return {};
    const FT_BitmapGlyphRec& border = bitmapOf(stroked);
    // The bitmap already contains the border, so its size and bearings are used as they are; the
    // advance is the plain glyph's and is widened by the stroke.
    return {.width = int(border.bitmap.width),
            .height = int(border.bitmap.rows),
            .left = border.left,
            .top = border.top,
            .advance = roundedAdvance() + m_strokeWidth};
}

bool GlyphRasterizer::draw(int code, const GlyphMetrics& metrics, const Point& origin, const AtlasPixels& atlas) const
{
    // The slot holds whatever was loaded last, so the character is loaded again. The result tells
    // of this load alone: rendering that fails later still gives true.
    if (FT_Load_Char(m_face, FT_ULong(code), FT_LOAD_DEFAULT) != 0)
        return false;
    if (m_stroker)
        drawStroked(metrics, origin, atlas);
    else
        drawPlain(metrics, origin, atlas);
    return true;
}

void GlyphRasterizer::drawPlain(const GlyphMetrics& metrics, const Point& origin, const AtlasPixels& atlas) const
{
    if (FT_Render_Glyph(m_face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return;
    const Coverage coverage(m_face->glyph->bitmap);
    if (coverage.isEmpty())
        return;
    const Size copied = copiedSize(metrics, coverage, origin, atlas);
    for (int row = 0; row < copied.height(); ++row) {
        for (int column = 0; column < copied.width(); ++column) {
            uint8_t* pixel = atlas.at(origin.x + column, origin.y + row);
            // White even where the coverage is 0: the shape is in alpha alone.
            pixel[0] = pixel[1] = pixel[2] = kOpaque;
            pixel[3] = coverage.at(column, row);
        }
    }
}

void GlyphRasterizer::drawStroked(const GlyphMetrics& metrics, const Point& origin, const AtlasPixels& atlas) const
{
    GlyphPtr copy = copyGlyph(m_face->glyph);
    if (!copy)
        return;
    const GlyphPtr stroked = strokeToBitmap(std::move(copy), m_stroker);
    if (!stroked)
        return;
    const FT_BitmapGlyphRec& border = bitmapOf(stroked);
    blendBorder(Coverage(border.bitmap), metrics, origin, atlas);

    // The plain glyph in white on top, placed by the two bitmaps' bearings.
    const FT_GlyphSlot slot = m_face->glyph;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return;
    const Coverage fill(slot->bitmap);
    if (fill.isEmpty())
        return;
    // Of each pair at most one value is above 0. If the border starts at left -1 and the fill at
    // 1, the fill goes 2 columns into the cell; if the fill started further left, its first
    // columns would be cut instead. Tops count upwards, hence the reversed difference.
    const Point inCell(std::max(0, slot->bitmap_left - border.left), std::max(0, border.top - slot->bitmap_top));
    const Point cut(std::max(0, border.left - slot->bitmap_left), std::max(0, slot->bitmap_top - border.top));
    const int columns =
        std::min({fill.columns() - cut.x, metrics.width - inCell.x, atlas.width - (origin.x + inCell.x)});
    const int rows = std::min({metrics.height - inCell.y, fill.rows() - cut.y, atlas.height - (origin.y + inCell.y)});
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const uint8_t value = fill.at(cut.x + column, cut.y + row);
            const int x = origin.x + inCell.x + column;
            const int y = origin.y + inCell.y + row;
            if (value != 0 && atlas.contains(x, y))
                blendOver(atlas.at(x, y), kOpaque, kOpaque, kOpaque, value);
        }
    }
}

void GlyphRasterizer::blendBorder(const Coverage& coverage, const GlyphMetrics& metrics, const Point& origin,
                                  const AtlasPixels& atlas) const
{
    if (coverage.isEmpty())
        return;
    const Size copied = copiedSize(metrics, coverage, origin, atlas);
    for (int row = 0; row < copied.height(); ++row) {
        for (int column = 0; column < copied.width(); ++column) {
            // Adding 127 rounds to nearest: coverage 100 with stroke alpha 201 is 78.8 and gives
            // 79.
            const int alpha = (coverage.at(column, row) * m_strokeAlpha + kRoundHalf) / kOpaque;
            if (alpha != 0)
                blendOver(atlas.at(origin.x + column, origin.y + row), m_strokeRed, m_strokeGreen, m_strokeBlue,
                          uint8_t(alpha));
        }
    }
}

} // namespace freetype
