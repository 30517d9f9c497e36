// The X11 window's event handling: each event the server sends the window,
// turned into the platform window's state and input events.

// The project's headers come before the window's own, which brings Xlib:
// its macros (None, Bool, Status...) must not reach the libraries they use.
#include "core/app/event_dispatcher.h"
#include "core/stdext/number_cast.h"

#include "graphics/x11/x11_window.h"

#include <algorithm>
#include <optional>

namespace {

// What the renderer can take: larger sizes are limited to these.
constexpr int kMinClientSize = 32;
constexpr int kMaxClientWidth = 7680;
constexpr int kMaxClientHeight = 4320;

// The side buttons, past the wheel's four steps.
constexpr unsigned kBackButton = 8;
constexpr unsigned kForwardButton = 9;

// The button an X button number stands for; none for the wheel's steps.
Fw::MouseButton mouseButtonOf(unsigned xButton)
{
    switch (xButton) {
        case Button1:
            return Fw::MouseLeftButton;
        case Button2:
            return Fw::MouseMidButton;
        case Button3:
            return Fw::MouseRightButton;
        case kBackButton:
            return Fw::MouseXButton1;
        case kForwardButton:
            return Fw::MouseXButton2;
        default:
            return Fw::MouseNoButton;
    }
}

} // namespace

void X11Window::handleEvent(XEvent& event)
{
    // Key events always reach the listeners (onKey); other handled events
    // only while a modifier is held.
    if (dispatchEvent(event) && getKeyboardModifiers() != 0)
        callKeyListeners();
}

bool X11Window::dispatchEvent(XEvent& event)
{
    switch (event.type) {
        case KeyPress:
        case KeyRelease:
            return onKey(event.xkey);
        case ButtonPress:
            return onButtonPress(event.xbutton);
        case ButtonRelease:
            return onButtonRelease(event.xbutton);
        case MotionNotify:
            return onMotion(event.xmotion);
        case ConfigureNotify:
            return onConfigure(event.xconfigure);
        case MapNotify:
            return onMap(event.xmap);
        case UnmapNotify:
            return onUnmap(event.xunmap);
        case Expose:
            return onExpose(event.xexpose);
        case PropertyNotify:
            return onProperty(event.xproperty);
        case FocusIn:
        case FocusOut:
            return onFocus(event.xfocus);
        case ClientMessage:
            return onClientMessage(event.xclient);
        case MappingNotify:
            return onMapping(event.xmapping);
        case SelectionRequest:
            return onSelectionRequest(event.xselectionrequest);
        case SelectionClear:
            return onSelectionClear(event.xselectionclear);
        default:
            return false;
    }
}

bool X11Window::onKey(XKeyEvent& event)
{
    if (event.window != m_window)
        return false;
    const bool press = event.type == KeyPress;
    const X11KeyMap::KeyEvent key = m_keyboard.translate(event, press);
    setKeyboardModifiers(key.modifiers);
    if (press)
        processKeyDown(key.key);
    else
        processKeyUp(key.key);
    // The listeners see the key before its text.
    callKeyListeners();
    // The typed character follows the key's own events.
    if (press)
        textEvent(event);
    return false;
}

void X11Window::textEvent(XKeyEvent& event)
{
    const int code = m_keyboard.typedCharacter(event);
    if (code < 0)
        return;
    // Alt and Ctrl make shortcuts, not text.
    const int modifiers = getKeyboardModifiers();
    if ((modifiers & (Fw::KeyboardAltModifier | Fw::KeyboardCtrlModifier)) != 0)
        return;
    m_inputEvent.reset(Fw::KeyTextInputEvent);
    m_inputEvent.keyText.assign(1, char(uint8_t(code)));
    sendInputEvent();
    if (modifiers != 0)
        callKeyListeners();
}

bool X11Window::onButtonPress(const XButtonEvent& event)
{
    if (event.window != m_window)
        return false;
    setKeyboardModifiers(m_keyboard.modifiersOf(event.state));
    if (event.button == Button4 || event.button == Button5) {
        m_inputEvent.reset(Fw::MouseWheelInputEvent);
        m_inputEvent.mouseButton = Fw::MouseMidButton;
        m_inputEvent.wheelDirection = event.button == Button4 ? Fw::MouseWheelUp : Fw::MouseWheelDown;
        sendInputEvent();
        return true;
    }
    // Sideways wheel steps have no event.
    const Fw::MouseButton button = mouseButtonOf(event.button);
    if (button == Fw::MouseNoButton)
        return false;
    buttonDown(button);
    return true;
}

bool X11Window::onButtonRelease(const XButtonEvent& event)
{
    if (event.window != m_window)
        return false;
    setKeyboardModifiers(m_keyboard.modifiersOf(event.state));
    // Wheel steps end with their press.
    const Fw::MouseButton button = mouseButtonOf(event.button);
    if (button == Fw::MouseNoButton)
        return false;
    buttonUp(button);
    return true;
}

