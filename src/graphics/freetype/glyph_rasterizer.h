#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "core/base/color.h"
#include "core/base/point.h"
#include "core/base/size.h"

namespace freetype {

// A glyph as FreeType rendered it, in pixels; all zero for a code the face
// cannot load or render.
struct GlyphMetrics
{
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    int advance = 0;
};
using GlyphMetricsTable = std::array<GlyphMetrics, 256>;

// The straight-alpha RGBA pixels of a glyph atlas, rows packed.
struct AtlasPixels
{
    int width = 0;
    int height = 0;
    uint8_t* rgba = nullptr;

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint8_t* at(int x, int y) const { return rgba + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

// The 8-bit coverage of a FreeType bitmap, read only inside its rows and
// pitch: a column past |pitch| (a 1-bit bitmap is narrower in bytes than in
// pixels) is never read.
class Coverage
{
public:
    explicit Coverage(const FT_Bitmap& bitmap) :
        m_buffer(bitmap.buffer), m_pitch(bitmap.pitch), m_rows(int(bitmap.rows)),
        m_columns(std::min(std::abs(bitmap.pitch), int(bitmap.width)))
    {
    }

    bool isEmpty() const { return !m_buffer || m_pitch == 0 || m_rows <= 0 || m_columns <= 0; }
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    // Row 0 is the top row whichever way the rows are stored.
    uint8_t at(int column, int row) const
    {
        const int stored = m_pitch > 0 ? row : m_rows - 1 - row;
        return m_buffer[size_t(stored) * size_t(std::abs(m_pitch)) + size_t(column)];
    }

private:
    const unsigned char* m_buffer;
    int m_pitch;
    int m_rows;
    int m_columns;
};

// A colour component (0 to 1) as a byte, truncated.
inline uint8_t truncatedByte(float component)
{
    return uint8_t(std::clamp(component * 255.0f, 0.0f, 255.0f));
}

// Blends a straight-alpha colour over an atlas pixel ("over" operator).
void blendOver(uint8_t* pixel, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

// Measures and draws the glyphs of one face at its set size, outlined when a
// stroker is given. Every read of a FreeType bitmap stays inside its rows and
// its pitch, and every write inside the glyph's cell of the atlas.
class GlyphRasterizer
{
public:
    // strokeWidth is 0 without a stroker.
    GlyphRasterizer(FT_Face face, FT_Stroker stroker, int strokeWidth, const Color& strokeColor);

    GlyphMetrics measure(int code) const;
    // Draws the glyph measured as metrics into its cell at origin; false when
    // the face cannot load it again (its cell stays empty).
    bool draw(int code, const GlyphMetrics& metrics, const Point& origin, const AtlasPixels& atlas) const;

private:
    GlyphMetrics measurePlain() const;
    GlyphMetrics measureStroked() const;
    void drawPlain(const GlyphMetrics& metrics, const Point& origin, const AtlasPixels& atlas) const;
    void drawStroked(const GlyphMetrics& metrics, const Point& origin, const AtlasPixels& atlas) const;
    void blendBorder(const Coverage& coverage, const GlyphMetrics& metrics, const Point& origin,
                     const AtlasPixels& atlas) const;
    int roundedAdvance() const;

    FT_Face m_face;
    FT_Stroker m_stroker;
    int m_strokeWidth;
    uint8_t m_strokeRed;
    uint8_t m_strokeGreen;
    uint8_t m_strokeBlue;
    uint8_t m_strokeAlpha;
};

} // namespace freetype
