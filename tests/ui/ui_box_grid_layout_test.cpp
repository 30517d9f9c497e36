// The box and grid layouts: columns, rows and cells of visible children,
// margins, spacing, alignment, flow, line limits, fitting the owner to its
// children in the deferred phase, and the style keys.

#include <gtest/gtest.h>

#include <string>

#include "core/cvml/cvml_document.h"
#include "ui/ui_box_layout.h"
#include "ui/ui_grid_layout.h"
#include "ui/widget_lua_test.h"

namespace {

using testsupport::evalString;

// Gives each test two Lua helpers: kids() adds children to whatever the global "owner" is when it
// is called, so the owner must be made first, and rects() turns a list of widgets into one string
// to compare.
class BoxGridLayoutTest : public testsupport::WidgetLuaTest
{
protected:
    void SetUp() override
    {
        // The base comes first, since the script below runs in the Lua engine it prepares.
        WidgetLuaTest::SetUp();
        // owner: 100x100 at the origin. kids(n, w, h): n children of that size.
        run(R"lua(
            function rects(list)
                local parts = {}
                for _, w in ipairs(list) do parts[#parts + 1] = rectText(w:getRect()) end
                return table.concat(parts, ' | ')
            end
            function kids(n, w, h)
                local list = {}
                for i = 1, n do
                    list[i] = make('k' .. i, owner)
                    list[i]:resize(w, h)
                end
                return list
            end
        )lua");
    }
};

struct LayoutCase
{
    const char* name;
    // Lua run after "owner = make('owner') owner:resize(100, 100)"; it
    // leaves the children to check in the global "list". A child added
    // after the layout is set is placed, then resized by kids().
    const char* setup;
    // The order is that of "list", and a child the layout passes over is listed too, with the
    // rectangle it already had.
    const char* rects; // rectText of each, " | " between
};

// A column sets y and stretches the width; a row does the reverse. Far alignment counts back from
// the inclusive edge, 99: heights 10 and 20 with spacing 5 give 99 - 20 = 79, then 79 - 5 - 10 =
// 64, and the first child stays first. Fixed-size children are centred, (100 - 40) / 2 = 30. A
// left margin of 10 leaves a width of 90, placed at 5. Padding 3 with a scroll of 4 starts at y
// -1. Grid cells are 16x16 unless set, so spacing 2 puts the second at 18; children beyond the
// line limit keep their own 1x1.
const LayoutCase kCases[] = {
    {"vertical column with spacing",
     "list = {make('a', owner), make('b', owner)} list[1]:resize(1, 10) list[2]:resize(1, 20) "
     "local l = UIVerticalLayout.create(owner) owner:setLayout(l) l:setSpacing(5)",
     "0 0 100 10 | 0 15 100 20"},
    {"vertical aligned to the bottom",
     "list = {make('a', owner), make('b', owner)} list[1]:resize(1, 10) list[2]:resize(1, 20) "
     "local l = UIVerticalLayout.create(owner) owner:setLayout(l) l:setSpacing(5) l:setAlignBottom(true)",
     "0 64 100 10 | 0 79 100 20"},
    {"a hidden child takes no space",
     "list = {make('a', owner), make('h', owner), make('b', owner)} list[1]:resize(1, 10) "
     "list[2]:resize(7, 7) list[2]:hide() list[3]:resize(1, 20) "
     "local l = UIVerticalLayout.create(owner) owner:setLayout(l) l:setSpacing(5)",
     "0 0 100 10 | 0 0 7 7 | 0 15 100 20"},
    {"a fixed-size child is centred across",
     "list = kids(1, 40, 10) list[1]:setFixedSize(true) owner:setLayout(UIVerticalLayout.create(owner)) "
     "owner:updateLayout()",
     "30 0 40 10"},
    {"a stretched child shares its margins evenly",
     "list = kids(1, 1, 10) list[1]:setMarginLeft(10) owner:setLayout(UIVerticalLayout.create(owner)) "
     "owner:updateLayout()",
     "5 0 90 10"},
    {"paddings and a scrolled owner",
     "list = kids(2, 1, 10) owner:setPadding(3) owner:setVirtualOffset({x = 0, y = 4}) "
     "owner:setLayout(UIVerticalLayout.create(owner)) owner:updateLayout()",
     "3 -1 94 10 | 3 9 94 10"},
    {"negative spacing overlaps",
     "list = kids(2, 1, 10) local l = UIVerticalLayout.create(owner) owner:setLayout(l) l:setSpacing(-3)",
     "0 0 100 10 | 0 7 100 10"},
    {"horizontal row, aligned right, keeps its spacing",
     "list = kids(3, 10, 1) local l = UIHorizontalLayout.create(owner) owner:setLayout(l) l:setSpacing(4) "
     "l:setAlignRight(true)",
     "61 0 10 100 | 75 0 10 100 | 89 0 10 100"},
    {"horizontal fixed-size child centred down",
     "list = kids(1, 10, 30) list[1]:setFixedSize(true) owner:setLayout(UIHorizontalLayout.create(owner)) "
     "owner:updateLayout()",
     "0 35 10 30"},
    {"grid of two columns",
     "list = kids(3, 1, 1) local g = UIGridLayout.create(owner) owner:setLayout(g) g:setCellSpacing(2) "
     "g:setNumColumns(2)",
     "0 0 16 16 | 18 0 16 16 | 0 18 16 16"},
    {"grid cells shrink by the margins",
     "list = kids(1, 1, 1) list[1]:setMargin(2) owner:setLayout(UIGridLayout.create(owner)) owner:updateLayout()",
     "2 2 12 12"},
    {"grid with two lines of two places four",
     "local g = UIGridLayout.create(owner) owner:setLayout(g) g:setNumColumns(2) g:setNumLines(2) "
     "list = kids(5, 1, 1)",
     "0 0 16 16 | 16 0 16 16 | 0 16 16 16 | 16 16 16 16 | 0 0 1 1"},
    {"grid without columns and with a line limit places one",
     "local g = UIGridLayout.create(owner) owner:setLayout(g) g:setNumColumns(0) g:setNumLines(3) "
     "list = kids(2, 1, 1)",
     "0 0 16 16 | 0 0 1 1"},
    {"grid without columns and without a limit is one column",
     "list = kids(2, 1, 1) local g = UIGridLayout.create(owner) owner:setLayout(g) g:setNumColumns(0)",
     "0 0 16 16 | 0 16 16 16"},
};

TEST_F(BoxGridLayoutTest, PlacementTable)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        run("owner = make('owner') owner:resize(100, 100)");
        run(c.setup);
        EXPECT_EQ(evalString("rects(list)"), c.rects);
        // The next case makes its own "owner", so this one is destroyed and the queued work is run
        // before the loop goes on.
        run("owner:destroy() poll()");
    }
}

