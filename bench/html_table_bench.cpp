// One flush of an HTML table of 100 rows of 10 cells, some spanning two
// columns or two rows, after a change of the table's width: the size pass
// with the table layout and its column pass, and the flow placing rows and
// cells. Beside it the widget toolkit's grid layout places the same 1,000
// cells, in cells of one size, after a change of that size. The difference
// is the price of the table's grid of spans, its two width steps and the
// anchors.

#include <benchmark/benchmark.h>

#include <string>

#include "core/app/event_dispatcher.h"
#include "html/document/html_manager.h"
#include "ui/ui_grid_layout.h"
#include "ui/ui_manager.h"

#include "html_bench_screen.h"
#include "ui_bench_engine.h"

namespace {

constexpr int kRows = 100;
constexpr int kColumns = 10;
constexpr int kCells = kRows * kColumns;
constexpr int kWideTable = 900, kNarrowTable = 800, kCellHeight = 16;

std::string htmlScreen()
{
    std::string text = "<style>"
                       "table { display: table; width: 900px; height: auto }"
                       "tr { display: table-row; width: auto; height: auto }"
                       "td { display: table-cell; width: auto; height: 16px }"
                       ".fixed { width: 40px }"
                       "</style><html><table id=table>";
    for (int row = 0; row < kRows; ++row) {
        text += "<tr>";
        for (int column = 0; column < kColumns; ++column) {
            // Every fourth row has a cell across two columns, every tenth
            // one down two rows; a few columns are fixed.
            std::string attributes;
            if (row % 4 == 0 && column == 3)
                attributes += " colspan=2";
            if (row % 10 == 0 && column == 0)
                attributes += " rowspan=2";
            if (column == 5)
                attributes += " class=fixed";
            text += "<td" + attributes + "></td>";
        }
        text += "</tr>";
    }
    return text + "</table></html>";
}

void BM_HtmlTableAfterWidthChange(benchmark::State& state)
{
    const UIBenchEngine engine;
    const HtmlBenchScreen screen("html-table", "screen.html", htmlScreen(), true);
    g_ui.resize({1200, 1000});
    const uint32_t id = g_html.load("bench", "screen.html", nullptr);
    settleHtmlScreen();
    // The html element's one child, the table, is the document's top widget.
    const UIWidgetPtr table = g_html.getRootWidget(id);
    if (!table || table->getChildCount() != kRows) {
        state.SkipWithError("the table did not build");
        return;
    }
    // The first row's cells reach across every column.
    const UIWidgetPtr firstRow = table->getFirstChild();
    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        table->setWidth(std::to_string(narrow ? kNarrowTable : kWideTable) + "px");
        settleHtmlScreen();
        state.PauseTiming();
        const bool followed = firstRow->getLastChild()->getRect().right() == table->getPaddingRect().right();
        state.ResumeTiming();
        if (!followed) {
            state.SkipWithError("the width change did not reach the last cell");
            break;
        }
    }
    state.counters["cells"] = kCells;
    g_html.destroy(id);
}
BENCHMARK(BM_HtmlTableAfterWidthChange)->Unit(benchmark::kMillisecond);

void BM_GridLayoutAfterCellWidthChange(benchmark::State& state)
{
    const UIBenchEngine engine;
    g_ui.init();
    const UIWidgetPtr grid = std::make_shared<UIWidget>();
    g_ui.getRootWidget()->addChild(grid);
    const auto layout = std::make_shared<UIGridLayout>(grid);
    layout->setNumColumns(kColumns);
    layout->setCellSize({kWideTable / kColumns, kCellHeight});
    grid->setLayout(layout);
    for (int cell = 0; cell < kCells; ++cell)
        grid->addChild(std::make_shared<UIWidget>());
    grid->resize(kWideTable, kRows * kCellHeight);
    settleHtmlScreen();
    const UIWidgetPtr lastCell = grid->getLastChild();
    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        const int width = (narrow ? kNarrowTable : kWideTable) / kColumns;
        layout->setCellWidth(width);
        settleHtmlScreen();
        state.PauseTiming();
        const bool followed = lastCell->getWidth() == width;
        state.ResumeTiming();
        if (!followed) {
            state.SkipWithError("the cell width did not reach the last cell");
            break;
        }
    }
    state.counters["cells"] = kCells;
    grid->destroy();
    g_ui.terminate();
}
BENCHMARK(BM_GridLayoutAfterCellWidthChange)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
