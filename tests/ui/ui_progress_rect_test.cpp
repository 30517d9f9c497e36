// The countdown of the progress rectangle on a settable clock (events, texts,
// stop, destroy), its style keys, and the sweep's triangles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "ui/ui_progress_rect.h"
#include "ui/widget_image_test.h"

namespace {

using testsupport::evalBool;
using testsupport::evalString;

// Drives the countdown by hand. The Lua global p is the widget under test, and its two progress
// events are recorded as text until takeEvents returns and empties them. An update lists the
// percentage, the remaining and the elapsed milliseconds.
class ProgressRectTest : public testsupport::WidgetLuaTest
{
protected:
    void SetUp() override
    {
        WidgetLuaTest::SetUp();
        api::bindUIProgressRect();
        // Brings the clock to the settable time before a run can start; otherwise the first
        // elapsed time would be measured from an older reading.
        g_clock.update();
        run("p = UIProgressRect.create() p:setId('p') watch(p, 'onProgressUpdate', 'onProgressFinish')");
    }

    void TearDown() override
    {
        // Expects a live widget in p, so a test that destroys it has to make another one before it
        // ends.
        run("p:stop()");
        WidgetLuaTest::TearDown();
        g_clock.update();
    }

    // Moves the clock and runs what became due.
    void tick(int millis)
    {
        // The order matters: the dispatcher decides what is due by the clock, and the clock sees
        // the new time only after its update.
        m_time.advanceMillis(millis);
        g_clock.update();
        g_dispatcher.poll();
    }

    static std::string text() { return evalString("p:getText()"); }