TEST_F(BoxGridLayoutTest, FitChildrenResizesTheOwnerInTheDeferredPhase)
{
    // The owner starts at 100 and is fitted when poll() runs the deferred phase. The watch on
    // onHeightChange begins after that, so it can only record a later change of height.
    run(R"lua(
        owner = make('owner') owner:resize(100, 100)
        local a, b = make('a', owner), make('b', owner)
        a:resize(1, 10) b:resize(1, 20)
        layout = UIVerticalLayout.create(owner)
        owner:setLayout(layout)
        layout:setSpacing(5)
        layout:setFitChildren(true)
        poll()
        watch(owner, 'onHeightChange')
    )lua");
    // Heights 10 and 20 plus one spacing of 5; the spacing lies between children, not after the
    // last.
    EXPECT_EQ(evalString("owner:getHeight()"), "35");
    // Changing the alignment makes the layout run again on an owner that already fits, which must
    // not resize it a second time.
    run("layout:setAlignBottom(true) poll()");
    EXPECT_EQ(evalString("owner:getHeight()"), "35");
    EXPECT_EQ(takeEvents(), "") << "the layout finds the height right and asks nothing more";

    // Without a visible child only the paddings remain.
    run("owner:setPaddingTop(2) owner:setPaddingBottom(1) owner:hideChildren() poll()");
    // Top padding 2 and bottom padding 1; with no visible child the spacing of 5 adds nothing.
    EXPECT_EQ(evalString("owner:getHeight()"), "3");

    run(R"lua(
        row = make('row') row:resize(100, 100) row:setPaddingLeft(1)
        for i = 1, 3 do make('c' .. i, row):resize(10, 10) end
        rowLayout = UIHorizontalLayout.create(row)
        row:setLayout(rowLayout)
        rowLayout:setSpacing(4)
        rowLayout:setFitChildren(true)
        poll()
    )lua");
    // A row fits the width in the same way: left padding 1, three children of 10 and two gaps of 4
    // make 39.
    EXPECT_EQ(evalString("row:getWidth()"), "39");

    run(R"lua(
        grid = make('grid') grid:resize(100, 100) grid:setPadding(1)
        for i = 1, 3 do make('g' .. i, grid) end
        local g = UIGridLayout.create(grid)
        grid:setLayout(g)
        g:setCellSpacing(2) g:setNumColumns(2)
    )lua");
    // getLayout() returns the base layout type, so the cast is needed to reach the grid's own
    // setter. The height changes only once the dispatcher is polled.
    std::dynamic_pointer_cast<UIGridLayout>(widget("grid")->getLayout())->setFitChildren(true);
    g_dispatcher.poll();
    EXPECT_EQ(evalString("grid:getHeight()"), "36") << "two rows of 16 with 2 between, and the paddings";
}

