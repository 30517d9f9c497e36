// The table's column pass, as the cell widths a flush leaves, and the
// anchors of table parts, grid children and the content of table cells.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "html/layout/table_tree.h"

namespace {

using testsupport::TableTree;

// Each poll may queue layout work that only a later one runs, so three in a row let styles, sizes
// and anchors follow from one another before a test reads them. Nothing here checks that the queue
// is empty afterwards.
void flush()
{
    for (int i = 0; i < 3; ++i)
        g_dispatcher.poll();
}

using Keys = std::vector<std::pair<const char*, const char*>>;

// The keys are a list of pairs and not a map, so they keep their written order and the same id can
// come up in more than one entry.
struct Styled
{
    std::string id;
    Keys keys;
};

// Every pair goes to the tree in a call of its own, in list order, so a later entry for the same
// id is applied on top of an earlier one. A test relies on this to lay a case's own keys over the
// common ones. Nothing is laid out until the next flush.
void applyStyles(const TableTree& tree, const std::vector<Styled>& styles)
{
    for (const Styled& s : styles) {
        for (const auto& key : s.keys)
            tree.style(s.id, {key});
    }
}

// A width expected after the flush. A case names just the cells it is about, so a cell without an
// entry goes unchecked.
struct Width
{
    std::string id;
    int width;
};

constexpr const char* kOneRow = R"(<tr id="r0"><td id="a"></td><td id="b"></td><td id="c"></td></tr>)";
constexpr const char* kTwoCells = R"(<tr id="r0"><td id="a"></td><td id="b"></td></tr>)";
// Given to cells whose width is to come from the column pass: the even share, what fixed and
// percent columns leave, or the minimum of their content.
const Keys kAuto = {{"width", "auto"}};

// Each case reads the widths of the cells, from which the columns follow. 301 over three columns
// is 100 each with 1 left, which goes to the first. A px cell of 50 with paddings of 5 makes a
// column of 60 and leaves 40 of 100. 50% of 201 is 100.5, cut to 100, so the other column gets
// 101. Px columns narrower than the table are not stretched to fill it: 100 and 50 stay so in a
// table of 300.
TEST(TableColumnsTest, ColumnsFitTheTableAndCellsTakeTheirColumns)
{
    const struct
    {
        const char* name;
        // The markup between the table's own tags, so a case can bring row groups as well as plain
        // rows.
        const char* rows;
        std::vector<Styled> styles;
        // These need not add up to the table's width. A padded percent or auto cell reads narrower
        // than its column by its paddings: 90 + 100 in a table of 200, and 120 + 50 in one of 180,
        // are both short by 2 x 5. In the case of the large percentage, 3000 x 1000000 is
        // 3000000000, above the 2147483647 a 32-bit int holds; the column is held to 2999 so that
        // its neighbour keeps 1 pixel.
        std::vector<Width> expected;
    } cases[] = {
        {"even shares",
         kOneRow,
         {{"t", {{"width", "300px"}}}, {"a", kAuto}, {"b", kAuto}, {"c", kAuto}},
         {{"a", 100}, {"b", 100}, {"c", 100}}},
        {"the first columns take the odd pixel",
         kOneRow,
         {{"t", {{"width", "301px"}}}, {"a", kAuto}, {"b", kAuto}, {"c", kAuto}},
         {{"a", 101}, {"b", 100}, {"c", 100}}},
        // With its paddings counted twice a took 70 and left b 30.
        {"a px cell's paddings count once",
         kTwoCells,
         {{"t", {{"width", "100px"}}}, {"a", {{"padding", "5"}, {"width", "50px"}}}, {"b", kAuto}},
         {{"a", 60}, {"b", 40}}},
        {"fixed columns wider than the table shrink",
         kTwoCells,
         {{"t", {{"width", "300px"}}}, {"a", {{"width", "200px"}}}, {"b", {{"width", "200px"}}}},
         {{"a", 150}, {"b", 150}}},
        {"a percentage truncates",
         kTwoCells,
         {{"t", {{"width", "201px"}}}, {"a", {{"width", "50%"}}}, {"b", kAuto}},
         {{"a", 100}, {"b", 101}}},
        {"a percent cell's paddings stay in its column",
         kTwoCells,
         {{"t", {{"width", "200px"}}}, {"a", {{"padding", "5"}, {"width", "50%"}}}, {"b", kAuto}},
         {{"a", 90}, {"b", 100}}},
        {"a minimum above the even share",
         R"(<tr id="r0"><td id="a"><div id="x"></div></td><td id="b"></td></tr>)",
         {{"t", {{"width", "180px"}}},
          {"a", {{"padding", "5"}, {"width", "auto"}}},
          {"b", kAuto},
          {"x", {{"display", "inline-block"}, {"width", "120px"}}}},
         {{"a", 120}, {"b", 50}}},
        {"a minimum below it",
         R"(<tr id="r0"><td id="a"><div id="x"></div></td><td id="b"></td></tr>)",
         {{"t", {{"width", "180px"}}},
          {"a", kAuto},
          {"b", kAuto},
          {"x", {{"display", "inline-block"}, {"width", "60px"}}}},
         {{"a", 90}, {"b", 90}}},
        // Taken by position, a was as wide as column 0 alone, 100.
        {"a spanning cell is as wide as its columns",
         R"(<tr id="r0"><td id="a" colspan="2"></td></tr><tr id="r1"><td id="b"></td><td id="c"></td></tr>)",
         {{"t", {{"width", "300px"}}}, {"a", kAuto}, {"b", {{"width", "100px"}}}, {"c", {{"width", "50px"}}}},
         {{"a", 150}, {"b", 100}, {"c", 50}}},
        // Taken by position, a fixed column 0 at 250, and b took 199 and c 1.
        {"a spanning cell sets no column's width",
         R"(<tr id="r0"><td id="a" colspan="2"></td></tr><tr id="r1"><td id="b"></td><td id="c"></td></tr>)",
         {{"t", {{"width", "200px"}}}, {"a", {{"width", "250px"}}}, {"b", kAuto}, {"c", kAuto}},
         {{"a", 200}, {"b", 100}, {"c", 100}}},
        // Taken by position, c stood in column 0 and was 100 wide.
        {"a row span keeps its column",
         R"(<tr id="r0"><td id="a" rowspan="2"></td><td id="b"></td></tr><tr id="r1"><td id="c"></td></tr>)",
         {{"t", {{"width", "300px"}}}, {"a", {{"width", "100px"}}}, {"b", {{"width", "50px"}}}, {"c", kAuto}},
         {{"c", 50}}},
        {"a short row leaves its columns to the others",
         R"(<tr id="r0"><td id="a"></td><td id="b"></td><td id="c"></td></tr><tr id="r1"><td id="d"></td></tr>)",
         {{"t", {{"width", "300px"}}}, {"a", kAuto}, {"b", kAuto}, {"c", kAuto}, {"d", kAuto}},
         {{"d", 100}, {"c", 100}}},
        {"the rows of a group inside a group are not looked at",
         R"(<tr id="r0"><td id="a"></td><td id="b"></td></tr><tbody><tbody><tr id="r1"><td id="n"></td></tr></tbody></tbody>)",
         {{"t", {{"width", "300px"}}}, {"a", {{"width", "100px"}}}, {"b", kAuto}, {"n", {{"width", "250px"}}}},
         {{"a", 100}, {"b", 200}}},
        // An int product of the two overflows.
        {"a large percentage of a wide table",
         kTwoCells,
         {{"t", {{"width", "3000px"}}}, {"a", {{"width", "1000000%"}}}, {"b", kAuto}},
         {{"a", 2999}, {"b", 1}}},
    };
    for (const auto& c : cases) {
        // A new tree for every case, so no width or style is carried over from the one before.
        TableTree tree(std::string(R"(<table id="t">)") + c.rows + "</table>");
        applyStyles(tree, c.styles);
        flush();
        for (const Width& e : c.expected)
            EXPECT_EQ(tree[e.id].getWidth(), e.width) << c.name << ", " << e.id;
    }
}

// Cell a holds a chain of blocks ending in a 70 px item; b is empty, and
// the table 100 wide: a minimum of 70 or more makes a wider than b.
TEST(TableColumnsTest, ACellsMinimumComesFromThePxWidthsBelowIt)
{
    // The even share of the 100 is 50, so an expected 50 means that the leaf's width did not
    // count, and anything above it is the minimum found. The leaf counts through 32 blocks and no
    // longer through 33. Its margins add to it, 70 + 5 + 5 = 80, and so do the paddings of a block
    // in between, 70 + 4 + 4 = 78.
    const struct
    {
        const char* name;
        // The number of blocks between the cell and the leaf; with 0 the leaf is the cell's own
        // child.
        int chain;
        // Extra keys for the leaf and for d0, the outermost block of the chain.
        Keys leaf, first;
        int a;
    } cases[] = {
        {"directly in the cell", 0, {}, {}, 70},
        {"32 blocks down", 32, {}, {}, 70},
        {"33 blocks down", 33, {}, {}, 50},
        {"40 blocks down", 40, {}, {}, 50},
        {"with the leaf's margins", 3, {{"margin-left", "5"}, {"margin-right", "5"}}, {}, 80},
        {"with the paddings of a block on the way", 3, {}, {{"padding", "4"}}, 78},
        {"a hidden leaf", 3, {{"visible", "false"}}, {}, 50},
    };
    for (const auto& c : cases) {
        std::string chain;
        // The blocks nest in the order of their numbers, d0 outermost; the second loop closes as
        // many as this one opens, which keeps the leaf innermost.
        for (int i = 0; i < c.chain; ++i)
            chain += "<div id=\"d" + std::to_string(i) + "\">";
        chain += "<div id=\"leaf\"></div>";
        for (int i = 0; i < c.chain; ++i)
            chain += "</div>";
        TableTree tree(R"(<table id="t"><tr id="r0"><td id="a">)" + chain + R"(</td><td id="b"></td></tr></table>)");
        applyStyles(tree, {{"t", {{"width", "100px"}}}, {"a", kAuto}, {"b", kAuto}});
        // With an auto width the blocks bring no px width of their own, so the leaf's 70 is the
        // only one below the cell.
        for (int i = 0; i < c.chain; ++i)
            tree.style("d" + std::to_string(i), {{"display", "block"}, {"width", "auto"}});
        // Without a chain there is no d0 to style.
        if (c.chain > 0)
            applyStyles(tree, {{"d0", c.first}});
        // The leaf is listed twice: first the keys common to all cases, then the case's own, such
        // as its margins or being hidden.
        applyStyles(tree, {{"leaf", {{"display", "inline-block"}, {"width", "70px"}}}, {"leaf", c.leaf}});
        flush();
        EXPECT_EQ(tree["a"].getWidth(), c.a) << c.name;
        // The other column takes exactly what the first leaves, for instance 22 beside 78, so the
        // two always fill the table.
        EXPECT_EQ(tree["b"].getWidth(), 100 - c.a) << c.name;
    }
}

// Three columns of 100 in a table 300 wide; each cell's left edge and width
// as the flush leaves them, counted from the table's left.
TEST(TableColumnsTest, ACellAfterSlotsThatRowSpansCoverStandsAtItsColumn)
{
    struct Cell
    {
        std::string id;
        int left, width;
    };
    // A slot covered from above is skipped when a row's cells are given their columns. With the
    // middle column covered, d stands at 0 and e at 200, past the 100 to 200 that b reaches down
    // through. With a column of 60 covered, the other two share 240, which puts d at 60 and e at
    // 180, both 120 wide.
    const struct
    {
        const char* name;
        const char* rows;
        std::vector<Styled> styles;
        std::vector<Cell> expected;
    } cases[] = {
        // Run after the cells of its own row, d stood at 0 under a.
        {"the first column covered",
         R"(<tr id="r0"><td id="a" rowspan="2"></td><td id="b"></td><td id="c"></td></tr>)"
         R"(<tr id="r1"><td id="d"></td><td id="e"></td></tr>)",
         {},
         {{"d", 100, 100}, {"e", 200, 100}}},
        {"a middle column covered",
         R"(<tr id="r0"><td id="a"></td><td id="b" rowspan="2"></td><td id="c"></td></tr>)"
         R"(<tr id="r1"><td id="d"></td><td id="e"></td></tr>)",
         {},
         {{"d", 0, 100}, {"e", 200, 100}}},
        {"two columns covered by two cells",
         R"(<tr id="r0"><td id="a" rowspan="2"></td><td id="b" rowspan="2"></td><td id="c"></td></tr>)"
         R"(<tr id="r1"><td id="d"></td></tr>)",
         {},
         {{"d", 200, 100}}},
        {"two columns covered by one wide cell",
         R"(<tr id="r0"><td id="a" colspan="2" rowspan="2"></td><td id="b"></td></tr>)"
         R"(<tr id="r1"><td id="d"></td></tr>)",
         {},
         {{"a", 0, 200}, {"d", 200, 100}}},
        {"a wide cell after a covered slot",
         R"(<tr id="r0"><td id="a" rowspan="2"></td><td id="b"></td><td id="c"></td></tr>)"
         R"(<tr id="r1"><td id="d" colspan="2"></td></tr>)",
         {},
         {{"d", 100, 200}}},
        {"a span over three rows",
         R"(<tr id="r0"><td id="a" rowspan="3"></td><td id="b"></td><td id="c"></td></tr>)"
         R"(<tr id="r1"><td id="d"></td><td id="e"></td></tr><tr id="r2"><td id="f"></td><td id="g"></td></tr>)",
         {},
         {{"d", 100, 100}, {"f", 100, 100}, {"g", 200, 100}}},
        {"columns of other widths",
         R"(<tr id="r0"><td id="a" rowspan="2"></td><td id="b"></td><td id="c"></td></tr>)"
         R"(<tr id="r1"><td id="d"></td><td id="e"></td></tr>)",
         {{"a", {{"width", "60px"}}}},
         {{"d", 60, 120}, {"e", 180, 120}}},
        {"rows in a group",
         R"(<tbody id="g"><tr id="r0"><td id="a" rowspan="2"></td><td id="b"></td><td id="c"></td></tr>)"
         R"(<tr id="r1"><td id="d"></td><td id="e"></td></tr></tbody>)",
         {},
         {{"d", 100, 100}, {"e", 200, 100}}},
        {"no span: each cell after the one before",
         R"(<tr id="r0"><td id="a"></td><td id="b"></td><td id="c"></td></tr>)"
         R"(<tr id="r1"><td id="d"></td><td id="e"></td><td id="f"></td></tr>)",
         {},
         {{"d", 0, 100}, {"e", 100, 100}, {"f", 200, 100}}},
    };
    for (const auto& c : cases) {
        TableTree tree(std::string(R"(<table id="t">)") + c.rows + "</table>");
        tree.style("t", {{"width", "300px"}, {"height", "100px"}});
        // The ids of all cases together. In the case with rows in a group, g is the group itself
        // and not a cell, and it gets the same width and height keys.
        for (const char* id : {"a", "b", "c", "d", "e", "f", "g"}) {
            // Most cases have only some of these ids, so one that is not in the tree is passed
            // over before it is styled.
            if (tree.root()->recursiveGetChildById(id))
                tree.style(id, {{"width", "auto"}, {"height", "20px"}});
        }
        // After the common keys, so that a case's 60px replaces the auto width set above.
        applyStyles(tree, c.styles);
        flush();
        // Taken after the flush and subtracted below, so the expected positions hold wherever the
        // table itself is placed.
        const int left = tree["t"].getX();
        for (const Cell& e : c.expected) {
            EXPECT_EQ(tree[e.id].getX() - left, e.left) << c.name << ", " << e.id;
            EXPECT_EQ(tree[e.id].getWidth(), e.width) << c.name << ", " << e.id;
        }
    }
}

// The anchors are one string, each written as the widget's edge, the target and the target's edge.
// The whole string is compared, so the order of the anchors counts too: a cleared row is expected
// with its top first.
struct Expected
{
    std::string id, anchors;
};

void expectAnchors(const TableTree& tree, const std::vector<Expected>& expected, const std::string& name)
{
    for (const Expected& e : expected)
        EXPECT_EQ(tree.anchors(e.id), e.anchors) << name << ", " << e.id;
}

// A caption, a group and loose rows form one stack: the group hangs from the caption and r3 from
// the group, not from the last row inside it. Within the group the stack starts anew at the
// group's own top.
TEST(TableColumnsTest, RowsAndGroupsStackUnderTheOneBeforeAcrossTheirParent)
{
    TableTree tree(R"(<table id="t"><caption id="cap"></caption><tbody id="g"><tr id="r1"></tr><tr id="r2"></tr>)"
                   R"(</tbody><tr id="r3"></tr><tr id="f"></tr><tr id="r4"></tr></table>)");
    tree.style("t", {{"width", "200px"}, {"height", "100px"}});
    // Floating changes nothing for a row: it is still expected across the full width, under the
    // row before it.
    tree.style("f", {{"float", "left"}});
    tree.style("r4", {{"clear", "left"}});
    flush();
    expectAnchors(tree,
                  {{"cap", "L>parent.L R>parent.R T>parent.T"},
                   {"g", "L>parent.L R>parent.R T>cap.B"},
                   {"r1", "L>parent.L R>parent.R T>parent.T"},
                   {"r2", "L>parent.L R>parent.R T>r1.B"},
                   {"r3", "L>parent.L R>parent.R T>g.B"},
                   {"f", "L>parent.L R>parent.R T>r3.B"},
                   // Placed below the float already, it keeps that top.
                   {"r4", "T>f.B L>parent.L R>parent.R"}},
                  "table");
}

// Each child in flow starts at the right edge of the one before and takes over its top. The clear
// on c replaces just that top with the float's bottom; its left edge still follows b.
TEST(TableColumnsTest, GridChildrenRunFromTheTopLeftOneAfterTheOther)
{
    TableTree tree(R"(<div id="grid"><i id="f"></i><i id="a"></i><i id="b"></i><i id="c"></i></div>)");
    tree.style("grid", {{"display", "grid"}, {"width", "300px"}, {"height", "100px"}});
    for (const char* id : {"f", "a", "b", "c"})
        tree.style(id, {{"display", "block"}, {"width", "40px"}, {"height", "20px"}});
    tree.style("f", {{"float", "left"}});
    // The clear on the first child in flow has no effect on its anchors, which stay at the
    // parent's top left.
    tree.style("a", {{"clear", "left"}});
    tree.style("c", {{"clear", "left"}});
    flush();
    expectAnchors(tree,
                  {{"f", "L>parent.L T>parent.T"},
                   // The first in flow starts at the top left even below a float.
                   {"a", "T>parent.T L>parent.L"},
                   {"b", "L>a.R T>a.T"},
                   {"c", "T>f.B L>b.R"}},
                  "grid");
}

// Centred content hangs by its horizontal centre in place of a side, and right-aligned content by
// its right edge. Justify, and no alignment at all, end up like left. The top anchor is the same
// throughout.
TEST(TableColumnsTest, ACellsContentFollowsItsTextAlignment)
{
    const struct
    {
        const char* align;
        std::string anchors;
    } cases[] = {
        {"center", "H>parent.H T>parent.T"},  {"right", "R>parent.R T>parent.T"}, {"left", "L>parent.L T>parent.T"},
        {"justify", "L>parent.L T>parent.T"}, {"", "L>parent.L T>parent.T"},
    };
    for (const auto& c : cases) {
        TableTree tree(R"(<table id="t"><tr id="r0"><td id="cell"><i id="w"></i></td></tr></table>)");
        tree.style("t", {{"width", "200px"}});
        tree.style("cell", {{"width", "auto"}, {"height", "40px"}});
        // An empty entry leaves the property unset, which is a different case from setting it to
        // left. The value is written to the node's inline style, before the flush that places the
        // content.
        if (*c.align)
            tree.node("cell").getInlineStyle()["text-align"] = c.align;
        // Narrower than the 200 of its single column, so the three alignments give different
        // places.
        tree.style("w", {{"display", "inline-block"}, {"width", "20px"}, {"height", "10px"}});
        flush();
        EXPECT_EQ(tree.anchors("w"), c.anchors) << c.align;
    }
}

} // namespace
