// The text edit's input handlers: typed text, the key claims and the key
// bindings, mouse placement, drag and double-click selection, focus and the
// hover cursor. Scripts see each event first through the widget's Lua field
// of the same name (focus changes last).

#include <string>

#include "graphics/input_event.h"
#include "graphics/mouse.h"
#include "graphics/platform_window.h"
#include "ui/ui_text_edit.h"

namespace {

// The test in onMousePress is a strict greater-than, so a second press exactly 200 ms after the
// first still counts as a double click.
constexpr int64_t kDoubleClickMillis = 200;
constexpr int kShift = Fw::KeyboardShiftModifier;
constexpr int kCtrl = Fw::KeyboardCtrlModifier;
constexpr int kCtrlShift = Fw::KeyboardCtrlModifier | Fw::KeyboardShiftModifier;
// Bindings compare whole modifier words; lock keys never take part.
constexpr int kBindingModifiers =
    Fw::KeyboardShiftModifier | Fw::KeyboardCtrlModifier | Fw::KeyboardAltModifier | Fw::KeyboardMetaModifier;
// The delete control character can arrive as typed text; onKeyText turns it away so that it never
// lands in the text as a byte.
constexpr char kDeleteByte = 0x7F;

bool isArrow(uint8_t key)
{
    return key == Fw::KeyUp || key == Fw::KeyDown || key == Fw::KeyLeft || key == Fw::KeyRight;
}

bool isKeypadNavigation(uint8_t key)
{
    // Relies on the codes of keypad 1 to 9 being consecutive. Keypad 5 stands for no navigation
    // key, so it is left out.
    return key >= Fw::KeyNumpad1 && key <= Fw::KeyNumpad9 && key != Fw::KeyNumpad5;
}

// The navigation key a keypad key stands for with Num Lock off.
uint8_t keypadToNavigation(uint8_t key)
{
    switch (key) {
        case Fw::KeyNumpad1:
            return Fw::KeyEnd;
        case Fw::KeyNumpad2:
            return Fw::KeyDown;
        case Fw::KeyNumpad3:
            return Fw::KeyPageDown;
        case Fw::KeyNumpad4:
            return Fw::KeyLeft;
        case Fw::KeyNumpad6:
            return Fw::KeyRight;
        case Fw::KeyNumpad7:
            return Fw::KeyHome;
        case Fw::KeyNumpad8:
            return Fw::KeyUp;
        case Fw::KeyNumpad9:
            return Fw::KeyPageUp;
        // Keypad 5 ends here, and onKeyPress reads KeyUnknown as a key it does not handle.
        default:
            return Fw::KeyUnknown;
    }
}

} // namespace

// ---- keys -----------------------------------------------------------------------------------

bool UITextEdit::onKeyText(std::string_view keyText)
{
    // Only a lone 0x7F is refused. Deleting goes through the key bindings and pressDelete.
    if (keyText.size() == 1 && keyText[0] == kDeleteByte)
        return false;
    if (!m_editable)
        return false;
    appendText(keyText);
    return true;
}

// Claims the keys this edit will act on, so that the surrounding screen does
// not take them first.
bool UITextEdit::onKeyDown(uint8_t keyCode, int keyboardModifiers)
{
    if (raiseLuaBoolEvent("onKeyDown", int(keyCode), keyboardModifiers))
        return true;
    // An edit that can neither be changed nor selected in claims no key, so the surrounding screen
    // gets all of them.
    if (!m_editable && !m_selectable)
        return false;
    const bool shiftHeld = (keyboardModifiers & kShift) != 0;
    // With shift navigation on, an unshifted keypad key is left to the screen. Keypad 7 is refused
    // then, but claimed with Shift held or with the mode off.
    if (isKeypadNavigation(keyCode))
        return !(m_shiftNavigation && !shiftHeld);
    // The range test depends on the order of the key codes from Home to Right. In shift navigation
    // only the unshifted arrows are given up; the other keys of the range stay claimed.
    if (keyCode >= Fw::KeyHome && keyCode <= Fw::KeyRight)
        return !(m_shiftNavigation && !shiftHeld && isArrow(keyCode));
    return false;
}

bool UITextEdit::onKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks)
{
    if (raiseLuaBoolEvent("onKeyPress", int(keyCode), keyboardModifiers, autoRepeatTicks))
        return true;
    // Later tests compare with ==, so a stray lock bit would make Ctrl+C look like an unknown
    // combination.
    const int modifiers = keyboardModifiers & kBindingModifiers;
    // Must be read before the translation below overwrites keyCode, because handleShiftNavigation
    // treats keypad Home and End differently from the main ones. Unlike isKeypadNavigation, this
    // includes keypad 5.
    const bool keypad = keyCode >= Fw::KeyNumpad1 && keyCode <= Fw::KeyNumpad9;
    if (keypad) {
        keyCode = keypadToNavigation(keyCode);
        if (keyCode == Fw::KeyUnknown)
            return false;
    }
    if (m_shiftNavigation)
        return handleShiftNavigation(keyCode, modifiers, keypad);
    return handleBinding(keyCode, modifiers);
}

