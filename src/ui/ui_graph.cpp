/*
 * Keeps the sample series of the line graphs and turns them into screen points and label texts.
 * New samples or a new size only set m_needsUpdate; updateGraphs, which drawSelf calls before it
 * draws the lines, then does the work once for many changes. The setters refuse an index out of
 * range with a warning. The hover code scales samples by the same formulas as cacheGraphs, so the
 * two must be changed together.
 */
#include "ui/ui_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include <fmt/format.h>

#include "core/app/logger.h"
#include "core/cvml/cvml_node.h"

namespace {

constexpr int kSmallValue = 2;
constexpr uint64_t kSmallValuesDropped = 10;
constexpr int64_t kThousand = 1'000;
constexpr int64_t kMillion = 1'000'000;

// A graph's range: the span a value is scaled by (1 when all values are equal).
struct Range
{
    int32_t min, max;
    // The difference is taken in doubles because two int32 values can lie up to 4294967295 apart.
    // The 1 for equal values avoids a division by zero and puts a flat series on the bottom edge.
    double span() const { return max == min ? 1.0 : double(max) - double(min); }
};

// The values must not be empty, since both iterators are dereferenced; cacheGraphs skips empty
// series before it calls this.
Range rangeOf(const std::deque<int32_t>& values)
{
    const auto [min, max] = std::minmax_element(values.begin(), values.end());
    return {*min, *max};
}

} // namespace

size_t UIGraph::createGraph()
{
    m_graphs.emplace_back();
    // The new size is also the 1-based index of the new graph. Growing the vector can move the
    // graphs, so no Graph pointer may be kept across this call.
    return m_graphs.size();
}

UIGraph::Graph* UIGraph::checkedGraph(size_t index, std::string_view operation)
{
    if (index >= 1 && index <= m_graphs.size())
        return &m_graphs[index - 1];
    g_logger.warning("[UIGraph::{} ({})] Graph of index {} out of bounds.", operation, getId(), index);
    return nullptr;
}

void UIGraph::addValue(size_t index, int value, bool ignoreSmallValues)
{
    if (index < 1 || index > m_graphs.size()) {
        g_logger.warning("[UIGraph::addValue ({})] Graph of index {} out of bounds. Use:\n"
                         "    if graph:getGraphsCount() == 0 then\n"
                         "        graph:createGraph()\n"
                         "        graph:setLineWidth(1, 1)\n"
                         "        graph:setLineColor(1, \"#FF0000\")\n"
                         "    end\n"
                         "    graph:addValue(1,value)",
                         getId(), index);
        return;
    }
    Graph& graph = m_graphs[index - 1];
    if (ignoreSmallValues) {
        // Negative values count as small too. After a stored 1, the next ten values of 2 or less
        // are dropped, and the eleventh is stored and restarts the count; a 3 is stored at once
        // and restarts it as well.
        const bool small = !graph.values.empty() && graph.values.back() <= kSmallValue && value <= kSmallValue;
        if (small && ++m_smallValueCount <= kSmallValuesDropped)
            return;
        m_smallValueCount = 0;
    }
    graph.values.push_back(value);
    while (graph.values.size() > m_capacity)
        graph.values.pop_front();
    m_needsUpdate = true;
}

void UIGraph::clear()
{
    // The graphs go with their colours and settings, so createGraph must run again before addValue
    // accepts index 1.
    m_graphs.clear();
    m_needsUpdate = true;
}

void UIGraph::setCapacity(int capacity)
{
    if (capacity < 0) {
        g_logger.warning("[UIGraph::setCapacity ({})] A capacity of {} is refused.", getId(), capacity);
        return;
    }
    m_capacity = uint64_t(capacity);
    m_needsUpdate = true;
}

void UIGraph::setLineWidth(size_t index, int width)
{
    if (Graph* graph = checkedGraph(index, "setLineWidth")) {
        graph->lineWidth = width;
        m_needsUpdate = true;
    }
}

void UIGraph::setLineColor(size_t index, const Color& color)
{
    // No update is asked for: the colour does not alter the points, and drawLines reads it anew on
    // each draw.
    if (Graph* graph = checkedGraph(index, "setLineColor"))
        graph->lineColor = color;
}

void UIGraph::setInfoText(size_t index, const std::string& text)
{
    if (Graph* graph = checkedGraph(index, "setInfoText"))
        graph->infoText = text;
}

