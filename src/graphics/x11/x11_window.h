#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/app/fatal_error_display.h"
#include "graphics/platform_window.h"
#include "graphics/x11/x11_cursors.h"

// Last: Xlib's macros (None, Bool, Status...) must not reach other headers.
#include <GL/glx.h>
#include <X11/Xlib.h>

// The platform window over X11 with a GLX context: one top-level window,
// created hidden and centred on the primary display, with a double-buffered
// RGBA compatibility context current on the main thread.
//
// The window belongs to the main thread. Operations that change it are posted
// to g_mainDispatcher and may be called from any thread; the getters, reading
// the clipboard, the display size and the pointer's visibility run on the
// caller's thread. The window manager owns the frame, maximising, fullscreen
// and the close shortcut; this class asks for them through the usual hints.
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
    void swapBuffers() override;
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
    struct Atoms
    {
        Atom wmProtocols = 0;
        Atom wmDeleteWindow = 0;
        Atom netWmState = 0;
        Atom netWmStateMaximizedVert = 0;
        Atom netWmStateMaximizedHorz = 0;
        Atom netWmStateFullscreen = 0;
        Atom netWmStateHidden = 0;
        Atom netWmName = 0;
        Atom netWmIcon = 0;
        Atom netWmPid = 0;
        Atom utf8String = 0;
        Atom clipboard = 0;
        Atom targets = 0;
    };

    void openDisplay();
    void readModifierMasks();
    void chooseFramebufferConfig();
    void createWindow();
    void createContext();

    void handleEvent(XEvent& event);
    void handleKey(XKeyEvent& event, bool press);
    // False for buttons that make no event.
    bool handleButtonPress(const XButtonEvent& event);
    bool handleButtonRelease(const XButtonEvent& event);
    void handleMotion(const XMotionEvent& event);
    void handleConfigure(const XConfigureEvent& event);
    void handleStateChange();
    void handleFocus(bool focusIn);
    void handleSelectionRequest(const XSelectionRequestEvent& request);

    // The modifier word for an input event's state (which X gives as it was
    // before the event), with the key of a key event folded in.
    int modifiersOf(unsigned state) const;
    // The symbol that names the key, whatever the modifiers held.
    KeySym keySymbolOf(XKeyEvent& event) const;
    int foldModifierKey(int modifiers, KeySym keysym, unsigned keycode, bool press);
    Fw::Key translateKey(KeySym keysym, bool numLockOn) const;
    void textEvent(XKeyEvent& event);
    void buttonDown(Fw::MouseButton button);
    void buttonUp(Fw::MouseButton button);
    // Stores a new client size (limited to what the renderer handles) and
    // tells the resize callback; unless forced, only when it changed.
    void sizeStep(int width, int height, bool forced);
    void refreshPosition();
    // Hides or shows the pointer on the server to match the display counter;
    // the caller holds m_displayMutex.
    void syncPointerVisibility();

    // The _NET_WM_STATE entries this window asks for before it is mapped.
    std::vector<Atom> requestedStates() const;
    void writeRequestedStates();
    // Asks the window manager to add or remove up to two states.
    void sendStateMessage(bool add, Atom first, Atom second = 0);
    void applyNormalHints();
    void applyTitle();
    void applyIcon();
    void applyVerticalSync(bool enable);
    // The primary display's rectangle on the screen: XRandR's primary
    // output, or the whole screen when that cannot be asked.
    void primaryDisplayArea(Display* display, Point& origin, Size& size) const;

    X11CursorTable m_cursors;
    Display* m_display = nullptr;
    int m_screen = 0;
    Window m_root = 0;
    Window m_window = 0;
    Colormap m_colormap = 0;
    GLXFBConfig m_fbConfig = nullptr;
    XVisualInfo* m_visualInfo = nullptr;
    GLXContext m_context = nullptr;
    Atoms m_atoms;
    std::string m_displayName;
    // Guards the display connection's lifetime against the callers of the
    // getters that use it from other threads.
    mutable std::mutex m_displayMutex;

    // Set by hide, cleared by show: the window manager decides whether the
    // window is visible, this says what was asked.
    bool m_hidden = true;
    // The server's view: between MapNotify and UnmapNotify.
    bool m_mapped = false;
    unsigned m_numLockMask = 0;
    unsigned m_altMask = 0;
    unsigned m_metaMask = 0;
    // Modifier keys held, by key code, so that releasing one of two held
    // Shift keys keeps Shift on.
    std::vector<std::pair<unsigned, int>> m_heldModifierKeys;

    std::string m_title;
    bool m_titleSet = false;
    std::vector<long> m_iconData;
    // The pointer's display counter: hidden below zero.
    std::atomic<int> m_cursorDisplayCount{0};
    // Guarded by m_displayMutex, like the window id as other threads read it.
    bool m_hasXFixes = false;
    bool m_pointerHiddenOnServer = false;

    // Our own clipboard text while the window owns the CLIPBOARD selection.
    mutable std::mutex m_clipboardMutex;
    std::string m_clipboardText;
    bool m_clipboardOwned = false;
};
