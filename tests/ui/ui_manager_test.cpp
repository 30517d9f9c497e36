/*
 * Checks the text of the widget report, g_stats.getWidgetsInfo, and the parent links that it
 * walks. The counters behind the report outlive a single test, so the fixture starts the interface
 * and then reads a baseline; the expected texts are that baseline plus what the test itself
 * created or destroyed. Small helpers make widgets with an id, which names the tree rows, and a
 * source, which groups the table rows. Use counts in the rows are shared_ptr counts, so a local
 * variable or vector that holds a widget is part of the expected numbers.
 */
#include "ui/ui_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/app/stats.h"
#include "core/test_support.h"
#include "ui/ui_widget.h"

namespace {

// The counters of the widget report, as its compact form writes them.
struct Census
{
    struct Counts
    {
        // The report prints the counters in this order, and the brace initialisers in readCensus
        // rely on it: reordering the members would swap counters silently.
        int64_t live = 0, destroyed = 0, created = 0;
    };
    Counts widgets, textures, creatures, things;
    int64_t unused = 0;
};

// Asks for limit 0, as only the four total lines are needed: widgets, textures, creatures, things.
// A missing line or field throws from at() instead of leaving a wrong baseline.
Census readCensus()
{
    const auto lines = testsupport::splitLines(g_stats.getWidgetsInfo(0, false));
    // Splits one line at its bars: "5|2|7|0" gives 5, 2, 7 and 0. No bar follows the last field,
    // so find returns npos, substr takes the rest and the loop ends.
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
    // Live is derived: from 1 live widget, 22 created and 23 destroyed leave 0. The unused count
    // is printed as given, without a baseline, because SetUp insists that it starts at 0.
    std::string text = fmt::format("{}|{}|{}|{}\n", base.widgets.live + created - destroyed,
                                   base.widgets.destroyed + destroyed, base.widgets.created + created, unused);
    for (const auto& counts : {base.textures, base.creatures, base.things})
        text += fmt::format("{}|{}|{}\n", counts.live, counts.destroyed, counts.created);
    return text;
}

// The result has no parent, so the returned pointer is its only owner, and the report counts it as
// unused until it is attached below the root.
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

// The baseline is read after init, so it already contains the root widget: the root's creation
// never shows as a difference, but its destruction does.
class WidgetCensusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_ui.init();
        m_base = readCensus();
        // The tests expect absolute unused counts, so a single leftover widget would falsify them.
        ASSERT_EQ(m_base.unused, 0) << "a widget outlived an earlier test";
    }
    void TearDown() override { g_ui.terminate(); }

    Census m_base;
};

// The 61 new widgets are 60 list items and the ghost, which alone is unused. Limit 0 keeps the
// headings and empties the tables; the second call proves that the limit did that, not a lack of
// data. There the items show 120 uses, one each from the root's children and one each from the
// report's own tree.
TEST_F(WidgetCensusTest, LimitZeroWritesTotalsAndHeadersOnly)
{
    const auto root = g_ui.getRootWidget();
    addChildren(root, 60, "ui/list.lua:4");
    const auto ghost = makeWidget("ghost", "ui/ghost.lua:9");
    // Three added and one removed give live +2, destroyed +1, created +3. The test does not undo
    // these calls, one reason why each test measures from its own baseline.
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

// Unused means out of reach from the root, whatever else holds the widget: the items have a parent
// and still count. The panel's source has one widget, too few for the table of all widgets, so it
// shows among the unused only.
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
    // Attaching the panel alone takes all 22 widgets out of the unused count.
    EXPECT_EQ(panel->getParent(), g_ui.getRootWidget());
    EXPECT_EQ(g_stats.getWidgetsInfo(5, false), compactTotals(m_base, 22, 0, 0) +
                                                    "Active widgets (Widget|Childerns)\n"
                                                    "AllWidgets|Source|Widgets|UseCount\n"
                                                    "mod/list.lua:7|21|42\n"
                                                    "UnusedWidgets|Source|Widgets|UseCount\n");

    // Dropping the tree destroys the root, the panel and its items.
    panel.reset();
    // The test's own pointer had to go first, or the panel would outlive the tree and not count as
    // destroyed. Root, panel and 21 items make 23 destroyed against 22 created since the baseline.
    // TearDown calls terminate once more, so it must bear a second call.
    g_ui.terminate();
    EXPECT_EQ(g_stats.getWidgetsInfo(5, false), compactTotals(m_base, 22, 23, 0) +
                                                    "Active widgets (Widget|Childerns)\n"
                                                    "AllWidgets|Source|Widgets|UseCount\n"
                                                    "UnusedWidgets|Source|Widgets|UseCount\n");
}

TEST_F(WidgetCensusTest, SourcesNeedMoreThanTwentyWidgetsToBeListedAmongAll)
{
    // Keeps the widgets alive for the whole test as their only owner, so the two numbers in a row
    // are equal.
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
    // 87 is 21 + 20 + 25 + 21: the totals count every widget, whatever the limit or the threshold
    // keeps out of the tables. The unused table has no threshold, so b.lua is in it with 20.
    for (const auto& c : cases) {
        EXPECT_EQ(g_stats.getWidgetsInfo(c.limit, false),
                  compactTotals(m_base, 87, 0, 87) + "Active widgets (Widget|Childerns)\n" + c.tables)
            << "limit " << c.limit;
    }

    // The twenty-first widget lifts b.lua over the threshold, where it ties with d.lua and a.lua
    // and lands between them.
    create("b.lua", 1);
    EXPECT_EQ(g_stats.getWidgetsInfo(10, false),
              compactTotals(m_base, 88, 0, 88) +
                  "Active widgets (Widget|Childerns)\n"
                  "AllWidgets|Source|Widgets|UseCount\nc.lua|25|25\nd.lua|21|21\nb.lua|21|21\na.lua|21|21\n"
                  "UnusedWidgets|Source|Widgets|UseCount\nc.lua|25|25\nd.lua|21|21\nb.lua|21|21\na.lua|21|21\n");
}

// A tree row counts all descendants, not just children: 51 for big and its leaves, 50 for small
// and its leaves, 61 for bigger, inner and its leaves, 162 for the root. With 49 below it small
// gets no row, while big with 50 does.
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
        // Bounds the depth of the tree as well as the rows of the tables: the root is level 1, big
        // and bigger are level 2, inner is level 3. Zero and negative limits give no rows at all.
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
    // The new parent takes the child over. Left in both lists, it would be reached twice by a walk
    // over the children.
    second->addChild(child);
    EXPECT_TRUE(first->getChildren().empty());
    ASSERT_EQ(second->getChildren().size(), 1u);
    EXPECT_EQ(child->getParent(), second);

    // second is already the parent of child, so this would close a loop, as would a widget inside
    // itself. Both calls must change nothing, or a walk over the children would never end.
    child->addChild(second);
    child->addChild(child);
    EXPECT_TRUE(child->getChildren().empty());
    EXPECT_EQ(second->getParent(), nullptr);
}

} // namespace
