#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ui/ui_widget.h"

// Line graphs of integer samples inside the padding rect: each graph keeps a
// bounded series scaled between its own smallest and largest value. Three
// side labels, a title and, under the mouse, an info box per graph with the
// hovered value. Graph indices are 1-based.
class UIGraph : public UIWidget
{
public:
    struct Graph
    {
        std::vector<Point> points;
        std::deque<int32_t> values;
        Point infoLine[2];
        Rect computedBox;
        Rect textRect;
        Rect box;
        Rect indicator{0, 0, 10, 10};
        Rect marker{0, 0, 5, 5};
        Rect markerFrame{0, 0, 7, 7};
        std::string infoValueText;
        std::string infoText = "Value: ";
        Color infoLineColor = Color::white;
        Color textBackground{0, 0, 0, 100};
        Color lineColor = Color::white;
        int32_t lineWidth = 1;
        int32_t hoveredIndex = -1;
        bool visible = true;
    };

    size_t createGraph();
    size_t getGraphsCount() const { return m_graphs.size(); }
    void addValue(size_t index, int value, bool ignoreSmallValues);
    void clear();
    // A negative capacity is refused.
    void setCapacity(int capacity);
    void setTitle(const std::string& title) { m_title = title; }
    void setShowInfo(bool show) { m_showInfo = show; }
    void setShowLabels(bool show) { m_showLabels = show; }
    void setLineWidth(size_t index, int width);
    void setLineColor(size_t index, const Color& color);
    void setInfoText(size_t index, const std::string& text);
    void setGraphVisible(size_t index, bool visible);
    void setInfoLineColor(size_t index, const Color& color);
    void setTextBackground(size_t index, const Color& color);

    // 1000 and up in thousands ("1.5K"), a million and up in millions ("2.5KK").
    static std::string formatNumber(int value);

    // Read by the drawing and by tests.
    const Graph& graph(size_t index) const { return m_graphs.at(index - 1); }
    const std::string& getMinLabel() const { return m_minLabel; }
    const std::string& getMaxLabel() const { return m_maxLabel; }
    const std::string& getAverageLabel() const { return m_averageLabel; }
    bool needsUpdate() const { return m_needsUpdate; }
    // Recomputes points and labels now, when asked for and the rect is valid.
    void updateGraphs();
    // The info of every visible graph for a mouse position; the boxes are
    // kept apart when a hovered index changed. True when one did.
    bool updateHover(const Point& mousePos);

    void drawSelf(DrawPoolType drawPane) override;
    void onGeometryChange(const Rect& oldRect, const Rect& newRect) override;
    void onLayoutUpdate() override;
    void onVisibilityChange(bool visible) override;
    // Its own style keys, read after the base widget's; a bad value fails
    // only its key.
    void parseCustomStyle(const CVMLNodePtr& styleNode) override;

private:
    Graph* checkedGraph(size_t index, std::string_view operation);
    void cacheGraphs();
    void updateGraph(Graph& graph, const Point& mousePos, bool& changed);
    void updateInfoBoxes();
    void drawLines();
    void drawInfo();
    void drawLabels();

    std::string m_minLabel;
    std::string m_maxLabel;
    std::string m_averageLabel;
    std::string m_title;
    bool m_showLabels = true;
    bool m_showInfo = true;
    bool m_needsUpdate = false;
    uint64_t m_capacity = 100;
    uint64_t m_smallValueCount = 0;
    std::vector<Graph> m_graphs;
};

using UIGraphPtr = std::shared_ptr<UIGraph>;
