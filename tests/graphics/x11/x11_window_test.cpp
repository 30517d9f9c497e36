// The window under a real X server: input made with XTest, what the window
// tells the server read back through a connection of the test's own, and
// real clipboard peers. No window manager runs, so maximising and fullscreen
// are checked as the requests the window makes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "core/app/seams/fatal_error_display.h"
#include "core/base/clock.h"
#include "core/base/color.h"
#include "core/stdext/time.h"
#include "core/test_support.h"
#include "graphics/display_input_lock.h"
#include "graphics/image_test_support.h"
#include "graphics/platform_window.h"

// After the project's headers: Xlib's macros (None, Bool...) must not reach
// the libraries those include.
#include <GL/gl.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "graphics/own_window.h"

// Drives the global g_window under a real X server and compares what it reports with what the
// server holds. The main fixture opens a second connection, m_test, to inject keys, buttons and
// motion and to read the window's properties, while callbacks set on g_window collect its events,
// resizes and closes. The window takes in the server's answers when it is polled, so a test makes
// its input and then pumps until the expected result shows or five seconds pass. The window
// outlives single tests, so TearDown releases held keys, removes the callbacks and resets the
// density. Title and clipboard tests also run other programs as children on pipes.
extern char** environ;

namespace {

using testsupport::LogWatch;
using windowtest::findOwnWindow;
using namespace std::chrono_literals;

using windowtest::DisplayInputLock;

// Polls the window until the condition holds; false after five seconds.
bool pumpUntil(const std::function<bool()>& condition)
{
    // The deadline is taken from the standard steady clock, not from stdext's time source, so it
    // still runs out in a test that has put a manual time source in place.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        // Polling comes before the first look at the condition, so the window is polled once even
        // when the condition already holds. TearDown relies on this with a condition that is
        // simply true.
        g_window.poll();
        if (condition())
            return true;
        // Looked at after the condition, so a result that arrives in the last round still counts
        // as success.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
}

// A program the test starts, with its standard input and output as pipes.
class Child
{
public:
    // Takes the arguments by value because posix_spawnp wants writable char pointers, and argv
    // points straight into these strings. When a pipe or the spawn fails, m_pid stays or becomes
    // -1 and started() tells the caller.
    explicit Child(std::vector<std::string> args)
    {
        int in[2];
        int out[2];
        // Close-on-exec keeps the parent's pipe ends out of the child. A child that inherited the
        // write end of its own input would never see end of file after closeInput. The dup2
        // actions below make copies 0 and 1 without that flag, so those two survive the exec.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The child's error output is thrown away, so its messages neither mix with the test's nor
        // turn up in output().
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        // posix_spawnp finds the end of the list by this null pointer. The list is built after
        // args has its final content, so the pointers stay valid through the call.
        argv.push_back(nullptr);
        // The call searches PATH and returns an error number instead of setting errno. The pid is
        // not defined after a failure, so it is put back to -1 for started() and the destructor.
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        // The child has its own copies of in[0] and out[1] by now, so both are closed here. With
        // out[1] still open in this process, the read loop of output() would never reach end of
        // file.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~Child()
    {
        // Closing the input first lets a child that is still reading see its end before it is
        // asked to stop.
        closeInput();
        // Once exited() has collected the child, its pid may belong to another process, so it must
        // not be signalled any more. A child still running is terminated and waited for, which
        // leaves no zombie behind.
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }

    bool started() const { return m_pid > 0; }
    void write(const std::string& text)
    {
        // The text goes out in one call. A failed write gives -1, which differs from the size just
        // as a partial write does, so both are reported here.
        if (::write(m_in, text.data(), text.size()) != ssize_t(text.size()))
            ADD_FAILURE() << "short write to the child";
    }
    void closeInput()
    {
        if (m_in >= 0)
            ::close(m_in);
        // Marks the pipe as closed, so that the destructor's own call after a test's does nothing
        // instead of closing a descriptor number that may be in use again.
        m_in = -1;
    }
    bool exited()
    {
        // With WNOHANG waitpid gives 0 while the child runs and its pid once, when it collects it.
        // The result is kept in m_exited because a second wait for the same child would fail.
        if (!m_exited && m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            m_exited = true;
        return m_exited;
    }
    // Everything the child wrote; call once it has exited.
    std::string output()
    {
        std::string text;
        char buffer[4096];
        ssize_t count;
        // read blocks while the child still holds its end open and gives 0 once that is closed and
        // the pipe is empty. As the pipe is emptied only after the exit, the child's whole output
        // has to fit in it.
        while ((count = ::read(m_out, buffer, sizeof(buffer))) > 0)
            text.append(buffer, size_t(count));
        return text;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_exited = false;
};

// Runs a program with empty input and returns what it wrote. Pass true for pumpWindow when the
// child needs answers from the window, as xclip does when it reads our clipboard: those are given
// while this thread polls.
std::string runToEnd(std::vector<std::string> args, bool pumpWindow)
{
    Child child(std::move(args));
    EXPECT_TRUE(child.started());
    child.closeInput();
    const bool done = pumpWindow ? pumpUntil([&] { return child.exited(); }) : [&] {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!child.exited() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return child.exited();
    }();
    EXPECT_TRUE(done) << "the child did not finish";
    return child.output();
}

// What the tests record of each event.
std::string describe(const InputEvent& event)
{
    // Shows the fields that matter for the event's type, for example "down 65" or "move 30 40".
    // The modifier word is not part of the text, so tests that care about it compare it
    // separately. Key text is passed on as its raw bytes.
    switch (event.type) {
        case Fw::KeyDownInputEvent:
            return "down " + std::to_string(event.keyCode);
        case Fw::KeyPressInputEvent:
            return "press " + std::to_string(event.keyCode);
        case Fw::KeyUpInputEvent:
            return "up " + std::to_string(event.keyCode);
        case Fw::KeyTextInputEvent:
            return "text " + event.keyText;
        case Fw::MousePressInputEvent:
            return "mouse press " + std::to_string(event.mouseButton);
        case Fw::MouseReleaseInputEvent:
            return "mouse release " + std::to_string(event.mouseButton);
        case Fw::MouseMoveInputEvent:
            return "move " + std::to_string(event.mousePos.x) + " " + std::to_string(event.mousePos.y);
        case Fw::MouseWheelInputEvent:
            return "wheel " + std::to_string(event.wheelDirection) + " button " + std::to_string(event.mouseButton);
        default:
            return "none";
    }
}

// The test's own connection to the display, and the window as the server
// knows it.
class X11WindowDisplayTest : public ::testing::Test
{
protected:
    // Creates the window before the first test of the suite; s_created turns later calls into
    // no-ops while the window exists.
    static void SetUpTestSuite()
    {
        if (!s_created) {
            g_window.init();
            s_created = true;
        }
    }

    void SetUp() override
    {
        // A connection of its own has its own event queue and event masks, so the test can watch
        // the window without taking events away from it.
        m_test = XOpenDisplay(nullptr);
        ASSERT_NE(m_test, nullptr) << "no X display";
        int eventBase, errorBase, major, minor;
        ASSERT_TRUE(XTestQueryExtension(m_test, &eventBase, &errorBase, &major, &minor));
        // Called again for the case that an earlier test stopped between terminateWindow and
        // createWindowAgain: s_created is false then, and this test gets a new window.
        SetUpTestSuite();
        m_window = findWindow();
        ASSERT_NE(m_window, 0u) << "the window is not on the display";

        // The callbacks capture this fixture while g_window lives on after it, so TearDown has to
        // remove them before the fixture is gone.
        g_window.setInputEventCallback([this](const InputEvent& event) { m_events.push_back(event); });
        g_window.setResizeCallback([this](const Size& size) { m_resizes.push_back(size); });
        g_window.setCloseCallback([this] { ++m_closes; });
        g_window.show();
        ASSERT_TRUE(pumpUntil([] { return g_window.isVisible(); }));
        // Near the corner, above whatever other programs show on the display.
        g_window.move(kPlace);
        ASSERT_TRUE(pumpUntil([] { return g_window.getPosition() == kPlace; }));
        XRaiseWindow(m_test, m_window);
        // Xlib buffers requests. XSync sends them and waits until the server has handled them, so
        // that what the window is polled for next, on another connection, comes after them.
        XSync(m_test, False);
    }

    void TearDown() override
    {
        // TearDown runs even when SetUp stopped at a failed assertion, so the connection may be
        // null here.
        if (m_test) {
            // Releases keys left down by a test that ended early, the last pressed first. The
            // server's key state is shared, and a Shift still held would change the input of later
            // tests.
            for (auto it = m_held.rbegin(); it != m_held.rend(); ++it)
                XTestFakeKeyEvent(m_test, *it, False, CurrentTime);
            XSync(m_test, False);
        }
        // One poll while the callbacks are still set, so that the window takes in the releases
        // just made.
        pumpUntil([] { return true; });
        g_window.setInputEventCallback(nullptr);
        g_window.setResizeCallback(nullptr);
        g_window.setCloseCallback(nullptr);
        g_window.keyListeners.clear();
        g_window.setDisplayDensity(1.0f);
        // Runs what the window has queued for the dispatcher, such as the delayed release of a
        // mouse button, so that it does not carry over into the next test.
        g_dispatcher.poll();
        if (m_test)
            XCloseDisplay(m_test);
    }

    Window findWindow() { return findOwnWindow(m_test); }

    static void terminateWindow()
    {
        g_window.terminate();
        // Without this reset SetUpTestSuite would take the window for existing and the next SetUp
        // would not find it.
        s_created = false;
    }

    // After terminateWindow: the window anew, hidden.
    void createWindowAgain()
    {
        g_window.init();
        s_created = true;
        // A new window has a new id on the server, and the old one must no longer be used for
        // requests.
        m_window = findWindow();
        ASSERT_NE(m_window, 0u);
    }

    // Reads a property of 32-bit items, whatever its type, so it serves atom lists as well as
    // numbers. A property that is missing or has another format gives an empty list. The length
    // limit counts 32-bit units: 1 << 20 of them are 4 MiB.
    std::vector<long> cardinals(Window window, Atom property)
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::vector<long> values;
        if (XGetWindowProperty(m_test, window, property, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success &&
            data && format == 32) {
            const long* longs = reinterpret_cast<const long*>(data);
            values.assign(longs, longs + count);
        }
        // Freed outside the branch above, because data may also be set when the format is not the
        // expected one.
        if (data)
            XFree(data);
        return values;
    }

    std::vector<std::string> stateNames()
    {
        // Names come in the order the property holds them, which is why a test with two states
        // compares without regard to order. Each name is copied before Xlib's memory is freed.
        std::vector<std::string> names;
        for (long atom : cardinals(m_window, XInternAtom(m_test, "_NET_WM_STATE", False))) {
            char* name = XGetAtomName(m_test, Atom(atom));
            names.emplace_back(name ? name : "?");
            if (name)
                XFree(name);
        }
        return names;
    }

    // Returns the bytes as stored, without any conversion, so a test can tell Latin-1 from UTF-8.
    // The type is not checked here. A missing property gives an empty string, and the limit of
    // 1024 units is 4096 bytes.
    std::string textProperty(const char* property)
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(m_test, m_window, XInternAtom(m_test, property, False), 0, 1024, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) == Success &&
            data && format == 8)
            text.assign(reinterpret_cast<const char*>(data), count);
        if (data)
            XFree(data);
        return text;
    }

    bool isMapped()
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_test, m_window, &attributes);
        // A window that is mapped but has an unmapped ancestor counts as mapped. If the attributes
        // cannot be read, the zeroed structure means unmapped.
        return attributes.map_state != IsUnmapped;
    }

