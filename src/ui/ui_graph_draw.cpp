// The graph widget's hover info (info line, marker and info box per graph,
// the boxes kept apart) and its drawing.

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "graphics/draw_pool_hash.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/painter.h"
#include "graphics/platform_window.h"
#include "graphics/text/bitmap_font.h"
#include "ui/ui_graph.h"

namespace {

// Boxes include their edge pixels, so a gap of 2 leaves one free row: a box moved above one that
// starts at 50 ends at 48.
constexpr int kBoxGap = 2;
constexpr int kLabelOffset = 10;
const Color kLabelShadow{0, 0, 0, 200};
const Color kLabelEdge{0, 0, 0, 150};
constexpr auto kInfoTextAlign = Fw::AlignmentFlag(Fw::AlignLeft | Fw::AlignVerticalCenter);
constexpr auto kTitleAlign = Fw::AlignmentFlag(Fw::AlignTop | Fw::AlignHorizontalCenter);

// Keeps a rect's height and centres it vertically on the box.
void centreOn(Rect& rect, const Rect& box)
{
    rect.moveTop(box.top() + (box.bottom() - box.top()) / 2 - (rect.bottom() - rect.top()) / 2);
}

bool overlaps(const Rect& box, const Rect& other, bool& horizontally)
{
    // Edges are inclusive, so one shared row or column is an overlap. The out value may be true
    // when the result is false.
    horizontally = box.right() >= other.left() && box.left() <= other.right();
    return horizontally && other.top() <= box.bottom() && other.bottom() >= box.top();
}

// What a queued line draws, for the pool's content hash: a cached frame is
// drawn again only when some line changed.
uint64_t lineKey(const std::vector<Point>& points, const Color& color, int width)
{
    // Each input that alters the line must enter the key; one left out would keep the old frame on
    // screen when only it changed.
    uint64_t key = drawhash::combine(color.rgba(), drawhash::widen(width));
    for (const Point& point : points)
        key = drawhash::combine(key, drawhash::corner(point.x, point.y));
    return key == 0 ? 1 : key;
}

DrawPool& pool()
{
    return *g_drawPool.getCurrentPool();
}

} // namespace

// Only visible graphs are measured again. One new hovered index lays out all boxes, because a box
// that moves can push the later ones.
bool UIGraph::updateHover(const Point& mousePos)
{
    bool changed = false;
    for (Graph& graph : m_graphs) {
        if (graph.visible)
            updateGraph(graph, mousePos, changed);
    }
    if (changed)
        updateInfoBoxes();
    return changed;
}

void UIGraph::updateGraph(Graph& graph, const Point& mousePos, bool& changed)
{
    if (graph.values.empty())
        return;
    // The same scale as the points: the samples span the padding rect's edges.
    const Rect padding = getPaddingRect();
    const double spanX = padding.right() - padding.left();
    const double spanY = padding.bottom() - padding.top();
    const int last = int(graph.values.size()) - 1;
    const double step = spanX / double(last > 0 ? last : 1);
    // Adding 0.5 picks the nearest sample: with left 10 and step 25, x 47 gives 1.98 and so 1, x
    // 48 gives 2.02 and so 2. The clamp gives the first or last sample to a mouse beside the rect.
    const int index = std::clamp(int((mousePos.x - padding.left()) / step + 0.5), 0, last);
    if (index == graph.hoveredIndex)
        return;
    graph.hoveredIndex = index;

    const double sx = index * step + padding.left();
    graph.infoLine[0] = Point(int(sx), padding.top());
    graph.infoLine[1] = Point(int(sx), padding.bottom());
    const int32_t value = graph.values[size_t(index)];
    graph.infoValueText = fmt::format("{} {}", graph.infoText, formatNumber(value));

    const auto [min, max] = std::minmax_element(graph.values.begin(), graph.values.end());
    // Mirrors cacheGraphs, with a flat series on the bottom edge; otherwise the marker would leave
    // the line.
    const double sy = *min == *max ? padding.top() + spanY
                                   : padding.top() + spanY - (double(value) - *min) / (double(*max) - *min) * spanY;
    const auto& font = getFontObject();
    const Size text = font ? font->calculateTextRectSize(graph.infoValueText) : Size(0, 0);
    const int tw = text.width(), th = text.height();

    Rect& box = graph.box;
    // The box is th + 8 rows high, so this centres it on the value.
    const int top = int(sy - (th + 8) * 0.5);
    // From the middle on, the box goes left of the info line, before it right, towards the wider
    // side. With edges 0 and 300 and tw 40, sx 200 gives 127 to 190 and sx 100 gives 110 to 173.
    if (sx >= padding.left() + (padding.right() - padding.left()) / 2) {
        const int right = int(sx - 10);
        box.setCoords(right - tw - 23, top, right, top + th + 7);
    } else {
        const int left = int(sx + 10);
        box.setCoords(left, top, left + tw + 23, top + th + 7);
    }
    // The same centring as centreOn: with th 12 the text starts 9 - 5 = 4 rows below the box top
    // and leaves 4 rows under it.
    const int textTop = box.top() + (th + 7) / 2 - (th - 1) / 2;
    graph.textRect.setCoords(box.right() - 4 - tw + 1, textTop, box.right() - 4, textTop + th - 1);
    graph.indicator.moveTo(box.left() + int((th - 2) * 0.5), box.top() + (th + 7) / 2 - 4);
    graph.marker.moveTo(int(sx - 3), int(sy - 3));
    // Placed from the marker's centre, so the marker must be moved first.
    graph.markerFrame.moveTo((graph.marker.left() + graph.marker.right()) / 2 - 3,
                             (graph.marker.top() + graph.marker.bottom()) / 2 - 3);
    // The unshifted place is kept because updateInfoBoxes starts from it each time; starting from
    // box would add up the shifts of earlier passes.
    graph.computedBox = box;
    changed = true;
}

