#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/app/seams/window_title.h"
#include "core/base/atomic_pair.h"
#include "core/base/point.h"
#include "core/base/rect.h"
#include "core/base/size.h"
#include "core/base/timer.h"
#include "graphics/input_event.h"

class Color;
class Image;

// The window of the program as the rest of the system sees it: geometry and
// flags, the state of every key and mouse button, the keyboard modifiers, and
// the one input event that is filled and handed on for every keyboard and
// mouse happening. The platform part derives from it, creates the real window,
// turns the system's events into the process* operations below and binds
// g_window to its one static instance.
//
// Events are made on the main thread; the getters are also read from the
// logic thread, so everything they return is kept in atomics.
class PlatformWindow : public WindowTitle
{
public:
    using CloseCallback = std::function<void()>;
    using ResizeCallback = std::function<void(const Size&)>;
    using InputEventCallback = std::function<void(const InputEvent&)>;
    using KeyListener = std::function<void(const InputEvent&)>;

    static constexpr int kKeyCount = Fw::KeyLast + 1;
    static constexpr uint8_t kDefaultKeyDelay = 30;
    static constexpr int kDefaultWidth = 600;
    static constexpr int kDefaultHeight = 480;

    virtual void init() = 0;
    virtual void terminate() = 0;
    virtual void move(const Point& position) = 0;
    virtual void resize(const Size& size) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void maximize() = 0;
    virtual void poll() = 0;
    // Waits until a message waits for poll or the time is up; a window that
    // cannot tell just waits.
    virtual void waitForMessages(int timeoutMillis);
    virtual void swapBuffers() = 0;
    // How many presents ago the picture now in the back buffer was shown: 1
    // for the last frame; 0 when not known (its pixels are then undefined).
    virtual int getBackBufferAge() const { return 0; }
    // Shows the frame just drawn, which differs from the one shown before
    // only within area (an invalid rect: nowhere; std::nullopt: anywhere). A
    // window that can copy part of its back buffer to the screen may do so
    // instead of swapping; the window's pixels are those of a swap all the
    // same. Main thread.
    virtual void present(const std::optional<Rect>& area) { swapBuffers(); }
    virtual void showMouse() = 0;
    virtual void hideMouse() = 0;
    virtual void displayFatalError(std::string_view message) {}
    // A cursor id of 0 or more, or -1 when the image cannot be used (logged).
    virtual int loadMouseCursor(const std::string& file, const Point& hotSpot);
    virtual void setMouseCursor(int cursorId) = 0;
    virtual void restoreMouseCursor() = 0;
    virtual void setSystemCursor(const std::string& name) {}
    void setTitle(std::string_view title) override = 0;
    virtual void setMinimumSize(const Size& minimumSize) = 0;
    virtual void setFullscreen(bool fullscreen) = 0;
    virtual void setVerticalSync(bool enable) = 0;
    virtual void setIcon(const std::string& file) = 0;
    virtual void setClipboardText(std::string_view text) = 0;
    virtual void setTitleBarColor(const Color& color) {}
    virtual Size getDisplaySize() = 0;
    virtual std::string getClipboardText() = 0;
    virtual std::string getPlatformType() = 0;
    virtual int internalLoadMouseCursor(const std::shared_ptr<Image>& image, const Point& hotSpot) = 0;
    virtual void onDisplayDensityChanged(float density) {}

    Size getSize() const { return m_size.load(); }
    int getWidth() const { return getSize().width(); }
    int getHeight() const { return getSize().height(); }
    Point getPosition() const { return m_position.load(); }
    int getX() const { return getPosition().x; }
    int getY() const { return getPosition().y; }
    Size getUnmaximizedSize() const { return m_unmaximizedSize.load(); }
    Point getUnmaximizedPos() const { return m_unmaximizedPos.load(); }
    Point getMousePosition() const { return m_mousePosition.load(); }
    int getKeyboardModifiers() const { return m_keyboardModifiers.load(std::memory_order_relaxed); }
    float getDisplayDensity() const { return m_displayDensity.load(std::memory_order_relaxed); }
    int getDisplayWidth() { return getDisplaySize().width(); }
    int getDisplayHeight() { return getDisplaySize().height(); }
    Size getMinimumSize() const { return m_minimumSize.load(); }

