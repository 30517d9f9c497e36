/*
 * Checks the shared g_stats collector and the AutoStat scope timer by comparing whole report
 * texts. The fixture replaces the time source with a hand-driven clock at 1'000'000, so every time
 * in an expected string follows from the advances in the test. A test usually clears a type to set
 * its reset time, adds records, moves the clock and then reads the sums with get or the single
 * slow records with getSlow. That clear is needed because clearAll in the fixture empties the
 * records but leaves the reset times as they were.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/app/stats.h"
#include "core/stdext/time.h"
#include "core/test_support.h"

namespace {

// Types 0, 5 and 6 are timed by nothing else the tests run, so these reports
// hold only what a test adds. The clock stands still unless a test moves it.
class StatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_stats.resume();
        g_stats.clearAll();
    }
    // Runs after a failed test too, so a pause cannot carry over into whatever runs next in the
    // process.
    void TearDown() override { g_stats.resume(); }

    // Takes the duration as given and leaves the clock alone, so a report's sum and its elapsed
    // time are set independently.
    static void addRecord(int type, std::string name, uint64_t duration, std::string description = {})
    {
        g_stats.add(type, Stat{duration, std::move(name), std::move(description)});
    }

    // Must be declared before m_scopedClock, which is built from it and has to be destroyed first.
    stdext::ManualTimeSource m_clock{1'000'000};
    stdext::ScopedTimeSource m_scopedClock{m_clock};
};

class AutoStatTest : public StatsTest
{
};

const std::string kTimingHeader = "Function                                     Calls Time (ms)  Time (%)   Cpu (%)\n";
const std::string kSlowHeader = "Function                                 Time (ms)   Extra description\n";

TEST_F(StatsTest, TimingReportWritesLimitPlusOneRowsLargestFirst)
{
    g_stats.clear(5);
    // The sum 5999 falls just short of 6000, so rounding instead of truncating would show 6, 60
    // and 20 in place of 5, 59 and 19.
    for (uint64_t duration : {1500, 2000, 2499})
        addRecord(5, "parse", duration);
    addRecord(5, "idle", 1000);
    // Added after idle yet listed before it, since rows are ordered by summed duration and not by
    // arrival.
    addRecord(5, "render", 1500);
    addRecord(5, "render", 1501);
    m_clock.advance(30'000);

    // parse 5999, render 3001, idle 1000 of a sum of 10000 in 30000 elapsed;
    // every column is an integer division.
    const std::string parse = "parse                                            3         5        59        19\n";
    const std::string render = "render                                           2         3        30        10\n";
    const std::string idle = "idle                                             1         1        10         3\n";
    const struct
    {
        // Works as the index of the last row: 1 gives two rows, -1 gives the header alone and 5
        // gives the three that exist. The plain header repeats it unchanged between the type and
        // the current time.
        int limit;
        bool pretty;
        std::string expected;
    } cases[] = {
        {-1, true, kTimingHeader},
        {0, true, kTimingHeader + parse},
        {1, true, kTimingHeader + parse + render},
        {5, true, kTimingHeader + parse + render + idle},
        {0, false, "Stats|5|0|1030000|10000|30000\nparse|3|5999\n"},
        {2, false, "Stats|5|2|1030000|10000|30000\nparse|3|5999\nrender|2|3001\nidle|1|1000\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g_stats.get(5, c.limit, c.pretty), c.expected) << "limit " << c.limit << " pretty " << c.pretty;
}

TEST_F(StatsTest, ReportsWithNothingToShowAreEmpty)
{
    g_stats.clear(5);
    m_clock.advance(1000);
    EXPECT_EQ(g_stats.get(5, 10, true), "");

    // Time has passed here, so it is the sum of 0 that empties the report; a share of it would
    // divide by zero.
    addRecord(5, "zero", 0);
    EXPECT_EQ(g_stats.get(5, 10, false), "") << "a sum of 0";

    addRecord(5, "work", 700);
    EXPECT_NE(g_stats.get(5, 10, false), "");
    // Clearing at the present moment makes the elapsed time 0, the other divisor.
    g_stats.clear(5);
    addRecord(5, "work", 700);
    EXPECT_EQ(g_stats.get(5, 10, false), "") << "no time elapsed since the clear";
    m_clock.advance(1);
    EXPECT_EQ(g_stats.get(5, 10, false), "Stats|5|10|1001001|700|1\nwork|1|700\n");
    g_stats.clear(5);
    m_clock.advance(1);
    EXPECT_EQ(g_stats.get(5, 10, false), "") << "cleared";

    // One below type 0 and one above type 6. For these even the slow report loses its header, and
    // the two clears need only return.
    for (int type : {-1, 7}) {
        addRecord(type, "outside", 5000);
        EXPECT_EQ(g_stats.get(type, 10, true), "") << type;
        EXPECT_EQ(g_stats.get(type, 10, false), "") << type;
        EXPECT_EQ(g_stats.getSlow(type, 10, 0, true), "") << type;
        EXPECT_EQ(g_stats.getSlow(type, 10, 0, false), "") << type;
        g_stats.clear(type);
        g_stats.clearSlow(type);
    }

    // The slow report always has its header.
    EXPECT_EQ(g_stats.getSlow(6, 3, 0, false), "Slow|6|3|0|1001002\n");
    EXPECT_EQ(g_stats.getSlow(6, 3, 0, true), kSlowHeader);
}

TEST_F(StatsTest, LongNamesAreCutInPrettyFormsOnly)
{
    // Of these 60 characters the pretty forms keep 45, the width of the name column, while the
    // plain forms print them all.
    const std::string name(std::string("abcdefghij") + "abcdefghij" + "abcdefghij" + "abcdefghij" + "abcdefghij" +
                           "abcdefghij");
    ASSERT_EQ(name.size(), 60u);
    g_stats.clear(6);
    addRecord(6, name, 2500, "x");
    m_clock.advance(10'000);

    EXPECT_EQ(g_stats.get(6, 0, true),
              kTimingHeader + "abcdefghijabcdefghijabcdefghijabcdefghijabcde    1         2       100        25\n");
    EXPECT_EQ(g_stats.get(6, 0, false), "Stats|6|0|1010000|2500|10000\n" + name + "|1|2500\n");
    EXPECT_EQ(g_stats.getSlow(6, 0, 0, true),
              kSlowHeader + "abcdefghijabcdefghijabcdefghijabcdefghijabcde    2                   x\n");
    EXPECT_EQ(g_stats.getSlow(6, 0, 0, false), "Slow|6|0|0|1010000\n" + name + "|2500|x\n");
}

TEST_F(StatsTest, OnlyRecordsOverOneMillisecondAreKeptAsSlow)
{
    g_stats.clear(5);
    addRecord(5, "exact", 1000);
    addRecord(5, "over", 1001);
    m_clock.advance(1000);

    EXPECT_EQ(g_stats.get(5, 5, false), "Stats|5|5|1001000|2001|1000\nover|1|1001\nexact|1|1000\n");
    EXPECT_EQ(g_stats.getSlow(5, 5, 0, false), "Slow|5|5|0|1001000\nover|1001|\n");
}

TEST_F(StatsTest, SlowListDropsTheOldestBeyondItsBound)
{
    // Durations run from 1001 to 11001, all over the slow threshold, so each one identifies its
    // record. The list is exactly full after the loop.
    for (uint64_t i = 1; i <= 10'001; ++i)
        addRecord(0, "r", 1000 + i);
    auto lines = testsupport::splitLines(g_stats.getSlow(0, 20'000, 0, false));
    ASSERT_EQ(lines.size(), 1u + 10'001u);
    EXPECT_EQ(lines[1], "r|11001|");
    EXPECT_EQ(lines.back(), "r|1001|");

    addRecord(0, "r", 11'002);
    lines = testsupport::splitLines(g_stats.getSlow(0, 20'000, 0, false));
    ASSERT_EQ(lines.size(), 1u + 10'001u);
    EXPECT_EQ(lines[1], "r|11002|");
    EXPECT_EQ(lines.back(), "r|1002|");
}

TEST_F(StatsTest, SlowReportListsNewestFirstFromTheMinimum)
{
    const struct
    {
        const char* name;
        uint64_t duration;
        const char* description;
    } records[] = {
        {"a", 2500, ""}, {"b", 1999, ""}, {"c", 2000, ""}, {"d", 5000, "login"}, {"e", 1500, ""},
        {"f", 3000, ""}, {"g", 2001, ""}, {"h", 4000, ""}, {"i", 2200, "retry"}, {"j", 9000, ""},
    };
    for (const auto& r : records)
        addRecord(6, r.name, r.duration, r.description);

    const struct
    {
        int limit;
        // Inclusive once turned into microseconds: with 2, c at 2000 is listed and b at 1999 is
        // not. Skipped records do not use up the limit, so limit 5 still finds six rows by passing
        // over e.
        uint32_t minMillis;
        std::string rows;
    } cases[] = {
        {5, 2, "j|9000|\ni|2200|retry\nh|4000|\ng|2001|\nf|3000|\nd|5000|login\n"},
        {20, 2, "j|9000|\ni|2200|retry\nh|4000|\ng|2001|\nf|3000|\nd|5000|login\nc|2000|\na|2500|\n"},
        {0, 0, "j|9000|\n"},
        {20, 5, "j|9000|\nd|5000|login\n"},
        {20, 10, ""},
        // The minimum in microseconds is a 32-bit product: this one wraps to 704.
        {1, 4'294'968, "j|9000|\ni|2200|retry\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(g_stats.getSlow(6, c.limit, c.minMillis, false),
                  fmt::format("Slow|6|{}|{}|1000000\n", c.limit, c.minMillis) + c.rows)
            << "limit " << c.limit << " min " << c.minMillis;
    }

    EXPECT_EQ(g_stats.getSlow(6, 1, 2, true),
              kSlowHeader + "j                                                9                    \n"
                            "i                                                2               retry\n");
}

TEST_F(StatsTest, ClearingKeepsWhatItDoesNotName)
{
    g_stats.clear(5);
    g_stats.clear(6);
    m_clock.advance(4000);
    addRecord(5, "before", 500);
    addRecord(6, "slow", 1500);

    // clearSlow leaves the sums; clear leaves the slow list.
    g_stats.clearSlow(6);
    EXPECT_EQ(g_stats.getSlow(6, 10, 0, false), "Slow|6|10|0|1004000\n");
    EXPECT_EQ(g_stats.get(6, 10, false), "Stats|6|10|1004000|1500|4000\nslow|1|1500\n");
    addRecord(6, "later", 2000);
    g_stats.clear(6);
    // With one microsecond elapsed, the empty report can only come from the cleared sums.
    m_clock.advance(1);
    EXPECT_EQ(g_stats.get(6, 10, false), "");
    EXPECT_EQ(g_stats.getSlow(6, 10, 0, false), "Slow|6|10|0|1004001\nlater|2000|\n");

    // clearAll empties sums and slow lists but keeps the reset times, so the
    // elapsed time of type 5 still counts from its clear.
    g_stats.clearAll();
    EXPECT_EQ(g_stats.get(5, 10, false), "");
    EXPECT_EQ(g_stats.getSlow(6, 10, 0, false), "Slow|6|10|0|1004001\n");
    EXPECT_EQ(g_stats.getSleepTime(), 0);
    addRecord(5, "after", 700);
    // Brings the clock to 1'010'000, which is 10000 after the clear of type 5 at the start of the
    // test.
    m_clock.advance(5999);
    EXPECT_EQ(g_stats.get(5, 0, false), "Stats|5|0|1010000|700|10000\nafter|1|700\n");
}

TEST_F(AutoStatTest, TimesItsScopeFromTheTimeSource)
{
    g_stats.clear(5);
    {
        AutoStat stat(5, "load", "map");
        m_clock.advance(1500);
    }
    {
        // A clock stepped back gives a duration of 0, not a huge one.
        AutoStat stat(5, "stepped");
        m_clock.set(900'000);
    }
    {
        AutoStat stat(7, "outside");
        m_clock.advance(5000);
    }
    // The clock stands at 905'000, before the clear at 1'000'000, so it is set ahead to give 10000
    // elapsed.
    m_clock.set(1'010'000);

    EXPECT_EQ(g_stats.get(5, 10, false), "Stats|5|10|1010000|1500|10000\nload|1|1500\nstepped|1|0\n");
    EXPECT_EQ(g_stats.getSlow(5, 10, 0, false), "Slow|5|10|0|1010000\nload|1500|map\n");
}

TEST_F(AutoStatTest, NothingIsRecordedAcrossAPause)
{
    g_stats.clear(5);
    g_stats.pause();
    addRecord(5, "lost", 5000);
    g_stats.resume();
    {
        AutoStat stat(5, "endsPaused");
        m_clock.advance(2000);
        g_stats.pause();
    }
    {
        // Still paused from the block above when this timer starts. Resuming before its end does
        // not bring it back, although its 3000 would otherwise be listed as slow.
        AutoStat stat(5, "startsPaused");
        g_stats.resume();
        m_clock.advance(3000);
    }
    {
        AutoStat stat(5, "kept");
        // The unrecorded scopes moved the clock too: 2000 + 3000 + 1500 is the 6500 elapsed in the
        // report.
        m_clock.advance(1500);
    }

    // Pausing stops the gathering, not the reports.
    g_stats.pause();
    EXPECT_EQ(g_stats.get(5, 10, false), "Stats|5|10|1006500|1500|6500\nkept|1|1500\n");
    EXPECT_EQ(g_stats.getSlow(5, 10, 0, false), "Slow|5|10|0|1006500\nkept|1500|\n");
    g_stats.resume();
}

} // namespace
