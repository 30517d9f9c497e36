// Input routing: 100,000 mouse moves through a tree of 1,000 widgets (ten
// columns of 99 cells under the root), each move recomputing the hovered
// widget and offering the move to the widgets under the pointer, beside a
// reference that hit-tests the same rectangles in a plain loop over a vector.
// Widgets raise their events through a running script engine, as in the
// client.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "graphics/input_event.h"
#include "ui/ui_manager.h"

#include "ui_bench_engine.h"

namespace {

constexpr int kMoves = 100'000;
constexpr int kColumns = 10;
constexpr int kCellsPerColumn = 99;
constexpr int kColumnWidth = 100;
constexpr int kCellHeight = 10;
constexpr int kSide = kColumns * kColumnWidth;

Rect cellRect(int column, int cell)
{
    return Rect(column * kColumnWidth, cell * kCellHeight, kColumnWidth, kCellHeight);
}

// A pointer path that wanders over the whole tree, the same in both runs.
std::vector<Point> pointerPath()
{
    std::vector<Point> path;
    path.reserve(kMoves);
    uint32_t seed = 12345;
    for (int i = 0; i < kMoves; ++i) {
        seed = seed * 1103515245u + 12345u;
        path.emplace_back(int((seed >> 8) % kSide), int((seed >> 16) % kSide));
    }
    return path;
}

void buildTree()
{
    const UIWidgetPtr root = g_ui.getRootWidget();
    root->setRect(Rect(0, 0, kSide, kSide));
    for (int column = 0; column < kColumns; ++column) {
        auto panel = std::make_shared<UIWidget>();
        root->addChild(panel);
        panel->setRect(Rect(column * kColumnWidth, 0, kColumnWidth, kSide));
        for (int cell = 0; cell < kCellsPerColumn; ++cell) {
            auto child = std::make_shared<UIWidget>();
            panel->addChild(child);
            child->setRect(cellRect(column, cell));
        }
    }
    g_dispatcher.poll();
}

void BM_RouteMouseMoves(benchmark::State& state)
{
    const UIBenchEngine engine;
    g_ui.init();
    buildTree();
    const std::vector<Point> path = pointerPath();
    InputEvent event;
    Point last;
    for (auto _ : state) {
        for (const Point& pos : path) {
            event.reset(Fw::MouseMoveInputEvent);
            event.mousePos = pos;
            event.mouseMoved = pos - last;
            last = pos;
            g_ui.inputEvent(event);
        }
        benchmark::DoNotOptimize(g_ui.getHoveredWidget());
    }
    g_ui.terminate();
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_RouteMouseMoves)->Unit(benchmark::kMillisecond);

// The same hit tests: the deepest rectangle under each pointer position found
// by a scan over the rectangles kept in drawing order, topmost last.
void BM_ReferenceHitTests(benchmark::State& state)
{
    std::vector<Rect> rects;
    rects.emplace_back(0, 0, kSide, kSide);
    for (int column = 0; column < kColumns; ++column) {
        rects.emplace_back(column * kColumnWidth, 0, kColumnWidth, kSide);
        for (int cell = 0; cell < kCellsPerColumn; ++cell)
            rects.push_back(cellRect(column, cell));
    }
    const std::vector<Point> path = pointerPath();
    for (auto _ : state) {
        size_t found = 0;
        for (const Point& pos : path) {
            for (size_t i = rects.size(); i-- > 0;) {
                if (rects[i].contains(pos)) {
                    found += i;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_ReferenceHitTests)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
