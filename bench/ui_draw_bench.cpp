// Building the user-interface pool of a screen of 1,000 widgets, each with a
// background and a one-pixel border (25 clipping panels of 39 children each),
// beside a reference that queues the same rectangles straight into the same
// pool from a flat list, so that the ratio is the cost of the tree walk
// (visibility, clipping, opacity and draw-order bookkeeping) per frame. Only
// the build is measured, not the main thread's drawing. Needs an X display
// with OpenGL (Mesa's llvmpipe under Xvfb serves).

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/app/event_dispatcher.h"
#include "graphics/coords_buffer.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

#include "gl_bench_main.h"

namespace {

constexpr int kPanels = 25;
constexpr int kChildrenPerPanel = 39;
constexpr int kWidgets = kPanels * (kChildrenPerPanel + 1);
const Size kScreen(1280, 1024);

// One queued rectangle of the reference.
struct Fill
{
    Rect rect;
    Color color;
};

UIWidgetPtr makeWidget(const UIWidgetPtr& parent, const Rect& rect, const Color& background)
{
    auto widget = std::make_shared<UIWidget>();
    parent->addChild(widget);
    widget->setRect(rect);
    widget->setBackgroundColor(background);
    widget->setBorderWidth(1);
    widget->setBorderColor(Color::black);
    return widget;
}

// The four one-pixel border sides of a rect, as the widget queues them.
void addBorder(std::vector<Fill>& fills, const Rect& r)
{
    const int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
    fills.push_back({Rect(Point(x1, y1), Point(x2, y1)), Color::black});
    fills.push_back({Rect(Point(x2, y1), Point(x2, y2)), Color::black});
    fills.push_back({Rect(Point(x1, y2), Point(x2, y2)), Color::black});
    fills.push_back({Rect(Point(x1, y1), Point(x1, y2)), Color::black});
}

struct Screen
{
    Screen()
    {
        g_drawPool.init();
        g_graphics.resize(kScreen);
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreen);
        g_ui.init();
        const UIWidgetPtr root = g_ui.getRootWidget();
        root->setRect(Rect(Point(0, 0), kScreen));
        const int panelWidth = kScreen.width() / 5, panelHeight = kScreen.height() / 5;
        for (int p = 0; p < kPanels; ++p) {
            const Rect panelRect(p % 5 * panelWidth, p / 5 * panelHeight, panelWidth - 4, panelHeight - 4);
            const Color panelColor(uint8_t(40 + p * 8), 60, 90);
            const UIWidgetPtr panel = makeWidget(root, panelRect, panelColor);
            panel->setClipping(true);
            panel->setPadding(2);
            fills.push_back({panelRect, panelColor});
            addBorder(fills, panelRect);
            for (int c = 0; c < kChildrenPerPanel; ++c) {
                const Rect childRect(panelRect.left() + 4 + c % 6 * 40, panelRect.top() + 4 + c / 6 * 28, 36, 24);
                const Color childColor(uint8_t(100 + c * 3), uint8_t(20 + p * 9), 200);
                makeWidget(panel, childRect, childColor);
                fills.push_back({childRect, childColor});
                addBorder(fills, childRect);
            }
        }
        // The geometry notifications of the set-up run now, not in a frame.
        g_dispatcher.poll();
    }

    std::vector<Fill> fills;
};

// The rectangles the last build handed over (a repaint before the build
// makes the pool hand it over even when it repeats the frame before).
double handedOverRects()
{
    DrawPool* pool = g_drawPool.get(DrawPoolType::Foreground);
    pool->takeReleased();
    size_t vertices = 0;
    for (const auto& object : pool->getDrawingObjects())
        vertices += object.coords ? object.coords->getVertexCount() : 0;
    return double(vertices / 6);
}

Screen& screen()
{
    static Screen s_screen;
    return s_screen;
}

void BM_WidgetTreeBuildsTheInterfacePool(benchmark::State& state)
{
    screen();
    for (auto _ : state)
        g_ui.render(DrawPoolType::Foreground);
    g_drawPool.repaint(DrawPoolType::Foreground);
    g_ui.render(DrawPoolType::Foreground);
    state.counters["rects"] = handedOverRects();
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidgets);
}
BENCHMARK(BM_WidgetTreeBuildsTheInterfacePool)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Reference: the same rectangles queued from a flat list into the same pool.
void BM_FlatListBuildsTheInterfacePool(benchmark::State& state)
{
    const Screen& s = screen();
    const auto build = [&s] {
        g_drawPool.preDraw(
            DrawPoolType::Foreground,
            [&s] {
                for (const Fill& fill : s.fills)
                    g_drawPool.addFilledRect(fill.rect, fill.color);
            },
            nullptr, Rect(Point(0, 0), kScreen), Rect(), Color::alpha);
    };
    for (auto _ : state)
        build();
    g_drawPool.repaint(DrawPoolType::Foreground);
    build();
    state.counters["rects"] = handedOverRects();
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidgets);
}
BENCHMARK(BM_FlatListBuildsTheInterfacePool)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runGlBenchmarks("ui_draw_bench", argc, argv);
}
