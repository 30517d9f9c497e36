// The key map on its own: the translation table, Latin-1 of key symbols and
// modifier folding need no server; reading the layout's modifiers and key
// events need one (the display tests), but no window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

// After the project's headers: Xlib's macros (None, Bool...) must not reach
// the libraries those include.
#include "graphics/x11/x11_key_map.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace {

TEST(X11KeyMapTest, KeySymbolsTranslateToKeyCodes)
{
    struct Case
    {
        KeySym keysym;
        bool numLock;
        Fw::Key key;
    };
    const Case cases[] = {
        {XK_a, false, Fw::KeyA},
        {XK_z, false, Fw::KeyZ},
        // Only the unshifted symbol names a letter key.
        {XK_A, false, Fw::KeyUnknown},
        {XK_0, false, Fw::Key0},
        {XK_9, false, Fw::Key9},
        {XK_F1, false, Fw::KeyF1},
        {XK_F5, false, Fw::KeyF5},
        {XK_F6, false, Fw::KeyF6},
        {XK_F12, false, Fw::KeyF12},
        {XK_F13, false, Fw::KeyUnknown},
        {XK_Escape, false, Fw::KeyEscape},
        {XK_ISO_Left_Tab, false, Fw::KeyTab},
        {XK_Return, false, Fw::KeyEnter},
        {XK_KP_Enter, true, Fw::KeyEnter},
        {XK_Prior, false, Fw::KeyPageUp},
        {XK_Next, false, Fw::KeyPageDown},
        {XK_Print, false, Fw::KeyPrintScreen},
        {XK_grave, false, Fw::KeyGrave},
        {XK_Num_Lock, false, Fw::KeyNumLock},
        {XK_Caps_Lock, false, Fw::KeyCapsLock},
        {XK_Menu, false, Fw::KeyMenu},
        {XK_eacute, false, Fw::KeyUnknown},
        // Modifier keys only change the modifier word.
        {XK_Shift_L, false, Fw::KeyUnknown},
        {XK_Control_R, false, Fw::KeyUnknown},
        {XK_Alt_L, false, Fw::KeyUnknown},
        {XK_ISO_Level3_Shift, false, Fw::KeyUnknown},
        {XK_Super_L, false, Fw::KeyUnknown},
        // The keypad's digits and separators type text.
        {XK_KP_7, false, Fw::KeyUnknown},
        {XK_KP_7, true, Fw::KeyUnknown},
        {XK_KP_Decimal, false, Fw::KeyUnknown},
        {XK_KP_Separator, false, Fw::KeyUnknown},
        // Its navigation keys are keys only while Num Lock is off.
        {XK_KP_Home, false, Fw::KeyNumpad7},
        {XK_KP_Home, true, Fw::KeyUnknown},
        {XK_KP_Insert, false, Fw::KeyNumpad0},
        {XK_KP_Prior, false, Fw::KeyNumpad9},
        {XK_KP_Delete, false, Fw::KeyDelete},
        {XK_KP_Delete, true, Fw::KeyUnknown},
    };
    const X11KeyMap keyMap;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(XKeysymToString(c.keysym)) + (c.numLock ? " with Num Lock" : ""));
        EXPECT_EQ(keyMap.translateKey(c.keysym, c.numLock), c.key);
    }
}

TEST(X11KeyMapTest, TableNamesTheModifierKeysToo)
{
    // keySymbolOf takes a key's unshifted symbol when the table names it.
    const X11KeyMap keyMap;
    EXPECT_EQ(keyMap.table().at(int(XK_Shift_R)), Fw::KeyShift);
    EXPECT_EQ(keyMap.table().at(int(XK_Meta_L)), Fw::KeyAlt);
    EXPECT_EQ(keyMap.table().at(int(XK_Super_R)), Fw::KeyMeta);
    EXPECT_EQ(keyMap.table().count(int(XK_KP_Home)), 0u);
}

