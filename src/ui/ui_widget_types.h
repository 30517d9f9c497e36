#pragma once

// The small enumerations every widget carries: its property word, its state
// bits, why focus moved, how a parent focuses its children and which text
// events it listens for.

#include <cstdint>

// The widget's property word: one bit per boolean property or pending task.
// No bit above PropHtmlUpdateSize carries a property.
enum FlagProp : uint64_t {
    PropTextWrap = 1ULL << 0,
    PropTextVerticalAutoResize = 1ULL << 1,
    PropTextHorizontalAutoResize = 1ULL << 2,
    PropTextOnlyUpperCase = 1ULL << 3,
    PropEnabled = 1ULL << 4,
    PropVisible = 1ULL << 5,
    PropFocusable = 1ULL << 6,
    PropFixedSize = 1ULL << 7,
    PropPhantom = 1ULL << 8,
    PropDraggable = 1ULL << 9,
    PropDestroyed = 1ULL << 10,
    PropClipping = 1ULL << 11,
    PropCustomId = 1ULL << 12,
    PropUpdateEventScheduled = 1ULL << 13,
    PropUpdatingMove = 1ULL << 14,
    PropApplyingStyle = 1ULL << 15,
    PropUpdateStyleScheduled = 1ULL << 16,
    PropFirstOnStyle = 1ULL << 17,
    PropImageBordered = 1ULL << 18,
    PropImageFixedRatio = 1ULL << 19,
    PropImageRepeated = 1ULL << 20,
    PropImageSmooth = 1ULL << 21,
    PropImageAutoResize = 1ULL << 22,
    PropImageIndividualAnimation = 1ULL << 23,
    PropUpdateChildrenIndexStates = 1ULL << 24,
    PropDisableUpdateTemporarily = 1ULL << 25,
    PropHtmlApplyAnchorAlignment = 1ULL << 26,
    PropHtmlUpdateSize = 1ULL << 27,
};

namespace Fw {

// State bits of a widget; most are computed from the tree by updateState.
enum WidgetState : int32_t {
    StateInvalid = -1,
    StateDefault = 0,
    StateActive = 1,
    StateFocus = 2,
    StateHover = 4,
    StatePressed = 8,
    StateDisabled = 16,
    StateChecked = 32,
    StateOn = 64,
    StateFirst = 128,
    StateMiddle = 256,
    StateLast = 512,
    StateAlternate = 1024,
    StateDragging = 2048,
    StateHidden = 4096,
    StateMobile = 8192,
    LastWidgetState = 16384,
};

enum FocusReason : uint8_t {
    FocusByMouse = 0,
    FocusByKeyboard = 1,
    FocusByProgram = 2,
};

enum AutoFocusPolicy : uint8_t {
    AutoFocusPolicyNone = 0,
    AutoFocusPolicyFirst = 1,
    AutoFocusPolicyLast = 2,
};

enum AnchorEdge : uint8_t {
    AnchorNone = 0,
    AnchorTop,
    AnchorBottom,
    AnchorLeft,
    AnchorRight,
    AnchorVerticalCenter,
    AnchorHorizontalCenter,
};

} // namespace Fw

// The text events a widget listens for.
enum WidgetEvents : uint8_t {
    EVENT_NONE = 0,
    EVENT_TEXT_CLICK = 1,
    EVENT_TEXT_HOVER = 2,
};
