#pragma once

// Finds the program's own top-level window on the display, through a
// connection of the test's own.

#include <string>

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace windowtest {

inline constexpr const char* kClassName = "BASED_ON_ALDMOOR_GAME_ENGINE";

// The top-level window of this process, by the class name and the process id
// it states; 0 when there is none.
inline Window findOwnWindow(Display* display)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    for (unsigned i = 0; i < count && !found; ++i) {
        XClassHint hint{};
        if (!XGetClassHint(display, children[i], &hint))
            continue;
        const bool named = std::string(hint.res_class ? hint.res_class : "") == kClassName;
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (!named)
            continue;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data && format == 32 && items == 1 && *reinterpret_cast<long*>(data) == long(getpid()))
            found = children[i];
        if (data)
            XFree(data);
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace windowtest