TEST(X11KeyMapTest, KeySymbolsTypeTheirLatin1Characters)
{
    struct Case
    {
        KeySym keysym;
        int character;
    };
    const Case cases[] = {
        {XK_space, ' '},
        {XK_a, 'a'},
        {XK_A, 'A'},
        {XK_asciitilde, '~'},
        {0x7F, -1},
        {XK_nobreakspace, 0xA0},
        {XK_eacute, 0xE9},
        {XK_ydiaeresis, 0xFF},
        // Symbols given by their Unicode code point.
        {0x10000E9, 0xE9},
        {0x1000100, -1},
        {XK_EuroSign, -1},
        {XK_KP_Space, ' '},
        {XK_KP_Equal, '='},
        {XK_KP_Multiply, '*'},
        {XK_KP_Decimal, '.'},
        {XK_KP_7, '7'},
        {XK_KP_Enter, -1},
        {XK_KP_Home, -1},
        {XK_Return, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keysym);
        EXPECT_EQ(X11KeyMap::latin1Of(c.keysym), c.character);
    }
}

TEST(X11KeyMapTest, ModifierKeysStandForTheirModifiers)
{
    EXPECT_EQ(X11KeyMap::modifierOf(XK_Control_L), Fw::KeyboardCtrlModifier);
    EXPECT_EQ(X11KeyMap::modifierOf(XK_Shift_R), Fw::KeyboardShiftModifier);
    EXPECT_EQ(X11KeyMap::modifierOf(XK_Alt_R), Fw::KeyboardAltModifier);
    EXPECT_EQ(X11KeyMap::modifierOf(XK_Meta_L), Fw::KeyboardAltModifier);
    EXPECT_EQ(X11KeyMap::modifierOf(XK_Super_L), Fw::KeyboardMetaModifier);
    // AltGr is an Alt key of the table but makes no modifier of its own.
    EXPECT_EQ(X11KeyMap::modifierOf(XK_ISO_Level3_Shift), 0);
    EXPECT_EQ(X11KeyMap::modifierOf(XK_a), 0);
}

TEST(X11KeyMapTest, ModifierKeysCountWhileAnyKeyOfTheirKindIsHeld)
{
    constexpr unsigned kLeftShift = 50;
    constexpr unsigned kRightShift = 62;
    constexpr unsigned kLeftCtrl = 37;
    constexpr unsigned kLetterA = 38;
    constexpr int kShift = Fw::KeyboardShiftModifier;
    constexpr int kCtrl = Fw::KeyboardCtrlModifier;
    struct Step
    {
        const char* name;
        KeySym keysym;
        unsigned keycode;
        bool press;
        // The event's state, as it was before the event.
        int before;
        int after;
    };
    const Step steps[] = {
        {"left Shift down", XK_Shift_L, kLeftShift, true, 0, kShift},
        {"right Shift down", XK_Shift_R, kRightShift, true, kShift, kShift},
        {"A down", XK_a, kLetterA, true, kShift, kShift},
        {"left Shift up", XK_Shift_L, kLeftShift, false, kShift, kShift},
        {"right Shift up", XK_Shift_R, kRightShift, false, kShift, 0},
        {"left Ctrl down", XK_Control_L, kLeftCtrl, true, 0, kCtrl},
        // A repeat of the held key changes nothing.
        {"left Ctrl again", XK_Control_L, kLeftCtrl, true, kCtrl, kCtrl},
        {"left Shift down with Ctrl", XK_Shift_L, kLeftShift, true, kCtrl, kCtrl | kShift},
        {"left Ctrl up", XK_Control_L, kLeftCtrl, false, kCtrl | kShift, kShift},
        {"left Shift up", XK_Shift_L, kLeftShift, false, kShift, 0},
    };
    X11KeyMap keyMap;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(keyMap.foldModifierKey(step.before, step.keysym, step.keycode, step.press), step.after);
    }

    // Losing the focus forgets the held keys: the release that follows
    // takes the modifier away even though another key of its kind was down.
    keyMap.foldModifierKey(0, XK_Shift_L, kLeftShift, true);
    keyMap.releaseModifierKeys();
    keyMap.foldModifierKey(0, XK_Shift_R, kRightShift, true);
    EXPECT_EQ(keyMap.foldModifierKey(kShift, XK_Shift_R, kRightShift, false), 0);
}

