// The project's headers come before the hints' own, which bring Xlib: its
// macros (None, Bool, Status...) must not reach the libraries they use.
#include "core/stdext/encoding.h"
#include "graphics/image.h"

#include "graphics/x11/x11_wm_hints.h"

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "graphics/x11/x11_property.h"

namespace {

// Tells the window manager about one top-level window and reads back what it decided. attach
// stores the display and window and interns the atoms the requests and tests rely on; detach
// forgets them. Properties describe the window directly, while a change to the states of a window
// under management goes as a message to the root window, where the manager listens. The manager's
// answer returns as a property change or client message, which the predicates recognise and
// readState decodes. The state is kept in the server's property, not here.
constexpr long kNetWmStateRemove = 0;
constexpr long kNetWmStateAdd = 1;
// The source of a state request: a normal application.
constexpr long kSourceApplication = 1;
// The most _NET_WM_STATE entries read back.
constexpr long kMaxStates = 64;

// Items of a property: 8 bits for text, 32 for atoms and cardinals.
constexpr int kTextFormat = 8;
constexpr int kLongFormat = 32;

// An icon comes as RGBA pixels and goes as ARGB words.
constexpr int kIconBytesPerPixel = 4;
constexpr unsigned kAlphaShift = 24;
constexpr unsigned kRedShift = 16;
constexpr unsigned kGreenShift = 8;
// Before the pixels: the width and the height.
constexpr int64_t kIconHeaderCardinals = 2;

// The count is in items of the given format, not bytes. Format 32 needs an array of long even
// where long has 64 bits, because Xlib reads it that way.
void changeProperty(Display* display, Window window, Atom property, Atom type, int format, const void* data,
                    size_t count)
{
    XChangeProperty(display, window, property, type, format, PropModeReplace, static_cast<const unsigned char*>(data),
                    int(count));
}

} // namespace

void X11WmHints::attach(Display* display, Window window)
{
    m_display = display;
    m_root = DefaultRootWindow(display);
    m_window = window;
    // False makes the server create a missing name, so an atom is obtained even when no window
    // manager has used it yet.
    const auto intern = [display](const char* name) { return XInternAtom(display, name, False); };
    m_atoms.wmProtocols = intern("WM_PROTOCOLS");
    m_atoms.wmDeleteWindow = intern("WM_DELETE_WINDOW");
    m_atoms.netWmState = intern("_NET_WM_STATE");
    m_atoms.netWmStateMaximizedVert = intern("_NET_WM_STATE_MAXIMIZED_VERT");
    m_atoms.netWmStateMaximizedHorz = intern("_NET_WM_STATE_MAXIMIZED_HORZ");
    m_atoms.netWmStateFullscreen = intern("_NET_WM_STATE_FULLSCREEN");
    m_atoms.netWmStateHidden = intern("_NET_WM_STATE_HIDDEN");
    m_atoms.netWmName = intern("_NET_WM_NAME");
    m_atoms.netWmIcon = intern("_NET_WM_ICON");
    m_atoms.netWmPid = intern("_NET_WM_PID");
    m_atoms.utf8String = intern("UTF8_STRING");
}

// Makes no Xlib calls and frees nothing: the connection and window stay with whoever passed them
// to attach. Atoms are numbered by the server, so they are dropped with the connection.
void X11WmHints::detach()
{
    m_display = nullptr;
    m_root = 0;
    m_window = 0;
    m_atoms = {};
}

void X11WmHints::setIdentity(const char* className, long pid)
{
    // Without this protocol a window manager has no message to send for a close and may cut the
    // client's connection instead; isCloseRequest recognises that message.
    XSetWMProtocols(m_display, m_window, &m_atoms.wmDeleteWindow, 1);
    // The casts only satisfy Xlib's non-const fields; XSetClassHint copies the strings to the
    // server.
    XClassHint classHint{const_cast<char*>(className), const_cast<char*>(className)};
    XSetClassHint(m_display, m_window, &classHint);
    changeProperty(m_display, m_window, m_atoms.netWmPid, XA_CARDINAL, kLongFormat, &pid, 1);
    setWmHints();
}

void X11WmHints::setWmHints()
{
    XWMHints* hints = XAllocWMHints();
    if (!hints)
        return;
    hints->flags = InputHint | StateHint;
    // Asks the window manager to give the window keyboard focus.
    hints->input = True;
    hints->initial_state = NormalState;
    XSetWMHints(m_display, m_window, hints);
    XFree(hints);
}

void X11WmHints::setNormalHints(const Size& minimum, const Point& position)
{
    XSizeHints* hints = XAllocSizeHints();
    if (!hints)
        return;
    // Static gravity: positions name the client area's corner, not the frame's.
    hints->flags = PMinSize | PWinGravity | PPosition;
    hints->x = position.x;
    hints->y = position.y;
    // Keeps the minimum at one pixel or more: 0 by 480 becomes 1 by 480.
    hints->min_width = std::max(1, minimum.width());
    hints->min_height = std::max(1, minimum.height());
    hints->win_gravity = StaticGravity;
    XSetWMNormalHints(m_display, m_window, hints);
    XFree(hints);
}

void X11WmHints::setTitle(const std::string& latin1Title)
{
    // WM_NAME is Latin-1 like the title; _NET_WM_NAME is the UTF-8 form.
    changeProperty(m_display, m_window, XA_WM_NAME, XA_STRING, kTextFormat, latin1Title.data(), latin1Title.size());
    // The two forms can differ in length: the single Latin-1 byte E9 becomes C3 A9, so each
    // property uses its own size.
    const std::string utf8 = stdext::latin1_to_utf8(latin1Title);
    changeProperty(m_display, m_window, m_atoms.netWmName, m_atoms.utf8String, kTextFormat, utf8.data(), utf8.size());
    // Xlib buffers requests; the flush sends the title now rather than with some later call.
    XFlush(m_display);
}

