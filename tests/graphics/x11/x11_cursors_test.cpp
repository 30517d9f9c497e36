/*
 * Drives a cursor table against a live X server: images and system names go into X11CursorTable,
 * and what comes out is read back from the server as pixels, hot spot and serial. The fixture
 * opens its own display and maps its own small window, notes the serial of the cursor shown before
 * the table is attached, and attaches the table last. Image cursors are added first and shown by
 * id, a system name or a restore sets the current id back to -1, and animations advance only when
 * they are polled after the clock has moved. Time comes from a manual source, so frame changes are
 * exact and need no sleeping.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "core/test_support.h"
#include "graphics/cursor_probe.h"
#include "graphics/image.h"
#include "graphics/image_test_support.h"
#include "graphics/x11/x11_cursors.h"

using cursortest::ShownCursor;
using testsupport::LogWatch;

namespace {

std::shared_ptr<Image> solidImage(int width, int height, std::vector<uint8_t> rgba)
{
    return std::make_shared<Image>(Size(width, height), 4, imagetest::filled(width, height, std::move(rgba)).data());
}

// A small window of its own with a cursor table attached.
class X11CursorTableDisplayTest : public ::testing::Test
{
protected:
    // The order matters: the window has to be mapped before the default serial is read, and the
    // serial has to be read before the table can change the cursor.
    void SetUp() override
    {
        // Has to come before the display is opened, since Xlib sets up its locking here and one
        // test uses the table from two threads at once.
        XInitThreads();
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr) << "no X display";
        int eventBase = 0;
        int errorBase = 0;
        ASSERT_TRUE(XFixesQueryExtension(m_display, &eventBase, &errorBase));

        XSetWindowAttributes attributes{};
        // Keeps the window manager from placing, decorating or delaying the window, so it is
        // mapped at the position asked for.
        attributes.override_redirect = True;
        // Selects the MapNotify that the loop below waits for; without it that loop would block
        // for good.
        attributes.event_mask = StructureNotifyMask;
        m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), kLeft, kTop, 64, 64, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(m_display, m_window);
        XEvent event;
        // Mapping is asynchronous. Other structure events are read and dropped until the server
        // reports the window mapped.
        do
            XWindowEvent(m_display, m_window, StructureNotifyMask, &event);
        while (event.type != MapNotify);

        m_defaultSerial = shown().serial;
        m_table.attach(m_display, m_window);
        g_clock.update();
    }

    // Runs even when SetUp stopped at a failed assertion, hence the check for a null display. The
    // table is detached while its window and connection still exist.
    void TearDown() override
    {
        m_table.detach();
        if (m_display) {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }

    ShownCursor shown() { return cursortest::CursorProbe(m_display, m_window).shown(); }
    uint32_t shownColour() { return cursortest::CursorProbe(m_display, m_window).shownColour(); }

    // Moves the manual time and then has the clock read it. It does not poll the table, so a test
    // decides separately when animate sees the new time.
    void advance(int millis)
    {
        m_time.advanceMillis(millis);
        g_clock.update();
    }

    static constexpr int kLeft = 1100;
    static constexpr int kTop = 900;

    // Declared before the scoped source that refers to it: members are destroyed in reverse order,
    // so the source outlives its use.
    stdext::ManualTimeSource m_time{1'000'000'000};
    stdext::ScopedTimeSource m_scopedTime{m_time};
    Display* m_display = nullptr;
    Window m_window = 0;
    unsigned long m_defaultSerial = 0;
    X11CursorTable m_table;
};

TEST_F(X11CursorTableDisplayTest, ShowsAnImageCursorWithPremultipliedColours)
{
    // Opaque red, half-transparent white, transparent green, opaque blue.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 255, 255, 255, 128, 0, 255, 0, 0, 0, 0, 255, 255};
    const auto image = std::make_shared<Image>(Size(2, 2), 4, rgba.data());

    // The two coordinates differ, so a hot spot with x and y swapped would be noticed.
    const int id = m_table.add(image, Point(1, 0));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(m_table.size(), 1);
    EXPECT_EQ(m_table.getCurrentId(), -1) << "adding shows nothing";

    m_table.set(id);
    EXPECT_EQ(m_table.getCurrentId(), id);
    const ShownCursor cursor = shown();
    EXPECT_EQ(cursor.width, 2);
    EXPECT_EQ(cursor.height, 2);
    EXPECT_EQ(cursor.xhot, 1);
    EXPECT_EQ(cursor.yhot, 0);
    // Each value is 0xAARRGGBB with the colour scaled by alpha: white at alpha 128 gives 255 * 128
    // / 255 = 128, so 0x80808080, and green at alpha 0 loses its colour entirely.
    EXPECT_THAT(cursor.argb, testing::ElementsAre(0xffff0000u, 0x80808080u, 0x00000000u, 0xff0000ffu));
}

TEST_F(X11CursorTableDisplayTest, HotSpotsOutsideTheImageAreClampedIntoIt)
{
    struct Case
    {
        Point hotSpot;
        int xhot;
        int yhot;
    };
    // In a 4 by 3 image the last pixel is (3, 2), so (4, 3) is just one step outside and comes
    // back to it. Each axis is clamped on its own: (-5, 1) keeps its y, and (100, -100) ends at
    // (3, 0).
    const Case cases[] = {
        {{0, 0}, 0, 0}, {{3, 2}, 3, 2}, {{4, 3}, 3, 2}, {{-5, 1}, 0, 1}, {{100, -100}, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hotSpot.x << "," << c.hotSpot.y);
        const int id = m_table.add(solidImage(4, 3, {0, 0, 0, 255}), c.hotSpot);
        ASSERT_GE(id, 0);
        m_table.set(id);
        const ShownCursor cursor = shown();
        EXPECT_EQ(cursor.xhot, c.xhot);
        EXPECT_EQ(cursor.yhot, c.yhot);
    }
}

TEST_F(X11CursorTableDisplayTest, IdsFollowTheOrderOfAddingAndBadIdsChangeNothing)
{
    const int red = m_table.add(solidImage(2, 2, {255, 0, 0, 255}), {});
    const int green = m_table.add(solidImage(2, 2, {0, 255, 0, 255}), {});
    const int blue = m_table.add(solidImage(2, 2, {0, 0, 255, 255}), {});
    EXPECT_EQ(red, 0);
    EXPECT_EQ(green, 1);
    EXPECT_EQ(blue, 2);
    EXPECT_EQ(m_table.size(), 3);

    m_table.set(green);
    EXPECT_EQ(shownColour(), 0xff00ff00u);
    // With three cursors the valid ids are 0 to 2, so 3 is the first one past the end.
    for (const int bad : {-1, 3, 1000}) {
        m_table.set(bad);
        EXPECT_EQ(m_table.getCurrentId(), green);
        EXPECT_EQ(shownColour(), 0xff00ff00u);
    }
    m_table.set(blue);
    EXPECT_EQ(shownColour(), 0xff0000ffu);
}

TEST_F(X11CursorTableDisplayTest, RestoreGoesBackToTheDefaultCursor)
{
    // With nothing set, restore changes nothing visible and clears the id.
    m_table.restore();
    EXPECT_EQ(m_table.getCurrentId(), -1);
    EXPECT_EQ(shown().serial, m_defaultSerial);

    const int id = m_table.add(solidImage(2, 2, {255, 0, 0, 255}), {});
    m_table.set(id);
    // The cursor has to differ here, or the match with the default serial after the restore would
    // prove nothing.
    EXPECT_NE(shown().serial, m_defaultSerial);
    m_table.restore();
    EXPECT_EQ(m_table.getCurrentId(), -1);
    EXPECT_EQ(shown().serial, m_defaultSerial);

    // The same id can be shown again after a restore.
    m_table.set(id);
    EXPECT_EQ(m_table.getCurrentId(), id);
    EXPECT_EQ(shownColour(), 0xffff0000u);
}

TEST_F(X11CursorTableDisplayTest, SystemCursorNamesAreExactAndUnknownNamesShowTheArrow)
{
    // A red image is shown first, so that the pixel check below can tell whether the arrow really
    // replaced it.
    const int id = m_table.add(solidImage(2, 2, {255, 0, 0, 255}), {});
    m_table.set(id);
    m_table.setSystem("arrow");
    EXPECT_EQ(m_table.getCurrentId(), -1);
    const ShownCursor arrow = shown();
    EXPECT_NE(arrow.serial, 0u);
    EXPECT_NE(arrow.argb, std::vector<uint32_t>(arrow.argb.size(), 0xffff0000u));

    m_table.setSystem("hand");
    const ShownCursor hand = shown();
    EXPECT_NE(hand.serial, arrow.serial);
    m_table.setSystem("text");
    const ShownCursor text = shown();
    EXPECT_NE(text.serial, arrow.serial);
    EXPECT_NE(text.serial, hand.serial);

    // Each name shows the one cursor of its kind.
    struct Case
    {
        const char* name;
        unsigned long serial;
    };
    // Equal serials mean the server shows the same cursor. Matching is case-sensitive: "Hand" and
    // "Text" count as unknown and give the arrow.
    const Case cases[] = {
        {"default", arrow.serial}, {"Hand", arrow.serial},
        {"HAND", arrow.serial},    {"no such cursor", arrow.serial},
        {"", arrow.serial},        {"pointer", hand.serial},
        {"link", hand.serial},     {"linkselect", hand.serial},
        {"ibeam", text.serial},    {"textselect", text.serial},
        {"Text", arrow.serial},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_table.setSystem(c.name);
        EXPECT_EQ(shown().serial, c.serial);
    }

    // Every listed name gives a cursor the server can show.
    for (const char* name :
         {"cross", "precision", "wait", "hourglass", "no", "forbidden", "help", "appstarting", "uparrow", "sizeall",
          "move", "sizewe", "horizontal", "sizens", "vertical", "sizenwse", "diagonal1", "sizenesw", "diagonal2"}) {
        SCOPED_TRACE(name);
        m_table.setSystem(name);
        const ShownCursor cursor = shown();
        EXPECT_NE(cursor.serial, m_defaultSerial);
        EXPECT_NE(cursor.serial, arrow.serial);
    }

    // An image cursor replaces the system one, and restore clears it.
    m_table.set(id);
    EXPECT_EQ(shownColour(), 0xffff0000u);
    m_table.setSystem("help");
    m_table.restore();
    EXPECT_EQ(shown().serial, m_defaultSerial);
}

TEST_F(X11CursorTableDisplayTest, AnimatedCursorsStepThroughTheirFramesByTheClock)
{
    const uint32_t colours[] = {0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xffffffffu};
    // The first frame holds the image's own pixels, as loaded animations do.
    auto image = solidImage(3, 3, {255, 0, 0, 255});
    image->addAnimationFrame(solidImage(3, 3, {255, 0, 0, 255}), 100);
    image->addAnimationFrame(solidImage(3, 3, {0, 255, 0, 255}), 100);
    image->addAnimationFrame(solidImage(3, 3, {0, 0, 255, 255}), 100);
    image->addAnimationFrame(solidImage(3, 3, {255, 255, 255, 255}), 100);
    const int still = m_table.add(solidImage(2, 2, {0, 0, 0, 255}), {});
    const int id = m_table.add(image, {});
    ASSERT_EQ(id, 1);

    m_table.set(id);
    EXPECT_EQ(shownColour(), colours[0]);
    // One poll per step: a frame holds until its delay has passed.
    for (int step = 1; step <= 6; ++step) {
        // One millisecond short of the frame's 100, so this poll must change nothing; the single
        // millisecond after it completes the delay.
        advance(99);
        m_table.animate();
        EXPECT_EQ(shownColour(), colours[(step - 1) % 4]) << "step " << step;
        advance(1);
        m_table.animate();
        EXPECT_EQ(shownColour(), colours[step % 4]) << "step " << step;
    }

    // Frame 2 now; setting the same id again keeps it and its timer.
    advance(60);
    m_table.set(id);
    EXPECT_EQ(shownColour(), colours[2]);
    // 60 + 40 reaches the delay of 100. Had setting the same id restarted the timer, only 40 would
    // have passed and colours[2] would still show.
    advance(40);
    m_table.animate();
    EXPECT_EQ(shownColour(), colours[3]);

    // Another cursor and back starts over at the first frame.
    m_table.set(still);
    // Longer than a whole round of four frames, so an animation still running behind the still
    // cursor would have had time to move on.
    advance(500);
    m_table.animate();
    EXPECT_EQ(shownColour(), 0xff000000u);
    m_table.set(id);
    EXPECT_EQ(shownColour(), colours[0]);

    // A system cursor stops the animation.
    m_table.setSystem("wait");
    const unsigned long wait = shown().serial;
    advance(500);
    m_table.animate();
    EXPECT_EQ(shown().serial, wait);
}

TEST_F(X11CursorTableDisplayTest, ImagesThatCannotBeCursorsAddNothing)
{
    // The image itself and its first frame have four channels; only the second frame is unfit, and
    // that is enough to refuse the whole image.
    auto badFrame = solidImage(2, 2, {1, 2, 3, 4});
    badFrame->addAnimationFrame(solidImage(2, 2, {1, 2, 3, 4}), 50);
    badFrame->addAnimationFrame(std::make_shared<Image>(Size(2, 2), 3), 50);

    struct Case
    {
        const char* what;
        std::shared_ptr<Image> image;
    };
    const Case cases[] = {
        {"no image", nullptr},
        {"three channels", std::make_shared<Image>(Size(2, 2), 3)},
        {"no pixels", std::make_shared<Image>(Size(0, 0), 4)},
        {"a frame of three channels", badFrame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new watch for each case, so exactly one message is expected from each refused image.
        LogWatch log;
        EXPECT_EQ(m_table.add(c.image, {}), -1);
        EXPECT_THAT(log.messages(), testing::ElementsAre("Failed to create colored cursor"));
        EXPECT_EQ(m_table.size(), 0);
    }
    EXPECT_EQ(m_table.add(solidImage(1, 1, {1, 2, 3, 4}), {}), 0) << "failures use up no id";
}

TEST_F(X11CursorTableDisplayTest, WithoutAWindowNothingIsAdded)
{
    m_table.detach();
    LogWatch log;
    EXPECT_EQ(m_table.add(solidImage(2, 2, {1, 2, 3, 4}), {}), -1);
    EXPECT_EQ(log.count("Failed to create colored cursor"), 1);
    // The calls after a detach must be harmless and leave the id at -1. TearDown then detaches a
    // second time.
    m_table.set(0);
    m_table.setSystem("hand");
    m_table.animate();
    EXPECT_EQ(m_table.getCurrentId(), -1);
}

TEST_F(X11CursorTableDisplayTest, DetachEmptiesTheTableAndShowsTheDefault)
{
    m_table.add(solidImage(2, 2, {255, 0, 0, 255}), {});
    m_table.add(solidImage(2, 2, {0, 255, 0, 255}), {});
    m_table.set(1);
    m_table.detach();
    EXPECT_EQ(m_table.size(), 0);
    EXPECT_EQ(m_table.getCurrentId(), -1);
    EXPECT_EQ(shown().serial, m_defaultSerial);

    // Ids start over once the table is tied to a window again.
    m_table.attach(m_display, m_window);
    EXPECT_EQ(m_table.add(solidImage(2, 2, {0, 0, 255, 255}), {}), 0);
}

TEST_F(X11CursorTableDisplayTest, GrowsOnOneThreadWhileTheMainThreadShowsAndAnimates)
{
    constexpr int kCursors = 150;
    auto animated = solidImage(2, 2, {255, 0, 0, 255});
    animated->addAnimationFrame(solidImage(2, 2, {255, 0, 0, 255}), 1);
    animated->addAnimationFrame(solidImage(2, 2, {0, 255, 0, 255}), 1);
    // Takes id 0 before the loader starts, so the table is never empty in the loop below and the
    // loader's ids begin at 1.
    ASSERT_EQ(m_table.add(animated, {}), 0);

    std::vector<int> ids;
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; i < kCursors; ++i)
            ids.push_back(m_table.add(solidImage(2, 2, {uint8_t(i), 0, 0, 255}), {}));
        done = true;
    });
    while (!done) {
        // The loader may add more right after this reading, but the table only grows here, so size
        // - 1 remains a valid id.
        const int size = m_table.size();
        m_table.set(size - 1);
        m_table.set(0);
        // Equals the frames' delay of 1, so the poll that follows has a frame change due while the
        // other thread is adding.
        advance(1);
        m_table.animate();
        m_table.setSystem("hand");
    }
    // The ids are written by the loader without a lock, so they may be read only after the join.
    loader.join();

    ASSERT_EQ(int(ids.size()), kCursors);
    for (int i = 0; i < kCursors; ++i)
        EXPECT_EQ(ids[size_t(i)], i + 1);
    EXPECT_EQ(m_table.size(), kCursors + 1);
    m_table.set(kCursors);
    // Id 150 was added in the loader's last pass with a red value of 149, or 0x95, so the expected
    // pixel is 0xff950000. This shows that the id still leads to its own image after all the
    // growth.
    EXPECT_EQ(shownColour(), 0xff000000u | uint32_t(kCursors - 1) << 16);
}

} // namespace
