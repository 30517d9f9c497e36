// The text edit's model: cursor, selection and anchor, word boundaries, the
// insertion and deletion rules, the clipboard, hidden mode and style keys.

#include "ui/ui_text_edit.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "core/app/scheduled_event.h"
#include "core/base/clock.h"
#include "core/cvml/cvml_node.h"
#include "graphics/platform_window.h"
#include "graphics/text/bitmap_font.h"
#include "graphics/text/font_manager.h"
#include "ui/ui_keywords.h"

namespace {

// A tab therefore counts as four bytes against the maximum length.
constexpr std::string_view kTabSpaces = "    ";

enum class ByteClass { Space, Word, Other };

// The cast matters because std::isspace and std::isalnum are undefined for negative values, which
// a plain char may hold. Bytes from 128 that are not white space count as word bytes, so the bytes
// of a multi-byte letter do not break a word apart.
ByteClass classOf(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (std::isspace(byte))
        return ByteClass::Space;
    if (std::isalnum(byte) || c == '_' || byte >= 128)
        return ByteClass::Word;
    return ByteClass::Other;
}

// What typed or pasted text becomes before it is inserted: cut at a zero
// byte, line breaks flattened in a single-line edit, carriage returns
// dropped and tabs widened.
std::string normalizedInsertion(std::string_view text, bool multiline)
{
    // Without a zero byte find returns npos and the whole text is kept.
    text = text.substr(0, text.find('\0'));
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        // Dropping the carriage return first makes "a\r\nb" a single "a b" in a single-line edit,
        // and "a\nb" in a multi-line one.
        if (c == '\r')
            continue;
        if (c == '\n' && !multiline)
            result += ' ';
        else if (c == '\t')
            result += kTabSpaces;
        else
            result += c;
    }
    return result;
}

} // namespace

UITextEdit::UITextEdit() : m_cursorBlinkStart(g_clock.millis())
{
    m_textAlign = Fw::AlignTopLeft;
    m_fontScale = 1.0f;
    m_placeholderFont = g_fonts.getDefaultFont();
}

UITextEdit::~UITextEdit()
{
    // The waiting repaint must not outlive the edit it was scheduled for.
    if (m_blinkRepaint)
        m_blinkRepaint->cancel();
}

void UITextEdit::onTextChange(std::string_view text, std::string_view oldText)
{
    UIWidget::onTextChange(text, oldText);
}

// ---- cursor -------------------------------------------------------------------------

void UITextEdit::setCursorPosEx(int pos, bool keepPreferredX, bool focusCursor)
{
    // Any negative position means the end of the text. It is resolved before the comparison below,
    // so -1 with the cursor already at the end does nothing.
    if (pos < 0)
        pos = textLength();
    if (pos == m_cursorPos)
        return;
    m_cursorPos = std::min(pos, textLength());
    // A move to a chosen position ends a run of vertical moves; the next one measures its x
    // afresh.
    if (!keepPreferredX)
        m_preferredCursorX = -1;
    update(focusCursor, false);
}

// Moves by one byte. At either end the clamp leaves the cursor in place, but the blink still
// restarts and the display is still updated.
void UITextEdit::moveCursorHorizontally(bool right)
{
    m_preferredCursorX = -1;
    m_cursorPos = clampToText(m_cursorPos + (right ? 1 : -1));
    blinkCursor();
    update(true, false);
}

// Restarts the blink cycle from the current time, so the cursor's phase is counted from the latest
// move.
void UITextEdit::blinkCursor()
{
    m_cursorBlinkStart = g_clock.millis();
    repaint();
}

// An empty map means that text and display match one to one, so the position is returned
// unchanged. Otherwise a position beyond the map takes its last entry, and a negative one its
// first.
int UITextEdit::textToDisplay(int pos) const
{
    if (m_textToDisplay.empty())
        return pos;
    return m_textToDisplay[size_t(clampToText(std::min(pos, int(m_textToDisplay.size()) - 1)))];
}

// The reverse of textToDisplay. The result is clamped to the text because the map may have been
// built for a longer one.
int UITextEdit::displayToText(int pos) const
{
    if (m_displayToText.empty())
        return std::min(pos, textLength());
    pos = std::clamp(pos, 0, int(m_displayToText.size()) - 1);
    return clampToText(m_displayToText[size_t(pos)]);
}

