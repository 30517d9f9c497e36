// The least a program must do to show a first frame, as the client does it:
// open the display, make a window of the client's size (600 x 480) and an
// OpenGL context current on it, map the window and wait until it is mapped,
// clear, swap once, finish, then say so on its standard output and end.
// startup_bench times it from spawn to that line, beside the client.

#include <cstdio>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace {

constexpr int kWindowWidth = 600;
constexpr int kWindowHeight = 480;
constexpr const char* kPresentedLine = "First frame presented";

// The client asks for the same kind of frame buffer configuration.
constexpr int kConfigAttributes[] = {GLX_X_RENDERABLE,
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

void waitForMap(Display* display, Window window)
{
    XEvent event;
    do
        XWindowEvent(display, window, StructureNotifyMask, &event);
    while (event.type != MapNotify);
}

} // namespace

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const int screen = DefaultScreen(display);
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, kConfigAttributes, &count);
    if (!configs || count == 0)
        return 1;
    const GLXFBConfig config = configs[0];
    XFree(configs);
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
    if (!visual)
        return 1;
    const Window root = RootWindow(display, screen);
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    attributes.event_mask = StructureNotifyMask | ExposureMask;
    const Window window = XCreateWindow(display, root, 0, 0, kWindowWidth, kWindowHeight, 0, visual->depth, InputOutput,
                                        visual->visual, CWColormap | CWEventMask, &attributes);
    GLXContext context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
    if (!context || !glXMakeCurrent(display, window, context))
        return 1;
    XMapWindow(display, window);
    waitForMap(display, window);
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glXSwapBuffers(display, window);
    glFinish();
    std::printf("%s\n", kPresentedLine);
    std::fflush(stdout);
    glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, context);
    XCloseDisplay(display);
    return 0;
}