// Each box moves up clear of the boxes placed before it, stays inside the
// padding rect, and goes below a box it cannot clear above.
void UIGraph::updateInfoBoxes()
{
    const Rect padding = getPaddingRect();
    for (size_t i = 0; i < m_graphs.size(); ++i) {
        Graph& graph = m_graphs[i];
        Rect& box = graph.box;
        // Text and indicator hold their own coordinates, so every move of the box must go through
        // here to take them along.
        const auto move = [&](auto how, int to) {
            (box.*how)(to);
            centreOn(graph.textRect, box);
            centreOn(graph.indicator, box);
        };
        box = graph.computedBox;
        if (!box.isValid())
            continue;
        // The box stays put; the call only brings text and indicator back to it after the reset
        // above.
        move(&Rect::moveTop, box.top());
        for (size_t j = 0; j < i; ++j) {
            const Rect& other = m_graphs[j].box;
            if (!other.isValid() || !m_graphs[j].computedBox.isValid())
                continue;
            bool horizontally = false;
            // With other at 10 to 29 and a padding top of 0, a box at 20 to 39 moves to -11 to 8,
            // is set back to 0 to 19, still overlaps, and ends at 31 to 50.
            if (overlaps(box, other, horizontally))
                move(&Rect::moveBottom, other.top() - kBoxGap);
            if (box.top() < padding.top()) {
                move(&Rect::moveTop, padding.top());
                if (overlaps(box, other, horizontally))
                    move(&Rect::moveTop, other.bottom() + kBoxGap);
            }
            if (box.bottom() > padding.bottom())
                move(&Rect::moveBottom, padding.bottom());
        }
        // A box that met no other one stays inside the padding rect too.
        if (box.top() < padding.top())
            move(&Rect::moveTop, padding.top());
        // The bottom test comes last, so a box higher than the padding rect ends on the bottom
        // edge.
        if (box.bottom() > padding.bottom())
            move(&Rect::moveBottom, padding.bottom());
    }
}

void UIGraph::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::Foreground)
        return;
    const Rect& rect = getRect();
    if (getBackgroundColor().aF() > kVisibleAlpha)
        drawBackground(rect);
    drawImage(rect);
    // The points must be current before drawLines copies them. Info, title and labels are queued
    // after the lines, and the border after those.
    updateGraphs();
    if (!m_graphs.empty()) {
        drawLines();
        if (m_showInfo && isHovered())
            drawInfo();
        const auto& font = getFontObject();
        if (font && !m_title.empty())
            font->drawText(m_title, getPaddingRect(), Color::lightGray, kTitleAlign);
        if (font && m_showLabels)
            drawLabels();
    }
    drawBorder(rect);
    drawIcon(rect);
    drawText(rect);
}