// The glyph list and the displayed text can differ in length; indexes below the smaller size are
// valid in both.
int UITextEdit::glyphCount() const
{
    return int(std::min(m_glyphsCoords.size(), m_displayedText.size()));
}

// Returns at least one line, even for an empty text, so callers may use size() - 1. A closing line
// break yields an empty last line: "ab\n" gives [0,2] and [3,3].
std::vector<UITextEdit::Line> UITextEdit::splitLines(std::string_view text)
{
    std::vector<Line> lines;
    int start = 0;
    for (int i = 0; i < int(text.size()); ++i) {
        if (text[size_t(i)] == '\n') {
            lines.push_back({start, i});
            start = i + 1;
        }
    }
    lines.push_back({start, int(text.size())});
    return lines;
}

// The x the cursor keeps while it moves between lines: the left edge of the
// glyph after it, else the right edge of the glyph before it.
int UITextEdit::preferredXFor(int d, int count) const
{
    if (d < count && m_glyphsCoords[size_t(d)].screen.isValid())
        return m_glyphsCoords[size_t(d)].screen.left();
    if (d > 0 && d <= count && m_glyphsCoords[size_t(d - 1)].screen.isValid())
        return m_glyphsCoords[size_t(d - 1)].screen.right();
    // Without a usable glyph on either side, as in an empty text, the x is the left padding edge.
    return getRect().left() + getPaddingLeft();
}

// The displayed position in the target line nearest the preferred x; the
// position after the line's last glyph is never chosen.
int UITextEdit::verticalTarget(const std::vector<Line>& lines, size_t lineIndex, int count) const
{
    // Candidate 0 is the left edge of the line and candidate i the right edge of its glyph i - 1,
    // so a candidate's index is the cursor's offset from the line start. With edges 0, 9, 19 and
    // 29, a preferred x of 22 is nearest to 19 and gives offset 2. An x of 28 is nearest to 29,
    // the last candidate, and is pulled back to offset 2 as well.
    const Line& line = lines[lineIndex];
    std::vector<int> candidates;
    const int last = std::min(line.end, count);
    int left = 0;
    bool any = false;
    for (int i = line.start; i < last; ++i) {
        const Rect& r = m_glyphsCoords[size_t(i)].screen;
        if (!r.isValid())
            continue;
        left = any ? std::min(left, r.left()) : r.left();
        any = true;
    }
    // An empty line, or one whose glyphs all have invalid rectangles, offers only its start.
    if (!any)
        return line.start;
    candidates.push_back(left);
    for (int i = line.start; i < last; ++i) {
        if (m_glyphsCoords[size_t(i)].screen.isValid())
            candidates.push_back(m_glyphsCoords[size_t(i)].screen.right());
    }
    const int k = int(candidates.size());
    int index = 0;
    // At or beyond the right end of the line no search is needed. There are at least two
    // candidates here, so k - 2 is not negative; a line with one glyph gives offset 0.
    if (m_preferredCursorX >= candidates.back()) {
        index = std::max(0, k - 2);
    } else {
        int best = std::abs(candidates[0] - m_preferredCursorX);
        for (int i = 0; i < k; ++i) {
            const int distance = std::abs(candidates[size_t(i)] - m_preferredCursorX);
            if (distance < best) {
                best = distance;
                index = i;
            }
            // The edges are taken to grow from left to right, so candidates after the first one
            // past the preferred x are only farther away.
            if (candidates[size_t(i)] > m_preferredCursorX)
                break;
        }
        if (index == k - 1)
            index = std::max(0, k - 2);
    }
    return line.start + index;
}

// Works in displayed positions, so that wrapped lines count as lines, and converts the result back
// to a text position. The cursor is assigned directly rather than through setCursorPos, which
// would forget the preferred x.
void UITextEdit::moveCursorVertically(bool up)
{
    const int count = glyphCount();
    const int d = std::clamp(textToDisplay(m_cursorPos), 0, count);
    // Measured only at the first of a run of vertical moves. Passing through a short line
    // therefore does not lose the column the run started from.
    if (m_preferredCursorX == -1)
        m_preferredCursorX = preferredXFor(d, count);
    const std::vector<Line> lines = splitLines(m_displayedText);
    size_t current = lines.size() - 1;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The end is inclusive: a cursor on a line break belongs to the line that the break
        // closes.
        if (lines[i].start <= d && d <= lines[i].end) {
            current = i;
            break;
        }
    }
    // There is no line to go to: up from the first line jumps to the text start, down from the
    // last one to the text end.
    if ((up && current == 0) || (!up && current + 1 == lines.size())) {
        const int edge = up ? 0 : textLength();
        if (m_cursorPos != edge) {
            m_cursorPos = edge;
            update(true, false);
        }
        return;
    }
    const int target = verticalTarget(lines, up ? current - 1 : current + 1, count);
    const int next = displayToText(std::min(target, count));
    if (next != m_cursorPos) {
        m_cursorPos = next;
        update(true, false);
    }
}

