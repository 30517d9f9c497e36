/*
 * Turns an X key event into two separate answers. For key codes, the symbol is looked up without
 * the modifiers held, then matched against a table built once in the constructor; for typed text,
 * Xlib applies the modifiers and the resulting symbol is reduced to Latin-1. The modifier word
 * starts from the event's state, which is corrected with the list of held modifier keys. The
 * modifier masks come from the server's layout, so they must be read before Alt, Meta or Num Lock
 * can be recognised, while the table needs no connection.
 */
#include "graphics/x11/x11_key_map.h"

#include <algorithm>

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

struct NamedKey
{
    KeySym symbol;
    Fw::Key key;
};

// Symbols whose key codes follow one another.
struct KeyRange
{
    KeySym firstSymbol;
    Fw::Key firstKey;
    // Counts the first symbol too: 7 from F6 ends at F12.
    int count;
};

// Several symbols may share one key code, such as the left and right Ctrl keys, but each symbol
// should appear once, since only its first entry enters the table.
constexpr NamedKey kNamedKeys[] = {
    {XK_Escape, Fw::KeyEscape},
    {XK_Tab, Fw::KeyTab},
    {XK_ISO_Left_Tab, Fw::KeyTab},
    {XK_BackSpace, Fw::KeyBackspace},
    {XK_Return, Fw::KeyEnter},
    {XK_KP_Enter, Fw::KeyEnter},
    {XK_Insert, Fw::KeyInsert},
    {XK_Delete, Fw::KeyDelete},
    {XK_Pause, Fw::KeyPause},
    {XK_Print, Fw::KeyPrintScreen},
    {XK_Home, Fw::KeyHome},
    {XK_End, Fw::KeyEnd},
    {XK_Prior, Fw::KeyPageUp},
    {XK_Next, Fw::KeyPageDown},
    {XK_Up, Fw::KeyUp},
    {XK_Down, Fw::KeyDown},
    {XK_Left, Fw::KeyLeft},
    {XK_Right, Fw::KeyRight},
    {XK_Num_Lock, Fw::KeyNumLock},
    {XK_Scroll_Lock, Fw::KeyScrollLock},
    {XK_Caps_Lock, Fw::KeyCapsLock},
    {XK_Control_L, Fw::KeyCtrl},
    {XK_Control_R, Fw::KeyCtrl},
    {XK_Shift_L, Fw::KeyShift},
    {XK_Shift_R, Fw::KeyShift},
    {XK_Alt_L, Fw::KeyAlt},
    {XK_Alt_R, Fw::KeyAlt},
    {XK_Meta_L, Fw::KeyAlt},
    {XK_Meta_R, Fw::KeyAlt},
    {XK_ISO_Level3_Shift, Fw::KeyAlt},
    {XK_Super_L, Fw::KeyMeta},
    {XK_Super_R, Fw::KeyMeta},
    {XK_Menu, Fw::KeyMenu},
    {XK_space, Fw::KeySpace},
    {XK_apostrophe, Fw::KeyApostrophe},
    {XK_comma, Fw::KeyComma},
    {XK_minus, Fw::KeyMinus},
    {XK_period, Fw::KeyPeriod},
    {XK_slash, Fw::KeySlash},
    {XK_semicolon, Fw::KeySemicolon},
    {XK_equal, Fw::KeyEqual},
    {XK_bracketleft, Fw::KeyLeftBracket},
    {XK_backslash, Fw::KeyBackslash},
    {XK_bracketright, Fw::KeyRightBracket},
    {XK_grave, Fw::KeyGrave},
};

constexpr KeyRange kKeyRanges[] = {
    {XK_0, Fw::Key0, 10},
    // The unshifted symbol of a letter key is the small letter.
    {XK_a, Fw::KeyA, 26},
    // The key codes skip one between F5 and F6.
    {XK_F1, Fw::KeyF1, 5},
    {XK_F6, Fw::KeyF6, 7},
};

// The keypad as navigation keys: only while Num Lock is off; with it on the
// same keys type digits.
constexpr NamedKey kKeypadNavigationKeys[] = {
    {XK_KP_Insert, Fw::KeyNumpad0}, {XK_KP_End, Fw::KeyNumpad1},   {XK_KP_Down, Fw::KeyNumpad2},
    {XK_KP_Next, Fw::KeyNumpad3},   {XK_KP_Left, Fw::KeyNumpad4},  {XK_KP_Begin, Fw::KeyNumpad5},
    {XK_KP_Right, Fw::KeyNumpad6},  {XK_KP_Home, Fw::KeyNumpad7},  {XK_KP_Up, Fw::KeyNumpad8},
    {XK_KP_Prior, Fw::KeyNumpad9},  {XK_KP_Delete, Fw::KeyDelete},
};

