// The project's headers come before the window's own, which brings Xlib:
// its macros (None, Bool, Status...) must not reach the libraries they use.
#include "core/base/clock.h"
#include "core/base/color.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/stats.h"
#include "core/stdext/encoding.h"
#include "graphics/image.h"

#include "graphics/x11/x11_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>

#include <poll.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

namespace {

X11Window window;

constexpr const char* kWindowClassName = "BASED_ON_ALDMOOR_GAME_ENGINE";

// What the renderer can take: larger sizes are limited to these.
constexpr int kMinClientSize = 32;
constexpr int kMaxClientWidth = 7680;
constexpr int kMaxClientHeight = 4320;

// How long reading another program's clipboard may take.
constexpr std::chrono::milliseconds kClipboardTimeout(100);
// The largest clipboard text read from another program, in bytes.
constexpr long kMaxClipboardBytes = 8 * 1024 * 1024;

constexpr long kNetWmStateRemove = 0;
constexpr long kNetWmStateAdd = 1;

// Logged rather than fatal: a request about a window that another program
// has just destroyed (a clipboard requestor, say) must not end the game.
int onXError(Display* display, XErrorEvent* error)
{
    g_logger.warning("X error {} on request {}.{} (resource 0x{:x})", int(error->error_code), int(error->request_code),
                     int(error->minor_code), error->resourceid);
    return 0;
}

// The Latin-1 character a key symbol types, or -1.
int latin1OfKeysym(KeySym keysym)
{
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return int(keysym);
    // Symbols given by their Unicode code point.
    if (keysym >= 0x10000A0 && keysym <= 0x10000FF)
        return int(keysym - 0x1000000);
    if (keysym == XK_KP_Space)
        return ' ';
    if (keysym == XK_KP_Equal)
        return '=';
    // XK_KP_Multiply .. XK_KP_9 sit 0xFF80 above their ASCII characters.
    if (keysym >= XK_KP_Multiply && keysym <= XK_KP_9)
        return int(keysym - 0xFF80);
    return -1;
}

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
        case 8:
            return Fw::MouseXButton1;
        case 9:
            return Fw::MouseXButton2;
        default:
            return Fw::MouseNoButton;
    }
}

// The modifier a modifier key stands for, or 0.
int modifierOfKeysym(KeySym keysym)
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

bool hasExtension(const char* extensions, std::string_view name)
{
    if (!extensions)
        return false;
    std::string_view list(extensions);
    while (!list.empty()) {
        const size_t end = list.find(' ');
        if (list.substr(0, end) == name)
            return true;
        if (end == std::string_view::npos)
            break;
        list.remove_prefix(end + 1);
    }
    return false;
}

// The largest property, in bytes, that one request can carry.
long maxPropertyBytes(Display* display)
{
    long units = XExtendedMaxRequestSize(display);
    if (units == 0)
        units = XMaxRequestSize(display);
    // Leave room for the request header.
    return units * 4 - 64;
}

// A connection of its own for reading another program's clipboard on the
// caller's thread, with a window to receive the text. Everything it opened is
// released however the reading ends.
class ClipboardReader
{
public:
    explicit ClipboardReader(const std::string& displayName)
    {
        m_display = XOpenDisplay(displayName.c_str());
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    }
    ~ClipboardReader()
    {
        if (!m_display)
            return;
        if (m_window)
            XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    ClipboardReader(const ClipboardReader&) = delete;
    ClipboardReader& operator=(const ClipboardReader&) = delete;

    // The clipboard as Latin-1 text, or empty when there is none, its owner
    // refuses text or does not answer in time.
    std::string read()
    {
        if (!m_display || !m_window)
            return {};
        const Atom clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        const Atom utf8String = XInternAtom(m_display, "UTF8_STRING", False);
        const Atom property = XInternAtom(m_display, "CORVANTH_CLIPBOARD", False);
        if (XGetSelectionOwner(m_display, clipboard) == None)
            return {};

        const auto deadline = std::chrono::steady_clock::now() + kClipboardTimeout;
        for (const Atom target : {utf8String, Atom(XA_STRING)}) {
            XConvertSelection(m_display, clipboard, target, property, m_window, CurrentTime);
            XFlush(m_display);
            XEvent event;
            if (!waitForSelection(deadline, event))
                return {};
            if (event.xselection.property == None)
                continue;
            return readProperty(property, utf8String);
        }
        return {};
    }

private:
    bool waitForSelection(std::chrono::steady_clock::time_point deadline, XEvent& event)
    {
        for (;;) {
            if (XCheckTypedWindowEvent(m_display, m_window, SelectionNotify, &event))
                return true;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd descriptor{ConnectionNumber(m_display), POLLIN, 0};
            ::poll(&descriptor, 1, int(left.count()) + 1);
        }
    }

    std::string readProperty(Atom property, Atom utf8String)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long bytesAfter = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(m_display, m_window, property, 0, kMaxClipboardBytes / 4, True,
                                              AnyPropertyType, &type, &format, &count, &bytesAfter, &data);
        if (status != Success)
            return {};
        std::string bytes;
        // Incremental transfers (texts too large for one request) and texts
        // above the cap are not taken.
        const bool usable = data && format == 8 && bytesAfter == 0 && (type == utf8String || type == XA_STRING);
        if (usable)
            bytes.assign(reinterpret_cast<const char*>(data), count);
        if (data)
            XFree(data);
        if (!usable)
            return {};
        // Both ways drop what Latin-1 cannot show, keeping tabs and line breaks.
        if (type == XA_STRING)
            return stdext::utf8_to_latin1(stdext::latin1_to_utf8(bytes));
        return stdext::utf8_to_latin1(bytes);
    }