    bool isVisible() const { return m_visible.load(std::memory_order_relaxed); }
    bool isFullscreen() const { return m_fullscreen.load(std::memory_order_relaxed); }
    bool isMaximized() const { return m_maximized.load(std::memory_order_relaxed); }
    bool hasFocus() const { return m_focused.load(std::memory_order_relaxed); }
    bool isVerticalSync() const { return m_verticalSync.load(std::memory_order_relaxed); }
    // Whether the window lost some of its picture since the last call (it was
    // mapped or uncovered): the next frame is then shown even when nothing in
    // it changed. Main thread.
    bool takeExposed() { return std::exchange(m_exposed, false); }

    bool isKeyPressed(Fw::Key key) const;
    // Button 0 asks whether any button is held.
    bool isMouseButtonPressed(Fw::MouseButton button) const;
    // Milliseconds between automatic key presses of a held key.
    void setKeyDelay(Fw::Key key, uint8_t delay);
    void setDisplayDensity(float density);

    void setCloseCallback(CloseCallback callback) { m_onClose = std::move(callback); }
    void setResizeCallback(ResizeCallback callback) { m_onResize = std::move(callback); }
    void setInputEventCallback(InputEventCallback callback) { m_onInputEvent = std::move(callback); }

    // Called in order with the input event after every key event the platform
    // part handles, and after other handled events while a modifier is held.
    std::vector<KeyListener> keyListeners;

protected:
    PlatformWindow();
    // Not virtual: the one instance is a static object of the platform class.
    ~PlatformWindow();
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

    // The event production of the platform part, on the main thread.
    void processKeyDown(Fw::Key key);
    void processKeyUp(Fw::Key key);
    void releaseAllKeys();
    // Automatic repeats of held keys; called at the start of every poll.
    void fireKeysPress();
    void updateUnmaximizedCoords();

    // Hands the input event to the callback, when there is one.
    void sendInputEvent();
    void callKeyListeners();
    void setKeyboardModifiers(int modifiers);
    void setMousePosition(const Point& position);
    void markExposed() { m_exposed = true; }

    // A button goes down: its bit is set at once.
    void pressMouseButton(Fw::MouseButton button);
    // A button goes up. The bit stays set until the logic thread reaches the
    // release (see releaseMouseButton): the returned ticket says which press
    // that release ends.
    uint32_t mouseButtonReleaseTicket(Fw::MouseButton button) const;
    // Clears the button's bit unless the button was pressed again after the
    // release that gave the ticket: a late clear never drops a newer press.
    void releaseMouseButton(Fw::MouseButton button, uint32_t ticket);
    int getMouseButtonStates() const;

    struct KeyState
    {
        int64_t firstTicks = 0;
        int64_t lastTicks = 0;
        std::atomic<bool> pressed{false};
        std::atomic<uint8_t> delay{kDefaultKeyDelay};
    };

    // Operating-system key to key code, filled by the platform constructor.
    std::unordered_map<int, Fw::Key> m_keyMap;
    std::array<KeyState, kKeyCount> m_keys;
    Timer m_keyPressTimer;
    detail::AtomicSize m_size{Size(kDefaultWidth, kDefaultHeight)};
    detail::AtomicSize m_minimumSize{Size(kDefaultWidth, kDefaultHeight)};
    detail::AtomicPoint m_position{Point(0, 0)};
    detail::AtomicSize m_unmaximizedSize{Size(-1, -1)};
    detail::AtomicPoint m_unmaximizedPos{Point(0, 0)};
    InputEvent m_inputEvent;
    std::atomic<bool> m_visible{false};
    std::atomic<bool> m_focused{false};
    std::atomic<bool> m_fullscreen{false};
    std::atomic<bool> m_maximized{false};
    std::atomic<bool> m_verticalSync{false};
    std::atomic<float> m_displayDensity{1.0f};
    CloseCallback m_onClose;
    ResizeCallback m_onResize;
    InputEventCallback m_onInputEvent;

private:
    // Readable copies of the event's modifier word and pointer position: the
    // event itself belongs to the main thread.
    std::atomic<int32_t> m_keyboardModifiers{Fw::KeyboardNoModifier};
    detail::AtomicPoint m_mousePosition{Point(0, 0)};
    // Low byte: the button bits (bit n for button n). Byte n above it: how many
    // times button n went down, modulo 256, which tells a release's late clear
    // whether the button went down again meanwhile.
    std::atomic<uint64_t> m_mouseButtons{0};
    // Main thread only.
    bool m_exposed = true;
};

extern PlatformWindow& g_window;
