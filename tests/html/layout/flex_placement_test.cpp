// The flex layout's sizes and placement: the rects of a container's items
// after one flush, for growing and shrinking, the justification of a line,
// the distribution of lines, the alignment across a line, and the size a
// container takes from its content with the report to its parent.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/app/event_dispatcher.h"
#include "html/layout/flex_layout.h"
#include "html/layout/flex_tree.h"

namespace {

using testsupport::FlexCase;
using testsupport::StyleKeys;

// An item of a fixed CSS size, with more keys after.
StyleKeys sized(int width, int height, StyleKeys more = {})
{
    StyleKeys keys{{"width", std::to_string(width) + "px"}, {"height", std::to_string(height) + "px"}};
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

// The display comes first, then the size, then the caller's extra keys.
StyleKeys box(const char* display, int width, int height, StyleKeys more = {})
{
    StyleKeys keys = sized(width, height, std::move(more));
    keys.insert(keys.begin(), {"display", display});
    return keys;
}

// Growing shares 300 - 200 = 100 as 33.3 and 66.7. With the maximum of 150, the second item would
// reach 166.7, is stopped, and the first gets all the rest: 150. Shrinking weighs the factor with
// the base size: a deficit of 300 over 100 and 300 cuts 75 and 225, leaving 25 and 75. With a
// minimum of 60, the first item stops there and the second is left with 40.
TEST(FlexPlacementTest, LinesGrowAndShrinkToTheirContainer)
{
    const StyleKeys row300 = box("flex", 300, 50);
    // The fractions are chosen so that flexing would show after rounding. 100.48 + 199.47 leaves
    // 0.05, and growing by it would give 100.53, drawn as 101 instead of 100. 100.54 + 199.54 is
    // 0.08 too much, and shrinking would give 100.46, drawn as 100 instead of 101. The auto
    // margins split 200 into 100 on each side, which leaves nothing to grow with. Borders of 5
    // take 10 off both sides of the rect, yet the next item still starts at 100.
    const FlexCase cases[] = {
        {"grow 1 and 2 share 100",
         row300,
         {sized(100, 20, {{"flex-grow", "1"}}), sized(100, 20, {{"flex-grow", "2"}})},
         {Rect(0, 0, 133, 20), Rect(133, 0, 167, 20)}},
        {"a max width freezes, a second pass gives the rest",
         row300,
         {sized(100, 20, {{"flex-grow", "1"}}), sized(100, 20, {{"flex-grow", "2"}, {"max-width", "150"}})},
         {Rect(0, 0, 150, 20), Rect(150, 0, 150, 20)}},
        {"shrinking is scaled by the base sizes",
         box("flex", 100, 50),
         {sized(100, 20), sized(300, 20)},
         {Rect(0, 0, 25, 20), Rect(25, 0, 75, 20)}},
        {"a min width freezes, a second pass cuts the rest",
         box("flex", 100, 50),
         {sized(100, 20, {{"min-width", "60"}}), sized(300, 20)},
         {Rect(0, 0, 60, 20), Rect(60, 0, 40, 20)}},
        {"a free space of 0.05 grows nothing",
         row300,
         {{{"flex-basis", "100.48px"}, {"height", "20px"}, {"flex-grow", "1"}},
          {{"flex-basis", "199.47px"}, {"height", "20px"}}},
         {Rect(0, 0, 100, 20), Rect(100, 0, 199, 20)}},
        {"a deficit of 0.08 shrinks nothing",
         row300,
         {{{"flex-basis", "100.54px"}, {"height", "20px"}},
          {{"flex-basis", "199.54px"}, {"height", "20px"}, {"flex-shrink", "0"}}},
         {Rect(0, 0, 101, 20), Rect(101, 0, 200, 20)}},
        {"auto margins take the free space before growing",
         row300,
         {sized(100, 20, {{"margin-left", "auto"}, {"margin-right", "auto"}, {"flex-grow", "1"}})},
         {Rect(100, 0, 100, 20)}},
        {"borders are part of the flexed size, not of the rect",
         row300,
         {sized(100, 20, {{"border-width", "5"}}), sized(100, 20)},
         {Rect(0, 0, 90, 10), Rect(100, 0, 100, 20)}},
        {"a column grows its heights",
         box("flex", 50, 300, {{"flex-direction", "column"}}),
         {sized(20, 100, {{"flex-grow", "1"}}), sized(20, 100, {{"flex-grow", "2"}})},
         {Rect(0, 0, 20, 133), Rect(0, 133, 20, 167)}},
    };
    for (const FlexCase& c : cases)
        testsupport::expectFlexRects(c);
}

// Two items of 50 in a row of 300 with a gap of 10: 190 left over.
TEST(FlexPlacementTest, JustifyContentPlacesTheItemsOfALine)
{
    // Each row carries the gap of 10, so the spacing modes are checked with their share of the
    // free space added to the gap.
    const auto row = [](const char* justify, const char* direction = "row") {
        return box("flex", 300, 50,
                   {{"justify-content", justify}, {"column-gap", "10"}, {"flex-direction", direction}});
    };
    const std::vector<StyleKeys> two{sized(50, 20), sized(50, 20)};
    const auto at = [](int x0, int x1, int width = 50) {
        return std::vector<Rect>{Rect(x0, 0, width, 20), Rect(x1, 0, width, 20)};
    };
    // For end, 190 goes in front and the second item follows at 190 + 50 + 10 = 250. Space-evenly
    // takes 190 / 3 + 10 = 73.3 before each item, giving 73.3 and 196.7. With 145 + 10 + 145
    // nothing is free, so only the gap remains at the start: 10, then 165. The overflowing pair
    // needs 410 and starts at 300 - 410 = -110. In row-reverse the first item is at 300 - 5 - 50 =
    // 245 and the second at 245 - 10 - 50 = 185.
    const FlexCase cases[] = {
        {"start", row("flex-start"), two, at(0, 60)},
        {"end", row("flex-end"), two, at(190, 250)},
        {"center", row("center"), two, at(95, 155)},
        {"space-between", row("space-between"), two, at(0, 250)},
        // Spacing 95 + 10 from 52.5: the halves round away from zero.
        {"space-around", row("space-around"), two, at(53, 208)},
        {"space-evenly", row("space-evenly"), two, at(73, 197)},
        {"space-between with one item", row("space-between"), {sized(50, 20)}, {Rect(0, 0, 50, 20)}},
        {"space-evenly without free space starts at the gap",
         row("space-evenly"),
         {sized(145, 20), sized(145, 20)},
         at(10, 165, 145)},
        {"end with an overflow sticks out at the start",
         row("end"),
         {sized(200, 20, {{"flex-shrink", "0"}}), sized(200, 20, {{"flex-shrink", "0"}})},
         at(-110, 100, 200)},
        {"center of an overflow of 1 rounds away from zero",
         row("center"),
         {sized(301, 20, {{"flex-shrink", "0"}})},
         {Rect(-1, 0, 301, 20)}},
        {"row-reverse starts at the right, its main-start margin the right one",
         row("flex-start", "row-reverse"),
         {sized(50, 20, {{"margin-right", "5"}}), sized(50, 20)},
         at(245, 185)},
    };
    for (const FlexCase& c : cases)
        testsupport::expectFlexRects(c);
}

// Two lines in a wrapping row of 100 x 200 with a row gap of 10: heights 20
// and 30, 140 left over.
TEST(FlexPlacementTest, AlignContentDistributesTheLines)
{
    const auto rows = [](const char* align, const char* wrap = "wrap") {
        return box("flex", 100, 200, {{"flex-wrap", wrap}, {"align-content", align}, {"row-gap", "10"}});
    };
    // Each item is as wide as the container, so each one fills a line of its own.
    const std::vector<StyleKeys> lines{sized(100, 20), sized(100, 30)};
    const auto at = [](int y0, int y1) { return std::vector<Rect>{Rect(0, y0, 100, 20), Rect(0, y1, 100, 30)}; };
    // Stretch adds 70 to each line: the first becomes 90 high and the second starts at 90 + 10 =
    // 100, while the items keep their heights. Space-around puts 70 + 10 between the lines and
    // half of that, 40, in front: 40, then 40 + 20 + 80 = 140. Space-evenly takes 140 / 3 + 10 =
    // 56.7 each time: 56.7 and 133.3. In wrap-reverse the line of 30 is at the top, and the other
    // follows at 30 + 10 = 40.
    const FlexCase cases[] = {
        {"stretch", rows("stretch"), lines, at(0, 100)},
        {"start", rows("flex-start"), lines, at(0, 30)},
        {"end", rows("flex-end"), lines, at(140, 170)},
        {"center", rows("center"), lines, at(70, 100)},
        {"space-between", rows("space-between"), lines, at(0, 170)},
        {"space-around", rows("space-around"), lines, at(40, 140)},
        {"space-evenly", rows("space-evenly"), lines, at(57, 133)},
        {"wrap-reverse stacks the last line first", rows("flex-start", "wrap-reverse"), lines, at(40, 0)},
    };
    for (const FlexCase& c : cases)
        testsupport::expectFlexRects(c);
}

// One line of a row 100 wide: an item without a CSS height is stretched, one
// with a height keeps it; the line bound comes after the min and max.
TEST(FlexPlacementTest, ItemsAlignAcrossTheirLine)
{
    const StyleKeys noHeight{{"width", "50px"}};
    // The keys are taken by value, so noHeight stays unchanged and can be reused by several cases.
    const auto plus = [](StyleKeys keys, StyleKeys more) {
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    // Stretching leaves 200 - 5 - 15 = 180 between the margins. At the end, the item's top is 50 -
    // 5 - 20 = 25. Centring halves what the item and its margin leave, (50 - 24) / 2 = 13, and the
    // margin of 4 puts the top at 17. Under baseline the item without a height is not stretched
    // and stays at 0. The column's auto width is 120 - 7 - 3 = 110.
    const FlexCase cases[] = {
        {"stretch without a CSS height fills the line less the margins",
         box("flex", 100, 200),
         {plus(noHeight, {{"margin-top", "5"}, {"margin-bottom", "15"}}), sized(50, 20)},
         {Rect(0, 5, 50, 180), Rect(50, 0, 50, 20)}},
        {"stretch within the max height",
         box("flex", 100, 200),
         {plus(noHeight, {{"max-height", "150"}})},
         {Rect(0, 0, 50, 150)}},
        {"a stretched min height stands above the line",
         box("flex", 100, 50),
         {plus(noHeight, {{"min-height", "80"}})},
         {Rect(0, 0, 50, 80)}},
        // Bound to the line's 50 first: the bottom of 50 less 50 is the top.
        {"a min height above the line is bound to it at the end",
         box("flex", 100, 50),
         {sized(50, 20, {{"min-height", "80"}, {"align-self", "flex-end"}})},
         {Rect(0, 0, 50, 80)}},
        {"align-self end keeps the bottom margin",
         box("flex", 100, 50),
         {sized(50, 20, {{"align-self", "flex-end"}, {"margin-bottom", "5"}})},
         {Rect(0, 25, 50, 20)}},
        {"align-items center",
         box("flex", 100, 50, {{"align-items", "center"}}),
         {sized(50, 20, {{"margin-top", "4"}})},
         {Rect(0, 17, 50, 20)}},
        {"align-items baseline is start",
         box("flex", 100, 50, {{"align-items", "baseline"}}),
         {sized(50, 20, {{"margin-top", "4"}}), noHeight},
         {Rect(0, 4, 50, 20), Rect(50, 0, 50, 0)}},
        {"a column stretches an auto width before measuring",
         box("flex", 120, 100, {{"flex-direction", "column"}}),
         {{{"width", "auto"}, {"height", "20px"}, {"margin-left", "7"}, {"margin-right", "3"}}},
         {Rect(7, 0, 110, 20)}},
    };
    for (const FlexCase& c : cases)
        testsupport::expectFlexRects(c);
}

// An inline-flex box with auto sizes and paddings of 5 holding items of
// 40 x 20 and 60 x 30 with a column gap of 10.
TEST(FlexPlacementTest, AnInlineFlexBoxTakesTheSizeOfItsLines)
{
    // The width is 40 + 10 + 60 plus two paddings of 5, so 120; the height is the taller item's 30
    // plus 10. The limits apply to the size with its paddings: a maximum of 100 gives exactly 100,
    // and the height stays 40 because the items remain on one line.
    const struct
    {
        const char* name;
        StyleKeys limits;
        Size expected;
    } cases[] = {
        {"the widest line and the line heights plus the paddings", {}, {120, 40}},
        {"within the max width", {{"max-width", "100"}}, {100, 40}},
        {"raised to the min height", {{"min-height", "60"}}, {120, 60}},
    };
    for (const auto& c : cases) {
        StyleKeys keys{
            {"display", "inline-flex"}, {"width", "auto"}, {"height", "auto"}, {"padding", "5"}, {"column-gap", "10"}};
        keys.insert(keys.end(), c.limits.begin(), c.limits.end());
        // The list of rects is empty because only the container's own size is checked here, after
        // styling and flushing by hand.
        const FlexCase flexCase{c.name, keys, {sized(40, 20), sized(60, 30)}, {}};
        const testsupport::FlowTree tree(testsupport::flexMarkup(2));
        testsupport::styleFlexCase(tree, flexCase);
        g_dispatcher.poll();
        EXPECT_EQ(tree["box"].getSize(), c.expected) << c.name;
    }
}

// The parent's auto width depends on the box: it is marked and its size
// update asked for, unless the box is absolutely positioned.
TEST(FlexPlacementTest, ABoxThatResizesItselfReportsToItsParentUnlessAbsolute)
{
    for (const char* position : {"static", "absolute"}) {
        const testsupport::FlowTree tree(R"(<div id="outer"><div id="box"><div id="i0"></div></div></div>)");
        UIWidget& outer = tree["outer"];
        UIWidget& box = tree["box"];
        testsupport::applyStyle(outer, {{"display", "block"}, {"width", "auto"}, {"height", "200px"}});
        testsupport::applyStyle(
            box, {{"display", "inline-flex"}, {"position", position}, {"width", "auto"}, {"height", "auto"}});
        testsupport::applyStyle(tree["i0"], sized(40, 20));
        // This flush settles the first size. The item then changes without another flush, and the
        // two ASSERTs make sure that the parent is still unmarked, so any mark seen later comes
        // from the direct call.
        g_dispatcher.poll();
        testsupport::applyStyle(tree["i0"], sized(60, 30));
        ASSERT_FALSE(outer.hasProp(PropHtmlUpdateSize)) << position;
        ASSERT_FALSE(outer.getCssWidth().needsUpdate) << position;
        // A report sets the version back to 0; without one it must keep the value read here.
        const int32_t version = outer.getCssWidth().version;

        html::layout::layoutFlex(box);
        EXPECT_EQ(box.getSize(), Size(60, 30)) << position;
        const bool reported = std::string(position) == "static";
        EXPECT_EQ(outer.hasProp(PropHtmlUpdateSize), reported) << position;
        EXPECT_EQ(outer.getCssWidth().needsUpdate, reported) << position;
        EXPECT_EQ(outer.getCssWidth().version, reported ? 0 : version) << position;
        EXPECT_FALSE(outer.getCssHeight().needsUpdate) << "a px height is not the box's to mark";
    }
}

// A nested container first laid out at its width of 0 is laid out again
// once its row has grown it, so that its own item fills it.
TEST(FlexPlacementTest, AnItemWhoseRectChangedHasItsContentLaidOutAgain)
{
    const testsupport::FlowTree tree(R"(<div id="box"><div id="nested"><div id="inner"></div></div></div>)");
    testsupport::applyStyle(tree["box"], box("flex", 300, 50));
    // The outer container gets its size before the nested one is styled, so the next flush starts
    // from a settled width of 300.
    g_dispatcher.poll();
    testsupport::applyStyle(tree["nested"], box("flex", 0, 20, {{"flex-grow", "1"}}));
    // The inner item also starts at 0 and can only grow into its container. If the nested
    // container were laid out just once, at its width of 0, this item would stay 0 wide.
    testsupport::applyStyle(tree["inner"], sized(0, 10, {{"flex-grow", "1"}}));
    // The layout is asked for at the outer box, so the growth of the nested container and its
    // second layout happen within one flush.
    tree["box"].scheduleHtmlTask(PropHtmlUpdateSize);
    g_dispatcher.poll();
    EXPECT_EQ(tree["nested"].getRect(), Rect(0, 0, 300, 20));
    EXPECT_EQ(tree["inner"].getRect(), Rect(0, 0, 300, 10));
}

} // namespace
