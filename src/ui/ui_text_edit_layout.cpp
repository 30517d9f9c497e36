// The text edit's display: the displayed text and its position maps, the
// layout that scrolls the text inside the padding rectangle and clips every
// glyph to it, the point-to-position query and the painter.

#include <algorithm>
#include <string>
#include <utility>

#include "core/app/event_dispatcher.h"
#include "core/app/scheduled_event.h"
#include "core/base/clock.h"
#include "graphics/atlas_region.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/text/bitmap_font.h"
#include "ui/ui_text_edit.h"

namespace {

// One mask for both kinds of text listener, so that update can test for either with one call.
constexpr uint8_t kTextListeners = EVENT_TEXT_CLICK | EVENT_TEXT_HOVER;
constexpr int kFirstPrintable = 32;

bool isPrintable(char c)
{
    // A plain char may be signed; without the cast, bytes from 128 up would be negative and count
    // as unprintable.
    return static_cast<unsigned char>(c) >= kFirstPrintable;
}

// The amount the text moves inside a box of the given extent for an
// alignment; the far side wins over the centre.
int alignShift(int inner, int text, bool far, bool centre)
{
    // For a box of 100 and text of 60 the far side gives 40 and the centre 20. Text wider than the
    // box gives a negative shift: 140 in 100 gives -40 on the far side.
    if (far)
        return inner - text;
    if (centre)
        return (inner - text) / 2;
    return 0;
}

} // namespace

// ---- text change and displayed text -------------------------------------------------------

void UITextEdit::updateText()
{
    // The cursor keeps its position unless the new text is too short for it.
    m_cursorPos = std::min(m_cursorPos, textLength());
    // The old selection offsets refer to the previous text, so they are dropped rather than
    // adjusted.
    if (m_selectable) {
        m_selectionStart = 0;
        m_selectionEnd = 0;
    }
    blinkCursor();
    // Must run before update, which lays out a copy of m_displayedText.
    updateDisplayedText();
    update(true, false);
}

void UITextEdit::updateDisplayedText()
{
    // One asterisk per byte, so hidden text keeps the same length and positions as the real one.
    const std::string source = m_textHidden ? std::string(getText().size(), '*') : getText();
    std::string displayed = source;
    if (hasProp(PropTextWrap) && m_rect.isValid() && m_font) {
        // Remembered so that a move that keeps the width does not wrap again.
        m_lastWrapWidth = m_rect.width();
        // The room left for text: a width of 200 with paddings 5 and 5 and an offset of 10 wraps
        // at 180.
        const int width = m_rect.width() - m_padding.left - m_padding.right - m_textOffset.x;
        displayed = m_font->wrapText(source, width, m_wrapOptions);
    }
    m_displayedText = std::move(displayed);

    const int sourceLength = int(source.size());
    const int displayedLength = int(m_displayedText.size());
    // Each map has one extra entry for the position after the last byte, where the cursor may also
    // stand.
    m_textToDisplay.assign(size_t(sourceLength) + 1, 0);
    m_displayToText.assign(size_t(displayedLength) + 1, 0);
    if (sourceLength == 0 && displayedLength == 0) {
        m_drawTextColors.clear();
        return;
    }
    int i = 0, j = 0;
    // Walks both texts side by side, i in the source and j in the display. For "ab cd" shown as
    // "ab\ncd", the newline advances j and the dropped space then advances i, so m_textToDisplay
    // ends as 0, 1, 3, 3, 4, 5.
    while (i < sourceLength) {
        // Written again each time round while i stands still, so a byte with inserted characters
        // before it maps to the place after them.
        m_textToDisplay[size_t(i)] = j;
        // The display has run out; the remaining source positions all map to its end.
        if (j >= displayedLength) {
            ++i;
            continue;
        }
        m_displayToText[size_t(j)] = i;
        const char shown = m_displayedText[size_t(j)];
        const char original = source[size_t(i)];
        if (shown == original) {
            ++i;
            ++j;
        } else if (shown == '-' || shown == '\n') {
            ++j; // inserted by the wrapping
        } else if (original == ' ') {
            ++i; // a space the wrapping dropped
        } else {
            // Any other difference is taken as one byte replaced by one byte, which keeps both
            // walks moving.
            ++i;
            ++j;
        }
    }
    // Displayed bytes left after the source has ended map to the end of the text.
    for (; j < displayedLength; ++j)
        m_displayToText[size_t(j)] = sourceLength;
    m_textToDisplay[size_t(sourceLength)] = j;
    m_displayToText[size_t(displayedLength)] = sourceLength;

    m_drawTextColors.clear();
    for (const auto& [start, color] : m_colorCoordsRuns) {
        // Colour runs are kept in source positions and moved to displayed ones here. Both clamps
        // keep a start beyond the text from indexing outside the map.
        const int shownStart =
            std::clamp(m_textToDisplay[size_t(std::clamp(start, 0, sourceLength))], 0, displayedLength);
        // Two runs may fall on the same displayed position; the later colour replaces the earlier
        // one, so no start appears twice in a row.
        if (!m_drawTextColors.empty() && m_drawTextColors.back().first == shownStart)
            m_drawTextColors.back().second = color;
        else
            m_drawTextColors.emplace_back(shownStart, color);
    }
}

