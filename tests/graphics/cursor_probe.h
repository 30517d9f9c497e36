#pragma once

// Reads which cursor the X server shows over a window, through a connection
// of the test's own.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace cursortest {

// What the server shows at the pointer.
struct ShownCursor
{
    int width = 0;
    int height = 0;
    int xhot = 0;
    int yhot = 0;
    unsigned long serial = 0;
    // Premultiplied ARGB, rows top first.
    std::vector<uint32_t> argb;
};

// Other programs may share the display, move the pointer, cover the window or
// hold a button: every reading grabs the server and the pointer, raises the
// window and puts the pointer over it, and waits out another program's grab.
class CursorProbe
{
public:
    CursorProbe(Display* display, Window window) : m_display(display), m_window(window) {}

    ShownCursor shown() const
    {
        int left = 0;
        int top = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, &left, &top, &child);
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // No other client changes windows or pointer while we look.
            XGrabServer(m_display);
            XRaiseWindow(m_display, m_window);
            XWarpPointer(m_display, None, DefaultRootWindow(m_display), 0, 0, 0, 0, left + 8, top + 8);
            XSync(m_display, False);
            // A pointer grab of our own shows the window's cursor under the
            // pointer; it fails while another program's grab (a held button)
            // shows that program's cursor.
            XFixesCursorImage* image = nullptr;
            if (XGrabPointer(m_display, m_window, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) ==
                GrabSuccess) {
                if (pointerIsOver())
                    image = XFixesGetCursorImage(m_display);
                XUngrabPointer(m_display, CurrentTime);
            }
            XUngrabServer(m_display);
            XSync(m_display, False);
            if (!image)
                continue;
            ShownCursor cursor{image->width, image->height, image->xhot, image->yhot, image->cursor_serial, {}};
            for (int i = 0; i < image->width * image->height; ++i)
                cursor.argb.push_back(uint32_t(image->pixels[i]));
            XFree(image);
            return cursor;
        }
        ADD_FAILURE() << "the pointer does not stay over the window";
        return {};
    }

    // The first pixel of what is shown: the colour of a solid cursor.
    uint32_t shownColour() const
    {
        const ShownCursor cursor = shown();
        return cursor.argb.empty() ? 0 : cursor.argb.front();
    }

private:
    bool pointerIsOver() const
    {
        Window root = 0;
        Window child = 0;
        int rootX = 0;
        int rootY = 0;
        int x = 0;
        int y = 0;
        unsigned int mask = 0;
        return XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rootX, &rootY, &x, &y, &mask) &&
               child == m_window;
    }

    Display* m_display;
    Window m_window;
};

} // namespace cursortest
