#pragma once

// Last: Xlib's macros (None, Bool, Status...) must not reach other headers.
#include <GL/glx.h>
#include <X11/Xlib.h>

// The window's OpenGL context over GLX: the framebuffer configuration (and
// so the visual the window is made with), a double-buffered RGBA
// compatibility context current on the main thread, buffer swaps and the
// swap interval. Main thread only.
class GlxContext
{
public:
    GlxContext() = default;
    // Releases what is still held.
    ~GlxContext();
    GlxContext(const GlxContext&) = delete;
    GlxContext& operator=(const GlxContext&) = delete;

    // Chooses the framebuffer configuration; fatal when the server has none
    // that fits.
    void chooseConfig(Display* display, int screen);
    // The visual of the chosen configuration, for the window; after
    // chooseConfig.
    const XVisualInfo& visualInfo() const { return *m_visualInfo; }
    // Creates the context for the window and makes it current; fatal when
    // either fails.
    void create(Window window);
    // Releases the context (logged when it cannot be made not current) and
    // the configuration, before the window and the display go.
    void release();

    void swapBuffers();
    // How many presents ago the back buffer's picture was shown
    // (GLX_EXT_buffer_age); 0 when that is not known: no such extension, a
    // new buffer, or no context.
    int backBufferAge() const;
    // Asks for swaps to wait for the vertical blank, or not, through
    // GLX_EXT_swap_control or else GLX_MESA_swap_control; nothing when the
    // server offers neither or there is no context.
    void setSwapInterval(bool enable);
    // Whether copySubBuffer can show part of the back buffer
    // (GLX_MESA_copy_sub_buffer).
    bool canCopySubBuffer() const { return m_copySubBuffer != nullptr; }
    // Copies the rectangle, in GL's window coordinates (origin bottom left),
    // from the back buffer to the window; the back buffer keeps its picture.
    void copySubBuffer(int x, int y, int width, int height);

private:
    // How well a configuration matches what the window wants best.
    int scoreOf(GLXFBConfig config) const;

    Display* m_display = nullptr;
    int m_screen = 0;
    Window m_window = 0;
    GLXFBConfig m_fbConfig = nullptr;
    XVisualInfo* m_visualInfo = nullptr;
    GLXContext m_context = nullptr;
    bool m_hasBufferAge = false;
    void (*m_copySubBuffer)(Display*, GLXDrawable, int, int, int, int) = nullptr;
};
