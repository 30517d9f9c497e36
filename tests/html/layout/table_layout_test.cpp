// The table layout: where cells land on the grid of columns, and the widths
// and heights that the cells' needs give cells, rows, groups and the table.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "html/layout/table_layout.h"
#include "html/layout/table_tree.h"
#include "ui/ui_css_numbers.h"

namespace {

using testsupport::TableTree;

// Builds small tables from markup and checks where the cells land and how large the parts become.
// The grid tests stop at buildTableGrid, whose result is compared as text or, for random tables,
// with a second placement algorithm written here on a set of covered slots. The size tests style a
// tree, give some cells a size with resize and then call updateTableLayout directly, so styles and
// sizes must be in place before that call. The last test goes through g_dispatcher instead and
// compares the rects before and after a repeated request.
std::string gridOf(const std::string& rows)
{
    const TableTree tree("<table id=\"t\">" + rows + "</table>");
    return testsupport::gridText(html::layout::buildTableGrid(tree["t"]));
}

TEST(TableLayoutTest, CellsTakeTheSlotsTheirSpansLeaveThem)
{
    const struct
    {
        const char* name;
        const char* rows;
        // Written in the notation of gridText. In the first case a covers column 0 of both rows,
        // so b takes columns 1 and 2 and c starts at column 1. Spans of 1 are left out of the
        // text, which is how a colspan of 0, -3 or abc is shown to count as 1.
        const char* grid;
    } cases[] = {
        {"a row span covers the column below",
         R"(<tr id="r0"><td id="a" rowspan="2"></td><td id="b" colspan="2"></td></tr><tr id="r1"><td id="c"></td></tr>)",
         "a@0v2 b@1+2 | c@1"},
        {"unreadable spans are 1",
         R"(<tr id="r0"><td id="a" colspan="0"></td><td id="b" colspan="-3"></td><td id="c" colspan="abc"></td>)"
         R"(<td id="d" rowspan="0"></td><td id="e"></td></tr>)",
         "a@0 b@1 c@2 d@3 e@4"},
        {"a span is at most 1000", R"(<tr id="r0"><td id="a" colspan="5000"></td><td id="b"></td></tr>)",
         "a@0+1000 b@1000"},
        {"colrows stands in for an empty rowspan",
         R"(<tr id="r0"><td id="a" rowspan="" colrows="2"></td><td id="b"></td></tr><tr id="r1"><td id="c"></td></tr>)",
         "a@0v2 b@1 | c@1"},
        {"a row span is cut to the rows left",
         R"(<tr id="r0"><td id="a" rowspan="5"></td><td id="b"></td></tr><tr id="r1"><td id="c"></td></tr>)",
         "a@0v2 b@1 | c@1"},
        {"a wide cell moves past a covered slot",
         R"(<tr id="r0"><td id="a"></td><td id="b"></td><td id="c" rowspan="2"></td></tr><tr id="r1"><td id="d" colspan="3"></td></tr>)",
         "a@0 b@1 c@2v2 | d@3+3"},
        // Taking the rows under the table before the groups' rows would put
        // b first and at column 0.
        {"rows come in document order",
         R"(<tbody id="g"><tr id="r0"><td id="a" rowspan="2"></td></tr></tbody><tr id="r1"><td id="b"></td></tr>)",
         "a@0v2 | b@1"},
        {"groups nest, captions and other children hold no rows",
         R"(<caption id="cap"><tr id="r0"><td id="a"></td></tr></caption><thead id="h"><tbody id="g">)"
         R"(<tr id="r1"><td id="b"></td><td id="c"></td></tr></tbody></thead><div id="x"><tr id="r2"></tr></div>)",
         "b@0 c@1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gridOf(c.rows), c.grid) << c.name;
}

// The slots of the grid as the HTML table model forms them: a cell starts
// at the first slot of its row that no earlier cell covers. Where its
// columns would overlap a slot that a row span covers, this layout moves it
// past that slot instead of letting the two cells overlap.
struct ModelCell
{
    int columnSpan, rowSpan;
};

// Adds to overlaps without resetting it, so the caller can total it over many tables. A row span
// is not cut at the last row here: the extra slots lie below the table, where no row looks them
// up.
std::vector<std::vector<int>> modelFirstColumns(const std::vector<std::vector<ModelCell>>& rows, int& overlaps)
{
    // Holds (column, row) pairs and outlives the loop over the rows, which is how a row span
    // reaches the rows below it.
    std::set<std::pair<int, int>> covered;
    const auto isCovered = [&](int x, int y) { return covered.contains({x, y}); };
    std::vector<std::vector<int>> firstColumns;
    for (int y = 0; y < int(rows.size()); ++y) {
        std::vector<int>& row = firstColumns.emplace_back();
        int x = 0;
        for (const ModelCell& cell : rows[size_t(y)]) {
            // Tries start columns until the whole width of the cell is free. With column 2 covered
            // and a cell 3 wide, x = 0 fails at dx = 2, x becomes 0 + 2 + 1 = 3, and the next try
            // places the cell there.
            for (bool placed = false; !placed;) {
                // Skipping a covered start slot is the ordinary rule of the table model, so it
                // does not count as an overlap.
                while (isCovered(x, y))
                    ++x;
                placed = true;
                // The test of placed ends the scan at the first collision. Going on would add dx
                // to an x that has already moved.
                for (int dx = 0; dx < cell.columnSpan && placed; ++dx) {
                    if (isCovered(x + dx, y)) {
                        ++overlaps;
                        x += dx + 1;
                        placed = false;
                    }
                }
            }
            row.push_back(x);
            // Slots are marked once the column is settled, so a failed try leaves nothing behind
            // in the set.
            for (int dy = 0; dy < cell.rowSpan; ++dy) {
                for (int dx = 0; dx < cell.columnSpan; ++dx)
                    covered.insert({x + dx, y + dy});
            }
            x += cell.columnSpan;
        }
    }
    return firstColumns;
}

TEST(TableLayoutTest, FirstColumnsFollowTheTableModelOnRandomTables)
{
    constexpr int kTables = 200;
    int overlaps = 0;
    for (int seed = 1; seed <= kTables; ++seed) {
        // One generator per seed, so a table can be rebuilt from the seed in a failure message
        // alone. The tables may differ between standard libraries, since the standard does not fix
        // how uniform_int_distribution maps the generator's numbers.
        std::mt19937 random{uint32_t(seed)};
        const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        std::vector<std::vector<ModelCell>> rows(size_t(pick(1, 6)));
        std::string markup;
        bool inGroup = false;
        for (size_t r = 0; r < rows.size(); ++r) {
            // Runs of rows in groups between rows directly under the table.
            if (pick(0, 2) == 0) {
                // The same draw opens a group or closes the open one, so groups never nest here
                // and can span several rows. A group may also end up without rows when it is
                // opened just before the end of the loop's last row is reached by no further row.
                markup += inGroup ? "</tbody>" : "<tbody>";
                inGroup = !inGroup;
            }
            markup += "<tr>";
            // A row may get no cells. It still has to appear in the grid, because the row counts
            // are compared below.
            const int cells = pick(0, 4);
            for (int i = 0; i < cells; ++i) {
                // Braces evaluate their initialisers from left to right, so the column span is
                // drawn first. Parentheses in a function call would leave that order open and make
                // the tables depend on the compiler.
                const ModelCell cell{pick(1, 3), pick(1, 3)};
                rows[r].push_back(cell);
                markup += "<td id=\"c" + std::to_string(r) + "_" + std::to_string(i) + "\" colspan=\"" +
                          std::to_string(cell.columnSpan) + "\" rowspan=\"" + std::to_string(cell.rowSpan) + "\"></td>";
            }
            markup += "</tr>";
        }
        // Closes a group that the last toggle left open, so the markup is balanced.
        if (inGroup)
            markup += "</tbody>";
        const TableTree tree("<table id=\"t\">" + markup + "</table>");
        const html::layout::TableGrid grid = html::layout::buildTableGrid(tree["t"]);
        const std::vector<std::vector<int>> expected = modelFirstColumns(rows, overlaps);
        // An assertion that ends the test, because the loops below index both results with the
        // same r and i.
        ASSERT_EQ(grid.rows.size(), rows.size()) << "seed " << seed;
        for (size_t r = 0; r < rows.size(); ++r) {
            ASSERT_EQ(grid.rows[r].cells.size(), expected[r].size()) << "seed " << seed << ", row " << r;
            for (size_t i = 0; i < expected[r].size(); ++i)
                EXPECT_EQ(grid.rows[r].cells[i].firstColumn, expected[r][i])
                    << "seed " << seed << ", " << markup << ", cell " << r << "_" << i;
        }
    }
    // Without this check the comparison could pass on tables that never reach the retry in the
    // model. The count is of failed tries, so one cell can add more than one.
    EXPECT_GT(overlaps, 0) << "some tables move a cell past a covered slot";
}

struct Width
{
    std::string id;
    int width;
};

// Checks just the widgets a case lists; a part that is left out may have any width.
void expectWidths(const TableTree& tree, const std::vector<Width>& expected, const std::string& name)
{
    for (const Width& e : expected)
        EXPECT_EQ(tree[e.id].getWidth(), e.width) << name << ", " << e.id;
}

using Styles = std::vector<std::pair<std::string, std::vector<std::pair<const char*, const char*>>>>;

// Sets the keys one at a time in the order written. Styles is a vector of pairs and not a map so
// that this order is kept.
void applyStyles(const TableTree& tree, const Styles& styles)
{
    for (const auto& [id, keys] : styles) {
        for (const auto& key : keys)
            tree.style(id, {key});
    }
}

// The first step alone, called on the table as the size pass calls it.
TEST(TableLayoutTest, ColumnsShareTheTableAndTheCellsTakeTheirColumns)
{
    constexpr const char* kTwo =
        R"(<div id="p"><table id="t"><tr id="r"><td id="a"></td><td id="b"></td></tr></table></div>)";
    constexpr const char* kThree =
        R"(<div id="p"><table id="t"><tr id="r"><td id="a"></td><td id="b"></td><td id="c"></td></tr></table></div>)";
    // The numbers behind some cases: 301 over three columns is 100 each with 1 left for a. From 30
    // and 50 in a 180 table, 100 is left, so both auto columns gain 50; with a fixed, b takes it
    // all and becomes 150. Cells of 210 (200 and two paddings of 5) and 200 in 300 shrink in
    // proportion: 300 * 210 / 410 is about 153.7 and 300 * 200 / 410 about 146.3. For the large
    // percentage, 1000000 * 3000 is 3000000000, above the 32-bit limit of 2147483647.
    const struct
    {
        const char* name;
        const char* markup;
        Styles styles;
        // The widths a and b have before, -1 for the one their styles give.
        int aBefore, bBefore;
        std::vector<Width> expected;
    } cases[] = {
        {"the first columns take the odd pixel",
         kThree,
         {{"t", {{"width", "301px"}}},
          {"a", {{"width", "auto"}}},
          {"b", {{"width", "auto"}}},
          {"c", {{"width", "auto"}}}},
         -1,
         -1,
         {{"a", 101}, {"b", 100}, {"c", 100}}},
        {"the extra is shared by the columns that are not fixed",
         kTwo,
         {{"t", {{"width", "180px"}}},
          {"r", {{"width", "auto"}}},
          {"a", {{"width", "auto"}}},
          {"b", {{"width", "auto"}}}},
         30,
         50,
         {{"a", 80}, {"b", 100}, {"r", 180}}},
        {"a fixed column keeps its width",
         kTwo,
         {{"t", {{"width", "180px"}}}, {"a", {{"width", "30px"}}}, {"b", {{"width", "auto"}}}},
         -1,
         50,
         {{"a", 30}, {"b", 150}}},
        // Counting the paddings twice made the table 70 wide.
        {"a px cell's paddings count once",
         kTwo,
         {{"p", {{"width", "500px"}}}, {"t", {{"width", "auto"}}}, {"a", {{"padding", "5"}, {"width", "50px"}}}},
         -1,
         -1,
         {{"t", 60}, {"a", 60}}},
        {"an auto table fits what its parent leaves",
         kTwo,
         {{"p", {{"width", "60px"}}},
          {"t", {{"width", "auto"}}},
          {"a", {{"width", "40px"}}},
          {"b", {{"width", "auto"}}}},
         -1,
         40,
         {{"t", 60}, {"a", 40}, {"b", 20}}},
        // With the paddings counted twice a was narrowed to 148 and b to 142.
        {"px cells of a table narrowed with its fixed columns are narrowed",
         kTwo,
         {{"p", {{"width", "300px"}}},
          {"t", {{"width", "auto"}}},
          {"a", {{"padding", "5"}, {"width", "200px"}}},
          {"b", {{"width", "200px"}}}},
         -1,
         -1,
         {{"t", 300}, {"a", 154}, {"b", 146}}},
        // An int product of the two overflows.
        {"a large percentage of a wide table",
         kTwo,
         {{"t", {{"width", "3000px"}}}, {"a", {{"width", "1000000%"}}}},
         -1,
         -1,
         {{"a", css::kNumberLimit}}},
    };
    for (const auto& c : cases) {
        TableTree tree(c.markup);
        applyStyles(tree, c.styles);
        // Stands in for the width that contents would give a cell. It is set after the styles, so
        // that applying a style cannot replace it.
        for (const auto& [id, width] : {std::pair{"a", c.aBefore}, std::pair{"b", c.bBefore}}) {
            if (width >= 0)
                tree[id].resize(width, 0);
        }
        html::layout::updateTableLayout(tree["t"]);
        expectWidths(tree, c.expected, c.name);
    }
}

TEST(TableLayoutTest, ATableWithoutCellsIsLeftAlone)
{
    // Covers a table with no rows, and one whose rows hold nothing or just a child that is not a
    // cell.
    for (const char* rows : {"", R"(<tr id="r"></tr><tr id="r0"><div id="d"></div></tr>)"}) {
        TableTree tree(std::string(R"(<div id="p"><table id="t">)") + rows + "</table></div>");
        tree.style("p", {{"width", "200px"}});
        tree.style("t", {{"width", "auto"}, {"height", "auto"}});
        // A size that differs from the parent's width of 200 and from 0, so either stretching the
        // table to its parent or collapsing it would show.
        tree["t"].resize(10, 10);
        html::layout::updateTableLayout(tree["t"]);
        EXPECT_EQ(tree["t"].getSize(), Size(10, 10)) << rows;
    }
}

// Two rows, the second 3 below the first; a spans both, b and c stand in
// one row each.
TEST(TableLayoutTest, RowsTakeTheirTallestCellAndTheirShareOfSpanningOnes)
{
    // An odd share rounds up: 41 over two rows is 21 each, and a ends as 21 + 3 + 21 = 45, since
    // it also covers the margin between its rows. With b at 30 the first row grows to 30 while the
    // second keeps its share of 21, so a is 30 + 3 + 21 = 54. For 40 the rows are 20 each and a is
    // 43.
    const struct
    {
        const char* name;
        int aHeight, bHeight;
        int row0, row1, a;
    } cases[] = {
        // Taking only its first row, a was 21 high.
        {"a spanning cell alone", 41, 0, 21, 21, 45},
        {"a taller cell beside it", 41, 30, 30, 21, 54},
        {"an even share", 40, 0, 20, 20, 43},
    };
    for (const auto& c : cases) {
        TableTree tree(R"(<table id="t"><tbody id="g"><tr id="r0"><td id="a" rowspan="2"></td><td id="b"></td></tr>)"
                       R"(<tr id="r1"><td id="c"></td></tr></tbody></table>)");
        tree.style("t", {{"width", "100px"}, {"height", "auto"}});
        for (const char* id : {"g", "r0", "r1", "a", "b", "c"})
            tree.style(id, {{"height", "auto"}});
        tree.style("r1", {{"margin-top", "3"}});
        // The heights set here are what the cells ask for. None is set for c, so the height
        // expected of the second row comes from its share of a.
        tree["a"].resize(10, c.aHeight);
        tree["b"].resize(10, c.bHeight);
        html::layout::updateTableLayout(tree["t"]);
        EXPECT_EQ(tree["r0"].getHeight(), c.row0) << c.name;
        EXPECT_EQ(tree["r1"].getHeight(), c.row1) << c.name;
        EXPECT_EQ(tree["a"].getHeight(), c.a) << c.name;
        EXPECT_EQ(tree["c"].getHeight(), c.row1) << c.name;
        EXPECT_EQ(tree["g"].getHeight(), c.row0 + c.row1 + 3) << c.name << ": the rows with their margins";
        // The group is the table's one child and the table has no padding set, so the two heights
        // must agree.
        EXPECT_EQ(tree["t"].getHeight(), tree["g"].getHeight()) << c.name;
    }
}

// What a flush leaves is what the next one leaves, whoever asks again.
TEST(TableLayoutTest, ASecondFlushWithNothingChangedMovesNothing)
{
    const struct
    {
        const char* name;
        bool everyPart;
    } cases[] = {{"the table asks again", false}, {"every part asks again", true}};
    for (const auto& c : cases) {
        // Mixes the cases that could disturb each other: a caption, a row span, a column span, and
        // a row outside the group. The rows agree on three columns: a, b over two; then c and d
        // beside a; then e, f and h.
        TableTree tree(R"(<div id="p"><table id="t"><caption id="cap"></caption><tbody id="g">)"
                       R"(<tr id="r0"><td id="a" rowspan="2"><i id="ai"></i></td><td id="b" colspan="2"></td></tr>)"
                       R"(<tr id="r1"><td id="c"></td><td id="d"><i id="di"></i></td></tr></tbody>)"
                       R"(<tr id="r2"><td id="e"></td><td id="f"></td><td id="h"></td></tr></table></div>)");
        tree.style("p", {{"display", "block"}, {"width", "400px"}, {"height", "300px"}});
        tree.style("t", {{"width", "90%"}, {"height", "auto"}, {"padding", "4"}});
        tree.style("a", {{"padding", "3"}, {"width", "20%"}});
        tree.style("b", {{"width", "auto"}, {"height", "auto"}});
        tree.style("c", {{"width", "60px"}});
        tree.style("d", {{"padding", "2"}, {"width", "auto"}});
        tree.style("e", {{"width", "auto"}, {"height", "auto"}});
        // Gives a and d real contents, so their needs come from children as well as from their own
        // styles.
        for (const char* id : {"ai", "di"})
            tree.style(id, {{"display", "inline-block"}, {"width", "25px"}, {"height", "12px"}});
        const std::vector<std::string> ids = {"t", "cap", "g", "r0", "r1", "r2", "a", "b", "c", "d", "e", "f", "h"};
        // Polls several times before the rects are taken, so that work one poll leaves for the
        // next is done too and is not mistaken for movement later.
        for (int i = 0; i < 3; ++i)
            g_dispatcher.poll();
        std::vector<Rect> before;
        for (const std::string& id : ids)
            before.push_back(tree[id].getRect());
        for (const std::string& id : ids) {
            // Asks for a new size pass without changing any style or size, so a difference
            // afterwards can come just from the layout reading its own earlier results.
            if (id == "t" || c.everyPart)
                tree[id].scheduleHtmlTask(PropHtmlUpdateSize);
        }
        for (int i = 0; i < 3; ++i)
            g_dispatcher.poll();
        // The rects were stored in the order of ids, so the index pairs them up. A rect holds
        // position and size, so a shifted part fails as well as a resized one.
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(tree[ids[i]].getRect(), before[i]) << c.name << ", " << ids[i];
    }
}

} // namespace
