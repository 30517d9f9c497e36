// The clipboard owner on its own: a window of the test's own owns CLIPBOARD
// on one connection, and a requestor on another asks for it. Each request is
// answered on the test's thread, so nothing depends on timing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

// After the project's headers: Xlib's macros (None, Bool...) must not reach
// the libraries those include.
#include "graphics/display_input_lock.h"
#include "graphics/x11/x11_clipboard.h"
#include "graphics/x11/x11_property.h"

#include <X11/Xatom.h>

namespace {

using namespace std::chrono_literals;

using windowtest::DisplayInputLock;

class X11ClipboardOwnerDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        XInitThreads();
        m_ownerDisplay = XOpenDisplay(nullptr);
        m_requestor = XOpenDisplay(nullptr);
        ASSERT_NE(m_ownerDisplay, nullptr) << "no X display";
        ASSERT_NE(m_requestor, nullptr) << "no X display";
        m_ownerWindow = XCreateSimpleWindow(m_ownerDisplay, DefaultRootWindow(m_ownerDisplay), 0, 0, 1, 1, 0, 0, 0);
        m_requestorWindow = XCreateSimpleWindow(m_requestor, DefaultRootWindow(m_requestor), 0, 0, 1, 1, 0, 0, 0);
        XSync(m_ownerDisplay, False);
        m_owner.attach(m_ownerDisplay, m_ownerWindow);
        m_clipboard = XInternAtom(m_requestor, "CLIPBOARD", False);
    }

    void TearDown() override
    {
        m_owner.detach();
        if (m_ownerDisplay) {
            XDestroyWindow(m_ownerDisplay, m_ownerWindow);
            XCloseDisplay(m_ownerDisplay);
        }
        if (m_requestor) {
            XDestroyWindow(m_requestor, m_requestorWindow);
            XCloseDisplay(m_requestor);
        }
    }

    // Handles the owner's events until the condition holds; false after a
    // bound generous enough for a loaded machine (answering a large text under
    // the sanitizers takes a while).
    bool pumpOwnerUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!condition()) {
            while (XPending(m_ownerDisplay) > 0) {
                XEvent event;
                XNextEvent(m_ownerDisplay, &event);
                if (event.type == SelectionRequest)
                    m_owner.answer(event.xselectionrequest);
                else if (event.type == SelectionClear)
                    m_owner.handleClear(event.xselectionclear);
            }
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // The clipboard as the target, as the requestor gets it: the bytes of
    // the property (atom names, one a line, for TARGETS), or none when the
    // owner refused.
    std::optional<std::string> request(const char* target)
    {
        const Atom property = XInternAtom(m_requestor, "CORVANTH_TEST_CLIPBOARD", False);
        const Atom targetAtom = XInternAtom(m_requestor, target, False);
        XConvertSelection(m_requestor, m_clipboard, targetAtom, property, m_requestorWindow, CurrentTime);
        XSync(m_requestor, False);
        // The answer to this request is the notice naming its target.
        XEvent notify{};
        const bool answered = pumpOwnerUntil([&] {
            return XCheckTypedWindowEvent(m_requestor, m_requestorWindow, SelectionNotify, &notify) &&
                   notify.xselection.target == targetAtom;
        });
        EXPECT_TRUE(answered) << "no answer for " << target;
        if (!answered || notify.xselection.property == None)
            return std::nullopt;
        return readProperty(property);
    }

    std::string readProperty(Atom property)
    {
        const X11PropertyReply reply(m_requestor, m_requestorWindow, property, 1 << 20, true, AnyPropertyType);
        std::string text;
        if (!reply.succeeded() || !reply.data())
            return text;
        if (reply.format() != 32)
            return std::string(reinterpret_cast<const char*>(reply.data()), reply.count());
        for (unsigned long i = 0; i < reply.count(); ++i) {
            char* name = XGetAtomName(m_requestor, reinterpret_cast<const Atom*>(reply.data())[i]);
            text += std::string(name ? name : "?") + "\n";
            if (name)
                XFree(name);
        }
        return text;
    }

    DisplayInputLock m_lock;
    X11ClipboardOwner m_owner;
    Display* m_ownerDisplay = nullptr;
    Window m_ownerWindow = 0;
    Display* m_requestor = nullptr;
    Window m_requestorWindow = 0;
    Atom m_clipboard = 0;
};

TEST_F(X11ClipboardOwnerDisplayTest, AnswersEachTargetOrRefuses)
{
    m_owner.own("h\xe9llo\tthere");
    ASSERT_EQ(m_owner.ownedText(), "h\xe9llo\tthere");
    struct Case
    {
        const char* target;
        std::optional<std::string> answer;
    };
    const Case cases[] = {
        {"UTF8_STRING", "h\xc3\xa9llo\tthere"},
        {"STRING", "h\xe9llo\tthere"},
        {"TARGETS", "TARGETS\nUTF8_STRING\nSTRING\n"},
        {"TEXT", std::nullopt},
        {"image/png", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(request(c.target), c.answer);
    }
}

TEST_F(X11ClipboardOwnerDisplayTest, TextThatDoesNotFitInOneRequestIsRefused)
{
    const std::string text(size_t(x11MaxPropertyBytes(m_ownerDisplay)) + 1, 'a');
    m_owner.own(text);
    ASSERT_TRUE(m_owner.ownedText().has_value());
    EXPECT_EQ(request("UTF8_STRING"), std::nullopt);
    EXPECT_EQ(request("STRING"), std::nullopt);
    EXPECT_EQ(request("TARGETS"), "TARGETS\nUTF8_STRING\nSTRING\n");
}

TEST_F(X11ClipboardOwnerDisplayTest, AnotherOwnerTakesTheTextAway)
{
    m_owner.own("mine");
    ASSERT_EQ(m_owner.ownedText(), "mine");
    XSetSelectionOwner(m_requestor, m_clipboard, m_requestorWindow, CurrentTime);
    XSync(m_requestor, False);
    EXPECT_TRUE(pumpOwnerUntil([this] { return !m_owner.ownedText(); }));

    // Detached, the owner takes nothing.
    m_owner.detach();
    m_owner.own("nowhere");
    EXPECT_EQ(m_owner.ownedText(), std::nullopt);
    EXPECT_EQ(XGetSelectionOwner(m_requestor, m_clipboard), m_requestorWindow);
}

} // namespace
