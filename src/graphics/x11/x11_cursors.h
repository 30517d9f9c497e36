#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/point.h"
#include "core/base/timer.h"

class Image;
struct _XDisplay;

// The window's image cursors over X11: a table of cursors, each one or more
// frames with delays, the cursor shown over the window, and its animation.
// A cursor's id is its index; ids are never reused before detach.
//
// The table is filled on the caller's thread (scripts load cursors on the
// logic thread) and read on the main thread; growing it is safe while the
// main thread reads. Everything else runs on the main thread.
class X11CursorTable
{
public:
    X11CursorTable();
    ~X11CursorTable();
    X11CursorTable(const X11CursorTable&) = delete;
    X11CursorTable& operator=(const X11CursorTable&) = delete;

    // Ties the table to the window once it exists (main thread), and frees
    // every cursor before the display closes. The display pointer is Xlib's
    // Display*, the window an X11 Window id.
    void attach(void* display, unsigned long window);
    void detach();

    // Makes a cursor of the image's frames with the hot spot; the new id, or
    // -1 (logged) when it cannot be made. Any thread.
    int add(const std::shared_ptr<Image>& image, const Point& hotSpot);

    void set(int id);
    void restore();
    void setSystem(const std::string& name);
    // One animation step; called on every poll of the window.
    void animate();

    int getCurrentId() const;
    int size() const;

private:
    // One X cursor per frame, each shown for its delay in milliseconds.
    struct Cursor
    {
        std::vector<unsigned long> frames;
        std::vector<int> delays;
    };

    // Defines the cursor over the window; 0 goes back to the default.
    void show(unsigned long cursor);
    // The shared X cursor of a system cursor kind, loaded once; 0 when the
    // server has none.
    unsigned long systemCursor(int kind);
    void freeAll();

    // Guards the table and the display. Taken before the display lock, never
    // while holding it, so the caller must not hold XLockDisplay either.
    mutable std::mutex m_mutex;
    // Frames live behind pointers so that growing the table moves no cursor.
    std::vector<std::unique_ptr<Cursor>> m_cursors;
    std::atomic<int> m_count{0};
    _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;

    // Main thread only.
    std::unordered_map<int, unsigned long> m_systemCursors;
    unsigned long m_currentCursor = 0;
    std::atomic<int> m_currentId{-1};
    int m_currentFrame = 0;
    Timer m_animationTimer;
};
