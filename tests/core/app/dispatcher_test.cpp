/*
 * Pins down the event dispatcher: the order in which a poll runs plain, scheduled, cycle and
 * deferred events, and what cancelling, exceptions, shutdown and reuse of event objects do to it.
 * Time comes from a clock moved by hand, so a deadline passes exactly when a test says so. The
 * usual path is to post callbacks that write their names to a trace, move the clock, poll, and
 * compare the trace. Some tests add real threads, to check posting order and which thread gets
 * used events back.
 */
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/base/clock.h"
#include "core/stdext/thread.h"
#include "core/stdext/time.h"

namespace {

using Trace = std::vector<std::string>;

// A dispatcher of its own on a clock the test moves.
class DispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override { setMillis(m_startMillis); }

    // The source counts in microseconds, hence the factor of 1000. g_clock keeps the time of its
    // last update, so without the second call it would go on giving the old time.
    void setMillis(int64_t millis)
    {
        m_time.set(millis * 1000);
        g_clock.update();
    }
    void advance(int64_t millis) { setMillis(g_clock.millis() + millis); }

    // Polls once and returns what ran during that poll.
    Trace pollOnce()
    {
        // Cleared first, so that the result holds this poll's runs alone and not those of polls
        // before it.
        m_trace.clear();
        m_dispatcher.poll();
        return m_trace;
    }

    Event::Callback record(std::string name)
    {
        return [this, name = std::move(name)] { m_trace.push_back(name); };
    }

    int64_t m_startMillis = 10'000;
    stdext::ManualTimeSource m_time;
    stdext::ScopedTimeSource m_scope{m_time};
    // Immediate running is off, because the tests post from the main thread and want the events to
    // wait for a poll. Declared after the clock, the dispatcher is destroyed before it.
    EventDispatcher m_dispatcher{{.pollStatType = 2, .runImmediatelyOnMainThread = false, .bufferCount = 4}};
    Trace m_trace;
};

// The clock moves first, then one poll runs, and its whole trace must equal expected; an empty
// trace means that nothing may run.
struct Step
{
    int64_t advanceMillis;
    Trace expected;
};

struct OrderingCase
{
    const char* name;
    std::function<void(EventDispatcher&, const std::function<Event::Callback(std::string)>&)> post;
    std::vector<Step> steps;
};

} // namespace