// With shift navigation the arrows belong to the surrounding screen until a
// navigation key with Shift (or Home and End) switches it off.
bool UITextEdit::handleShiftNavigation(uint8_t keyCode, int modifiers, bool keypad)
{
    // Covers End as well as Home.
    const bool home = keyCode == Fw::KeyHome || keyCode == Fw::KeyEnd;
    if ((modifiers & kShift) == 0) {
        // Also catches arrows with Ctrl or Alt, since only the Shift bit was tested above.
        if (isArrow(keyCode))
            return false;
        if (home) {
            // Matches onKeyDown, which does not claim an unshifted keypad key in this mode. The
            // mode stays on.
            if (keypad)
                return false;
            // Cleared before the binding runs, so from the next key on the arrows move the cursor
            // without Shift.
            m_shiftNavigation = false;
        }
        // Returned early because pressTab would clear the selection and move the focus.
        if (keyCode == Fw::KeyTab && modifiers == 0)
            return false;
        return handleBinding(keyCode, modifiers);
    }
    if (home || keyCode == Fw::KeyLeft || keyCode == Fw::KeyRight) {
        // The mode ends even if the binding then refuses the key, as pressHorizontal does for
        // Shift+Alt+Left.
        m_shiftNavigation = false;
        return handleBinding(keyCode, modifiers);
    }
    // Shift+Up and Shift+Down act on the text but leave the mode on, unlike Left and Right.
    if (modifiers == kShift && (keyCode == Fw::KeyUp || keyCode == Fw::KeyDown))
        return handleBinding(keyCode, modifiers);
    return false;
}

bool UITextEdit::handleBinding(uint8_t keyCode, int modifiers)
{
    // Paired keys share one handler and differ only in the direction flag. A false result means
    // the key was not used and may be handled elsewhere.
    switch (keyCode) {
        case Fw::KeyLeft:
        case Fw::KeyRight:
            return pressHorizontal(keyCode == Fw::KeyRight, modifiers);
        case Fw::KeyHome:
        case Fw::KeyEnd:
            return pressHomeEnd(keyCode == Fw::KeyEnd, modifiers);
        case Fw::KeyUp:
        case Fw::KeyDown:
            return pressVertical(keyCode == Fw::KeyUp, modifiers);
        case Fw::KeyTab:
            return pressTab(modifiers);
        case Fw::KeyEnter:
            // A single-line or read-only edit leaves Enter to others, and so does Enter with a
            // modifier.
            if (modifiers != 0 || !m_editable || !m_multiline)
                return false;
            appendCharacter('\n');
            return true;
        case Fw::KeyDelete:
        case Fw::KeyBackspace:
            return pressDelete(keyCode == Fw::KeyDelete, modifiers);
        case Fw::KeyA:
        case Fw::KeyC:
        case Fw::KeyV:
        case Fw::KeyX:
            // Exactly Ctrl is needed: Ctrl+Shift+C never reaches pressLetter.
            return modifiers == kCtrl && pressLetter(keyCode);
        default:
            return false;
    }
}

bool UITextEdit::pressHorizontal(bool right, int modifiers)
{
    // Read before the cursor moves; the Shift branches extend the selection from here.
    const int held = m_cursorPos;
    if (modifiers == 0) {
        // A plain arrow collapses the selection to its edge on that side instead of stepping. With
        // 3 to 7 selected, Right puts the cursor at 7 and Left at 3.
        if (hasSelection()) {
            const auto [start, end] = clampedSelection();
            setCursorPos(right ? end : start, true);
        } else {
            moveCursorHorizontally(right);
        }
        // Comes last because the edges are still needed above.
        clearSelection();
    } else if (modifiers == kShift) {
        moveCursorHorizontally(right);
        if (m_selectable)
            extendSelectionTo(held, m_cursorPos);
        else
            clearSelection();
    } else if (modifiers == kCtrl) {
        clearSelection();
        setCursorPos(getWordBoundary(right), true);
    } else if (modifiers == kCtrlShift) {
        // Computed once, before the cursor moves, so that the selection and the cursor end at the
        // same place.
        const int target = getWordBoundary(right);
        if (m_selectable)
            extendSelectionTo(held, target);
        else
            clearSelection();
        setCursorPos(target, true);
    } else {
        return false;
    }
    return true;
}