// The lines are drawn by the main thread from copies: scripts may change the
// graphs before it gets to them.
void UIGraph::drawLines()
{
    for (const Graph& graph : m_graphs) {
        if (!graph.visible || graph.points.empty())
            continue;
        pool().addAction(
            [points = graph.points, color = graph.lineColor, width = graph.lineWidth] {
                // Kept between runs to save allocations, so these actions must not run on two
                // threads at once.
                static std::vector<float> s_vertices;
                s_vertices.clear();
                for (const Point& point : points)
                    s_vertices.insert(s_vertices.end(), {float(point.x), float(point.y)});
                g_painter->setColor(color);
                g_painter->drawLine(s_vertices.data(), int(points.size()), width);
            },
            lineKey(graph.points, graph.lineColor, graph.lineWidth));
    }
}

void UIGraph::drawInfo()
{
    // Must come first: it fills the hovered indices, lines and boxes that the loops below read. A
    // visible graph that has had no samples keeps index -1 and is skipped.
    updateHover(g_window.getMousePosition());
    const auto& font = getFontObject();
    // The graphs are gone through three times, so that a line or marker of one graph is not queued
    // after the box of another.
    for (const Graph& graph : m_graphs) {
        if (!graph.visible || graph.hoveredIndex < 0)
            continue;
        pool().addAction(
            [from = graph.infoLine[0], to = graph.infoLine[1], color = graph.infoLineColor] {
                const float vertices[] = {float(from.x), float(from.y), float(to.x), float(to.y)};
                g_painter->setColor(color);
                g_painter->drawLine(vertices, 2, 1);
            },
            lineKey({graph.infoLine[0], graph.infoLine[1]}, graph.infoLineColor, 1));
    }
    for (const Graph& graph : m_graphs) {
        if (!graph.visible || graph.hoveredIndex < 0)
            continue;
        g_drawPool.addFilledRect(graph.markerFrame, Color::white);
        g_drawPool.addFilledRect(graph.marker, graph.lineColor);
    }
    for (const Graph& graph : m_graphs) {
        if (!graph.visible || graph.hoveredIndex < 0)
            continue;
        g_drawPool.addFilledRect(graph.box, graph.textBackground);
        g_drawPool.addFilledRect(graph.indicator, graph.lineColor);
        if (font)
            font->drawText(graph.infoValueText, graph.textRect, Color::lightGray, kInfoTextAlign);
    }
}

// Labels turned a quarter left about their pivot, with a dark outline.
void UIGraph::drawLabels()
{
    const Rect padding = getPaddingRect();
    const auto& font = getFontObject();
    const auto drawLabel = [&](const std::string& label, const Point& pivot) {
        pool().pushTransformMatrix();
        pool().rotate(float(pivot.x), float(pivot.y), -std::numbers::pi_v<float> / 2);
        // 100 by 16 pixels, with its centre about ten pixels left of the pivot before the turn,
        // not on it.
        const Rect labelRect(Point(pivot.x - 60, pivot.y - 8), Point(pivot.x + 39, pivot.y + 7));
        // Eight copies shifted by one pixel form the outline; the light text comes last to lie on
        // top.
        for (const auto& [dx, dy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}})
            font->drawText(label, labelRect.translated(dx, dy), kLabelShadow, Fw::AlignCenter);
        for (const auto& [dx, dy] : {std::pair{0, -1}, {0, 1}, {-1, 0}, {1, 0}})
            font->drawText(label, labelRect.translated(dx, dy), kLabelEdge, Fw::AlignCenter);
        font->drawText(label, labelRect, Color::lightGray, Fw::AlignCenter);
        // Without this the next label and the border would be turned too.
        pool().popTransformMatrix();
    };
    const int x = padding.left() - kLabelOffset;
    drawLabel(m_maxLabel, Point(x, padding.top()));
    drawLabel(m_minLabel, Point(x, padding.bottom()));
    // This label stands at half height, whatever the average is.
    drawLabel(m_averageLabel, Point(x, padding.top() + (padding.bottom() - padding.top()) / 2));
}