    void focusWindow()
    {
        // XTest keys go to whichever window has the focus, and with no window manager running the
        // test has to give it. The server accepts only a viewable window here, so the window must
        // be shown first.
        XSetInputFocus(m_test, m_window, RevertToPointerRoot, CurrentTime);
        XSync(m_test, False);
        ASSERT_TRUE(pumpUntil([] { return g_window.hasFocus(); }));
    }

    KeyCode keycode(KeySym keysym) { return XKeysymToKeycode(m_test, keysym); }

    void key(KeySym keysym, bool press)
    {
        const KeyCode code = keycode(keysym);
        // A fatal assertion in a helper leaves only the helper; the test that called it goes on
        // with its next line.
        ASSERT_NE(code, 0) << "no key for " << XKeysymToString(keysym);
        XTestFakeKeyEvent(m_test, code, press, CurrentTime);
        // m_held mirrors what is down on the server, so that TearDown can release whatever a test
        // did not.
        if (press)
            m_held.push_back(code);
        else
            std::erase(m_held, code);
        XSync(m_test, False);
    }

    void tap(KeySym keysym)
    {
        key(keysym, true);
        key(keysym, false);
    }

    // Taps F2 and waits for its release: every input made before it has
    // then reached the window. The marker's own events are dropped.
    void settle()
    {
        // Works because the server delivers input in the order it was made. A test must not check
        // F2 itself, as the events with that key code are erased below, and it should let go of
        // held modifiers first or the marker is typed with them.
        tap(XK_F2);
        ASSERT_TRUE(pumpUntil([this] {
            for (const auto& event : m_events) {
                if (event.type == Fw::KeyUpInputEvent && event.keyCode == Fw::KeyF2)
                    return true;
            }
            return false;
        }));
        std::erase_if(m_events, [](const InputEvent& event) { return event.keyCode == Fw::KeyF2; });
    }

