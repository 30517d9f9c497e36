// Shows one X window with the WM_CLASS instance and class names given, then
// waits to be ended. Usage: class_window plain|framed|unstated instance class
//   plain     a top-level window stating this process's id (_NET_WM_PID)
//   framed    the same window inside a frame window, as window managers put it
//   unstated  a top-level window that states no process id
#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc != 4)
        return 2;
    // Never outlive a test that failed to end it by much.
    alarm(120);
    // A server that resets when its last client leaves refuses connections
    // for a moment while it does.
    Display* display = XOpenDisplay(nullptr);
    for (int attempt = 0; !display && attempt < 100; ++attempt) {
        usleep(50'000);
        display = XOpenDisplay(nullptr);
    }
    if (!display)
        return 3;
    const Window root = DefaultRootWindow(display);
    const bool framed = std::strcmp(argv[1], "framed") == 0;
    const Window parent = framed ? XCreateSimpleWindow(display, root, 0, 0, 40, 40, 0, 0, 0) : root;
    const Window window = XCreateSimpleWindow(display, parent, 0, 0, 20, 20, 0, 0, 0);
    // The id goes first: once the class can be found, the id must be there too.
    if (std::strcmp(argv[1], "unstated") != 0) {
        const long pid = getpid();
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    XClassHint hint{argv[2], argv[3]};
    XSetClassHint(display, window, &hint);
    XMapWindow(display, window);
    if (framed)
        XMapWindow(display, parent);
    XSync(display, False);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
