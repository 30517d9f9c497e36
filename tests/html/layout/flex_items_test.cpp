// The flex layout's items and lines: which children take part and in what
// order, the sizes they start from, where lines break, and the guards of the
// call (re-entry, the nesting limit, an exception on the way).

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/app/event_dispatcher.h"
#include "core/stdext/exception.h"
#include "html/layout/flex_layout.h"
#include "html/layout/flex_tree.h"
#include "ui/problem_log.h"

namespace {

using testsupport::FlexCase;
using testsupport::FlowTree;
using testsupport::StyleKeys;

// Turns a pixel size into style keys; the extra keys follow the size in the order given.
StyleKeys sized(int width, int height, StyleKeys more = {})
{
    StyleKeys keys{{"width", std::to_string(width) + "px"}, {"height", std::to_string(height) + "px"}};
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

StyleKeys box(int width, int height, StyleKeys more = {})
{
    StyleKeys keys = sized(width, height, std::move(more));
    // The display goes in front of the sizes, so the caller's extra keys stay last here too.
    keys.insert(keys.begin(), {"display", "flex"});
    return keys;
}

TEST(FlexItemsTest, ItemsTakeTheirOrderAndOnlyDisplayedInFlowChildrenTakeSpace)
{
    // The expected rects stand in child order, not in visual order: the first child, of order 2,
    // lands at 100 because both children of order 0 are placed before it, at 0 and 50. In the last
    // case the two in-flow children start at 0 and 50, as if the two before them did not exist.
    const FlexCase cases[] = {
        {"orders 2, 0, 0",
         box(300, 50),
         {sized(50, 20, {{"order", "2"}}), sized(50, 20), sized(50, 20)},
         {Rect(100, 0, 50, 20), Rect(0, 0, 50, 20), Rect(50, 0, 50, 20)}},
        {"negative orders come first",
         box(300, 50),
         {sized(50, 20), sized(50, 20, {{"order", "-1"}})},
         {Rect(50, 0, 50, 20), Rect(0, 0, 50, 20)}},
        {"display none and absolute children take no space",
         box(300, 50, {{"position", "relative"}}),
         {sized(50, 20, {{"display", "none"}}), sized(50, 20, {{"position", "absolute"}}), sized(50, 20),
          sized(50, 20)},
         {Rect(0, 0, 50, 20), Rect(0, 0, 50, 20), Rect(0, 0, 50, 20), Rect(50, 0, 50, 20)}},
    };
    for (const FlexCase& c : cases)
        testsupport::expectFlexRects(c);
}

// They take no part, but their own sizes are resolved by every call.
TEST(FlexItemsTest, AbsoluteChildrenAreSizedBesideTheItemsOrWithoutAny)
{
    // The second round hides i2 as well, so the container has no item at all and the absolute
    // child must still get its size update.
    for (const bool withItem : {true, false}) {
        const FlowTree tree(testsupport::flexMarkup(3));
        testsupport::applyStyle(tree["box"], box(300, 50, {{"position", "relative"}}));
        testsupport::applyStyle(tree["i0"], sized(50, 20, {{"position", "absolute"}}));
        testsupport::applyStyle(tree["i1"], sized(50, 20, {{"display", "none"}}));
        testsupport::applyStyle(tree["i2"], sized(50, 20, {{"display", withItem ? "block" : "none"}}));
        // The flush comes before the counters are read, so that updates asked for by the styling
        // are not counted as the call's own.
        g_dispatcher.poll();
        const int absoluteBefore = tree["i0"].getHtmlTaskCalls().sizeUpdates;
        const int hiddenBefore = tree["i1"].getHtmlTaskCalls().sizeUpdates;
        html::layout::layoutFlex(tree["box"]);
        EXPECT_EQ(tree["i0"].getHtmlTaskCalls().sizeUpdates, absoluteBefore + 1) << withItem;
        EXPECT_EQ(tree["i1"].getHtmlTaskCalls().sizeUpdates, hiddenBefore) << withItem;
    }
}

// A wrapping row of 100 x 100 whose lines stack from the top.
TEST(FlexItemsTest, LinesBreakWithAToleranceOfHalfAPixel)
{
    const auto two = [](const char* second) {
        return std::vector<StyleKeys>{{{"flex-basis", "60px"}, {"height", "20px"}},
                                      {{"flex-basis", second}, {"height", "20px"}}};
    };
    // The lines keep their height of 20 at the top; with stretch, the 60 left over would be shared
    // and the second line would start at 50.
    const StyleKeys wrapping = box(100, 100, {{"flex-wrap", "wrap"}, {"align-content", "flex-start"}});
    const StyleKeys column = box(300, 0, {{"flex-direction", "column"}, {"flex-wrap", "wrap"}});
    // Without shrinking, the items keep their 50 in a container of size 0, so the offsets 0, 50
    // and 100 show that they share one line.
    const StyleKeys rigid{{"width", "50px"}, {"height", "50px"}, {"flex-shrink", "0"}};
    // Against a width of 100, 60 + 40.4 is over by 0.4 and stays, while 60 + 40.6 is over by 0.6
    // and breaks. With the gap, 60 + 1 + 40 = 101 breaks too, although the items alone would fit
    // exactly.
    const FlexCase cases[] = {
        {"100.4 stays on the line", wrapping, two("40.4px"), {Rect(0, 0, 60, 20), Rect(60, 0, 40, 20)}},
        {"100.6 starts a new line", wrapping, two("40.6px"), {Rect(0, 0, 60, 20), Rect(0, 20, 41, 20)}},
        {"a gap counts towards the line",
         box(100, 100, {{"flex-wrap", "wrap"}, {"align-content", "flex-start"}, {"column-gap", "1"}}),
         two("40px"),
         {Rect(0, 0, 60, 20), Rect(0, 20, 40, 20)}},
        {"a column of no height keeps one line",
         column,
         {rigid, rigid, rigid},
         {Rect(0, 0, 50, 50), Rect(0, 50, 50, 50), Rect(0, 100, 50, 50)}},
        {"a row without any width keeps one line",
         box(0, 100, {{"flex-wrap", "wrap"}}),
         {rigid, rigid, rigid},
         {Rect(0, 0, 50, 50), Rect(50, 0, 50, 50), Rect(100, 0, 50, 50)},
         [](const FlowTree& tree) { tree.root()->resize(0, 0); }},
    };
    for (const FlexCase& c : cases)
        testsupport::expectFlexRects(c);
}

TEST(FlexItemsTest, ItemsStartFromTheirBasisOrTheirOwnSize)
{
    // Half of 300 gives 150, so the next item starts there; half of nothing gives 0, and both
    // items start at 0. In the negative width case the rect's 40 plus two borders of 2 make 44,
    // where the next item starts, and the CSS height of 20 less the borders leaves a rect 16 high.
    const FlexCase cases[] = {
        {"a percent basis of the available width",
         box(300, 50),
         {{{"flex-basis", "50%"}, {"height", "20px"}}, sized(30, 20)},
         {Rect(0, 0, 150, 20), Rect(150, 0, 30, 20)}},
        {"a percent basis without an available width is 0",
         box(0, 50),
         {{{"flex-basis", "50%"}, {"height", "20px"}}, sized(30, 20, {{"flex-shrink", "0"}})},
         {Rect(0, 0, 0, 20), Rect(0, 0, 30, 20)}},
        {"a negative px width falls back to the rect and its borders",
         box(300, 50),
         {{{"width", "-5px"}, {"height", "20px"}, {"border-width", "2"}}, sized(30, 20)},
         {Rect(0, 0, 40, 16), Rect(44, 0, 30, 20)},
         [](const FlowTree& tree) { tree["i0"].resize(40, 20); }},
        {"without a CSS height a px height is stretched",
         box(300, 50),
         {{{"width", "30px"}}, sized(30, 20)},
         {Rect(0, 0, 30, 50), Rect(30, 0, 30, 20)},
         [](const FlowTree& tree) {
             tree["i0"].resize(30, 20);
             // The unit reads Px although no height was styled, so the unit alone does not tell a
             // set height from an unset one. A failed ASSERT leaves only this lambda, not the
             // test.
             ASSERT_EQ(tree["i0"].getCssHeight().unit, Unit::Px);
         }},
    };
    for (const FlexCase& c : cases)
        testsupport::expectFlexRects(c);
}

// The warning text expected below spells the limit out as 32, so a new limit has to be entered
// there as well.
constexpr int kLaidOutDepth = UIWidget::kMaxFlexDepth;

// f1 holds f2 ... holds f33, each a row of 100 x 20 whose first item is the
// next container and whose second, gN, has no CSS height: a container that
// is laid out stretches its g to 20.
std::string nestedMarkup(int containers)
{
    std::string open, close;
    for (int n = 1; n <= containers; ++n) {
        open += "<div id=\"f" + std::to_string(n) + "\">";
        // Closing parts are put in front, so the innermost container closes first: for two
        // containers the result opens f1 and f2, then has g2, the end of f2, g1 and the end of f1.
        close = "<div id=\"g" + std::to_string(n) + "\"></div></div>" + close;
    }
    return open + close;
}

TEST(FlexItemsTest, ThirtyTwoNestedContainersAreLaidOutAndTheThirtyThirdIsSkippedWithAWarning)
{
    testsupport::ProblemLog log;
    const int containers = kLaidOutDepth + 1;
    const FlowTree tree(nestedMarkup(containers));
    for (int n = 1; n <= containers; ++n) {
        testsupport::applyStyle(tree["f" + std::to_string(n)], box(100, 20));
        // A width of 0 that cannot shrink takes nothing from the next container, and the missing
        // height makes g a probe: it reads 20 if its container was laid out and 0 if not.
        testsupport::applyStyle(tree["g" + std::to_string(n)], {{"width", "0px"}, {"flex-shrink", "0"}});
    }
    html::layout::layoutFlex(tree["f1"]);
    for (int n = 1; n <= kLaidOutDepth; ++n)
        EXPECT_EQ(tree["g" + std::to_string(n)].getHeight(), 20) << "g" << n;
    EXPECT_EQ(tree["g" + std::to_string(containers)].getHeight(), 0) << "the subtree below the limit is unchanged";
    // The depth is shared by all widgets, so a level left behind would count against the limit of
    // later layouts.
    EXPECT_EQ(UIWidget::getFlexDepth(), 0);
    for (int n = 1; n <= containers; ++n)
        EXPECT_FALSE(tree["f" + std::to_string(n)].isFlexLayoutActive()) << "f" << n;
    // The whole log is compared, so a second warning or any other entry fails the test as well.
    EXPECT_EQ(log.take(), "LayoutFlex: maximum nesting depth (32) exceeded, skipping layout\n");
}

// A child whose size update lays its container out again, once; the inner
// call must leave the sibling where it was.
class ReenteringChild : public UIWidget
{
public:
    void updateSize() override
    {
        UIWidget::updateSize();
        // A recorded rect doubles as the guard: it is set before the inner call, so a further size
        // update of this child stops here instead of starting another layout.
        if (m_siblingBefore)
            return;
        // The test adds the sibling last, which is why it is found at the back.
        const UIWidgetPtr sibling = getParent()->getChildren().back();
        m_siblingBefore = sibling->getRect();
        html::layout::layoutFlex(*getParent());
        m_siblingAfter = sibling->getRect();
    }

    std::optional<Rect> m_siblingBefore, m_siblingAfter;
};

class ThrowingChild : public UIWidget
{
public:
    void updateSize() override { throw stdext::exception("size update failed"); }
};

TEST(FlexItemsTest, AContainerReEnteredThroughAChildsSizeUpdateReturnsAtOnce)
{
    const FlowTree tree(testsupport::flexMarkup(0));
    UIWidget& container = tree["box"];
    testsupport::applyStyle(container, box(300, 50));
    const auto child = std::make_shared<ReenteringChild>();
    // The fixed basis decides where the sibling must end up: directly behind the child, at 100.
    child->setFlexBasis({FlexBasis::Px, 100});
    container.addChild(child);
    const auto sibling = std::make_shared<UIWidget>();
    sibling->resize(50, 20);
    container.addChild(sibling);

    html::layout::layoutFlex(container);
    // Two empty optionals would compare equal, so without this check the next line would pass even
    // if the child's update had never run.
    ASSERT_TRUE(child->m_siblingBefore);
    EXPECT_EQ(child->m_siblingAfter, child->m_siblingBefore);
    EXPECT_EQ(sibling->getX(), 100) << "the outer call places it";
}

TEST(FlexItemsTest, AnExceptionLeavesNoContainerActiveAndTheDepthAtZero)
{
    // The throwing child sits in the inner container, so the exception has to pass through two
    // nested layouts, and each must undo its own active mark and depth.
    const FlowTree tree(R"(<div id="box"><div id="inner"></div></div>)");
    testsupport::applyStyle(tree["box"], box(300, 50));
    testsupport::applyStyle(tree["inner"], box(100, 20));
    tree["inner"].addChild(std::make_shared<ThrowingChild>());

    EXPECT_THROW(html::layout::layoutFlex(tree["box"]), stdext::exception);
    EXPECT_FALSE(tree["box"].isFlexLayoutActive());
    EXPECT_FALSE(tree["inner"].isFlexLayoutActive());
    EXPECT_EQ(UIWidget::getFlexDepth(), 0);
}

} // namespace