// ---- layout -----------------------------------------------------------------------------------

// The cursor's line top and x in text space (before scrolling and alignment).
UITextEdit::CursorSpot UITextEdit::textSpaceCursor(int count) const
{
    const Size* sizes = m_font->getGlyphsSize();
    const int glyphHeight = m_font->getGlyphHeight();
    // The cursor is kept in source positions, so it is mapped first and then limited to the bytes
    // that have a glyph position.
    const int d = std::clamp(textToDisplay(m_cursorPos), 0, count);
    const std::vector<Line> lines = splitLines(m_drawText);
    CursorSpot spot;
    int previousBottom = 0;
    for (size_t index = 0; index < lines.size(); ++index) {
        const Line& line = lines[index];
        int top = 0, bottom = 0, left = 0;
        bool printable = false;
        for (int i = line.start; i < std::min(line.end, count); ++i) {
            if (!isPrintable(m_drawText[size_t(i)]))
                continue;
            const Point& pos = m_glyphsPositions[size_t(i)];
            const int height = sizes[uint8_t(m_drawText[size_t(i)])].height();
            top = printable ? std::min(top, pos.y) : pos.y;
            // The bottom is the last row covered: y 10 with height 12 gives 21.
            bottom = printable ? std::max(bottom, pos.y + height - 1) : pos.y + height - 1;
            left = printable ? std::min(left, pos.x) : pos.x;
            printable = true;
        }
        // A line without printable bytes takes its place from the line above: one glyph spacing
        // below its bottom, or 0 for the first line.
        if (!printable) {
            top = index == 0 ? 0 : previousBottom + m_font->getGlyphSpacing().height();
            bottom = top + glyphHeight;
            left = 0;
        }
        previousBottom = bottom;
        // The end counts as part of the line, so a cursor after its last byte still belongs to it.
        // The last line serves as fallback if none matches.
        const bool holdsCursor = line.start <= d && d <= line.end;
        if (!holdsCursor && index + 1 < lines.size())
            continue;
        spot.top = top;
        spot.x = left;
        if (printable) {
            // Before a printable byte the cursor stands at that glyph's left edge.
            if (d < count && isPrintable(m_drawText[size_t(d)])) {
                spot.x = m_glyphsPositions[size_t(d)].x;
            } else {
                // At a line end or control byte it stands at the right edge of the nearest
                // printable glyph before it: x 40 and width 8 give 48. If there is none, the
                // line's left is kept.
                for (int i = std::min(d, count) - 1; i >= line.start; --i) {
                    if (isPrintable(m_drawText[size_t(i)])) {
                        spot.x = m_glyphsPositions[size_t(i)].x + sizes[uint8_t(m_drawText[size_t(i)])].width();
                        break;
                    }
                }
            }
        }
        break;
    }
    return spot;
}