bool X11WmHints::setIcon(const std::vector<long>& cardinals)
{
    // An icon too large for one request is refused before anything is sent, so the previous icon
    // stays.
    if (!x11LongsFitInRequest(m_display, int64_t(cardinals.size())))
        return false;
    // Format-32 properties travel as arrays of long.
    changeProperty(m_display, m_window, m_atoms.netWmIcon, XA_CARDINAL, kLongFormat, cardinals.data(),
                   cardinals.size());
    XFlush(m_display);
    return true;
}

int64_t X11WmHints::iconCardinalCount(const Image& image)
{
    // Widening before the multiplication keeps the product out of int range limits. A 32 by 32
    // image gives 2 + 1024 = 1026.
    return kIconHeaderCardinals + int64_t(image.getWidth()) * image.getHeight();
}

std::vector<long> X11WmHints::iconCardinals(const Image& image)
{
    const int64_t items = iconCardinalCount(image);
    std::vector<long> data;
    data.reserve(size_t(items));
    data.push_back(image.getWidth());
    data.push_back(image.getHeight());
    const uint8_t* pixel = image.getPixelData();
    for (int64_t i = kIconHeaderCardinals; i < items; ++i, pixel += kIconBytesPerPixel) {
        // Bytes R=11, G=22, B=33, A=FF (hex) become FF112233. The unsigned steps keep the alpha
        // shift out of the sign bit.
        data.push_back(long((uint32_t(pixel[3]) << kAlphaShift) | (uint32_t(pixel[0]) << kRedShift) |
                            (uint32_t(pixel[1]) << kGreenShift) | uint32_t(pixel[2])));
    }
    return data;
}

// Sets the property directly, which suits a withdrawn window: the manager reads it when the window
// is mapped. Once mapped, changes go through sendStateMessage.
void X11WmHints::writeStates(bool maximized, bool fullscreen)
{
    std::vector<Atom> states;
    if (maximized) {
        states.push_back(m_atoms.netWmStateMaximizedVert);
        states.push_back(m_atoms.netWmStateMaximizedHorz);
    }
    if (fullscreen)
        states.push_back(m_atoms.netWmStateFullscreen);
    if (states.empty()) {
        // No states means no property. The deletion is not reported by isStateChange, which
        // accepts only new values.
        XDeleteProperty(m_display, m_window, m_atoms.netWmState);
        return;
    }
    changeProperty(m_display, m_window, m_atoms.netWmState, XA_ATOM, kLongFormat, states.data(), states.size());
}

void X11WmHints::requestMaximized()
{
    // Both directions travel in one message, so the manager can change them together.
    sendStateMessage(true, m_atoms.netWmStateMaximizedVert, m_atoms.netWmStateMaximizedHorz);
}

void X11WmHints::requestFullscreen(bool fullscreen)
{
    sendStateMessage(fullscreen, m_atoms.netWmStateFullscreen);
}

void X11WmHints::sendStateMessage(bool add, Atom first, Atom second)
{
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = m_window;
    message.xclient.message_type = m_atoms.netWmState;
    message.xclient.format = kLongFormat;
    message.xclient.data.l[0] = add ? kNetWmStateAdd : kNetWmStateRemove;
    message.xclient.data.l[1] = long(first);
    message.xclient.data.l[2] = long(second);
    message.xclient.data.l[3] = kSourceApplication;
    // Goes to the root with the substructure masks, which is how the window manager receives it.
    // The call only queues the request; nothing here flushes it or waits for the outcome.
    XSendEvent(m_display, m_root, False, SubstructureNotifyMask | SubstructureRedirectMask, &message);
}

bool X11WmHints::isStateChange(const XPropertyEvent& event) const
{
    return event.window == m_window && event.atom == m_atoms.netWmState && event.state == PropertyNewValue;
}

// Empty only when the read failed. A missing property is a valid answer with maximized false, so
// callers can tell "no states" from "unknown".
std::optional<X11WmHints::State> X11WmHints::readState() const
{
    const X11PropertyReply reply(m_display, m_window, m_atoms.netWmState, kMaxStates, false, XA_ATOM);
    if (!reply.succeeded())
        return std::nullopt;
    bool vertical = false;
    bool horizontal = false;
    State state;
    if (reply.data() && reply.format() == kLongFormat) {
        // Xlib returns format-32 items as longs, the size of Atom, so the data can be read as an
        // Atom array.
        const Atom* states = reinterpret_cast<const Atom*>(reply.data());
        for (unsigned long i = 0; i < reply.count(); ++i) {
            vertical = vertical || states[i] == m_atoms.netWmStateMaximizedVert;
            horizontal = horizontal || states[i] == m_atoms.netWmStateMaximizedHorz;
            state.hidden = state.hidden || states[i] == m_atoms.netWmStateHidden;
        }
    }
    // A window stretched in one direction only does not count as maximized.
    state.maximized = vertical && horizontal;
    return state;
}

bool X11WmHints::isCloseRequest(const XClientMessageEvent& event) const
{
    // WM_PROTOCOLS messages serve several protocols; the first data item says which one is meant.
    return event.message_type == m_atoms.wmProtocols && Atom(event.data.l[0]) == m_atoms.wmDeleteWindow;
}