TEST_F(DispatcherTest, PollOrderings)
{
    // In the late cycle case the event is due at 100, 200, 300 and so on. The first poll comes at
    // 350 and runs the turn of 100; two more polls at the same time run those of 200 and 300, and
    // a fourth finds nothing. 50 ms later the turn of 400 runs. At 499 nothing is due, and at 500
    // the next one runs, so lateness does not shift the schedule.
    const std::vector<OrderingCase> cases = {
        {"plain events run in posting order",
         [](auto& d, auto& rec) {
             d.addEvent(rec("a"));
             d.addEvent(rec("b"));
         },
         {{0, {"a", "b"}}, {0, {}}}},
        {"an event posted by a running event waits for the next poll",
         [](auto& d, auto& rec) {
             d.addEvent([&d, rec] {
                 rec("a")();
                 d.addEvent(rec("b"));
             });
         },
         {{0, {"a"}}, {0, {"b"}}}},
        {"a scheduled event with no delay runs next poll after the plain events",
         [](auto& d, auto& rec) {
             // Posted before a but run after it: a poll takes its plain events first, even when a
             // deadline has already come.
             d.scheduleEvent(rec("s"), 0);
             d.addEvent(rec("a"));
         },
         {{0, {"a", "s"}}}},
        {"a scheduled event waits for its deadline",
         [](auto& d, auto& rec) { d.scheduleEvent(rec("s"), 100); },
         {{99, {}}, {1, {"s"}}, {1000, {}}}},
        {"equal deadlines run in posting order",
         [](auto& d, auto& rec) {
             d.scheduleEvent(rec("s1"), 10);
             d.scheduleEvent(rec("s2"), 10);
             // Posted third yet run first, since 5 is before 10. The three events with deadline 10
             // keep their posting order around it.
             d.scheduleEvent(rec("s0"), 5);
             d.scheduleEvent(rec("s3"), 10);
         },
         {{10, {"s0", "s1", "s2", "s3"}}}},
        {"deferred events run at the end of the same poll, chains included",
         [](auto& d, auto& rec) {
             d.addEvent([&d, rec] {
                 rec("a")();
                 // d1 is deferred while plain events run, and d2 while deferred ones do. Both
                 // still run in this poll, after b and the scheduled s, and leave nothing for the
                 // second poll.
                 d.deferEvent([&d, rec] {
                     rec("d1")();
                     d.deferEvent(rec("d2"));
                 });
             });
             d.scheduleEvent(rec("s"), 0);
             d.addEvent(rec("b"));
         },
         {{0, {"a", "b", "s", "d1", "d2"}}, {0, {}}}},
        {"a late cycle event catches up one run per poll",
         [](auto& d, auto& rec) { d.cycleEvent(rec("c"), 100); },
         {{350, {"c"}}, {0, {"c"}}, {0, {"c"}}, {0, {}}, {50, {"c"}}, {99, {}}, {1, {"c"}}}},
        {"a throwing event is logged and the poll goes on",
         [](auto& d, auto& rec) {
             d.addEvent([] { throw std::runtime_error("broken event"); });
             d.addEvent(rec("b"));
             // An int has no what() to log, so deferred events need the catch for unknown
             // exceptions too; d behind it must still run.
             d.deferEvent([] { throw 42; });
             d.deferEvent(rec("d"));
         },
         {{0, {"b", "d"}}}},
        {"a throwing cycle event keeps cycling",
         [](auto& d, auto& rec) {
             d.cycleEvent(
                 [rec] {
                     // Recorded before the throw, so the second step can show that the event came
                     // round again.
                     rec("c")();
                     throw std::runtime_error("cycle failed");
                 },
                 10);
         },
         {{10, {"c"}}, {10, {"c"}}}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A dispatcher for each case, so that a cycle event left over from one case cannot run in
        // the next.
        EventDispatcher dispatcher({.bufferCount = 3});
        Trace trace;
        const std::function<Event::Callback(std::string)> rec = [&trace](std::string name) -> Event::Callback {
            return [&trace, name] { trace.push_back(name); };
        };
        // Reset before posting, because a deadline is counted from the clock at the time of the
        // post.
        setMillis(m_startMillis);
        c.post(dispatcher, rec);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            advance(c.steps[i].advanceMillis);
            trace.clear();
            dispatcher.poll();
            EXPECT_EQ(trace, c.steps[i].expected);
        }
    }
}

TEST_F(DispatcherTest, DeadlinesOrderAcrossTheThirtyTwoBitBoundary)
{
    // Just below 2^31 ms (about 24.8 days of uptime) a later deadline's low 32
    // bits read negative; ordering must still follow the real deadlines.
    setMillis((int64_t(1) << 31) - 10);
    m_dispatcher.scheduleEvent(record("later"), 20);
    m_dispatcher.scheduleEvent(record("sooner"), 5);
    EXPECT_EQ(pollOnce(), Trace{});
    advance(5);
    EXPECT_EQ(pollOnce(), Trace{"sooner"});
    advance(15);
    EXPECT_EQ(pollOnce(), Trace{"later"});
}

