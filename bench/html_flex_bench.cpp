// The flex layout after a width change: one flush of a wrapping flex row of
// 1,000 items of mixed grow, shrink and basis, and one of a flex column of 20
// flex rows of 50 items each, beside the widget toolkit's box layouts placing
// the same 1,000 widgets in 20 rows of 50. The box layouts only stack widgets
// of fixed sizes; the difference is the price of flexing the sizes, breaking
// lines and measuring the items through the size pass.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/app/event_dispatcher.h"
#include "html/document/html_manager.h"
#include "ui/ui_box_layout.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

#include "html_bench_screen.h"
#include "ui_bench_engine.h"

namespace {

constexpr int kItems = 1000;
constexpr int kRows = 20;
constexpr int kRowItems = kItems / kRows;
constexpr int kWide = 1200, kNarrow = 1100, kWindowHeight = 800;
constexpr int kItemHeight = 14, kRowHeight = 16, kWrapGap = 2;

// Three kinds of item: growing and shrinking from a basis, only shrinking
// down to a minimum, and only growing up to a maximum. A row of 50 takes
// 1,192 pixels: it grows at the wide width and shrinks at the narrow one.
constexpr int kBasis[] = {20, 36, 15};
constexpr const char* kItemRules = ".g { flex: 1 1 20px; height: 14px }"
                                   ".s { flex: 0 1 36px; min-width: 10px; height: 14px }"
                                   ".m { flex: 2 0 15px; max-width: 40px; height: 14px }";
constexpr const char* kKinds[] = {"g", "s", "m"};

std::string items(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string("<div class=") + kKinds[i % 3] + "></div>";
    return text;
}

std::string wrappingScreen()
{
    return std::string("<style>div { display: block }"
                       "#flex { display: flex; flex-wrap: wrap; width: 1200px; height: auto; column-gap: " +
                       std::to_string(kWrapGap) + "px }") +
           kItemRules + "</style><html><div id=flex>" + items(kItems) + "</div></html>";
}

std::string nestedScreen()
{
    std::string text = std::string("<style>div { display: block }"
                                   "#outer { display: flex; flex-direction: column; width: 1200px; height: 400px }"
                                   ".row { display: flex; height: 16px }") +
                       kItemRules + "</style><html><div id=outer>";
    for (int row = 0; row < kRows; ++row)
        text += "<div class=row>" + items(kRowItems) + "</div>";
    return text + "</div></html>";
}

// True when every line of the parent's items runs from item to item with the
// gap between them and ends at the parent's right edge, within the rounding
// of a pixel: each line holds growing items, so it fills the width it was
// laid out for. (A parent that is resized moves children that stick out back
// inside, so the end alone does not show that the items were laid out.)
bool linesFill(const UIWidget& parent, int gap)
{
    const UIWidgetList& children = parent.getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        const Rect& item = children[i]->getRect();
        const bool lineEnds = i + 1 == children.size() || children[i + 1]->getY() != item.top();
        const int next = lineEnds ? parent.getRect().right() + 1 : children[i + 1]->getX() - gap;
        if (std::abs(next - (item.right() + 1)) > 1)
            return false;
    }
    return true;
}

bool followed(const UIWidget& container, bool wraps)
{
    if (wraps)
        return linesFill(container, kWrapGap);
    for (const UIWidgetPtr& row : container.getChildren()) {
        if (row->getWidth() != container.getWidth() || !linesFill(*row, 0))
            return false;
    }
    return true;
}

// Alternates the container between two widths; the flush after each is
// timed, the check is not.
void measureWidthChanges(benchmark::State& state, UIWidget& container, bool wraps)
{
    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        container.setWidth(std::to_string(narrow ? kNarrow : kWide) + "px");
        settleHtmlScreen();
        state.PauseTiming();
        const bool ok = container.getWidth() == (narrow ? kNarrow : kWide) && followed(container, wraps);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the width change did not reach the items");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}

void measureHtmlScreen(benchmark::State& state, const char* name, const std::string& html, int children, bool wraps)
{
    const UIBenchEngine engine;
    const HtmlBenchScreen screen(name, "screen.html", html, true);
    g_ui.resize({kWide + 100, kWindowHeight});
    const uint32_t id = g_html.load("bench", "screen.html", nullptr);
    settleHtmlScreen();
    const UIWidgetPtr container = g_html.getRootWidget(id);
    if (!container || container->getChildCount() != children) {
        state.SkipWithError("the screen did not build");
        return;
    }
    measureWidthChanges(state, *container, wraps);
    g_html.destroy(id);
}

void BM_FlexWrap1000Items(benchmark::State& state)
{
    measureHtmlScreen(state, "flex-wrap", wrappingScreen(), kItems, true);
}
BENCHMARK(BM_FlexWrap1000Items)->Unit(benchmark::kMillisecond);

void BM_FlexNested20Rows(benchmark::State& state)
{
    measureHtmlScreen(state, "flex-nested", nestedScreen(), kRows, false);
}
BENCHMARK(BM_FlexNested20Rows)->Unit(benchmark::kMillisecond);

// Reference: a vertical box of 20 horizontal boxes of 50 widgets of the
// items' basis widths, the window's width alternating the same way.
void BM_BoxLayoutRows_Reference(benchmark::State& state)
{
    const UIBenchEngine engine;
    const auto window = std::make_shared<UIWidget>();
    window->setLayout(std::make_shared<UIVerticalLayout>(window));
    window->resize(kWide, kWindowHeight);
    for (int r = 0; r < kRows; ++r) {
        const auto row = std::make_shared<UIWidget>();
        row->setLayout(std::make_shared<UIHorizontalLayout>(row));
        row->resize(kWide, kRowHeight);
        window->addChild(row);
        for (int i = 0; i < kRowItems; ++i) {
            const auto item = std::make_shared<UIWidget>();
            item->setFixedSize(true);
            item->resize(kBasis[i % 3], kItemHeight);
            row->addChild(item);
        }
    }
    settleHtmlScreen();
    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        window->resize(narrow ? kNarrow : kWide, kWindowHeight);
        settleHtmlScreen();
        state.PauseTiming();
        const bool ok = window->getLastChild()->getWidth() == (narrow ? kNarrow : kWide);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the width change did not reach the rows");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
    window->destroy();
}
BENCHMARK(BM_BoxLayoutRows_Reference)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
