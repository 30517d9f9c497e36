// Text layout: glyph pen positions and the text box of a byte string, and the
// glyph quads of laid-out text placed and clipped in a screen rectangle. Text
// is laid out on several threads at once (the logic thread and the pool
// workers): the font is only read, and the scratch lists are per thread.

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "graphics/atlas_region.h"
#include "graphics/coords_buffer.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/painter.h"
#include "graphics/text/bitmap_font.h"
#include "graphics/texture.h"

namespace {

constexpr uint8_t kFirstPrintable = 32;
constexpr char kLineFeed = '\n';

// Per-thread scratch storage; it keeps its capacity between calls.
thread_local std::vector<int> s_lineWidths;
thread_local std::vector<Point> s_glyphsPositions;

bool isPrintable(char c)
{
    return uint8_t(c) >= kFirstPrintable;
}

// Fills lineWidths with the width of every line (no spacing after a line's
// last glyph) and returns the widest.
int measureLines(std::string_view text, const int* advances, int spacing, std::vector<int>& lineWidths)
{
    lineWidths.clear();
    lineWidths.push_back(0);
    int maxLineWidth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == kLineFeed) {
            lineWidths.push_back(0);
            continue;
        }
        if (!isPrintable(c))
            continue;
        int& width = lineWidths.back();
        width += advances[uint8_t(c)];
        if (i + 1 < text.size() && text[i + 1] != kLineFeed)
            width += spacing;
        maxLineWidth = std::max(maxLineWidth, width);
    }
    return maxLineWidth;
}

// Where a line starts: right-aligned lines end at the widest line's end,
// centred ones start half the difference in (rounded toward zero).
int lineStart(Fw::AlignmentFlag align, int maxLineWidth, int lineWidth)
{
    if (align & Fw::AlignRight)
        return maxLineWidth - lineWidth;
    if (align & Fw::AlignHorizontalCenter)
        return (maxLineWidth - lineWidth) / 2;
    return 0;
}

// The text box's offset inside the screen rectangle.
Point textBoxOffset(const Size& textBoxSize, Fw::AlignmentFlag align, const Rect& screenCoords)
{
    Point offset;
    if (align & Fw::AlignBottom)
        offset.y = screenCoords.height() - textBoxSize.height();
    else if (align & Fw::AlignVerticalCenter)
        offset.y = (screenCoords.height() - textBoxSize.height()) / 2;
    if (align & Fw::AlignRight)
        offset.x = screenCoords.width() - textBoxSize.width();
    else if (align & Fw::AlignHorizontalCenter)
        offset.x = (screenCoords.width() - textBoxSize.width()) / 2;
    return offset;
}

// Places one glyph of laid-out text in the screen rectangle and cuts the same
// pixels from its screen and texture rectangles.
class GlyphQuadPlacer
{
public:
    GlyphQuadPlacer(const BitmapFont& font, const Size& textBoxSize, Fw::AlignmentFlag align, const Rect& screen) :
        m_sizes(font.getGlyphsSize()), m_offsets(font.getGlyphsOffset()),
        m_textureCoords(font.getGlyphsTextureCoords()), m_screen(screen),
        m_boxOffset(textBoxOffset(textBoxSize, align, screen))
    {
    }

    // False when nothing of the glyph is visible.
    bool place(uint8_t glyph, const Point& pen, Rect& screenRect, Rect& textureRect) const
    {
        const Size& size = m_sizes[glyph];
        if (size.width() < 1 || size.height() < 1)
            return false;
        // Relative to the screen rectangle's top-left corner.
        const int left = pen.x + m_boxOffset.x + m_offsets[glyph].x;
        const int top = pen.y + m_boxOffset.y + m_offsets[glyph].y;
        const int right = left + size.width() - 1;
        const int bottom = top + size.height() - 1;
        if (right < 0 || bottom < 0)
            return false;

        const int x1 = m_screen.left(), y1 = m_screen.top();
        screenRect.setCoords(x1 + std::max(left, 0), y1 + std::max(top, 0), std::min(m_screen.right(), x1 + right),
                             std::min(m_screen.bottom(), y1 + bottom));
        if (!screenRect.isValid())
            return false;

        const Rect& source = m_textureCoords[glyph];
        textureRect.setCoords(source.left() + std::max(0, -left), source.top() + std::max(0, -top),
                              source.right() - std::max(0, x1 + right - m_screen.right()),
                              source.bottom() - std::max(0, y1 + bottom - m_screen.bottom()));
        return textureRect.isValid();
    }

private:
    const Size* m_sizes;
    const Point* m_offsets;
    const Rect* m_textureCoords;
    Rect m_screen;
    Point m_boxOffset;
};

