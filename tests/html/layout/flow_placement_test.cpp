// Block and inline flow placement: which edge of each widget is hooked to
// what after one flush, and where the anchor layout then puts it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "html/layout/flow_tree.h"

namespace {

using testsupport::FlowTree;

// Builds small documents through FlowTree, styles their elements by id, flushes the dispatcher and
// compares the outcome with values worked out by hand. Anchor strings show which edge hangs on
// what, while rects show the margins, offsets and run shifts that the strings leave out, so
// several tests check both. Styles, alignments and placements go in before the flush, because the
// layout work they cause is done when the dispatcher is polled. The table-driven tests build a new
// tree for every case, so no style or anchor carries over from one case to the next.
void flush()
{
    // The second poll picks up work that was queued while the first one ran.
    g_dispatcher.poll();
    g_dispatcher.poll();
}

// The anchors are in the format of FlowTree::anchors and are compared as one string, so their
// order counts: "T>l.B L>parent.L" does not match the same two anchors the other way round.
struct Expected
{
    std::string id, anchors;
};

// An id without a widget fails inside the tree's lookup, which then falls back to the root widget,
// so a mistyped id gives a second failure here about the root's anchors. A widget without anchors
// yields an empty string.
void expectAnchors(const FlowTree& tree, const std::vector<Expected>& expected, const std::string& name)
{
    for (const Expected& e : expected)
        EXPECT_EQ(tree.anchors(e.id), e.anchors) << name << ", " << e.id;
}

// Three inline blocks of 100x20 in a block whose content is 250 wide.
TEST(FlowPlacementTest, InlineBlocksRunAndWrapByTheTextAlignment)
{
    // Two items fill 200 of the 250 pixels and a third would need 300, so c starts a new line in
    // every case. The alignment decides the rest: top-left ties b's top to a's top, the other
    // three tie the vertical centres. The hook name is printed as the anchor stores it, which is
    // why "next" can stand where an element id would.
    const struct
    {
        const char* name;
        Fw::AlignmentFlag align;
        std::vector<Expected> expected;
    } cases[] = {
        {"top-left",
         Fw::AlignTopLeft,
         {{"a", "L>parent.L T>parent.T"}, {"b", "L>a.R T>a.T"}, {"c", "L>parent.L T>b.B"}}},
        {"centred", Fw::AlignCenter, {{"a", "H>parent.H T>parent.T"}, {"b", "L>a.R V>a.V"}, {"c", "H>parent.H T>a.B"}}},
        {"left", Fw::AlignLeft, {{"a", "L>parent.L T>parent.T"}, {"b", "L>a.R V>a.V"}, {"c", "L>parent.L T>a.B"}}},
        {"right", Fw::AlignRight, {{"a", "R>parent.R T>parent.T"}, {"b", "R>next.L V>a.V"}, {"c", "R>parent.R T>a.B"}}},
    };
    for (const auto& c : cases) {
        FlowTree tree(R"(<div id="p"><i id="a"></i><i id="b"></i><i id="c"></i></div>)");
        tree.style("p", {{"display", "block"}, {"width", "250px"}, {"height", "100px"}});
        tree["p"].setTextAlign(c.align);
        for (const char* id : {"a", "b", "c"})
            tree.style(id, {{"display", "inline-block"}, {"width", "100px"}, {"height", "20px"}});
        flush();
        expectAnchors(tree, c.expected, c.name);
    }
}

// With heights of 20, 40 and 20, c hangs below b, the taller item of the first line, and not below
// a as it does when the heights are equal.
TEST(FlowPlacementTest, ACentredRunIsCentredAsAWholeAndItsShortItemsCentreOnTheTallOnes)
{
    FlowTree tree(R"(<div id="p"><i id="a"></i><i id="b"></i><i id="c"></i></div>)");
    tree.style("p", {{"display", "block"}, {"width", "250px"}, {"height", "100px"}});
    tree["p"].setTextAlign(Fw::AlignCenter);
    tree.style("a", {{"display", "inline-block"}, {"width", "100px"}, {"height", "20px"}});
    tree.style("b", {{"display", "inline-block"}, {"width", "100px"}, {"height", "40px"}});
    tree.style("c", {{"display", "inline-block"}, {"width", "100px"}, {"height", "20px"}});
    flush();
    expectAnchors(tree, {{"a", "H>parent.H T>parent.T"}, {"b", "L>a.R V>a.V"}, {"c", "H>parent.H T>b.B"}}, "run");
    // The anchors alone would put a at x 75 and y 0, centred by itself at the parent's top. The
    // rect shows the shift they do not: (250 - 200) / 2 = 25 across, which leaves b at 125. On the
    // second line c is alone, so it gets (250 - 100) / 2 = 75, and its top is b's height, 40.
    EXPECT_EQ(tree["a"].getRect(), Rect(25, 10, 100, 20)) << "200 of 250 centred; half of 40 - 20 down";
    EXPECT_EQ(tree["b"].getRect(), Rect(125, 0, 100, 40));
    EXPECT_EQ(tree["c"].getRect(), Rect(75, 40, 100, 20));
}

// The bottom alignment of the cell reaches w when w is its single child, whether static or
// absolute. One following sibling, even an unstyled one, puts w back at the top.
TEST(FlowPlacementTest, InATableCellTheVerticalAlignCountsForALoneItemOnly)
{
    const struct
    {
        const char* name;
        const char* markup;
        const char* position;
        std::string anchors;
    } cases[] = {
        {"alone", R"(<div id="cell"><i id="w"></i></div>)", "static", "L>parent.L B>parent.B"},
        {"absolute, alone", R"(<div id="cell"><i id="w"></i></div>)", "absolute", "L>parent.L B>parent.B"},
        {"with a sibling after it", R"(<div id="cell"><i id="w"></i><i id="x"></i></div>)", "static",
         "L>parent.L T>parent.T"},
    };
    for (const auto& c : cases) {
        FlowTree tree(c.markup);
        tree.style("cell", {{"display", "table-cell"}, {"width", "200px"}, {"height", "100px"}});
        // Written straight into the node's inline styles, not through the widget's style keys, so
        // it has to be there before the flush.
        tree.node("cell").getInlineStyle()["vertical-align"] = "bottom";
        tree.style("w", {{"display", "block"}, {"position", c.position}, {"width", "10px"}, {"height", "10px"}});
        flush();
        EXPECT_EQ(tree.anchors("w"), c.anchors) << c.name;
    }
}

TEST(FlowPlacementTest, BlocksStackBelowTheTallestItemOfTheLastLine)
{
    FlowTree tree(R"(<div id="p"><i id="a"></i><i id="b"></i><div id="c"></div><div id="d"></div></div>)");
    tree.style("p", {{"display", "block"}, {"width", "400px"}, {"height", "300px"}, {"padding", "10"}});
    tree["p"].setTextAlign(Fw::AlignTopLeft);
    tree.style("a", {{"display", "inline-block"}, {"width", "50px"}, {"height", "20px"}});
    tree.style("b", {{"display", "inline-block"}, {"width", "50px"}, {"height", "40px"}});
    tree.style("c", {{"display", "block"}, {"height", "30px"}, {"margin-bottom", "10"}});
    tree.style("d", {{"display", "block"}, {"height", "30px"}, {"margin-top", "15"}});
    flush();
    expectAnchors(tree, {{"c", "L>parent.L T>b.B"}, {"d", "L>parent.L T>c.B"}}, "stack");
    // A rect's bottom and right are the last pixels inside it, hence the + 1 for the first free
    // one. With b's top at 10, its bottom is 49 and c starts at 50; c then ends at 79 and d starts
    // at 80 + 15 = 95, where margins that added up would give 105.
    const Rect b = tree["b"].getRect();
    EXPECT_EQ(tree["c"].getRect().top(), b.bottom() + 1) << "one pixel below the line";
    EXPECT_EQ(tree["d"].getRect().top(), tree["c"].getRect().bottom() + 1 + 15) << "margins 10 and 15 collapse";
    EXPECT_EQ(tree["a"].getRect().topLeft(), Point(10, 10));
    EXPECT_EQ(tree["b"].getRect().left(), tree["a"].getRect().right() + 1);
}

// The block between the floats starts at the left float's right edge, and the right float, coming
// later in the markup, takes its top from that block. The cleared block hooks to the float that
// reaches lower, and to the left one when both are equal.
TEST(FlowPlacementTest, FloatsTakeTheirSidesAndClearGoesBelowTheLowerOne)
{
    const struct
    {
        const char* name;
        int leftHeight, rightHeight;
        const char* cleared;
    } cases[] = {{"left lower", 120, 80, "l"}, {"right lower", 80, 120, "r"}, {"equal", 90, 90, "l"}};
    for (const auto& c : cases) {
        FlowTree tree(R"(<div id="p"><i id="l"></i><div id="blk"></div><i id="r"></i><div id="after"></div></div>)");
        tree.style("p", {{"display", "block"}, {"width", "400px"}, {"height", "300px"}});
        tree.style("l", {{"display", "block"}, {"float", "left"}, {"width", "60px"}});
        tree["l"].setHeight(std::to_string(c.leftHeight) + "px");
        tree.style("blk", {{"display", "block"}, {"width", "100px"}, {"height", "10px"}});
        tree.style("r", {{"display", "block"}, {"float", "right"}, {"width", "60px"}});
        tree["r"].setHeight(std::to_string(c.rightHeight) + "px");
        tree.style("after", {{"display", "block"}, {"clear", "both"}, {"height", "10px"}});
        flush();
        // The clearing anchor comes first in the string, ahead of the left one, unlike in the
        // other entries.
        const std::string clearedTop = std::string("T>") + c.cleared + ".B";
        expectAnchors(tree,
                      {{"l", "L>parent.L T>parent.T"},
                       {"blk", "L>l.R R>parent.R T>parent.T"},
                       {"r", "R>parent.R T>blk.T"},
                       {"after", clearedTop + " L>parent.L"}},
                      c.name);
        // The parent has no padding and both floats start at its top, so the lower float's height
        // is also the cleared block's top: 120 for heights 120 and 80.
        EXPECT_EQ(tree["after"].getRect().top(), std::max(c.leftHeight, c.rightHeight)) << c.name;
    }
}

TEST(FlowPlacementTest, PositionedBoxesTakeTheirOffsets)
{
    FlowTree tree(R"(<div id="outer"><div id="mid"><i id="rel"></i><i id="abs"></i><i id="free"></i></div></div>)");
    tree.style(
        "outer",
        {{"display", "block"}, {"position", "relative"}, {"width", "400px"}, {"height", "300px"}, {"padding", "10"}});
    tree.style("mid", {{"display", "block"}, {"height", "100px"}, {"margin", "20"}});
    tree.style("rel", {{"display", "block"},
                       {"position", "relative"},
                       {"top", "7px"},
                       {"left", "5px"},
                       {"width", "30px"},
                       {"height", "30px"}});
    // The offsets count back from the last pixel inside the 420x320 box. Across, 419 - 7 = 412 is
    // the right edge and 412 - 49 = 363 the left one; down, 319 - 9 = 310 is the bottom and 310 -
    // 29 = 281 the top.
    tree.style("abs", {{"display", "block"},
                       {"position", "absolute"},
                       {"right", "7px"},
                       {"bottom", "9px"},
                       {"width", "50px"},
                       {"height", "30px"}});
    // Without offsets an absolute box hooks to its parent's top left, even with siblings before
    // it.
    tree.style("free", {{"display", "block"}, {"position", "absolute"}, {"width", "10px"}, {"height", "10px"}});
    flush();
    expectAnchors(
        tree, {{"rel", "L>parent.L T>parent.T"}, {"abs", "R>parent.R B>parent.B"}, {"free", "L>parent.L T>parent.T"}},
        "positioned");
    const Rect mid = tree["mid"].getPaddingRect();
    EXPECT_EQ(tree["rel"].getRect().topLeft(), mid.topLeft() + Point(5, 7)) << "shifted by its offsets";
    // Against the positioned ancestor's border box (420x320: the width and
    // height hold the paddings), not the parent's.
    EXPECT_EQ(tree["abs"].getRect(), Rect(Point(420 - 1 - 7 - 49, 320 - 1 - 9 - 29), Size(50, 30)));
}

// The 400 wide content leaves 300 beside the box and begins at x 10. Two auto margins take 150
// each, giving 160; auto against 20 takes 280, giving 290; a fixed left margin of 30 gives 40 and
// the right one takes the remainder.
TEST(FlowPlacementTest, AutoMarginsCentreABlock)
{
    const struct
    {
        const char* left;
        const char* right;
        int expectedX;
    } cases[] = {{"auto", "auto", 10 + 150}, {"auto", "20", 10 + 300 - 20}, {"30", "auto", 10 + 30}};
    for (const auto& c : cases) {
        FlowTree tree(R"(<div id="p"><div id="box"></div></div>)");
        tree.style("p", {{"display", "block"}, {"width", "400px"}, {"height", "300px"}, {"padding", "10"}});
        tree.style("box", {{"display", "block"}, {"width", "100px"}, {"height", "20px"}});
        tree.style("box", {{"margin-left", c.left}, {"margin-right", c.right}});
        flush();
        // The anchors are the same in every case, so the shift shows up in the rect alone.
        EXPECT_EQ(tree.anchors("box"), "L>parent.L T>parent.T");
        EXPECT_EQ(tree["box"].getRect().left(), c.expectedX) << c.left << " " << c.right;
        EXPECT_EQ(tree["box"].getWidth(), 100);
    }
}

// A widget's own placement wins over the centring its parent asks for, and mid, which has none, is
// centred both ways.
TEST(FlowPlacementTest, FixedPlacementAndCentringParentsOverrideTheFlow)
{
    FlowTree tree(R"(<div id="p"><div id="fixed"></div><div id="top"></div><div id="mid"></div></div>)");
    tree.style("p", {{"display", "block"}, {"width", "400px"}, {"height", "300px"}});
    tree.node("p").getInlineStyle()["align-items"] = "center";
    tree.style("fixed", {{"display", "block"}, {"width", "10px"}, {"height", "10px"}});
    tree["fixed"].setPlacement("bottom-right");
    tree.style("top", {{"display", "block"}, {"width", "10px"}, {"height", "10px"}});
    tree["top"].setPlacement("center-top");
    tree.style("mid", {{"display", "block"}, {"width", "10px"}, {"height", "10px"}});
    // Set after the children have their styles but before the flush, so the layout sees both
    // centring keys together.
    tree.style("p", {{"justify-items", "center"}});
    flush();
    expectAnchors(
        tree, {{"fixed", "R>parent.R B>parent.B"}, {"top", "T>parent.T H>parent.H"}, {"mid", "H>parent.H V>parent.V"}},
        "overrides");
    EXPECT_EQ(tree["fixed"].getRect().bottomRight(), tree["p"].getPaddingRect().bottomRight());
}

} // namespace
