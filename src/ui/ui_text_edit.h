/*
 * Declares a text-entry widget in which an edit builds a new string, places the cursor and hands
 * the string to the base widget's setText. Insertions pass one check of length and valid
 * characters before the selection is replaced. Cursor moves and drawing work on the displayed text
 * and its glyph rectangles, and two maps lead from there back to byte positions. Cursor, selection
 * and anchor are shared by all of these, so code that changes one must keep the others within the
 * text or rely on the clamping helpers.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/ui_widget.h"

class ScheduledEvent;
class UITextEdit;
using UITextEditPtr = std::shared_ptr<UITextEdit>;

// The text-entry widget. The widget text is the content; on top of it come a
// cursor, a selection with an anchor, insertion rules (valid characters,
// maximum length, line breaks and tabs), the clipboard, a hidden (password)
// mode, a placeholder and a scrolled, optionally wrapped display.
//
// Positions are byte indexes into the text. The displayed text is the text as
// shown (stars in hidden mode, line breaks of the wrapping); two maps translate
// positions between the two.
//
// Model and editing: ui_text_edit.cpp; layout, scrolling and drawing:
// ui_text_edit_layout.cpp; key, mouse and focus handlers: ui_text_edit_input.cpp.
class UITextEdit : public UIWidget
{
public:
    // One glyph of the displayed text: where it lands on screen and which part
    // of the font texture it shows. An invalid screen rectangle is not drawn.
    struct GlyphCoords
    {
        Rect screen;
        Rect texture;
    };

    // The visible part is half of the cycle below, so the shown and hidden phases are equally
    // long.
    static constexpr int64_t kBlinkVisibleMillis = 333;
    static constexpr int64_t kBlinkCycleMillis = 666;

    UITextEdit();
    ~UITextEdit() override;

    // ---- drawing and widget hooks -------------------------------------------------
    void drawSelf(DrawPoolType drawPane) override;
    void onStyleApply(std::string_view styleName, const CVMLNodePtr& styleNode) override;
    void onGeometryChange(const Rect& oldRect, const Rect& newRect) override;
    void onFocusChange(bool focused, Fw::FocusReason reason) override;
    void onHoverChange(bool hovered) override;
    bool onKeyText(std::string_view keyText) override;
    bool onKeyDown(uint8_t keyCode, int keyboardModifiers) override;
    bool onKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks) override;
    bool onMousePress(const Point& mousePos, uint8_t button) override;
    bool onMouseRelease(const Point& mousePos, uint8_t button) override;
    bool onMouseMove(const Point& mousePos, const Point& mouseMoved) override;
    bool onDoubleClick(const Point& mousePos) override;
    // Also called without a new text: when hidden mode changes, and when a style moves a
    // multi-line edit to top alignment.
    void updateText() override;
    bool isTextEdit() override { return true; }
    void onTextChange(std::string_view text, std::string_view oldText) override;
    virtual void onTextAreaUpdate(const Point& offset, const Size& virtualSize, const Size& totalSize);

    // ---- cursor and selection --------------------------------------------------------
    void setCursorPos(int pos, bool focusCursor = true) { setCursorPosEx(pos, false, focusCursor); }
    // A negative pos means the text end and a larger one is clamped to it. keepPreferredX leaves
    // the column of a run of vertical moves in place; setCursorPos always gives it up.
    void setCursorPosEx(int pos, bool keepPreferredX, bool focusCursor);
    void moveCursorHorizontally(bool right);
    void moveCursorVertically(bool up);
    // Accepts the ends in either order and clamps both to the text. The cursor and the anchor stay
    // where they are.
    void setSelection(int start, int end);
    // An empty range at 0 stands for no selection; the cursor does not move.
    void clearSelection() { setSelection(0, 0); }
    void selectAll();
    // Equal ends count as no selection, wherever they lie.
    bool hasSelection() const { return m_selectionEnd > m_selectionStart; }
    std::string getSelection() const;
    int getSelectionStart() const { return m_selectionStart; }
    int getSelectionEnd() const { return m_selectionEnd; }
    int getCursorPos() const { return m_cursorPos; }
    int getSelectionAnchor() const { return m_selectionAnchor; }
    // Only computes a position from the cursor; the caller moves the cursor or extends the
    // selection.
    int getWordBoundary(bool forward) const;
    void blinkCursor();

    // ---- editing -------------------------------------------------------------------------
    void appendText(std::string_view text);
    // Inserts at the cursor, not at the end of the text, and replaces a selection if there is one.
    void appendCharacter(char c);
    void removeCharacter(bool right);
    // Removes the selection if there is one, else one byte after the cursor (right) or before it.
    void del(bool right);
    void deleteSelection();
    // Inserts the text it is given; it does not read the clipboard itself.
    void paste(std::string_view text);
    // Returns what was put on the clipboard, or an empty string when the text is hidden or nothing
    // is selected. In those cases the clipboard keeps its content.
    std::string copy();
    std::string cut();

    // ---- properties ------------------------------------------------------------------------
    void setValidCharacters(std::string_view validCharacters) { m_validCharacters = validCharacters; }
    // Counted in bytes, with 0 for no limit. It is checked only when text is inserted: a longer
    // text already present is not cut, but refuses insertions that would leave it over the limit.
    void setMaxLength(uint32_t maxLength) { m_maxLength = maxLength; }
    uint32_t getMaxLength() const { return m_maxLength; }
    // A change rebuilds the shown text at once. Hidden mode also makes word jumps go to the ends
    // of the text and keeps copy from returning anything.
    void setTextHidden(bool hidden);
    bool isTextHidden() const { return m_textHidden; }
    void setShiftNavigation(bool enable) { m_shiftNavigation = enable; }
    bool isShiftNavigation() const { return m_shiftNavigation; }
    // Applies to later insertions; line breaks already in the text stay. The move to top alignment
    // is made when a style is applied, not here.
    void setMultiline(bool enable) { m_multiline = enable; }
    bool isMultiline() const { return m_multiline; }
    // Only stores the flag. The editing methods, such as appendText and del, do not consult it, so
    // code can still change the text of an edit that is not editable.
    void setEditable(bool editable) { m_editable = editable; }
    bool isEditable() const { return m_editable; }
    // Only stores the flag; setSelection and selectAll work whatever its value.
    void setSelectable(bool selectable) { m_selectable = selectable; }
    bool isSelectable() const { return m_selectable; }
    void setCursorVisible(bool visible) { m_cursorVisible = visible; }
    bool isCursorVisible() const { return m_cursorVisible; }
    void setChangeCursorImage(bool enable) { m_changeCursorImage = enable; }
    bool isChangingCursorImage() const { return m_changeCursorImage; }
    void setAutoScroll(bool enable) { m_autoScroll = enable; }
    bool isAutoScroll() const { return m_autoScroll; }
    bool isCursorInView() const { return m_cursorInView; }
    void setSelectionColor(const Color& color) { m_selectionColor = color; }
    const Color& getSelectionColor() const { return m_selectionColor; }
    void setSelectionBackgroundColor(const Color& color) { m_selectionBackgroundColor = color; }
    const Color& getSelectionBackgroundColor() const { return m_selectionBackgroundColor; }
    void setPlaceholder(std::string_view placeholder) { m_placeholder = placeholder; }
    const std::string& getPlaceholder() const { return m_placeholder; }
    void setPlaceholderColor(const Color& color) { m_placeholderColor = color; }
    const Color& getPlaceholderColor() const { return m_placeholderColor; }
    void setPlaceholderAlign(Fw::AlignmentFlag align) { m_placeholderAlign = align; }
    Fw::AlignmentFlag getPlaceholderAlign() const { return m_placeholderAlign; }
    void setPlaceholderFont(std::string_view name);
    const std::shared_ptr<BitmapFont>& getPlaceholderFont() const { return m_placeholderFont; }
    std::string getDisplayedText() const { return m_displayedText; }
    int64_t getCursorBlinkStart() const { return m_cursorBlinkStart; }
    // Whether a repaint for the cursor's next blink phase is waiting.
    bool isBlinkRepaintPending() const;

    // ---- layout and scrolling (ui_text_edit_layout.cpp) ----------------------------------
    void updateDisplayedText();
    void update(bool focusCursor = false, bool silent = false);
    void wrapText();
    int getTextPos(const Point& point) const;
    void setTextVirtualOffset(const Point& offset);
    const Point& getTextVirtualOffset() const { return m_textVirtualOffset; }
    const Size& getTextVirtualSize() const { return m_textVirtualSize; }
    const Size& getTextTotalSize() const { return m_textTotalSize; }
    const Rect& getTextArea() const { return m_textArea; }
    // Either map may be empty, which means that positions are the same in the text and in the
    // display.
    const std::vector<int>& getTextToDisplayMap() const { return m_textToDisplay; }
    const std::vector<int>& getDisplayToTextMap() const { return m_displayToText; }
    const std::vector<GlyphCoords>& getGlyphsCoords() const { return m_glyphsCoords; }
    const std::vector<Rect>& getSelectionRects() const { return m_selectionRects; }

private:
    // A stretch of displayed text between line breaks: [start, end], end being
    // the line break or the displayed length.
    struct Line
    {
        int start = 0;
        int end = 0;
    };
    struct LineBox
    {
        int start = 0;
        int end = 0;
        Rect box;
        bool hasGlyphs = false;
    };

    // Positions are signed so that -1 can stand for the end; the size is converted to match.
    int textLength() const { return int(getText().size()); }
    // The upper bound is inclusive because the cursor may stand after the last byte: a text of 5
    // bytes has positions 0 to 5.
    int clampToText(int pos) const { return std::clamp(pos, 0, textLength()); }
    int textToDisplay(int pos) const;
    int displayToText(int pos) const;
    int glyphCount() const;
    static std::vector<Line> splitLines(std::string_view text);
    // 0 white space, 1 word bytes (letters, digits, "_", bytes from 128), 2 other bytes.
    static int byteClass(char c);
    // heldCursor is used only when no selection exists yet; pos is the end that moves.
    void extendSelectionTo(int heldCursor, int pos);
    // Gives ordered bounds within the text, fit for substr and erase without further checks.
    std::pair<int, int> clampedSelection() const;
    int lineStartTarget() const;
    int lineEndTarget() const;
    // displayPos and the result of verticalTarget are displayed positions, and count must not
    // exceed glyphCount(), since both methods index the glyph list with it.
    int preferredXFor(int displayPos, int count) const;
    int verticalTarget(const std::vector<Line>& lines, size_t lineIndex, int count) const;
    // Returns false, with text, cursor and selection untouched, when the insertion is empty, too
    // long or holds a byte that is not valid.
    bool insertAtCursor(std::string insertion);
    void readStyleKey(const CVMLNodePtr& node);

    // layout helpers (ui_text_edit_layout.cpp)
    struct CursorSpot
    {
        int top = 0;
        int x = 0;
    };
    CursorSpot textSpaceCursor(int count) const;
    void scrollToCursor(const CursorSpot& spot, const Rect& padding, bool follow);
    void scheduleBlinkRepaint(int64_t delay);
    void placeGlyphs(const Rect& padding, const Point& alignShift);
    std::vector<LineBox> pointLineBoxes(int count) const;
    std::vector<LineBox> cursorLineBoxes(int count) const;
    void rebuildSelectionCaches(int from, int to);
    void drawGlyphs(int count);
    void drawSelectionAndCursor(int count);
    void drawCursor(int count);
    Color runColorAt(int index) const;

    // input helpers (ui_text_edit_input.cpp)
    bool handleBinding(uint8_t keyCode, int modifiers);
    bool handleShiftNavigation(uint8_t keyCode, int modifiers, bool keypad);
    bool pressHorizontal(bool right, int modifiers);
    bool pressHomeEnd(bool end, int modifiers);
    bool pressVertical(bool up, int modifiers);
    bool pressTab(int modifiers);
    bool pressDelete(bool forward, int modifiers);
    bool pressLetter(uint8_t keyCode);
    void focusAncestorChain();

    // ---- state, in declaration order -------------------------------------------------------
    std::string m_validCharacters;
    uint32_t m_maxLength = 0;
    Rect m_textArea;
    Point m_textVirtualOffset;
    Size m_textVirtualSize{-1, -1};
    Size m_textTotalSize{-1, -1};
    // Clock time in milliseconds from which the blink phases are counted; set at construction and
    // by blinkCursor.
    int64_t m_cursorBlinkStart = 0;
    bool m_textHidden = false;
    bool m_shiftNavigation = false;
    bool m_multiline = false;
    bool m_cursorInView = true;
    bool m_cursorVisible = true;
    bool m_editable = true;
    bool m_changeCursorImage = true;
    bool m_autoScroll = true;
    bool m_selectable = true;
    // True from the start, as no glyphs have been cached yet; a changed selection sets it again.
    bool m_glyphsCacheStale = true;
    // The fixed end of a selection being extended. It has no meaning while nothing is selected,
    // since the next extension replaces it.
    int32_t m_selectionAnchor = 0;
    // setSelection stores the ends ordered, with the end exclusive: 2 and 5 select the bytes 2, 3
    // and 4.
    int32_t m_selectionStart = 0;
    int32_t m_selectionEnd = 0;
    // A byte index that may equal the text length. Methods that use it clamp it first, as the text
    // can become shorter than the cursor.
    int32_t m_cursorPos = 0;
    // The x, in the coordinates of the glyph rectangles, that vertical moves aim for. -1 means
    // unset: the next vertical move measures it, and horizontal moves and setCursorPos clear it.
    int32_t m_preferredCursorX = -1;
    // Indexed by text position and holding displayed positions; the map below is the reverse.
    std::vector<int> m_textToDisplay;
    std::vector<int> m_displayToText;
    Color m_selectionColor = Color::white;
    Color m_selectionBackgroundColor = Color::black;
    // Indexed by displayed position, line breaks included, so a line's start and end can be used
    // on it directly once they are limited by glyphCount().
    std::vector<GlyphCoords> m_glyphsCoords;
    std::vector<GlyphCoords> m_selectionGlyphsCoords;
    std::vector<Rect> m_selectionRects;
    std::string m_displayedText;
    std::string m_placeholder;
    Color m_placeholderColor = Color::gray;
    Fw::AlignmentFlag m_placeholderAlign = Fw::AlignmentFlag(Fw::AlignLeft | Fw::AlignVerticalCenter);
    std::shared_ptr<BitmapFont> m_placeholderFont;
    // The repaint that shows the next blink phase of a focused edit.
    std::shared_ptr<ScheduledEvent> m_blinkRepaint;
};
