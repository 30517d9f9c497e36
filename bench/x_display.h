#pragma once

// Whether an X display can be opened: benchmarks that need a window measure
// nothing without one.

#include <X11/Xlib.h>

inline bool displayAvailable()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}
