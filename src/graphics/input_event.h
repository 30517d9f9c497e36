#pragma once

#include <cstdint>
#include <string>

#include "core/base/point.h"

// The input vocabulary of the whole system. Scripts receive these as plain
// numbers, so every value here is part of the contract with the script files.
namespace Fw {

enum InputEventKind : uint8_t {
    NoInputEvent = 0,
    KeyTextInputEvent = 1,
    KeyDownInputEvent = 2,
    KeyPressInputEvent = 3,
    KeyUpInputEvent = 4,
    MousePressInputEvent = 5,
    MouseReleaseInputEvent = 6,
    MouseMoveInputEvent = 7,
    MouseWheelInputEvent = 8,
};

enum MouseButton : uint8_t {
    MouseNoButton = 0,
    MouseLeftButton = 1,
    MouseRightButton = 2,
    MouseMidButton = 3,
    MouseXButton1 = 4,
    MouseXButton2 = 5,
};

enum MouseWheelDirection : uint8_t {
    MouseNoWheel = 0,
    MouseWheelUp = 1,
    MouseWheelDown = 2,
};

// Bits of the keyboard-modifier word. Ctrl takes two bits that always move
// together, and code elsewhere compares whole words (Ctrl+Shift is 21).
enum ModifierFlag : int32_t {
    KeyboardNoModifier = 0,
    KeyboardCtrlModifier = 17,
    KeyboardAltModifier = 2,
    KeyboardShiftModifier = 4,
    KeyboardMetaModifier = 8,
};

// Printable keys carry the ASCII code of their unshifted US-layout character;
// the rest are the system's own codes. Codes missing below are unassigned.
enum Key : uint8_t {
    KeyUnknown = 0,
    KeyEscape = 1,
    KeyTab = 2,
    KeyBackspace = 3,
    KeyEnter = 5,
    KeyInsert = 6,
    KeyDelete = 7,
    KeyPause = 8,
    KeyPrintScreen = 9,
    KeyHome = 10,
    KeyEnd = 11,
    KeyPageUp = 12,
    KeyPageDown = 13,
    KeyUp = 14,
    KeyDown = 15,
    KeyLeft = 16,
    KeyRight = 17,
    KeyNumLock = 18,
    KeyScrollLock = 19,
    KeyCapsLock = 20,
    KeyCtrl = 21,
    KeyShift = 22,
    KeyAlt = 23,
    KeyMeta = 25,
    KeyMenu = 26,
    KeySpace = 32,
    KeyApostrophe = 39,
    KeyComma = 44,
    KeyMinus = 45,
    KeyPeriod = 46,
    KeySlash = 47,
    Key0 = 48,
    Key1 = 49,
    Key2 = 50,
    Key3 = 51,
    Key4 = 52,
    Key5 = 53,
    Key6 = 54,
    Key7 = 55,
    Key8 = 56,
    Key9 = 57,
    KeySemicolon = 59,
    KeyEqual = 61,
    KeyA = 65,
    KeyB = 66,
    KeyC = 67,
    KeyD = 68,
    KeyE = 69,
    KeyF = 70,
    KeyG = 71,
    KeyH = 72,
    KeyI = 73,
    KeyJ = 74,
    KeyK = 75,
    KeyL = 76,
    KeyM = 77,
    KeyN = 78,
    KeyO = 79,
    KeyP = 80,
    KeyQ = 81,
    KeyR = 82,
    KeyS = 83,
    KeyT = 84,
    KeyU = 85,
    KeyV = 86,
    KeyW = 87,
    KeyX = 88,
    KeyY = 89,
    KeyZ = 90,
    KeyLeftBracket = 91,
    KeyBackslash = 92,
    KeyRightBracket = 93,
    KeyGrave = 96,
    KeyF1 = 128,
    KeyF2 = 129,
    KeyF3 = 130,
    KeyF4 = 131,
    KeyF5 = 132,
    KeyF6 = 134,
    KeyF7 = 135,
    KeyF8 = 136,
    KeyF9 = 137,
    KeyF10 = 138,
    KeyF11 = 139,
    KeyF12 = 140,
    // The keypad digits as navigation keys (Num Lock off).
    KeyNumpad0 = 141, // Insert
    KeyNumpad1 = 142, // End
    KeyNumpad2 = 143, // Down
    KeyNumpad3 = 144, // Page Down
    KeyNumpad4 = 145, // Left
    KeyNumpad5 = 146, // Clear
    KeyNumpad6 = 147, // Right
    KeyNumpad7 = 148, // Home
    KeyNumpad8 = 149, // Up
    KeyNumpad9 = 150, // Page Up
    KeyLast = KeyNumpad9,
};

} // namespace Fw

// The one input record that the window fills and hands on for every keyboard
// and mouse happening. Receivers copy what they keep.
struct InputEvent
{
    InputEvent() { reset(); }

    // Starts a new event of a kind; the modifiers and the pointer position
    // carry over, since they describe the state rather than the happening.
    void reset(Fw::InputEventKind eventType = Fw::NoInputEvent)
    {
        type = eventType;
        wheelDirection = Fw::MouseNoWheel;
        mouseButton = Fw::MouseNoButton;
        keyCode = Fw::KeyUnknown;
        keyText.clear();
        mouseMoved = {0, 0};
        autoRepeatTicks = 0;
    }

    Fw::InputEventKind type;
    Fw::MouseWheelDirection wheelDirection;
    Fw::MouseButton mouseButton;
    Fw::Key keyCode;
    std::string keyText;
    int32_t keyboardModifiers = Fw::KeyboardNoModifier;
    Point mousePos;
    Point mouseMoved;
    int32_t autoRepeatTicks;
};
