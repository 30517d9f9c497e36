// Absolutely positioned boxes: the sizes and margins the size pass gives a
// box from its offsets against the containing block, and where the anchors
// then put it.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "html/layout/absolute_box.h"
#include "html/layout/flow_tree.h"

namespace {

using testsupport::FlowTree;

using Keys = std::vector<std::pair<const char*, const char*>>;

// Polls twice so that work queued by handlers of the first round gets its turn before a test reads
// any geometry.
void flush()
{
    g_dispatcher.poll();
    g_dispatcher.poll();
}

// Applies the pairs one call at a time, in list order, so a later pair for the same key replaces
// an earlier one. Case tables rely on this to override the defaults set by Tree.
void style(const FlowTree& tree, const std::string& id, const Keys& keys)
{
    for (const auto& [key, value] : keys)
        tree.style(id, {{key, value}});
}

// A containing block "cb" with the box "abs" inside an unpositioned "mid";
// the block is 400x300 (its paddings come on top) unless keys say otherwise.
struct Tree
{
    // Defaults go in before the case's own keys, so a case wins where both name a key: a block of
    // {"width", "301px"} replaces the 400px. The content is pasted into the markup as it is. The
    // constructor ends with a flush, so geometry can be read at once, but styles added afterwards
    // need another one.
    explicit Tree(const Keys& box, const Keys& block = {}, const char* content = "") :
        tree(std::string(R"(<div id="cb"><div id="mid"><div id="abs">)") + content + "</div></div></div>")
    {
        tree.style("cb", {{"display", "block"}, {"position", "relative"}, {"width", "400px"}, {"height", "300px"}});
        style(tree, "cb", block);
        // The size and margin differ from those of "cb", so a box resolved against its direct
        // parent would come out with other numbers.
        tree.style("mid", {{"display", "block"}, {"height", "50px"}, {"margin", "15"}});
        tree.style("abs", {{"display", "block"}, {"position", "absolute"}, {"width", "auto"}, {"height", "auto"}});
        style(tree, "abs", box);
        flush();
    }
    UIWidget& abs() const { return tree["abs"]; }
    // The box's rect against the containing block's.
    Rect relative() const
    {
        // Subtracting the block's outer corner makes the expected values independent of where the
        // tree puts "cb". Its paddings stay inside the result: a left of 10px reads as 10 even
        // with a padding of 8.
        Rect r = abs().getRect();
        r.translate(-tree["cb"].getRect().topLeft());
        return r;
    }
    FlowTree tree;
};

// Case tables fill this by position, and the order is left, right, top, bottom rather than the CSS
// order.
struct Margins
{
    int left, right, top, bottom;
};

void expectMargins(const UIWidget& w, const Margins& m, const std::string& name)
{
    EXPECT_EQ(w.getMarginLeft(), m.left) << name;
    EXPECT_EQ(w.getMarginRight(), m.right) << name;
    EXPECT_EQ(w.getMarginTop(), m.top) << name;
    EXPECT_EQ(w.getMarginBottom(), m.bottom) << name;
}

// A single offset on the horizontal axis fills in the left margin from the space that remains:
// right 30 with content 100 wide gives 400 - 30 - 100 = 270. The vertical axis differs: bottom 40
// alone leaves the top margin at 0. Percentages round to the nearest pixel, so half of 301 becomes
// 151, and a remainder below zero, such as 400 - 30 - 500, is stored as 0.
TEST(AbsoluteBoxTest, OffsetsGiveTheSizeAndBecomeTheMargins)
{
    const struct
    {
        const char* name;
        Keys box;
        Keys block;
        Size size;
        // When a limit cuts a box held by two offsets, the far margin takes up the difference.
        // With left 10 and right 20 the width would be 370; a maximum of 200 makes the right
        // margin 400 - 10 - 200 = 190 instead of 20.
        Margins margins;
    } cases[] = {
        {"left and right", {{"left", "10px"}, {"right", "20px"}, {"height", "30px"}}, {}, {370, 30}, {10, 20, 0, 0}},
        {"left 50% of 301",
         {{"left", "50%"}, {"width", "20px"}, {"height", "10px"}},
         {{"width", "301px"}},
         {20, 10},
         {151, 0, 0, 0}},
        {"only right, measured content",
         {{"right", "30px"}, {"width", "fit-content"}, {"height", "10px"}},
         {},
         {100, 10},
         {270, 30, 0, 0}},
        {"only bottom", {{"bottom", "40px"}, {"width", "50px"}, {"height", "60px"}}, {}, {50, 60}, {0, 0, 0, 40}},
        {"top and bottom", {{"top", "5px"}, {"bottom", "15px"}, {"width", "50px"}}, {}, {50, 280}, {0, 0, 5, 15}},
        {"no offsets, paddings 5",
         {{"width", "50px"}, {"height", "10px"}},
         {{"width", "200px"}, {"padding-left", "5"}, {"padding-right", "5"}},
         {50, 10},
         {0, 0, 0, 0}},
        {"em counts nothing", {{"left", "3em"}, {"right", "20px"}, {"height", "10px"}}, {}, {380, 10}, {0, 20, 0, 0}},
        {"negative offset is margin 0",
         {{"right", "30px"}, {"width", "500px"}, {"height", "10px"}},
         {},
         {500, 10},
         {0, 30, 0, 0}},
        {"min width", {{"left", "10px"}, {"width", "fit-content"}, {"min-width", "120"}}, {}, {120, 0}, {10, 0, 0, 0}},
        {"max width", {{"left", "10px"}, {"right", "20px"}, {"max-width", "200"}}, {}, {200, 0}, {10, 190, 0, 0}},
        {"max height", {{"top", "10px"}, {"bottom", "20px"}, {"max-height", "100"}}, {}, {100, 100}, {0, 0, 10, 190}},
    };
    for (const auto& c : cases) {
        Tree t(c.box, c.block, R"(<div id="content"></div>)");
        // This child gives fit-content and auto something to measure: 100 wide and 0 high, which
        // is where the heights of 0 in the width limit cases come from. It is styled after the
        // constructor's flush, hence the second flush.
        t.tree.style("content", {{"display", "block"}, {"width", "100px"}, {"height", "0px"}});
        flush();
        EXPECT_EQ(t.abs().getSize(), c.size) << c.name;
        expectMargins(t.abs(), c.margins, c.name);
    }
}

// The offsets are already in the margins when the anchors place the box, so adding them again
// there would shift it twice: left 10 must end at x 10, not 20. From the far sides, right 10 and
// bottom 20 put a 30x40 box at 360, 240 in the 400x300 block.
TEST(AbsoluteBoxTest, OffsetsCountOnceInThePlacement)
{
    const struct
    {
        const char* name;
        Keys box;
        Keys block;
        Rect expected;
    } cases[] = {
        {"left 10px", {{"left", "10px"}, {"top", "20px"}, {"width", "30px"}, {"height", "40px"}}, {}, {10, 20, 30, 40}},
        {"inside paddings",
         {{"left", "10px"}, {"top", "20px"}, {"width", "30px"}, {"height", "40px"}},
         {{"padding", "8"}},
         {10, 20, 30, 40}},
        {"left and right",
         {{"left", "10px"}, {"right", "20px"}, {"top", "0px"}, {"height", "40px"}},
         {},
         {10, 0, 370, 40}},
        {"right and bottom",
         {{"right", "10px"}, {"bottom", "20px"}, {"width", "30px"}, {"height", "40px"}},
         {},
         {400 - 10 - 30, 300 - 20 - 40, 30, 40}},
    };
    for (const auto& c : cases) {
        const Tree t(c.box, c.block);
        EXPECT_EQ(t.relative(), c.expected) << c.name;
    }
}

// The size pass writes margins that a later pass finds on the widget. It must work from the
// offsets again and not from its own output, or the box would drift with each flush.
TEST(AbsoluteBoxTest, RunningAgainGivesTheSameBox)
{
    // These cover opposite offsets on both axes, far offsets alone with a fixed size, and a left
    // margin set by style next to a left offset, where the two could pile up.
    const Keys boxes[] = {
        {{"left", "10px"}, {"right", "20px"}, {"top", "5px"}, {"bottom", "15px"}},
        {{"right", "30px"}, {"bottom", "10px"}, {"width", "50px"}, {"height", "20px"}},
        {{"left", "10px"}, {"right", "20px"}, {"margin-left", "4"}, {"height", "10px"}},
    };
    for (const Keys& box : boxes) {
        const Tree t(box);
        const Rect first = t.relative();
        const Margins m{t.abs().getMarginLeft(), t.abs().getMarginRight(), t.abs().getMarginTop(),
                        t.abs().getMarginBottom()};
        ASSERT_TRUE(html::layout::applyAbsoluteBox(t.abs()));
        // The block ends at the size it began with, so the rect and margins recorded above must
        // come back unchanged.
        t.tree["cb"].resize(400, 301); // a second flush after a change
        t.tree["cb"].resize(400, 300);
        flush();
        EXPECT_EQ(t.relative(), first) << box.front().first;
        expectMargins(t.abs(), m, box.front().first);
    }
}

// Both "outer" and "cb" are positioned, so the left of 50% tells the candidates apart: 200 against
// "cb", 300 against "outer", 50 against "mid". The margins on "cb" also keep its corner away from
// that of "outer".
TEST(AbsoluteBoxTest, TheContainingBlockIsTheNearestPositionedAncestor)
{
    FlowTree tree(R"(<div id="outer"><div id="cb"><div id="mid"><div id="abs"></div></div></div></div>)");
    tree.style("outer", {{"display", "block"}, {"position", "relative"}, {"width", "600px"}, {"height", "500px"}});
    tree.style("cb", {{"display", "block"}, {"position", "relative"}, {"width", "400px"}, {"height", "300px"}});
    tree.style("cb", {{"margin-left", "50"}, {"margin-top", "40"}});
    tree.style("mid", {{"display", "block"}, {"width", "100px"}, {"height", "50px"}, {"margin", "15"}});
    tree.style("abs", {{"display", "block"}, {"position", "absolute"}, {"left", "50%"}, {"top", "10px"}});
    tree.style("abs", {{"width", "30px"}, {"height", "10px"}});
    flush();
    // Half of the block's 400, not of the parent's 100.
    EXPECT_EQ(tree["abs"].getRect(), Rect(tree["cb"].getRect().topLeft() + Point(200, 10), Size(30, 10)));
}

// With no positioned ancestor the call returns false and leaves the margin set by style at 3;
// writing the left offset into it would have made it 10.
TEST(AbsoluteBoxTest, WithoutAContainingBlockTheBoxKeepsItsSize)
{
    FlowTree tree(R"(<div id="abs"></div>)");
    tree.style("abs", {{"display", "block"}, {"position", "absolute"}, {"left", "10px"}, {"right", "20px"}});
    tree.style("abs", {{"height", "10px"}, {"margin-left", "3"}});
    EXPECT_FALSE(html::layout::applyAbsoluteBox(tree["abs"]));
    EXPECT_EQ(tree["abs"].getMarginLeft(), 3);
}

} // namespace