TEST_F(DispatcherTest, CancelledCycleEventRunsNoMore)
{
    auto cycle = m_dispatcher.cycleEvent(record("c"), 100);
    advance(100);
    EXPECT_EQ(pollOnce(), Trace{"c"});
    cycle->cancel();
    advance(100);
    EXPECT_EQ(pollOnce(), Trace{});
    advance(100);
    EXPECT_EQ(pollOnce(), Trace{});
    // The trace shows one run, but the count is 2: a turn is counted after the cancel although its
    // callback does not run. The count is thus not the number of callback runs for a cancelled
    // cycle.
    EXPECT_EQ(cycle->cyclesExecuted(), 2);
}

TEST_F(DispatcherTest, CancelledPlainEventNeverRuns)
{
    auto event = m_dispatcher.addEvent(record("a"));
    m_dispatcher.addEvent(record("b"));
    event->cancel();
    EXPECT_EQ(pollOnce(), Trace{"b"});
}

TEST_F(DispatcherTest, ShutdownDrainsPlainChainsAndDropsTheRest)
{
    // Each link posts the next from inside the drain, so shutdown has to go on until no plain
    // event is left, not just run those queued when it began. n is captured by value, as the
    // parameter ends with the call.
    std::function<void(int)> chain = [&](int n) {
        m_trace.push_back("a" + std::to_string(n));
        if (n < 3)
            m_dispatcher.addEvent([&chain, n] { chain(n + 1); });
    };
    m_dispatcher.addEvent([&] { chain(1); });
    // Due at once, like the cycle event below, yet dropped: shutdown drains plain events alone,
    // whatever the deadlines of the others.
    auto scheduled = m_dispatcher.scheduleEvent(record("scheduled"), 0);
    m_dispatcher.cycleEvent(record("cycle"), 0);
    m_dispatcher.deferEvent(record("deferred"));

    m_trace.clear();
    m_dispatcher.shutdown();
    EXPECT_EQ(m_trace, (Trace{"a1", "a2", "a3"}));
    EXPECT_TRUE(m_dispatcher.isDisabled());
    EXPECT_FALSE(scheduled->isExecuted());

    // Later posts are refused: they never run.
    auto refused = m_dispatcher.addEvent(record("late"));
    auto refusedScheduled = m_dispatcher.scheduleEvent(record("late scheduled"), 0);
    m_dispatcher.deferEvent(record("late deferred"));
    advance(10);
    EXPECT_EQ(pollOnce(), Trace{});
    EXPECT_FALSE(refused->isExecuted());
    EXPECT_FALSE(refusedScheduled->isExecuted());
    EXPECT_EQ(refused->getName(), "Event");

    // Started again, it runs what is posted after the start.
    m_dispatcher.init();
    EXPECT_FALSE(m_dispatcher.isDisabled());
    EXPECT_FALSE(m_dispatcher.isShuttingDown());
    m_dispatcher.addEvent(record("after restart"));
    EXPECT_EQ(pollOnce(), Trace{"after restart"});
}

TEST_F(DispatcherTest, WorkThatPostsItselfOnEveryPassSeesTheShutdownComing)
{
    int passes = 0;
    std::function<void()> again = [&] {
        ++passes;
        // Bounded, so that a dispatcher that never tells fails the test
        // instead of draining forever.
        if (!m_dispatcher.isShuttingDown() && passes < 100)
            m_dispatcher.addEvent(again);
    };
    m_dispatcher.addEvent(again);
    m_dispatcher.poll();
    m_dispatcher.poll();
    EXPECT_EQ(passes, 2);
    EXPECT_FALSE(m_dispatcher.isShuttingDown());
    // Two polls made two passes and left a third post pending. The drain runs it, and since
    // isShuttingDown is already true by then, the work does not post itself again. Were the flag
    // set after the drain, such work would keep the drain going.
    m_dispatcher.shutdown();
    EXPECT_EQ(passes, 3) << "the drain runs the pending post, which stops re-posting";
    EXPECT_TRUE(m_dispatcher.isShuttingDown());
}