void UITextEdit::scrollToCursor(const CursorSpot& spot, const Rect& padding, bool follow)
{
    const int glyphHeight = m_font->getGlyphHeight();
    const int innerWidth = padding.width();
    Point& offset = m_textVirtualOffset;
    // Scrolls just far enough to bring the cursor in. With line top 90, glyph height 14, offset 0
    // and rectangle height 100, the text moves by 4.
    if (follow) {
        if (spot.top < offset.y) {
            offset.y = std::max(0, spot.top);
        } else if (const int over = spot.top + glyphHeight - offset.y - m_rect.height(); over > 0) {
            offset.y += over;
        }
        // The same sideways. If right minus left is 99 and the paddings are 5 and 5, the limit is
        // 89, so a cursor at x 95 scrolls by 6.
        if (spot.x < offset.x) {
            offset.x = std::max(0, spot.x);
        } else if (const int over =
                       spot.x - offset.x - (m_rect.right() - m_rect.left() - m_padding.left - m_padding.right);
                   over > 0) {
            offset.x += over;
        }
        m_cursorInView = true;
        return;
    }
    // Without following, the offset stays and the cursor is only tested for visibility; drawCursor
    // draws nothing when the result is false.
    m_cursorInView = offset.y < spot.top + glyphHeight && spot.top < offset.y + m_rect.height() && offset.x <= spot.x &&
                     spot.x < offset.x + innerWidth;
}

void UITextEdit::update(bool focusCursor, bool silent)
{
    // Without a valid rectangle or a font there is nothing to lay out, and the previous layout
    // stays as it is.
    if (!m_rect.isValid() || !m_font)
        return;
    // Glyph rectangles are about to move, so the cached selection rectangles no longer fit;
    // drawSelf picks this flag up.
    m_glyphsCacheStale = true;
    m_drawText = m_displayedText;
    if (hasEventListener(kTextListeners) && m_textEvents.empty())
        processCodeTags();

    Size textBox;
    m_font->calculateGlyphsPositions(m_drawText, m_textAlign, m_glyphsPositions, &textBox);
    m_textSize = textBox;
    if (hasProp(PropTextVerticalAutoResize | PropTextHorizontalAutoResize)) {
        // The text size plus everything around it: a text 60 wide with paddings 5 and 5 and offset
        // 2 needs 72.
        const int neededWidth = textBox.width() + m_padding.left + m_padding.right + m_textOffset.x;
        const int neededHeight = textBox.height() + m_padding.top + m_padding.bottom + m_textOffset.y;
        // Wrapped text takes its width from the rectangle, so the width must not in turn follow
        // the text.
        const bool horizontal = hasProp(PropTextHorizontalAutoResize) && !hasProp(PropTextWrap);
        const int width = m_rect.width() < 1 || horizontal ? neededWidth : m_rect.width();
        const int height = m_rect.height() < 1 || hasProp(PropTextVerticalAutoResize) ? neededHeight : m_rect.height();
        // The top left corner stays in place. This comes before getPaddingRect so that the steps
        // below use the new size.
        setRect(Rect(m_rect.topLeft(), Size(width, height)));
    }
    // One entry per byte of m_drawText, so the same index works for text and rectangles.
    m_glyphsCoords.resize(m_drawText.size());

    const Rect padding = getPaddingRect();
    const Point previousOffset = m_textVirtualOffset;
    // Text that fits is never scrolled; otherwise text that became shorter could stay pushed out
    // of view.
    if (textBox.width() <= padding.width())
        m_textVirtualOffset.x = 0;
    if (textBox.height() <= padding.height())
        m_textVirtualOffset.y = 0;

    m_cursorInView = false;
    const int count = int(std::min(m_glyphsPositions.size(), m_drawText.size()));
    // Needs the final padding rectangle and the offset corrected above, and must precede
    // placeGlyphs, which uses the resulting offset.
    scrollToCursor(textSpaceCursor(count), padding, focusCursor && m_autoScroll);

    const Size virtualSize = padding.size();
    // The total is at least the visible size: a view of 100 by 20 with text of 60 by 50 gives 100
    // by 50.
    const Size totalSize(std::max(virtualSize.width(), textBox.width()),
                         std::max(virtualSize.height(), textBox.height()));
    // Compared before the new values are stored below; afterwards no difference would be left to
    // find.
    const bool changed =
        m_textVirtualOffset != previousOffset || virtualSize != m_textVirtualSize || totalSize != m_textTotalSize;
    m_textVirtualSize = virtualSize;
    m_textTotalSize = totalSize;

    const Point shift(alignShift(padding.width(), textBox.width(), m_textAlign & Fw::AlignRight,
                                 m_textAlign & Fw::AlignHorizontalCenter),
                      alignShift(padding.height(), textBox.height(), m_textAlign & Fw::AlignBottom,
                                 m_textAlign & Fw::AlignVerticalCenter));
    // The padding rectangle moved by the alignment; the placeholder, the line boxes and the
    // selection all start from it.
    m_textArea = padding.translated(shift);
    placeGlyphs(padding, shift);

    if (hasEventListener(kTextListeners)) {
        std::vector<Rect> rects;
        rects.reserve(m_glyphsCoords.size());
        // Glyphs that are not shown still add their rectangle, so the list index stays the byte
        // index.
        for (const auto& coords : m_glyphsCoords)
            rects.push_back(coords.screen);
        updateRectToWord(rects);
    }
    // Raised only once the layout is complete and the sizes are stored, so a handler that reads
    // them gets the new state.
    if (changed && !silent)
        raiseLuaEvent("onTextAreaUpdate", m_textVirtualOffset, m_textVirtualSize, m_textTotalSize);
    repaint();
}