TEST_F(BoxGridLayoutTest, FlowFitsColumnsToTheWidthAndAutoSpacingSpreadsThem)
{
    run(R"lua(
        owner = make('owner') owner:resize(100, 100)
        list = kids(7, 1, 1)
        grid = UIGridLayout.create(owner)
        owner:setLayout(grid)
        grid:setCellSize({width = 30, height = 10})
        grid:setCellSpacing(5)
        grid:setFlow(true)
    )lua");
    // One spacing is added to the width because the last column needs none after it: (100 + 5) /
    // (30 + 5) = 3 columns. Seven children then need three lines.
    EXPECT_EQ(evalString("grid:getNumColumns() .. ' ' .. grid:getNumLines()"), "3 3");
    // The second child starts at 30 + 5 = 35. The fourth opens the second line at y 10 + 5 = 15.
    EXPECT_EQ(evalString("rectText(list[2]:getRect()) .. ' | ' .. rectText(list[4]:getRect())"),
              "35 0 30 10 | 0 15 30 10");

    const auto layout = std::dynamic_pointer_cast<UIGridLayout>(widget("owner")->getLayout());
    ASSERT_TRUE(layout);
    // Auto spacing works out to 5 here, the same as the spacing stored so far. Storing 0 first
    // shows that the gap comes from the free width and not from the stored value.
    layout->setCellSpacing(0);
    layout->setAutoSpacing(true);
    EXPECT_EQ(evalString("rectText(list[3]:getRect())"), "70 0 30 10") << "(100 - 3 x 30) / 2 between cells";
    EXPECT_EQ(layout->getCellSpacing(), 0) << "the stored spacing stays";

    // Too narrow for one cell: one column for the pass, the stored numbers kept.
    run("owner:resize(20, 100)");
    EXPECT_EQ(evalString("grid:getNumColumns()"), "3");
    // With a single column the second child moves to the second line, at y 10 because the stored
    // spacing is 0. The cell stays 30 wide although the owner is now only 20.
    EXPECT_EQ(evalString("rectText(list[2]:getRect())"), "0 10 30 10");
}

