/*
 * Keeps the keyboard, modifier and mouse state of a window and turns raw key reports into input
 * events. processKeyDown and processKeyUp update a table of key states and send their events
 * through one reused m_inputEvent; fireKeysPress has to be called regularly to add the repeats of
 * held keys. The mouse buttons live in one atomic word that pairs a pressed bit with a press count
 * for each button, so that a release can be matched to its own press.
 */
#include "graphics/platform_window.h"

#include <optional>

#include <fmt/format.h>

#include "core/app/logger.h"
#include "core/base/clock.h"
#include "core/stdext/exception.h"
#include "core/stdext/time.h"
#include "graphics/image.h"

namespace {

// The modifier bit a modifier key stands for, or 0 for any other key.
int modifierOfKey(Fw::Key key)
{
    switch (key) {
        case Fw::KeyCtrl:
            return Fw::KeyboardCtrlModifier;
        case Fw::KeyShift:
            return Fw::KeyboardShiftModifier;
        case Fw::KeyAlt:
            return Fw::KeyboardAltModifier;
        case Fw::KeyMeta:
            return Fw::KeyboardMetaModifier;
        default:
            return 0;
    }
}

// The low byte of the button word holds the pressed bits, one at the position of each button's
// value. The press counts lie above it.
constexpr uint64_t kButtonBitsMask = 0xFF;

int pressCountShift(Fw::MouseButton button)
{
    // Each button has a count byte at eight times its value, so value 1 uses bits 8 to 15. A value
    // of 0 would land on the pressed bits and one above 7 outside the word, so callers check
    // isKnownButton first.
    return 8 * int(button);
}

bool isKnownButton(Fw::MouseButton button)
{
    return button >= Fw::MouseLeftButton && button <= Fw::MouseXButton2;
}

// Replaces the word with what change makes of it, unless change gives
// nothing; retried when another thread changed the word meanwhile.
template<typename Change>
void updateAtomically(std::atomic<uint64_t>& word, Change change)
{
    uint64_t current = word.load(std::memory_order_relaxed);
    for (;;) {
        const std::optional<uint64_t> next = change(current);
        // A failed exchange reloads current, so change runs again on the fresh word. The weak form
        // may also fail without cause, which the loop absorbs. As change can run several times, it
        // must have no side effects.
        if (!next || word.compare_exchange_weak(current, *next, std::memory_order_acq_rel))
            return;
    }
}

} // namespace

PlatformWindow::PlatformWindow()
{
    g_windowTitle = this;
}

PlatformWindow::~PlatformWindow()
{
    // A window created later has taken the pointer over and must keep it.
    if (g_windowTitle == this)
        g_windowTitle = nullptr;
}

bool PlatformWindow::isKeyPressed(Fw::Key key) const
{
    if (key >= kKeyCount)
        return false;
    return m_keys[key].pressed.load(std::memory_order_relaxed);
}

bool PlatformWindow::isMouseButtonPressed(Fw::MouseButton button) const
{
    const int states = getMouseButtonStates();
    // No button in particular asks whether any button is held.
    if (button == Fw::MouseNoButton)
        return states != 0;
    if (button >= 8)
        return false;
    return (states & (1 << button)) != 0;
}

void PlatformWindow::setKeyDelay(Fw::Key key, uint8_t delay)
{
    if (key >= kKeyCount)
        return;
    m_keys[key].delay.store(delay, std::memory_order_relaxed);
}

void PlatformWindow::setDisplayDensity(float density)
{
    // The exchange stores the new value and returns the old one in a single step, so when two
    // threads set the same new density only one of them notifies.
    if (m_displayDensity.exchange(density, std::memory_order_relaxed) == density)
        return;
    onDisplayDensityChanged(density);
}

void PlatformWindow::waitForMessages(int timeoutMillis)
{
    // Sleeps the full time whether or not messages arrive. The timeout must not be negative, as
    // the cast to unsigned would make it an enormous wait.
    stdext::millisleep(uint64_t(timeoutMillis));
}

