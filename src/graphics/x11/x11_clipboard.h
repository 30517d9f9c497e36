#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

// Last: Xlib's macros (None, Bool, Status...) must not reach other headers.
#include <X11/Xlib.h>

// The window's side of the CLIPBOARD selection: while the window owns it,
// the text it holds and the answers to other programs' requests for it, as
// UTF8_STRING, STRING (Latin-1, like the text) or the list of TARGETS.
//
// Owning and answering run on the main thread; ownedText may be read on any.
class X11ClipboardOwner
{
public:
    X11ClipboardOwner() = default;
    X11ClipboardOwner(const X11ClipboardOwner&) = delete;
    X11ClipboardOwner& operator=(const X11ClipboardOwner&) = delete;

    // Ties the clipboard to the window once it exists; detach drops the text
    // and the ownership before the window goes.
    void attach(Display* display, Window window);
    void detach();

    // Takes the selection for the text; the text is kept only when the server
    // made the window the owner. Nothing without a window.
    void own(const std::string& text);
    // Our own text while the window owns the selection; any thread.
    std::optional<std::string> ownedText() const;

    // Answers another program's request with the text, or with a refusal.
    void answer(const XSelectionRequestEvent& request);
    // Drops the text when another program took the selection.
    void handleClear(const XSelectionClearEvent& event);

private:
    void forget();
    // Writes the answer to a request for the text into the requestor's
    // property; false when it does not fit in one request.
    bool writeText(const XSelectionRequestEvent& request, Atom property, const std::string& text);
    void writeTargets(const XSelectionRequestEvent& request, Atom property);

    Display* m_display = nullptr;
    Window m_window = 0;
    Atom m_clipboard = 0;
    Atom m_targets = 0;
    Atom m_utf8String = 0;

    // Guards the text and whether the window owns the selection.
    mutable std::mutex m_mutex;
    std::string m_text;
    bool m_owned = false;
};

// A connection of its own for reading another program's clipboard on the
// caller's thread, with a window to receive the text. Everything it opened is
// released however the reading ends.
class X11ClipboardReader
{
public:
    explicit X11ClipboardReader(const std::string& displayName);
    ~X11ClipboardReader();
    X11ClipboardReader(const X11ClipboardReader&) = delete;
    X11ClipboardReader& operator=(const X11ClipboardReader&) = delete;

    // The clipboard as Latin-1 text, or empty when there is none, its owner
    // refuses text or does not answer in time (100 ms), or the text is over
    // the size cap (8 MiB) or comes in pieces.
    std::string read();

private:
    // Waits for the owner's answer until the deadline; false when none came.
    bool waitForSelection(std::chrono::steady_clock::time_point deadline, XEvent& event);
    std::string readProperty(Atom property, Atom utf8String);

    Display* m_display = nullptr;
    Window m_window = 0;
};