// Numbers too large for their field wrap around instead of being clamped or refused, so a style
// with such a value still loads.
TEST_F(BoxGridLayoutTest, StyleKeysAreCutToTheirFieldWidths)
{
    run("owner = make('owner') owner:resize(100, 100)");
    const auto owner = widget("owner");
    const auto style = CVMLDocument::parseText(
        "layout\n  spacing: 300\n  fit-children: true\n  align-bottom: true\n  unknown: 1\n", "test");
    ASSERT_TRUE(style);
    // The layout is built for the owner but never set on it, so this checks the fields that
    // applyStyle() writes and not any placement. The style node is the first child of the parsed
    // document.
    const auto vertical = std::make_shared<UIVerticalLayout>(owner);
    vertical->applyStyle(style->children().front());
    // 300 - 256 = 44, which fits a signed byte. The key "unknown" in the same style does not stop
    // the others from being applied.
    EXPECT_EQ(vertical->getSpacing(), int8_t(44));
    EXPECT_TRUE(vertical->isFitChildren());
    EXPECT_TRUE(vertical->isAlignBottom());

    // Order matters for the cell: cell-size sets 20x30, then cell-width replaces only the width,
    // giving 25x30. Flow is on as well, so the column count read back below comes from the owner's
    // width and not from num-columns.
    const auto gridStyle = CVMLDocument::parseText(
        "layout\n  cell-size: 20 30\n  cell-width: 25\n  cell-spacing: 260\n  num-columns: 257\n  num-lines: 65537\n"
        "  flow: true\n  auto-spacing: true\n",
        "test");
    ASSERT_TRUE(gridStyle);
    const auto grid = std::make_shared<UIGridLayout>(owner);
    grid->applyStyle(gridStyle->children().front());
    EXPECT_EQ(grid->getCellSize(), Size(25, 30));
    // 260 - 256 = 4, and this cut value is the one the column count below is worked out with.
    EXPECT_EQ(grid->getCellSpacing(), 4);
    EXPECT_TRUE(grid->isFlow());
    EXPECT_TRUE(grid->isAutoSpacing());
    // Flow has no owner children to count here but rewrites the columns.
    EXPECT_EQ(grid->getNumColumns(), uint8_t((100 + 4) / (25 + 4)));
}

} // namespace

namespace {

// The layout classes as scripts see them: kinds, settings read back, style
// tables, the update protocol and the widget's own layout requests.
TEST_F(BoxGridLayoutTest, ScriptsReachEveryLayoutOperation)
{
    // The checks are asserts inside the script. Taking "extra" out of the column and adding it
    // again leaves it last, so with bottom alignment it sits at 99 - 10 = 89 and is stretched to
    // the width of 100. updateParentLayout() is what makes that position checkable before any
    // poll. The row and the grid are never set on the owner; their kinds and settings are read
    // from the objects alone.
    run(R"lua(
        owner = make('owner') owner:resize(100, 100)
        local c = make('c', owner) c:resize(10, 10)
        local anchors = owner:getLayout()
        assert(anchors:isUIAnchorLayout() and not anchors:isUIBoxLayout() and not anchors:isUIGridLayout())
        c:fill('parent')
        anchors:removeAnchors(c)
        assert(not anchors:isUpdateDisabled() and not anchors:isUpdating())

        local column = UIVerticalLayout.create(owner)
        assert(column:isUIBoxLayout() and column:isUIVerticalLayout() and not column:isUIHorizontalLayout())
        column:applyStyle({spacing = 3, ['align-bottom'] = true})
        assert(column:isAlignBottom())
        owner:setLayout(column)
        extra = make('extra') extra:resize(10, 10)
        owner:addChild(extra)
        column:removeWidget(extra)
        column:addWidget(extra)
        column:updateLater()
        extra:updateParentLayout()
        -- The last child sits on the bottom.
        assert(rectText(extra:getRect()) == '0 89 100 10', rectText(extra:getRect()))

        local row = UIHorizontalLayout.create(owner)
        assert(row:isUIHorizontalLayout() and not row:isUIVerticalLayout())

        local grid = UIGridLayout.create(owner)
        assert(grid:isUIGridLayout())
        grid:setCellWidth(20)
        grid:setCellHeight(12)
        grid:setCellSpacing(3)
        local size = grid:getCellSize()
        assert(size.width == 20 and size.height == 12 and grid:getCellSpacing() == 3)
    )lua");
    // Lets the pass requested by updateLater() run inside the test, while the owner and its column
    // still exist.
    g_dispatcher.poll();
}

} // namespace