// Home and End without Ctrl: the ends of the displayed line the cursor is on.
int UITextEdit::lineStartTarget() const
{
    const int n = int(m_displayedText.size());
    const int d = std::clamp(textToDisplay(m_cursorPos), 0, n);
    // The search starts one before the cursor because a line break at the cursor closes the
    // current line. In "ab\ncd", position 4 finds the break at 2 and the line starts at 3, while
    // position 2 finds none and the line starts at 0. Position 0 is handled apart, as d - 1 would
    // be negative.
    const size_t newline = d == 0 ? std::string::npos : m_displayedText.rfind('\n', size_t(d - 1));
    const int start = newline == std::string::npos ? 0 : int(newline) + 1;
    return displayToText(start);
}

int UITextEdit::lineEndTarget() const
{
    const int n = int(m_displayedText.size());
    const int d = std::clamp(textToDisplay(m_cursorPos), 0, n);
    const size_t before = d == 0 ? std::string::npos : m_displayedText.rfind('\n', size_t(d - 1));
    const int start = before == std::string::npos ? 0 : int(before) + 1;
    const size_t after = m_displayedText.find('\n', size_t(d));
    const int end = after == std::string::npos ? n : int(after);
    const int from = displayToText(start);
    const int to = displayToText(end);
    // Walks the text positions of the line and keeps the last one that is shown no later than the
    // line's end. Taking displayToText(end) alone could give a position that is displayed beyond
    // it.
    int target = from;
    for (int p = from; p <= to; ++p) {
        if (textToDisplay(p) > end)
            break;
        target = p;
    }
    return target;
}

// ---- selection ---------------------------------------------------------------------------

void UITextEdit::setSelection(int start, int end)
{
    if (start == m_selectionStart && end == m_selectionEnd)
        return;
    // Ordered before -1 is read as the text end, so -1 keeps that meaning
    // only when it is still the end after ordering: (5, -1) selects 0..5.
    if (start > end)
        std::swap(start, end);
    // With (-1, -1) nothing is swapped, so the end becomes the text length and the start is
    // clamped to 0: the whole text is selected.
    if (end == -1)
        end = textLength();
    m_selectionStart = clampToText(start);
    m_selectionEnd = clampToText(end);
    // The cached glyphs depend on the selection, so they have to be rebuilt even though the text
    // is the same.
    m_glyphsCacheStale = true;
    repaint();
}

void UITextEdit::selectAll()
{
    // With the anchor at 0, a later extendSelectionTo keeps the text start fixed and moves the
    // other end.
    m_selectionAnchor = 0;
    setCursorPos(textLength(), true);
    setSelection(0, textLength());
}

// heldCursor is the cursor before the move and becomes the fixed end when a selection begins.
// Later calls keep that anchor, so a selection can turn around it: from anchor 4, extending to 7
// selects 4..7, and then to 2 selects 2..4.
void UITextEdit::extendSelectionTo(int heldCursor, int pos)
{
    if (!hasSelection())
        m_selectionAnchor = heldCursor;
    setSelection(m_selectionAnchor, pos);
}

// The selection as it applies to the current text (a non-selectable edit
// may keep one from a longer text).
std::pair<int, int> UITextEdit::clampedSelection() const
{
    int start = clampToText(m_selectionStart);
    int end = clampToText(m_selectionEnd);
    if (start > end)
        std::swap(start, end);
    return {start, end};
}

std::string UITextEdit::getSelection() const
{
    if (!hasSelection())
        return {};
    // The bounds are clamped first because substr throws when its start lies beyond the text.
    const auto [start, end] = clampedSelection();
    return getText().substr(size_t(start), size_t(end - start));
}

int UITextEdit::byteClass(char c)
{
    return int(classOf(c));
}