// Key symbols below 0x100 are the Latin-1 characters themselves: printable
// ASCII, then the upper half after its control characters.
constexpr KeySym kFirstAsciiSymbol = 0x20;
constexpr KeySym kLastAsciiSymbol = 0x7E;
constexpr KeySym kFirstUpperLatin1Symbol = 0xA0;
constexpr KeySym kLastLatin1Symbol = 0xFF;
// Symbols given by their Unicode code point sit this far above it.
constexpr KeySym kUnicodeSymbolBase = 0x1000000;
// XK_KP_Multiply .. XK_KP_9 sit this far above their ASCII characters.
constexpr KeySym kKeypadAsciiOffset = 0xFF80;

// Typed text: Latin-1 without the control characters.
constexpr int kFirstTypedCharacter = 32;
constexpr int kLastTypedCharacter = 255;
constexpr int kDeleteCharacter = 127;
constexpr int kLookupBufferSize = 32;

// The symbols of a key: without and with Shift.
constexpr int kUnshiftedIndex = 0;
constexpr int kShiftedIndex = 1;

} // namespace

X11KeyMap::X11KeyMap()
{
    for (const auto& [symbol, key] : kNamedKeys)
        m_table.emplace(int(symbol), key);
    for (const KeyRange& range : kKeyRanges) {
        // Symbol and key code advance together: i = 2 in the letter range maps XK_c to the code
        // two above KeyA.
        for (int i = 0; i < range.count; ++i)
            m_table.emplace(int(range.firstSymbol + i), Fw::Key(range.firstKey + i));
    }
}

void X11KeyMap::readModifierMasks(Display* display)
{
    // The mask is 0 when no modifier carries Num Lock, and isNumLockOn then answers false for
    // every state.
    m_numLockMask = XkbKeysymToModifiers(display, XK_Num_Lock);
    m_altMask = XkbKeysymToModifiers(display, XK_Alt_L);
    // A zero mask would match no state and Alt would go unseen, so the conventional Mod1 stands
    // in; Super falls back to Mod4 in the same way.
    if (m_altMask == 0)
        m_altMask = Mod1Mask;
    m_metaMask = XkbKeysymToModifiers(display, XK_Super_L);
    if (m_metaMask == 0)
        m_metaMask = Mod4Mask;
}

X11KeyMap::KeyEvent X11KeyMap::translate(XKeyEvent& event, bool press)
{
    const KeySym keysym = keySymbolOf(event);
    KeyEvent result;
    // The state predates the event, so the key itself is folded in: pressing Shift alone arrives
    // with state 0 yet gives the Shift modifier, and releasing it arrives with ShiftMask set yet
    // gives none.
    result.modifiers = foldModifierKey(modifiersOf(event.state), keysym, event.keycode, press);
    result.key = translateKey(keysym, isNumLockOn(event.state));
    return result;
}

int X11KeyMap::typedCharacter(XKeyEvent& event) const
{
    char buffer[kLookupBufferSize];
    KeySym keysym = NoSymbol;
    // Only the symbol is used, not the text in the buffer. With Ctrl held the buffer would get a
    // control character, while the symbol stays the letter.
    XLookupString(&event, buffer, sizeof(buffer), &keysym, nullptr);
    const int code = latin1Of(keysym);
    // Also catches the -1 that latin1Of gives for symbols outside Latin-1.
    if (code < kFirstTypedCharacter || code > kLastTypedCharacter || code == kDeleteCharacter)
        return -1;
    return code;
}

int X11KeyMap::modifiersOf(unsigned state) const
{
    int modifiers = Fw::KeyboardNoModifier;
    if (state & ControlMask)
        modifiers |= Fw::KeyboardCtrlModifier;
    if (state & ShiftMask)
        modifiers |= Fw::KeyboardShiftModifier;
    if (state & m_altMask)
        modifiers |= Fw::KeyboardAltModifier;
    if (state & m_metaMask)
        modifiers |= Fw::KeyboardMetaModifier;
    return modifiers;
}

