#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include "graphics/input_event.h"

// Last: Xlib's macros (None, Bool, Status...) must not reach other headers.
#include <X11/Xlib.h>

// The keyboard as X reports it, turned into the window's key codes, modifier
// word and typed text: the table of key symbols, the modifier bits that Num
// Lock, Alt and Meta sit on in the current layout, and the modifier keys held.
// Main thread only.
class X11KeyMap
{
public:
    // What a key event gives the window.
    struct KeyEvent
    {
        Fw::Key key = Fw::KeyUnknown;
        int modifiers = Fw::KeyboardNoModifier;
    };

    // Fills the table; asks nothing of the server.
    X11KeyMap();

    // Key symbol to key code, for every symbol that names a key.
    const std::unordered_map<int, Fw::Key>& table() const { return m_table; }

    // Finds the modifier bits of Num Lock, Alt and Meta in the server's
    // layout; called again whenever the layout changes. Until the first call
    // only Ctrl and Shift are known.
    void readModifierMasks(Display* display);

    // The key code and modifier word of a key event.
    KeyEvent translate(XKeyEvent& event, bool press);
    // The Latin-1 character a key press types, or -1.
    int typedCharacter(XKeyEvent& event) const;
    // Forgets the held modifier keys: the window lost the focus.
    void releaseModifierKeys() { m_heldModifierKeys.clear(); }

    // The modifier word for an input event's state (which X gives as it was
    // before the event).
    int modifiersOf(unsigned state) const;
    bool isNumLockOn(unsigned state) const { return (state & m_numLockMask) != 0; }
    // The symbol that names the key, whatever the modifiers held.
    KeySym keySymbolOf(XKeyEvent& event) const;
    // The modifier word with the key of a key event folded in: a modifier key
    // counts while any key of its kind is held.
    int foldModifierKey(int modifiers, KeySym keysym, unsigned keycode, bool press);
    // The key code of a key symbol; KeyUnknown for the modifier keys (which
    // only change the modifier word), for keypad keys that type text and for
    // the keypad's navigation keys while Num Lock is on.
    Fw::Key translateKey(KeySym keysym, bool numLockOn) const;

    // The Latin-1 character a key symbol types, or -1.
    static int latin1Of(KeySym keysym);
    // The modifier a modifier key stands for, or 0.
    static int modifierOf(KeySym keysym);

private:
    std::unordered_map<int, Fw::Key> m_table;
    unsigned m_numLockMask = 0;
    unsigned m_altMask = 0;
    unsigned m_metaMask = 0;
    // Modifier keys held, by key code, so that releasing one of two held
    // Shift keys keeps Shift on.
    std::vector<std::pair<unsigned, int>> m_heldModifierKeys;
};
