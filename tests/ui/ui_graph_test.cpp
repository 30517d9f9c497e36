// The graph widget: its graphs and their bounds, the small-value filter,
// point scaling and labels, formatNumber, and the hover info boxes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/cvml/cvml_document.h"
#include "ui/ui_graph.h"
#include "ui/ui_manager.h"
#include "ui/ui_progress_rect.h"
#include "ui/ui_qr_code.h"
#include "ui/widget_image_test.h"

namespace {

using testsupport::evalString;

// Builds one UIGraph from Lua for each test. Tests drive it by script or through graph(), and
// compare its stored values and computed points as short texts.
class GraphTest : public testsupport::WidgetLuaTest
{
protected:
    void SetUp() override
    {
        WidgetLuaTest::SetUp();
        // The base class has to set up Lua first, and UIGraph must be bound before the script
        // below calls UIGraph.create.
        api::bindUIGraph();
        // The expected coordinates below rest on this rect: with inclusive edges it spans x 0 to
        // 99 and y 0 to 49.
        run("g = UIGraph.create() g:setId('g') g:setRect({x = 0, y = 0, width = 100, height = 50})");
    }

    // The cast is unchecked, so "g" must stay bound to a UIGraph.
    static std::shared_ptr<UIGraph> graph() { return std::static_pointer_cast<UIGraph>(widget("g")); }

    // Joins a graph's stored values with commas, oldest first. The index counts from one, as in
    // the scripts.
    static std::string values(size_t index)
    {
        std::string text;
        for (int v : graph()->graph(index).values)
            text += (text.empty() ? "" : ",") + std::to_string(v);
        return text;
    }

