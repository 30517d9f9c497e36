/*
 * Checks the application's startup and build queries and its texture and frame rate options, then
 * the frame counter and the worker pool. The frame counter tests run on a clock moved by hand: a
 * subclass records each requested sleep and moves the clock by it, so sleeps and rates are exact
 * numbers and nothing really waits. The pool tests use real threads and depend on futures, joins,
 * the pool's wait or its destruction to know when tasks are done.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/app/adaptative_frame_counter.h"
#include "core/app/application.h"
#include "core/app/logger.h"
#include "core/app/thread_pool.h"
#include "core/stdext/time.h"

namespace {

TEST(ApplicationTest, ThreadCountForHardwareThreads)
{
    // One thread less than the hardware has, held between 2 and 12: 4 gives 3, and 64 stops at 12.
    // Zero is a real input, since hardware_concurrency returns it when the count is unknown, and
    // taking one off must not wrap around.
    const std::pair<unsigned, unsigned> cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 3}, {13, 12}, {64, 12}};
    for (const auto& [hardware, workers] : cases)
        EXPECT_EQ(threadCountFor(hardware), workers) << hardware << " hardware threads";
    EXPECT_EQ(getThreadCount(), threadCountFor(std::thread::hardware_concurrency()));
}

TEST(ApplicationTest, StartupOptionsAreArgumentsAfterTheFirst)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string options;
    };
    // Each argument after the first is added with a blank in front, so a non-empty result starts
    // with one. Inner blanks are not quoted, so the string cannot be split back into its
    // arguments. An empty list has no first argument to skip.
    const Case cases[] = {
        {{"prog", "-a", "b"}, " -a b"},
        {{"prog", "with blank"}, " with blank"},
        {{"prog"}, ""},
        {{}, ""},
    };
    GraphicalApplication app;
    for (const auto& c : cases) {
        app.setStartupArgs(c.args);
        EXPECT_EQ(app.getStartupOptions(), c.options);
        EXPECT_EQ(app.getStartupArgs(), c.args);
    }
}

TEST(ApplicationTest, BuildInformation)
{
    // Fixed values: this passes on a Linux build alone, and a new version or revision has to be
    // entered here too.
    EXPECT_EQ(Application::getOs(), "linux");
    EXPECT_EQ(Application::getVersion(), "1.0.59");
    EXPECT_EQ(Application::getBuildRevision(), "0.938");
    const std::set<std::string> buildTypes = {"Debug", "Release", "RelWithDebInfo", "MinSizeRel"};
    EXPECT_TRUE(buildTypes.contains(Application::getBuildType())) << Application::getBuildType();
#if defined(__x86_64__)
    EXPECT_EQ(Application::getBuildArch(), "x64");
#endif
    // Single blanks, also for a one-digit day (which the compiler pads).
    const std::regex date(R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [1-9][0-9]? [0-9]{4})");
    EXPECT_TRUE(std::regex_match(Application::getBuildDate(), date)) << Application::getBuildDate();
    EXPECT_FALSE(Application::getBuildCompiler().empty());
    EXPECT_FALSE(Application::getBuildCommit().empty());
    EXPECT_FALSE(Application::isEncrypted());
}

// The game layer's side of texture loading, recording what it is told.
class TextureLoadingEvents : public ApplicationDrawEvents
{
public:
    explicit TextureLoadingEvents(bool protobuf, bool loadingAsync = false) :
        m_protobuf(protobuf), m_loadingAsync(loadingAsync)
    {
    }

    void preLoad() override {}
    void draw(DrawPoolType) override {}
    bool canDraw(DrawPoolType) const override { return false; }
    bool isLoadingAsyncTexture() override { return m_loadingAsync; }
    bool isUsingProtobuf() override { return m_protobuf; }
    // One entry per call, in order, so a test sees how often it was told as well as what.
    void onLoadingAsyncTextureChanged(bool loadingAsync) override { notified.push_back(loadingAsync); }
    void doMapScreenshot(std::string) override {}

    std::vector<bool> notified;

private:
    bool m_protobuf;
    bool m_loadingAsync;
};

TEST(ApplicationTest, LoadingAsyncTexture)
{
    struct Case
    {
        bool protobuf;
        bool requested;
        bool result;
    };
    const Case cases[] = {
        {false, false, false},
        {false, true, true},
        {true, false, true}, // always on for the protobuf form of the game data
        {true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "protobuf " << c.protobuf << ", requested " << c.requested);
        GraphicalApplication app;
        auto events = std::make_shared<TextureLoadingEvents>(c.protobuf);
        app.setDrawEvents(events);
        app.setLoadingAsyncTexture(c.requested);
        EXPECT_EQ(app.isLoadingAsyncTexture(), c.result);
        // Told once, with the effective value and not the requested one: protobuf with a request
        // of false notifies true. The braces make a vector holding that value; parentheses would
        // make it a length.
        EXPECT_EQ(events->notified, std::vector<bool>{c.result});
    }

    // Without draw events the value is stored as it is.
    GraphicalApplication app;
    app.setLoadingAsyncTexture(true);
    EXPECT_TRUE(app.isLoadingAsyncTexture());
    app.setLoadingAsyncTexture(false);
    EXPECT_FALSE(app.isLoadingAsyncTexture());

    // Off on the application's side, the game layer's own answer counts.
    app.setDrawEvents(std::make_shared<TextureLoadingEvents>(false, true));
    EXPECT_TRUE(app.isLoadingAsyncTexture());
}

TEST(ApplicationTest, FrameRateOptions)
{
    GraphicalApplication app;
    EXPECT_EQ(app.getTargetFps(), 60);
    EXPECT_EQ(app.getMaxFps(), 0);

    app.setTargetFps(60);
    EXPECT_EQ(app.getTargetFps(), 60);
    EXPECT_EQ(app.getGraphicsFrameCounter().getLimit(), 60);

    // The lower of the two rates wins, and 0 takes no part: target 60 with cap 30 gives 30.
    app.setMaxFps(30);
    EXPECT_EQ(app.getGraphicsFrameCounter().getLimit(), 30);
    app.resetTargetFps();
    EXPECT_EQ(app.getTargetFps(), 0);
    EXPECT_EQ(app.getGraphicsFrameCounter().getLimit(), 30); // the cap alone
    app.setMaxFps(0);
    EXPECT_EQ(app.getGraphicsFrameCounter().getLimit(), 0);    // no limit at all
    EXPECT_EQ(app.getProcessingFrameCounter().getLimit(), 60); // untouched

    // Both rate getters read the render loop's counter (which, without a
    // limit, never sleeps), not the logic loop's.
    stdext::ManualTimeSource clock(5'000'000);
    stdext::ScopedTimeSource useClock(clock);
    auto& graphics = app.getGraphicsFrameCounter();
    // init starts the measurement at the clock's time. One update at once and one a second later
    // are two frames over 1000 ms, a rate of 2. The rate is read after update returned true, which
    // tells that a new one was taken.
    graphics.init();
    graphics.update();
    clock.advanceMillis(1000);
    ASSERT_TRUE(graphics.update());
    EXPECT_EQ(app.getFps(), 2);
    EXPECT_EQ(app.getGraphicsFps(), 2);
    EXPECT_EQ(app.getProcessingFps(), 0);
}

// A frame counter that, instead of sleeping, records the requested sleep and
// moves the clock by it.
class SteppedFrameCounter : public AdaptativeFrameCounter
{
public:
    SteppedFrameCounter(stdext::ManualTimeSource& clock, uint16_t maxFps, uint16_t targetFps) :
        AdaptativeFrameCounter(maxFps, targetFps), m_clock(clock)
    {
    }

    std::vector<uint64_t> sleeps;

protected:
    // Moving the clock by exactly the requested time makes the sleep perfect, so the sleeps that
    // follow can be given as exact numbers. If the clock stood still, the schedule would run ahead
    // of it.
    void sleepMicros(uint64_t micros) override
    {
        sleeps.push_back(micros);
        m_clock.advance(int64_t(micros));
    }

private:
    stdext::ManualTimeSource& m_clock;
};

class FrameCounterTest : public ::testing::Test
{
protected:
    // Not zero, so that a schedule counted from zero would show.
    stdext::ManualTimeSource m_clock{7'000'000};
    // Declared after the clock it is given, so that it is destroyed before it.
    stdext::ScopedTimeSource m_useClock{m_clock};
};

TEST_F(FrameCounterTest, FirstFrameSleepsOneSlotOfTheLimit)
{
    struct Case
    {
        uint16_t targetFps;
        uint16_t maxFps;
        uint16_t limit;
        uint64_t firstSleep; // 1,000,000 / limit, rounded up
    };
    // The lower rate is the limit, whichever of the two it is. Rounding up shows in the sleeps:
    // 1,000,000 / 30 is 33,333.3 and gives 33,334; 1,000,000 / 144 is 6,944.4 and gives 6,945.
    const Case cases[] = {
        {60, 30, 30, 33334}, {30, 60, 30, 33334}, {0, 144, 144, 6945}, {60, 0, 60, 16667}, {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.targetFps << ", max " << c.maxFps);
        SteppedFrameCounter counter(m_clock, c.maxFps, c.targetFps);
        EXPECT_EQ(counter.getLimit(), c.limit);
        counter.init();
        for (int i = 0; i < 3; ++i)
            counter.update();
        if (c.limit == 0) {
            EXPECT_TRUE(counter.sleeps.empty()) << "slept without a limit";
        } else {
            ASSERT_EQ(counter.sleeps.size(), 3u);
            EXPECT_EQ(counter.sleeps[0], c.firstSleep);
        }
    }
}

TEST_F(FrameCounterTest, ChangeOfLimitRestartsScheduleFromTheCall)
{
    // A slot at 60 is 16,667 us, slept whole by the first update. 5,000 us later the unchanged
    // target leaves 16,667 - 5,000 = 11,667 to sleep. After another 5,000 us the cap of 30 changes
    // the limit, so a full slot of 33,334 starts at that call; the old schedule's 5,000 us are not
    // taken off.
    SteppedFrameCounter counter(m_clock, 0, 60);
    counter.init();
    counter.update();
    m_clock.advance(5000);
    // The same target again: the schedule goes on, the rest of the slot is slept.
    counter.setTargetFps(60);
    counter.update();
    m_clock.advance(5000);
    counter.setMaxFps(30);
    counter.update();
    EXPECT_EQ(counter.sleeps, (std::vector<uint64_t>{16667, 11667, 33334}));
}

TEST_F(FrameCounterTest, LateFrameDoesNotSleepAndNextSlotCountsFromIt)
{
    SteppedFrameCounter counter(m_clock, 0, 60);
    counter.init();
    counter.update();
    ASSERT_EQ(counter.sleeps.size(), 1u);

    // The next slot ended long before this update, so it returns without sleeping and the schedule
    // restarts from it. 1,000 us later 16,667 - 1,000 = 15,667 remain, and the update after that
    // sleeps a whole slot.
    m_clock.advance(50'000); // three slots late
    counter.update();
    EXPECT_EQ(counter.sleeps.size(), 1u) << "a late frame slept";

    m_clock.advance(1000);
    counter.update();
    counter.update();
    // No burst to catch up: one slot from the late call, then a full slot.
    ASSERT_EQ(counter.sleeps.size(), 3u);
    EXPECT_EQ(counter.sleeps[1], 15667u);
    EXPECT_EQ(counter.sleeps[2], 16667u);
}

TEST_F(FrameCounterTest, MeasuresRateRoundedHalfUp)
{
    struct Case
    {
        uint32_t frames; // the first at the start, the last at the end of the span
        int64_t spanMillis;
        uint16_t fps;
    };
    // Frames divided by seconds, to the nearest whole number: 3 / 2 = 1.5 gives 2, and so does 7 /
    // 3 = 2.33. A rate of 70,000 does not fit uint16_t and must stop at 65,535 instead of wrapping
    // to 4,464.
    const Case cases[] = {
        {3, 2000, 2}, // 1.5
        {7, 3000, 2}, // 2.33
        {60, 1000, 60},
        {70'000, 1000, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames over " << c.spanMillis << " ms");
        SteppedFrameCounter counter(m_clock, 0, 0);
        counter.init();
        // These frames fall on one instant, as without a limit no sleep moves the clock, so none
        // may report a new rate. Counting from 1 leaves the last frame for the update after the
        // span.
        for (uint32_t i = 1; i < c.frames; ++i)
            ASSERT_FALSE(counter.update());
        m_clock.advanceMillis(c.spanMillis);
        EXPECT_TRUE(counter.update());
        EXPECT_EQ(counter.getFps(), c.fps);
    }
}

TEST_F(FrameCounterTest, KeepsRateUntilASecondHasPassed)
{
    SteppedFrameCounter counter(m_clock, 0, 0);
    counter.init();
    counter.update();
    m_clock.advanceMillis(2000);
    ASSERT_TRUE(counter.update());
    ASSERT_EQ(counter.getFps(), 1);

    // The measurement restarted at its own time: 999 ms later is too early.
    for (int i = 0; i < 50; ++i)
        counter.update();
    // The call at 999 ms gives no new rate but still counts as a frame: the 50 calls, this one and
    // the one at 1,000 ms make 52 in one second.
    m_clock.advanceMillis(999);
    EXPECT_FALSE(counter.update());
    EXPECT_EQ(counter.getFps(), 1);

    m_clock.advanceMillis(1);
    EXPECT_TRUE(counter.update());
    EXPECT_EQ(counter.getFps(), 52);
}

// Detached work logs its failures: the logger must log on this thread.
class ThreadPoolTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(g_eventThreadId.load(), stdext::kNoThreadId); }
};

TEST_F(ThreadPoolTest, SubmitGivesResultOrException)
{
    ThreadPool pool(2);
    EXPECT_EQ(pool.getThreadCount(), 2u);

    auto value = pool.submit([] { return 42; });
    auto moveOnly = pool.submit([] { return std::make_unique<std::string>("owned"); });
    std::atomic<bool> ran{false};
    auto nothing = pool.submit([&] { ran = true; });
    // The return type is spelled out because a lambda that just throws would deduce void. The
    // exception travels in the future and comes out of get on the calling thread.
    auto failing = pool.submit([]() -> int { throw std::runtime_error("no result"); });
    auto onWorker = pool.submit([&pool] { return pool.isWorkerThread(); });

    EXPECT_EQ(value.get(), 42);
    EXPECT_EQ(*moveOnly.get(), "owned");
    nothing.get();
    EXPECT_TRUE(ran);
    try {
        failing.get();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no result");
    }
    EXPECT_TRUE(onWorker.get());
    EXPECT_FALSE(pool.isWorkerThread());
}

TEST_F(ThreadPoolTest, DetachedFailureIsLoggedAndPoolGoesOn)
{
    struct Case
    {
        const char* name;
        std::function<void()> task;
        std::string logged;
    };
    // 17 is not a std::exception and has no text to log, so it needs a catch of its own; an
    // exception that left the worker's thread function would end the program.
    const Case cases[] = {
        {"std::exception", [] { throw std::runtime_error("detached boom"); }, "detached boom"},
        {"anything else", [] { throw 17; }, "unknown exception"},
    };
    // With a single worker, the submit at the end of each round can finish only if that worker
    // outlived the throw.
    ThreadPool pool(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pool.detach(c.task);
        pool.wait();
        const auto history = g_logger.getHistory();
        ASSERT_FALSE(history.empty());
        EXPECT_EQ(history.back().level, Fw::LogError);
        EXPECT_NE(history.back().message.find(c.logged), std::string::npos) << history.back().message;
        EXPECT_EQ(pool.submit([] { return 7; }).get(), 7);
    }
}

TEST_F(ThreadPoolTest, WaitCoversTasksQueuedByTasks)
{
    ThreadPool pool(3);
    std::atomic<int> done{0};
    // Each task queues the next before it ends: a chain of 200, three chains.
    std::function<void(int)> link = [&](int left) {
        // The next link is queued before this one ends, so the pool has unfinished work until the
        // chain's last link. left is captured by value because the parameter is gone once this
        // call returns.
        if (left > 1)
            pool.detach([&, left] { link(left - 1); });
        ++done;
    };
    for (int chain = 0; chain < 3; ++chain)
        pool.detach([&] { link(200); });
    // A wait that returned at the first empty queue could see fewer than 3 * 200 = 600 runs. It
    // must also come before the test ends: the tasks refer to link and done, which are destroyed
    // before the pool.
    pool.wait();
    EXPECT_EQ(done, 600);
}

TEST_F(ThreadPoolTest, DestructionRunsQueuedTasksFirst)
{
    std::atomic<int> done{0};
    std::promise<void> open;
    {
        ThreadPool pool(1);
        auto gate = open.get_future().share();
        // Holds the single worker, so the 500 tasks behind it are still queued when done is read
        // as 0.
        pool.detach([gate] { gate.wait(); });
        for (int i = 0; i < 500; ++i)
            pool.detach([&] { ++done; });
        EXPECT_EQ(done, 0);
        // Must come before the block ends: the pool's destructor waits for a worker that would
        // otherwise never leave the gate.
        open.set_value();
    }
    EXPECT_EQ(done, 500);
}

TEST_F(ThreadPoolTest, ConcurrentProducersAllComplete)
{
    constexpr int kProducers = 8;
    constexpr int kTasksEach = 500;
    ThreadPool pool(4);
    std::atomic<int> detachedRuns{0};
    // Sized before the threads start, so it is not reallocated under them. Each producer adds to
    // its own element, which is read after the join.
    std::vector<long> sums(kProducers, 0);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            std::vector<std::future<int>> futures;
            for (int i = 0; i < kTasksEach; ++i) {
                futures.push_back(pool.submit([i] { return i; }));
                pool.detach([&] { ++detachedRuns; });
            }
            for (auto& future : futures)
                sums[p] += future.get();
        });
    }
    for (auto& producer : producers)
        producer.join();
    // The futures cover the submitted tasks alone. The detached ones are known to be done after
    // wait, called once no producer can add more.
    pool.wait();

    // The results 0 to 499 add up to 500 * 499 / 2 = 124,750; a lost or repeated result changes
    // the sum.
    for (int p = 0; p < kProducers; ++p)
        EXPECT_EQ(sums[p], long(kTasksEach) * (kTasksEach - 1) / 2) << "producer " << p;
    EXPECT_EQ(detachedRuns, kProducers * kTasksEach);
}

} // namespace
