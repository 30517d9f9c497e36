#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/color.h"
#include "core/base/const.h"
#include "core/base/point.h"
#include "core/base/rect.h"
#include "core/base/size.h"

class AtlasRegion;
class BitmapFont;
class CoordsBuffer;
using BitmapFontPtr = std::shared_ptr<BitmapFont>;
using CoordsBufferPtr = std::shared_ptr<CoordsBuffer>;

// A text with its font and alignment whose layout is kept between frames: the
// glyph positions and the text box are computed when the text, the font or the
// alignment changes, the glyph quads again only when the text is drawn into
// another rectangle or the font texture has moved in the atlas. The colour may
// change every frame without any rebuild.
//
// Not synchronised: one CachedText is changed and drawn on one thread at a
// time, a thread with a draw pool selected.
class CachedText
{
public:
    CachedText();

    // Queues the text into the draw pool selected on this thread.
    void draw(const Rect& rect, const Color& color);

    // Lays the text out again and rebuilds the quads at the next draw.
    void update();
    // Wraps the text at maxWidth pixels with the default wrap options; nothing
    // without a font.
    void wrapText(int maxWidth);

    void setText(std::string_view text);
    void setFont(const BitmapFontPtr& font);
    void setAlign(Fw::AlignmentFlag align);

    const std::string& getText() const { return m_text; }
    const BitmapFontPtr& getFont() const { return m_font; }
    Fw::AlignmentFlag getAlign() const { return m_align; }
    const Size& getTextSize() const { return m_textSize; }
    // The glyph quads of the last draw.
    const CoordsBufferPtr& getCoordsBuffer() const { return m_textCoordsBuffer; }

private:
    void layout();
    void invalidateQuads() { m_textScreenCoords = Rect(); }

    std::vector<Point> m_glyphsPositions;
    std::string m_text;
    Size m_textSize{-1, -1};
    // The rectangle the quads were built for; invalid when they may not match.
    Rect m_textScreenCoords;
    BitmapFontPtr m_font;
    Fw::AlignmentFlag m_align = Fw::AlignCenter;
    // The font texture's atlas region when the quads were built.
    const AtlasRegion* m_atlasRegion = nullptr;
    CoordsBufferPtr m_textCoordsBuffer;
};