// One screen and one texture rectangle per displayed byte, both cut to the
// padding rectangle so that nothing needs a clip rectangle when drawn.
void UITextEdit::placeGlyphs(const Rect& padding, const Point& shift)
{
    const Size* sizes = m_font->getGlyphsSize();
    const Point* offsets = m_font->getGlyphsOffset();
    const Rect* textures = m_font->getGlyphsTextureCoords();
    const AtlasRegion* region = m_font->getAtlasRegion();
    const Point& offset = m_textVirtualOffset;
    const size_t count = std::min(m_drawText.size(), m_glyphsPositions.size());
    for (size_t i = 0; i < m_glyphsCoords.size(); ++i) {
        GlyphCoords& coords = m_glyphsCoords[i];
        // Reset first, because every early continue below leaves the entry as it is; drawing and
        // hit testing skip entries whose rectangle is not valid.
        coords = GlyphCoords{};
        const auto glyph = static_cast<uint8_t>(m_drawText[i]);
        if (i >= count || glyph < kFirstPrintable)
            continue;
        // Still in text space, including the alignment shift but not yet the scroll offset.
        const Rect text(m_glyphsPositions[i] + offsets[glyph] + shift, sizes[glyph]);
        // The glyph lies wholly above or to the left of the visible part.
        if (text.bottom() < offset.y || text.right() < offset.x)
            continue;
        Rect texture = textures[glyph];
        Rect screen;
        // A glyph cut at the top starts at the padding edge, and its texture starts lower by the
        // same number of rows: offset 10 and glyph top 6 skip 4 rows.
        if (text.top() < offset.y) {
            screen.setTop(padding.top());
            texture.setTop(texture.top() + offset.y - text.top());
        } else {
            screen.setTop(text.top() - offset.y + padding.top());
        }
        if (text.left() < offset.x) {
            screen.setLeft(padding.left());
            texture.setLeft(texture.left() + offset.x - text.left());
        } else {
            screen.setLeft(text.left() - offset.x + padding.left());
        }
        // Drops glyphs that would start to the right of the padding rectangle or below it.
        if (!padding.contains(screen.topLeft()))
            continue;
        // bottom and right are the uncut screen edges, kept so that the texture can be shortened
        // by exactly what the screen rectangle loses. A right edge of 105 limited to 100 takes 5
        // columns off the texture.
        const int bottom = text.bottom() - offset.y + padding.top();
        const int right = text.right() - offset.x + padding.left();
        screen.setBottom(std::min(bottom, padding.bottom()));
        screen.setRight(std::min(right, padding.right()));
        texture.setBottom(texture.bottom() - (bottom - screen.bottom()));
        texture.setRight(texture.right() - (right - screen.right()));
        // The font's coordinates are relative to its own image; inside an atlas they must be moved
        // to where that image sits.
        if (region)
            texture.translate(region->x, region->y);
        coords.screen = screen;
        coords.texture = texture;
    }
}