void X11Window::buttonDown(Fw::MouseButton button)
{
    // X grabs the pointer for the window while a button is held, so the
    // window keeps getting motion outside its area.
    m_inputEvent.reset(Fw::MousePressInputEvent);
    pressMouseButton(button);
    m_inputEvent.mouseButton = button;
    sendInputEvent();
}

void X11Window::buttonUp(Fw::MouseButton button)
{
    m_inputEvent.reset(Fw::MouseReleaseInputEvent);
    m_inputEvent.mouseButton = button;
    // The logic thread sees the button held until it reaches this release,
    // which is queued before the release event the application forwards.
    const uint32_t ticket = mouseButtonReleaseTicket(button);
    g_dispatcher.addEvent([this, button, ticket] { releaseMouseButton(button, ticket); });
    sendInputEvent();
}

bool X11Window::onMotion(const XMotionEvent& event)
{
    if (event.window != m_window)
        return false;
    setKeyboardModifiers(m_keyboard.modifiersOf(event.state));
    m_inputEvent.reset(Fw::MouseMoveInputEvent);
    const Size size = getSize();
    // Outside the window (a held button keeps the pointer's events here) the
    // position stays on the window's edge.
    const int x = event.x < 0 ? 0 : std::min(event.x, size.width());
    const int y = event.y < 0 ? 0 : std::min(event.y, size.height());
    const float density = getDisplayDensity();
    // Scripts set the density (the HUD scale) to any number.
    const Point position(stdext::saturated_cast<int>(float(x) / density),
                         stdext::saturated_cast<int>(float(y) / density));
    m_inputEvent.mouseMoved = position - m_inputEvent.mousePos;
    setMousePosition(position);
    sendInputEvent();
    return true;
}

bool X11Window::onConfigure(const XConfigureEvent& event)
{
    if (event.window != m_window)
        return false;
    refreshPosition();
    sizeStep(event.width, event.height, false);
    return true;
}

void X11Window::refreshPosition()
{
    int x = 0;
    int y = 0;
    Window child = 0;
    if (XTranslateCoordinates(m_display, m_window, m_root, 0, 0, &x, &y, &child))
        m_position.store(Point(x, y));
}

void X11Window::sizeStep(int width, int height, bool forced)
{
    const Size size(std::clamp(width, kMinClientSize, kMaxClientWidth),
                    std::clamp(height, kMinClientSize, kMaxClientHeight));
    if (!forced && size == getSize())
        return;
    m_size.store(size);
    m_windowLost = true;
    if (m_onResize)
        m_onResize(size);
}

bool X11Window::onMap(const XMapEvent& event)
{
    if (event.window != m_window)
        return false;
    m_mapped = true;
    m_visible.store(true, std::memory_order_relaxed);
    sizeStep(getWidth(), getHeight(), true);
    return true;
}

bool X11Window::onUnmap(const XUnmapEvent& event)
{
    if (event.window != m_window)
        return false;
    m_mapped = false;
    m_visible.store(false, std::memory_order_relaxed);
    return true;
}

bool X11Window::onProperty(const XPropertyEvent& event)
{
    if (!m_wm.isStateChange(event) || m_hidden)
        return false;
    stateChanged();
    return true;
}

void X11Window::stateChanged()
{
    const std::optional<X11WmHints::State> state = m_wm.readState();
    if (!state)
        return;
    // Minimised: not visible, the size stays. Window managers that keep a
    // minimised window mapped show it again by taking the state away.
    m_visible.store(m_mapped && !state->hidden, std::memory_order_relaxed);
    if (state->hidden)
        return;
    if (m_maximized.exchange(state->maximized, std::memory_order_relaxed) != state->maximized && isVisible())
        sizeStep(getWidth(), getHeight(), true);
}

bool X11Window::onFocus(const XFocusChangeEvent& event)
{
    if (event.window != m_window || event.detail == NotifyInferior)
        return false;
    m_focused.store(event.type == FocusIn, std::memory_order_relaxed);
    m_keyboard.releaseModifierKeys();
    releaseAllKeys();
    return true;
}

bool X11Window::onClientMessage(const XClientMessageEvent& event)
{
    if (!m_wm.isCloseRequest(event))
        return false;
    // Closing is the application's decision: the window stays.
    if (m_onClose)
        m_onClose();
    return true;
}

bool X11Window::onExpose(const XExposeEvent& event)
{
    // Without a compositor the server keeps no copy of a covered part.
    if (event.window == m_window) {
        markExposed();
        m_windowLost = true;
    }
    return false;
}

bool X11Window::onMapping(XMappingEvent& event)
{
    // A new layout can move Num Lock, Alt or Meta to other modifiers.
    XRefreshKeyboardMapping(&event);
    if (event.request != MappingPointer)
        m_keyboard.readModifierMasks(m_display);
    return false;
}

bool X11Window::onSelectionRequest(const XSelectionRequestEvent& event)
{
    m_clipboard.answer(event);
    return false;
}

bool X11Window::onSelectionClear(const XSelectionClearEvent& event)
{
    m_clipboard.handleClear(event);
    return false;
}
