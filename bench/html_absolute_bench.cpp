// Absolutely positioned boxes after their containing block's resize: 1,000
// positioned children of one block, each with a left and a right offset so
// that its width follows the block, flushed by the size pass (the absolute
// box step) and the flow placement, beside the anchor layout placing the
// same 1,000 plain widgets by fixed anchors and margins. The difference is
// the price of resolving the offsets and choosing the anchors again.

#include <benchmark/benchmark.h>

#include <string>

#include "core/app/event_dispatcher.h"
#include "html/document/html_manager.h"
#include "ui/ui_manager.h"

#include "html_bench_screen.h"
#include "ui_bench_engine.h"

namespace {

constexpr int kColumns = 50, kRows = 20, kBoxes = kColumns * kRows;
constexpr int kStep = 10, kRowHeight = 30, kBoxHeight = 20;
constexpr int kWideWindow = 1200, kNarrowWindow = 1100, kWindowHeight = 800;

struct Offsets
{
    int left, right, top;
};

Offsets offsetsOf(int box)
{
    const int column = box % kColumns;
    return {column * kStep, (kColumns - 1 - column) * kStep, box / kColumns * kRowHeight};
}

std::string htmlScreen()
{
    std::string text = "<style>"
                       "div { display: block; width: auto }"
                       "#window { position: relative; width: 90%; height: 790px }"
                       ".box { position: absolute; height: " +
                       std::to_string(kBoxHeight) +
                       "px }"
                       "</style><html><div id=window>";
    for (int box = 0; box < kBoxes; ++box) {
        const Offsets o = offsetsOf(box);
        text += "<div class=box style='left: " + std::to_string(o.left) + "px; right: " + std::to_string(o.right) +
                "px; top: " + std::to_string(o.top) + "px'></div>";
    }
    return text + "</div></html>";
}

// The same widgets anchored to the block's edges, the offsets as margins.
std::string markupScreen()
{
    std::string text = "UIWidget\n  id: window\n  anchors.fill: parent\n";
    for (int box = 0; box < kBoxes; ++box) {
        const Offsets o = offsetsOf(box);
        text += "  UIWidget\n    id: b" + std::to_string(box) +
                "\n    anchors.left: parent.left\n    anchors.right: parent.right\n    anchors.top: parent.top\n" +
                "    margin-left: " + std::to_string(o.left) + "\n    margin-right: " + std::to_string(o.right) +
                "\n    margin-top: " + std::to_string(o.top) + "\n    height: " + std::to_string(kBoxHeight) + "\n";
    }
    return text;
}

class ScreenSetup : public HtmlBenchScreen
{
public:
    ScreenSetup() : HtmlBenchScreen("html-absolute", "screen.html", htmlScreen(), true)
    {
        g_ui.resize({kWideWindow, kWindowHeight});
    }
};

// Alternates the window between two widths, settling after each. Each
// change must reach the last box, whose right edge is the block's.
void measureWidthChanges(benchmark::State& state, const UIWidgetPtr& window)
{
    const UIWidgetPtr last = window->getLastChild();
    measureWindowWidthChanges(
        state, {kWideWindow, kWindowHeight}, kNarrowWindow,
        [&] { return last->getRect().right() == window->getPaddingRect().right() && last->getHeight() == kBoxHeight; },
        "the resize did not reach the last box");
    state.counters["widgets"] = kBoxes;
}

void BM_HtmlAbsoluteAfterResize(benchmark::State& state)
{
    const UIBenchEngine engine;
    const ScreenSetup setup;
    const uint32_t id = g_html.load("bench", "screen.html", nullptr);
    settleHtmlScreen();
    const UIWidgetPtr root = id ? g_html.getRootWidget(id) : nullptr;
    if (!root || root->getChildCount() != kBoxes) {
        state.SkipWithError("the screen did not build");
        return;
    }
    measureWidthChanges(state, root);
    g_html.destroy(id);
}
BENCHMARK(BM_HtmlAbsoluteAfterResize)->Unit(benchmark::kMillisecond);

void BM_AnchorLayoutFixedAnchorsAfterResize(benchmark::State& state)
{
    const UIBenchEngine engine;
    const ScreenSetup setup;
    const UIWidgetPtr window = g_ui.loadUIFromString(markupScreen(), g_ui.getRootWidget(), true);
    settleHtmlScreen();
    if (!window || window->getChildCount() != kBoxes) {
        state.SkipWithError("the screen did not build");
        return;
    }
    measureWidthChanges(state, window);
    window->destroy();
}
BENCHMARK(BM_AnchorLayoutFixedAnchorsAfterResize)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
