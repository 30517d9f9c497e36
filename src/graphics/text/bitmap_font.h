#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/color.h"
#include "core/base/const.h"
#include "core/base/point.h"
#include "core/base/rect.h"
#include "core/base/size.h"
#include "core/cvml/cvml_declarations.h"
#include "graphics/text/wrap_options.h"

class AtlasRegion;
class CoordsBuffer;
class Image;
class Texture;
using CoordsBufferPtr = std::shared_ptr<CoordsBuffer>;
using ImagePtr = std::shared_ptr<Image>;
using TexturePtr = std::shared_ptr<Texture>;

class BitmapFont;
using BitmapFontPtr = std::shared_ptr<BitmapFont>;

// (byte index, colour) entries in text order: a colour holds from its index
// up to the next entry's index, the first entry from the start of the text.
using TextColors = std::vector<std::pair<int, Color>>;
// One coordinate buffer of glyph quads per colour of a coloured text.
using ColoredTextCoords = std::vector<std::pair<Color, CoordsBufferPtr>>;

// A font whose glyphs are rectangles of one texture. Text is a string of
// bytes and every byte selects one of the 256 glyph slots. Fonts come from
// "cvfont" description files (load) or from TrueType faces (TTFLoader); both
// fill the same tables, which are only read once the font is built, so one
// font is laid out on several threads at once.
class BitmapFont
{
public:
    static constexpr int kGlyphCount = 256;

    explicit BitmapFont(std::string name);

    // Fills the font from the "Font" node of a description file. Node-reading
    // errors (a missing required key, a value that does not convert) and a
    // glyph grid the tables cannot be filled from throw.
    void load(const CVMLNodePtr& fontNode);
    // Glyph widths from the right-most opaque column of each cell.
    void calculateGlyphsWidthsAutomatically(const ImagePtr& image, const Size& glyphSize);

    // Layout. Positions are pen positions relative to the text box's top-left
    // corner, one per byte; control bytes get none.
    void calculateGlyphsPositions(std::string_view text, Fw::AlignmentFlag align, std::vector<Point>& glyphsPositions,
                                  Size* textBoxSize = nullptr) const;
    Size calculateTextRectSize(std::string_view text) const;

    // The quads of a text laid out by calculateGlyphsPositions for the same
    // text and alignment, placed and clipped in screenCoords.
    std::vector<std::pair<Rect, Rect>> getDrawTextCoords(std::string_view text, const Size& textBoxSize,
                                                         Fw::AlignmentFlag align, const Rect& screenCoords,
                                                         const std::vector<Point>& glyphsPositions) const;
    void fillTextCoords(const CoordsBufferPtr& coords, std::string_view text, const Size& textBoxSize,
                        Fw::AlignmentFlag align, const Rect& screenCoords,
                        const std::vector<Point>& glyphsPositions) const;
    void fillTextColorCoords(ColoredTextCoords& colorCoords, std::string_view text, TextColors textColors,
                             const Size& textBoxSize, Fw::AlignmentFlag align, const Rect& screenCoords,
                             const std::vector<Point>& glyphsPositions) const;

    // Lay the text out and queue it into the draw pool selected on this thread.
    void drawText(std::string_view text, const Rect& screenCoords, const Color& color, Fw::AlignmentFlag align);
    void drawText(std::string_view text, const Point& startPos, const Color& color);

    // Wrapping: a copy of the text with line feeds (and hyphens) inserted so
    // that no line is wider than maxWidth; colour-run indices follow.
    std::string wrapText(std::string_view text, int maxWidth, const WrapOptions& options,
                         TextColors* colors = nullptr) const;
    // Every run index greater than pos grows by count; a null list is ignored.
    static void updateColors(TextColors* colors, int pos, int count);

    // The font texture's region in the atlas of the pool selected on this
    // thread, or null.
    const AtlasRegion* getAtlasRegion() const;

    const std::string& getName() const { return m_name; }
    const TexturePtr& getTexture() const { return m_texture; }
    int getGlyphHeight() const { return m_glyphHeight; }
    int getYOffset() const { return m_yOffset; }
    const Size& getGlyphSpacing() const { return m_glyphSpacing; }
    int getFirstGlyph() const { return m_firstGlyph; }
    const Rect* getGlyphsTextureCoords() const { return m_glyphsTextureCoords.data(); }
    const Size* getGlyphsSize() const { return m_glyphsSize.data(); }
    const Point* getGlyphsOffset() const { return m_glyphsOffset.data(); }
    const int* getGlyphsAdvance() const { return m_glyphsAdvance.data(); }

private:
    friend class TTFLoader;

    std::string m_name;
    int m_glyphHeight = 0;
    int m_firstGlyph = 0;
    int m_yOffset = 0;
    Size m_glyphSpacing{-1, -1};
    TexturePtr m_texture;
    std::array<Rect, kGlyphCount> m_glyphsTextureCoords;
    std::array<Size, kGlyphCount> m_glyphsSize;
    std::array<Point, kGlyphCount> m_glyphsOffset;
    std::array<int, kGlyphCount> m_glyphsAdvance;
};