KeySym X11KeyMap::keySymbolOf(XKeyEvent& event) const
{
    // Lookup by index ignores the event's state, so Shift+1 on a US layout still gives XK_1 rather
    // than the exclamation mark.
    const KeySym unshifted = XLookupKeysym(&event, kUnshiftedIndex);
    if (m_table.contains(int(unshifted)))
        return unshifted;
    // Layouts that put a symbol on the digit row's first level (French: '&'
    // over 1) still make digit keys of it, as hotkeys expect.
    const KeySym shifted = XLookupKeysym(&event, kShiftedIndex);
    // Only the main digits qualify. A keypad key with XK_KP_End below XK_KP_1 keeps XK_KP_End, and
    // translateKey then decides by Num Lock.
    if (shifted >= XK_0 && shifted <= XK_9)
        return shifted;
    return unshifted;
}

int X11KeyMap::foldModifierKey(int modifiers, KeySym keysym, unsigned keycode, bool press)
{
    const int modifier = modifierOf(keysym);
    if (modifier == 0)
        return modifiers;
    // Dropping the key's entry first serves both cases: a release removes it, and a repeated press
    // does not add a second entry that one release would have to clear.
    std::erase_if(m_heldModifierKeys, [keycode](const auto& held) { return held.first == keycode; });
    if (press)
        m_heldModifierKeys.emplace_back(keycode, modifier);
    const bool stillHeld = std::any_of(m_heldModifierKeys.begin(), m_heldModifierKeys.end(),
                                       [modifier](const auto& held) { return held.second == modifier; });
    // Both outcomes are written out because the incoming bit may be stale; the other modifiers'
    // bits pass through unchanged.
    return stillHeld ? (modifiers | modifier) : (modifiers & ~modifier);
}

Fw::Key X11KeyMap::translateKey(KeySym keysym, bool numLockOn) const
{
    // The keypad's digits and separators type text and have no key code.
    if ((keysym >= XK_KP_0 && keysym <= XK_KP_9) || keysym == XK_KP_Separator || keysym == XK_KP_Decimal)
        return Fw::KeyUnknown;

    for (const auto& [symbol, key] : kKeypadNavigationKeys) {
        // These symbols are not in the main table, so the answer has to be given here.
        if (symbol == keysym)
            return numLockOn ? Fw::KeyUnknown : key;
    }

    const auto it = m_table.find(int(keysym));
    if (it == m_table.end())
        return Fw::KeyUnknown;
    // Modifier keys only change the modifier word.
    switch (it->second) {
        // The table still lists these keys because keySymbolOf uses it to recognise an unshifted
        // symbol; they are filtered out only at this point.
        case Fw::KeyCtrl:
        case Fw::KeyShift:
        case Fw::KeyAlt:
        case Fw::KeyMeta:
            return Fw::KeyUnknown;
        default:
            return it->second;
    }
}

int X11KeyMap::latin1Of(KeySym keysym)
{
    if ((keysym >= kFirstAsciiSymbol && keysym <= kLastAsciiSymbol) ||
        (keysym >= kFirstUpperLatin1Symbol && keysym <= kLastLatin1Symbol))
        return int(keysym);
    // For example, 0x10000E9 becomes 0xE9, the same character as the plain symbol 0xE9.
    if (keysym >= kUnicodeSymbolBase + kFirstUpperLatin1Symbol && keysym <= kUnicodeSymbolBase + kLastLatin1Symbol)
        return int(keysym - kUnicodeSymbolBase);
    // Needs its own case: it lies below the keypad range, and subtracting the offset would give 0
    // instead of a space.
    if (keysym == XK_KP_Space)
        return ' ';
    if (keysym == XK_KP_Equal)
        return '=';
    // XK_KP_7 is 0xFFB7, so subtracting 0xFF80 leaves 0x37, the character 7.
    if (keysym >= XK_KP_Multiply && keysym <= XK_KP_9)
        return int(keysym - kKeypadAsciiOffset);
    return -1;
}

// Left and right keys share one modifier, which lets foldModifierKey count them together. Meta
// keys count as Alt and Super keys as Meta, in line with the key codes the table gives them.
int X11KeyMap::modifierOf(KeySym keysym)
{
    switch (keysym) {
        case XK_Control_L:
        case XK_Control_R:
            return Fw::KeyboardCtrlModifier;
        case XK_Shift_L:
        case XK_Shift_R:
            return Fw::KeyboardShiftModifier;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R:
            return Fw::KeyboardAltModifier;
        case XK_Super_L:
        case XK_Super_R:
            return Fw::KeyboardMetaModifier;
        default:
            return 0;
    }
}
