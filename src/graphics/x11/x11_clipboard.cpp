// The project's headers come before the clipboard's own, which brings Xlib:
// its macros (None, Bool, Status...) must not reach the libraries they use.
#include "core/stdext/encoding.h"

#include "graphics/x11/x11_clipboard.h"

#include <iterator>

#include <poll.h>

#include <X11/Xatom.h>

#include "graphics/x11/x11_property.h"

namespace {

// How long reading another program's clipboard may take.
constexpr std::chrono::milliseconds kClipboardTimeout(100);
// The largest clipboard text read from another program, in bytes.
constexpr long kMaxClipboardBytes = 8 * 1024 * 1024;
// Property lengths are asked for in 32-bit units.
constexpr long kBytesPerPropertyUnit = 4;
// The property on the reader's window that the owner writes the text to.
constexpr const char* kReceiverProperty = "CORVANTH_CLIPBOARD";
// The reader's window only receives: it is never shown.
constexpr unsigned kReceiverSize = 1;
// Poll waits this much past what is left, so that it wakes after the
// deadline rather than just before it.
constexpr int kPollSlackMillis = 1;

// Items of a property: 8 bits for text, 32 for atoms.
constexpr int kTextFormat = 8;
constexpr int kAtomFormat = 32;

// The answer to a request, as a refusal until a property is named.
XEvent refusalOf(const XSelectionRequestEvent& request)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    return reply;
}

} // namespace

void X11ClipboardOwner::attach(Display* display, Window window)
{
    m_display = display;
    m_window = window;
    m_clipboard = XInternAtom(display, "CLIPBOARD", False);
    m_targets = XInternAtom(display, "TARGETS", False);
    m_utf8String = XInternAtom(display, "UTF8_STRING", False);
}

void X11ClipboardOwner::detach()
{
    forget();
    m_display = nullptr;
    m_window = 0;
}

void X11ClipboardOwner::forget()
{
    std::lock_guard lock(m_mutex);
    m_owned = false;
    m_text.clear();
}

void X11ClipboardOwner::own(const std::string& text)
{
    if (!m_display || !m_window)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_text = text;
    }
    XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
    const bool owned = XGetSelectionOwner(m_display, m_clipboard) == m_window;
    std::lock_guard lock(m_mutex);
    m_owned = owned;
    if (!owned)
        m_text.clear();
}

std::optional<std::string> X11ClipboardOwner::ownedText() const
{
    std::lock_guard lock(m_mutex);
    if (!m_owned)
        return std::nullopt;
    return m_text;
}

void X11ClipboardOwner::answer(const XSelectionRequestEvent& request)
{
    if (!m_display)
        return;
    XEvent reply = refusalOf(request);
    const std::optional<std::string> text = ownedText();
    // Old clients name no property: the target's name serves.
    const Atom property = request.property != None ? request.property : request.target;
    if (text && request.selection == m_clipboard) {
        if (request.target == m_targets) {
            writeTargets(request, property);
            reply.xselection.property = property;
        } else if ((request.target == m_utf8String || request.target == XA_STRING) &&
                   writeText(request, property, *text)) {
            reply.xselection.property = property;
        }
    }
    XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
    XFlush(m_display);
}

void X11ClipboardOwner::writeTargets(const XSelectionRequestEvent& request, Atom property)
{
    const Atom targets[] = {m_targets, m_utf8String, XA_STRING};
    XChangeProperty(m_display, request.requestor, property, XA_ATOM, kAtomFormat, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(targets), int(std::size(targets)));
}

bool X11ClipboardOwner::writeText(const XSelectionRequestEvent& request, Atom property, const std::string& text)
{
    // STRING is Latin-1, like the text itself.
    const std::string data = request.target == XA_STRING ? text : stdext::latin1_to_utf8(text);
    if (long(data.size()) > x11MaxPropertyBytes(m_display))
        return false;
    XChangeProperty(m_display, request.requestor, property, request.target, kTextFormat, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    return true;
}

void X11ClipboardOwner::handleClear(const XSelectionClearEvent& event)
{
    if (!m_display)
        return;
    if (event.selection == m_clipboard && XGetSelectionOwner(m_display, m_clipboard) != m_window)
        forget();
}

X11ClipboardReader::X11ClipboardReader(const std::string& displayName)
{
    m_display = XOpenDisplay(displayName.c_str());
    if (!m_display)
        return;
    m_window =
        XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, kReceiverSize, kReceiverSize, 0, 0, 0);
}

X11ClipboardReader::~X11ClipboardReader()
{
    if (!m_display)
        return;
    if (m_window)
        XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

std::string X11ClipboardReader::read()
{
    if (!m_display || !m_window)
        return {};
    const Atom clipboard = XInternAtom(m_display, "CLIPBOARD", False);
    const Atom utf8String = XInternAtom(m_display, "UTF8_STRING", False);
    const Atom property = XInternAtom(m_display, kReceiverProperty, False);
    if (XGetSelectionOwner(m_display, clipboard) == None)
        return {};

    const auto deadline = std::chrono::steady_clock::now() + kClipboardTimeout;
    for (const Atom target : {utf8String, Atom(XA_STRING)}) {
        XConvertSelection(m_display, clipboard, target, property, m_window, CurrentTime);
        XFlush(m_display);
        XEvent event;
        if (!waitForSelection(deadline, event))
            return {};
        if (event.xselection.property == None)
            continue;
        return readProperty(property, utf8String);
    }
    return {};
}

bool X11ClipboardReader::waitForSelection(std::chrono::steady_clock::time_point deadline, XEvent& event)
{
    for (;;) {
        if (XCheckTypedWindowEvent(m_display, m_window, SelectionNotify, &event))
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd descriptor{ConnectionNumber(m_display), POLLIN, 0};
        ::poll(&descriptor, 1, int(left.count()) + kPollSlackMillis);
    }
}

std::string X11ClipboardReader::readProperty(Atom property, Atom utf8String)
{
    const X11PropertyReply reply(m_display, m_window, property, kMaxClipboardBytes / kBytesPerPropertyUnit, true,
                                 AnyPropertyType);
    if (!reply.succeeded())
        return {};
    // Incremental transfers (texts too large for one request) and texts
    // above the cap are not taken.
    const bool usable = reply.data() && reply.format() == kTextFormat && reply.bytesAfter() == 0 &&
                        (reply.type() == utf8String || reply.type() == XA_STRING);
    if (!usable)
        return {};
    const std::string bytes(reinterpret_cast<const char*>(reply.data()), reply.count());
    // Both ways drop what Latin-1 cannot show, keeping tabs and line breaks.
    if (reply.type() == XA_STRING)
        return stdext::utf8_to_latin1(stdext::latin1_to_utf8(bytes));
    return stdext::utf8_to_latin1(bytes);
}
