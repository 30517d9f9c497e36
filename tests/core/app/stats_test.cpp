#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/app/stats.h"
#include "core/stdext/time.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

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
    void TearDown() override { g_stats.resume(); }

    static void addRecord(int type, std::string name, uint64_t duration, std::string description = {})
    {
        g_stats.add(type, Stat{duration, std::move(name), std::move(description)});
    }

    stdext::ManualTimeSource m_clock{1'000'000};
    stdext::ScopedTimeSource m_scopedClock{m_clock};
};

class AutoStatTest : public StatsTest
{
};

std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

const std::string kTimingHeader = "Function                                     Calls Time (ms)  Time (%)   Cpu (%)\n";
const std::string kSlowHeader = "Function                                 Time (ms)   Extra description\n";

TEST_F(StatsTest, TimingReportWritesLimitPlusOneRowsLargestFirst)
{
    g_stats.clear(5);
    for (uint64_t duration : {1500, 2000, 2499})
        addRecord(5, "parse", duration);
    addRecord(5, "idle", 1000);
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

    addRecord(5, "zero", 0);
    EXPECT_EQ(g_stats.get(5, 10, false), "") << "a sum of 0";

    addRecord(5, "work", 700);
    EXPECT_NE(g_stats.get(5, 10, false), "");
    g_stats.clear(5);
    addRecord(5, "work", 700);
    EXPECT_EQ(g_stats.get(5, 10, false), "") << "no time elapsed since the clear";
    m_clock.advance(1);
    EXPECT_EQ(g_stats.get(5, 10, false), "Stats|5|10|1001001|700|1\nwork|1|700\n");
    g_stats.clear(5);
    m_clock.advance(1);
    EXPECT_EQ(g_stats.get(5, 10, false), "") << "cleared";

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
    for (uint64_t i = 1; i <= 10'001; ++i)
        addRecord(0, "r", 1000 + i);
    auto lines = splitLines(g_stats.getSlow(0, 20'000, 0, false));
    ASSERT_EQ(lines.size(), 1u + 10'001u);
    EXPECT_EQ(lines[1], "r|11001|");
    EXPECT_EQ(lines.back(), "r|1001|");

    addRecord(0, "r", 11'002);
    lines = splitLines(g_stats.getSlow(0, 20'000, 0, false));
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
        AutoStat stat(5, "startsPaused");
        g_stats.resume();
        m_clock.advance(3000);
    }
    {
        AutoStat stat(5, "kept");
        m_clock.advance(1500);
    }

    // Pausing stops the gathering, not the reports.
    g_stats.pause();
    EXPECT_EQ(g_stats.get(5, 10, false), "Stats|5|10|1006500|1500|6500\nkept|1|1500\n");
    EXPECT_EQ(g_stats.getSlow(5, 10, 0, false), "Slow|5|10|0|1006500\nkept|1500|\n");
    g_stats.resume();
}

// The counters of the widget report, as its compact form writes them.
struct Census
{
    struct Counts
    {
        int64_t live = 0, destroyed = 0, created = 0;
    };
    Counts widgets, textures, creatures, things;
    int64_t unused = 0;
};

Census readCensus()
{
    const auto lines = splitLines(g_stats.getWidgetsInfo(0, false));
    const auto fields = [&](size_t line) {
        std::vector<int64_t> values;
        std::string_view text = lines.at(line);
        while (true) {
            const size_t end = text.find('|');
            values.push_back(std::stoll(std::string(text.substr(0, end))));
            if (end == std::string_view::npos)
                return values;
            text.remove_prefix(end + 1);
        }
    };
    Census census;
    const auto widgets = fields(0);
    census.widgets = {widgets.at(0), widgets.at(1), widgets.at(2)};
    census.unused = widgets.at(3);
    Census::Counts* others[] = {&census.textures, &census.creatures, &census.things};
    for (size_t i = 0; i < 3; ++i) {
        const auto values = fields(i + 1);
        *others[i] = {values.at(0), values.at(1), values.at(2)};
    }
    return census;
}

// The four compact total lines, with the texture, creature and thing counters
// as they were.
std::string compactTotals(const Census& base, int created, int destroyed, int unused)
{
    std::string text = fmt::format("{}|{}|{}|{}\n", base.widgets.live + created - destroyed,
                                   base.widgets.destroyed + destroyed, base.widgets.created + created, unused);
    for (const auto& counts : {base.textures, base.creatures, base.things})
        text += fmt::format("{}|{}|{}\n", counts.live, counts.destroyed, counts.created);
    return text;
}

UIWidgetPtr makeWidget(std::string id, std::string source = {})
{
    auto widget = std::make_shared<UIWidget>();
    widget->setId(std::move(id));
    widget->setSource(std::move(source));
    return widget;
}

void addChildren(const UIWidgetPtr& parent, int count, const std::string& source)
{
    for (int i = 0; i < count; ++i)
        parent->addChild(makeWidget("", source));
}

class WidgetCensusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_ui.init();
        m_base = readCensus();
        ASSERT_EQ(m_base.unused, 0) << "a widget outlived an earlier test";
    }
    void TearDown() override { g_ui.terminate(); }

    Census m_base;
};

TEST_F(WidgetCensusTest, LimitZeroWritesTotalsAndHeadersOnly)
{
    const auto root = g_ui.getRootWidget();
    addChildren(root, 60, "ui/list.lua:4");
    const auto ghost = makeWidget("ghost", "ui/ghost.lua:9");
    for (int i = 0; i < 3; ++i)
        g_stats.addTexture();
    g_stats.removeTexture();
    g_stats.addCreature();
    g_stats.addCreature();
    for (int i = 0; i < 5; ++i)
        g_stats.addThing();
    for (int i = 0; i < 4; ++i)
        g_stats.removeThing();

    const auto& b = m_base;
    const std::string totals =
        fmt::format("Widgets: {} ({}/{}/1)\n", b.widgets.live + 61, b.widgets.destroyed, b.widgets.created + 61) +
        fmt::format("Textures: {} ({}/{})\n", b.textures.live + 2, b.textures.destroyed + 1, b.textures.created + 3) +
        fmt::format("Creatures: {} ({}/{})\n", b.creatures.live + 2, b.creatures.destroyed, b.creatures.created + 2) +
        fmt::format("Things: {} ({}/{})\n", b.things.live + 1, b.things.destroyed + 4, b.things.created + 5);
    EXPECT_EQ(g_stats.getWidgetsInfo(0, true), totals + "Active widgets (Widget|Childerns)\n"
                                                        "\n\nAll Widgets (Source|Widgets|UseCount)\n\n"
                                                        "\n\nUnused Widgets (Source|Widgets|UseCount)\n\n");

    // The same widgets with a limit of 1 fill the tree and both tables.
    EXPECT_EQ(g_stats.getWidgetsInfo(1, true), totals + "Active widgets (Widget|Childerns)\n"
                                                        "root|60\n"
                                                        "\n\nAll Widgets (Source|Widgets|UseCount)\n\n"
                                                        "ui/list.lua:4|60|120\n"
                                                        "\n\nUnused Widgets (Source|Widgets|UseCount)\n\n"
                                                        "ui/ghost.lua:9|1|1\n");
}

TEST_F(WidgetCensusTest, UnattachedWidgetsAreUnusedUntilTheirChainReachesTheRoot)
{
    auto panel = makeWidget("panel", "mod/panel.lua:3");
    addChildren(panel, 21, "mod/list.lua:7");

    // Items are held by the panel only; the panel by the test only.
    EXPECT_EQ(g_stats.getWidgetsInfo(5, false), compactTotals(m_base, 22, 0, 22) +
                                                    "Active widgets (Widget|Childerns)\n"
                                                    "AllWidgets|Source|Widgets|UseCount\n"
                                                    "mod/list.lua:7|21|21\n"
                                                    "UnusedWidgets|Source|Widgets|UseCount\n"
                                                    "mod/list.lua:7|21|21\n"
                                                    "mod/panel.lua:3|1|1\n");

    // Attached, every item is also held by the report's own tree.
    g_ui.getRootWidget()->addChild(panel);
    EXPECT_EQ(panel->getParent(), g_ui.getRootWidget());
    EXPECT_EQ(g_stats.getWidgetsInfo(5, false), compactTotals(m_base, 22, 0, 0) +
                                                    "Active widgets (Widget|Childerns)\n"
                                                    "AllWidgets|Source|Widgets|UseCount\n"
                                                    "mod/list.lua:7|21|42\n"
                                                    "UnusedWidgets|Source|Widgets|UseCount\n");

    // Dropping the tree destroys the root, the panel and its items.
    panel.reset();
    g_ui.terminate();
    EXPECT_EQ(g_stats.getWidgetsInfo(5, false), compactTotals(m_base, 22, 23, 0) +
                                                    "Active widgets (Widget|Childerns)\n"
                                                    "AllWidgets|Source|Widgets|UseCount\n"
                                                    "UnusedWidgets|Source|Widgets|UseCount\n");
}

TEST_F(WidgetCensusTest, SourcesNeedMoreThanTwentyWidgetsToBeListedAmongAll)
{
    std::vector<UIWidgetPtr> held;
    const auto create = [&](const std::string& source, int count) {
        for (int i = 0; i < count; ++i)
            held.push_back(makeWidget("", source));
    };
    create("a.lua", 21);
    create("b.lua", 20);
    create("c.lua", 25);
    create("d.lua", 21);

    // By widgets, most first; equal counts by source, last first; at most
    // limit rows.
    const struct
    {
        int limit;
        std::string tables;
    } cases[] = {
        {10, "AllWidgets|Source|Widgets|UseCount\nc.lua|25|25\nd.lua|21|21\na.lua|21|21\n"
             "UnusedWidgets|Source|Widgets|UseCount\nc.lua|25|25\nd.lua|21|21\na.lua|21|21\nb.lua|20|20\n"},
        {2, "AllWidgets|Source|Widgets|UseCount\nc.lua|25|25\nd.lua|21|21\n"
            "UnusedWidgets|Source|Widgets|UseCount\nc.lua|25|25\nd.lua|21|21\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(g_stats.getWidgetsInfo(c.limit, false),
                  compactTotals(m_base, 87, 0, 87) + "Active widgets (Widget|Childerns)\n" + c.tables)
            << "limit " << c.limit;
    }

    create("b.lua", 1);
    EXPECT_EQ(g_stats.getWidgetsInfo(10, false),
              compactTotals(m_base, 88, 0, 88) +
                  "Active widgets (Widget|Childerns)\n"
                  "AllWidgets|Source|Widgets|UseCount\nc.lua|25|25\nd.lua|21|21\nb.lua|21|21\na.lua|21|21\n"
                  "UnusedWidgets|Source|Widgets|UseCount\nc.lua|25|25\nd.lua|21|21\nb.lua|21|21\na.lua|21|21\n");
}

TEST_F(WidgetCensusTest, TreeShowsBranchesOfFiftyWithinTheDepthLimit)
{
    const auto root = g_ui.getRootWidget();
    const auto big = makeWidget("big");
    const auto small = makeWidget("small");
    const auto bigger = makeWidget("bigger");
    const auto inner = makeWidget("inner");
    root->addChild(big);
    root->addChild(small);
    root->addChild(bigger);
    bigger->addChild(inner);
    addChildren(big, 50, "ui/leaf.lua:1");
    addChildren(small, 49, "ui/leaf.lua:1");
    addChildren(inner, 59, "ui/leaf.lua:1");

    // Leaves are held by their parent and by the report's tree.
    const std::string allRow = "ui/leaf.lua:1|158|316\n";
    const struct
    {
        int limit;
        std::string tree;
        std::string allRows;
    } cases[] = {
        {3, "root|162\n-big|50\n-bigger|60\n--inner|59\n", allRow},
        {2, "root|162\n-big|50\n-bigger|60\n", allRow},
        {1, "root|162\n", allRow},
        {0, "", ""},
        {-1, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(g_stats.getWidgetsInfo(c.limit, false),
                  compactTotals(m_base, 162, 0, 0) + "Active widgets (Widget|Childerns)\n" + c.tree +
                      "AllWidgets|Source|Widgets|UseCount\n" + c.allRows + "UnusedWidgets|Source|Widgets|UseCount\n")
            << "limit " << c.limit;
    }
}

// The report walks the children lists, so they must stay a tree.
TEST_F(WidgetCensusTest, AddChildKeepsATree)
{
    const auto first = makeWidget("first");
    const auto second = makeWidget("second");
    const auto child = makeWidget("child");
    first->addChild(child);
    second->addChild(child);
    EXPECT_TRUE(first->getChildren().empty());
    ASSERT_EQ(second->getChildren().size(), 1u);
    EXPECT_EQ(child->getParent(), second);

    child->addChild(second);
    child->addChild(child);
    EXPECT_TRUE(child->getChildren().empty());
    EXPECT_EQ(second->getParent(), nullptr);
}

} // namespace
