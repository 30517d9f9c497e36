/*
 * Keeps a text's layout and glyph quads between draws, so drawing again at the same valid
 * rectangle just queues the stored buffer. Changes to text, font or alignment redo the layout at
 * once, but quads wait for the next draw, which supplies the rectangle and atlas region.
 */
#include "graphics/text/cached_text.h"

#include "graphics/coords_buffer.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/text/bitmap_font.h"

CachedText::CachedText() : m_textCoordsBuffer(std::make_shared<CoordsBuffer>()) {}

void CachedText::draw(const Rect& rect, const Color& color)
{
    if (!m_font)
        return;
    const AtlasRegion* region = m_font->getAtlasRegion();
    // The region's x and y are baked into the quads' texture coordinates, so another region makes
    // them stale even at an unchanged rectangle.
    if (region != m_atlasRegion) {
        m_atlasRegion = region;
        invalidateQuads();
    }
    // An invalid stored rectangle means the quads may be stale, even when the
    // new rectangle is that same invalid one.
    if (rect != m_textScreenCoords || !m_textScreenCoords.isValid()) {
        m_textScreenCoords = rect;
        m_font->fillTextCoords(m_textCoordsBuffer, m_text, m_textSize, m_align, rect, m_glyphsPositions);
    }
    g_drawPool.addTexturedCoordsBuffer(m_font->getTexture(), m_textCoordsBuffer, color);
}

void CachedText::update()
{
    layout();
    invalidateQuads();
}

void CachedText::wrapText(int maxWidth)
{
    if (!m_font)
        return;
    // The wrapped copy replaces the text, so a later, wider wrap keeps these line feeds.
    m_text = m_font->wrapText(m_text, maxWidth, WrapOptions());
    update();
}

void CachedText::setText(std::string_view text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void CachedText::setFont(const BitmapFontPtr& font)
{
    if (font == m_font)
        return;
    m_font = font;
    update();
}

void CachedText::setAlign(Fw::AlignmentFlag align)
{
    if (align == m_align)
        return;
    m_align = align;
    update();
}

void CachedText::layout()
{
    // Text set before a font is laid out once setFont calls update.
    if (m_font)
        m_font->calculateGlyphsPositions(m_text, m_align, m_glyphsPositions, &m_textSize);
}
