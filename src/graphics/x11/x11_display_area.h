#pragma once

#include "core/base/point.h"
#include "core/base/size.h"

// Last: Xlib's macros (None, Bool, Status...) must not reach other headers.
#include <X11/Xlib.h>

// A rectangle of the screen.
struct X11ScreenArea
{
    Point origin;
    Size size;
};

// The primary display's rectangle on the screen: XRandR's primary output (or
// else the first output that shows something), or the whole screen when
// XRandR cannot tell. Any thread, on a connection the caller holds.
X11ScreenArea x11PrimaryDisplayArea(Display* display);
