// The HTML flow after a width change: a generated 2,000-widget document
// (100 blocks, each with a float, inline blocks that wrap, runs of text and
// blocks stacked below) flushed by the size pass and the flow placement,
// beside the anchor layout of the same widgets built from markup with the
// anchors the flow gives them. The difference is the price of choosing the
// anchors again and of the CSS amounts the anchor layout applies.

#include <benchmark/benchmark.h>

#include <string>

#include "core/app/event_dispatcher.h"
#include "html/document/html_manager.h"
#include "ui/ui_manager.h"

#include "html_bench_screen.h"
#include "ui_bench_engine.h"

namespace {

constexpr int kSections = 100;
constexpr int kChips = 12;
constexpr int kTexts = 3;
constexpr int kBlocks = 3;
constexpr int kWidgets = 1 + kSections * (2 + kChips + kTexts + kBlocks);
constexpr int kWideWindow = 1200, kNarrowWindow = 1100, kWindowHeight = 800;

std::string htmlScreen()
{
    std::string text = "<style>"
                       "div { display: block; width: auto }"
                       "#window { width: 90%; height: 790px }"
                       ".section { height: 60px }"
                       ".float { float: left; width: 30px; height: 30px }"
                       ".chip { display: inline-block; width: 90px; height: 14px }"
                       ".row { height: 6px }"
                       "</style><html><div id=window>";
    for (int section = 0; section < kSections; ++section) {
        text += "<div class=section><div class=float></div>";
        for (int chip = 0; chip < kChips; ++chip) {
            text += "<div class=chip></div>";
            if (chip % (kChips / kTexts) == 0)
                text += "words";
        }
        for (int block = 0; block < kBlocks; ++block)
            text += "<div class=row></div>";
        text += "</div>";
    }
    return text + "</div></html>";
}

std::string anchored(const std::string& id, const std::string& anchors, const std::string& size)
{
    return "    UIWidget\n      id: " + id + "\n" + anchors + "      size: " + size + "\n";
}

// The same widgets with the anchors the flow chooses for them.
std::string markupScreen()
{
    std::string text = "UIWidget\n  id: window\n  anchors.fill: parent\n";
    for (int section = 0; section < kSections; ++section) {
        text += "  UIWidget\n    id: s" + std::to_string(section) + "\n    height: 60\n";
        text += section == 0 ? "    anchors.top: parent.top\n" : "    anchors.top: prev.bottom\n";
        text += "    anchors.left: parent.left\n    anchors.right: parent.right\n";
        std::string inner = anchored("f", "      anchors.top: parent.top\n      anchors.left: parent.left\n", "30 30");
        std::string previous = "f";
        int item = 0;
        for (int chip = 0; chip < kChips; ++chip) {
            const std::string id = "c" + std::to_string(item++);
            inner += anchored(
                id, "      anchors.left: " + previous + ".right\n      anchors.top: " + previous + ".top\n", "90 14");
            previous = id;
            if (chip % (kChips / kTexts) == 0) {
                const std::string textId = "t" + std::to_string(item++);
                inner += anchored(
                    textId, "      anchors.left: " + previous + ".right\n      anchors.top: " + previous + ".top\n",
                    "40 14");
                previous = textId;
            }
        }
        for (int block = 0; block < kBlocks; ++block) {
            const std::string id = "b" + std::to_string(block);
            inner += anchored(id,
                              "      anchors.top: " + previous +
                                  ".bottom\n      anchors.left: parent.left\n      anchors.right: parent.right\n",
                              "10 6");
            previous = id;
        }
        text += inner;
    }
    return text;
}

// With the HTML layout, and the window at its wide width.
class ScreenSetup : public HtmlBenchScreen
{
public:
    ScreenSetup() : HtmlBenchScreen("html-flow", "screen.html", htmlScreen(), true)
    {
        g_ui.resize({kWideWindow, kWindowHeight});
    }
};

// Alternates the window between two widths, settling after each. Each
// change must reach the last block of the last section, which spans its
// section, itself as wide as the window's content.
void measureWidthChanges(benchmark::State& state, const UIWidgetPtr& window)
{
    const UIWidgetPtr lastBlock = window->getLastChild()->getLastChild();
    measureWindowWidthChanges(
        state, {kWideWindow, kWindowHeight}, kNarrowWindow,
        [&] { return lastBlock->getRect().right() == window->getPaddingRect().right(); },
        "the width change did not reach the last block");
    state.counters["widgets"] = kWidgets;
}

void BM_HtmlFlowAfterWidthChange(benchmark::State& state)
{
    const UIBenchEngine engine;
    const ScreenSetup setup;
    const uint32_t id = g_html.load("bench", "screen.html", nullptr);
    settleHtmlScreen();
    if (!g_html.getRootWidget(id) || g_html.getRootWidget(id)->getChildCount() != kSections) {
        state.SkipWithError("the screen did not build");
        return;
    }
    measureWidthChanges(state, g_html.getRootWidget(id));
    g_html.destroy(id);
}
BENCHMARK(BM_HtmlFlowAfterWidthChange)->Unit(benchmark::kMillisecond);

void BM_AnchorLayoutAfterWidthChange(benchmark::State& state)
{
    const UIBenchEngine engine;
    const ScreenSetup setup;
    const UIWidgetPtr window = g_ui.loadUIFromString(markupScreen(), g_ui.getRootWidget(), true);
    settleHtmlScreen();
    if (!window || window->getChildCount() != kSections ||
        window->getLastChild()->getChildCount() != kWidgets / kSections - 1) {
        state.SkipWithError("the screen did not build");
        return;
    }
    measureWidthChanges(state, window);
    window->destroy();
}
BENCHMARK(BM_AnchorLayoutAfterWidthChange)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
