/*
 * Controls the pointer shown over one X window. Cursors built from RGBA images get an index as
 * their id, while system cursors are found by name, loaded on first use and cached by kind.
 * Choosing either kind records it as current and sends it to the server; animate then has to be
 * called regularly to step through the frames of an image cursor. A mutex guards the shared state,
 * and the current id and the count are also atomics, so they can be read without it. Attach comes
 * first, and detach must run while the display is still open.
 */
#include "graphics/x11/x11_cursors.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include "core/app/logger.h"
#include "graphics/image.h"

namespace {

// The system cursors a script can ask for by name.
enum SystemCursorKind : int {
    // The values index kXCursorShapes, so both lists must keep the same order and length.
    Arrow,
    IBeam,
    Hand,
    Cross,
    Wait,
    No,
    Help,
    AppStarting,
    UpArrow,
    SizeAll,
    SizeWE,
    SizeNS,
    SizeNWSE,
    SizeNESW,
};

struct SystemCursorName
{
    std::string_view name;
    SystemCursorKind kind;
};

// Exact, case-sensitive names; anything else is the arrow.
constexpr std::array kSystemCursorNames{
    SystemCursorName{"arrow", Arrow},
    SystemCursorName{"default", Arrow},
    SystemCursorName{"text", IBeam},
    SystemCursorName{"ibeam", IBeam},
    SystemCursorName{"textselect", IBeam},
    SystemCursorName{"hand", Hand},
    SystemCursorName{"pointer", Hand},
    SystemCursorName{"link", Hand},
    SystemCursorName{"linkselect", Hand},
    SystemCursorName{"cross", Cross},
    SystemCursorName{"precision", Cross},
    SystemCursorName{"precisionselect", Cross},
    SystemCursorName{"wait", Wait},
    SystemCursorName{"hourglass", Wait},
    SystemCursorName{"no", No},
    SystemCursorName{"forbidden", No},
    SystemCursorName{"unavailable", No},
    SystemCursorName{"help", Help},
    SystemCursorName{"appstarting", AppStarting},
    SystemCursorName{"uparrow", UpArrow},
    SystemCursorName{"sizeall", SizeAll},
    SystemCursorName{"move", SizeAll},
    SystemCursorName{"sizewe", SizeWE},
    SystemCursorName{"horizontal", SizeWE},
    SystemCursorName{"sizens", SizeNS},
    SystemCursorName{"vertical", SizeNS},
    SystemCursorName{"sizenwse", SizeNWSE},
    SystemCursorName{"diagonal1", SizeNWSE},
    SystemCursorName{"sizenesw", SizeNESW},
    SystemCursorName{"diagonal2", SizeNESW},
};

// How X spells each kind: theme names (the CSS names first, then the older
// X names themes also carry) and a glyph of the core cursor font, which every
// server has, for when no theme is installed.
struct XCursorShape
{
    // Tried from left to right until one loads; null marks an unused slot.
    std::array<const char*, 3> themeNames;
    unsigned int fontShape;
};

// One entry per SystemCursorKind, in enum order: Hand is 2, so it takes the third entry,
// "pointer".
constexpr std::array<XCursorShape, 14> kXCursorShapes{{
    {{"default", "left_ptr", nullptr}, XC_left_ptr},
    {{"text", "xterm", nullptr}, XC_xterm},
    {{"pointer", "hand2", nullptr}, XC_hand2},
    {{"crosshair", "cross", nullptr}, XC_crosshair},
    {{"wait", "watch", nullptr}, XC_watch},
    {{"not-allowed", "crossed_circle", nullptr}, XC_X_cursor},
    {{"help", "question_arrow", nullptr}, XC_question_arrow},
    {{"progress", "left_ptr_watch", nullptr}, XC_watch},
    {{"up-arrow", "center_ptr", "sb_up_arrow"}, XC_center_ptr},
    {{"move", "fleur", "all-scroll"}, XC_fleur},
    {{"ew-resize", "sb_h_double_arrow", "size_hor"}, XC_sb_h_double_arrow},
    {{"ns-resize", "sb_v_double_arrow", "size_ver"}, XC_sb_v_double_arrow},
    {{"nwse-resize", "size_fdiag", "bd_double_arrow"}, XC_bottom_right_corner},
    {{"nesw-resize", "size_bdiag", "fd_double_arrow"}, XC_bottom_left_corner},
}};

SystemCursorKind systemCursorKind(std::string_view name)
{
    for (const auto& entry : kSystemCursorNames) {
        if (entry.name == name)
            return entry.kind;
    }
    return Arrow;
}

// X wants each pixel as one ARGB word with the colour premultiplied by alpha.
XcursorPixel premultipliedArgb(const uint8_t* rgba)
{
    // Unsigned, because shifting an alpha of 128 or more left by 24 bits would not fit a signed
    // int.
    const unsigned alpha = rgba[3];
    // Adding 127 rounds the division to the nearest value. A channel of 200 at alpha 128 gives
    // 25727 / 255 = 100, and at alpha 255 it stays 200.
    const auto scale = [alpha](unsigned channel) { return (channel * alpha + 127) / 255; };
    return XcursorPixel(alpha << 24 | scale(rgba[0]) << 16 | scale(rgba[1]) << 8 | scale(rgba[2]));
}

// One X cursor from an RGBA image; 0 when the image is no RGBA picture or the
// server refuses it. The caller holds the display lock.
::Cursor makeFrame(Display* display, const Image& image, const Point& hotSpot)
{
    const int width = image.getWidth();
    const int height = image.getHeight();
    // The byte count must match the dimensions exactly, since the copy loop below reads four bytes
    // for each pixel without further checks.
    if (image.getBpp() != 4 || width < 1 || height < 1 || width > 0x7fff || height > 0x7fff ||
        image.getPixels().size() != size_t(width) * size_t(height) * 4)
        return 0;

    XcursorImage* xImage = XcursorImageCreate(width, height);
    if (!xImage)
        return 0;
    // A hot spot outside the picture would make the server refuse the cursor.
    xImage->xhot = XcursorDim(std::clamp(hotSpot.x, 0, width - 1));
    // In a picture 32 rows high, a y of 40 becomes 31 and a y of -3 becomes 0.
    xImage->yhot = XcursorDim(std::clamp(hotSpot.y, 0, height - 1));
    const uint8_t* source = image.getPixelData();
    const size_t pixelCount = size_t(width) * size_t(height);
    for (size_t i = 0; i < pixelCount; ++i)
        xImage->pixels[i] = premultipliedArgb(source + i * 4);

    const ::Cursor cursor = XcursorImageLoadCursor(display, xImage);
    // The server keeps its own cursor, so the client-side picture can go whether or not loading
    // worked.
    XcursorImageDestroy(xImage);
    return cursor;
}

} // namespace