    std::vector<std::string> described() const
    {
        std::vector<std::string> texts;
        for (const auto& event : m_events)
            texts.push_back(describe(event));
        return texts;
    }

    bool numLockOn()
    {
        XkbStateRec state{};
        XkbGetState(m_test, XkbUseCoreKbd, &state);
        // Looks at locked modifiers only, so a modifier merely held down does not count. Which bit
        // belongs to Num Lock depends on the layout and is asked for each time.
        return (state.locked_mods & XkbKeysymToModifiers(m_test, XK_Num_Lock)) != 0;
    }

    void setNumLock(bool on)
    {
        // The key toggles, so it is tapped only when the state differs. The tap's own events may
        // stay in m_events, and callers clear the list before they record.
        if (numLockOn() != on)
            tap(XK_Num_Lock);
        ASSERT_EQ(numLockOn(), on);
        settle();
    }

    Point windowOrigin()
    {
        int x = 0, y = 0;
        Window child;
        // Asks the server for the origin instead of g_window, so injected motion does not depend
        // on the position the window believes it has.
        XTranslateCoordinates(m_test, m_window, DefaultRootWindow(m_test), 0, 0, &x, &y, &child);
        return {x, y};
    }

    void pointerTo(int x, int y)
    {
        // XTest moves the pointer in screen coordinates. With the window at 40, 40 a call with
        // -20, 50 puts it at 20, 90, which is outside the window yet still on the screen.
        const Point origin = windowOrigin();
        XTestFakeMotionEvent(m_test, DefaultScreen(m_test), origin.x + x, origin.y + y, CurrentTime);
        XSync(m_test, False);
    }

    void button(unsigned number, bool press)
    {
        // Buttons are not noted in m_held, so a test has to release the ones it presses.
        XTestFakeButtonEvent(m_test, number, press, CurrentTime);
        XSync(m_test, False);
    }

    bool received(const std::string& description)
    {
        // Searches everything recorded since the last clear, so waiting for a description that was
        // already seen succeeds at once.
        for (const auto& event : m_events) {
            if (describe(event) == description)
                return true;
        }
        return false;
    }

    static constexpr Point kPlace{40, 40};
    static inline bool s_created = false;
    // A member, so it is held from before SetUp until after TearDown.
    DisplayInputLock m_lock;
    Display* m_test = nullptr;
    Window m_window = 0;
    // Key codes in the order they were pressed.
    std::vector<KeyCode> m_held;
    std::vector<InputEvent> m_events;
    std::vector<Size> m_resizes;
    int m_closes = 0;
};

TEST_F(X11WindowDisplayTest, KeysGiveDownPressTextAndUpWithTheirModifiers)
{
    struct Case
    {
        const char* name;
        std::vector<KeySym> held;
        KeySym key;
        std::vector<std::string> events;
        // The whole modifier word expected on every event of the case: 4 for Shift, 2 for Alt, 17
        // for Ctrl, and so 17 + 4 = 21 for Ctrl with Shift.
        int modifiers;
    };
    // Text comes between press and up, and only for a key with a character while neither Ctrl nor
    // Alt is held. Shift changes the text but not the key code: Shift+1 stays key 49 and types
    // '!'. Shift alone expects no events at all.
    const Case cases[] = {
        {"A", {}, XK_a, {"down 65", "press 65", "text a", "up 65"}, 0},
        {"Shift+1", {XK_Shift_L}, XK_1, {"down 49", "press 49", "text !", "up 49"}, 4},
        {"right Ctrl+C", {XK_Control_R}, XK_c, {"down 67", "press 67", "up 67"}, 17},
        {"Alt+A", {XK_Alt_L}, XK_a, {"down 65", "press 65", "up 65"}, 2},
        {"Ctrl+Shift+S", {XK_Control_L, XK_Shift_R}, XK_s, {"down 83", "press 83", "up 83"}, 21},
        {"Home", {}, XK_Home, {"down 10", "press 10", "up 10"}, 0},
        {"F4", {}, XK_F4, {"down 131", "press 131", "up 131"}, 0},
        {"keypad Enter", {}, XK_KP_Enter, {"down 5", "press 5", "up 5"}, 0},
        {"Delete", {}, XK_Delete, {"down 7", "press 7", "up 7"}, 0},
        {"Shift alone", {}, XK_Shift_L, {}, 0},
    };
    focusWindow();
    setNumLock(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_events.clear();
        for (KeySym held : c.held)
            key(held, true);
        tap(c.key);
        // The modifiers go up in reverse order and before settle, so the marker key is tapped
        // without them and the modifier word is 0 again by the check at the end.
        for (auto it = c.held.rbegin(); it != c.held.rend(); ++it)
            key(*it, false);
        settle();

        EXPECT_EQ(described(), c.events);
        for (const auto& event : m_events)
            EXPECT_EQ(event.keyboardModifiers, c.modifiers) << describe(event);
        EXPECT_EQ(g_window.getKeyboardModifiers(), 0);
    }
}

