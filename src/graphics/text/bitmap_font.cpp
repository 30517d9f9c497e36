/*
 * Loads a bitmap font whose glyphs lie in a grid of equal cells in one picture. load() validates
 * the font node, fetches the texture, and takes glyph widths from the node or measures them from
 * the pixels. It then overrides the widths of a few special characters and derives texture
 * rectangles and advances. That order matters, because the last step copies the final widths.
 */
#include "graphics/text/bitmap_font.h"

#include <algorithm>

#include "core/cvml/cvml_node.h"
#include "core/stdext/exception.h"
#include "core/stdext/string.h"
#include "graphics/atlas_region.h"
#include "graphics/image.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"

namespace {

constexpr int kSpaceGlyph = 32;
constexpr int kDeleteGlyph = 127;
constexpr int kLineFeedGlyph = '\n';
constexpr int kDefaultFirstGlyph = 32;
constexpr int kRgbaBytes = 4;
constexpr int kAlphaByte = 3;
// No picture a texture can hold is larger; cells and glyphs beyond it would
// only make the grid's arithmetic overflow.
constexpr int kMaxGlyphSide = 16384;

// The number of cells in a row of the glyph grid. A grid without a column
// (a zero cell width, or a cell wider than the picture) cannot place glyphs.
int gridColumns(int pictureWidth, const Size& cellSize)
{
    // Tested before the division below, which a zero width would make undefined.
    if (cellSize.width() < 1 || cellSize.height() < 1)
        throw stdext::exception("the glyph size {}x{} of the font is not a positive size", cellSize.width(),
                                cellSize.height());
    // Division drops a partial column at the right edge: a picture 260 pixels wide with cells of
    // 16 gives 16 columns, and the last 4 pixels are unused.
    const int columns = pictureWidth / cellSize.width();
    if (columns < 1)
        throw stdext::exception("the glyph width {} of the font is wider than its texture ({} pixels)",
                                cellSize.width(), pictureWidth);
    return columns;
}

} // namespace

BitmapFont::BitmapFont(std::string name) : m_name(std::move(name))
{
    m_glyphsTextureCoords.fill(Rect());
    // A size of -1 x -1 marks a glyph that has not been given one; load() leaves most glyphs below
    // the first glyph in that state.
    m_glyphsSize.fill(Size(-1, -1));
    m_glyphsOffset.fill(Point(0, 0));
    m_glyphsAdvance.fill(0);
}

void BitmapFont::load(const CVMLNodePtr& fontNode)
{
    const auto textureNode = fontNode->at("texture");
    const std::string texturePath = stdext::resolve_path(textureNode->value<std::string>(), textureNode->source());
    const Size glyphSize = fontNode->at("glyph-size")->value<Size>();
    const int spaceWidth = fontNode->valueAt<int>("space-width", glyphSize.width());
    const int glyphHeight = fontNode->at("height")->value<int>();
    const int yOffset = fontNode->valueAt<int>("y-offset", 0);
    const int firstGlyph = fontNode->valueAt<int>("first-glyph", kDefaultFirstGlyph);
    const Size spacing = fontNode->valueAt<Size>("spacing", Size(0, 0));
    // The first glyph indexes the per-glyph arrays and is subtracted to get a cell number, so it
    // must be a valid index before anything uses it.
    if (firstGlyph < 0 || firstGlyph >= kGlyphCount)
        throw stdext::exception("the first glyph {} of the font is outside 0..255", firstGlyph);
    if (glyphSize.width() < 1 || glyphSize.height() < 1)
        throw stdext::exception("the glyph size {}x{} of the font is not a positive size", glyphSize.width(),
                                glyphSize.height());
    // With this limit the grid arithmetic stays within int: even cell 255 in a grid of one column
    // starts at 255 * 16384 = 4177920.
    if (glyphSize.width() > kMaxGlyphSide || glyphSize.height() > kMaxGlyphSide)
        throw stdext::exception("the glyph size {}x{} of the font is larger than {} pixels", glyphSize.width(),
                                glyphSize.height(), kMaxGlyphSide);
    if (glyphHeight < 0 || glyphHeight > kMaxGlyphSide)
        throw stdext::exception("the glyph height {} of the font is outside 0..{}", glyphHeight, kMaxGlyphSide);

    m_glyphHeight = glyphHeight;
    m_yOffset = yOffset;
    m_firstGlyph = firstGlyph;
    m_glyphSpacing = spacing;

    // The font's texture is made on the main thread when it is first drawn;
    // its size is known as soon as the picture is read.
    m_texture = g_textures.getTexture(texturePath, false);
    // The metrics above are already stored, but the glyph tables are left as they were, so the
    // font has no new glyphs to draw.
    if (!m_texture)
        return;
    if (m_texture->getWidth() < 1)
        throw stdext::exception("the font texture '{}' has no size (the graphics device is not up or the picture "
                                "is larger than a texture can be)",
                                texturePath);
    const int columns = gridColumns(m_texture->getWidth(), glyphSize);

    if (const auto fixedWidth = fontNode->get("fixed-glyph-width")) {
        const int width = fixedWidth->value<int>();
        for (int glyph = m_firstGlyph; glyph < kGlyphCount; ++glyph)
            m_glyphsSize[glyph] = Size(width, m_glyphHeight);
    } else {
        // Measuring needs the pixels in memory, so the picture is loaded as an image besides the
        // texture. The result fills m_glyphsSize, which the steps below read.
        calculateGlyphsWidthsAutomatically(Image::load(texturePath), glyphSize);
    }

    // A blank cell measures as full width, so the space takes its width from the node. These
    // overrides must follow the measuring, which would overwrite them, and precede the loop that
    // copies widths into rectangles and advances.
    m_glyphsSize[kSpaceGlyph].setWidth(spaceWidth);
    m_glyphsSize[kDeleteGlyph].setWidth(1);
    m_glyphsSize[kLineFeedGlyph] = Size(1, m_glyphHeight);

    for (int glyph = m_firstGlyph; glyph < kGlyphCount; ++glyph) {
        const int cell = glyph - m_firstGlyph;
        // Cells run left to right, then down. With first glyph 32, 16 columns and cells of 8 x 16,
        // glyph 65 is cell 33: column 1, row 2, origin (8, 32).
        const Point cellOrigin((cell % columns) * glyphSize.width(), (cell / columns) * glyphSize.height());
        m_glyphsTextureCoords[glyph] = Rect(cellOrigin, Size(m_glyphsSize[glyph].width(), m_glyphHeight));
        m_glyphsOffset[glyph] = Point(0, 0);
        m_glyphsAdvance[glyph] = m_glyphsSize[glyph].width();
    }
    // Glyphs before the first one have no cell and must not move the pen. With the default first
    // glyph this includes the line feed, which keeps its size of width 1 but advances by 0.
    for (int glyph = 0; glyph < m_firstGlyph; ++glyph) {
        m_glyphsOffset[glyph] = Point(0, 0);
        m_glyphsAdvance[glyph] = 0;
    }
}