    Display* m_display = nullptr;
    Window m_window = 0;
};

using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMesa = int (*)(unsigned);

} // namespace

PlatformWindow& g_window = window;

X11Window::X11Window()
{
    // Before any other Xlib call of the process: cursors are loaded on the
    // logic thread and the clipboard is read on the caller's.
    XInitThreads();

    const std::pair<KeySym, Fw::Key> keys[] = {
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
    for (const auto& [keysym, key] : keys)
        m_keyMap.emplace(int(keysym), key);
    for (int digit = 0; digit <= 9; ++digit)
        m_keyMap.emplace(int(XK_0 + digit), Fw::Key(Fw::Key0 + digit));
    // The unshifted symbol of a letter key is the small letter.
    for (int letter = 0; letter < 26; ++letter)
        m_keyMap.emplace(int(XK_a + letter), Fw::Key(Fw::KeyA + letter));
    for (int function = 0; function < 5; ++function)
        m_keyMap.emplace(int(XK_F1 + function), Fw::Key(Fw::KeyF1 + function));
    for (int function = 0; function < 7; ++function)
        m_keyMap.emplace(int(XK_F6 + function), Fw::Key(Fw::KeyF6 + function));
}

X11Window::~X11Window()
{
    if (g_fatalErrorDisplay == this)
        g_fatalErrorDisplay = nullptr;
}

void X11Window::init()
{
    if (m_display) {
        g_logger.warning("The window is already created");
        return;
    }
    openDisplay();
    chooseFramebufferConfig();
    createWindow();
    createContext();
    m_cursors.attach(m_display, m_window);
    g_fatalErrorDisplay = this;
    XFlush(m_display);
}

void X11Window::openDisplay()
{
    XSetErrorHandler(onXError);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        g_logger.fatal("Unable to open the X display");
    {
        std::lock_guard lock(m_displayMutex);
        m_display = display;
        m_displayName = DisplayString(display);
    }
    m_screen = DefaultScreen(m_display);
    m_root = RootWindow(m_display, m_screen);

    const auto intern = [this](const char* name) { return XInternAtom(m_display, name, False); };
    m_atoms.wmProtocols = intern("WM_PROTOCOLS");
    m_atoms.wmDeleteWindow = intern("WM_DELETE_WINDOW");
    m_atoms.netWmState = intern("_NET_WM_STATE");
    m_atoms.netWmStateMaximizedVert = intern("_NET_WM_STATE_MAXIMIZED_VERT");
    m_atoms.netWmStateMaximizedHorz = intern("_NET_WM_STATE_MAXIMIZED_HORZ");
    m_atoms.netWmStateFullscreen = intern("_NET_WM_STATE_FULLSCREEN");
    m_atoms.netWmStateHidden = intern("_NET_WM_STATE_HIDDEN");
    m_atoms.netWmName = intern("_NET_WM_NAME");
    m_atoms.netWmIcon = intern("_NET_WM_ICON");
    m_atoms.netWmPid = intern("_NET_WM_PID");
    m_atoms.utf8String = intern("UTF8_STRING");
    m_atoms.clipboard = intern("CLIPBOARD");
    m_atoms.targets = intern("TARGETS");

    // A held key then gives repeated presses without releases in between,
    // which tells the system's repeats from real releases.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(m_display, True, &supported);
    if (!supported)
        g_logger.warning("The X server cannot tell repeated keys from released ones");

    readModifierMasks();

    int eventBase = 0;
    int errorBase = 0;
    int major = 4;
    int minor = 0;
    const bool hasXFixes = XFixesQueryExtension(m_display, &eventBase, &errorBase) &&
                           XFixesQueryVersion(m_display, &major, &minor) && major >= 4;
    std::lock_guard lock(m_displayMutex);
    m_hasXFixes = hasXFixes;
}

void X11Window::readModifierMasks()
{
    m_numLockMask = XkbKeysymToModifiers(m_display, XK_Num_Lock);
    m_altMask = XkbKeysymToModifiers(m_display, XK_Alt_L);
    if (m_altMask == 0)
        m_altMask = Mod1Mask;
    m_metaMask = XkbKeysymToModifiers(m_display, XK_Super_L);
    if (m_metaMask == 0)
        m_metaMask = Mod4Mask;
}

void X11Window::chooseFramebufferConfig()
{
    const int attributes[] = {GLX_X_RENDERABLE,
                              True,
                              GLX_DRAWABLE_TYPE,
                              GLX_WINDOW_BIT,
                              GLX_RENDER_TYPE,
                              GLX_RGBA_BIT,
                              GLX_X_VISUAL_TYPE,
                              GLX_TRUE_COLOR,
                              GLX_RED_SIZE,
                              8,
                              GLX_GREEN_SIZE,
                              8,
                              GLX_BLUE_SIZE,
                              8,
                              GLX_ALPHA_SIZE,
                              8,
                              GLX_DOUBLEBUFFER,
                              True,
                              None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(m_display, m_screen, attributes, &count);
    if (!configs || count == 0) {
        if (configs)
            XFree(configs);
        g_logger.fatal("Could not find a suitable pixel format");
        return;
    }

    // Exactly 8 bits a channel with no depth or stencil buffer, on a plain
    // 24-bit visual (a 32-bit one would make the window see-through under a
    // compositor), is the best; anything that matched the request will do.
    int best = -1;
    int bestScore = -1;
    for (int i = 0; i < count; ++i) {
        XVisualInfo* visual = glXGetVisualFromFBConfig(m_display, configs[i]);
        if (!visual)
            continue;
        const auto value = [&](int attribute) {
            int result = 0;
            glXGetFBConfigAttrib(m_display, configs[i], attribute, &result);
            return result;
        };
        int score = 0;
        if (value(GLX_RED_SIZE) == 8 && value(GLX_GREEN_SIZE) == 8 && value(GLX_BLUE_SIZE) == 8 &&
            value(GLX_ALPHA_SIZE) == 8)
            score += 4;
        if (value(GLX_DEPTH_SIZE) == 0 && value(GLX_STENCIL_SIZE) == 0)
            score += 2;
        if (visual->depth == 24)
            score += 1;
        XFree(visual);
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    if (best >= 0) {
        m_fbConfig = configs[best];
        m_visualInfo = glXGetVisualFromFBConfig(m_display, m_fbConfig);
    }
    XFree(configs);
    if (!m_visualInfo)
        g_logger.fatal("Could not find a suitable pixel format");
}

void X11Window::createWindow()
{
    // Centred on the primary display.
    Point origin;
    Size displaySize;
    primaryDisplayArea(m_display, origin, displaySize);
    const Size size = getSize();
    const Point position(origin.x + int((displaySize.width() - size.width()) * 0.5),
                         origin.y + int((displaySize.height() - size.height()) * 0.5));
    m_position.store(position);
    updateUnmaximizedCoords();

    m_colormap = XCreateColormap(m_display, m_root, m_visualInfo->visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = m_colormap;
    attributes.border_pixel = 0;
    // No background: the renderer paints every pixel, so the server need not.
    attributes.background_pixmap = None;
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            StructureNotifyMask | FocusChangeMask | PropertyChangeMask | ExposureMask;
    const Window created =
        XCreateWindow(m_display, m_root, position.x, position.y, unsigned(size.width()), unsigned(size.height()), 0,
                      m_visualInfo->depth, InputOutput, m_visualInfo->visual,
                      CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);
    if (!created) {
        g_logger.fatal("Unable to create window");
        return;
    }
    {
        // showMouse and hideMouse may run on other threads.
        std::lock_guard lock(m_displayMutex);
        m_window = created;
        // A pointer hidden before the window existed is hidden on it now.
        syncPointerVisibility();
    }
    m_hidden = true;

    XSetWMProtocols(m_display, m_window, &m_atoms.wmDeleteWindow, 1);
    XClassHint classHint{const_cast<char*>(kWindowClassName), const_cast<char*>(kWindowClassName)};
    XSetClassHint(m_display, m_window, &classHint);
    const long pid = getpid();
    XChangeProperty(m_display, m_window, m_atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XWMHints* hints = XAllocWMHints();
    if (hints) {
        hints->flags = InputHint | StateHint;
        hints->input = True;
        hints->initial_state = NormalState;
        XSetWMHints(m_display, m_window, hints);
        XFree(hints);
    }
    applyNormalHints();
    if (m_titleSet)
        applyTitle();
    if (!m_iconData.empty())
        applyIcon();
}

void X11Window::createContext()
{
    // A legacy context: the renderer uses the compatibility profile.
    m_context = glXCreateNewContext(m_display, m_fbConfig, GLX_RGBA_TYPE, nullptr, True);
    if (!m_context) {
        g_logger.fatal("Unable to create GL context");
        return;
    }
    if (!glXMakeCurrent(m_display, m_window, m_context))
        g_logger.fatal("Unable to make current GLX context");
}

void X11Window::terminate()
{
    if (!m_display)
        return;
    if (g_fatalErrorDisplay == this)
        g_fatalErrorDisplay = nullptr;
    m_cursors.detach();
    if (m_context) {
        if (!glXMakeCurrent(m_display, None, nullptr))
            g_logger.error("Release of dc and rc failed.");
        glXDestroyContext(m_display, m_context);
        m_context = nullptr;
    }
    {
        std::lock_guard lock(m_clipboardMutex);
        m_clipboardOwned = false;
        m_clipboardText.clear();
    }
    if (m_window) {
        XDestroyWindow(m_display, m_window);
        std::lock_guard lock(m_displayMutex);
        m_window = 0;
        m_pointerHiddenOnServer = false;
    }
    if (m_colormap) {
        XFreeColormap(m_display, m_colormap);
        m_colormap = 0;
    }
    if (m_visualInfo) {
        XFree(m_visualInfo);
        m_visualInfo = nullptr;
    }
    m_fbConfig = nullptr;
    m_mapped = false;
    m_heldModifierKeys.clear();
    std::lock_guard lock(m_displayMutex);
    XCloseDisplay(m_display);
    m_display = nullptr;
    m_displayName.clear();
}

void X11Window::poll()
{
    const int64_t start = g_clock.realMicros();
    fireKeysPress();
    if (m_display) {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            handleEvent(event);
        }
    }
    updateUnmaximizedCoords();
    m_cursors.animate();
    if (!g_stats.isPaused())
        g_stats.add(2, Stat{uint64_t(g_clock.realMicros() - start), "PollWindow", ""});
}

void X11Window::swapBuffers()
{
    if (m_display && m_window)
        glXSwapBuffers(m_display, m_window);
}

void X11Window::showMouse()
{
    m_cursorDisplayCount.fetch_add(1);
    std::lock_guard lock(m_displayMutex);
    syncPointerVisibility();
}

void X11Window::hideMouse()
{
    m_cursorDisplayCount.fetch_sub(1);
    std::lock_guard lock(m_displayMutex);
    syncPointerVisibility();
}

void X11Window::syncPointerVisibility()
{
    // The server counts hide and show requests too, and refuses a show it
    // has no hide for: only the changes between the two states are sent,
    // whichever order concurrent callers reach the lock in.
    if (!m_display || !m_window || !m_hasXFixes)
        return;
    const bool hidden = m_cursorDisplayCount.load() < 0;
    if (hidden == m_pointerHiddenOnServer)
        return;
    if (hidden)
        XFixesHideCursor(m_display, m_window);
    else
        XFixesShowCursor(m_display, m_window);
    m_pointerHiddenOnServer = hidden;
    XFlush(m_display);
}

void X11Window::displayFatalError(std::string_view message)
{
    const std::string text = stdext::latin1_to_utf8(message);
    std::fprintf(stderr, "FATAL ERROR: %s\n", text.c_str());
    std::fflush(stderr);
}

void X11Window::move(const Point& position)
{
    g_mainDispatcher.addEvent([this, position] {
        if (!m_display || !m_window)
            return;
        // The normal hints say the position is the client area's, as here.
        XMoveWindow(m_display, m_window, position.x, position.y);
        XFlush(m_display);
    });
}

void X11Window::resize(const Size& size)
{
    g_mainDispatcher.addEvent([this, size] {
        const Size minimum = getMinimumSize();
        if (size.width() < minimum.width() || size.height() < minimum.height())
            return;
        if (!m_display || !m_window)
            return;
        // Only the size: the window keeps its place on the screen.
        XResizeWindow(m_display, m_window, unsigned(size.width()), unsigned(size.height()));
        XFlush(m_display);
    });
}

void X11Window::show()
{
    g_mainDispatcher.addEvent([this] {
        const bool wasHidden = m_hidden;
        m_hidden = false;
        if (!m_display || !m_window)
            return;
        if (wasHidden) {
            // A withdrawn window states what it wants in its own property; the
            // window manager reads it when the window is mapped.
            writeRequestedStates();
            XMapWindow(m_display, m_window);
        } else if (isMaximized()) {
            sendStateMessage(true, m_atoms.netWmStateMaximizedVert, m_atoms.netWmStateMaximizedHorz);
        }
        XFlush(m_display);
    });
}

void X11Window::hide()
{
    g_mainDispatcher.addEvent([this] {
        m_hidden = true;
        if (!m_display || !m_window)
            return;
        XWithdrawWindow(m_display, m_window, m_screen);
        XFlush(m_display);
    });
}

void X11Window::maximize()
{
    g_mainDispatcher.addEvent([this] {
        if (m_hidden) {
            // Applied when the window is shown.
            m_maximized.store(true, std::memory_order_relaxed);
            return;
        }
        if (!m_display || !m_window)
            return;
        sendStateMessage(true, m_atoms.netWmStateMaximizedVert, m_atoms.netWmStateMaximizedHorz);
        XFlush(m_display);
    });
}

void X11Window::setMouseCursor(int cursorId)
{
    g_mainDispatcher.addEvent([this, cursorId] { m_cursors.set(cursorId); });
}

void X11Window::restoreMouseCursor()
{
    g_mainDispatcher.addEvent([this] { m_cursors.restore(); });
}

void X11Window::setSystemCursor(const std::string& name)
{
    g_mainDispatcher.addEvent([this, name] { m_cursors.setSystem(name); });
}

int X11Window::internalLoadMouseCursor(const std::shared_ptr<Image>& image, const Point& hotSpot)
{
    return m_cursors.add(image, hotSpot);
}

void X11Window::setTitle(std::string_view title)
{
    g_mainDispatcher.addEvent([this, title = std::string(title)] {
        // Kept for a window that does not exist yet: it gets the title when
        // it is created.
        m_title = title;
        m_titleSet = true;
        if (m_display && m_window)
            applyTitle();
    });
}

void X11Window::setMinimumSize(const Size& minimumSize)
{
    g_mainDispatcher.addEvent([this, minimumSize] {
        m_minimumSize.store(minimumSize);
        if (m_display && m_window)
            applyNormalHints();
    });
}

void X11Window::setFullscreen(bool fullscreen)
{
    if (m_fullscreen.exchange(fullscreen, std::memory_order_relaxed) == fullscreen)
        return;
    g_mainDispatcher.addEvent([this, fullscreen] {
        if (!m_display || !m_window)
            return;
        if (m_hidden)
            writeRequestedStates();
        else
            sendStateMessage(fullscreen, m_atoms.netWmStateFullscreen);
        XFlush(m_display);
    });
}

void X11Window::setVerticalSync(bool enable)
{
    m_verticalSync.store(enable, std::memory_order_relaxed);
    g_mainDispatcher.addEvent([this, enable] { applyVerticalSync(enable); });
}

void X11Window::setIcon(const std::string& file)
{
    g_mainDispatcher.addEvent([this, file] {
        const std::shared_ptr<Image> image = Image::load(file);
        if (!image) {
            g_logger.traceError(fmt::format("unable to load icon file {}", file));
            return;
        }
        if (image->getBpp() != 4) {
            g_logger.error("The app icon must have 4 channels");
            return;
        }
        const int width = image->getWidth();
        const int height = image->getHeight();
        // Checked before the copy, which takes twice the image's memory.
        const int64_t items = 2 + int64_t(width) * height;
        if (m_display && items * 4 > maxPropertyBytes(m_display)) {
            g_logger.error("The app icon is too large: {}x{}", width, height);
            return;
        }
        std::vector<long> data;
        data.reserve(size_t(items));
        data.push_back(width);
        data.push_back(height);
        const uint8_t* pixel = image->getPixelData();
        for (int64_t i = 2; i < items; ++i, pixel += 4) {
            data.push_back(long((uint32_t(pixel[3]) << 24) | (uint32_t(pixel[0]) << 16) | (uint32_t(pixel[1]) << 8) |
                                uint32_t(pixel[2])));
        }
        m_iconData = std::move(data);
        if (m_display && m_window)
            applyIcon();
    });
}

void X11Window::setClipboardText(std::string_view text)
{
    g_mainDispatcher.addEvent([this, text = std::string(text)] {
        if (!m_display || !m_window)
            return;
        {
            std::lock_guard lock(m_clipboardMutex);
            m_clipboardText = text;
        }
        XSetSelectionOwner(m_display, m_atoms.clipboard, m_window, CurrentTime);
        const bool owned = XGetSelectionOwner(m_display, m_atoms.clipboard) == m_window;
        std::lock_guard lock(m_clipboardMutex);
        m_clipboardOwned = owned;
        if (!owned)
            m_clipboardText.clear();
    });
}

void X11Window::setTitleBarColor(const Color& color)
{
    g_mainDispatcher.addEvent([this, color] {
        if (!m_window) {
            g_logger.warning("Window not created yet, cannot set title bar color");
            return;
        }
        // The window manager draws the title bar; there is nothing to ask it.
        g_logger.debug("Title bar color RGB({}, {}, {}) is left to the window manager", color.r(), color.g(),
                       color.b());
    });
}

Size X11Window::getDisplaySize()
{
    Point origin;
    Size size;
    std::lock_guard lock(m_displayMutex);
    if (m_display) {
        primaryDisplayArea(m_display, origin, size);
        return size;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {0, 0};
    primaryDisplayArea(display, origin, size);
    XCloseDisplay(display);
    return size;
}

std::string X11Window::getClipboardText()
{
    {
        std::lock_guard lock(m_clipboardMutex);
        if (m_clipboardOwned)
            return m_clipboardText;
    }
    std::string displayName;
    {
        std::lock_guard lock(m_displayMutex);
        if (!m_display)
            return {};
        displayName = m_displayName;
    }
    ClipboardReader reader(displayName);
    return reader.read();
}

std::string X11Window::getPlatformType()
{
    return "X11-GLX";
}

void X11Window::handleEvent(XEvent& event)
{
    // Key events always reach the listeners (handleKey); other handled
    // events only while a modifier is held.
    switch (event.type) {
        case KeyPress:
        case KeyRelease:
            if (event.xkey.window != m_window)
                return;
            // Calls the listeners itself: they see the key before its text.
            handleKey(event.xkey, event.type == KeyPress);
            return;
        case ButtonPress:
        case ButtonRelease: {
            if (event.xbutton.window != m_window)
                return;
            setKeyboardModifiers(modifiersOf(event.xbutton.state));
            const bool handled =
                event.type == ButtonPress ? handleButtonPress(event.xbutton) : handleButtonRelease(event.xbutton);
            if (!handled)
                return;
            break;
        }
        case MotionNotify:
            if (event.xmotion.window != m_window)
                return;
            setKeyboardModifiers(modifiersOf(event.xmotion.state));
            handleMotion(event.xmotion);
            break;
        case ConfigureNotify:
            if (event.xconfigure.window != m_window)
                return;
            handleConfigure(event.xconfigure);
            break;
        case MapNotify:
            if (event.xmap.window != m_window)
                return;
            m_mapped = true;
            m_visible.store(true, std::memory_order_relaxed);
            sizeStep(getWidth(), getHeight(), true);
            break;
        case UnmapNotify:
            if (event.xunmap.window != m_window)
                return;
            m_mapped = false;
            m_visible.store(false, std::memory_order_relaxed);
            break;
        case PropertyNotify:
            if (event.xproperty.window != m_window || event.xproperty.atom != m_atoms.netWmState ||
                event.xproperty.state != PropertyNewValue || m_hidden)
                return;
            handleStateChange();
            break;
        case FocusIn:
        case FocusOut:
            if (event.xfocus.window != m_window || event.xfocus.detail == NotifyInferior)
                return;
            handleFocus(event.type == FocusIn);
            break;
        case ClientMessage:
            if (event.xclient.message_type != m_atoms.wmProtocols ||
                Atom(event.xclient.data.l[0]) != m_atoms.wmDeleteWindow)
                return;
            // Closing is the application's decision: the window stays.
            if (m_onClose)
                m_onClose();
            break;
        case MappingNotify:
            // A new layout can move Num Lock, Alt or Meta to other modifiers.
            XRefreshKeyboardMapping(&event.xmapping);
            if (event.xmapping.request != MappingPointer)
                readModifierMasks();
            return;
        case SelectionRequest:
            handleSelectionRequest(event.xselectionrequest);
            return;
        case SelectionClear:
            if (event.xselectionclear.selection == m_atoms.clipboard &&
                XGetSelectionOwner(m_display, m_atoms.clipboard) != m_window) {
                std::lock_guard lock(m_clipboardMutex);
                m_clipboardOwned = false;
                m_clipboardText.clear();
            }
            return;
        default:
            return;
    }
    if (getKeyboardModifiers() != 0)
        callKeyListeners();
}

void X11Window::handleKey(XKeyEvent& event, bool press)
{
    const KeySym keysym = keySymbolOf(event);
    setKeyboardModifiers(foldModifierKey(modifiersOf(event.state), keysym, event.keycode, press));
    const Fw::Key key = translateKey(keysym, (event.state & m_numLockMask) != 0);
    if (press)
        processKeyDown(key);
    else
        processKeyUp(key);
    callKeyListeners();
    // The typed character follows the key's own events.
    if (press)
        textEvent(event);
}

void X11Window::textEvent(XKeyEvent& event)
{
    char buffer[32];
    KeySym keysym = NoSymbol;
    XLookupString(&event, buffer, sizeof(buffer), &keysym, nullptr);
    const int code = latin1OfKeysym(keysym);
    if (code < 32 || code > 255 || code == 127)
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

KeySym X11Window::keySymbolOf(XKeyEvent& event) const
{
    const KeySym unshifted = XLookupKeysym(&event, 0);
    if (m_keyMap.contains(int(unshifted)))
        return unshifted;
    // Layouts that put a symbol on the digit row's first level (French: '&'
    // over 1) still make digit keys of it, as hotkeys expect.
    const KeySym shifted = XLookupKeysym(&event, 1);
    if (shifted >= XK_0 && shifted <= XK_9)
        return shifted;
    return unshifted;
}

int X11Window::modifiersOf(unsigned state) const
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

int X11Window::foldModifierKey(int modifiers, KeySym keysym, unsigned keycode, bool press)
{
    const int modifier = modifierOfKeysym(keysym);
    if (modifier == 0)
        return modifiers;
    std::erase_if(m_heldModifierKeys, [keycode](const auto& held) { return held.first == keycode; });
    if (press)
        m_heldModifierKeys.emplace_back(keycode, modifier);
    const bool stillHeld = std::any_of(m_heldModifierKeys.begin(), m_heldModifierKeys.end(),
                                       [modifier](const auto& held) { return held.second == modifier; });
    return stillHeld ? (modifiers | modifier) : (modifiers & ~modifier);
}

Fw::Key X11Window::translateKey(KeySym keysym, bool numLockOn) const
{
    // The keypad's digits and separators type text and have no key code.
    if ((keysym >= XK_KP_0 && keysym <= XK_KP_9) || keysym == XK_KP_Separator || keysym == XK_KP_Decimal)
        return Fw::KeyUnknown;

    // The keypad as navigation keys: only while Num Lock is off; with it on
    // the same keys type digits.
    static constexpr std::pair<KeySym, Fw::Key> keypad[] = {
        {XK_KP_Insert, Fw::KeyNumpad0}, {XK_KP_End, Fw::KeyNumpad1},   {XK_KP_Down, Fw::KeyNumpad2},
        {XK_KP_Next, Fw::KeyNumpad3},   {XK_KP_Left, Fw::KeyNumpad4},  {XK_KP_Begin, Fw::KeyNumpad5},
        {XK_KP_Right, Fw::KeyNumpad6},  {XK_KP_Home, Fw::KeyNumpad7},  {XK_KP_Up, Fw::KeyNumpad8},
        {XK_KP_Prior, Fw::KeyNumpad9},  {XK_KP_Delete, Fw::KeyDelete},
    };
    for (const auto& [symbol, key] : keypad) {
        if (symbol == keysym)
            return numLockOn ? Fw::KeyUnknown : key;
    }

    const auto it = m_keyMap.find(int(keysym));
    if (it == m_keyMap.end())
        return Fw::KeyUnknown;
    // Modifier keys only change the modifier word.
    switch (it->second) {
        case Fw::KeyCtrl:
        case Fw::KeyShift:
        case Fw::KeyAlt:
        case Fw::KeyMeta:
            return Fw::KeyUnknown;
        default:
            return it->second;
    }
}

bool X11Window::handleButtonPress(const XButtonEvent& event)
{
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

bool X11Window::handleButtonRelease(const XButtonEvent& event)
{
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

void X11Window::handleMotion(const XMotionEvent& event)
{
    m_inputEvent.reset(Fw::MouseMoveInputEvent);
    const Size size = getSize();
    // Outside the window (a held button keeps the pointer's events here) the
    // position stays on the window's edge.
    const int x = event.x < 0 ? 0 : std::min(event.x, size.width());
    const int y = event.y < 0 ? 0 : std::min(event.y, size.height());
    const float density = getDisplayDensity();
    const Point position(int(float(x) / density), int(float(y) / density));
    m_inputEvent.mouseMoved = position - m_inputEvent.mousePos;
    setMousePosition(position);
    sendInputEvent();
}

void X11Window::handleConfigure(const XConfigureEvent& event)
{
    refreshPosition();
    sizeStep(event.width, event.height, false);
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
    if (m_onResize)
        m_onResize(size);
}

void X11Window::handleStateChange()
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long bytesAfter = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, m_window, m_atoms.netWmState, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &bytesAfter, &data) != Success)
        return;
    bool vertical = false;
    bool horizontal = false;
    bool hidden = false;
    if (data && format == 32) {
        const Atom* states = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            vertical = vertical || states[i] == m_atoms.netWmStateMaximizedVert;
            horizontal = horizontal || states[i] == m_atoms.netWmStateMaximizedHorz;
            hidden = hidden || states[i] == m_atoms.netWmStateHidden;
        }
    }
    if (data)
        XFree(data);

    // Minimised: not visible, the size stays. Window managers that keep a
    // minimised window mapped show it again by taking the state away.
    m_visible.store(m_mapped && !hidden, std::memory_order_relaxed);
    if (hidden)
        return;
    const bool maximized = vertical && horizontal;
    if (m_maximized.exchange(maximized, std::memory_order_relaxed) != maximized && isVisible())
        sizeStep(getWidth(), getHeight(), true);
}

void X11Window::handleFocus(bool focusIn)
{
    m_focused.store(focusIn, std::memory_order_relaxed);
    m_heldModifierKeys.clear();
    releaseAllKeys();
}

void X11Window::handleSelectionRequest(const XSelectionRequestEvent& request)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;

    std::string text;
    bool owned = false;
    {
        std::lock_guard lock(m_clipboardMutex);
        owned = m_clipboardOwned;
        if (owned)
            text = m_clipboardText;
    }
    // Old clients name no property: the target's name serves.
    const Atom property = request.property != None ? request.property : request.target;
    if (owned && request.selection == m_atoms.clipboard) {
        if (request.target == m_atoms.targets) {
            const Atom targets[] = {m_atoms.targets, m_atoms.utf8String, XA_STRING};
            XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets), 3);
            reply.xselection.property = property;
        } else if (request.target == m_atoms.utf8String || request.target == XA_STRING) {
            // STRING is Latin-1, like the text itself.
            const std::string data = request.target == XA_STRING ? text : stdext::latin1_to_utf8(text);
            if (long(data.size()) <= maxPropertyBytes(m_display)) {
                XChangeProperty(m_display, request.requestor, property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
                reply.xselection.property = property;
            }
        }
    }
    XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
    XFlush(m_display);
}

std::vector<Atom> X11Window::requestedStates() const
{
    std::vector<Atom> states;
    if (isMaximized()) {
        states.push_back(m_atoms.netWmStateMaximizedVert);
        states.push_back(m_atoms.netWmStateMaximizedHorz);
    }
    if (isFullscreen())
        states.push_back(m_atoms.netWmStateFullscreen);
    return states;
}

void X11Window::writeRequestedStates()
{
    const std::vector<Atom> states = requestedStates();
    if (states.empty()) {
        XDeleteProperty(m_display, m_window, m_atoms.netWmState);
        return;
    }
    XChangeProperty(m_display, m_window, m_atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), int(states.size()));
}

void X11Window::sendStateMessage(bool add, Atom first, Atom second)
{
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = m_window;
    message.xclient.message_type = m_atoms.netWmState;
    message.xclient.format = 32;
    message.xclient.data.l[0] = add ? kNetWmStateAdd : kNetWmStateRemove;
    message.xclient.data.l[1] = long(first);
    message.xclient.data.l[2] = long(second);
    // Source indication: a normal application.
    message.xclient.data.l[3] = 1;
    XSendEvent(m_display, m_root, False, SubstructureNotifyMask | SubstructureRedirectMask, &message);
}

void X11Window::applyNormalHints()
{
    XSizeHints* hints = XAllocSizeHints();
    if (!hints)
        return;
    const Size minimum = getMinimumSize();
    const Point position = getPosition();
    // Static gravity: positions name the client area's corner, not the frame's.
    hints->flags = PMinSize | PWinGravity | PPosition;
    hints->x = position.x;
    hints->y = position.y;
    hints->min_width = std::max(1, minimum.width());
    hints->min_height = std::max(1, minimum.height());
    hints->win_gravity = StaticGravity;
    XSetWMNormalHints(m_display, m_window, hints);
    XFree(hints);
}

void X11Window::applyTitle()
{
    // WM_NAME is Latin-1 like the title; _NET_WM_NAME is the UTF-8 form.
    XChangeProperty(m_display, m_window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(m_title.data()), int(m_title.size()));
    const std::string utf8 = stdext::latin1_to_utf8(m_title);
    XChangeProperty(m_display, m_window, m_atoms.netWmName, m_atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
    XFlush(m_display);
}

void X11Window::applyIcon()
{
    if (long(m_iconData.size()) * 4 > maxPropertyBytes(m_display)) {
        g_logger.error("The app icon is too large: {}x{}", m_iconData[0], m_iconData[1]);
        m_iconData.clear();
        return;
    }
    // Format-32 properties travel as arrays of long.
    XChangeProperty(m_display, m_window, m_atoms.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(m_iconData.data()), int(m_iconData.size()));
    XFlush(m_display);
}

void X11Window::applyVerticalSync(bool enable)
{
    if (!m_display || !m_window || !m_context)
        return;
    const char* extensions = glXQueryExtensionsString(m_display, m_screen);
    if (hasExtension(extensions, "GLX_EXT_swap_control")) {
        const auto swapInterval = reinterpret_cast<SwapIntervalExt>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
        if (swapInterval)
            swapInterval(m_display, m_window, enable ? 1 : 0);
        return;
    }
    if (hasExtension(extensions, "GLX_MESA_swap_control")) {
        const auto swapInterval = reinterpret_cast<SwapIntervalMesa>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
        if (swapInterval)
            swapInterval(enable ? 1 : 0);
    }
}

void X11Window::primaryDisplayArea(Display* display, Point& origin, Size& size) const
{
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    origin = Point(0, 0);
    size = Size(DisplayWidth(display, screen), DisplayHeight(display, screen));

    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase))
        return;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources)
        return;
    RROutput output = XRRGetOutputPrimary(display, root);
    // No primary output named: the first one that shows something.
    for (int i = 0; !output && i < resources->noutput; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (info && info->crtc)
            output = resources->outputs[i];
        if (info)
            XRRFreeOutputInfo(info);
    }
    if (output) {
        XRROutputInfo* info = XRRGetOutputInfo(display, resources, output);
        if (info && info->crtc) {
            XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, info->crtc);
            if (crtc && crtc->width > 0 && crtc->height > 0) {
                origin = Point(crtc->x, crtc->y);
                size = Size(int(crtc->width), int(crtc->height));
            }
            if (crtc)
                XRRFreeCrtcInfo(crtc);
        }
        if (info)
            XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(resources);
}
