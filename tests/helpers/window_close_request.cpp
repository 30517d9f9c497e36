// Asks the X window given by its id (as xwininfo prints it, "0x…") to close,
// the way a window manager does when the user closes it: a WM_DELETE_WINDOW
// client message of the WM_PROTOCOLS type. Usage: window_close_request id
#include <cstdlib>

#include <X11/Xlib.h>

int main(int argc, char* argv[])
{
    if (argc != 2)
        return 2;
    const Window window = Window(std::strtoul(argv[1], nullptr, 0));
    Display* display = XOpenDisplay(nullptr);
    if (!display || window == 0)
        return 3;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XSync(display, False);
    XCloseDisplay(display);
    return sent ? 0 : 4;
}
