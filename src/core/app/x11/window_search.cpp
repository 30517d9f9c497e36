#include "core/app/x11/window_search.h"

#include <atomic>
#include <climits>
#include <mutex>
#include <optional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace x11 {
namespace {

// Windows of other programs may vanish while they are read. Xlib reports that
// through a process-wide handler whose default ends the process, so a search
// installs one that ignores errors on its own connection and hands any other
// connection's errors to the handler it replaced.
std::mutex s_searchMutex;
std::atomic<Display*> s_searchDisplay{nullptr};
std::atomic<XErrorHandler> s_replacedHandler{nullptr};

int ignoreSearchErrors(Display* display, XErrorEvent* event)
{
    if (display == s_searchDisplay.load())
        return 0;
    const XErrorHandler replaced = s_replacedHandler.load();
    return replaced ? replaced(display, event) : 0;
}

class SearchConnection
{
public:
    SearchConnection() : m_lock(s_searchMutex), m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        s_searchDisplay.store(m_display);
        s_replacedHandler.store(XSetErrorHandler(ignoreSearchErrors));
    }

    ~SearchConnection()
    {
        if (!m_display)
            return;
        // Errors still in flight must reach our handler before it goes.
        XSync(m_display, False);
        XSetErrorHandler(s_replacedHandler.load());
        s_searchDisplay.store(nullptr);
        XCloseDisplay(m_display);
    }

    SearchConnection(const SearchConnection&) = delete;
    SearchConnection& operator=(const SearchConnection&) = delete;

    Display* display() const { return m_display; }

private:
    std::lock_guard<std::mutex> m_lock;
    Display* m_display;
};

// A 32-bit format property: Xlib hands its items over as longs.
std::optional<std::vector<unsigned long>> readLongs(Display* display, Window window, Atom property, Atom type,
                                                    long maxItems)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long bytesAfter = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, maxItems, False, type, &actualType, &actualFormat, &count,
                           &bytesAfter, &data) != Success)
        return std::nullopt;
    std::optional<std::vector<unsigned long>> items;
    if (data && actualType == type && actualFormat == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.emplace(values, values + count);
    }
    if (data)
        XFree(data);
    return items;
}

std::vector<Window> children(Display* display, Window window)
{
    Window root = None;
    Window parent = None;
    Window* list = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &list, &count))
        return {};
    std::vector<Window> result(list, list + count);
    if (list)
        XFree(list);
    return result;
}

// The window manager's list of the windows it manages when it keeps one;
// otherwise the root's children and their children, because window managers
// that keep no list still put each program's window inside a frame of theirs.
std::vector<Window> topLevelWindows(Display* display)
{
    const Window root = DefaultRootWindow(display);
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", True);
    if (clientList != None) {
        if (auto clients = readLongs(display, root, clientList, XA_WINDOW, LONG_MAX / 4))
            return std::vector<Window>(clients->begin(), clients->end());
    }
    std::vector<Window> windows;
    for (const Window child : children(display, root)) {
        windows.push_back(child);
        for (const Window grandchild : children(display, child))
            windows.push_back(grandchild);
    }
    return windows;
}

bool hasClass(Display* display, Window window, std::string_view name)
{
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint))
        return false;
    const bool matches = (hint.res_name && name == hint.res_name) || (hint.res_class && name == hint.res_class);
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return matches;
}

std::optional<pid_t> statedPid(Display* display, Window window, Atom pidAtom)
{
    if (pidAtom == None)
        return std::nullopt;
    const auto values = readLongs(display, window, pidAtom, XA_CARDINAL, 1);
    if (!values || values->size() != 1)
        return std::nullopt;
    const unsigned long pid = values->front();
    if (pid == 0 || pid > static_cast<unsigned long>(INT_MAX))
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

} // namespace

WindowSearch findWindowsOfClass(std::string_view name)
{
    WindowSearch search;
    SearchConnection connection;
    Display* display = connection.display();
    if (!display)
        return search;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    for (const Window window : topLevelWindows(display)) {
        if (!hasClass(display, window, name))
            continue;
        search.found = true;
        if (const auto pid = statedPid(display, window, pidAtom))
            search.pids.push_back(*pid);
    }
    return search;
}

} // namespace x11