// Calls visit(index, screen rectangle, texture rectangle) for every visible
// glyph in text order. Glyphs past the end of the positions are not drawn.
template<typename Visit>
void forEachGlyphQuad(const BitmapFont& font, std::string_view text, const Size& textBoxSize, Fw::AlignmentFlag align,
                      const Rect& screenCoords, const std::vector<Point>& glyphsPositions, Visit&& visit)
{
    if (!screenCoords.isValid() || !font.getTexture())
        return;
    const GlyphQuadPlacer placer(font, textBoxSize, align, screenCoords);
    const size_t count = std::min(text.size(), glyphsPositions.size());
    Rect screenRect, textureRect;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[i];
        if (isPrintable(c) && placer.place(uint8_t(c), glyphsPositions[i], screenRect, textureRect))
            visit(i, screenRect, textureRect);
    }
}

Rect inAtlas(Rect textureRect, const AtlasRegion* region)
{
    if (region)
        textureRect.translate(region->x, region->y);
    return textureRect;
}

// The coordinate buffer of each byte's colour run. Runs of one colour share
// a buffer; the entries come in the order their colours first appear in the
// text. Text without colour runs is drawn in the default colour. Otherwise
// the runs are walked byte by byte, at most one run step a byte, so the first
// run colours from the first byte whatever its own index.
class ColorRunBuffers
{
public:
    ColorRunBuffers(ColoredTextCoords& colorCoords, const TextColors& textColors, size_t textLength) :
        m_colorCoords(colorCoords), m_textColors(textColors), m_textLength(textLength)
    {
        if (m_textColors.empty())
            m_current = bufferOf(Color::white);
    }

    // Indices come in increasing order.
    CoordsBuffer* bufferAt(size_t index)
    {
        for (; m_walked <= index; ++m_walked) {
            if (int64_t(m_walked) < m_runEnd || m_nextRun >= m_textColors.size())
                continue;
            m_current = bufferOf(m_textColors[m_nextRun].second);
            ++m_nextRun;
            m_runEnd = m_nextRun < m_textColors.size() ? m_textColors[m_nextRun].first : int64_t(m_textLength);
        }
        return m_current;
    }

private:
    CoordsBuffer* bufferOf(const Color& color)
    {
        auto [it, added] = m_buffers.try_emplace(color.rgba(), nullptr);
        if (added) {
            auto buffer = std::make_shared<CoordsBuffer>();
            it->second = buffer.get();
            m_colorCoords.emplace_back(Color(color.rgba()), std::move(buffer));
        }
        return it->second;
    }

    ColoredTextCoords& m_colorCoords;
    const TextColors& m_textColors;
    const size_t m_textLength;
    std::unordered_map<uint32_t, CoordsBuffer*> m_buffers;
    CoordsBuffer* m_current = nullptr;
    size_t m_nextRun = 0;
    int64_t m_runEnd = 0;
    size_t m_walked = 0;
};

} // namespace