// Sets each glyph's width to the distance from the left edge of its cell to its rightmost visible
// column. Empty columns on the left therefore count as part of the glyph.
void BitmapFont::calculateGlyphsWidthsAutomatically(const ImagePtr& image, const Size& glyphSize)
{
    if (!image || m_firstGlyph >= kGlyphCount)
        return;
    const int columns = gridColumns(image->getWidth(), glyphSize);
    const int imageWidth = image->getWidth();
    const int imageHeight = image->getHeight();
    const auto& pixels = image->getPixels();
    // Without an alpha channel there is no transparency to measure, so any pixel inside the
    // picture counts as visible and a cell that lies fully inside keeps its full width.
    const bool hasAlpha = image->getBpp() == kRgbaBytes;
    const int bpp = image->getBpp();

    for (int glyph = std::max(m_firstGlyph, 0); glyph < kGlyphCount; ++glyph) {
        const int cell = glyph - m_firstGlyph;
        const int x0 = (cell % columns) * glyphSize.width();
        const int y0 = (cell / columns) * glyphSize.height();
        // Only the rows and columns of the cell that lie in the picture are
        // read; a cell without a visible pixel there keeps the full width.
        const int rowEnd = std::min(y0 + m_glyphHeight, imageHeight);
        const int columnEnd = std::min(x0 + glyphSize.width(), imageWidth);
        int width = glyphSize.width();
        // Scanning from the right lets the first column with a visible pixel settle the width. In
        // a cell of width 8 starting at x 16, a last visible column at 20 gives 20 - 16 + 1 = 5.
        for (int x = columnEnd - 1; x >= x0; --x) {
            bool opaque = false;
            for (int y = y0; y < rowEnd && !opaque; ++y) {
                // The cast to size_t comes first, so the whole offset is computed in that type and
                // a large picture does not overflow int.
                const size_t pixel = (size_t(y) * imageWidth + x) * bpp;
                opaque = !hasAlpha || pixels[pixel + kAlphaByte] != 0;
            }
            if (opaque) {
                width = x - x0 + 1;
                break;
            }
        }
        m_glyphsSize[glyph] = Size(width, m_glyphHeight);
    }
}

const AtlasRegion* BitmapFont::getAtlasRegion() const
{
    // Null when load() has not obtained a texture; otherwise the answer is the texture's own, so
    // callers must handle null.
    return m_texture ? m_texture->getAtlasRegion() : nullptr;
}
