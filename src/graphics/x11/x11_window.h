#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/app/seams/fatal_error_display.h"
#include "graphics/platform_window.h"
#include "graphics/x11/x11_cursors.h"

// Last: Xlib's macros (None, Bool, Status...) must not reach other headers.
#include "graphics/x11/glx_context.h"
#include "graphics/x11/x11_clipboard.h"
#include "graphics/x11/x11_key_map.h"
#include "graphics/x11/x11_wm_hints.h"

// The platform window over X11 with a GLX context: one top-level window,
// created hidden and centred on the primary display, with a double-buffered
// RGBA compatibility context current on the main thread.
//
// The window belongs to the main thread. Operations that change it are posted
// to g_mainDispatcher and may be called from any thread; the getters, reading
// the clipboard, the display size and the pointer's visibility run on the
// caller's thread. The window manager owns the frame, maximising, fullscreen
// and the close shortcut; this class asks for them through the usual hints.
//
// Its parts: the key map (x11_key_map), the clipboard (x11_clipboard), the GL
// context (glx_context), the window manager hints (x11_wm_hints) and the
// cursors (x11_cursors); the primary display's area comes from
// x11_display_area. The events are handled in x11_window_events.cpp.
class X11Window final : public PlatformWindow, public FatalErrorDisplay
{
public:
    X11Window();
    ~X11Window() override;

    void init() override;
    void terminate() override;
    void move(const Point& position) override;
    void resize(const Size& size) override;
    void show() override;
    void hide() override;
    void maximize() override;
    void poll() override;
    void waitForMessages(int timeoutMillis) override;
    void swapBuffers() override;
    // 1 after a present that copied: the back buffer was not swapped away.
    int getBackBufferAge() const override { return m_backKept ? 1 : m_gl.backBufferAge(); }
    // Without vertical sync and with GLX_MESA_copy_sub_buffer, copies only
    // the area (all of the window when the window lost pixels or the area is
    // not known) and keeps the back buffer; otherwise swaps.
    void present(const std::optional<Rect>& area) override;
    void showMouse() override;
    void hideMouse() override;
    // Writes the message to the standard error stream; never waits for a user.
    void displayFatalError(std::string_view message) override;
    void setMouseCursor(int cursorId) override;
    void restoreMouseCursor() override;
    void setSystemCursor(const std::string& name) override;
    void setTitle(std::string_view title) override;
    void setMinimumSize(const Size& minimumSize) override;
    void setFullscreen(bool fullscreen) override;
    void setVerticalSync(bool enable) override;
    void setIcon(const std::string& file) override;
    void setClipboardText(std::string_view text) override;
    void setTitleBarColor(const Color& color) override;
    Size getDisplaySize() override;
    std::string getClipboardText() override;
    std::string getPlatformType() override;
    int internalLoadMouseCursor(const std::shared_ptr<Image>& image, const Point& hotSpot) override;

private:
    void openDisplay();
    void queryXFixes();
    void createWindow();
    // The window's place: centred on the primary display.
    Point centredPosition() const;
    void setIdentity();
    void destroyWindow();
    void closeDisplay();

    // One handler per event type. Each says whether the event is one that
    // the key listeners hear while a modifier is held; key events call the
    // listeners themselves.
    void handleEvent(XEvent& event);
    bool dispatchEvent(XEvent& event);
    bool onKey(XKeyEvent& event);
    bool onButtonPress(const XButtonEvent& event);
    bool onButtonRelease(const XButtonEvent& event);
    bool onMotion(const XMotionEvent& event);
    bool onConfigure(const XConfigureEvent& event);
    bool onMap(const XMapEvent& event);
    bool onUnmap(const XUnmapEvent& event);
    bool onExpose(const XExposeEvent& event);
    bool onProperty(const XPropertyEvent& event);
    bool onFocus(const XFocusChangeEvent& event);
    bool onClientMessage(const XClientMessageEvent& event);
    bool onMapping(XMappingEvent& event);
    bool onSelectionRequest(const XSelectionRequestEvent& event);
    bool onSelectionClear(const XSelectionClearEvent& event);

    void textEvent(XKeyEvent& event);
    void buttonDown(Fw::MouseButton button);
    void buttonUp(Fw::MouseButton button);
    // The window manager changed the window's states.
    void stateChanged();
    // Stores a new client size (limited to what the renderer handles) and
    // tells the resize callback; unless forced, only when it changed.
    void sizeStep(int width, int height, bool forced);
    void refreshPosition();
    // Hides or shows the pointer on the server to match the display counter;
    // the caller holds m_displayMutex.
    void syncPointerVisibility();

    // The states asked for, written while the window is withdrawn.
    void writeRequestedStates();
    void applyNormalHints();
    void applyIcon();

    X11CursorTable m_cursors;
    X11KeyMap m_keyboard;
    GlxContext m_gl;
    X11WmHints m_wm;
    X11ClipboardOwner m_clipboard;
    Display* m_display = nullptr;
    int m_screen = 0;
    Window m_root = 0;
    Window m_window = 0;
    Colormap m_colormap = 0;
    std::string m_displayName;
    // Guards the display connection's lifetime against the callers of the
    // getters that use it from other threads.
    mutable std::mutex m_displayMutex;

    // Set by hide, cleared by show: the window manager decides whether the
    // window is visible, this says what was asked.
    bool m_hidden = true;
    // The server's view: between MapNotify and UnmapNotify.
    bool m_mapped = false;

    std::string m_title;
    bool m_titleSet = false;
    std::vector<long> m_iconData;
    // The pointer's display counter: hidden below zero.
    std::atomic<int> m_cursorDisplayCount{0};
    // Guarded by m_displayMutex, like the window id as other threads read it.
    bool m_hasXFixes = false;
    bool m_pointerHiddenOnServer = false;
    // The last present copied from the back buffer, which so still holds the
    // picture shown (main thread).
    bool m_backKept = false;
    // The window lost pixels (uncovered or resized) since the last present.
    bool m_windowLost = true;
};