TEST(X11KeyMapTest, BeforeTheLayoutIsReadOnlyCtrlAndShiftAreKnown)
{
    const X11KeyMap keyMap;
    EXPECT_EQ(keyMap.modifiersOf(ControlMask | ShiftMask), Fw::KeyboardCtrlModifier | Fw::KeyboardShiftModifier);
    EXPECT_EQ(keyMap.modifiersOf(Mod1Mask | Mod4Mask), Fw::KeyboardNoModifier);
    EXPECT_FALSE(keyMap.isNumLockOn(Mod2Mask));
}

// Key events made up on a connection of the test's own, read with the
// server's layout; nothing is sent to the server.
class X11KeyMapDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr) << "no X display";
        m_keyMap.readModifierMasks(m_display);
        m_numLockMask = XkbKeysymToModifiers(m_display, XK_Num_Lock);
        ASSERT_NE(m_numLockMask, 0u) << "the layout has no Num Lock";
    }

    void TearDown() override
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    XKeyEvent keyEvent(KeySym keysym, unsigned state)
    {
        XKeyEvent event{};
        event.type = KeyPress;
        event.display = m_display;
        event.keycode = XKeysymToKeycode(m_display, keysym);
        event.state = state;
        EXPECT_NE(event.keycode, 0u) << "no key for " << XKeysymToString(keysym);
        return event;
    }

    Display* m_display = nullptr;
    X11KeyMap m_keyMap;
    unsigned m_numLockMask = 0;
};

TEST_F(X11KeyMapDisplayTest, KeyEventsGiveTheirKeyModifiersAndText)
{
    const unsigned altMask = XkbKeysymToModifiers(m_display, XK_Alt_L);
    struct Case
    {
        const char* name;
        KeySym keysym;
        unsigned state;
        Fw::Key key;
        int modifiers;
        int character;
    };
    const Case cases[] = {
        {"a", XK_a, 0, Fw::KeyA, 0, 'a'},
        {"Shift+a", XK_a, ShiftMask, Fw::KeyA, Fw::KeyboardShiftModifier, 'A'},
        {"Shift+1", XK_1, ShiftMask, Fw::Key1, Fw::KeyboardShiftModifier, '!'},
        // The window, not the key map, keeps Ctrl and Alt from typing.
        {"Ctrl+Shift+s", XK_s, ControlMask | ShiftMask, Fw::KeyS, Fw::KeyboardCtrlModifier | Fw::KeyboardShiftModifier,
         'S'},
        {"Alt+a", XK_a, altMask, Fw::KeyA, Fw::KeyboardAltModifier, 'a'},
        {"keypad 7, Num Lock off", XK_KP_7, 0, Fw::KeyNumpad7, 0, -1},
        {"keypad 7, Num Lock on", XK_KP_7, m_numLockMask, Fw::KeyUnknown, 0, '7'},
        {"F4", XK_F4, 0, Fw::KeyF4, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XKeyEvent event = keyEvent(c.keysym, c.state);
        const X11KeyMap::KeyEvent translated = m_keyMap.translate(event, true);
        EXPECT_EQ(translated.key, c.key);
        EXPECT_EQ(translated.modifiers, c.modifiers);
        EXPECT_EQ(m_keyMap.typedCharacter(event), c.character);
        EXPECT_EQ(m_keyMap.isNumLockOn(c.state), c.state == m_numLockMask);
    }
}

TEST_F(X11KeyMapDisplayTest, ModifierKeyEventsFoldTheirOwnModifier)
{
    XKeyEvent press = keyEvent(XK_Shift_L, 0);
    const X11KeyMap::KeyEvent down = m_keyMap.translate(press, true);
    EXPECT_EQ(down.key, Fw::KeyUnknown);
    EXPECT_EQ(down.modifiers, Fw::KeyboardShiftModifier);

    XKeyEvent release = keyEvent(XK_Shift_L, ShiftMask);
    release.type = KeyRelease;
    const X11KeyMap::KeyEvent up = m_keyMap.translate(release, false);
    EXPECT_EQ(up.modifiers, Fw::KeyboardNoModifier);
}

} // namespace
