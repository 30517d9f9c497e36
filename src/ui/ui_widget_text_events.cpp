// Coloured text and the words of a text that scripts listen to: the colour
// runs of "{part, colour}" groups, the tagged words of "[text-event]" tags,
// the screen rectangles of those words and their dotted underline.

#include <algorithm>
#include <string>
#include <utility>

#include "core/stdext/string.h"
#include "graphics/coords_buffer.h"
#include "graphics/text/bitmap_font.h"
#include "ui/ui_widget.h"

namespace {

// Colour groups are rare in a text; this keeps a short chat line from
// growing its run list.
constexpr size_t kBytesPerColorRun = 20;
constexpr size_t kSpareColorRuns = 5;
// The underline is a row of 2-pixel dashes every 4 pixels, 2 pixels thick,
// centred on the word's bottom edge.
constexpr int kDashStep = 4;
constexpr int kDashLength = 2;

// Dashes start at the word's left edge, and the last may pass its right edge: a word from x 10 to
// 18 gets dashes at 10-12, 14-16 and 18-20.
void addDottedUnderline(VertexArray& vertices, const Rect& word)
{
    const int top = word.bottom() - 1, bottom = word.bottom() + 1;
    for (int x = word.left(); x <= word.right(); x += kDashStep) {
        const int right = x + kDashLength;
        vertices.addTriangle(Point(x, top), Point(right, top), Point(x, bottom));
        vertices.addTriangle(Point(x, bottom), Point(right, top), Point(right, bottom));
    }
}

int glyphWidth(const Rect& glyph)
{
    // A negative width would pull a word's right edge back, so it counts as 0.
    return std::max(0, glyph.width());
}

} // namespace

// Unlike setText, an equal text is not skipped, as its colours or events may differ. The runs must
// be complete before updateText, which copies them for drawing.
void UIWidget::setColoredText(std::string_view text, bool dontFireLuaEvent)
{
    clearTextMarkup();
    if (m_coordsBuffer)
        m_coordsBuffer->clear();
    m_baseColor = m_color;
    // A text of 100 bytes reserves 100 / 20 + 5 = 10 runs.
    m_colorCoordsRuns.reserve(text.size() / kBytesPerColorRun + kSpareColorRuns);

    std::string plain;
    const auto addPiece = [&](std::string_view piece, const Color& color) {
        textmarkup::TaggedPiece tagged = textmarkup::takeEventTags(piece, plain.size());
        // The run is recorded before the plain text grows, so it holds the piece's first byte:
        // pieces of 5 and 3 bytes start at 0 and 5.
        m_colorCoordsRuns.emplace_back(int(plain.size()), color);
        plain += tagged.text;
        std::move(tagged.events.begin(), tagged.events.end(), std::back_inserter(m_textEvents));
    };
    std::string_view rest = text;
    while (const auto group = textmarkup::findColorGroup(rest)) {
        if (group->begin > 0)
            addPiece(rest.substr(0, group->begin), m_baseColor);
        addPiece(group->part, Color(group->color));
        // Group positions count from the start of the remaining view, so the group and the text
        // before it are dropped before the next search.
        rest.remove_prefix(group->end);
    }
    // A text without groups comes here whole and gets one run in the base colour; an empty text
    // gets none.
    if (!rest.empty())
        addPiece(rest, m_baseColor);
    // Done after parsing, so groups and tags are read in their original case. Runs and events hold
    // byte positions, so the byte count must not change here.
    if (hasProp(PropTextOnlyUpperCase))
        stdext::toupper(plain);

    const std::string oldText = std::exchange(m_text, std::move(plain));
    updateText();
    if (!dontFireLuaEvent)
        onTextChange(m_text, oldText);
}

// updateText calls this only while there are no events. The tags leave m_text itself, so once
// events are found later layouts keep them until clearTextMarkup.
void UIWidget::processCodeTags()
{
    textmarkup::TaggedPiece tagged = textmarkup::takeCodeTags(m_text);
    m_text = std::move(tagged.text);
    m_textEvents = std::move(tagged.events);
}

// The glyph rectangles follow the glyph positions and sizes inside the
// padding rectangle; the text offset and the font scale do not move them.
void UIWidget::cacheRectToWord()
{
    if (!m_rect.isValid() || !m_font)
        return;
    Size textBox;
    m_font->calculateGlyphsPositions(m_drawText, m_textAlign, m_glyphsPositions, &textBox);
    // One rectangle per byte of the drawn text, so both share an index.
    m_glyphsRects.resize(m_drawText.size());
    if (hasProp(PropTextVerticalAutoResize | PropTextHorizontalAutoResize)) {
        const Size fitting(textBox.width() + m_padding.left + m_padding.right + m_textOffset.x,
                           textBox.height() + m_padding.top + m_padding.bottom + m_textOffset.y);
        // Wrapped text takes its line width from the widget, so the widget's width does not follow
        // the text then, unless it has none yet.
        const bool fitWidth = m_rect.width() <= 0 || (hasProp(PropTextHorizontalAutoResize) && !isTextWrap());
        const bool fitHeight = m_rect.height() <= 0 || hasProp(PropTextVerticalAutoResize);
        Rect rect;
        rect.setCoords(m_rect.left(), m_rect.top(), m_rect.left() + (fitWidth ? fitting.width() : m_rect.width()) - 1,
                       m_rect.top() + (fitHeight ? fitting.height() : m_rect.height()) - 1);
        setRect(rect);
    }
    // The padding rectangle is read after setRect, so that it reflects the new size.
    layoutGlyphRects(getPaddingRect(), textBox);
    updateRectToWord(m_glyphsRects);
}