TEST_F(X11WindowDisplayTest, KeypadDigitsFollowNumLock)
{
    focusWindow();
    struct Case
    {
        bool numLock;
        std::vector<std::string> events;
    };
    // The same physical key gives either text or a key code, not both: 7 is typed with Num Lock
    // on, and key 148 goes down and up without text when it is off.
    const Case cases[] = {
        {true, {"text 7"}},
        {false, {"down 148", "press 148", "up 148"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numLock ? "Num Lock on" : "Num Lock off");
        setNumLock(c.numLock);
        m_events.clear();
        tap(XK_KP_7);
        settle();
        EXPECT_EQ(described(), c.events);
    }

    // Shift with Num Lock on makes the key a navigation key, which Num Lock
    // still withholds: neither a key code nor text.
    setNumLock(true);
    m_events.clear();
    key(XK_Shift_L, true);
    tap(XK_KP_7);
    key(XK_Shift_L, false);
    settle();
    EXPECT_TRUE(m_events.empty()) << testing::PrintToString(described());
    setNumLock(false);
}

// A key changed while the window runs into one of a French layout's digit
// row: its unshifted symbol is '&' and Shift gives 1.
TEST_F(X11WindowDisplayTest, DigitRowKeysOfOtherLayoutsStayDigitKeys)
{
    int first = 0;
    int last = 0;
    XDisplayKeycodes(m_test, &first, &last);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(m_test, KeyCode(first), last - first + 1, &perCode);
    ASSERT_NE(map, nullptr);
    KeyCode spare = 0;
    for (int code = last; code >= first && !spare; --code) {
        // The map is one flat array with perCode symbols for each code. With first 8 and perCode
        // 7, the symbols of code 10 start at index (10 - 8) * 7 = 14.
        const KeySym* syms = map + (code - first) * perCode;
        // A code is free only if all its symbols are empty. Taking one in use would change a real
        // key of the server's layout for every program.
        if (std::all_of(syms, syms + perCode, [](KeySym sym) { return sym == NoSymbol; }))
            spare = KeyCode(code);
    }
    XFree(map);
    ASSERT_NE(spare, 0) << "no free key code on the server";

    struct Case
    {
        const char* name;
        std::vector<KeySym> symbols;
        std::vector<std::string> events;
    };
    // In the first case the key code comes from the second symbol, XK_1, while the text comes from
    // the first, as no Shift is held. The plain letter shows that a key named by its first symbol
    // keeps that name.
    const Case cases[] = {
        {"ampersand over 1", {XK_ampersand, XK_1}, {"down 49", "press 49", "text &", "up 49"}},
        {"plain q", {XK_q, XK_Q}, {"down 81", "press 81", "text q", "up 81"}},
    };
    focusWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<KeySym> symbols = c.symbols;
        XChangeKeyboardMapping(m_test, spare, int(symbols.size()), symbols.data(), 1);
        XSync(m_test, False);
        // The mapping reaches the window as an event: settle lets it arrive.
        settle();
        m_events.clear();
        // Sent by code instead of through key(), since the same symbol now also sits on a regular
        // key and a lookup by symbol could pick that one.
        XTestFakeKeyEvent(m_test, spare, True, CurrentTime);
        XTestFakeKeyEvent(m_test, spare, False, CurrentTime);
        XSync(m_test, False);
        settle();
        EXPECT_EQ(described(), c.events);
    }
    // Empties the borrowed code again; the mapping belongs to the server and would otherwise
    // outlast the test.
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(m_test, spare, 1, &none, 1);
    XSync(m_test, False);
    settle();
}

TEST_F(X11WindowDisplayTest, LosingFocusReleasesHeldKeysAndModifiers)
{
    focusWindow();
    m_events.clear();
    key(XK_Shift_L, true);
    key(XK_w, true);
    ASSERT_TRUE(pumpUntil([] { return g_window.isKeyPressed(Fw::KeyW); }));
    EXPECT_EQ(g_window.getKeyboardModifiers(), 4);
    // The pointer has to be over the window for the button press to go to it.
    pointerTo(5, 5);
    button(1, true);
    ASSERT_TRUE(pumpUntil([] { return g_window.isMouseButtonPressed(Fw::MouseLeftButton); }));
    m_events.clear();

    // With no focus window at all, the server discards key input, so the window cannot learn of
    // the later releases from key events.
    XSetInputFocus(m_test, None, RevertToNone, CurrentTime);
    XSync(m_test, False);
    ASSERT_TRUE(pumpUntil([] { return !g_window.hasFocus(); }));
    // The held letter is the one thing reported as released. Shift makes no event of its own, and
    // the button is let go without an event, which the checks below confirm through the window's
    // state.
    EXPECT_EQ(described(), std::vector<std::string>{"up 87"});
    EXPECT_FALSE(g_window.isKeyPressed(Fw::KeyW));
    EXPECT_EQ(g_window.getKeyboardModifiers(), 0);
    // MouseNoButton asks whether any button at all is held.
    EXPECT_FALSE(g_window.isMouseButtonPressed(Fw::MouseNoButton));

    // The real releases follow while the window has no focus, to bring the server's state back in
    // line before the focus returns.
    button(1, false);
    key(XK_w, false);
    key(XK_Shift_L, false);
    focusWindow();
}

TEST_F(X11WindowDisplayTest, HeldKeyRepeatsOnTheWindowsClockAndIgnoresTheServersRepeats)
{
    // From here the window's clock moves only when the test advances it, so the repeats can be
    // predicted exactly. The scope ends with the test.
    stdext::ManualTimeSource time(5'000'000'000);
    stdext::ScopedTimeSource scope(time);
    g_clock.update();

    // Quick server repeats, watched on the test's own connection, where
    // they come as release and press pairs.
    XKeyboardState saved{};
    XGetKeyboardControl(m_test, &saved);
    unsigned savedDelay = 0, savedInterval = 0;
    XkbGetAutoRepeatRate(m_test, XkbUseCoreKbd, &savedDelay, &savedInterval);
    XAutoRepeatOn(m_test);
    // The first repeat comes after 50 ms and further ones 20 ms apart, so the fourth press is due
    // about 90 ms after the key goes down.
    XkbSetAutoRepeatRate(m_test, XkbUseCoreKbd, 50, 20);
    // Event masks are kept per connection, so selecting key presses here leaves the window's own
    // selection as it was.
    XSelectInput(m_test, m_window, KeyPressMask);
    XSync(m_test, False);
    focusWindow();
    m_events.clear();

    const KeyCode w = keycode(XK_w);
    key(XK_w, true);
    int serverPresses = 0;
    // The window is polled all the while, but its clock stands still, so the server's repeats must
    // add text and no key presses.
    const bool repeated = pumpUntil([&] {
        while (XPending(m_test)) {
            XEvent event;
            XNextEvent(m_test, &event);
            serverPresses += event.type == KeyPress && event.xkey.keycode == w ? 1 : 0;
        }
        return serverPresses >= 4;
    });
    // Each step moves the clock by 30 ms, and each yields one press with 30, 60 and then 90 ticks.
    // With the first press at 0 ticks that makes the four presses expected below.
    for (int step = 0; step < 3; ++step) {
        time.advanceMillis(30);
        g_clock.update();
        g_window.poll();
    }
    key(XK_w, false);
    ASSERT_TRUE(pumpUntil([this] { return received("up 87"); }));

    // The server's repeat settings are put back before the check on repeated, so that its failure
    // does not leave them changed.
    XkbSetAutoRepeatRate(m_test, XkbUseCoreKbd, savedDelay, savedInterval);
    if (saved.global_auto_repeat == AutoRepeatModeOff)
        XAutoRepeatOff(m_test);
    XSync(m_test, False);
    ASSERT_TRUE(repeated) << "the server did not repeat the held key";

    std::vector<std::string> keys;
    std::vector<int> ticks;
    int texts = 0;
    for (const auto& event : m_events) {
        // Text is counted apart from the keys, because how many characters come depends on the
        // server's timing and only a lower bound is certain.
        if (event.type == Fw::KeyTextInputEvent) {
            EXPECT_EQ(event.keyText, "w");
            ++texts;
            continue;
        }
        keys.push_back(describe(event));
        if (event.type == Fw::KeyPressInputEvent)
            ticks.push_back(event.autoRepeatTicks);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"down 87", "press 87", "press 87", "press 87", "press 87", "up 87"}));
    EXPECT_EQ(ticks, (std::vector<int>{0, 30, 60, 90}));
    // Typing repeats: every press of the server types the character again.
    EXPECT_GE(texts, 4);
}