X11CursorTable::X11CursorTable() = default;

// Makes no X calls. The server's cursors are freed by detach, which has to come before this.
X11CursorTable::~X11CursorTable() = default;

// Cursors belong to the display they were made on, so moving to another display goes through
// detach first.
void X11CursorTable::attach(void* display, unsigned long window)
{
    std::lock_guard lock(m_mutex);
    m_display = static_cast<Display*>(display);
    m_window = window;
}

void X11CursorTable::detach()
{
    std::lock_guard lock(m_mutex);
    // Needs the display and window, so it runs before they are cleared.
    freeAll();
    m_display = nullptr;
    m_window = 0;
}

// The caller holds m_mutex. Afterwards ids start again from 0, so ids handed out earlier no longer
// name their cursors.
void X11CursorTable::freeAll()
{
    if (m_display) {
        if (m_window && m_currentCursor)
            XUndefineCursor(m_display, m_window);
        for (const auto& cursor : m_cursors) {
            for (const unsigned long frame : cursor->frames)
                XFreeCursor(m_display, frame);
        }
        for (const auto& [kind, cursor] : m_systemCursors)
            XFreeCursor(m_display, cursor);
        // Xlib buffers requests; this sends them now instead of leaving them for a later call.
        XFlush(m_display);
    }
    m_cursors.clear();
    m_count.store(0, std::memory_order_release);
    m_systemCursors.clear();
    m_currentCursor = 0;
    m_currentFrame = 0;
    m_currentId.store(-1, std::memory_order_release);
}

// Takes all frames or none: returns the new cursor's index, or -1 when there is no display, no
// image or a frame that cannot be made.
int X11CursorTable::add(const std::shared_ptr<Image>& image, const Point& hotSpot)
{
    std::lock_guard lock(m_mutex);

    // A still image is one frame shown for good.
    std::vector<std::pair<const Image*, int>> sources;
    if (image) {
        if (image->getFrames().empty()) {
            // The delay of 0 is not used, because animate leaves cursors with fewer than two
            // frames alone.
            sources.emplace_back(image.get(), 0);
        } else {
            for (const auto& frame : image->getFrames())
                sources.emplace_back(frame.image.get(), frame.duration);
        }
    }

    auto cursor = std::make_unique<Cursor>();
    bool failed = !m_display || sources.empty();
    if (!failed) {
        // Scripts add cursors on the logic thread while the main thread polls
        // the same connection.
        XLockDisplay(m_display);
        for (const auto& [frameImage, delay] : sources) {
            const ::Cursor frame = frameImage ? makeFrame(m_display, *frameImage, hotSpot) : 0;
            if (!frame) {
                failed = true;
                break;
            }
            cursor->frames.push_back(frame);
            cursor->delays.push_back(delay);
        }
        // If the third of five frames fails, the first two are freed here. This also talks to the
        // server, so the display is unlocked after it.
        if (failed) {
            for (const unsigned long frame : cursor->frames)
                XFreeCursor(m_display, frame);
        }
        XUnlockDisplay(m_display);
    }

    if (failed) {
        g_logger.error("Failed to create colored cursor");
        return -1;
    }
    m_cursors.push_back(std::move(cursor));
    const int id = int(m_cursors.size()) - 1;
    // Stored after the cursor is in the table, so a count read without the mutex does not run
    // ahead of it.
    m_count.store(id + 1, std::memory_order_release);
    return id;
}