// Returns a boundary without moving the cursor. Forward skips the run under the cursor and the
// white space after it; backward skips white space first and then one run. In "foo  bar", forward
// from 0 gives 5, and backward from 5 gives 0.
int UITextEdit::getWordBoundary(bool forward) const
{
    const int length = textLength();
    // Hidden text is treated as one piece, so the jumps do not show where its words begin.
    if (m_textHidden)
        return forward ? length : 0;
    const std::string& text = getText();
    int i = clampToText(m_cursorPos);
    if (forward) {
        if (i < length) {
            const ByteClass run = classOf(text[size_t(i)]);
            while (i < length && classOf(text[size_t(i)]) == run)
                ++i;
            // When the cursor started on white space, the loop above has already passed it and
            // this one does nothing.
            while (i < length && classOf(text[size_t(i)]) == ByteClass::Space)
                ++i;
        }
        return i;
    }
    while (i > 0 && classOf(text[size_t(i - 1)]) == ByteClass::Space)
        --i;
    if (i == 0)
        return 0;
    // White space is already skipped, so the byte before i is a word byte or another visible one,
    // and the run ends where that changes. In "a, b", backward from 3 passes the space and the
    // comma and stops at 1.
    const bool word = classOf(text[size_t(i - 1)]) == ByteClass::Word;
    while (i > 0) {
        const ByteClass c = classOf(text[size_t(i - 1)]);
        if (c == ByteClass::Space || (c == ByteClass::Word) != word)
            break;
        --i;
    }
    return i;
}

// ---- editing ------------------------------------------------------------------------------

void UITextEdit::deleteSelection()
{
    if (!hasSelection())
        return;
    // Read before clearSelection, which sets both ends to 0.
    const auto [start, end] = clampedSelection();
    std::string text = getText();
    text.erase(size_t(start), size_t(end - start));
    // The start of the selection is a valid position both in the old text and in the shortened
    // one, so the cursor can be moved before the text is replaced.
    setCursorPos(start, true);
    clearSelection();
    setText(text);
}

// Removes one byte and ignores the selection; del is the entry point that takes the selection into
// account. A backward removal at position 0 leaves the text as it is.
void UITextEdit::removeCharacter(bool right)
{
    if (getText().empty())
        return;
    std::string text = getText();
    if (m_cursorPos >= textLength()) {
        // Nothing lies after the end: only a backward removal takes a byte.
        if (right) {
            setText(text);
            return;
        }
        // Computed from the text length rather than by decrementing, so a cursor that lies beyond
        // the text also ends on the last byte.
        m_cursorPos = textLength() - 1;
        text.erase(size_t(m_cursorPos), 1);
    } else if (right) {
        text.erase(size_t(m_cursorPos), 1);
    } else if (m_cursorPos > 0) {
        --m_cursorPos;
        text.erase(size_t(m_cursorPos), 1);
    }
    setText(text);
}

// A selection is removed whole, whatever the direction.
void UITextEdit::del(bool right)
{
    if (hasSelection())
        deleteSelection();
    else
        removeCharacter(right);
}

// Checks the insertion against the limits as the text will be once the
// selection is replaced; only an accepted insertion touches the text.
bool UITextEdit::insertAtCursor(std::string insertion)
{
    // An insertion with nothing left after normalization must not delete the selection.
    if (insertion.empty())
        return false;
    const auto [start, end] = hasSelection() ? clampedSelection() : std::pair{0, 0};
    // With a limit of 10, a text of 8 bytes and 3 of them selected, 5 remain: an insertion of 5
    // bytes fits and one of 6 is refused whole, not shortened. A limit of 0 means none.
    const size_t remaining = getText().size() - size_t(end - start);
    if (m_maxLength != 0 && remaining + insertion.size() > m_maxLength)
        return false;
    // One byte outside the valid set refuses the whole insertion. Tabs are already spaces when
    // they come from appendText, so a pasted tab needs the space to be valid.
    if (!m_validCharacters.empty() && insertion.find_first_not_of(m_validCharacters) != std::string::npos)
        return false;
    deleteSelection();
    std::string text = getText();
    // Read after deleteSelection, which has moved the cursor to the start of the removed part.
    const int at = clampToText(m_cursorPos);
    text.insert(size_t(at), insertion);
    // Set before setText, so that code run by the text change finds the cursor behind the
    // insertion.
    m_cursorPos = at + int(insertion.size());
    setText(text);
    return true;
}

void UITextEdit::appendText(std::string_view text)
{
    insertAtCursor(normalizedInsertion(text, m_multiline));
}