    // Declared before the scope that is built from it. Members are destroyed in reverse, so the
    // scope ends while its source still exists.
    stdext::ManualTimeSource m_time{7'000'000'000};
    stdext::ScopedTimeSource m_timeScope{m_time};
};

// The numbers follow the clock: after 100 + 650 ms of 1000 the update says 75 percent, 250 left,
// 750 elapsed, although it is only the second tick.
TEST_F(ProgressRectTest, ARunReportsEachUpdateFromTheClockAndFinishesOnce)
{
    run("p:setDuration(1000) p:start()");
    EXPECT_EQ(takeEvents(), "p:onProgressUpdate(0,1000,0)");
    EXPECT_EQ(text(), "1.0s");
    tick(100);
    EXPECT_EQ(takeEvents(), "p:onProgressUpdate(10,900,100)");
    EXPECT_EQ(text(), "0.90s");
    // A late update reads the clock rather than counting updates.
    tick(650);
    EXPECT_EQ(takeEvents(), "p:onProgressUpdate(75,250,750)");
    EXPECT_FLOAT_EQ(eval<float>("p:getPercent()"), 75.0f);
    tick(100);
    takeEvents();
    // Takes the run to 1250 ms, past its end: the last update is held at 100 percent, 0 left and
    // 1000 elapsed, and the finish follows it in the same tick.
    tick(400);
    EXPECT_EQ(takeEvents(), "p:onProgressUpdate(100,0,1000) p:onProgressFinish()");
    EXPECT_EQ(text(), "");
    EXPECT_EQ(eval<int>("p:getTimeElapsed()"), 1000);
    tick(1000);
    EXPECT_EQ(takeEvents(), "");
}

TEST_F(ProgressRectTest, ZeroDurationCompletesAtOnceAndStaysIdle)
{
    // The update and the finish come from start itself, with no tick between. The percentage is
    // 100 rather than the result of dividing by a duration of 0, and nothing stays scheduled.
    run("p:setDuration(0) p:start()");
    EXPECT_EQ(takeEvents(), "p:onProgressUpdate(100,0,0) p:onProgressFinish()");
    EXPECT_FLOAT_EQ(eval<float>("p:getPercent()"), 100.0f);
    EXPECT_EQ(eval<int>("p:getTimeElapsed()"), 0);
    tick(200);
    EXPECT_EQ(takeEvents(), "");
}

TEST_F(ProgressRectTest, RemainingTimeTexts)
{
    struct Case
    {
        int elapsed;
        std::string text;
    };
    // From 10 s remaining the text has no decimals, from 1 s one, below that two, and at 0 it is
    // empty. The remaining time picks the format before rounding: at 5001 ms elapsed 9.999 s are
    // left, which one decimal writes as "10.0s", and 999 ms become "1.00s".
    const std::vector<Case> cases = {{0, "15s"},      {5000, "10s"},    {5001, "10.0s"},  {12500, "2.5s"},
                                     {14000, "1.0s"}, {14001, "1.00s"}, {14600, "0.40s"}, {15000, ""}};
    for (const Case& c : cases) {
        run("p:setDuration(15000) p:start()");
        tick(c.elapsed > 0 ? c.elapsed : 0);
        EXPECT_EQ(text(), c.text) << c.elapsed;
        run("p:stop()");
        tick(0);
    }
}

// Stopped after 300 of 1000 ms, the widget keeps 30 percent and "0.70s". The elapsed time is
// frozen too: another second on the clock leaves it at 300.
TEST_F(ProgressRectTest, StopKeepsPercentTextAndElapsedAndRaisesNothing)
{
    run("p:setDuration(1000) p:start()");
    tick(100);
    tick(100);
    tick(100);
    takeEvents();
    run("p:stop()");
    EXPECT_EQ(eval<int>("p:getTimeElapsed()"), 300);
    EXPECT_FLOAT_EQ(eval<float>("p:getPercent()"), 30.0f);
    EXPECT_EQ(text(), "0.70s");
    tick(1000);
    EXPECT_EQ(takeEvents(), "");
    EXPECT_EQ(eval<int>("p:getTimeElapsed()"), 300);
    // A new start begins again from 0.
    run("p:start()");
    EXPECT_EQ(takeEvents(), "p:onProgressUpdate(0,1000,0)");
}

TEST_F(ProgressRectTest, ShowTimeClearsOrWritesTheRemainingTime)
{
    run("p:setDuration(5000) p:start()");
    tick(100);
    run("p:showTime(false)");
    EXPECT_EQ(text(), "");
    tick(100);
    EXPECT_EQ(text(), "");
    run("p:showTime(true)");
    // Written at once, without waiting for the next update: 200 of 5000 ms have passed, including
    // the tick during which the text was hidden.
    EXPECT_EQ(text(), "4.8s");
    // Once stopped there is no remaining time to write, so switching the text on again leaves it
    // empty.
    run("p:stop() p:showTime(false) p:showTime(true)");
    EXPECT_EQ(text(), "");
}

TEST_F(ProgressRectTest, ADestroyedWidgetEndsItsRunAndLetsGo)
{
    run("p:setDuration(1000) p:start()");
    takeEvents();
    // Taken while p still names the widget. Being weak, it only observes: after the Lua reference
    // is collected, the scheduled update is what could still hold the widget, and the ticks let
    // that run out.
    const std::weak_ptr<UIWidget> held = widget("p");
    run("p:destroy() p = nil collectgarbage()");
    tick(100);
    tick(1000);
    EXPECT_EQ(takeEvents(), "");
    EXPECT_TRUE(held.expired());
    // TearDown calls p:stop(), which needs a widget in p.
    run("p = UIProgressRect.create()");
}

TEST_F(ProgressRectTest, ARunningWidgetDroppedAtShutDownIsFreed)
{
    // At shut-down the tree is destroyed and the dispatcher's pending events
    // are dropped unrun: nothing may keep the widget alive after that.
    run("p:setDuration(30000) p:start()");
    const std::weak_ptr<UIWidget> held = widget("p");
    run("p:destroy() p = nil collectgarbage()");
    // No tick comes before this, so the pending update is dropped without having run. If the
    // widget were released only by running that update, it would never expire here.
    g_dispatcher.shutdown();
    // The dispatcher is global, so it is started again for TearDown and the tests that follow.
    g_dispatcher.init();
    EXPECT_TRUE(held.expired());
    run("p = UIProgressRect.create()");
}

TEST_F(ProgressRectTest, StyleKeysAreClampedAndApplied)
{
    struct Case
    {
        std::string keys;
        float percent;
        bool reverse;
        uint32_t duration;
    };
    // Percentages are held within 0 to 100. A negative duration becomes 0; converted straight to
    // the unsigned field, -3 would be 4294967293 ms.
    const std::vector<Case> cases = {
        {"percent: 150", 100.0f, false, 0},
        {"percent: -5", 0.0f, false, 0},
        {"percent: 40\npercent-reverse: true\nduration: 2500", 40.0f, true, 2500},
        {"duration: -3", 0.0f, false, 0},
    };
    for (const Case& c : cases) {
        const auto rect = std::make_shared<UIProgressRect>();
        rect->onStyleApply("style", imagewidgettest::styleOf(c.keys));
        EXPECT_FLOAT_EQ(rect->getPercent(), c.percent) << c.keys;
        EXPECT_EQ(rect->isPercentReverse(), c.reverse) << c.keys;
        EXPECT_EQ(rect->getDuration(), c.duration) << c.keys;
    }
    // In Lua 0/0 is not a number. It compares false with both ends of the range, so plain clamping
    // could let it through; it must become 0.
    run("p:setPercent(0/0)");
    EXPECT_FLOAT_EQ(eval<float>("p:getPercent()"), 0.0f);
    run("p:setPercentReverse(true) p:showProgress(false)");
    EXPECT_TRUE(evalBool("p:isPercentReverse()"));
    EXPECT_EQ(eval<int>("p:getDuration()"), 0);
}

// Writes a triangle as "[x,y x,y x,y]" in its stored order, so the expected strings fix the order
// of the corners as well as their positions.
std::string describe(const std::vector<UIProgressRect::Triangle>& triangles)
{
    std::string text;
    for (const auto& t : triangles)
        text += fmt::format("[{},{} {},{} {},{}]", t[0].x, t[0].y, t[1].x, t[1].y, t[2].x, t[2].y);
    return text;
}

// Padding rect (10, 20)-(109, 69): centre (59, 44), the outline on x 110 and
// y 70 at the right and bottom.
TEST(ProgressRectSweep, TrianglesForPercentagesInBothModes)
{
    struct Case
    {
        float percent;
        bool reverse;
        std::string triangles;
    };
    // The centre is the first corner of every triangle; the other two lie on the outline.
    const std::string c = "59,44 ";
    // The sweep starts at the top middle and runs clockwise. Normal mode covers what is still to
    // come, from all five triangles at 0 to none at 100; reverse mode covers what has passed, so
    // 12.5 is the single triangle up to the top right corner. In normal mode the edge moves in
    // steps: 13.9 and 14.4 both give 110,21, and 14.5 gives 110,23.
    const std::vector<Case> cases = {
        {0.0f, false,
         "[" + c + "110,20 59,20][" + c + "110,70 110,20][" + c + "10,70 110,70][" + c + "10,20 10,70][" + c +
             "59,20 10,20]"},
        {6.3f, false,
         "[" + c + "110,20 83,20][" + c + "110,70 110,20][" + c + "10,70 110,70][" + c + "10,20 10,70][" + c +
             "59,20 10,20]"},
        {13.9f, false, "[" + c + "110,70 110,21][" + c + "10,70 110,70][" + c + "10,20 10,70][" + c + "59,20 10,20]"},
        {14.4f, false, "[" + c + "110,70 110,21][" + c + "10,70 110,70][" + c + "10,20 10,70][" + c + "59,20 10,20]"},
        {14.5f, false, "[" + c + "110,70 110,23][" + c + "10,70 110,70][" + c + "10,20 10,70][" + c + "59,20 10,20]"},
        {50.0f, false, "[" + c + "10,70 63,70][" + c + "10,20 10,70][" + c + "59,20 10,20]"},
        {100.0f, false, ""},
        {0.0f, true, ""},
        {12.5f, true, "[" + c + "110,20 59,20]"},
        {50.0f, true, "[" + c + "110,20 59,20][" + c + "110,70 110,20][" + c + "61,70 110,70]"},
        {93.75f, true,
         "[" + c + "110,20 59,20][" + c + "110,70 110,20][" + c + "10,70 110,70][" + c + "10,20 10,70][" + c +
             "34,20 10,20]"},
        {100.0f, true,
         "[" + c + "110,20 59,20][" + c + "110,70 110,20][" + c + "10,70 110,70][" + c + "10,20 10,70][" + c +
             "59,20 10,20]"},
    };
    const Rect padding(Point(10, 20), Point(109, 69));
    for (const Case& k : cases)
        EXPECT_EQ(describe(UIProgressRect::sweepTriangles(padding, k.percent, k.reverse)), k.triangles)
            << k.percent << (k.reverse ? " reverse" : "");
}

} // namespace