// An unknown id leaves the pointer as it is.
void X11CursorTable::set(int id)
{
    std::lock_guard lock(m_mutex);
    if (id < 0 || id >= int(m_cursors.size()))
        return;
    // Setting the shown cursor again keeps its animation where it is.
    if (id == m_currentId.load(std::memory_order_relaxed) && m_currentCursor)
        return;

    const Cursor& cursor = *m_cursors[size_t(id)];
    m_currentId.store(id, std::memory_order_release);
    m_currentFrame = 0;
    // There is a first frame to take, because add refuses a cursor without any.
    m_currentCursor = cursor.frames.front();
    // Gives the first frame its full delay, however long ago the timer last ran.
    if (cursor.frames.size() > 1)
        m_animationTimer.restart();
    show(m_currentCursor);
}

void X11CursorTable::restore()
{
    std::lock_guard lock(m_mutex);
    m_currentId.store(-1, std::memory_order_release);
    m_currentFrame = 0;
    // With nothing set there is nothing to undo, and the server round trip in show is spared.
    if (m_currentCursor) {
        m_currentCursor = 0;
        show(0);
    }
}

void X11CursorTable::setSystem(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    const unsigned long cursor = systemCursor(systemCursorKind(name));
    // Nothing could be loaded, so the current cursor and its animation carry on.
    if (!cursor)
        return;
    // An id of -1 stops animate and lets a later set show the same image cursor again.
    m_currentId.store(-1, std::memory_order_release);
    m_currentFrame = 0;
    m_currentCursor = cursor;
    show(cursor);
}

void X11CursorTable::animate()
{
    std::lock_guard lock(m_mutex);
    const int id = m_currentId.load(std::memory_order_relaxed);
    if (id < 0 || id >= int(m_cursors.size()))
        return;
    const Cursor& cursor = *m_cursors[size_t(id)];
    const int frameCount = int(cursor.frames.size());
    // Each frame has its own delay: with delays of 100 and 200, the first gives way at 100 ticks
    // and the second at 200 after that.
    if (frameCount < 2 || m_animationTimer.ticksElapsed() < cursor.delays[size_t(m_currentFrame)])
        return;

    m_animationTimer.restart();
    // Moves one frame per call even after a long gap, so late frames are not skipped. Three frames
    // run 0, 1, 2, 0.
    m_currentFrame = (m_currentFrame + 1) % frameCount;
    m_currentCursor = cursor.frames[size_t(m_currentFrame)];
    show(m_currentCursor);
}

int X11CursorTable::getCurrentId() const
{
    return m_currentId.load(std::memory_order_acquire);
}

int X11CursorTable::size() const
{
    return m_count.load(std::memory_order_acquire);
}

// The caller holds m_mutex. A cursor of 0 removes the window's own, and X then shows the parent
// window's.
void X11CursorTable::show(unsigned long cursor)
{
    if (!m_display || !m_window)
        return;
    if (cursor)
        XDefineCursor(m_display, m_window, cursor);
    else
        XUndefineCursor(m_display, m_window);
    // Waits until the server has the new cursor: whatever reads the pointer
    // next (another client included) sees it. Cursors change rarely.
    XSync(m_display, False);
}

// The caller holds m_mutex. The cache goes by kind, so "hand" and "pointer" share one cursor,
// which freeAll frees once.
unsigned long X11CursorTable::systemCursor(int kind)
{
    if (!m_display)
        return 0;
    if (const auto found = m_systemCursors.find(kind); found != m_systemCursors.end())
        return found->second;

    // The kind is not range-checked here; it must be a SystemCursorKind value.
    const XCursorShape& shape = kXCursorShapes[size_t(kind)];
    ::Cursor cursor = 0;
    for (const char* name : shape.themeNames) {
        if (name && !cursor)
            cursor = XcursorLibraryLoadCursor(m_display, name);
    }
    if (!cursor)
        cursor = XCreateFontCursor(m_display, shape.fontShape);
    // A failure is not cached, so the next request tries again.
    if (cursor)
        m_systemCursors.emplace(kind, cursor);
    return cursor;
}