TEST_F(DispatcherTest, MainThreadDispatcherRunsMainThreadPostsAtOnce)
{
    EventDispatcher mainDispatcher({.pollStatType = 2, .runImmediatelyOnMainThread = true, .bufferCount = 2});
    ASSERT_EQ(stdext::getThreadId(), g_mainThreadId.load()) << "gtest runs tests on the main thread";

    bool ran = false;
    auto event = mainDispatcher.addEventEx("named", [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(event->getName(), "Event");
    EXPECT_FALSE(event->isExecuted());
    // An empty callback run at once throws to the poster. In a poll, an exception would be logged
    // instead.
    EXPECT_THROW(mainDispatcher.addEvent(nullptr), std::bad_function_call);

    // From another thread the post is queued for the main thread's poll.
    bool ranFromWorker = false;
    // The join makes sure the post has happened, so the flag still being false shows that the
    // worker did not run the callback itself.
    std::thread([&] { mainDispatcher.addEvent([&] { ranFromWorker = true; }); }).join();
    EXPECT_FALSE(ranFromWorker);
    mainDispatcher.poll();
    EXPECT_TRUE(ranFromWorker);

    mainDispatcher.shutdown();
    bool ranAfterShutdown = false;
    mainDispatcher.addEvent([&] { ranAfterShutdown = true; });
    EXPECT_FALSE(ranAfterShutdown);
}

TEST_F(DispatcherTest, ManyProducersKeepTheirOwnOrder)
{
    constexpr int kProducers = 8;
    constexpr int kEventsEach = 5000;

    // Written by callbacks, which run in this thread's polls alone, so neither the writes nor
    // total need a lock.
    std::vector<std::vector<int>> seen(kProducers);
    std::atomic<int> started{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            // Each producer waits until all eight have started, so that they post at the same
            // time. They outnumber the dispatcher's four buffers, so some have to share one.
            ++started;
            while (started < kProducers)
                std::this_thread::yield();
            for (int i = 0; i < kEventsEach; ++i) {
                // Of 5000 events, those at 0, 3, 6 and so on are deferred: 1667 of them, against
                // 3333 plain ones.
                if (i % 3 == 0)
                    m_dispatcher.deferEvent([&seen, p, i] { seen[p].push_back(i); });
                else
                    m_dispatcher.addEvent([&seen, p, i] { seen[p].push_back(i); });
            }
        });
    }

    // Poll while the producers post, until everything has run.
    auto total = [&] {
        size_t sum = 0;
        for (const auto& s : seen)
            sum += s.size();
        return sum;
    };
    // Ends when each event has run, so a lost event shows as a test that does not finish. The
    // order is checked afterwards, plain and deferred apart, because a poll runs the deferred ones
    // later.
    while (total() < size_t(kProducers) * kEventsEach)
        m_dispatcher.poll();
    for (auto& t : producers)
        t.join();

    for (int p = 0; p < kProducers; ++p) {
        SCOPED_TRACE(testing::Message() << "producer " << p);
        ASSERT_EQ(seen[p].size(), size_t(kEventsEach));
        // Plain and deferred events each keep their producer's order.
        std::vector<int> plain, deferred;
        for (int i : seen[p])
            (i % 3 == 0 ? deferred : plain).push_back(i);
        EXPECT_TRUE(std::is_sorted(plain.begin(), plain.end()));
        EXPECT_TRUE(std::is_sorted(deferred.begin(), deferred.end()));
    }
}

TEST_F(DispatcherTest, ShutdownFromAnEventStopsWhatFollows)
{
    // All three events would run in the one poll at 10 ms. The first shuts the dispatcher down
    // from inside that poll, so the poll itself has to stop before the cycle and deferred events.
    // The later polls check that the cycle event does not come back.
    m_dispatcher.scheduleEvent(
        [this] {
            m_trace.push_back("stop");
            m_dispatcher.shutdown();
        },
        10);
    m_dispatcher.cycleEvent(record("cycle"), 10);
    m_dispatcher.deferEvent(record("deferred"));
    advance(10);
    EXPECT_EQ(pollOnce(), Trace{"stop"});
    for (int i = 0; i < 3; ++i) {
        advance(10);
        EXPECT_EQ(pollOnce(), Trace{});
    }
}

