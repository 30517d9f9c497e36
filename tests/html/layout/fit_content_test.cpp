// Fit-content measurement: the sizes widgets of fit-content (or auto)
// width and height take after one flush, and what a direct measurement
// reports where the flush would go on to lay the widget out.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "html/layout/bundled_font.h"
#include "html/layout/fit_content.h"
#include "html/layout/flow_tree.h"

namespace {

using html::layout::applyFitContentRecursive;
using testsupport::FlowTree;

using Keys = std::initializer_list<std::pair<const char*, const char*>>;

// Both start at 0 because the measurement only raises the values it is handed; a larger start
// would hide a smaller result.
struct Measured
{
    int width = 0, height = 0;
};

// The call does more than report: it can also resize the widgets it measures, so a test may read
// their sizes afterwards without a flush.
Measured measure(UIWidget& w, int available = -1)
{
    Measured m;
    applyFitContentRecursive(w, m.width, m.height, available);
    return m;
}

// The ids match those styleThree sets; the flex row test gives the same markup its own sizes.
constexpr const char* kThree = R"(<div id="p"><i id="a"></i><i id="b"></i><i id="c"></i></div>)";

// Outer sizes 50x20, 60x30 and 70x25.
void styleThree(const FlowTree& tree, const char* display)
{
    // The sizes differ so that each way of combining them shows: the widths add up to 180 with a
    // maximum of 70, the heights to 75 with a maximum of 30.
    tree.style("a", {{"display", display}, {"width", "50px"}, {"height", "20px"}});
    tree.style("b", {{"display", display}, {"width", "60px"}, {"height", "30px"}});
    tree.style("c", {{"display", display}, {"width", "70px"}, {"height", "25px"}});
}

// Here the paddings are 3 + 4 across and 1 + 2 down, so an empty box that fits its content becomes
// 7x3. A width of 40px is a content width, and the paddings come on top: 47.
TEST(FitContentTest, AWidgetWithoutChildrenMeasuresNothingAndAPendingSizeBecomesItsPaddings)
{
    const struct
    {
        const char* width;
        Size expected;
    } cases[] = {{"fit-content", {7, 3}}, {"40px", {47, 3}}};
    for (const auto& c : cases) {
        FlowTree tree(R"(<div id="box"></div>)");
        tree.style("box", {{"display", "inline-block"},
                           {"padding-left", "3"},
                           {"padding-right", "4"},
                           {"padding-top", "1"},
                           {"padding-bottom", "2"},
                           {"width", c.width},
                           {"height", "fit-content"}});
        UIWidget& box = tree["box"];
        // Values above 0 show that an empty widget leaves the caller's numbers alone; its own
        // paddings go into its size, not into these.
        int width = 5, height = 9;
        applyFitContentRecursive(box, width, height, -1);
        EXPECT_EQ(width, 5) << "never lowered";
        EXPECT_EQ(height, 9);
        EXPECT_EQ(box.getSize(), c.expected) << c.width;
        EXPECT_FALSE(box.getCssHeight().needsUpdate) << "marked resolved";
        EXPECT_EQ(box.getCssHeight().version, UIWidget::getSizeVersionCounter());
    }
}

// Unwrapped, the items need 180 and the paddings 20, which gives 200 by 30 + 20. Stacked, the
// widest item and the sum of the heights count: 70 + 20 by 75 + 20.
TEST(FitContentTest, InlineItemsWrapAtTheContentWidthAndLineBreakingOnesStack)
{
    const struct
    {
        const char* name;
        const char* parentWidth;
        const char* childDisplay;
        Size expected;
    } cases[] = {
        // Lines 50 + 60 and 70, as tall as 30 and 25; paddings 10.
        {"inline blocks in 120", "120px", "inline-block", {140, 75}},
        // Never wrapped, not even at the width it had before.
        {"inline blocks, fit-content", "fit-content", "inline-block", {200, 50}},
        // Cells sit along their row.
        {"cells in 120", "120px", "table-cell", {140, 75}},
        {"blocks", "fit-content", "block", {90, 95}},
        {"list items", "fit-content", "list-item", {90, 95}},
    };
    for (const auto& c : cases) {
        FlowTree tree(kThree);
        UIWidget& p = tree["p"];
        // An old width too narrow for any two items side by side. If fit-content wrapped at it,
        // the result would be three lines and a height of 95 instead of 50.
        p.resize(100, 0);
        tree.style("p", {{"display", "block"}, {"padding", "10"}, {"width", c.parentWidth}, {"height", "auto"}});
        styleThree(tree, c.childDisplay);
        g_dispatcher.poll();
        EXPECT_EQ(p.getSize(), c.expected) << c.name;
    }
}

// Each case takes "x" out of the flow in a different way, and the parent must then fit "a" alone.
TEST(FitContentTest, ChildrenOutOfTheFlowCountForNothing)
{
    const struct
    {
        const char* name;
        Keys keys;
    } cases[] = {
        {"floated", {{"display", "inline-block"}, {"float", "left"}}},
        {"absolutely positioned", {{"display", "inline-block"}, {"position", "absolute"}}},
        {"not displayed", {{"display", "none"}}},
    };
    for (const auto& c : cases) {
        FlowTree tree(R"(<div id="p"><i id="a"></i><i id="x"></i></div>)");
        tree.style("p", {{"display", "inline-block"}, {"width", "fit-content"}, {"height", "fit-content"}});
        tree.style("a", {{"display", "inline-block"}, {"width", "40px"}, {"height", "20px"}});
        tree.style("x", c.keys);
        // Larger than "a" on both axes, so counting it in either direction would change the
        // parent's 40x20.
        tree.style("x", {{"width", "100px"}, {"height", "100px"}});
        g_dispatcher.poll();
        EXPECT_EQ(tree["p"].getSize(), Size(40, 20)) << c.name;
    }
}

// Each direction uses one gap only, and the other is set to 50 so that mixing them up shows. The
// column is as wide as its widest item, 15.
TEST(FitContentTest, AFlexColumnStacksWithTheRowGapAndAFlexRowNeverWraps)
{
    FlowTree column(R"(<div id="f"><div id="a"></div><div id="b"></div></div>)");
    column.style("f", {{"display", "flex"}, {"flex-direction", "column"}, {"row-gap", "8px"}, {"column-gap", "50px"}});
    column.style("a", {{"display", "block"}, {"width", "10px"}, {"height", "20px"}});
    column.style("b", {{"display", "block"}, {"width", "15px"}, {"height", "30px"}});
    const Measured stacked = measure(column["f"]);
    EXPECT_EQ(stacked.width, 15);
    EXPECT_EQ(stacked.height, 58) << "20 + 8 + 30";

    // Blocks, which the flow would stack; the column gap is the row's.
    FlowTree row(kThree);
    row.style("p", {{"display", "flex"}, {"column-gap", "5px"}, {"row-gap", "50px"}});
    // The explicit std::pair in the first entry fixes the element type of the list; the braced
    // entries after it convert to that type.
    for (const auto& [id, width] : {std::pair{"a", "10px"}, {"b", "20px"}, {"c", "30px"}})
        row.style(id, {{"display", "block"}, {"width", width}, {"height", "6px"}});
    // Widths of 0 and 15 are too small for the items and 1000 is more than enough, yet the line
    // stays the same: the available width neither breaks a row nor stretches it.
    for (const int available : {-1, 0, 15, 1000}) {
        const Measured line = measure(row["p"], available);
        EXPECT_EQ(line.width, 70) << "10 + 5 + 20 + 5 + 30 at " << available;
        EXPECT_EQ(line.height, 6) << available;
    }
}

// The floor of 0 applies to each item's outer size before the sizes are combined. Without it,
// margins of -30 on both sides would give 30 - 10 = 20 instead of 30, and the stacked case 10 - 5
// = 5 instead of 10.
TEST(FitContentTest, NegativeMarginsReduceAnOuterSizeButNeverBelowZero)
{
    const struct
    {
        const char* name;
        const char* display;
        Keys margins;
        Size expected;
    } cases[] = {
        {"none", "inline-block", {}, {80, 20}},
        {"left -10", "inline-block", {{"margin-left", "-10"}}, {70, 20}},
        // 50 - 60 counts 0, not -10.
        {"left and right -30", "inline-block", {{"margin-left", "-30"}, {"margin-right", "-30"}}, {30, 20}},
        // Stacked: 20 - 25 counts 0, not -5.
        {"top -25, stacked", "block", {{"margin-top", "-25"}}, {50, 10}},
    };
    for (const auto& c : cases) {
        FlowTree tree(R"(<div id="p"><i id="a"></i><i id="b"></i></div>)");
        tree.style("p", {{"display", "inline-block"}, {"width", "fit-content"}, {"height", "fit-content"}});
        tree.style("a", {{"display", c.display}, {"width", "50px"}, {"height", "20px"}});
        tree.style("a", c.margins);
        tree.style("b", {{"display", c.display}, {"width", "30px"}, {"height", "10px"}});
        g_dispatcher.poll();
        EXPECT_EQ(tree["p"].getSize(), c.expected) << c.name;
    }
}

// The line of 50 + 60 makes "inner" 110x30, and the parent's padding of 5 on each side makes
// 120x40. To get there the auto width is treated as fit-content for a while, so the test also
// checks that the unit is Auto again afterwards.
TEST(FitContentTest, ABlockOfUnknownSizeIsMeasuredByItsOwnChildrenAndKeepsItsUnit)
{
    FlowTree tree(R"(<div id="p"><div id="inner"><i id="a"></i><i id="b"></i></div></div>)");
    tree.style("p", {{"display", "inline-block"}, {"padding", "5"}, {"width", "fit-content"}, {"height", "auto"}});
    tree.style("inner", {{"display", "block"}, {"width", "auto"}, {"height", "auto"}});
    tree.style("a", {{"display", "inline-block"}, {"width", "50px"}, {"height", "20px"}});
    tree.style("b", {{"display", "inline-block"}, {"width", "60px"}, {"height", "30px"}});
    g_dispatcher.poll();
    EXPECT_EQ(tree["p"].getSize(), Size(120, 40));
    EXPECT_EQ(tree["inner"].getSize(), Size(110, 30)) << "it fills the content it made";
    EXPECT_EQ(tree["inner"].getCssWidth().unit, Unit::Auto) << "measured as fit-content, put back";
}

TEST(FitContentTest, ABlockWithAWidthWrapsItsInlineChildrenAtIt)
{
    FlowTree tree(R"(<div id="p"><div id="inner"><i id="a"></i><i id="b"></i><i id="c"></i></div></div>)");
    tree.style("p", {{"display", "inline-block"}, {"width", "fit-content"}, {"height", "fit-content"}});
    tree.style("inner", {{"display", "block"}, {"padding", "2"}, {"width", "auto"}, {"height", "auto"}});
    styleThree(tree, "inline-block");
    UIWidget& inner = tree["inner"];
    // The width of 124 less paddings of 2 on each side leaves 120 for the lines: 50 + 60 fit, and
    // 70 moves to a second one. The height is 30 + 25 + 4 = 59. No flush comes in between, so the
    // measurement starts from this width.
    inner.resize(124, 0);
    const Measured m = measure(tree["p"]);
    EXPECT_EQ(m.width, 124) << "its own width, wider than the line of 110";
    EXPECT_EQ(m.height, 59) << "lines of 30 and 25, and its paddings";
}

// Adds nothing to its base; it gives the text test a suite of its own with the font loaded, and
// with the line width and height that the font's files state.
class FitContentTextTest : public testsupport::BundledFontTest
{
};

// The text is given a size of its own first, so that what the measurement
// counts shows.
TEST_F(FitContentTextTest, ATextCountsItsNaturalSizeInAFitContentParentAndItsOwnSizeElsewhere)
{
    const std::string words = "Options and more";
    constexpr int kNarrow = 40, kPaddings = 6;
    // Guards the second case: text that fitted into 46 would stay on one line, and the wrapping
    // checks below would fail for the wrong reason.
    ASSERT_GT(lineWidth(words), kNarrow + kPaddings) << "the narrow parent must make the text wrap";
    const struct
    {
        const char* display;
        // An owned string, because std::to_string returns a temporary that a plain pointer would
        // outlive.
        std::string width;
    } cases[] = {{"inline-block", "fit-content"}, {"block", std::to_string(kNarrow) + "px"}};
    for (const auto& c : cases) {
        FlowTree tree("<div id=\"p\">" + words + "</div>");
        tree.style("p", {{"display", c.display}, {"padding", "3"}, {"width", c.width.c_str()}, {"height", "auto"}});
        UIWidget& text = tree["text of p"];
        text.setDisplay(DisplayType::Inline);
        // The expected widths come from this font's glyphs, so the widget has to use the same one.
        text.setFont(kFont);
        text.resize(10, 5);
        UIWidget& p = tree["p"];
        // The numbers reported are those of the content; the paddings of 3 on each side appear
        // only in the size of "p" itself. That is why the checks below add kPaddings to one and
        // not to the other.
        const Measured m = measure(p);
        if (c.width == "fit-content") {
            EXPECT_EQ(m.width, lineWidth(words));
            EXPECT_EQ(m.height, m_height);
            EXPECT_EQ(p.getSize(), Size(lineWidth(words) + kPaddings, m_height + kPaddings));
            EXPECT_EQ(text.getSize(), Size(10, 5)) << "counted, not sized";
            continue;
        }
        EXPECT_EQ(text.getWidth(), kNarrow + kPaddings) << "its parent's width, as its own size step gives it";
        EXPECT_GT(text.getHeight(), m_height) << "wrapped";
        EXPECT_EQ(m.height, text.getHeight());
        EXPECT_EQ(p.getHeight(), text.getHeight() + kPaddings);
    }
}

// Built by hand: no document read from text is this deep. Taken apart from
// the bottom, so that tearing it down does not recurse either.
class Chain
{
public:
    // The length must be at least 1, since the last widget is resized as the leaf. That leaf is
    // 30x10 and the others 5x5, so a measured size tells which widget it came from.
    explicit Chain(int length)
    {
        // From the leaf up: a widget joins a parent that has none yet.
        m_widgets.resize(size_t(length));
        for (auto w = m_widgets.rbegin(); w != m_widgets.rend(); ++w) {
            *w = std::make_shared<UIWidget>();
            (*w)->resize(5, 5);
            // The loop runs backwards, so the previous iterator is the widget made just before,
            // one level deeper. The leaf has none and is skipped.
            if (w != m_widgets.rbegin())
                (*w)->addChild(*std::prev(w));
        }
        m_widgets.back()->resize(30, 10);
    }
    // Unlinks the deepest pair first, so each widget has lost its child before the vector releases
    // it.
    ~Chain()
    {
        for (size_t i = m_widgets.size() - 1; i > 0; --i)
            m_widgets[i - 1]->removeChild(m_widgets[i]);
    }
    // A copy would share the same widgets, and the first of the two to be destroyed would unlink
    // the chain under the other.
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    UIWidget& top() const { return *m_widgets.front(); }

private:
    // The top comes first and the leaf last. Holding every widget here keeps them alive while the
    // destructor takes the links apart.
    std::vector<UIWidgetPtr> m_widgets;
};

// A chain one longer than the bound has exactly as many widgets with children as the bound allows,
// so the leaf's 30x10 reaches the top. One widget more and the measurement stops above the leaf,
// at a widget that counts with its own 5x5. The chain of 10000 shows that the depth of recursion
// does not grow with the nesting.
TEST(FitContentTest, ANestingDeeperThanTheBoundIsTakenAtItsSizeAtTheBound)
{
    const struct
    {
        int length;
        Measured expected;
    } cases[] = {
        // Every widget with children measured: the leaf's size comes up.
        {html::layout::kMaxFitContentDepth + 1, {30, 10}},
        {html::layout::kMaxFitContentDepth + 2, {5, 5}},
        {10000, {5, 5}},
    };
    for (const auto& c : cases) {
        Chain chain(c.length);
        const Measured m = measure(chain.top());
        EXPECT_EQ(m.width, c.expected.width) << c.length;
        EXPECT_EQ(m.height, c.expected.height) << c.length;
    }
}

} // namespace
