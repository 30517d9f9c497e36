#pragma once

#include <deque>
#include <string>
#include <unordered_map>

#include "core/base/point.h"
#include "graphics/input_event.h"

class PlatformWindow;

// The cursors by name: loads a cursor description file, registers each named
// cursor with the window, and keeps the stack of cursors that widgets push
// while hovered, falling back to the cursor named "default". Used on the
// logic thread.
class Mouse
{
public:
    // Works on g_window.
    Mouse();
    // Works on the given window instead.
    explicit Mouse(PlatformWindow& window);

    void init();
    // Forgets the names; the stack stays. Run before the window frees its cursors.
    void terminate();

    // Reads a markup file (".cvml" appended when missing) whose "Cursors" node
    // lists cursors by tag, each with an "image" path and a "hot-spot", and
    // shows "default" when it is registered. A failure is logged and stops the
    // loading; cursors registered before it stay.
    void loadCursors(const std::string& file);
    // Registers the image under the name, replacing an earlier cursor of that
    // name; a cursor the window cannot load is logged and registers nothing.
    void addCursor(const std::string& name, const std::string& file, const Point& hotSpot);

    // Shows the named cursor on top of the stack; false for an unknown name.
    bool pushCursor(const std::string& name);
    // Removes the topmost entry of the named cursor (the top entry for an empty
    // or unknown name) and shows what is then on top, else "default", else the
    // window's own cursor.
    void popCursor(const std::string& name);
    bool isCursorChanged() const { return !m_cursorStack.empty(); }

    bool isPressed(Fw::MouseButton button) const;
    // The window's cursor id, or -1 for an unknown name.
    int getCursorId(const std::string& name) const;

    // Whether text fields use the system's text cursor rather than the image
    // cursors; the mouse itself does not act on it.
    void setUseNativeCursor(bool use) { m_useNativeCursor = use; }
    bool isUsingNativeCursor() const { return m_useNativeCursor; }

private:
    PlatformWindow& window() const;

    std::unordered_map<std::string, int> m_cursors;
    std::deque<int> m_cursorStack;
    bool m_useNativeCursor = false;
    PlatformWindow* m_window = nullptr;
};

extern Mouse g_mouse;