    // Reads the points as the last updateGraphs left them, so call that first after changing
    // values.
    static std::string points(size_t index)
    {
        std::string text;
        for (const Point& p : graph()->graph(index).points)
            text += fmt::format("({},{})", p.x, p.y);
        return text;
    }
};

TEST_F(GraphTest, GraphsAreCountedFromOneAndBadIndicesAreLoggedAndIgnored)
{
    EXPECT_EQ(eval<int>("g:createGraph()"), 1);
    EXPECT_EQ(eval<int>("g:createGraph()"), 2);
    EXPECT_EQ(eval<int>("g:getGraphsCount()"), 2);

    // take() also empties the log, so each check below sees just the messages raised since the one
    // before.
    imagewidgettest::ProblemLog log;
    // Two graphs exist, so 0 and 3 lie just outside the valid indices on either side.
    run("g:addValue(0, 5, false) g:addValue(3, 5, false)");
    const std::string usage = ")] Graph of index {} out of bounds. Use:\n    if graph:getGraphsCount() == 0 then\n"
                              "        graph:createGraph()\n        graph:setLineWidth(1, 1)\n"
                              "        graph:setLineColor(1, \"#FF0000\")\n    end\n    graph:addValue(1,value)\n";
    // The pattern is built at run time, and fmt::runtime is needed because fmt otherwise checks
    // format strings while compiling.
    EXPECT_EQ(log.take(), "[UIGraph::addValue (g" + fmt::format(fmt::runtime(usage), 0) + "[UIGraph::addValue (g" +
                              fmt::format(fmt::runtime(usage), 3));
    // Neither refused value may end up in a neighbouring graph.
    EXPECT_EQ(values(1), "");
    EXPECT_EQ(values(2), "");

    run("g:setLineColor(3, '#ff0000') g:setLineWidth(0, 2) g:setInfoText(3, 'x') g:setGraphVisible(3, false)"
        " g:setInfoLineColor(3, '#ff0000') g:setTextBackground(3, '#ff0000')");
    EXPECT_EQ(log.take(), "[UIGraph::setLineColor (g)] Graph of index 3 out of bounds.\n"
                          "[UIGraph::setLineWidth (g)] Graph of index 0 out of bounds.\n"
                          "[UIGraph::setInfoText (g)] Graph of index 3 out of bounds.\n"
                          "[UIGraph::setGraphVisible (g)] Graph of index 3 out of bounds.\n"
                          "[UIGraph::setInfoLineColor (g)] Graph of index 3 out of bounds.\n"
                          "[UIGraph::setTextBackground (g)] Graph of index 3 out of bounds.\n");
    // The same setters with a valid index must log nothing and take effect.
    run("g:setLineColor(2, '#ff0000') g:setLineWidth(2, 3) g:setInfoText(2, 'Hits:') g:setGraphVisible(2, false)"
        " g:setInfoLineColor(2, '#0000ff') g:setTextBackground(2, '#00ff00')");
    EXPECT_EQ(log.take(), "");
    const auto& second = graph()->graph(2);
    EXPECT_EQ(second.lineColor.rgba(), Color::red.rgba());
    EXPECT_EQ(second.lineWidth, 3);
    EXPECT_EQ(second.infoText, "Hits:");
    EXPECT_FALSE(second.visible);

    // Clearing removes the graphs themselves, not just their values, so a graph must be created
    // again before values are added.
    run("g:clear()");
    EXPECT_EQ(eval<int>("g:getGraphsCount()"), 0);
}

TEST_F(GraphTest, CapacityKeepsTheNewestValuesAndANegativeOneIsRefused)
{
    // The fourth value pushes out the oldest: 1 goes, and 2, 3 and 4 stay.
    run("g:createGraph() g:setCapacity(3) for v = 1, 4 do g:addValue(1, v, false) end");
    EXPECT_EQ(values(1), "2,3,4");
    imagewidgettest::ProblemLog log;
    run("g:setCapacity(-1) g:addValue(1, 5, false)");
    EXPECT_EQ(log.take(), "[UIGraph::setCapacity (g)] A capacity of -1 is refused.\n");
    // The refused call leaves the capacity at 3, so adding 5 drops the 2.
    EXPECT_EQ(values(1), "3,4,5");
}

TEST_F(GraphTest, SmallValuesAreDroppedTenTimesInARowAcrossGraphs)
{
    // The third argument turns the small-value filter on for that one call.
    run("g:createGraph() g:createGraph() g:addValue(1, 1, true)");
    run("for i = 1, 10 do g:addValue(1, 0, true) end");
    EXPECT_EQ(values(1), "1");
    // Ten zeros in a row were dropped above; the eleventh is stored.
    run("g:addValue(1, 0, true)");
    EXPECT_EQ(values(1), "1,0");
    // A large value always counts and restarts the count.
    run("g:addValue(1, 3, true) g:addValue(1, 2, true)");
    EXPECT_EQ(values(1), "1,0,3,2");
    // The count is the widget's: the second graph's small values add to it.
    run("g:addValue(2, 1, true) for i = 1, 9 do g:addValue(1, 0, true) end g:addValue(2, 0, true)");
    // Nine zeros offered to the first graph and one to the second make up the ten dropped, so
    // neither list grows.
    EXPECT_EQ(values(1), "1,0,3,2");
    EXPECT_EQ(values(2), "1");
    run("g:addValue(2, 0, true)");
    EXPECT_EQ(values(2), "1,0");
    // With the filter off, a zero is stored at once, whatever the count.
    run("g:addValue(1, 0, false)");
    EXPECT_EQ(values(1), "1,0,3,2,0");
}

TEST_F(GraphTest, PointsSpanThePaddingRectAndLabelsDescribeOneSeries)
{
    struct Case
    {
        std::vector<int> values;
        std::string points;
    };
    // The smallest value sits at the bottom and the largest at the top, with halves cut off: for
    // 5, 10, 0 the middle x is 99 / 2 = 49 and the 5 lies at 49 - 24.5 = 24. A series without a
    // spread lies on the bottom edge. The last case spans more than an int can hold, so its range
    // needs wider arithmetic.
    const std::vector<Case> cases = {
        {{0, 10}, "(0,49)(99,0)"},
        {{7}, "(0,49)"},
        {{4, 4, 4}, "(0,49)(49,49)(99,49)"},
        {{5, 10, 0}, "(0,24)(49,0)(99,49)"},
        {{-2147483648, 2147483647}, "(0,49)(99,0)"},
    };
    for (const Case& c : cases) {
        const auto g = graph();
        // The cases share one widget, so each starts by removing the graph of the case before.
        g->clear();
        g->createGraph();
        for (int v : c.values)
            g->addValue(1, v, false);
        g->updateGraphs();
        EXPECT_EQ(points(1), c.points) << c.points;
        EXPECT_FALSE(g->needsUpdate());
    }
    // Paddings move the points with the rect.
    run("g:setPadding(5) g:setCapacity(100)");
    // The values are still the two extremes of the last case. Setting the capacity counts as a
    // change of the series, so this call computes the points again.
    graph()->updateGraphs();
    // Five pixels of padding on each side leave x 5 to 94 and y 5 to 44.
    EXPECT_EQ(points(1), "(5,44)(94,5)");
}

TEST_F(GraphTest, LabelsComeFromTheLastSeriesWithValues)
{
    const auto g = graph();
    g->updateGraphs();
    run("g:createGraph() g:createGraph()");
    // Creating empty graphs does not ask for new labels, so this call leaves them blank.
    g->updateGraphs();
    EXPECT_EQ(g->getMinLabel(), "");
    // Asked for by any change of the series, the capacity say.
    run("g:setCapacity(200)");
    g->updateGraphs();
    // With no values in any series, the labels fall back to a range of 0 to 1.
    EXPECT_EQ(g->getMinLabel() + " " + g->getMaxLabel() + " " + g->getAverageLabel(), "0 1 0.5");
    run("for v = 0, 10 do g:addValue(1, v, false) end for v = 100, 200 do g:addValue(2, v, false) end");
    g->updateGraphs();
    // The first series does not widen the range: its 0 would otherwise be the minimum. The
    // capacity of 200 holds all 101 values of the second.
    EXPECT_EQ(g->getMinLabel() + " " + g->getMaxLabel() + " " + g->getAverageLabel(), "100 200 150");
    run("g:clear()");
    g->updateGraphs();
    EXPECT_EQ(g->getMinLabel() + " " + g->getMaxLabel() + " " + g->getAverageLabel(), "0 1 0.5");
}

// Styles name the three widget classes; the UI manager builds them through
// each class's create and applies their own keys, a bad value failing alone.
TEST_F(GraphTest, StylesBuildTheWidgetsOfEachClassWithTheirKeys)
{
    api::bindUIManager();
    api::bindUIProgressRect();
    api::bindUIQrCode();
    g_ui.init();
    // The styles must be known before loadUIFromString can build widgets by their names.
    g_ui.importStyleFromCVML(CVMLDocument::parseText("Graph < UIWidget\n  __class: UIGraph\n"
                                                     "Countdown < UIWidget\n  __class: UIProgressRect\n"
                                                     "Code < UIWidget\n  __class: UIQrCode\n",
                                                     "/styles/widgets.cvui"));
    const auto root = g_ui.getRootWidget();
    const auto built = std::dynamic_pointer_cast<UIGraph>(
        g_ui.loadUIFromString("Graph\n  capacity: 2\n  show-labels: false\n  title: Ping\n", root));
    // An assertion that ends the test, because the lines below dereference the pointer.
    ASSERT_TRUE(built);
    built->createGraph();
    for (int v : {1, 2, 3})
        built->addValue(1, v, false);
    // Three values were added, so a size of two shows that the style's capacity was applied.
    EXPECT_EQ(built->graph(1).values.size(), 2u);

    imagewidgettest::ProblemLog log;
    const auto countdown = std::dynamic_pointer_cast<UIProgressRect>(
        g_ui.loadUIFromString("Countdown\n  percent: lots\n  duration: 1500\n  show-time: false\n", root));
    ASSERT_TRUE(countdown);
    // The unreadable percent is reported and stays at 0, while the duration after it is still
    // applied.
    EXPECT_NE(log.take(), "");
    EXPECT_EQ(countdown->getDuration(), 1500u);
    EXPECT_FLOAT_EQ(countdown->getPercent(), 0.0f);
    EXPECT_TRUE(std::dynamic_pointer_cast<UIQrCode>(g_ui.loadUIFromString("Code\n  code-border: 2\n", root)));
    // The manager, dispatcher and styles are global: end the interface, run what it queued, then
    // drop the styles so that later tests start without them.
    g_ui.terminate();
    g_dispatcher.poll();
    g_ui.clearStyles();
}

TEST(GraphFormatNumber, UnitsAroundEachBoundary)
{
    // Rounding can carry into the next unit: 999950 would read 1000.0K and becomes 1.0KK, while
    // 999949 stays 999.9K. Exact multiples show no decimal, and from 100 million on the rest is
    // cut off, as in 123KK. The lowest int has no positive counterpart in an int, so its sign
    // needs care.
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "0"},
        {-7, "-7"},
        {999, "999"},
        {1000, "1K"},
        {1500, "1.5K"},
        {12345, "12.3K"},
        {999949, "999.9K"},
        {999950, "1.0KK"},
        {999999, "1.0KK"},
        {1000000, "1KK"},
        {2500000, "2.5KK"},
        {99900000, "99.9KK"},
        {100000000, "100KK"},
        {123456789, "123KK"},
        {-1500, "-1.5K"},
        {-2147483648, "-2147KK"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(UIGraph::formatNumber(value), text) << value;
}

// Edges are inclusive: a box from 10 to 33 is 24 pixels wide.
std::string text(const Rect& r)
{
    return fmt::format("{},{},{},{}", r.left(), r.top(), r.right(), r.bottom());
}

// Without a font the info text measures 0 x 0: each box is 24 x 8.
TEST_F(GraphTest, InfoBoxesSitBesideTheLineAndKeepApart)
{
    const auto g = graph();
    run("g:createGraph() for _, v in ipairs({0, 5, 10}) do g:addValue(1, v, false) end");
    g->updateGraphs();

    // Left half: the box lies right of the line.
    EXPECT_TRUE(g->updateHover(Point(2, 10)));
    EXPECT_EQ(g->graph(1).hoveredIndex, 0);
    EXPECT_EQ(g->graph(1).infoValueText, "Value:  0");
    // The box starts 10 pixels right of the line at x 0. Centred on the value's y of 49 it would
    // span 45 to 52, so it is pushed up to end at 49.
    EXPECT_EQ(text(g->graph(1).box), "10,42,33,49");
    // Unlike the box, the marker is not kept inside the widget and may reach past its left edge.
    EXPECT_EQ(text(g->graph(1).marker), "-3,46,1,50");
    EXPECT_EQ(g->graph(1).infoLine[0], Point(0, 0));
    EXPECT_EQ(g->graph(1).infoLine[1], Point(0, 49));
    // The same point is still the nearest, so nothing changed and the result is false.
    EXPECT_FALSE(g->updateHover(Point(3, 10)));

    // Right half: left of it.
    EXPECT_TRUE(g->updateHover(Point(60, 10)));
    // The points lie at x 0, 49 and 99, and 60 is nearest to 49.
    EXPECT_EQ(g->graph(1).hoveredIndex, 1);
    // The right edge is 49 - 10 = 39, and the box is centred on y 24.
    EXPECT_EQ(text(g->graph(1).box), "16,20,39,27");

    // A second graph's box moves up above the first one.
    run("g:createGraph() for _, v in ipairs({0, 5, 10}) do g:addValue(2, v, false) end");
    g->updateGraphs();
    // The pointer has not moved, but the second graph gains its first hovered point, which counts
    // as a change.
    EXPECT_TRUE(g->updateHover(Point(60, 10)));
    EXPECT_EQ(text(g->graph(1).box), "16,20,39,27");
    // It ends at 18, one free row above the first box's top at 20.
    EXPECT_EQ(text(g->graph(2).box), "16,11,39,18");
    // computedBox keeps the place worked out before the boxes were moved apart.
    EXPECT_EQ(text(g->graph(2).computedBox), "16,20,39,27");

    // At the top there is no room above: the second box goes below the first.
    EXPECT_TRUE(g->updateHover(Point(99, 10)));
    // The value lies at y 0, so the box is pushed down from -4 to the top edge.
    EXPECT_EQ(text(g->graph(1).box), "66,0,89,7");
    EXPECT_EQ(text(g->graph(2).box), "66,9,89,16");
}

} // namespace