void UITextEdit::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    // Runs before the base handler, so whatever that triggers already meets the new layout.
    update(true, false);
    UIWidget::onGeometryChange(oldRect, newRect);
}

void UITextEdit::onTextAreaUpdate(const Point& offset, const Size& virtualSize, const Size& totalSize)
{
    raiseLuaEvent("onTextAreaUpdate", offset, virtualSize, totalSize);
}

void UITextEdit::setTextVirtualOffset(const Point& offset)
{
    m_textVirtualOffset = offset;
    // Passing false keeps the cursor from pulling the view back. Along an axis where the text
    // fits, update sets the offset to 0 again.
    update(false, false);
}

void UITextEdit::wrapText()
{
    if (!m_font)
        return;
    const int width = m_rect.width() - m_padding.right - m_padding.left - m_textOffset.x;
    // Unlike the wrapping in updateDisplayedText, this replaces the text itself, so the line
    // breaks become part of what getText returns.
    setText(m_font->wrapText(getText(), width, m_wrapOptions));
}

// ---- point to position ----------------------------------------------------------------------

// The box of each displayed line as the glyphs of the last layout cover it;
// a line without glyphs gets one glyph height below the line before it.
std::vector<UITextEdit::LineBox> UITextEdit::pointLineBoxes(int count) const
{
    const int glyphHeight = m_font ? m_font->getGlyphHeight() : 0;
    const int spacing = m_font ? m_font->getGlyphSpacing().height() : 0;
    std::vector<LineBox> boxes;
    for (const Line& line : splitLines(m_displayedText)) {
        LineBox box{line.start, line.end, Rect(), false};
        for (int i = line.start; i <= std::min(line.end, count - 1); ++i) {
            const Rect& r = m_glyphsCoords[size_t(i)].screen;
            // Glyphs scrolled out of view have no valid rectangle, so a box covers just the
            // visible part of its line.
            if (!r.isValid())
                continue;
            box.box = box.hasGlyphs ? box.box.united(r) : r;
            box.hasGlyphs = true;
        }
        if (!box.hasGlyphs) {
            const size_t index = boxes.size();
            int top = m_textArea.top() - m_textVirtualOffset.y;
            if (index > 0) {
                const int previousBottom = boxes.back().box.bottom();
                top = previousBottom > 0 ? previousBottom + spacing
                                         : m_textArea.top() - m_textVirtualOffset.y +
                                               int(index - 1) * (glyphHeight + spacing) + spacing;
            }
            // Left and right are equal, and hasGlyphs stays false, so getTextPos sends a click
            // anywhere on such a line to its start.
            box.box.setCoords(m_textArea.left(), top, m_textArea.left(), top + glyphHeight - 1);
        }
        boxes.push_back(box);
    }
    return boxes;
}

int UITextEdit::getTextPos(const Point& point) const
{
    if (m_displayedText.empty())
        return 0;
    const int count = glyphCount();
    const std::vector<LineBox> boxes = pointLineBoxes(count);
    // A point above the first line means the start of the text, and one below the last line means
    // its end, whatever its x.
    if (point.y < boxes.front().box.top())
        return 0;
    if (point.y > boxes.back().box.bottom())
        return textLength();
    size_t index = boxes.size() - 1;
    for (size_t k = 0; k < boxes.size(); ++k) {
        if (point.y >= boxes[k].box.top() && point.y <= boxes[k].box.bottom()) {
            index = k;
            break;
        }
        if (k + 1 < boxes.size() && point.y > boxes[k].box.bottom() && point.y < boxes[k + 1].box.top()) {
            // A point between two lines goes to the nearer one, and a tie goes to the upper. With
            // bottom 20 and next top 24, y 23 picks the lower line and y 22 the upper.
            const bool nearerNext = boxes[k + 1].box.top() - point.y < point.y - boxes[k].box.bottom();
            index = nearerNext ? k + 1 : k;
            break;
        }
    }
    const LineBox& line = boxes[index];
    // Stays at the line start for a click left of the glyphs or on a line without any.
    int displayed = line.start;
    if (line.hasGlyphs && point.x > line.box.left()) {
        if (point.x < line.box.right()) {
            for (int i = line.start; i <= std::min(line.end, count - 1); ++i) {
                const Rect& r = m_glyphsCoords[size_t(i)].screen;
                // Takes the first glyph that reaches past the point, so a click anywhere on a
                // glyph puts the position before it, not after.
                if (r.isValid() && r.right() > point.x) {
                    displayed = i;
                    break;
                }
            }
        } else if (index + 1 == boxes.size()) {
            return textLength();
        } else {
            int last = displayToText(line.start);
            for (int p = last; p <= textLength() && textToDisplay(p) <= line.end; ++p)
                last = p;
            return clampToText(last);
        }
    }
    return clampToText(displayToText(displayed));
}

