// Screens from markup: a 500-widget screen (a window of ten panels with 49
// anchored cells each, styles declared in the same text) parsed and built
// into live widgets, beside parsing the same text alone. The difference is
// the price of the style merges, the Lua class calls and the style
// application per widget.

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "core/app/event_dispatcher.h"
#include "core/cvml/cvml_document.h"
#include "ui/ui_manager.h"

#include "ui_bench_engine.h"

namespace {

constexpr int kPanels = 10;
constexpr int kCellsPerPanel = 49;

std::string screenText()
{
    std::string text = "Cell < UIWidget\n  size: 18 10\n  background-color: #24313d\n  border-width: 1\n"
                       "  $hover:\n    background-color: #30506b\n"
                       "Panel < UIWidget\n  width: 20\n  anchors.top: parent.top\n  anchors.bottom: parent.bottom\n"
                       "  layout: verticalBox\n"
                       "UIWidget\n  id: window\n  size: 220 500\n";
    for (int panel = 0; panel < kPanels; ++panel) {
        text += "  Panel\n    id: panel" + std::to_string(panel) + "\n    margin-left: " + std::to_string(panel * 22) +
                "\n    anchors.left: parent.left\n";
        for (int cell = 0; cell < kCellsPerPanel; ++cell)
            text += "    Cell\n      id: cell" + std::to_string(cell) + "\n      opacity: 0.9\n";
    }
    return text;
}

void BM_ParseScreen(benchmark::State& state)
{
    const std::string text = screenText();
    for (auto _ : state) {
        std::istringstream stream(text);
        benchmark::DoNotOptimize(CVMLDocument::parse(stream, "(string)"));
    }
    state.counters["widgets"] = 1 + kPanels * (1 + kCellsPerPanel);
}
BENCHMARK(BM_ParseScreen)->Unit(benchmark::kMicrosecond);

void BM_LoadScreen(benchmark::State& state)
{
    const UIBenchEngine engine;
    g_ui.init();
    const std::string text = screenText();
    const UIWidgetPtr root = g_ui.getRootWidget();
    measureScreenBuilds(
        state, kPanels, [&] { return g_ui.loadUIFromString(text, root, true); },
        [](const UIWidgetPtr& window) { window->destroy(); });
    state.counters["widgets"] = 1 + kPanels * (1 + kCellsPerPanel);
    g_ui.terminate();
    g_ui.clearStyles();
}
BENCHMARK(BM_LoadScreen)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