int PlatformWindow::loadMouseCursor(const std::string& file, const Point& hotSpot)
{
    std::shared_ptr<Image> image;
    try {
        image = Image::load(file);
    } catch (const stdext::exception&) {
        // Treated like a null image, so both failures share the error path below.
        image = nullptr;
    }
    if (!image) {
        g_logger.traceError(fmt::format("unable to load cursor image file {}", file));
        return -1;
    }
    if (image->getBpp() != 4) {
        g_logger.error("The cursor image must have 4 channels");
        return -1;
    }
    return internalLoadMouseCursor(image, hotSpot);
}

void PlatformWindow::processKeyDown(Fw::Key key)
{
    if (key == Fw::KeyUnknown)
        return;
    // Modifier keys only change the modifier mask: they send no event and never reach the key
    // table, so they do not repeat.
    if (const int modifier = modifierOfKey(key)) {
        setKeyboardModifiers(getKeyboardModifiers() | modifier);
        return;
    }
    if (key >= kKeyCount)
        return;

    KeyState& state = m_keys[key];
    // The system's own repeats of a held key: repeats come from fireKeysPress.
    if (state.pressed.load(std::memory_order_relaxed))
        return;
    // Marked before the events go out, so a handler that asks isKeyPressed already sees the key
    // down.
    state.pressed.store(true, std::memory_order_relaxed);
    state.lastTicks = -1;

    m_inputEvent.reset(Fw::KeyDownInputEvent);
    m_inputEvent.keyCode = key;
    sendInputEvent();
    if (!m_onInputEvent)
        return;

    m_inputEvent.reset(Fw::KeyPressInputEvent);
    m_inputEvent.keyCode = key;
    // Starts the repeat clock: the next press is due one key delay after lastTicks, while
    // firstTicks stays put for as long as the key is held.
    state.firstTicks = state.lastTicks = g_clock.millis();
    sendInputEvent();
}

void PlatformWindow::processKeyUp(Fw::Key key)
{
    if (key == Fw::KeyUnknown)
        return;
    if (const int modifier = modifierOfKey(key)) {
        setKeyboardModifiers(getKeyboardModifiers() & ~modifier);
        return;
    }
    if (key >= kKeyCount)
        return;

    // Switching Num Lock changes what the keypad keys are, so the keypad
    // navigation keys held under the old meaning are released first.
    if (key == Fw::KeyNumLock) {
        for (int code = Fw::KeyNumpad0; code <= Fw::KeyNumpad9; ++code) {
            if (!m_keys[code].pressed.load(std::memory_order_relaxed))
                continue;
            m_keys[code].pressed.store(false, std::memory_order_relaxed);
            m_inputEvent.reset(Fw::KeyUpInputEvent);
            m_inputEvent.keyCode = Fw::Key(code);
            sendInputEvent();
        }
    }

    KeyState& state = m_keys[key];
    // A release without a recorded press sends nothing, such as that of a keypad key already
    // released by Num Lock above.
    if (!state.pressed.load(std::memory_order_relaxed))
        return;
    state.pressed.store(false, std::memory_order_relaxed);
    m_inputEvent.reset(Fw::KeyUpInputEvent);
    m_inputEvent.keyCode = key;
    sendInputEvent();
}

void PlatformWindow::releaseAllKeys()
{
    for (int code = 0; code < kKeyCount; ++code) {
        // Goes through processKeyUp so that each held key still sends its key-up event.
        if (m_keys[code].pressed.load(std::memory_order_relaxed))
            processKeyUp(Fw::Key(code));
    }
    setKeyboardModifiers(Fw::KeyboardNoModifier);
    // The press counts stay, so the next press gets a new count and a release with a ticket from
    // before does not end it.
    m_mouseButtons.fetch_and(~kButtonBitsMask, std::memory_order_acq_rel);
}