// ---- drawing ------------------------------------------------------------------------------------

Color UITextEdit::runColorAt(int index) const
{
    const Color* color = nullptr;
    for (const auto& [start, runColor] : m_drawTextColors) {
        // Relies on the runs being in ascending order of start. With runs at 0 and 5, index 4
        // takes the first colour and index 5 the second.
        if (start > index)
            break;
        color = &runColor;
    }
    return color ? *color : m_color;
}

void UITextEdit::drawGlyphs(int count)
{
    // With no glyphs the placeholder takes the place of the text, if it has a font and a visible
    // colour.
    if (count == 0) {
        if (m_placeholderColor != Color::alpha && !m_placeholder.empty() && m_placeholderFont)
            m_placeholderFont->drawText(m_placeholder, m_textArea, m_placeholderColor, m_placeholderAlign);
        return;
    }
    // A transparent text colour hides the whole text, including runs that have a colour of their
    // own.
    if (m_color == Color::alpha)
        return;
    const TexturePtr& texture = m_font->getTexture();
    for (int i = 0; i < count; ++i) {
        const GlyphCoords& coords = m_glyphsCoords[size_t(i)];
        if (coords.screen.isValid() && coords.texture.isValid())
            g_drawPool.addTexturedRect(coords.screen, texture, coords.texture, runColorAt(i));
    }
}

void UITextEdit::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::Foreground)
        return;
    // Drawing order is stacking order: background, border, image and icon come first so that the
    // text lies on top.
    if (m_backgroundColor.aF() > 0.0f)
        drawBackground(m_rect);
    drawBorder(m_rect);
    drawImage(m_rect);
    drawIcon(m_rect);
    if (!m_font || !m_font->getTexture())
        return;
    // Taken and cleared in one step, so later draws reuse the cached selection until the flag is
    // set again.
    const bool stale = std::exchange(m_glyphsCacheStale, false);
    // The texture rectangles contain the position of the atlas region, so another region needs a
    // new layout. It is silent, so no script event is raised while painting, and it leaves the
    // scroll offset to the user.
    if (const AtlasRegion* region = m_font->getAtlasRegion(); region != m_seenAtlasRegion) {
        m_seenAtlasRegion = region;
        update(false, true);
    }
    // Read after the possible update above, which may replace the glyphs.
    const int count = glyphCount();
    drawGlyphs(count);
    if (m_underlineBuffer && m_underlineBuffer->getVertexCount() > 0)
        g_drawPool.addTexturedCoordsBuffer(nullptr, m_underlineBuffer, m_color);
    if (m_selectionEnd > m_selectionStart) {
        const auto [start, end] = clampedSelection();
        // The selection is kept in source positions; the caches need displayed ones within the
        // glyph count.
        const int a = std::clamp(textToDisplay(start), 0, count);
        const int b = std::clamp(textToDisplay(end), 0, count);
        if (stale)
            rebuildSelectionCaches(a, b);
        // The backgrounds cover the glyphs already drawn, so the selected glyphs are drawn again
        // on top in their own colour.
        for (const Rect& rect : m_selectionRects)
            g_drawPool.addFilledRect(rect, m_selectionBackgroundColor);
        for (const GlyphCoords& coords : m_selectionGlyphsCoords)
            g_drawPool.addTexturedRect(coords.screen, m_font->getTexture(), coords.texture, m_selectionColor);
    }
    drawCursor(count);
}