TEST_F(DispatcherTest, RunEventsServeLaterPostsOnlyWhenNobodyElseHoldsThem)
{
    const EventPtr held = m_dispatcher.addEventEx("held", record("a"));
    // Kept as a number because the returned pointer is let go at once: the address is compared
    // later but not followed.
    const auto dropped = reinterpret_cast<uintptr_t>(m_dispatcher.addEventEx("dropped", record("b")).get());
    EventPtr cancelled = m_dispatcher.addEvent(record("c"));
    cancelled->cancel();
    const auto cancelledAddress = reinterpret_cast<uintptr_t>(cancelled.get());
    // Lets go of the test's own reference, so that the dispatcher is the last holder, as with the
    // dropped event.
    cancelled.reset();
    EXPECT_EQ(pollOnce(), (Trace{"a", "b"}));

    // The two events that only the dispatcher held come back as new events;
    // the held one stays what it was.
    std::vector<EventPtr> next;
    std::set<uintptr_t> addresses;
    for (int i = 0; i < 3; ++i) {
        // Three posts for two free events: both must be taken, and the third post gets another
        // object that is not the held one.
        next.push_back(m_dispatcher.addEventEx("next" + std::to_string(i), record("n" + std::to_string(i))));
        addresses.insert(reinterpret_cast<uintptr_t>(next.back().get()));
    }
    EXPECT_EQ(addresses.count(dropped), 1u);
    EXPECT_EQ(addresses.count(cancelledAddress), 1u);
    EXPECT_EQ(addresses.count(reinterpret_cast<uintptr_t>(held.get())), 0u);
    EXPECT_TRUE(held->isExecuted());
    EXPECT_EQ(held->getName(), "held");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "post " << i);
        EXPECT_FALSE(next[i]->isExecuted());
        // One of these objects was cancelled in its earlier use; had the mark stayed, its new
        // callback would be skipped.
        EXPECT_FALSE(next[i]->isCanceled());
        EXPECT_TRUE(next[i]->hasCallback());
        EXPECT_EQ(next[i]->getName(), "next" + std::to_string(i));
    }
    EXPECT_EQ(pollOnce(), (Trace{"n0", "n1", "n2"}));
    for (const auto& event : next)
        EXPECT_TRUE(event->isExecuted());
}

TEST_F(DispatcherTest, ReusedEventsKeepEveryEventBehaviour)
{
    // Warm the dispatcher so that the posts below reuse events.
    for (int i = 0; i < 8; ++i)
        m_dispatcher.addEvent(record("warm"));
    pollOnce();

    // A reused event can be cancelled, can post the next event, and frees
    // what its callback captured when it runs.
    auto token = std::make_shared<int>(1);
    // Watches the token without keeping it alive. The callback owns the one strong reference after
    // the move, so the watch expires when the callback is freed, not when the event object is.
    const std::weak_ptr<int> watch = token;
    auto cancelled = m_dispatcher.addEvent(record("cancelled"));
    m_dispatcher.addEvent([this, token = std::move(token)] {
        m_trace.push_back("posts");
        // Posts while its own event is still running, so it must not be given that same object;
        // the new event waits for the next poll.
        m_dispatcher.addEvent(record("posted"));
    });
    cancelled->cancel();
    EXPECT_EQ(pollOnce(), Trace{"posts"});
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(cancelled->isExecuted());
    EXPECT_EQ(pollOnce(), Trace{"posted"});

    // After shutdown a post gets a refused event, even with spare events at hand.
    for (int i = 0; i < 8; ++i)
        m_dispatcher.addEvent(record("drained"));
    m_dispatcher.shutdown();
    // The refused event has no callback and not the name given, so it was not built from one of
    // the spares that the drain left.
    auto refused = m_dispatcher.addEventEx("late", record("late"));
    EXPECT_EQ(refused->getName(), "Event");
    EXPECT_FALSE(refused->hasCallback());
}

