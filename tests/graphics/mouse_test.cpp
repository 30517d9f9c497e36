#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <X11/Xlib.h>

#include "core/test_support.h"
#include "graphics/cursor_probe.h"
#include "graphics/image.h"
#include "graphics/image_test_support.h"
#include "graphics/mouse.h"
#include "graphics/own_window.h"
#include "graphics/platform_window.h"

using testsupport::LogWatch;

namespace {

constexpr uint32_t kRed = 0xffff0000u;
constexpr uint32_t kGreen = 0xff00ff00u;
constexpr uint32_t kBlue = 0xff0000ffu;
constexpr uint32_t kWhite = 0xffffffffu;

// The top-level window of this process once the server shows it, or 0.
Window findShownWindow(Display* display)
{
    const Window window = windowtest::findOwnWindow(display);
    XWindowAttributes attributes{};
    if (!window || !XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return 0;
    return window;
}

// The program's window, created and shown for each test, with cursor images
// and description files in a virtual file system of the test's own. Posted
// window operations run at once: the test runs on the main thread.
class MouseDisplayTest : public imagetest::ResourceDirTest
{
protected:
    void SetUp() override
    {
        ResourceDirTest::SetUp();
        writeImage("cursors/red.png", {255, 0, 0, 255});
        writeImage("cursors/green.png", {0, 255, 0, 255});
        writeImage("cursors/blue.png", {0, 0, 255, 255});
        writeImage("images/white.png", {255, 255, 255, 255});
        writeImage("cursors/icons/white.png", {255, 255, 255, 255});

        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr) << "no X display";
        g_window.init();
        g_window.show();
        for (int attempt = 0; attempt < 400 && !m_window; ++attempt) {
            g_window.poll();
            m_window = findShownWindow(m_display);
            if (!m_window)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_NE(m_window, 0u) << "the window was not shown";
        m_defaultSerial = shown().serial;
    }

    void TearDown() override
    {
        m_mouse.terminate();
        g_window.terminate();
        if (m_display)
            XCloseDisplay(m_display);
        ResourceDirTest::TearDown();
    }

    void writeImage(const std::string& name, const std::vector<uint8_t>& rgba)
    {
        writeFile(name, imagetest::encodeRgba(4, 4, imagetest::filled(4, 4, rgba)));
    }

    cursortest::ShownCursor shown() const { return cursortest::CursorProbe(m_display, m_window).shown(); }
    uint32_t shownColour() const { return cursortest::CursorProbe(m_display, m_window).shownColour(); }

    // Registers red as "default", green as "text" and blue as "attack".
    void loadStandardCursors()
    {
        writeFile("cursors/cursors.cvml", "Cursors\n"
                                          "  default\n    image: red\n    hot-spot: 0 0\n"
                                          "  text\n    image: green.png\n    hot-spot: 1 2\n"
                                          "  attack\n    image: \"blue\"\n    hot-spot: 3 3\n");
        m_mouse.loadCursors("/cursors/cursors");
    }

    Mouse m_mouse;
    Display* m_display = nullptr;
    Window m_window = 0;
    unsigned long m_defaultSerial = 0;
};

TEST_F(MouseDisplayTest, LoadingACursorFileRegistersInFileOrderAndShowsDefault)
{
    EXPECT_NE(shownColour(), kRed);
    LogWatch log;
    loadStandardCursors();
    EXPECT_TRUE(log.messages().empty()) << testing::PrintToString(log.messages());

    EXPECT_EQ(m_mouse.getCursorId("default"), 0);
    EXPECT_EQ(m_mouse.getCursorId("text"), 1);
    EXPECT_EQ(m_mouse.getCursorId("attack"), 2);
    EXPECT_EQ(m_mouse.getCursorId("unknown"), -1);
    EXPECT_EQ(m_mouse.getCursorId("Default"), -1);
    EXPECT_FALSE(m_mouse.isCursorChanged()) << "loading pushes nothing";

    const auto cursor = shown();
    EXPECT_EQ(cursor.argb.front(), kRed);
    EXPECT_EQ(cursor.width, 4);

    // Hot spots and image paths as the file gives them.
    ASSERT_TRUE(m_mouse.pushCursor("text"));
    EXPECT_EQ(shown().xhot, 1);
    EXPECT_EQ(shown().yhot, 2);
    EXPECT_EQ(shown().argb.front(), kGreen);
}

TEST_F(MouseDisplayTest, ImagePathsAreTakenFromTheDirectoryOfTheFile)
{
    writeFile("cursors/paths.cvml", "Cursors\n"
                                    "  plain\n    image: blue\n    hot-spot: 0 0\n"
                                    "  below\n    image: icons/white.png\n    hot-spot: 0 0\n"
                                    "  absolute\n    image: /images/white\n    hot-spot: 0 0\n");
    LogWatch log;
    m_mouse.loadCursors("/cursors/paths.cvml");
    EXPECT_TRUE(log.messages().empty()) << testing::PrintToString(log.messages());
    for (const auto& [name, colour] : {std::pair{"plain", kBlue}, {"below", kWhite}, {"absolute", kWhite}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(m_mouse.pushCursor(name));
        EXPECT_EQ(shownColour(), colour);
    }
    // No "default" in the file: the window's own cursor stays until a push.
    EXPECT_EQ(m_mouse.getCursorId("default"), -1);
}

TEST_F(MouseDisplayTest, ABadCursorFileStopsAtTheFailureAndKeepsWhatWasRegistered)
{
    struct Case
    {
        const char* what;
        const char* file; // under /cursors; null for none at all
        std::string text;
        std::vector<std::string> registered;
        std::string message; // text the logged failure must hold
    };
    const Case cases[] = {
        {"no hot spot",
         "nohot.cvml",
         "Cursors\n  text\n    image: green\n    hot-spot: 0 0\n  attack\n    image: blue\n",
         {"text"},
         "hot-spot"},
        {"no image", "noimage.cvml", "Cursors\n  attack\n    hot-spot: 1 1\n", {}, "image"},
        {"bad point",
         "badpoint.cvml",
         "Cursors\n  attack\n    image: blue\n    hot-spot: left\n",
         {},
         "/cursors/badpoint.cvml"},
        {"no Cursors node", "nolist.cvml", "Pointers\n  attack\n    image: blue\n    hot-spot: 0 0\n", {}, "Cursors"},
        {"syntax error", "syntax.cvml", "Cursors\n   attack\n", {}, "/cursors/syntax.cvml"},
        {"missing file", nullptr, "", {}, "/cursors/none.cvml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Mouse mouse;
        if (c.file)
            writeFile(std::string("cursors/") + c.file, c.text);
        LogWatch log;
        mouse.loadCursors(std::string("/cursors/") + (c.file ? c.file : "none"));
        ASSERT_EQ(log.entries().size(), 1u) << testing::PrintToString(log.messages());
        EXPECT_EQ(log.entries()[0].level, Fw::LogError);
        EXPECT_THAT(log.messages()[0], testing::StartsWith("Unable to load cursors file: "));
        EXPECT_THAT(log.messages()[0], testing::HasSubstr(c.message));
        for (const char* name : {"text", "attack"}) {
            const bool expected = std::find(c.registered.begin(), c.registered.end(), name) != c.registered.end();
            EXPECT_EQ(mouse.getCursorId(name) >= 0, expected) << name;
        }
    }

    // A failing file keeps what an earlier file registered; what it read
    // before the failure replaces earlier cursors of the same names.
    loadStandardCursors();
    const int attack = m_mouse.getCursorId("attack");
    const int text = m_mouse.getCursorId("text");
    m_mouse.loadCursors("/cursors/nohot");
    EXPECT_EQ(m_mouse.getCursorId("attack"), attack);
    EXPECT_EQ(m_mouse.getCursorId("text"), text + 2);
}

TEST_F(MouseDisplayTest, ACursorThatCannotBeLoadedRegistersNothing)
{
    loadStandardCursors();
    writeFile("cursors/broken.png", "not a picture");

    LogWatch log;
    m_mouse.addCursor("missing", "/cursors/none", {0, 0});
    m_mouse.addCursor("broken", "/cursors/broken", {0, 0});
    EXPECT_EQ(m_mouse.getCursorId("missing"), -1);
    EXPECT_EQ(m_mouse.getCursorId("broken"), -1);
    EXPECT_EQ(log.count("unable to load cursor image file /cursors/none"), 1);
    EXPECT_EQ(log.count("unable to load cursor image file /cursors/broken"), 1);
    EXPECT_EQ(log.count("Unable to load cursor missing"), 1);
    EXPECT_EQ(log.count("Unable to load cursor broken"), 1);

    // An image of three channels is no cursor either.
    EXPECT_EQ(g_window.internalLoadMouseCursor(std::make_shared<Image>(Size(2, 2), 3), {0, 0}), -1);
    EXPECT_EQ(log.count("Failed to create colored cursor"), 1);

    // Re-adding a name points it at the new cursor; ids run on.
    m_mouse.addCursor("attack", "/images/white", {0, 0});
    EXPECT_EQ(m_mouse.getCursorId("attack"), 3);
    ASSERT_TRUE(m_mouse.pushCursor("attack"));
    EXPECT_EQ(shownColour(), kWhite);
}

TEST_F(MouseDisplayTest, TheCursorStackShowsItsTopAndFallsBackToDefault)
{
    loadStandardCursors();
    const int text = m_mouse.getCursorId("text");
    const int attack = m_mouse.getCursorId("attack");
    ASSERT_GE(text, 0);
    ASSERT_GE(attack, 0);

    EXPECT_FALSE(m_mouse.pushCursor("unknown"));
    EXPECT_FALSE(m_mouse.isCursorChanged());
    EXPECT_EQ(shownColour(), kRed);

    ASSERT_TRUE(m_mouse.pushCursor("text"));
    EXPECT_TRUE(m_mouse.isCursorChanged());
    EXPECT_EQ(shownColour(), kGreen);
    ASSERT_TRUE(m_mouse.pushCursor("attack"));
    EXPECT_EQ(shownColour(), kBlue);

    // Popping a cursor below the top keeps the top shown.
    m_mouse.popCursor("text");
    EXPECT_EQ(shownColour(), kBlue);
    // A name that is registered but not on the stack removes nothing.
    m_mouse.popCursor("text");
    m_mouse.popCursor("default");
    EXPECT_TRUE(m_mouse.isCursorChanged());
    EXPECT_EQ(shownColour(), kBlue);

    // The only entry left is "attack": popping it shows "default".
    m_mouse.popCursor("attack");
    EXPECT_FALSE(m_mouse.isCursorChanged());
    EXPECT_EQ(shownColour(), kRed);

    // The topmost of equal entries goes first; an empty or unknown name pops the top.
    for (const char* name : {"text", "attack", "text", "attack"})
        ASSERT_TRUE(m_mouse.pushCursor(name));
    m_mouse.popCursor("text"); // stack: text attack attack
    EXPECT_EQ(shownColour(), kBlue);
    m_mouse.popCursor(""); // text attack
    EXPECT_EQ(shownColour(), kBlue);
    m_mouse.popCursor("no such cursor"); // text
    EXPECT_EQ(shownColour(), kGreen);
    m_mouse.popCursor("");
    EXPECT_EQ(shownColour(), kRed);

    // An empty stack ignores pops: the window keeps what it shows.
    g_window.setSystemCursor("hand");
    const unsigned long hand = shown().serial;
    m_mouse.popCursor("");
    m_mouse.popCursor("attack");
    EXPECT_EQ(shown().serial, hand);
}

TEST_F(MouseDisplayTest, WithoutDefaultTheLastPopRestoresTheWindowCursor)
{
    m_mouse.addCursor("text", "/cursors/green", {0, 0});
    ASSERT_TRUE(m_mouse.pushCursor("text"));
    EXPECT_EQ(shownColour(), kGreen);
    m_mouse.popCursor("text");
    EXPECT_EQ(shown().serial, m_defaultSerial);
}

TEST_F(MouseDisplayTest, SystemCursorsByExactName)
{
    g_window.setSystemCursor("arrow");
    const unsigned long arrow = shown().serial;
    g_window.setSystemCursor("hand");
    EXPECT_NE(shown().serial, arrow);
    g_window.setSystemCursor("Hand");
    EXPECT_EQ(shown().serial, arrow);

    // Restoring when no image cursor is set goes back to the window's own cursor.
    g_window.restoreMouseCursor();
    EXPECT_EQ(shown().serial, m_defaultSerial);
}

TEST_F(MouseDisplayTest, TerminateForgetsTheNamesButKeepsTheStack)
{
    loadStandardCursors();
    ASSERT_TRUE(m_mouse.pushCursor("attack"));
    m_mouse.terminate();
    EXPECT_EQ(m_mouse.getCursorId("attack"), -1);
    EXPECT_EQ(m_mouse.getCursorId("default"), -1);
    EXPECT_TRUE(m_mouse.isCursorChanged());
    EXPECT_FALSE(m_mouse.pushCursor("attack"));

    m_mouse.setUseNativeCursor(true);
    EXPECT_TRUE(m_mouse.isUsingNativeCursor());
    m_mouse.setUseNativeCursor(false);
    EXPECT_FALSE(m_mouse.isUsingNativeCursor());
}

} // namespace