// The selected glyphs and the background behind each selected position.
void UITextEdit::rebuildSelectionCaches(int from, int to)
{
    m_selectionGlyphsCoords.clear();
    m_selectionRects.clear();
    const Size* sizes = m_font->getGlyphsSize();
    const Point* offsets = m_font->getGlyphsOffset();
    const int glyphHeight = m_font->getGlyphHeight();
    const Rect padding = getPaddingRect();
    // The glyph's uncut left edge on screen. The cut rectangles in m_glyphsCoords would give wrong
    // distances for glyphs at the padding edge.
    const auto leftOf = [&](int i) {
        const auto glyph = static_cast<uint8_t>(m_drawText[size_t(i)]);
        return m_glyphsPositions[size_t(i)].x + offsets[glyph].x + m_textArea.left() - m_textVirtualOffset.x;
    };
    const int positions = int(std::min(m_drawText.size(), m_glyphsPositions.size()));
    for (int i = from; i < to && i < positions; ++i) {
        const GlyphCoords& coords = m_glyphsCoords[size_t(i)];
        if (coords.screen.isValid())
            m_selectionGlyphsCoords.push_back(coords);
        const char c = m_drawText[size_t(i)];
        const auto glyph = static_cast<uint8_t>(c);
        const int left = leftOf(i);
        const int top = m_glyphsPositions[size_t(i)].y + m_textArea.top() - m_textVirtualOffset.y;
        int width = 0;
        // Reaching to the next glyph on the same line includes the spacing, so the background has
        // no gaps: left 20 and next left 29 give a width of 9.
        if (i + 1 < positions && m_glyphsPositions[size_t(i + 1)].y == m_glyphsPositions[size_t(i)].y &&
            leftOf(i + 1) != left) {
            width = leftOf(i + 1) - left;
        } else if (c == '\n') {
            // A selected line break gets a narrow block so that it can be seen: a glyph height of
            // 16 gives 4.
            width = glyphHeight / 4;
        } else if (isPrintable(c)) {
            // The last glyph of a line has no neighbour to measure to, so its own size is used,
            // widened if the visible glyph reaches further.
            width = sizes[glyph].width() + offsets[glyph].x;
            if (coords.screen.isValid())
                width = std::max(width, coords.screen.right() - left);
            if (c == ' ')
                width = std::max(width, glyphHeight / 4);
        }
        if (width <= 0)
            continue;
        // Computed from uncut positions, so it must be cut to the padding rectangle here; a part
        // scrolled out of view is dropped.
        const Rect rect = Rect(left, top, width, glyphHeight).intersection(padding);
        if (rect.isValid())
            m_selectionRects.push_back(rect);
    }
}

// The boxes the cursor stands in: glyph tops without their drawing offset, so
// that the cursor spans the line's full glyph height.
std::vector<UITextEdit::LineBox> UITextEdit::cursorLineBoxes(int count) const
{
    const Point* offsets = m_font->getGlyphsOffset();
    const int glyphHeight = m_font->getGlyphHeight();
    const int spacing = m_font->getGlyphSpacing().height();
    std::vector<LineBox> boxes;
    for (const Line& line : splitLines(m_displayedText)) {
        LineBox box{line.start, line.end, Rect(), false};
        int top = 0, bottom = 0, left = 0, right = 0;
        for (int i = line.start; i < std::min(line.end, count); ++i) {
            const Rect& r = m_glyphsCoords[size_t(i)].screen;
            if (!r.isValid())
                continue;
            // The screen top includes the glyph's drawing offset, which differs between glyphs: a
            // top of 13 with offset 3 gives a line top of 10.
            const int glyphTop = r.top() - offsets[uint8_t(m_displayedText[size_t(i)])].y;
            top = box.hasGlyphs ? std::min(top, glyphTop) : glyphTop;
            bottom = box.hasGlyphs ? std::max(bottom, glyphTop + glyphHeight) : glyphTop + glyphHeight;
            left = box.hasGlyphs ? std::min(left, r.left()) : r.left();
            right = box.hasGlyphs ? std::max(right, r.right()) : r.right();
            box.hasGlyphs = true;
        }
        if (box.hasGlyphs)
            box.box.setCoords(left, top, right, bottom);
        boxes.push_back(box);
    }
    const int edge = m_rect.left() + m_padding.left;
    // A second pass, because a line without glyphs takes its place from its neighbours. Going
    // upwards in order means the box before it is already set.
    for (size_t k = 0; k < boxes.size(); ++k) {
        LineBox& box = boxes[k];
        if (box.hasGlyphs)
            continue;
        int top = m_textArea.top();
        if (k == 0) {
            const auto later =
                std::find_if(boxes.begin() + 1, boxes.end(), [](const LineBox& b) { return b.hasGlyphs; });
            if (later != boxes.end())
                top = later->box.top() - spacing - glyphHeight;
        } else {
            // One spacing below the line before: bottom 30 and spacing 2 give 32.
            top = boxes[k - 1].box.bottom() + spacing;
        }
        box.box.setCoords(edge, top, edge, top + glyphHeight);
    }
    return boxes;
}

