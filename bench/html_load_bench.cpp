// A screen from HTML: a 500-element document (ten panels of 49 cells, 50
// rules in its style element) read, parsed, styled and built into live
// widgets by g_html.load, beside loadUIFromString building the same widgets
// from markup. The difference is the price of the HTML reader, the cascade
// and the two passes over the nodes.

#include <benchmark/benchmark.h>

#include <string>

#include "core/app/event_dispatcher.h"
#include "html/document/html_manager.h"
#include "ui/ui_manager.h"

#include "html_bench_screen.h"
#include "ui_bench_engine.h"

namespace {

constexpr int kPanels = 10;
constexpr int kCellsPerPanel = 49;
constexpr int kRules = 50;
constexpr int kElements = 1 + kPanels * (1 + kCellsPerPanel);

std::string htmlScreen()
{
    std::string text = "<style>\n";
    for (int rule = 0; rule < kRules; ++rule)
        text += ".c" + std::to_string(rule) + " { opacity: 0.9; width: 18px }\n";
    text += "</style>\n<html><div id=window>";
    for (int panel = 0; panel < kPanels; ++panel) {
        text += "<div class=panel>";
        for (int cell = 0; cell < kCellsPerPanel; ++cell)
            text += "<div class=c" + std::to_string(cell) + "></div>";
        text += "</div>";
    }
    return text + "</div></html>";
}

std::string markupScreen()
{
    std::string text = "UIWidget\n  id: window\n";
    for (int panel = 0; panel < kPanels; ++panel) {
        text += "  UIHTML\n    id: panel" + std::to_string(panel) + "\n";
        for (int cell = 0; cell < kCellsPerPanel; ++cell)
            text += "    UIHTML\n      id: cell" + std::to_string(cell) + "\n      opacity: 0.9\n      width: 18\n";
    }
    return text;
}

// The layout is left out: the build alone is measured.
class ScreenSetup : public HtmlBenchScreen
{
public:
    ScreenSetup() : HtmlBenchScreen("html-load", "screen.html", htmlScreen(), false) {}
};

void BM_HtmlLoad(benchmark::State& state)
{
    const UIBenchEngine engine;
    const ScreenSetup setup;
    uint32_t id = 0;
    measureScreenBuilds(
        state, kPanels,
        [&] {
            id = g_html.load("bench", "screen.html", nullptr);
            return g_html.getRootWidget(id);
        },
        [&](const UIWidgetPtr&) { g_html.destroy(id); });
    state.counters["elements"] = kElements;
}
BENCHMARK(BM_HtmlLoad)->Unit(benchmark::kMicrosecond);

void BM_MarkupLoad(benchmark::State& state)
{
    const UIBenchEngine engine;
    const ScreenSetup setup;
    const std::string text = markupScreen();
    const UIWidgetPtr root = g_ui.getRootWidget();
    measureScreenBuilds(
        state, kPanels, [&] { return g_ui.loadUIFromString(text, root, true); },
        [](const UIWidgetPtr& window) { window->destroy(); });
    state.counters["elements"] = kElements;
}
BENCHMARK(BM_MarkupLoad)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