void PlatformWindow::fireKeysPress()
{
    if (m_keyPressTimer.ticksElapsed() < 2)
        return;
    m_keyPressTimer.restart();
    const int64_t now = g_clock.millis();

    for (int code = 0; code < kKeyCount; ++code) {
        KeyState& state = m_keys[code];
        if (!state.pressed.load(std::memory_order_relaxed))
            continue;
        // With a delay of 30 and the last press at 1000, nothing is sent at 1029 and a repeat goes
        // out at 1030. lastTicks then moves to the present, not to the due time, so a late call
        // sends one repeat and does not catch up on the missed ones.
        if (now - state.lastTicks < state.delay.load(std::memory_order_relaxed))
            continue;
        m_inputEvent.reset(Fw::KeyPressInputEvent);
        m_inputEvent.keyCode = Fw::Key(code);
        // Counted from the first press: a key pressed at 1000 and repeated at 1090 carries 90.
        m_inputEvent.autoRepeatTicks = int32_t(now - state.firstTicks);
        sendInputEvent();
        state.lastTicks = now;
    }
}

void PlatformWindow::updateUnmaximizedCoords()
{
    // The stored position and size stay those of the last normal state, which maximized or
    // fullscreen values would overwrite.
    if (isMaximized() || isFullscreen())
        return;
    m_unmaximizedPos.store(getPosition());
    m_unmaximizedSize.store(getSize());
}

void PlatformWindow::sendInputEvent()
{
    if (m_onInputEvent)
        m_onInputEvent(m_inputEvent);
}

void PlatformWindow::callKeyListeners()
{
    // Listeners get m_inputEvent as it stands, so it must be filled in before this call.
    for (const KeyListener& listener : keyListeners) {
        if (listener)
            listener(m_inputEvent);
    }
}

void PlatformWindow::setKeyboardModifiers(int modifiers)
{
    // Kept twice: in the reused event, and in an atomic that can be read without touching that
    // event.
    m_inputEvent.keyboardModifiers = modifiers;
    m_keyboardModifiers.store(modifiers, std::memory_order_relaxed);
}

void PlatformWindow::setMousePosition(const Point& position)
{
    m_inputEvent.mousePos = position;
    m_mousePosition.store(position);
}

void PlatformWindow::pressMouseButton(Fw::MouseButton button)
{
    if (!isKnownButton(button))
        return;
    const int shift = pressCountShift(button);
    updateAtomically(m_mouseButtons, [&](uint64_t current) -> std::optional<uint64_t> {
        // The count wraps from 255 to 0 inside its byte and does not carry into the next button's.
        // For a button of value 1, a third press turns 0x200 into 0x302: count 3 and pressed bit
        // 1.
        const uint64_t count = ((current >> shift) + 1) & 0xFF;
        return (current & ~(uint64_t(0xFF) << shift)) | (count << shift) | (uint64_t(1) << button);
    });
}

// The ticket is the button's current press count. Take it when the release is noticed and pass it
// to releaseMouseButton, which may run later.
uint32_t PlatformWindow::mouseButtonReleaseTicket(Fw::MouseButton button) const
{
    if (!isKnownButton(button))
        return 0;
    return uint32_t((m_mouseButtons.load(std::memory_order_acquire) >> pressCountShift(button)) & 0xFF);
}

void PlatformWindow::releaseMouseButton(Fw::MouseButton button, uint32_t ticket)
{
    if (!isKnownButton(button))
        return;
    const int shift = pressCountShift(button);
    updateAtomically(m_mouseButtons, [&](uint64_t current) -> std::optional<uint64_t> {
        // If ticket 4 was taken and the button was pressed again since, the count is 5: the old
        // release is dropped and the button stays down.
        if (((current >> shift) & 0xFF) != ticket)
            return std::nullopt;
        return current & ~(uint64_t(1) << button);
    });
}

int PlatformWindow::getMouseButtonStates() const
{
    return int(m_mouseButtons.load(std::memory_order_acquire) & kButtonBitsMask);
}