// Unlike appendText, this drops a line break in a single-line edit instead of turning it into a
// space, and keeps a tab as one byte.
void UITextEdit::appendCharacter(char c)
{
    if ((c == '\n' && !m_multiline) || c == '\r')
        return;
    insertAtCursor(std::string(1, c));
}

void UITextEdit::paste(std::string_view text)
{
    appendText(text);
}

// Hidden text never reaches the clipboard.
std::string UITextEdit::copy()
{
    if (m_textHidden || !hasSelection())
        return {};
    std::string selection = getSelection();
    g_window.setClipboardText(selection);
    return selection;
}

std::string UITextEdit::cut()
{
    // The copy comes first, because del removes the selection it reads.
    std::string result = copy();
    del(false);
    return result;
}

// ---- properties ----------------------------------------------------------------------------

void UITextEdit::setTextHidden(bool hidden)
{
    if (hidden == m_textHidden)
        return;
    m_textHidden = hidden;
    // The shown text changes as a new text does.
    updateText();
}

void UITextEdit::setPlaceholderFont(std::string_view name)
{
    m_placeholderFont = g_fonts.getFont(name);
}

// ---- style keys ----------------------------------------------------------------------------

void UITextEdit::onStyleApply(std::string_view styleName, const CVMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    // Applying the base style may leave the widget destroyed; no further key is read then.
    if (isDestroyed())
        return;
    // Text edits are never drawn scaled.
    m_fontScale = 1.0f;
    readStyleKeys(styleNode, [this](const CVMLNodePtr& node) {
        for (const auto& key : node->children()) {
            // Reset for each key, so that every key is handled at scale 1 even if an earlier one
            // changed the scale.
            m_fontScale = 1.0f;
            readStyleKey(key);
        }
    });
    constexpr uint32_t kVertical = Fw::AlignTop | Fw::AlignBottom | Fw::AlignVerticalCenter;
    if (m_multiline && (m_textAlign & (Fw::AlignBottom | Fw::AlignVerticalCenter)) != 0) {
        // A multi-line edit grows downwards from its first line.
        m_textAlign = Fw::AlignmentFlag((m_textAlign & ~kVertical) | Fw::AlignTop);
        // The selection is saved around updateText and written back directly, so the change of
        // alignment alone does not alter it.
        const int start = m_selectionStart;
        const int end = m_selectionEnd;
        updateText();
        m_selectionStart = start;
        m_selectionEnd = end;
    }
}

// Keys take effect in the order they are read and unknown tags are ignored. The order matters for
// selection, which is clamped to the text present at that moment: before the text key of an empty
// edit, a selection of 0 and 5 becomes 0..0.
void UITextEdit::readStyleKey(const CVMLNodePtr& node)
{
    const std::string& tag = node->tag();
    if (tag == "text") {
        setText(node->value<std::string>());
        setCursorPos(textLength(), true);
    } else if (tag == "text-hidden") {
        setTextHidden(node->value<bool>());
    } else if (tag == "shift-navigation") {
        setShiftNavigation(node->value<bool>());
    } else if (tag == "multiline") {
        setMultiline(node->value<bool>());
    } else if (tag == "max-length") {
        setMaxLength(uint32_t(node->value<int>()));
    } else if (tag == "editable") {
        setEditable(node->value<bool>());
    } else if (tag == "selectable") {
        setSelectable(node->value<bool>());
    } else if (tag == "selection-color") {
        setSelectionColor(node->value<Color>());
    } else if (tag == "selection-background-color") {
        setSelectionBackgroundColor(node->value<Color>());
    } else if (tag == "selection") {
        // x is the start and y the end, with the ordering and the meaning of -1 that setSelection
        // gives them.
        const Point selection = node->value<Point>();
        setSelection(selection.x, selection.y);
    } else if (tag == "cursor-visible") {
        setCursorVisible(node->value<bool>());
    } else if (tag == "change-cursor-image") {
        setChangeCursorImage(node->value<bool>());
    } else if (tag == "auto-scroll") {
        setAutoScroll(node->value<bool>());
    } else if (tag == "placeholder") {
        setPlaceholder(node->value<std::string>());
    } else if (tag == "placeholder-color") {
        setPlaceholderColor(node->value<Color>());
    } else if (tag == "placeholder-align") {
        setPlaceholderAlign(Fw::translateAlignment(node->value<std::string>()));
    } else if (tag == "placeholder-font") {
        setPlaceholderFont(node->value<std::string>());
    }
}
