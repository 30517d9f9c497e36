// The anchor layout: building, laying out and destroying a tree of 10,000
// anchored widgets, and one anchor-layout update of a 1,000-child panel,
// beside a reference that places the same rectangles by hand (the rects
// computed in a plain loop and set directly). Widgets raise their events
// through a running script engine, as in the client.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "ui/ui_widget.h"

#include "ui_bench_engine.h"

namespace {

constexpr int kRowHeight = 10;

// Stacks a new child under the one before (the first under the parent's
// top), spanning the parent's width, as a list is built.
UIWidgetPtr addRow(const UIWidgetPtr& parent, int height)
{
    auto row = std::make_shared<UIWidget>();
    row->resize(10, height);
    const bool first = !parent->hasChildren();
    parent->addChild(row);
    row->addAnchor(Fw::AnchorTop, first ? "parent" : "prev", first ? Fw::AnchorTop : Fw::AnchorBottom);
    row->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
    row->addAnchor(Fw::AnchorRight, "parent", Fw::AnchorRight);
    return row;
}

void addRows(const UIWidgetPtr& panel, int rows)
{
    for (int i = 0; i < rows; ++i)
        addRow(panel, kRowHeight);
}

// 100 panels under each other in a root, 100 rows in each.
void BM_AnchoredTree_BuildLayoutDestroy(benchmark::State& state)
{
    UIBenchEngine engine;
    const int panels = 100, rowsPerPanel = 100;
    for (auto _ : state) {
        auto root = std::make_shared<UIWidget>();
        root->resize(800, 600);
        for (int p = 0; p < panels; ++p)
            addRows(addRow(root, rowsPerPanel * (kRowHeight - 1) + 1), rowsPerPanel);
        g_dispatcher.poll();
        const auto& row = root->getLastChild()->getLastChild();
        if (row->getWidth() != 800 || row->getY() != panels * (rowsPerPanel * (kRowHeight - 1)) - (kRowHeight - 1)) {
            state.SkipWithError(
                ("the tree was not placed: " + std::to_string(row->getWidth()) + " " + std::to_string(row->getY()))
                    .c_str());
            break;
        }
        root->destroy();
        g_dispatcher.poll();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * panels * (rowsPerPanel + 1));
}
BENCHMARK(BM_AnchoredTree_BuildLayoutDestroy)->Unit(benchmark::kMillisecond);

// The same tree placed by hand: each rectangle computed in a loop and set.
void BM_HandPlacedTree_BuildLayoutDestroy_Reference(benchmark::State& state)
{
    UIBenchEngine engine;
    const int panels = 100, rowsPerPanel = 100;
    for (auto _ : state) {
        auto root = std::make_shared<UIWidget>();
        root->resize(800, 600);
        root->setLayout(std::make_shared<UILayout>(root));
        int panelTop = 0;
        for (int p = 0; p < panels; ++p) {
            auto panel = std::make_shared<UIWidget>();
            panel->setLayout(std::make_shared<UILayout>(panel));
            root->addChild(panel);
            const int height = rowsPerPanel * (kRowHeight - 1) + 1;
            panel->setRect(Rect(0, panelTop, 800, height));
            panelTop += height - 1;
            for (int i = 0; i < rowsPerPanel; ++i) {
                auto row = std::make_shared<UIWidget>();
                panel->addChild(row);
                row->setRect(Rect(0, panel->getY() + i * (kRowHeight - 1), 800, kRowHeight));
            }
        }
        g_dispatcher.poll();
        root->destroy();
        g_dispatcher.poll();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * panels * (rowsPerPanel + 1));
}
BENCHMARK(BM_HandPlacedTree_BuildLayoutDestroy_Reference)->Unit(benchmark::kMillisecond);

// One pass of the anchor layout over a 1,000-row panel whose width changes,
// with the deferred notifications and follow-up pass it causes.
void BM_AnchorLayout_Update1000(benchmark::State& state)
{
    UIBenchEngine engine;
    const int rows = 1000;
    auto panel = std::make_shared<UIWidget>();
    panel->resize(200, 100);
    addRows(panel, rows);
    g_dispatcher.poll();
    int width = 200;
    for (auto _ : state) {
        width = width == 200 ? 201 : 200;
        panel->resize(width, 100);
        g_dispatcher.poll();
    }
    const auto& last = panel->getChildren().back();
    if (last->getWidth() != width || last->getY() != (rows - 1) * (kRowHeight - 1))
        state.SkipWithError(
            ("the rows were not placed: " + std::to_string(last->getWidth()) + " " + std::to_string(last->getY()))
                .c_str());
    state.SetItemsProcessed(int64_t(state.iterations()) * rows);
    panel->destroy();
}
BENCHMARK(BM_AnchorLayout_Update1000);

// Reference: the same rows resized by hand in a plain loop.
void BM_HandPlaced_Update1000_Reference(benchmark::State& state)
{
    UIBenchEngine engine;
    const int rows = 1000;
    auto panel = std::make_shared<UIWidget>();
    panel->setLayout(std::make_shared<UILayout>(panel));
    panel->resize(200, 100);
    std::vector<UIWidgetPtr> children;
    for (int i = 0; i < rows; ++i) {
        auto row = std::make_shared<UIWidget>();
        panel->addChild(row);
        row->setRect(Rect(0, i * (kRowHeight - 1), 200, kRowHeight));
        children.push_back(row);
    }
    g_dispatcher.poll();
    int width = 200;
    for (auto _ : state) {
        width = width == 200 ? 201 : 200;
        panel->resize(width, 100);
        for (int i = 0; i < rows; ++i)
            children[size_t(i)]->setRect(Rect(0, i * (kRowHeight - 1), width, kRowHeight));
        g_dispatcher.poll();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * rows);
    panel->destroy();
}
BENCHMARK(BM_HandPlaced_Update1000_Reference);

} // namespace

BENCHMARK_MAIN();