void UIWidget::layoutGlyphRects(const Rect& area, const Size& textBox)
{
    // With an area 100 wide and text 60 wide, right alignment shifts by 40 and centring by 20.
    // Text wider than the area gives a negative shift, so it starts left of the area.
    const int freeWidth = area.width() - textBox.width();
    const int freeHeight = area.height() - textBox.height();
    int dx = 0, dy = 0;
    if (m_textAlign & Fw::AlignRight)
        dx = freeWidth;
    else if (m_textAlign & Fw::AlignHorizontalCenter)
        dx = freeWidth / 2;
    if (m_textAlign & Fw::AlignBottom)
        dy = freeHeight;
    else if (m_textAlign & Fw::AlignVerticalCenter)
        dy = freeHeight / 2;

    const Size* glyphSizes = m_font->getGlyphsSize();
    for (size_t i = 0; i < m_drawText.size(); ++i) {
        Rect& glyph = m_glyphsRects[i];
        // Rectangles are reused between calls, so each is first collapsed to zero size. Control
        // characters and glyphs wholly outside the area stay that way.
        glyph.setCoords(glyph.left(), glyph.top(), glyph.left() - 1, glyph.top() - 1);
        // A plain char may be signed, and a byte above 127 would then index the size table below
        // zero.
        const auto c = uint8_t(m_drawText[i]);
        if (c <= 31 || i >= m_glyphsPositions.size())
            continue;
        const Size& size = glyphSizes[c];
        const int x1 = area.left() + m_glyphsPositions[i].x + dx;
        const int y1 = area.top() + m_glyphsPositions[i].y + dy;
        const int x2 = x1 + size.width() - 1, y2 = y1 + size.height() - 1;
        // A glyph partly outside is trimmed only on the right and bottom: with the area ending at
        // 109, one from 105 to 114 becomes 105 to 109.
        if (x1 <= area.right() && y1 <= area.bottom() && x2 >= area.left() && y2 >= area.top())
            glyph.setCoords(x1, y1, std::min(x2, area.right()), std::min(y2, area.bottom()));
    }
}

void UIWidget::updateRectToWord(const std::vector<Rect>& glyphsRects)
{
    // Cleared before the early return, so that words of an earlier text do not linger.
    m_rectToWord.clear();
    if (m_underlineBuffer)
        m_underlineBuffer->clear();
    if (glyphsRects.empty() || m_textEvents.empty())
        return;
    if (!m_underlineBuffer)
        m_underlineBuffer = std::make_shared<CoordsBuffer>();

    // A copy, because m_textEvents must keep positions in m_text: each new wrap maps them afresh.
    std::vector<TextEvent> events = m_textEvents;
    if (isTextWrap() && m_rect.isValid() && m_drawText != m_text) {
        const std::vector<size_t> map = textmarkup::wrapIndexMap(m_text, m_drawText);
        const size_t n = m_text.size(), m = m_drawText.size();
        for (TextEvent& event : events) {
            const size_t start = std::min<size_t>(event.start, n), end = std::min<size_t>(event.end, n);
            // The end may equal the text's length, so the map needs an entry past the last byte.
            // An empty range becomes 0 to 0 and yields no piece.
            event.start = start < end ? std::min(map[start], m) : 0;
            event.end = start < end ? std::min(map[end], m) : 0;
        }
    }

    const size_t glyphCount = glyphsRects.size();
    for (const TextEvent& event : events) {
        Rect piece;
        bool open = false;
        const auto close = [&] {
            if (!open)
                return;
            open = false;
            if (!piece.isValid())
                return;
            // A word without underline still gets its rectangle.
            m_rectToWord.push_back({piece, event.word});
            if (!event.noUnderline)
                addDottedUnderline(m_underlineBuffer->getVertexArray(), piece);
        };
        const size_t end = std::min<size_t>(event.end, glyphCount);
        for (size_t k = std::min<size_t>(event.start, glyphCount); k < end; ++k) {
            // A word broken over two lines yields two rectangles carrying the same word.
            if (k < m_drawText.size() && m_drawText[k] == '\n') {
                close();
            } else if (!open) {
                piece = glyphsRects[k];
                open = true;
            } else {
                // Widening by the glyph widths alone would leave the font's
                // glyph spacing out: the piece reaches the glyph's own edge.
                const Rect& glyph = glyphsRects[k];
                const int widened = piece.right() + glyphWidth(glyph);
                // With the piece ending at 19 and the next glyph at 21 to 28, widening gives 27
                // and the glyph's edge 28, so 28 wins. A collapsed glyph has no usable edge.
                piece.setRight(glyph.isValid() ? std::max(widened, glyph.right()) : widened);
            }
        }
        // The last piece has no line break after it to close it.
        close();
    }
}