TEST_F(X11WindowDisplayTest, ListenersSeeEveryKeyAndOtherEventsOnlyWithAModifier)
{
    focusWindow();
    pointerTo(20, 20);
    // Lets the move to 20, 20 arrive before the listener is added, so it can serve as a start
    // without being heard.
    settle();
    std::vector<std::string> heard;
    g_window.keyListeners.push_back([&heard](const InputEvent& event) {
        heard.push_back(describe(event) + " / " + std::to_string(event.keyboardModifiers));
    });

    tap(XK_a);
    pointerTo(21, 20);
    key(XK_Shift_L, true);
    pointerTo(22, 20);
    key(XK_Shift_L, false);
    settle();
    // The marker's own key events reach the listeners as well.
    ASSERT_GE(heard.size(), 2u);
    // A tap gives the listeners two entries, the press and the up, but not the down. Removing two
    // therefore drops exactly the marker.
    heard.resize(heard.size() - 2);
    // A modifier key makes no event of its own: the listeners get the last
    // event made, with the new modifier word. The move without Shift is not
    // heard.
    EXPECT_EQ(heard, (std::vector<std::string>{"press 65 / 0", "up 65 / 0", "move 21 20 / 4", "move 22 20 / 4",
                                               "move 22 20 / 0"}));
}

TEST_F(X11WindowDisplayTest, MouseButtonsWheelAndMotion)
{
    focusWindow();
    pointerTo(30, 40);
    ASSERT_TRUE(pumpUntil([this] { return received("move 30 40"); }));
    EXPECT_EQ(g_window.getMousePosition(), Point(30, 40));

    struct Case
    {
        unsigned button;
        std::vector<std::string> events;
        Fw::MouseButton held;
    };
    // X counts the middle button as 2 and the right one as 3, while the window's numbers for them
    // are 3 and 2. X buttons 4 and 5 are the wheel: their press makes one wheel event, their
    // release makes none, and no button counts as held.
    const Case cases[] = {
        {1, {"mouse press 1", "mouse release 1"}, Fw::MouseLeftButton},
        {2, {"mouse press 3", "mouse release 3"}, Fw::MouseMidButton},
        {3, {"mouse press 2", "mouse release 2"}, Fw::MouseRightButton},
        {8, {"mouse press 4", "mouse release 4"}, Fw::MouseXButton1},
        {9, {"mouse press 5", "mouse release 5"}, Fw::MouseXButton2},
        {4, {"wheel 1 button 3"}, Fw::MouseNoButton},
        {5, {"wheel 2 button 3"}, Fw::MouseNoButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        m_events.clear();
        button(c.button, true);
        if (c.held != Fw::MouseNoButton) {
            ASSERT_TRUE(pumpUntil([&] { return g_window.isMouseButtonPressed(c.held); }));
            // Asked about no particular button, the window answers whether any is down.
            EXPECT_TRUE(g_window.isMouseButtonPressed(Fw::MouseNoButton));
        }
        button(c.button, false);
        ASSERT_TRUE(pumpUntil([&] { return received(c.events.back()); }));
        settle();
        EXPECT_EQ(described(), c.events);
        if (c.held != Fw::MouseNoButton) {
            // Released for the logic thread when it reaches the release.
            EXPECT_TRUE(g_window.isMouseButtonPressed(c.held));
            // Handling the dispatcher's queue is what finally clears the button; polling the
            // window only delivered the release event.
            g_dispatcher.poll();
            EXPECT_FALSE(g_window.isMouseButtonPressed(c.held));
        }
    }
    EXPECT_EQ(g_window.getMousePosition(), Point(30, 40)) << "buttons and the wheel do not move the pointer";
}

TEST_F(X11WindowDisplayTest, PointerPositionStaysOnTheWindowAndFollowsTheDensity)
{
    focusWindow();
    pointerTo(300, 200);
    ASSERT_TRUE(pumpUntil([this] { return received("move 300 200"); }));

    pointerTo(310, 205);
    ASSERT_TRUE(pumpUntil([this] { return received("move 310 205"); }));
    // The movement is the difference to the last position: 310 - 300 and 205 - 200.
    EXPECT_EQ(m_events.back().mouseMoved, Point(10, 5));

    // Positions are divided by the density: 302, 200 becomes 151, 100. Each step below goes to a
    // new x, so that there is real motion to report.
    g_window.setDisplayDensity(2.0f);
    pointerTo(302, 200);
    ASSERT_TRUE(pumpUntil([this] { return received("move 151 100"); }));
    // Scripts set the density (the HUD scale) to any number: a position past
    // the int range is held to it, and one that is no number is 0.
    g_window.setDisplayDensity(1e-30f);
    // 304 / 1e-30 is about 3e32, far beyond what an int holds, and so is given as the largest int.
    pointerTo(304, 200);
    ASSERT_TRUE(pumpUntil([this] { return received("move 2147483647 2147483647"); }));
    g_window.setDisplayDensity(std::numeric_limits<float>::quiet_NaN());
    pointerTo(306, 200);
    ASSERT_TRUE(pumpUntil([this] { return received("move 0 0"); }));
    g_window.setDisplayDensity(1.0f);

    // Dragged out to the left, the held button keeps the pointer's events here.
    button(1, true);
    pointerTo(-20, 50);
    EXPECT_TRUE(pumpUntil([this] { return received("move 0 50"); }));
    // The upper limit is the size itself, not the last pixel: 40 past the right edge of a window
    // 600 wide is reported as 600, just as -20 on the left is reported as 0.
    const Size size = g_window.getSize();
    pointerTo(size.width() + 40, size.height() + 40);
    EXPECT_TRUE(pumpUntil(
        [&] { return received("move " + std::to_string(size.width()) + " " + std::to_string(size.height())); }));
    button(1, false);
    pointerTo(10, 10);
    settle();
}

TEST_F(X11WindowDisplayTest, ResizeIsLimitedAndKeepsThePosition)
{
    g_window.move({100, 120});
    ASSERT_TRUE(pumpUntil([] { return g_window.getPosition() == Point(100, 120); }));

    // With so low a minimum, the 32 in the first case below can only come from the window's own
    // lower limit.
    g_window.setMinimumSize({1, 1});
    struct Case
    {
        Size requested;
        Size stored;
    };
    // Each side is held between fixed limits: 10 is raised to 32, 8000 x 5000 is cut to 7680 x
    // 4320, and a size in between is kept.
    const Case cases[] = {
        {{10, 10}, {32, 32}},
        {{8000, 5000}, {7680, 4320}},
        {{900, 700}, {900, 700}},
    };
    for (const Case& c : cases) {
        g_window.resize(c.requested);
        EXPECT_TRUE(pumpUntil([&] { return g_window.getSize() == c.stored; })) << c.requested;
        EXPECT_EQ(g_window.getPosition(), Point(100, 120));
        EXPECT_EQ(m_resizes.back(), c.stored);
    }

    // Below the minimum nothing is asked of the server.
    g_window.setMinimumSize({800, 600});
    m_resizes.clear();
    // 640 x 480 is under the minimum and is dropped, not raised to it. Only the second request may
    // show up among the reported sizes.
    g_window.resize({640, 480});
    g_window.resize({820, 610});
    ASSERT_TRUE(pumpUntil([] { return g_window.getSize() == Size(820, 610); }));
    EXPECT_EQ(m_resizes, std::vector<Size>{Size(820, 610)});
    EXPECT_EQ(g_window.getUnmaximizedSize(), Size(820, 610));
    EXPECT_EQ(g_window.getUnmaximizedPos(), Point(100, 120));

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(m_test, m_window, &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, 800);
    EXPECT_EQ(hints.min_height, 600);
    // Static gravity tells a window manager to keep the window's content where it is when a frame
    // is put around it.
    EXPECT_EQ(hints.win_gravity, StaticGravity);

    // The minimum is lowered before the resize, because 600 x 480 would be ignored under the one
    // still in force.
    g_window.setMinimumSize({600, 480});
    g_window.resize({600, 480});
    ASSERT_TRUE(pumpUntil([] { return g_window.getSize() == Size(600, 480); }));
}

TEST_F(X11WindowDisplayTest, HiddenWindowStaysHiddenAndMaximisesWhenShown)
{
    g_window.hide();
    // Checks the window's own view and the server's, since each could change without the other.
    ASSERT_TRUE(pumpUntil([this] { return !g_window.isVisible() && !isMapped(); }));

    g_window.move({50, 60});
    ASSERT_TRUE(pumpUntil([] { return g_window.getPosition() == Point(50, 60); }));
    EXPECT_FALSE(isMapped());
    EXPECT_FALSE(g_window.isVisible());

    // On a hidden window this must only be remembered: mapping it now would bring it on the screen
    // before show().
    g_window.maximize();
    EXPECT_TRUE(g_window.isMaximized()) << "maximised when shown";
    EXPECT_FALSE(isMapped());
    m_resizes.clear();
    g_window.show();
    ASSERT_TRUE(pumpUntil([this] { return g_window.isVisible() && isMapped(); }));
    EXPECT_THAT(stateNames(),
                testing::UnorderedElementsAre("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"));
    EXPECT_TRUE(g_window.isMaximized());
    EXPECT_EQ(m_resizes.size(), 1u) << "showing reports the size";

    // What a window manager does when it minimises and restores the window.
    const Atom netWmState = XInternAtom(m_test, "_NET_WM_STATE", False);
    const Atom minimised = XInternAtom(m_test, "_NET_WM_STATE_HIDDEN", False);
    const Size size = g_window.getSize();
    m_resizes.clear();
    // Replaces the whole list, so the maximised states go away along with setting the hidden one.
    // Format 32 wants an array of longs, which an Atom matches in size.
    XChangeProperty(m_test, m_window, netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&minimised), 1);
    XSync(m_test, False);
    ASSERT_TRUE(pumpUntil([] { return !g_window.isVisible(); }));
    EXPECT_EQ(g_window.getSize(), size);
    EXPECT_TRUE(m_resizes.empty());

    // An empty list ends both states at once: the window is neither minimised nor maximised.
    XChangeProperty(m_test, m_window, netWmState, XA_ATOM, 32, PropModeReplace, nullptr, 0);
    XSync(m_test, False);
    ASSERT_TRUE(pumpUntil([] { return !g_window.isMaximized() && g_window.isVisible(); }));
    EXPECT_EQ(m_resizes, std::vector<Size>{size}) << "restoring reports the size";
}