// Events posted on one thread and run by a poll on another (the map texts'
// tasks, posted while the record parses and run on a draw worker) come back
// as spares to the thread that posted them: its next posts reuse them,
// whichever thread polled, and the spares never outnumber one round's posts.
TEST_F(DispatcherTest, SparesGoBackToTheThreadThatPostedThem)
{
    constexpr size_t kPosts = 50;
    const auto postRound = [this] {
        // The addresses serve for comparison alone. Within a round the 50 events are not yet run,
        // so no two posts can share an object.
        std::set<const Event*> events;
        for (size_t i = 0; i < kPosts; ++i)
            events.insert(m_dispatcher.addEvent([] {}).get());
        return events;
    };
    const std::set<const Event*> first = postRound();
    ASSERT_EQ(first.size(), kPosts);
    // More polling threads than the dispatcher has buffers.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // A new thread polls each round. If spares stayed with the polling thread, the posts below
        // would find none and the spares would pile up with every round.
        std::thread([this] { m_dispatcher.poll(); }).join();
        // Exactly the 50 events just run. The next round takes them all again, so the number does
        // not grow.
        EXPECT_EQ(m_dispatcher.getSpareEventCount(), kPosts);
        const std::set<const Event*> posted = postRound();
        const auto reused =
            std::count_if(posted.begin(), posted.end(), [&first](const Event* event) { return first.contains(event); });
        EXPECT_EQ(size_t(reused), kPosts) << "of the posts, reusing the first round's events";
    }
    m_dispatcher.poll();
}

TEST_F(DispatcherTest, DeferredWorkThatNeverSettlesWaitsForTheNextPoll)
{
    std::vector<std::string> warnings;
    // Empties the logic dispatcher first, so that work left from earlier tests does not mix with
    // the log notices counted here.
    g_dispatcher.poll();
    g_logger.setOnLog([&warnings](Fw::LogLevel level, std::string_view message, int64_t) {
        if (level == Fw::LogWarning)
            warnings.emplace_back(message);
    });
    // Each run posts the next, as two widgets that keep resizing each other do.
    size_t runs = 0;
    // Enough for two polls cut off at the bound and a third that runs the last 10 and ends by
    // itself.
    const size_t wanted = 2 * EventDispatcher::kMaxDeferRounds + 10;
    std::function<void()> again = [&] {
        if (++runs < wanted)
            m_dispatcher.deferEventEx("Unsettled", again);
    };
    m_dispatcher.deferEventEx("Unsettled", again);
    m_dispatcher.poll();
    EXPECT_EQ(runs, EventDispatcher::kMaxDeferRounds);
    m_dispatcher.poll();
    EXPECT_EQ(runs, 2 * EventDispatcher::kMaxDeferRounds);
    m_dispatcher.poll();
    EXPECT_EQ(runs, wanted);
    // The log's listener hears on the logic dispatcher.
    g_dispatcher.poll();
    // Removed before the assertion below, which may leave the test early: the listener refers to
    // warnings, a local that ends with the test.
    g_logger.setOnLog(nullptr);
    // One warning for the whole run of cut polls, naming the event.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("'Unsettled'"), std::string::npos) << warnings[0];

    // A chain that ends within the bound still runs in one poll.
    runs = 0;
    std::function<void()> shortChain = [&] {
        // 50 links, each one round. The bound therefore has to stay at 50 or more for this to
        // finish in one poll.
        if (++runs < 50)
            m_dispatcher.deferEvent(shortChain);
    };
    m_dispatcher.deferEvent(shortChain);
    m_dispatcher.poll();
    EXPECT_EQ(runs, 50u);
}