void UIGraph::setGraphVisible(size_t index, bool visible)
{
    if (Graph* graph = checkedGraph(index, "setGraphVisible"))
        graph->visible = visible;
}

void UIGraph::setInfoLineColor(size_t index, const Color& color)
{
    if (Graph* graph = checkedGraph(index, "setInfoLineColor"))
        graph->infoLineColor = color;
}

void UIGraph::setTextBackground(size_t index, const Color& color)
{
    if (Graph* graph = checkedGraph(index, "setTextBackground"))
        graph->textBackground = color;
}

std::string UIGraph::formatNumber(int value)
{
    const std::string sign = value < 0 ? "-" : "";
    const int64_t absolute = std::llabs(int64_t(value));
    if (absolute < kThousand)
        return sign + std::to_string(absolute);
    if (absolute < kMillion) {
        const float thousands = float(absolute) / float(kThousand);
        if (thousands == std::trunc(thousands))
            return sign + fmt::format("{}K", int(thousands));
        const std::string text = fmt::format("{:.1f}", thousands);
        // Rounded up to a thousand thousands: written in millions instead.
        if (text != "1000.0")
            return sign + text + "K";
    }
    // 999999 comes to 1000.0 thousands and so ends here as "1.0KK"; 2000000 gives "2KK"; 123456789
    // gives "123KK", as the fraction is cut from a hundred million up.
    const float millions = float(absolute) / float(kMillion);
    if (millions >= 100.0f || millions == std::trunc(millions))
        return sign + fmt::format("{}KK", int(millions));
    return sign + fmt::format("{:.1f}KK", millions);
}

void UIGraph::updateGraphs()
{
    // An invalid rect leaves the flag set, so the work waits for a later call.
    if (m_needsUpdate && getRect().isValid())
        cacheGraphs();
}

// The points lie inside the padding rect: the first and the last sample on
// its left and right edge, the largest and the smallest value on its top and
// bottom edge. The labels all describe the last graph that has values.
void UIGraph::cacheGraphs()
{
    const Rect padding = getPaddingRect();
    const double spanX = padding.right() - padding.left();
    const double spanY = padding.bottom() - padding.top();
    const Graph* labelled = nullptr;
    for (Graph& graph : m_graphs) {
        if (graph.values.empty())
            continue;
        graph.points.clear();
        const Range range = rangeOf(graph.values);
        // Three samples between x 10 and 110 get a step of 50 and land on 10, 60 and 110. A single
        // sample would divide by 0, so the divisor is at least 1 and the point lies on the left
        // edge.
        const double step = spanX / double(std::max<size_t>(graph.values.size() - 1, 1));
        for (size_t i = 0; i < graph.values.size(); ++i) {
            // Screen y grows downwards, so the scaled value is taken off the bottom: with edges 0
            // and 100, the values 5, 10 and 15 get y 100, 50 and 0.
            const double scaled = (double(graph.values[i]) - range.min) / range.span();
            graph.points.emplace_back(int(padding.left() + double(i) * step),
                                      int(padding.top() + spanY - scaled * spanY));
        }
        labelled = &graph;
    }
    if (labelled) {
        const Range range = rangeOf(labelled->values);
        const double sum = std::accumulate(labelled->values.begin(), labelled->values.end(), 0.0);
        m_minLabel = formatNumber(range.min);
        m_maxLabel = formatNumber(range.max);
        m_averageLabel = formatNumber(int(sum / double(labelled->values.size())));
    } else {
        m_minLabel = "0";
        m_maxLabel = "1";
        m_averageLabel = "0.5";
    }
    m_needsUpdate = false;
}

void UIGraph::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    UIWidget::onGeometryChange(oldRect, newRect);
    m_needsUpdate = true;
}

void UIGraph::onLayoutUpdate()
{
    UIWidget::onLayoutUpdate();
    m_needsUpdate = true;
}

void UIGraph::onVisibilityChange(bool visible)
{
    UIWidget::onVisibilityChange(visible);
    // Hiding drops a pending update and showing asks for one, so earlier changes are caught up
    // then.
    m_needsUpdate = visible;
}

void UIGraph::parseCustomStyle(const CVMLNodePtr& styleNode)
{
    for (const auto& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "capacity")
            setCapacity(node->value<int>());
        else if (tag == "show-labels")
            setShowLabels(node->value<bool>());
        else if (tag == "show-info")
            setShowInfo(node->value<bool>());
        else if (tag == "title")
            setTitle(node->value<std::string>());
    }
}