bool UITextEdit::pressHomeEnd(bool end, int modifiers)
{
    const int held = m_cursorPos;
    const bool ctrl = modifiers == kCtrl || modifiers == kCtrlShift;
    if (!ctrl && modifiers != 0 && modifiers != kShift)
        return false;
    // With Ctrl the target is an end of the whole text: in a text of 10 bytes Ctrl+End goes to 10
    // and Ctrl+Home to 0.
    int target = end ? textLength() : 0;
    if (!ctrl) {
        // An empty display has no line to search for its ends; the key still counts as handled.
        if (m_displayedText.empty()) {
            clearSelection();
            return true;
        }
        target = end ? lineEndTarget() : lineStartTarget();
    }
    if ((modifiers & kShift) != 0 && m_selectable)
        extendSelectionTo(held, target);
    else
        clearSelection();
    setCursorPos(target, true);
    return true;
}

bool UITextEdit::pressVertical(bool up, int modifiers)
{
    // A single-line edit has no line to move to and leaves Up and Down to others.
    if (!m_multiline || (modifiers != 0 && modifiers != kShift))
        return false;
    const int held = m_cursorPos;
    if (modifiers == 0)
        clearSelection();
    moveCursorVertically(up);
    if (modifiers == kShift)
        extendSelectionTo(held, m_cursorPos);
    return true;
}

bool UITextEdit::pressTab(int modifiers)
{
    const UIWidgetPtr parent = getParent();
    if (modifiers == 0) {
        clearSelection();
        if (parent)
            parent->focusNextChild(Fw::FocusByKeyboard, true);
        // The key counts as handled even without a parent to move the focus in.
        return true;
    }
    // The selection is not cleared here; a selectable edit loses it in onFocusChange once the
    // focus goes.
    if (modifiers == kShift) {
        if (parent)
            parent->focusPreviousChild(Fw::FocusByKeyboard, true);
        return true;
    }
    return false;
}

bool UITextEdit::pressDelete(bool forward, int modifiers)
{
    if (modifiers == 0) {
        // With nothing to delete, the key is left for others.
        if (!m_editable || (!hasSelection() && getText().empty()))
            return false;
        del(forward);
        return true;
    }
    if (modifiers != kCtrl)
        return false;
    // A read-only edit still swallows Ctrl+Delete and Ctrl+Backspace, while it passes on the plain
    // keys.
    if (!m_editable)
        return true;
    // Without a selection, the span from the cursor to the word boundary is selected and then
    // deleted like any other. With the cursor at 5 and the boundary at 9, bytes 5 to 9 go.
    if (!hasSelection())
        setSelection(m_cursorPos, getWordBoundary(forward));
    deleteSelection();
    return true;
}

// Ctrl with a letter: select all, copy, paste and cut. Hidden text keeps
// Ctrl+C and Ctrl+X for the surrounding screen.
bool UITextEdit::pressLetter(uint8_t keyCode)
{
    switch (keyCode) {
        case Fw::KeyA:
            if (!m_selectable || getText().empty())
                return false;
            selectAll();
            return true;
        case Fw::KeyC:
            if (!m_selectable || !hasSelection() || m_textHidden)
                return false;
            copy();
            return true;
        case Fw::KeyV:
            if (!m_editable)
                return false;
            paste(g_window.getClipboardText());
            return true;
        case Fw::KeyX:
            // Cutting both reads and changes the text, so it needs the edit to be selectable as
            // well as editable.
            if (!m_editable || !m_selectable || !hasSelection() || m_textHidden)
                return false;
            cut();
            return true;
        default:
            return false;
    }
}

// ---- mouse ------------------------------------------------------------------------------------

bool UITextEdit::onMousePress(const Point& mousePos, uint8_t button)
{
    if (button == Fw::MouseLeftButton) {
        // A press opens a new pair if the last pair was closed or is too old. After a press at 0
        // ms, one at 150 ms is a double click and one at 201 ms starts over.
        if (m_clickTimerStopped || m_clickTimer.ticksElapsed() > kDoubleClickMillis) {
            m_clickTimer.restart();
            m_clickTimerStopped = false;
        } else {
            // A handled double click ends here: the Lua onMousePress is not raised and
            // m_lastClickPosition keeps the earlier press.
            if (onDoubleClick(mousePos))
                return true;
            // Closes the pair, so the next press counts as a first click however soon it comes.
            m_clickTimerStopped = true;
        }
        m_lastClickPosition = mousePos;
    }
    if (raiseLuaBoolEvent("onMousePress", mousePos, int(button)))
        return true;
    if (button != Fw::MouseLeftButton)
        return false;
    const int pos = getTextPos(mousePos);
    // Must be read before setCursorPos, since a Shift click extends the selection from the old
    // cursor position.
    const int held = m_cursorPos;
    if (!m_selectable) {
        setCursorPos(pos, false);
    } else if ((g_window.getKeyboardModifiers() & kShift) != 0) {
        setCursorPos(pos, false);
        extendSelectionTo(held, pos);
    } else {
        setCursorPos(pos, false);
        // Sets the fixed end of a possible drag. The selection starts empty at this point, and
        // onMouseMove stretches it from the anchor.
        m_selectionAnchor = pos;
        setSelection(pos, pos);
    }
    return true;
}