void BitmapFont::calculateGlyphsPositions(std::string_view text, Fw::AlignmentFlag align,
                                          std::vector<Point>& glyphsPositions, Size* textBoxSize) const
{
    if (text.empty()) {
        if (textBoxSize)
            *textBoxSize = Size(0, m_glyphHeight + m_yOffset);
        return;
    }
    if (glyphsPositions.size() < text.size())
        glyphsPositions.resize(text.size());

    const bool measured = (align & (Fw::AlignRight | Fw::AlignHorizontalCenter)) || textBoxSize;
    const int maxLineWidth =
        measured ? measureLines(text, m_glyphsAdvance.data(), m_glyphSpacing.width(), s_lineWidths) : 0;
    size_t line = 0;
    int x = measured ? lineStart(align, maxLineWidth, s_lineWidths[0]) : 0;
    int y = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == kLineFeed) {
            y += m_glyphHeight + m_glyphSpacing.height();
            ++line;
            x = measured ? lineStart(align, maxLineWidth, s_lineWidths[line]) : 0;
            continue;
        }
        if (!isPrintable(c))
            continue;
        glyphsPositions[i] = Point(x, y);
        x += m_glyphSpacing.width() + m_glyphsAdvance[uint8_t(c)];
    }
    if (textBoxSize)
        *textBoxSize = Size(maxLineWidth, y + m_glyphHeight + m_yOffset);
}

Size BitmapFont::calculateTextRectSize(std::string_view text) const
{
    Size textBoxSize;
    calculateGlyphsPositions(text, Fw::AlignTopLeft, s_glyphsPositions, &textBoxSize);
    return textBoxSize;
}

std::vector<std::pair<Rect, Rect>> BitmapFont::getDrawTextCoords(std::string_view text, const Size& textBoxSize,
                                                                 Fw::AlignmentFlag align, const Rect& screenCoords,
                                                                 const std::vector<Point>& glyphsPositions) const
{
    std::vector<std::pair<Rect, Rect>> coords;
    coords.reserve(text.size());
    forEachGlyphQuad(*this, text, textBoxSize, align, screenCoords, glyphsPositions,
                     [&coords](size_t, const Rect& screenRect, const Rect& textureRect) {
                         coords.emplace_back(screenRect, textureRect);
                     });
    return coords;
}

void BitmapFont::fillTextCoords(const CoordsBufferPtr& coords, std::string_view text, const Size& textBoxSize,
                                Fw::AlignmentFlag align, const Rect& screenCoords,
                                const std::vector<Point>& glyphsPositions) const
{
    coords->clear();
    const AtlasRegion* region = getAtlasRegion();
    forEachGlyphQuad(*this, text, textBoxSize, align, screenCoords, glyphsPositions,
                     [&](size_t, const Rect& screenRect, const Rect& textureRect) {
                         coords->addRect(screenRect, inAtlas(textureRect, region));
                     });
}

void BitmapFont::fillTextColorCoords(ColoredTextCoords& colorCoords, std::string_view text, TextColors textColors,
                                     const Size& textBoxSize, Fw::AlignmentFlag align, const Rect& screenCoords,
                                     const std::vector<Point>& glyphsPositions) const
{
    colorCoords.clear();
    if (!screenCoords.isValid() || !m_texture)
        return;
    const AtlasRegion* region = getAtlasRegion();
    ColorRunBuffers runs(colorCoords, textColors, text.size());
    forEachGlyphQuad(*this, text, textBoxSize, align, screenCoords, glyphsPositions,
                     [&](size_t index, const Rect& screenRect, const Rect& textureRect) {
                         runs.bufferAt(index)->addRect(screenRect, inAtlas(textureRect, region));
                     });
    if (!text.empty())
        runs.bufferAt(text.size() - 1);
}

void BitmapFont::drawText(std::string_view text, const Rect& screenCoords, const Color& color, Fw::AlignmentFlag align)
{
    Size textBoxSize;
    calculateGlyphsPositions(text, align, s_glyphsPositions, &textBoxSize);
    forEachGlyphQuad(*this, text, textBoxSize, align, screenCoords, s_glyphsPositions,
                     [&](size_t, const Rect& screenRect, const Rect& textureRect) {
                         g_drawPool.addTexturedRect(screenRect, m_texture, textureRect, color);
                     });
}

void BitmapFont::drawText(std::string_view text, const Point& startPos, const Color& color)
{
    const Size& resolution = g_painter->getResolution();
    drawText(text, Rect(startPos, Point(resolution.width() - 1, resolution.height() - 1)), color, Fw::AlignTopLeft);
}
