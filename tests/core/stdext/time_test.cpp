/*
 * Exercises the time functions, the cached clock and timer, the random helpers, thread ids and the
 * spin lock through their public calls. Time tests mostly install a ManualTimeSource through a
 * ScopedTimeSource, move it by hand, call g_clock.update() and then compare exact values, because
 * cached readings change only on an update. The shared state is g_clock, the installed time source
 * and each thread's random generator, so sources are scoped and tests that reseed do so on a
 * throwaway thread. Concurrency tests line threads up on a latch or barrier, let each write its
 * own slot, and read the results after joining.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <functional>
#include <latch>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#include <signal.h>

#include "core/base/clock.h"
#include "core/base/spin_lock.h"
#include "core/base/timer.h"
#include "core/stdext/random.h"
#include "core/stdext/thread.h"
#include "core/stdext/time.h"

using namespace std::chrono_literals;

namespace {

// The absolute bands in the random_bool frequency test assume exactly this many draws, so changing
// it means recomputing them.
constexpr int kDraws = 10'000;

// Runs fn on a new thread and waits for it: a fresh thread has fresh
// thread-local random state, and reseeding it leaves the caller's alone.
void runOnFreshThread(const std::function<void()>& fn)
{
    std::thread thread(fn);
    thread.join();
}

// Global because a signal handler receives no context pointer, and atomic because the handler runs
// on the sleeping thread while the test body resets and reads the count.
std::atomic<int> g_signalsHandled{0};

extern "C" void countSignal(int)
{
    g_signalsHandled.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// ---------------------------------------------------------------------------
// Time since start, wall time and sleeping

TEST(TimeSource, RealSourceNeverGoesBackwards)
{
    // Requires that no earlier test left a source installed; otherwise the loop would not be
    // reading real time.
    ASSERT_EQ(stdext::timeSource(), nullptr);
    int64_t lastMicros = stdext::micros();
    int64_t lastMillis = stdext::millis();
    EXPECT_GE(lastMicros, 0);
    for (int i = 0; i < 100'000; ++i) {
        const int64_t micros = stdext::micros();
        // lastMillis was seeded from stdext::millis() but is compared with g_clock.realMillis(),
        // so the first pass also checks that both count from the same start.
        const int64_t millis = g_clock.realMillis();
        ASSERT_GE(micros, lastMicros) << "read " << i;
        ASSERT_GE(millis, lastMillis) << "read " << i;
        lastMicros = micros;
        lastMillis = millis;
    }
}

TEST(TimeSource, ManualSourceDrivesTimeSinceStart)
{
    struct Case
    {
        int64_t micros;
        int64_t millis;
    };
    // Milliseconds are the microseconds divided by 1,000 and rounded down: 999 gives 0 and
    // 2,500,999 gives 2,500.
    const Case cases[] = {
        {0, 0},
        {999, 0},
        {1'000, 1},
        {2'500'999, 2'500},
        {5'000'000'000'123, 5'000'000'000}, // beyond 32 bits of milliseconds
    };
    // Declared before the scope so that it is destroyed after it; the other way round, the
    // installed pointer would briefly refer to a dead source.
    stdext::ManualTimeSource source;
    stdext::ScopedTimeSource scope(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.micros);
        source.set(c.micros);
        EXPECT_EQ(stdext::micros(), c.micros);
        EXPECT_EQ(stdext::millis(), c.millis);
        EXPECT_EQ(g_clock.realMicros(), c.micros);
        EXPECT_EQ(g_clock.realMillis(), c.millis);
    }
}

TEST(TimeSource, ScopedSourcesRestoreTheOneBefore)
{
    ASSERT_EQ(stdext::timeSource(), nullptr);
    stdext::ManualTimeSource outer(7'000);
    stdext::ManualTimeSource inner(42'000);
    {
        stdext::ScopedTimeSource outerScope(outer);
        {
            stdext::ScopedTimeSource innerScope(inner);
            EXPECT_EQ(stdext::millis(), 42);
        }
        // Compares the address as well as the reading, so putting back a different source that
        // happens to show the same time would still fail.
        EXPECT_EQ(stdext::timeSource(), &outer);
        EXPECT_EQ(stdext::millis(), 7);
    }
    EXPECT_EQ(stdext::timeSource(), nullptr);
}

TEST(TimeWallClock, ReadsSecondsSinceTheEpoch)
{
    const auto epochSeconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // Brackets the call between two system_clock reads, so the check holds however long the thread
    // is paused between them.
    const int64_t before = epochSeconds();
    const int64_t now = stdext::time();
    const int64_t after = epochSeconds();
    // One second of slack: the two clocks may tick over at slightly different moments.
    EXPECT_GE(now, before - 1);
    EXPECT_LE(now, after + 1);
}

// A manual source leaves dates to the wall clock until it is given one; the
// date then moves with the source's time, in whole seconds (rounded down,
// also before the epoch), and ends with the source.
TEST(TimeWallClock, ManualSourceSetsTheCalendarOnceGivenADate)
{
    const int64_t wallBefore = int64_t(std::time(nullptr));
    stdext::ManualTimeSource clock(5'000'000);
    {
        stdext::ScopedTimeSource scope(clock);
        // The source stands at five seconds, so a date wrongly derived from it would fall far
        // below wallBefore.
        EXPECT_GE(stdext::time(), wallBefore - 1) << "no date set: the wall clock";
        clock.setCalendarSeconds(1'700'000'000);
        EXPECT_EQ(stdext::time(), 1'700'000'000);
        // One microsecond short of a full second must not change the date; the single microsecond
        // added next completes it.
        clock.advance(999'999);
        EXPECT_EQ(stdext::time(), 1'700'000'000);
        clock.advance(1);
        EXPECT_EQ(stdext::time(), 1'700'000'001);
        // Setting the date again anchors it to the source's current time. Half a second later the
        // date is -1.5, which rounds down to -2; going back a whole second gives -2.5, which
        // rounds down to -3. Truncating towards zero would give -1 and -2 instead.
        clock.setCalendarSeconds(-2);
        clock.advance(500'000);
        EXPECT_EQ(stdext::time(), -2);
        clock.advance(-1'000'000);
        EXPECT_EQ(stdext::time(), -3);
    }
    EXPECT_GE(stdext::time(), wallBefore) << "the wall clock again once the source is gone";
}

TEST(TimeSleep, ZeroAndHugeValuesReturnAtOnce)
{
    // A broken implementation would sleep for ages here; the test timeout catches it.
    const uint64_t values[] = {0, uint64_t(1) << 63, (uint64_t(1) << 63) + 12'345, UINT64_MAX};
    // Apart from zero, each value has its top bit set, so it does not fit a signed 64-bit count
    // and would turn negative if converted to one.
    for (const uint64_t value : values) {
        SCOPED_TRACE(value);
        stdext::millisleep(value);
        stdext::microsleep(value);
    }
}

TEST(TimeSleep, SleepsAtLeastTheRequestedTime)
{
    // Both functions share one signature, so a plain function pointer lets one loop run them all.
    // The amount is in the function's own unit, while atLeast is a duration: 1,020 ms and
    // 1,020,000 us both mean one second plus 20 ms.
    struct Case
    {
        const char* name;
        void (*sleep)(uint64_t);
        uint64_t amount;
        std::chrono::microseconds atLeast;
    };
    // The longer cases cross a whole second, so the split into seconds and
    // nanoseconds is exercised.
    const Case cases[] = {
        {"millisleep(30)", stdext::millisleep, 30, 30ms},
        {"microsleep(30000)", stdext::microsleep, 30'000, 30ms},
        {"millisleep(1020)", stdext::millisleep, 1'020, 1'020ms},
        {"microsleep(1020000)", stdext::microsleep, 1'020'000, 1'020ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Uses the steady clock so that a wall-clock adjustment cannot distort the measurement.
        // Only a lower bound is checked, since the scheduler may wake the thread arbitrarily late.
        const auto begin = std::chrono::steady_clock::now();
        c.sleep(c.amount);
        EXPECT_GE(std::chrono::steady_clock::now() - begin, c.atLeast);
    }
}

TEST(TimeSleep, ResumesAfterASignal)
{
    // No SA_RESTART: each signal interrupts the sleep with EINTR.
    struct sigaction action = {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    struct sigaction previous = {};
    // Keeps the earlier disposition so it can be put back at the end of the test.
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    g_signalsHandled = 0;

    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    // Needs no atomic: the sleeper writes it once, and the test body reads it only after join().
    std::chrono::steady_clock::duration elapsed{};
    std::thread sleeper([&] {
        started = true;
        const auto begin = std::chrono::steady_clock::now();
        stdext::millisleep(200);
        elapsed = std::chrono::steady_clock::now() - begin;
        done = true;
    });
    // Waits until the sleeper's body is running, so the signals arrive around its sleep and not
    // before it has begun.
    while (!started)
        std::this_thread::yield();
    // Sends a signal about every 10 ms, so roughly twenty land during a 200 ms sleep. A sleep that
    // gave up at the first EINTR would end far too early. The handle stays valid even if the
    // sleeper finishes between the check and the call, because it has not been joined yet.
    while (!done) {
        pthread_kill(sleeper.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(10ms);
    }
    sleeper.join();
    // Restored only after the join, when no more signals can be sent; the default action of
    // SIGUSR1 would end the process.
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_GE(elapsed, 200ms) << g_signalsHandled << " signals handled";
}

// ---------------------------------------------------------------------------
// Clock

TEST(Clock, ReadsZeroBeforeTheFirstUpdate)
{
    // Uses a clock of its own because other tests have already updated g_clock.
    const Clock clock;
    EXPECT_EQ(clock.micros(), 0);
    EXPECT_EQ(clock.millis(), 0);
    EXPECT_EQ(clock.seconds(), 0.0f);
}

TEST(Clock, UpdateSplitsOneSample)
{
    struct Case
    {
        int64_t micros;
        int64_t millis;
        double seconds;
    };
    const Case cases[] = {
        {0, 0, 0.0},
        {999, 0, 0.000999},
        {1'000, 1, 0.001},
        {2'500'999, 2'500, 2.500999},
        {5'000'000'000'123, 5'000'000'000, 5'000'000.000123},
    };
    stdext::ManualTimeSource source;
    stdext::ScopedTimeSource scope(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.micros);
        source.set(c.micros);
        g_clock.update();
        EXPECT_EQ(g_clock.micros(), c.micros);
        EXPECT_EQ(g_clock.millis(), c.millis);
        // Floats near 5,000,000 are 0.5 apart, so the last row cannot keep its 123 microseconds.
        // Rounding the expected value to float as well, with the macro's few-ULP tolerance, makes
        // the comparison meaningful.
        EXPECT_FLOAT_EQ(g_clock.seconds(), float(c.seconds));
    }
}

TEST(Clock, CachedValuesHoldUntilTheNextUpdate)
{
    stdext::ManualTimeSource source(1'000);
    stdext::ScopedTimeSource scope(source);
    g_clock.update();

    // The source moves from 1,000 to 6,000 microseconds. The cached readings must stay at the old
    // sample while realMicros() and realMillis() follow the source at once.
    source.advanceMillis(5);
    EXPECT_EQ(g_clock.micros(), 1'000);
    EXPECT_EQ(g_clock.millis(), 1);
    EXPECT_FLOAT_EQ(g_clock.seconds(), 0.001f);
    EXPECT_EQ(g_clock.realMicros(), 6'000);
    EXPECT_EQ(g_clock.realMillis(), 6);

    g_clock.update();
    EXPECT_EQ(g_clock.micros(), 6'000);
    EXPECT_EQ(g_clock.millis(), 6);
}

TEST(ClockConcurrency, ReadersOnOtherThreadsSeeEachFieldMoveForward)
{
    stdext::ManualTimeSource source;
    stdext::ScopedTimeSource scope(source);
    // Pulls g_clock back to zero before any reader starts, since an earlier test may have left it
    // at a later time and the drop would count as a regression.
    g_clock.update();

    constexpr int kUpdates = 20'000;
    constexpr int kReaders = 3;
    std::atomic<bool> stop{false};
    // The extra count is for the test body, so updates begin only once all the readers are ready
    // to poll.
    std::latch ready(kReaders + 1);
    std::vector<std::thread> readers;
    std::vector<int> regressions(kReaders, 0);
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            int64_t lastMicros = 0;
            int64_t lastMillis = 0;
            float lastSeconds = 0.0f;
            ready.arrive_and_wait();
            while (!stop.load()) {
                const int64_t micros = g_clock.micros();
                const int64_t millis = g_clock.millis();
                const float seconds = g_clock.seconds();
                // Each field is compared only with its own previous value. The three reads are
                // separate and may straddle an update, so nothing is required of how they relate
                // to one another.
                if (micros < lastMicros || millis < lastMillis || seconds < lastSeconds)
                    ++regressions[r];
                lastMicros = micros;
                lastMillis = millis;
                lastSeconds = seconds;
            }
        });
    }
    ready.arrive_and_wait();
    for (int i = 1; i <= kUpdates; ++i) {
        // Steps of 1,500 microseconds make the millisecond value advance unevenly: 1, 3, 4, 6 and
        // so on. The last step leaves the clock at 30,000,000 microseconds.
        source.set(int64_t(i) * 1'500);
        g_clock.update();
    }
    stop = true;
    for (std::thread& reader : readers)
        reader.join();

    EXPECT_EQ(regressions, std::vector<int>(kReaders, 0));
    EXPECT_EQ(g_clock.micros(), int64_t(kUpdates) * 1'500);
}

// ---------------------------------------------------------------------------
// Timer

TEST(Timer, MeasuresFromTheCachedClockOnly)
{
    stdext::ManualTimeSource source(0);
    stdext::ScopedTimeSource scope(source);
    // Must come before the timer is built, because the timer takes its start from the cached clock
    // and not from the source.
    g_clock.update();

    const Timer timer;
    EXPECT_EQ(timer.startTicks(), 0);
    EXPECT_EQ(timer.ticksElapsed(), 0);

    source.advanceMillis(750);
    EXPECT_EQ(timer.ticksElapsed(), 0) << "moved without a clock update";

    g_clock.update();
    EXPECT_EQ(timer.ticksElapsed(), 750);

    // Brings the source to 750,499 microseconds, which still rounds down to 750 ms.
    source.advance(499); // less than a millisecond more
    g_clock.update();
    EXPECT_EQ(timer.ticksElapsed(), 750);
}

TEST(Timer, RestartShiftMakesTheTimerOlder)
{
    // The clock sits beyond 32 bits of milliseconds, so narrowing anywhere shows.
    stdext::ManualTimeSource source(int64_t(10'000'000'000) * 1'000);
    stdext::ScopedTimeSource scope(source);
    g_clock.update();

    const int shifts[] = {0, 1'000, -500, INT_MAX, INT_MIN};
    Timer timer;
    for (const int shift : shifts) {
        SCOPED_TRACE(shift);
        timer.restart(shift);
        // A positive shift moves the start into the past and a negative one into the future.
        // INT_MIN gives a start of 12,147,483,648 and a negative elapsed time; the shift is
        // widened first because negating INT_MIN as an int would overflow.
        EXPECT_EQ(timer.startTicks(), 10'000'000'000 - int64_t(shift));
        EXPECT_EQ(timer.ticksElapsed(), int64_t(shift));
    }

    // The shift and later clock movement add up: 1,000 ms of head start plus 250 ms gives 1,250.
    timer.restart(1'000);
    source.advanceMillis(250);
    g_clock.update();
    EXPECT_EQ(timer.ticksElapsed(), 1'250);
}

// ---------------------------------------------------------------------------
// Random numbers

TEST(RandomRange, IntegersCoverBothBoundsInEitherOrder)
{
    struct Case
    {
        int a;
        int b;
        int lo;
        int hi;
    };
    const Case cases[] = {
        {1, 5, 1, 5},
        {5, 1, 1, 5},
        {-2, 2, -2, 2},
        {3, 3, 3, 3},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {INT_MIN, INT_MIN + 1, INT_MIN, INT_MIN + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "random_range(" << c.a << ", " << c.b << ")");
        std::set<int> seen;
        for (int i = 0; i < kDraws; ++i) {
            const int value = stdext::random_range(c.a, c.b);
            ASSERT_GE(value, c.lo);
            ASSERT_LE(value, c.hi);
            seen.insert(value);
        }
        // The draws are already known to lie within the bounds, so a set as large as the range
        // proves that each value came up, both ends included. For 1 to 5 that is 5 distinct
        // values, and missing one in this many draws is practically impossible.
        EXPECT_EQ(seen.size(), size_t(int64_t(c.hi) - c.lo + 1)) << "not every value came up";
    }
}

TEST(RandomRange, IntegersOverTheWholeIntRange)
{
    // The width of this range does not fit in an int, so a plain subtraction of the bounds would
    // overflow. A thousand draws all falling on one side of zero is too unlikely to cause a false
    // failure.
    for (const auto& [a, b] : {std::pair{INT_MIN, INT_MAX}, std::pair{INT_MAX, INT_MIN}}) {
        SCOPED_TRACE(a);
        bool negative = false;
        bool positive = false;
        for (int i = 0; i < 1'000; ++i) {
            const int value = stdext::random_range(a, b);
            negative |= value < 0;
            positive |= value > 0;
        }
        EXPECT_TRUE(negative);
        EXPECT_TRUE(positive);
    }
}

TEST(RandomRange, FloatsStayBelowTheLargerBound)
{
    struct Case
    {
        float a;
        float b;
        float lo;
        float hi;
    };
    const Case cases[] = {
        {1.0f, 3.0f, 1.0f, 3.0f},
        {3.0f, 1.0f, 1.0f, 3.0f},
        {-1.0f, 1.0f, -1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "random_range(" << c.a << "f, " << c.b << "f)");
        // For 1 to 3 a quarter is 0.5, so some draw must fall below 1.5 and some at or above 2.5.
        // This catches a generator that stays in range but uses only part of it.
        const float quarter = (c.hi - c.lo) / 4;
        bool lowQuarter = false;
        bool highQuarter = false;
        double sum = 0;
        for (int i = 0; i < kDraws; ++i) {
            const float value = stdext::random_range(c.a, c.b);
            ASSERT_GE(value, c.lo);
            ASSERT_LT(value, c.hi);
            lowQuarter |= value < c.lo + quarter;
            highQuarter |= value >= c.hi - quarter;
            sum += value;
        }
        EXPECT_TRUE(lowQuarter);
        EXPECT_TRUE(highQuarter);
        // For 1 to 3 this allows a mean of 2 give or take 0.2. The mean of 10,000 uniform draws
        // varies by only about 0.006, so chance alone will not fail it.
        EXPECT_NEAR(sum / kDraws, (double(c.lo) + c.hi) / 2, double(c.hi - c.lo) / 10);
    }
}

// Equal bounds are the exception to the rule that the upper bound is left out, since otherwise no
// value could be returned.
TEST(RandomRange, FloatEqualBoundsGiveThatValue)
{
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(stdext::random_range(2.0f, 2.0f), 2.0f);
        ASSERT_EQ(stdext::random_range(-0.5f, -0.5f), -0.5f);
    }
}

TEST(RandomRange, FloatTopDrawDoesNotReachTheLargerBound)
{
    // With the standard engine's default seed, output number 5,754,193 is
    // 4,294,966,964: as a unit float that is 0.99999994f, and 1 + 2 * 0.99999994f
    // rounds to 3.0f.
    runOnFreshThread([] {
        stdext::random_gen().seed(std::mt19937::default_seed);
        // Skips the outputs before the wanted one, counting from zero, so the next draw uses it.
        stdext::random_gen().discard(5'754'193);
        const float value = stdext::random_range(1.0f, 3.0f);
        EXPECT_LT(value, 3.0f);
        // Only two floats fit between this limit and 3, so the check also confirms that the draw
        // really came from that top output.
        EXPECT_GE(value, 2.9999995f);
    });
}

TEST(RandomRange, FloatsAcrossTheWholeFloatRangeStayFinite)
{
    bool negative = false;
    bool positive = false;
    for (int i = 0; i < 1'000; ++i) {
        // The width of this range is twice FLT_MAX, which is infinite in float arithmetic.
        const float value = stdext::random_range(-FLT_MAX, FLT_MAX);
        ASSERT_GE(value, -FLT_MAX);
        ASSERT_LT(value, FLT_MAX);
        negative |= value < 0;
        positive |= value > 0;
    }
    EXPECT_TRUE(negative);
    EXPECT_TRUE(positive);
}

TEST(RandomBool, CertainAndImpossibleProbabilities)
{
    for (int i = 0; i < kDraws; ++i) {
        ASSERT_FALSE(stdext::random_bool(0.0));
        ASSERT_TRUE(stdext::random_bool(1.0));
    }
}

TEST(RandomBool, FrequencyFollowsTheProbability)
{
    // Bands of more than ten standard deviations.
    struct Case
    {
        double p;
        int atLeast;
        int atMost;
    };
    // With 10,000 draws the standard deviations are about 50, 43 and 3.2 around means of 5,000,
    // 2,500 and 10. The last row's lower limit of 0 is always met, so only its upper limit tests
    // anything.
    const Case cases[] = {{0.5, 4'300, 5'700}, {0.25, 2'000, 3'000}, {0.001, 0, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        int trues = 0;
        for (int i = 0; i < kDraws; ++i)
            trues += stdext::random_bool(c.p);
        EXPECT_GE(trues, c.atLeast);
        EXPECT_LE(trues, c.atMost);
    }
}

TEST(RandomBool, RejectsProbabilitiesOutside0To1)
{
    // The values just outside the range show that the check is exact: -DBL_MIN is barely below
    // zero and must still be refused.
    const double probabilities[] = {1.5, -0.1, 1.0000001, -DBL_MIN};
    for (const double p : probabilities) {
        SCOPED_TRACE(p);
        try {
            stdext::random_bool(p);
            // Reached only if the call returned. An exception of another type is not caught here
            // and fails the test through the framework.
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Probability must be between 0 and 1");
        }
    }
}

TEST(RandomNormal, ClustersAroundTheMiddleInEitherOrder)
{
    for (const auto& [a, b] : {std::pair{0, 100}, std::pair{100, 0}}) {
        SCOPED_TRACE(testing::Message() << "normal_random(" << a << ", " << b << ")");
        double sum = 0;
        int nearMiddle = 0;
        for (int i = 0; i < kDraws; ++i) {
            const int value = stdext::normal_random(a, b);
            ASSERT_GE(value, 0);
            ASSERT_LE(value, 100);
            sum += value;
            nearMiddle += value >= 25 && value <= 75;
        }
        // With a spread of about 25, the mean of 10,000 draws varies by about 0.25, so a tolerance
        // of 5 leaves ample room.
        EXPECT_NEAR(sum / kDraws, 50.0, 5.0);
        // About 70% lie within one standard deviation (25) of the middle.
        EXPECT_GT(nearMiddle, kDraws * 6 / 10);
    }
}

TEST(RandomNormal, EqualBoundsGiveThatValue)
{
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(stdext::normal_random(7, 7), 7);
        ASSERT_EQ(stdext::normal_random(-3, -3), -3);
    }
}

TEST(RandomNormal, WideBoundsStayInRange)
{
    struct Case
    {
        int a;
        int b;
    };
    // The first two pairs span more than an int can hold, so scaling has to be done in a wider
    // type. The other two put one end at an extreme of int.
    const Case cases[] = {{INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {0, INT_MAX}, {INT_MIN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "normal_random(" << c.a << ", " << c.b << ")");
        const int lo = std::min(c.a, c.b);
        const int hi = std::max(c.a, c.b);
        for (int i = 0; i < kDraws; ++i) {
            const int value = stdext::normal_random(c.a, c.b);
            ASSERT_GE(value, lo);
            ASSERT_LE(value, hi);
        }
    }
}

TEST(RandomNormal, DrawOfExactlyOneStaysWithinTheBounds)
{
    // Seeded like this, a fresh thread's third clustered draw is exactly 1.0f,
    // which scaled to 0..INT_MAX in float gives 2^31.
    runOnFreshThread([] {
        stdext::random_gen().seed(176'161);
        for (int i = 0; i < 8; ++i) {
            const int value = stdext::normal_random(0, INT_MAX);
            // An int cannot exceed INT_MAX, so only the lower bound needs checking. On x86,
            // converting a float of 2^31 to int yields INT_MIN, which this catches.
            EXPECT_GE(value, 0) << "draw " << i;
        }
    });
}

TEST(RandomGenerator, EachThreadHasItsOwnGenerator)
{
    std::mt19937* const mine = &stdext::random_gen();
    EXPECT_EQ(&stdext::random_gen(), mine);

    // Two fresh threads are seeded independently: their first draws differ.
    std::mt19937* others[2] = {};
    std::vector<uint32_t> firstDraws[2];
    std::latch bothStarted(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            // Both alive at once, so one cannot reuse the other's thread-local storage.
            bothStarted.arrive_and_wait();
            // The addresses are only compared after the join, never dereferenced, because each
            // generator ends with its thread.
            others[t] = &stdext::random_gen();
            for (int i = 0; i < 8; ++i)
                firstDraws[t].push_back(stdext::random_gen()());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_NE(others[0], mine);
    EXPECT_NE(others[1], mine);
    EXPECT_NE(others[0], others[1]);
    EXPECT_NE(firstDraws[0], firstDraws[1]);
}

TEST(RandomGenerator, AllFunctionsDrawFromTheThreadGenerator)
{
    // Mixes three kinds of draw, 150 values in all, so one that used another source of randomness
    // or kept state outside the engine would spoil the replay. A double holds each int, float and
    // bool exactly.
    const auto drawAll = [] {
        std::vector<double> values;
        for (int i = 0; i < 50; ++i) {
            values.push_back(stdext::random_range(0, 1'000'000));
            values.push_back(stdext::random_range(0.0f, 1.0f));
            values.push_back(stdext::random_bool(0.5));
        }
        return values;
    };
    runOnFreshThread([&] {
        stdext::random_gen().seed(99);
        const std::vector<double> first = drawAll();
        stdext::random_gen().seed(99);
        EXPECT_EQ(drawAll(), first);
        stdext::random_gen().seed(100);
        EXPECT_NE(drawAll(), first);
    });
}

TEST(RandomConcurrency, ThreadsDrawAtTheSameTime)
{
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    // One int per thread keeps the writes in separate memory locations; a vector<bool> would pack
    // neighbouring flags together and make them race.
    std::vector<int> outOfRange(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < 2'000; ++i) {
                const int integer = stdext::random_range(10, 20);
                const float real = stdext::random_range(-1.0f, 1.0f);
                const int clustered = stdext::normal_random(0, 10);
                stdext::random_bool(0.5);
                outOfRange[t] +=
                    integer < 10 || integer > 20 || real < -1.0f || real >= 1.0f || clustered < 0 || clustered > 10;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(outOfRange, std::vector<int>(kThreads, 0));
}

// ---------------------------------------------------------------------------
// Thread ids

TEST(ThreadId, MainThreadHoldsZero)
{
    // The test body runs on the main thread, which took its id before main().
    EXPECT_EQ(stdext::getThreadId(), stdext::ThreadId(0));
    EXPECT_EQ(stdext::getThreadId(), stdext::ThreadId(0));
}

TEST(ThreadId, ThreadsStartedTogetherGetDistinctStableIds)
{
    constexpr int kThreads = 32;
    std::latch start(kThreads);
    // Starting from kNoThreadId means a slot that was never filled is caught by the check below.
    std::vector<stdext::ThreadId> ids(kThreads, stdext::kNoThreadId);
    std::vector<int> unstable(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            ids[t] = stdext::getThreadId();
            for (int i = 0; i < 100; ++i)
                unstable[t] += stdext::getThreadId() != ids[t];
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(unstable, std::vector<int>(kThreads, 0));
    const std::set<stdext::ThreadId> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), size_t(kThreads));
    EXPECT_EQ(distinct.count(stdext::kNoThreadId), 0u);
    // The main thread is still alive, so its id must not have been given to any of the others.
    EXPECT_EQ(distinct.count(stdext::getThreadId()), 0u);
}

TEST(ThreadId, ManyShortLivedThreadsNeverShareAnId)
{
    // More threads than a 16-bit id could tell apart. Small stacks keep
    // starting this many threads affordable.
    constexpr int kTotal = 66'000;
    constexpr int kBatch = 100;
    std::vector<stdext::ThreadId> ids(kTotal, stdext::kNoThreadId);
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    // Captures nothing, so it converts to the plain function pointer that pthread_create expects;
    // the slot address is passed as the argument instead.
    const auto storeId = [](void* slot) -> void* {
        *static_cast<stdext::ThreadId*>(slot) = stdext::getThreadId();
        return nullptr;
    };
    pthread_t batch[kBatch];
    for (int first = 0; first < kTotal; first += kBatch) {
        for (int i = 0; i < kBatch; ++i)
            ASSERT_EQ(pthread_create(&batch[i], &attributes, storeId, &ids[first + i]), 0);
        // Joining each batch before starting the next limits the stacks in use to 100 of 256 KiB,
        // about 25 MiB. It also means earlier threads have ended, so an id recycled after a
        // thread's exit would show up as a duplicate.
        for (int i = 0; i < kBatch; ++i)
            ASSERT_EQ(pthread_join(batch[i], nullptr), 0);
    }
    pthread_attr_destroy(&attributes);
    // Safe to grow only now: the threads hold pointers into this vector, and push_back may move
    // its storage.
    ids.push_back(stdext::getThreadId()); // the main thread's too

    // Sorting puts equal ids side by side, so one pass over neighbours finds any duplicate.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an id was handed out twice";
    EXPECT_NE(ids.back(), stdext::kNoThreadId);
}

// ---------------------------------------------------------------------------
// Spin lock

TEST(SpinLock, KeepsAPlainCounterExactUnderContention)
{
    constexpr int kThreads = 8;
    constexpr int kIncrements = 20'000;
    SpinLock lock;
    int64_t counter = 0; // deliberately not atomic
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < kIncrements; ++i) {
                // Alternates between lock_guard and direct calls so that both ways of taking the
                // lock compete with each other.
                if (i % 2 == 0) {
                    std::lock_guard<SpinLock> guard(lock);
                    ++counter;
                } else {
                    lock.lock();
                    ++counter;
                    lock.unlock();
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, int64_t(kThreads) * kIncrements);
}

TEST(SpinLock, TryLockFailsWhileHeld)
{
    SpinLock lock;
    ASSERT_TRUE(lock.try_lock());
    EXPECT_FALSE(lock.try_lock()) << "not re-entrant";

    // Starts as the wrong answer, so the check below passes only if the other thread really tried
    // and was refused.
    bool otherThreadGotIt = true;
    runOnFreshThread([&] { otherThreadGotIt = lock.try_lock(); });
    EXPECT_FALSE(otherThreadGotIt);

    lock.unlock();
    runOnFreshThread([&] {
        otherThreadGotIt = lock.try_lock();
        // Released on the thread that took it, leaving the lock free for the next step.
        if (otherThreadGotIt)
            lock.unlock();
    });
    EXPECT_TRUE(otherThreadGotIt);

    {
        std::lock_guard<SpinLock> guard(lock);
        EXPECT_FALSE(lock.try_lock());
    }
    // Succeeds only if the guard released the lock at the end of its scope.
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(SpinLock, TryLockAndLockTogetherExcludeEachOther)
{
    // Half the threads only try; the count of successful entries must match the
    // counter, which only holders touch.
    constexpr int kThreads = 6;
    constexpr int kAttempts = 20'000;
    SpinLock lock;
    int64_t counter = 0;
    std::atomic<int64_t> entries{0};
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kAttempts; ++i) {
                if (t % 2 == 0) {
                    lock.lock();
                } else if (!lock.try_lock()) {
                    // A failed try does not own the lock, so it must skip both the increment and
                    // the unlock.
                    continue;
                }
                // If two threads were ever inside together, these plain increments could be lost
                // while the atomic entries count stayed exact, leaving the two totals unequal.
                ++counter;
                entries.fetch_add(1, std::memory_order_relaxed);
                lock.unlock();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, entries.load());
    // Threads 0, 2 and 4 take the lock on each attempt, which guarantees at least 3 * 20,000 =
    // 60,000 entries. How many the trying threads add depends on timing.
    EXPECT_GE(counter, int64_t(kThreads / 2) * kAttempts);
}
