// The project's headers come before the window's own, which brings Xlib:
// its macros (None, Bool, Status...) must not reach the libraries they use.
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/stats.h"
#include "core/base/clock.h"
#include "core/base/color.h"
#include "core/settings/config_manager.h"
#include "core/stdext/encoding.h"
#include "graphics/image.h"

#include "graphics/x11/x11_window.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <poll.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/extensions/Xfixes.h>

#include "graphics/x11/x11_display_area.h"
#include "graphics/x11/x11_property.h"

namespace {

X11Window s_window;

constexpr const char* kWindowClassName = "BASED_ON_ALDMOOR_GAME_ENGINE";

// Hiding the pointer needs XFixes 4.
constexpr int kXFixesMajorForPointer = 4;

// Icons come as RGBA images.
constexpr int kIconBytesPerPixel = 4;

// Logged rather than fatal: a request about a window that another program
// has just destroyed (a clipboard requestor, say) must not end the game.
int onXError(Display* display, XErrorEvent* error)
{
    g_logger.warning("X error {} on request {}.{} (resource 0x{:x})", int(error->error_code), int(error->request_code),
                     int(error->minor_code), error->resourceid);
    return 0;
}

// The connection to the X server is gone (the server ended, the session
// closed). Xlib ends the process once this returns, so the program ends here
// on its own terms: logged, settings saved, an error status.
int onXIOError(Display*)
{
    g_logger.error("Lost the connection to the X server; the client stops");
    g_configs.saveSettings();
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace

PlatformWindow& g_window = s_window;

X11Window::X11Window()
{
    // Before any other Xlib call of the process: cursors are loaded on the
    // logic thread and the clipboard is read on the caller's.
    XInitThreads();
    // Filled by the platform constructor, as the base asks.
    m_keyMap = m_keyboard.table();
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
    m_gl.chooseConfig(m_display, m_screen);
    createWindow();
    m_gl.create(m_window);
    m_cursors.attach(m_display, m_window);
    m_clipboard.attach(m_display, m_window);
    g_fatalErrorDisplay = this;
    XFlush(m_display);
}

void X11Window::openDisplay()
{
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onXIOError);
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

    // A held key then gives repeated presses without releases in between,
    // which tells the system's repeats from real releases.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(m_display, True, &supported);
    if (!supported)
        g_logger.warning("The X server cannot tell repeated keys from released ones");

    m_keyboard.readModifierMasks(m_display);
    queryXFixes();
}

void X11Window::queryXFixes()
{
    int eventBase = 0;
    int errorBase = 0;
    int major = kXFixesMajorForPointer;
    int minor = 0;
    const bool hasXFixes = XFixesQueryExtension(m_display, &eventBase, &errorBase) &&
                           XFixesQueryVersion(m_display, &major, &minor) && major >= kXFixesMajorForPointer;
    std::lock_guard lock(m_displayMutex);
    m_hasXFixes = hasXFixes;
}

Point X11Window::centredPosition() const
{
    const X11ScreenArea display = x11PrimaryDisplayArea(m_display);
    const Size size = getSize();
    return Point(display.origin.x + int((display.size.width() - size.width()) * 0.5),
                 display.origin.y + int((display.size.height() - size.height()) * 0.5));
}

void X11Window::createWindow()
{
    const Point position = centredPosition();
    const Size size = getSize();
    m_position.store(position);
    updateUnmaximizedCoords();

    const XVisualInfo& visual = m_gl.visualInfo();
    m_colormap = XCreateColormap(m_display, m_root, visual.visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = m_colormap;
    attributes.border_pixel = 0;
    // No background: the renderer paints every pixel, so the server need not.
    attributes.background_pixmap = None;
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            StructureNotifyMask | FocusChangeMask | PropertyChangeMask | ExposureMask;
    const Window created = XCreateWindow(m_display, m_root, position.x, position.y, unsigned(size.width()),
                                         unsigned(size.height()), 0, visual.depth, InputOutput, visual.visual,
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
    m_wm.attach(m_display, m_window);
    setIdentity();
}

void X11Window::setIdentity()
{
    m_wm.setIdentity(kWindowClassName, long(getpid()));
    applyNormalHints();
    if (m_titleSet)
        m_wm.setTitle(m_title);
    if (!m_iconData.empty())
        applyIcon();
}

void X11Window::terminate()
{
    if (!m_display)
        return;
    if (g_fatalErrorDisplay == this)
        g_fatalErrorDisplay = nullptr;
    m_cursors.detach();
    m_gl.release();
    m_clipboard.detach();
    destroyWindow();
    m_mapped = false;
    m_keyboard.releaseModifierKeys();
    closeDisplay();
}

void X11Window::destroyWindow()
{
    if (m_window) {
        XDestroyWindow(m_display, m_window);
        std::lock_guard lock(m_displayMutex);
        m_window = 0;
        m_pointerHiddenOnServer = false;
    }
    m_wm.detach();
    if (m_colormap) {
        XFreeColormap(m_display, m_colormap);
        m_colormap = 0;
    }
}

void X11Window::closeDisplay()
{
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
        g_stats.add(StatType::kDrawing, Stat{uint64_t(g_clock.realMicros() - start), "PollWindow", ""});
}

void X11Window::waitForMessages(int timeoutMillis)
{
    if (!m_display) {
        PlatformWindow::waitForMessages(timeoutMillis);
        return;
    }
    // Events Xlib has queued already are there at once; otherwise the
    // connection wakes the wait when the server sends the next one.
    if (XPending(m_display) > 0)
        return;
    pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
    ::poll(&connection, 1, timeoutMillis);
}

void X11Window::swapBuffers()
{
    m_backKept = false;
    m_gl.swapBuffers();
}

void X11Window::present(const std::optional<Rect>& area)
{
    // A copy does not wait for the vertical blank.
    if (isVerticalSync() || !m_gl.canCopySubBuffer()) {
        swapBuffers();
        return;
    }
    const Size size = getSize();
    const Rect whole(Point(), size);
    const Rect part = area && !m_windowLost ? area->intersection(whole) : whole;
    m_windowLost = false;
    if (part.isValid())
        m_gl.copySubBuffer(part.x(), size.height() - part.y() - part.height(), part.width(), part.height());
    m_backKept = true;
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
            m_wm.requestMaximized();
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
        m_wm.requestMaximized();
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
            m_wm.setTitle(m_title);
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
            m_wm.requestFullscreen(fullscreen);
        XFlush(m_display);
    });
}

void X11Window::setVerticalSync(bool enable)
{
    m_verticalSync.store(enable, std::memory_order_relaxed);
    g_mainDispatcher.addEvent([this, enable] { m_gl.setSwapInterval(enable); });
}

void X11Window::setIcon(const std::string& file)
{
    g_mainDispatcher.addEvent([this, file] {
        const std::shared_ptr<Image> image = Image::load(file);
        if (!image) {
            g_logger.traceError(fmt::format("unable to load icon file {}", file));
            return;
        }
        if (image->getBpp() != kIconBytesPerPixel) {
            g_logger.error("The app icon must have 4 channels");
            return;
        }
        // Checked before the copy, which takes twice the image's memory.
        if (m_display && !x11LongsFitInRequest(m_display, X11WmHints::iconCardinalCount(*image))) {
            g_logger.error("The app icon is too large: {}x{}", image->getWidth(), image->getHeight());
            return;
        }
        m_iconData = X11WmHints::iconCardinals(*image);
        if (m_display && m_window)
            applyIcon();
    });
}

void X11Window::setClipboardText(std::string_view text)
{
    g_mainDispatcher.addEvent([this, text = std::string(text)] { m_clipboard.own(text); });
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
    std::lock_guard lock(m_displayMutex);
    if (m_display)
        return x11PrimaryDisplayArea(m_display).size;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {0, 0};
    const Size size = x11PrimaryDisplayArea(display).size;
    XCloseDisplay(display);
    return size;
}

std::string X11Window::getClipboardText()
{
    if (std::optional<std::string> text = m_clipboard.ownedText())
        return std::move(*text);
    std::string displayName;
    {
        std::lock_guard lock(m_displayMutex);
        if (!m_display)
            return {};
        displayName = m_displayName;
    }
    X11ClipboardReader reader(displayName);
    return reader.read();
}

std::string X11Window::getPlatformType()
{
    return "X11-GLX";
}

void X11Window::writeRequestedStates()
{
    m_wm.writeStates(isMaximized(), isFullscreen());
}

void X11Window::applyNormalHints()
{
    m_wm.setNormalHints(getMinimumSize(), getPosition());
}

void X11Window::applyIcon()
{
    if (!m_wm.setIcon(m_iconData)) {
        g_logger.error("The app icon is too large: {}x{}", m_iconData[0], m_iconData[1]);
        m_iconData.clear();
    }
}
