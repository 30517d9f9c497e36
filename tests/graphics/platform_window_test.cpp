/*
 * Checks the input and state logic that PlatformWindow shares between platforms, without opening a
 * real window. A recording subclass replaces the platform operations with empty ones and collects
 * each input event in the order it is sent. Most tests feed it key or button changes, move a
 * manual clock, and compare the collected events or the state the window reports. The window reads
 * time through g_clock, so the clock has to be updated after each move of the time source and
 * before the window is built. The cursor test works on image files in a resource directory
 * instead.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "graphics/image.h"
#include "graphics/image_test_support.h"
#include "graphics/platform_window.h"

namespace {

using testsupport::LogWatch;

// The platform part reduced to what the shared window logic needs: the key
// and button operations made callable, and a record of everything sent.
class RecordingWindow : public PlatformWindow
{
public:
    RecordingWindow()
    {
        // The callback captures this, so the window has to stay where it was built; a copy would
        // go on recording into the original object.
        setInputEventCallback([this](const InputEvent& event) { events.push_back(event); });
    }

    using PlatformWindow::fireKeysPress;
    using PlatformWindow::mouseButtonReleaseTicket;
    using PlatformWindow::pressMouseButton;
    using PlatformWindow::processKeyDown;
    using PlatformWindow::processKeyUp;
    using PlatformWindow::releaseAllKeys;
    using PlatformWindow::releaseMouseButton;
    using PlatformWindow::updateUnmaximizedCoords;

    void init() override {}
    void terminate() override {}
    void move(const Point&) override {}
    void resize(const Size&) override {}
    void show() override {}
    void hide() override {}
    void maximize() override {}
    void poll() override {}
    void swapBuffers() override {}
    void showMouse() override {}
    void hideMouse() override {}
    void setMouseCursor(int) override {}
    void restoreMouseCursor() override {}
    void setTitle(std::string_view) override {}
    void setMinimumSize(const Size&) override {}
    void setFullscreen(bool) override {}
    void setVerticalSync(bool) override {}
    void setIcon(const std::string&) override {}
    void setClipboardText(std::string_view) override {}
    Size getDisplaySize() override { return {1920, 1080}; }
    std::string getClipboardText() override { return {}; }
    std::string getPlatformType() override { return "test"; }
    int internalLoadMouseCursor(const std::shared_ptr<Image>& image, const Point& hotSpot) override
    {
        loadedCursors.push_back(image);
        // An arbitrary id other than the -1 of a failed load, so a test can tell that the result
        // was passed through from here.
        return 7;
    }
    void onDisplayDensityChanged(float density) override { densityChanges.push_back(density); }

    // Writes the shared state directly, the way a platform part would report it, because the move,
    // resize and maximize overrides here do nothing.
    void setSizeAndPosition(const Size& size, const Point& position, bool maximized)
    {
        m_size.store(size);
        m_position.store(position);
        m_maximized.store(maximized);
    }

    // Grows in the order of sending. Tests clear it after their setup so that only the events of
    // the step under test are compared.
    std::vector<InputEvent> events;
    std::vector<std::shared_ptr<Image>> loadedCursors;
    std::vector<float> densityChanges;
};

// The part of an event that the key tests compare. Modifiers and mouse data are left out, so a
// difference there does not fail these comparisons.
struct Sent
{
    Fw::InputEventKind kind;
    int key;
    int ticks;
    bool operator==(const Sent&) const = default;
};

// GoogleTest finds this by the argument's type and uses it in failure messages; without it a
// mismatch would be shown as raw bytes.
void PrintTo(const Sent& sent, std::ostream* out)
{
    *out << "{kind " << int(sent.kind) << ", key " << sent.key << ", ticks " << sent.ticks << "}";
}

std::vector<Sent> sentOf(const std::vector<InputEvent>& events)
{
    std::vector<Sent> sent;
    for (const auto& event : events)
        sent.push_back({event.type, int(event.keyCode), event.autoRepeatTicks});
    return sent;
}

constexpr auto kDown = Fw::KeyDownInputEvent;
constexpr auto kPress = Fw::KeyPressInputEvent;
constexpr auto kUp = Fw::KeyUpInputEvent;

// The window's clock is the process clock, driven here by hand.
class PlatformWindowTest : public ::testing::Test
{
protected:
    void advance(int millis)
    {
        // Moving the source is not enough, as g_clock holds the time of its last update until it
        // is updated again.
        m_time.advanceMillis(millis);
        g_clock.update();
    }

    // Members are built in the order they are declared and destroyed in reverse. The source must
    // exist before the scope that installs it, and both before the clock is read and the window is
    // made, so this order must not change.
    stdext::ManualTimeSource m_time{1'000'000'000};
    stdext::ScopedTimeSource m_scope{m_time};
    // The window's timer starts on the clock as set here.
    bool m_clockSet = (g_clock.update(), true);
    RecordingWindow m_window;
};

TEST_F(PlatformWindowTest, HeldKeyRepeatsAtItsDelay)
{
    struct Case
    {
        const char* name;
        Fw::Key key;
        int delay; // 0: the default
        // Times of the expected repeats, in milliseconds since the key went down and not since the
        // repeat before.
        std::vector<int> repeatTicks;
    };
    const Case cases[] = {
        {"default delay", Fw::KeyW, 0, {30, 60, 90, 120, 150, 180, 210, 240, 270, 300}},
        {"slowed to 100 ms", Fw::KeyA, 100, {100, 200, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own window, so neither events, held keys nor a changed delay carry
        // over into the next.
        RecordingWindow window;
        if (c.delay)
            window.setKeyDelay(c.key, uint8_t(c.delay));

        window.processKeyDown(c.key);
        // Going down sends two events at once, the down and a first press with 0 ticks. The
        // repeats that follow are further presses.
        std::vector<Sent> expected = {{kDown, c.key, 0}, {kPress, c.key, 0}};
        // Polls every 10 ms for 300 ms.
        for (int elapsed = 10; elapsed <= 300; elapsed += 10) {
            advance(10);
            window.fireKeysPress();
        }
        // With polls every 10 ms and the default delay of 30, each third poll sends a press, ten
        // in 300 ms. At a delay of 100 it is each tenth, three in all.
        for (int ticks : c.repeatTicks)
            expected.push_back({kPress, c.key, ticks});
        window.processKeyUp(c.key);
        expected.push_back({kUp, c.key, 0});
        EXPECT_EQ(sentOf(window.events), expected);
    }
}

TEST_F(PlatformWindowTest, RepeatsAreCheckedAtMostEveryTwoMilliseconds)
{
    // A delay of 1 ms is shorter than the interval between checks, so the interval alone decides
    // which polls send a press.
    m_window.setKeyDelay(Fw::KeyA, 1);
    m_window.processKeyDown(Fw::KeyA);
    advance(5);
    m_window.fireKeysPress();
    advance(1);
    m_window.fireKeysPress(); // 1 ms after the last check: skipped
    advance(1);
    // Now 7 ms in, two after the check at 5. The skipped call at 6 must not count as a check, or
    // this one would be skipped too.
    m_window.fireKeysPress();
    EXPECT_EQ(
        sentOf(m_window.events),
        (std::vector<Sent>{{kDown, Fw::KeyA, 0}, {kPress, Fw::KeyA, 0}, {kPress, Fw::KeyA, 5}, {kPress, Fw::KeyA, 7}}));
}

TEST_F(PlatformWindowTest, RepeatedDownAndUnmatchedUpSendNothing)
{
    m_window.processKeyUp(Fw::KeyB);
    m_window.processKeyDown(Fw::KeyB);
    // A down for a key that is already held is ignored, so it sends neither a second down nor an
    // extra press.
    m_window.processKeyDown(Fw::KeyB);
    EXPECT_TRUE(m_window.isKeyPressed(Fw::KeyB));
    m_window.processKeyUp(Fw::KeyB);
    m_window.processKeyUp(Fw::KeyB);
    m_window.processKeyDown(Fw::KeyUnknown);
    m_window.processKeyUp(Fw::KeyUnknown);
    EXPECT_FALSE(m_window.isKeyPressed(Fw::KeyB));
    EXPECT_EQ(sentOf(m_window.events),
              (std::vector<Sent>{{kDown, Fw::KeyB, 0}, {kPress, Fw::KeyB, 0}, {kUp, Fw::KeyB, 0}}));
}

TEST_F(PlatformWindowTest, ReleasingNumLockReleasesHeldKeypadKeysFirst)
{
    struct Case
    {
        const char* name;
        bool numLockHeld;
        // Key codes in the order their releases are expected. Num Lock itself appears only if it
        // was held, but the keypad keys are released in both cases.
        std::vector<int> releases;
    };
    const Case cases[] = {
        {"Num Lock held", true, {Fw::KeyNumpad4, Fw::KeyNumpad8, Fw::KeyNumLock}},
        {"Num Lock not held", false, {Fw::KeyNumpad4, Fw::KeyNumpad8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWindow window;
        // Pressed in the other order: the releases go by code.
        window.processKeyDown(Fw::KeyNumpad8);
        window.processKeyDown(Fw::KeyNumpad4);
        // A held key outside the keypad, there to show that the release of Num Lock leaves such
        // keys alone.
        window.processKeyDown(Fw::KeyLeft);
        if (c.numLockHeld)
            window.processKeyDown(Fw::KeyNumLock);
        window.events.clear();

        window.processKeyUp(Fw::KeyNumLock);
        std::vector<int> released;
        for (const auto& event : window.events) {
            EXPECT_EQ(event.type, kUp);
            released.push_back(event.keyCode);
        }
        EXPECT_EQ(released, c.releases);
        EXPECT_FALSE(window.isKeyPressed(Fw::KeyNumpad4));
        EXPECT_FALSE(window.isKeyPressed(Fw::KeyNumpad8));
        EXPECT_TRUE(window.isKeyPressed(Fw::KeyLeft)) << "only keypad keys change meaning";
    }
}

TEST_F(PlatformWindowTest, ModifierKeysChangeOnlyTheModifierWord)
{
    struct Step
    {
        bool down;
        Fw::Key key;
        // The word is a sum of bits: Shift adds 4, Ctrl 17, Alt 2 and Meta 8. Pressing all four
        // gives 4, 21, 23 and 31, and releasing Ctrl first leaves 31 - 17 = 14. The release order
        // differs from the press order, so each key must clear just its own bits.
        int modifiers;
    };
    const Step steps[] = {
        {true, Fw::KeyShift, 4},  {true, Fw::KeyCtrl, 21}, {true, Fw::KeyAlt, 23},   {true, Fw::KeyMeta, 31},
        {false, Fw::KeyCtrl, 14}, {false, Fw::KeyAlt, 12}, {false, Fw::KeyShift, 8}, {false, Fw::KeyMeta, 0},
    };
    for (const Step& step : steps) {
        if (step.down)
            m_window.processKeyDown(step.key);
        else
            m_window.processKeyUp(step.key);
        EXPECT_EQ(m_window.getKeyboardModifiers(), step.modifiers) << int(step.key);
        // Modifiers are kept out of the pressed keys even while they are down, so isKeyPressed
        // cannot be used to ask for them.
        EXPECT_FALSE(m_window.isKeyPressed(step.key));
    }
    EXPECT_TRUE(m_window.events.empty());

    // Later events carry the word.
    m_window.processKeyDown(Fw::KeyShift);
    m_window.processKeyDown(Fw::Key1);
    ASSERT_FALSE(m_window.events.empty());
    EXPECT_EQ(m_window.events.back().keyboardModifiers, 4);
}

TEST_F(PlatformWindowTest, CodesBeyondTheKeyTableAreNeverPressedAndHaveNoDelay)
{
    const auto beyond = Fw::Key(200);
    m_window.setKeyDelay(beyond, 10);
    m_window.processKeyDown(beyond);
    EXPECT_FALSE(m_window.isKeyPressed(beyond));
    // kKeyCount is the first code past the table, the value at which a bounds check that is off by
    // one would show.
    EXPECT_FALSE(m_window.isKeyPressed(Fw::Key(PlatformWindow::kKeyCount)));
    EXPECT_TRUE(m_window.events.empty());
}

TEST_F(PlatformWindowTest, WithoutCallbackKeyStateIsStillKept)
{
    m_window.setInputEventCallback(nullptr);
    m_window.processKeyDown(Fw::KeyQ);
    EXPECT_TRUE(m_window.isKeyPressed(Fw::KeyQ));
    // 40 ms is beyond the default delay of 30, so a repeat falls due while there is no callback to
    // receive it.
    advance(40);
    m_window.fireKeysPress();
    m_window.processKeyUp(Fw::KeyQ);
    EXPECT_FALSE(m_window.isKeyPressed(Fw::KeyQ));
    EXPECT_TRUE(m_window.events.empty());
}

TEST_F(PlatformWindowTest, ReleaseAllKeysReleasesInCodeOrderAndClearsModifiersAndButtons)
{
    m_window.processKeyDown(Fw::KeyW);
    m_window.processKeyDown(Fw::KeyA);
    m_window.processKeyDown(Fw::KeyEscape);
    m_window.processKeyDown(Fw::KeyCtrl);
    m_window.pressMouseButton(Fw::MouseRightButton);
    m_window.events.clear();

    // The keys went down as W, A, Escape and come up as Escape, A, W. Ctrl and the mouse button
    // are cleared too, but without a key event of their own.
    m_window.releaseAllKeys();
    EXPECT_EQ(sentOf(m_window.events),
              (std::vector<Sent>{{kUp, Fw::KeyEscape, 0}, {kUp, Fw::KeyA, 0}, {kUp, Fw::KeyW, 0}}));
    EXPECT_EQ(m_window.getKeyboardModifiers(), 0);
    EXPECT_FALSE(m_window.isMouseButtonPressed(Fw::MouseNoButton));
    EXPECT_FALSE(m_window.isKeyPressed(Fw::KeyW));
}

TEST_F(PlatformWindowTest, MouseButtonBitsAndLateReleases)
{
    // Asking for MouseNoButton asks whether any button at all is down, as the checks around the
    // next press show.
    EXPECT_FALSE(m_window.isMouseButtonPressed(Fw::MouseNoButton));
    m_window.pressMouseButton(Fw::MouseXButton2);
    EXPECT_TRUE(m_window.isMouseButtonPressed(Fw::MouseNoButton));
    EXPECT_TRUE(m_window.isMouseButtonPressed(Fw::MouseXButton2));
    EXPECT_FALSE(m_window.isMouseButtonPressed(Fw::MouseLeftButton));

    // A release cleared when it is reached.
    const uint32_t ticket = m_window.mouseButtonReleaseTicket(Fw::MouseXButton2);
    EXPECT_TRUE(m_window.isMouseButtonPressed(Fw::MouseXButton2)) << "held until the release is reached";
    m_window.releaseMouseButton(Fw::MouseXButton2, ticket);
    EXPECT_FALSE(m_window.isMouseButtonPressed(Fw::MouseNoButton));

    // A quick click again before the first release is reached: the late
    // clear must not drop the second press.
    m_window.pressMouseButton(Fw::MouseLeftButton);
    const uint32_t first = m_window.mouseButtonReleaseTicket(Fw::MouseLeftButton);
    m_window.pressMouseButton(Fw::MouseLeftButton);
    // This ticket was taken before the second press, which made it out of date, so the release is
    // ignored. Only a ticket taken after the latest press clears the button.
    m_window.releaseMouseButton(Fw::MouseLeftButton, first);
    EXPECT_TRUE(m_window.isMouseButtonPressed(Fw::MouseLeftButton));
    const uint32_t second = m_window.mouseButtonReleaseTicket(Fw::MouseLeftButton);
    m_window.releaseMouseButton(Fw::MouseLeftButton, second);
    EXPECT_FALSE(m_window.isMouseButtonPressed(Fw::MouseLeftButton));
}

TEST_F(PlatformWindowTest, DisplayDensityChangeIsReportedOnlyWhenItDiffers)
{
    // This first call reports nothing, because a new window already has a density of 1. Of the two
    // calls with 2, only the first is a change.
    m_window.setDisplayDensity(1.0f);
    m_window.setDisplayDensity(2.0f);
    m_window.setDisplayDensity(2.0f);
    EXPECT_EQ(m_window.densityChanges, std::vector<float>{2.0f});
    EXPECT_EQ(m_window.getDisplayDensity(), 2.0f);
}

TEST_F(PlatformWindowTest, UnmaximizedCoordsFollowOnlyANormalWindow)
{
    EXPECT_EQ(m_window.getSize(), Size(600, 480));
    EXPECT_EQ(m_window.getMinimumSize(), Size(600, 480));
    // A size of -1 by -1 stands for no normal size recorded yet.
    EXPECT_EQ(m_window.getUnmaximizedSize(), Size(-1, -1));

    m_window.setSizeAndPosition({800, 600}, {10, 20}, false);
    m_window.updateUnmaximizedCoords();
    // A maximized window covers the display, and recording that would lose the size to go back to.
    // The update is therefore ignored and 800 by 600 at (10, 20) stays.
    m_window.setSizeAndPosition({1920, 1080}, {0, 0}, true);
    m_window.updateUnmaximizedCoords();
    EXPECT_EQ(m_window.getUnmaximizedSize(), Size(800, 600));
    EXPECT_EQ(m_window.getUnmaximizedPos(), Point(10, 20));
}

class PlatformWindowCursorTest : public imagetest::ResourceDirTest
{
protected:
    RecordingWindow m_window;
};

TEST_F(PlatformWindowCursorTest, LoadMouseCursorHandsOnLoadedImagesOnly)
{
    // Two pixels of four bytes each, which makes the 2 by 1 image whose size is checked at the
    // end.
    writeFile("rgba.png", imagetest::encodeRgba(2, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
    {
        LogWatch log;
        EXPECT_EQ(m_window.loadMouseCursor("/missing", {0, 0}), -1);
        EXPECT_EQ(log.count("unable to load cursor image file /missing"), 1);
    }
    EXPECT_TRUE(m_window.loadedCursors.empty());

    // The name is given without its extension and still finds rgba.png. The 7 comes from the
    // recording window, so the image reached the platform part.
    EXPECT_EQ(m_window.loadMouseCursor("/rgba", {1, 0}), 7);
    ASSERT_EQ(m_window.loadedCursors.size(), 1u);
    EXPECT_EQ(m_window.loadedCursors[0]->getSize(), Size(2, 1));
}

} // namespace