TEST_F(X11WindowDisplayTest, StateRequestsGoToTheWindowManager)
{
    const Atom netWmState = XInternAtom(m_test, "_NET_WM_STATE", False);
    const Atom fullscreen = XInternAtom(m_test, "_NET_WM_STATE_FULLSCREEN", False);
    const Atom vertical = XInternAtom(m_test, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horizontal = XInternAtom(m_test, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    // State requests are client messages sent to the root window. Any number of clients may select
    // this mask there, so the test can listen where a window manager would.
    XSelectInput(m_test, DefaultRootWindow(m_test), SubstructureNotifyMask);
    XSync(m_test, False);

    g_window.setFullscreen(true);
    // A repeated request must not be sent again. If it were, the second message would be another
    // add instead of the removal expected below.
    g_window.setFullscreen(true);
    EXPECT_TRUE(g_window.isFullscreen());
    g_window.setFullscreen(false);
    g_window.maximize();

    std::vector<std::vector<long>> messages;
    ASSERT_TRUE(pumpUntil([&] {
        while (XPending(m_test)) {
            XEvent event;
            XNextEvent(m_test, &event);
            // The root also reports other windows and other kinds of changes, which have to be
            // skipped.
            if (event.type == ClientMessage && event.xclient.message_type == netWmState &&
                event.xclient.window == m_window) {
                const long* data = event.xclient.data.l;
                messages.push_back({data[0], data[1], data[2]});
            }
        }
        return messages.size() >= 3;
    }));
    // The first number is the action, 1 to add and 0 to remove, followed by up to two states.
    // Maximising names both directions in a single message, so they change together.
    EXPECT_EQ(messages,
              (std::vector<std::vector<long>>{
                  {1, long(fullscreen), 0}, {0, long(fullscreen), 0}, {1, long(vertical), long(horizontal)}}));

    // A withdrawn window states what it wants in its own property.
    g_window.hide();
    ASSERT_TRUE(pumpUntil([this] { return !isMapped(); }));
    g_window.setFullscreen(true);
    EXPECT_TRUE(pumpUntil([this] { return stateNames() == std::vector<std::string>{"_NET_WM_STATE_FULLSCREEN"}; }));
    g_window.setFullscreen(false);
    EXPECT_TRUE(pumpUntil([this] { return stateNames().empty(); }));
    EXPECT_FALSE(g_window.isFullscreen());
}

TEST_F(X11WindowDisplayTest, TitleReadsBackAsLatin1AndUtf8)
{
    g_window.setTitle("Caf\xe9 Solmere");
    EXPECT_TRUE(pumpUntil([this] { return textProperty("WM_NAME") == "Caf\xe9 Solmere"; }));
    // The byte 0xE9 becomes the pair 0xC3 0xA9 in UTF-8, while WM_NAME keeps the single byte.
    EXPECT_TRUE(pumpUntil([this] { return textProperty("_NET_WM_NAME") == "Caf\xc3\xa9 Solmere"; }));

    g_window.setTitle("Corvanth");
    // xprop prints the property types too, which textProperty does not look at. This catches
    // correct bytes stored under a wrong type.
    const std::string shown = runToEnd({"xprop", "-id", std::to_string(m_window), "WM_NAME", "_NET_WM_NAME"}, true);
    EXPECT_THAT(shown, testing::HasSubstr("WM_NAME(STRING) = \"Corvanth\""));
    EXPECT_THAT(shown, testing::HasSubstr("_NET_WM_NAME(UTF8_STRING) = \"Corvanth\""));
}

TEST_F(X11WindowDisplayTest, CloseRequestCallsTheCallbackAndKeepsTheWindow)
{
    // The same message a window manager sends when the user asks to close the window.
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = m_window;
    message.xclient.message_type = XInternAtom(m_test, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = long(XInternAtom(m_test, "WM_DELETE_WINDOW", False));
    message.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window, whatever that client has selected.
    XSendEvent(m_test, m_window, False, NoEventMask, &message);
    XSync(m_test, False);
    ASSERT_TRUE(pumpUntil([this] { return m_closes == 1; }));
    EXPECT_TRUE(isMapped());
}

TEST_F(X11WindowDisplayTest, ContextClearsAndReadsBack)
{
    EXPECT_EQ(g_window.getPlatformType(), "X11-GLX");
    // glGetString gives null when no context is current on this thread, and then the GL calls
    // below would mean nothing.
    ASSERT_NE(glGetString(GL_VERSION), nullptr);
    struct Case
    {
        float red, green, blue;
        std::vector<uint8_t> pixel;
    };
    // Channels are fully off or fully on, so 0 and 1 read back as exactly 0 and 255 whatever the
    // buffer's depth.
    const Case cases[] = {{0, 1, 0, {0, 255, 0, 255}}, {1, 0, 1, {255, 0, 255, 255}}};
    for (const Case& c : cases) {
        glViewport(0, 0, 4, 4);
        glClearColor(c.red, c.green, c.blue, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        std::vector<uint8_t> pixel(4);
        // Read before any swap, because the content of the back buffer is undefined after one.
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        EXPECT_EQ(pixel, c.pixel);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    g_window.setVerticalSync(true);
    EXPECT_TRUE(g_window.isVerticalSync());
    g_window.swapBuffers();
    g_window.setVerticalSync(false);
}

TEST_F(X11WindowDisplayTest, DisplaySizeIsTheScreens)
{
    const int screen = DefaultScreen(m_test);
    EXPECT_EQ(g_window.getDisplaySize(), Size(DisplayWidth(m_test, screen), DisplayHeight(m_test, screen)));
    EXPECT_EQ(g_window.getDisplayWidth(), DisplayWidth(m_test, screen));
}

TEST_F(X11WindowDisplayTest, TerminateReleasesTheWindowAndATitleWaitsForTheNext)
{
    // The cast gives the address of the base part, which can differ from that of g_window itself,
    // so that the comparisons are between like pointers.
    auto* const fatalDisplay = dynamic_cast<FatalErrorDisplay*>(&g_window);
    EXPECT_EQ(g_fatalErrorDisplay, fatalDisplay) << "fatal errors are shown while the window exists";

    terminateWindow();
    EXPECT_EQ(g_fatalErrorDisplay, nullptr);
    EXPECT_TRUE(pumpUntil([this] { return findWindow() == 0; }));

    // Without a window: nothing breaks, and what can wait, waits.
    g_window.poll();
    g_window.setTitle("Waiting title");
    g_window.setClipboardText("nowhere to go");
    EXPECT_EQ(g_window.getClipboardText(), "");
    {
        LogWatch log;
        g_window.setTitleBarColor(Color(255, 255, 255));
        EXPECT_EQ(log.count("Window not created yet, cannot set title bar color"), 1);
    }
    // A second terminate without a window must do nothing.
    g_window.terminate();

    // Created again: hidden, centred, with the title given meanwhile.
    createWindowAgain();
    EXPECT_FALSE(isMapped());
    EXPECT_TRUE(pumpUntil([this] { return textProperty("WM_NAME") == "Waiting title"; }));
    const Size display = g_window.getDisplaySize();
    const Size size = g_window.getSize();
    // Half of the free space goes on each side: a width of 600 on a display of 1920 gives x =
    // (1920 - 600) / 2 = 660.
    EXPECT_EQ(g_window.getPosition(),
              Point((display.width() - size.width()) / 2, (display.height() - size.height()) / 2));
    EXPECT_EQ(g_window.getUnmaximizedPos(), g_window.getPosition());
    EXPECT_EQ(g_fatalErrorDisplay, fatalDisplay);

    // The title bar is the window manager's: asking for a colour is no fault.
    LogWatch log;
    g_window.setTitleBarColor(Color(255, 255, 255));
    EXPECT_TRUE(log.messages().empty()) << testing::PrintToString(log.messages());
}

TEST_F(X11WindowDisplayTest, PointerHiddenBeforeTheWindowExistsIsHiddenOnIt)
{
    terminateWindow();
    // Two hides without a window have to be matched by two shows before the pointer appears. The
    // first showMouse below therefore leaves it hidden, and the second reaches the server.
    g_window.hideMouse();
    g_window.hideMouse();
    createWindowAgain();

    // The server refuses to show a pointer it was never asked to hide, so a
    // hide the window missed shows up as an error once the counter is back.
    LogWatch log;
    g_window.showMouse();
    g_window.showMouse();
    // One more pair, now with the window in place, checks that hiding and showing still match
    // after the carried-over hides.
    g_window.hideMouse();
    g_window.showMouse();
    // A round trip on the window's connection brings any error in.
    g_window.getDisplaySize();
    g_window.poll();
    EXPECT_EQ(log.count("X error"), 0) << testing::PrintToString(log.messages());
}

TEST_F(X11WindowDisplayTest, FatalErrorGoesToTheErrorStreamWithoutWaiting)
{
    testing::internal::CaptureStderr();
    g_window.displayFatalError("lost \xe9verything");
    // The Latin-1 text is written as UTF-8 with a prefix and a line end, and the call returns
    // without anybody confirming it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "FATAL ERROR: lost \xc3\xa9verything\n");
}

TEST_F(X11WindowDisplayTest, ClipboardTextGoesBothWaysWithAPeer)
{
    const Atom clipboard = XInternAtom(m_test, "CLIPBOARD", False);

    // Ours, as other programs read it.
    g_window.setClipboardText("h\xe9llo\tthere");
    EXPECT_EQ(XGetSelectionOwner(m_test, clipboard), m_window);
    EXPECT_EQ(g_window.getClipboardText(), "h\xe9llo\tthere");
    struct Read
    {
        const char* target;
        std::string text;
    };
    // The same text is offered in two encodings: é is two bytes as UTF8_STRING and one as STRING.
    // TARGETS lists what can be asked for, one name per line.
    const Read reads[] = {
        {"UTF8_STRING", "h\xc3\xa9llo\tthere"},
        {"STRING", "h\xe9llo\tthere"},
        {"TARGETS", "TARGETS\nUTF8_STRING\nSTRING\n"},
    };
    for (const Read& read : reads) {
        SCOPED_TRACE(read.target);
        // The window is pumped while xclip runs, because xclip's request is answered by this
        // process and would otherwise stay open until it gave up.
        EXPECT_EQ(runToEnd({"xclip", "-selection", "clipboard", "-o", "-t", read.target}, true), read.text);
    }

    // Another program's, as Latin-1: what Latin-1 cannot show is dropped.
    {
        // With -quiet xclip stays in the foreground, so the process started here is the
        // clipboard's owner and ends with peer. It serves up to ten requests.
        Child peer({"xclip", "-selection", "clipboard", "-i", "-quiet", "-loops", "10"});
        ASSERT_TRUE(peer.started());
        // In Latin-1 the bytes C3 B6 become F6. The three bytes E2 98 83 are one character beyond
        // Latin-1 and vanish, leaving the space before them and the line end.
        peer.write("w\xc3\xb6rld \xe2\x98\x83\r\n");
        // xclip takes the clipboard only after it has read its input to the end.
        peer.closeInput();
        // Repeated until it matches, as the child needs a moment before it owns the clipboard.
        EXPECT_TRUE(pumpUntil([&] { return g_window.getClipboardText() == "w\xf6rld \r\n"; }))
            << g_window.getClipboardText();
        // Read on the caller's thread, without the main thread's help.
        std::string fromThread;
        // The main thread sits in join and cannot poll meanwhile, so the text arrives only if the
        // reading thread fetches it by itself.
        std::thread([&fromThread] { fromThread = g_window.getClipboardText(); }).join();
        EXPECT_EQ(fromThread, "w\xf6rld \r\n");
    }
    // The peer is gone, and the clipboard with it.
    ASSERT_TRUE(pumpUntil([&] { return XGetSelectionOwner(m_test, clipboard) == None; }));
    EXPECT_EQ(g_window.getClipboardText(), "");

    // An owner that never answers: the reading gives up.
    const Window silent = XCreateSimpleWindow(m_test, DefaultRootWindow(m_test), 0, 0, 1, 1, 0, 0, 0);
    // The owner is the test's own connection, which never looks at the request it is sent, so the
    // window has to end the wait on its side.
    XSetSelectionOwner(m_test, clipboard, silent, CurrentTime);
    XSync(m_test, False);
    g_window.poll();
    EXPECT_EQ(g_window.getClipboardText(), "");
    // Destroying the owner also leaves the clipboard without one, so later reads do not wait for
    // it.
    XDestroyWindow(m_test, silent);
    XSync(m_test, False);
}

// Nothing keeps a covered part of the window: the frames must be shown again
// once it is uncovered, even when none changed.
TEST_F(X11WindowDisplayTest, UncoveringTheWindowAsksOnceForItsPicture)
{
    // Clears any exposure left from showing or moving the window, so the one seen later must come
    // from the uncovering.
    g_window.takeExposed();
    const Point origin = windowOrigin();
    XSetWindowAttributes attributes{};
    // Keeps a window manager from placing or framing the cover, which has to lie exactly on the
    // window's top left corner.
    attributes.override_redirect = True;
    const Window cover = XCreateWindow(m_test, DefaultRootWindow(m_test), origin.x, origin.y, 64, 64, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(m_test, cover);
    XSync(m_test, False);
    XDestroyWindow(m_test, cover);
    XSync(m_test, False);
    ASSERT_TRUE(pumpUntil([] { return g_window.takeExposed(); }));
    // Asking takes the mark away, so one uncovering leads to one new picture.
    EXPECT_FALSE(g_window.takeExposed());
}

class X11WindowIconDisplayTest : public imagetest::ResourceDirTest
{
};

TEST_F(X11WindowIconDisplayTest, IconIsPublishedAsArgbCardinals)
{
    // Taken here by hand, since this fixture has no lock member of its own.
    DisplayInputLock lock;
    g_window.init();
    Display* test = XOpenDisplay(nullptr);
    ASSERT_NE(test, nullptr);
    g_window.poll();

    // Two pixels in one row, given as red, green, blue, alpha, with different values so that
    // swapped channels would show.
    writeFile("icon.png", imagetest::encodeRgba(2, 1, {0x10, 0x20, 0x30, 0x40, 0xFF, 0x00, 0x80, 0xFF}));

    const Window window = findOwnWindow(test);
    ASSERT_NE(window, 0u);

    const auto icon = [&] {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::vector<uint32_t> values;
        XGetWindowProperty(test, window, XInternAtom(test, "_NET_WM_ICON", False), 0, 1024, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data);
        if (data) {
            // Format-32 items arrive as longs; only their low 32 bits count.
            for (unsigned long i = 0; i < count; ++i)
                values.push_back(uint32_t(reinterpret_cast<long*>(data)[i]));
            XFree(data);
        }
        return values;
    };

    g_window.setIcon("/icon");
    // Width and height come first, then one number per pixel with alpha on top: 10 20 30 40 turns
    // into 0x40102030 and FF 00 80 FF into 0xFFFF0080.
    const std::vector<uint32_t> expected = {2, 1, 0x40102030, 0xFFFF0080};
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The property is read afresh in each round, with a poll in between that lets the window
    // finish the change.
    while (icon() != expected && std::chrono::steady_clock::now() < deadline)
        g_window.poll();
    EXPECT_EQ(icon(), expected);

    {
        LogWatch log;
        g_window.setIcon("/missing");
        EXPECT_EQ(log.count("unable to load icon file /missing"), 1);
    }
    EXPECT_EQ(icon(), expected) << "a failed change keeps the old icon";
    XCloseDisplay(test);
}

} // namespace
