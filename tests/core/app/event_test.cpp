/*
 * Exercises one-shot and cycling events: when a callback runs, when it is destroyed and what the
 * state flags report afterwards. Lifetime is observed from outside by letting the callback own a
 * shared_ptr while the test keeps a weak_ptr, so expiry means the callback is gone. Tests of
 * deadlines use a fixture that replaces the time source, so time moves only when a test sets it.
 * One test uses a second thread, ordered by promises rather than sleeps.
 */
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/app/event.h"
#include "core/app/scheduled_event.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"

namespace {

// Puts g_clock at a known time for the test's lifetime.
class EventClockTest : public ::testing::Test
{
protected:
    void setMillis(int64_t millis)
    {
        // The manual source takes microseconds, so 1000 ms is set as 1000000.
        m_time.set(millis * 1000);
        g_clock.update();
    }

    // Must be declared before m_scope, which is built from it and has to be destroyed first.
    stdext::ManualTimeSource m_time;
    stdext::ScopedTimeSource m_scope{m_time};
};

// Counts how often the callback ran and whether what it captured is still alive.
struct Probe
{
    // Must stay ahead of watch, which is initialised from it.
    std::shared_ptr<int> captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;

    // Moves the only owning pointer into the callback, so watch expires exactly when the last copy
    // of the callback is destroyed. Call it once per Probe; a second callback would hold a null
    // pointer.
    Event::Callback callback()
    {
        return [c = std::move(captured)] { ++*c; };
    }
    // Gives -1 once the callback is gone, because the counter is destroyed with it.
    int runs() const { return watch.expired() ? -1 : *watch.lock(); }
    bool released() const { return watch.expired(); }
};

} // namespace

TEST(EventTest, RunsOnceAndReleasesItsCallback)
{
    int runs = 0;
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    Event event([&runs, token = std::move(token)] { ++runs; }, "test");

    event.execute();
    EXPECT_TRUE(event.isExecuted());
    EXPECT_TRUE(watch.expired());
    event.execute();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(event.getName(), "test");
}

TEST(EventTest, CancelledEventNeverRunsAndFreesWhatItCapturedAtOnce)
{
    Probe probe;
    Event event(probe.callback(), "test");
    event.cancel();
    EXPECT_TRUE(event.isCanceled());
    EXPECT_TRUE(probe.released());
    event.execute();
    EXPECT_FALSE(event.isExecuted());
}

TEST(EventTest, EmptyCallbackDoesNothing)
{
    Event event(nullptr, "empty");
    event.execute();
    EXPECT_FALSE(event.isExecuted());
    EXPECT_FALSE(event.isCanceled());
}

TEST(EventTest, CancelFromInsideTheCallbackReleasesItOnlyAfterTheCall)
{
    // The event exists before its real callback so that the lambda can refer to it. Capturing the
    // pointer by reference also avoids an ownership cycle that would keep the token alive.
    auto event = std::make_shared<Event>(nullptr, "self");
    auto token = std::make_shared<int>(7);
    std::weak_ptr<int> watch = token;
    bool aliveDuringCall = false;
    *event = Event(
        [&, token = std::move(token)] {
            event->cancel();
            // Reads the token after cancel() has returned, while the callback is still on the
            // stack.
            aliveDuringCall = !watch.expired() && *token == 7;
        },
        "self");

    event->execute();
    EXPECT_TRUE(aliveDuringCall);
    EXPECT_TRUE(event->isCanceled());
    EXPECT_TRUE(watch.expired());
}

TEST_F(EventClockTest, ScheduledEventRunsItsCyclesThenReleasesTheCallback)
{
    struct Case
    {
        int maxCycles;
        int cyclesToDrive;
        int expectedRuns;
    };
    // A limit of -1 takes one execute() that runs nothing and then ends; 0 means no limit, so ten
    // cycles leave the event still wanting more.
    const Case cases[] = {{1, 1, 1}, {3, 3, 3}, {-1, 1, 0}, {0, 10, 10}};

    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "maxCycles " << c.maxCycles);
        setMillis(1000);
        Probe probe;
        ScheduledEvent event("cycle", probe.callback(), 100, c.maxCycles);
        EXPECT_EQ(event.deadline(), 1100);

        bool again = true;
        // Stops early if nextCycle() refuses, which the cycle count below would then expose.
        for (int i = 0; i < c.cyclesToDrive && again; ++i) {
            event.execute();
            again = event.nextCycle();
        }
        EXPECT_EQ(event.cyclesExecuted(), c.cyclesToDrive);
        // Only the unlimited event still holds its callback here, so only its run count can be
        // read. The clock stays at 1000 throughout, yet ten cycles move the deadline from 1100 to
        // 2100.
        if (c.maxCycles == 0) {
            EXPECT_TRUE(again);
            EXPECT_EQ(probe.runs(), c.expectedRuns);
            // Each deadline counts from the previous one, not from the clock.
            EXPECT_EQ(event.deadline(), 1100 + 100 * c.cyclesToDrive);
        } else {
            EXPECT_FALSE(again);
            EXPECT_TRUE(probe.released());
        }
    }
}

TEST_F(EventClockTest, NegativeCycleCountNeverRunsAndFirstExecuteReleases)
{
    setMillis(0);
    Probe probe;
    ScheduledEvent event("never", probe.callback(), 10, -1);
    event.execute();
    EXPECT_TRUE(probe.released());
    EXPECT_FALSE(event.isExecuted());
    EXPECT_EQ(event.cyclesExecuted(), 1);
}