bool UITextEdit::onMouseRelease(const Point& mousePos, uint8_t button)
{
    return UIWidget::onMouseRelease(mousePos, button);
}

bool UITextEdit::onMouseMove(const Point& mousePos, const Point& mouseMoved)
{
    if (raiseLuaBoolEvent("onMouseMove", mousePos, mouseMoved))
        return true;
    // Without the pressed state, mere movement over the edit would select text.
    if (!m_selectable || !isPressed())
        return false;
    const int pos = getTextPos(mousePos);
    // When the pointer goes left of the anchor, the second argument is the smaller one.
    setSelection(m_selectionAnchor, pos);
    setCursorPos(pos, false);
    return true;
}

// Selects the run of same-class bytes under the pointer.
bool UITextEdit::onDoubleClick(const Point& mousePos)
{
    if (raiseLuaBoolEvent("onDoubleClick", mousePos))
        return true;
    if (!m_selectable || getText().empty())
        return false;
    const std::string& text = getText();
    int pos = getTextPos(mousePos);
    // getTextPos may return the position after the last byte, which has no byte to classify. In a
    // text of 5 bytes, 5 becomes 4.
    if (pos >= textLength())
        pos = textLength() - 1;
    const int run = byteClass(text[size_t(pos)]);
    int start = pos;
    // start ends on the first byte of the run and end, below, just past its last. With position 3
    // in "ab cd" they are 3 and 5, provided the space has another class than the letters.
    while (start > 0 && byteClass(text[size_t(start - 1)]) == run)
        --start;
    int end = pos;
    while (end < textLength() && byteClass(text[size_t(end)]) == run)
        ++end;
    if ((g_window.getKeyboardModifiers() & kShift) != 0) {
        const int anchor = hasSelection() ? m_selectionAnchor : m_cursorPos;
        // Takes the far edge of the run, so the whole run joins the selection. For a run 3 to 7
        // hit at 5, an anchor at 10 gives target 3 and an anchor at 0 gives 7.
        const int target = pos < anchor ? start : end;
        setSelection(anchor, target);
        setCursorPos(target, false);
        return true;
    }
    setSelection(start, end);
    setCursorPos(end, false);
    // A drag that follows the double click grows from the start of the run.
    m_selectionAnchor = start;
    return true;
}

// ---- focus and hover ----------------------------------------------------------------------------

void UITextEdit::onFocusChange(bool focused, Fw::FocusReason reason)
{
    if (focused) {
        // Arriving by keyboard puts the cursor at the end of the text. For other reasons it stays
        // where it is, and a mouse press places it itself.
        if (reason == Fw::FocusByKeyboard) {
            setCursorPos(textLength(), true);
            update(true, false);
        } else {
            blinkCursor();
            update(true, false);
            if (m_editable && reason == Fw::FocusByMouse)
                focusAncestorChain();
        }
    } else if (m_selectable) {
        clearSelection();
    }
    UIWidget::onFocusChange(focused, reason);
}

// Every ancestor focuses the child on the path down to this edit.
void UITextEdit::focusAncestorChain()
{
    UIWidgetPtr child = static_self_cast<UIWidget>();
    for (UIWidgetPtr parent = getParent(); parent; parent = parent->getParent()) {
        // focusChild is given the direct child of each parent, so child moves up one level
        // together with parent.
        parent->focusChild(child, Fw::FocusByMouse);
        child = parent;
    }
}

void UITextEdit::onHoverChange(bool hovered)
{
    // Left alone when the option is off, so the cursor is neither set nor restored here.
    if (!m_changeCursorImage)
        return;
    if (g_mouse.isUsingNativeCursor()) {
        if (hovered)
            g_window.setSystemCursor("text");
        else
            g_window.restoreMouseCursor();
        return;
    }
    if (hovered && !g_mouse.isCursorChanged())
        g_mouse.pushCursor("text");
    else
        g_mouse.popCursor("text");
}