void UITextEdit::drawCursor(int count)
{
    // A cursor that is not shown returns before asking for a repaint, so an edit that is disabled,
    // inactive or scrolled away causes no blink frames.
    if (!hasProp(PropEnabled) || !m_cursorVisible || !m_cursorInView || !hasState(Fw::StateActive))
        return;
    const int64_t elapsed = g_clock.millis() - m_cursorBlinkStart;
    if (elapsed > kBlinkVisibleMillis) {
        // The cycle is over: the start is reset and a repaint requested at once, and that next
        // frame draws the cursor. This frame still goes without it.
        if (elapsed >= kBlinkCycleMillis) {
            m_cursorBlinkStart = g_clock.millis();
            scheduleBlinkRepaint(0);
        } else {
            // In the hidden phase the next repaint is due when the rest of the cycle has passed.
            scheduleBlinkRepaint(kBlinkCycleMillis - elapsed);
        }
        return;
    }
    // The extra millisecond is needed because the cursor still shows at exactly
    // kBlinkVisibleMillis; a repaint at that moment would not hide it.
    scheduleBlinkRepaint(kBlinkVisibleMillis + 1 - elapsed);
    const int d = std::clamp(textToDisplay(std::min(m_cursorPos, textLength())), 0, count);
    const std::vector<LineBox> boxes = cursorLineBoxes(count);
    // The last line is the fallback; otherwise the first line that holds the position wins, its
    // end included.
    const LineBox* line = &boxes.back();
    for (const LineBox& box : boxes) {
        if (box.start <= d && d <= box.end) {
            line = &box;
            break;
        }
    }
    // The cursor prefers the left edge of the glyph at its position, then the right edge of the
    // one before, as at the end of the text, and last the left edge of the line.
    int x = line->box.left();
    if (d < count && m_glyphsCoords[size_t(d)].screen.isValid())
        x = m_glyphsCoords[size_t(d)].screen.left();
    else if (d > 0 && d <= count && m_glyphsCoords[size_t(d - 1)].screen.isValid())
        x = m_glyphsCoords[size_t(d - 1)].screen.right();
    // Both ends count as inside, so the cursor keeps the selection colour at either edge of the
    // selection.
    const bool inSelection = hasSelection() && m_selectionStart <= m_cursorPos && m_cursorPos <= m_selectionEnd;
    g_drawPool.addFilledRect(Rect(x, line->box.top(), 1, m_font->getGlyphHeight()),
                             inSelection ? m_selectionColor : m_color);
}

bool UITextEdit::isBlinkRepaintPending() const
{
    // An empty pointer, a finished event and a cancelled one all leave room for a new request.
    return m_blinkRepaint && !m_blinkRepaint->isExecuted() && !m_blinkRepaint->isCanceled();
}

// A frame is drawn only when something repaints; the cursor asks for the
// frame that shows its next phase. One pending request at a time.
void UITextEdit::scheduleBlinkRepaint(int64_t delay)
{
    // Repaints from other causes come through here too; without this test each of them would add
    // one more scheduled event.
    if (isBlinkRepaintPending())
        return;
    // The callback captures nothing from the edit, so it can still run after the edit is gone.
    m_blinkRepaint = g_dispatcher.scheduleEvent([] { g_drawPool.repaint(DrawPoolType::Foreground); }, int(delay));
}