TEST_F(EventClockTest, CancelledScheduledEventStillCountsACycle)
{
    setMillis(0);
    Probe probe;
    ScheduledEvent event("cancelled", probe.callback(), 10, 0);
    event.cancel();
    event.execute();
    EXPECT_EQ(event.cyclesExecuted(), 1);
    // The event has no cycle limit, so the refusal comes from the cancellation.
    EXPECT_FALSE(event.nextCycle());
    EXPECT_FALSE(event.isExecuted());
}

TEST_F(EventClockTest, FailedRunUsesUpItsCycle)
{
    setMillis(0);
    ScheduledEvent event(
        "throws", [] { throw std::runtime_error("boom"); }, 10, 1);
    EXPECT_THROW(event.execute(), std::runtime_error);
    EXPECT_EQ(event.cyclesExecuted(), 1);
    EXPECT_FALSE(event.nextCycle());
}

TEST_F(EventClockTest, DeadlineArithmetic)
{
    setMillis(500);
    // A negative delay gives a deadline already past: 495 at time 500.
    ScheduledEvent late(
        "late", [] {}, -5, 1);
    EXPECT_EQ(late.remainingTicks(), -5);

    ScheduledEvent soon(
        "soon", [] {}, 20, 1);
    setMillis(510);
    EXPECT_EQ(soon.remainingTicks(), 10);

    // Past 2^32 ms the script-facing ticks keep the low 32 bits while the
    // deadline and the remaining time stay exact.
    const int64_t wrapped = (int64_t(1) << 32) + 10;
    setMillis(wrapped);
    ScheduledEvent far(
        "far", [] {}, 5, 1);
    EXPECT_EQ(far.deadline(), wrapped + 5);
    // The deadline is 2^32 + 15, whose low 32 bits are 15.
    EXPECT_EQ(far.ticks(), 15);
    EXPECT_EQ(far.remainingTicks(), 5);

    // A deadline more than 2^31 ms ahead is not due.
    ScheduledEvent month(
        "month", [] {}, INT32_MAX, 1);
    // The deadline's low 32 bits are 2147483657, which would be negative as a signed 32-bit
    // number; the exact remainder is 2147482647.
    setMillis(wrapped + 1000);
    EXPECT_GT(month.remainingTicks(), 0);
}

TEST_F(EventClockTest, PostponeRearmsFromNow)
{
    setMillis(100);
    ScheduledEvent event(
        "postpone", [] {}, 50, 1);
    setMillis(140);
    // Gives 140 + 50 = 190; counting from the old deadline of 150 would give 200.
    event.postpone();
    EXPECT_EQ(event.deadline(), 190);
}

TEST(EventTest, ExecutingItselfFromItsCallbackRunsOnce)
{
    int runs = 0;
    auto event = std::make_shared<Event>(nullptr, "self");
    auto token = std::make_shared<int>(1);
    *event = Event(
        [&, token] {
            ++runs;
            // The nested call must return without entering the callback again, or this would
            // recurse without end.
            event->execute();
            EXPECT_EQ(*token, 1);
        },
        "self");
    event->execute();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(event->isExecuted());
}

TEST(EventTest, FailedRunIsNotRunAgain)
{
    int runs = 0;
    Event event(
        [&] {
            ++runs;
            throw std::runtime_error("boom");
        },
        "throws");
    EXPECT_THROW(event.execute(), std::runtime_error);
    // Must neither throw nor run anything, as the failed run already consumed the callback.
    event.execute();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(event.isExecuted());
    EXPECT_FALSE(event.hasCallback());
}

TEST(EventTest, CancelFromAnotherThreadWhileRunningIsSafe)
{
    // The two promises force the order: the callback starts, the other thread cancels, the
    // callback finishes. cancel() therefore has to return while the callback is still running; if
    // it waited for the callback, both threads would block forever.
    std::promise<void> started;
    std::promise<void> cancelled;
    auto token = std::make_shared<int>(5);
    std::weak_ptr<int> watch = token;
    Event event(
        [&, token] {
            started.set_value();
            cancelled.get_future().wait();
            // What the callback captured lives until it returns.
            EXPECT_EQ(*token, 5);
        },
        "racing");
    // Drops the test's own reference, leaving the callback's copy as the last owner.
    token.reset();

    std::thread canceller([&] {
        started.get_future().wait();
        event.cancel();
        cancelled.set_value();
    });
    event.execute();
    canceller.join();
    EXPECT_TRUE(event.isCanceled());
    EXPECT_TRUE(watch.expired());
}

TEST(EventTest, EventGivenANewCallbackAfterItsRunRunsIt)
{
    int runs = 0;
    Event event([&] { ++runs; }, "first");
    event.execute();
    ASSERT_TRUE(event.isExecuted());
    // Assignment replaces the state along with the callback, so the executed flag is cleared.
    // Adding 10 rather than 1 tells the callbacks apart: 11 means each ran once.
    event = Event([&] { runs += 10; }, "second");
    EXPECT_FALSE(event.isExecuted());
    event.execute();
    EXPECT_EQ(runs, 11);
    EXPECT_EQ(event.getName(), "second");
}
