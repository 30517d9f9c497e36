#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/point.h"
#include "core/base/size.h"

class Image;

// Last: Xlib's macros (None, Bool, Status...) must not reach other headers.
#include <X11/Xlib.h>

// What the window asks of the window manager and reads back from it through
// the ICCCM and EWMH properties and messages: who the window is, its size
// limits and place, its title and icon, the states it wants (maximised,
// fullscreen) and the states the window manager gave it. The window manager
// owns the frame and decides; this only asks. Main thread only.
class X11WmHints
{
public:
    // The window's states as the window manager set them.
    struct State
    {
        bool maximized = false;
        // Minimised.
        bool hidden = false;
    };

    // Ties the hints to the window once it exists; nothing is asked before.
    void attach(Display* display, Window window);
    void detach();

    // The close protocol, the class name, the process id and the input hint.
    void setIdentity(const char* className, long pid);
    // The smallest size, and the position as the client area's corner.
    void setNormalHints(const Size& minimum, const Point& position);
    // The title as Latin-1 (WM_NAME) and as UTF-8 (_NET_WM_NAME).
    void setTitle(const std::string& latin1Title);
    // The icon as _NET_WM_ICON cardinals (width, height, then ARGB pixels);
    // false, with nothing written, when it does not fit in one request.
    bool setIcon(const std::vector<long>& cardinals);
    // The cardinals of an RGBA image, and how many there are.
    static std::vector<long> iconCardinals(const Image& image);
    static int64_t iconCardinalCount(const Image& image);

    // While the window is withdrawn: the states it wants once mapped, in its
    // own property, which the window manager reads when it maps the window.
    void writeStates(bool maximized, bool fullscreen);
    // While it is mapped: asks the window manager for a change.
    void requestMaximized();
    void requestFullscreen(bool fullscreen);

    // Whether the event says the window manager changed the window's states.
    bool isStateChange(const XPropertyEvent& event) const;
    // The states now; none when they cannot be read.
    std::optional<State> readState() const;
    // Whether the message is the window manager's request to close.
    bool isCloseRequest(const XClientMessageEvent& event) const;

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
    };

    // Asks the window manager to add or remove up to two states.
    void sendStateMessage(bool add, Atom first, Atom second = 0);
    void setWmHints();

    Display* m_display = nullptr;
    Window m_root = 0;
    Window m_window = 0;
    Atoms m_atoms;
};
