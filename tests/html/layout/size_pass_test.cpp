// The size pass: the rects widgets have after one flush of the deferred HTML
// layout, for pixel, percent, auto and fit-content sizes, text runs, and
// the measurement of a flex container's children.

#include <gtest/gtest.h>

#include <string>

#include "core/app/event_dispatcher.h"
#include "html/layout/bundled_font.h"
#include "html/layout/flow_tree.h"

namespace {

using testsupport::FlowTree;

// A block of 400x300 with paddings of 10 and one child, "box".
class SizePassTest : public testsupport::BundledFontTest
{
protected:
    static void prepareOuter(FlowTree& tree, DisplayType display)
    {
        UIWidget& outer = tree["outer"];
        outer.setDisplay(display);
        outer.setPadding(kPadding);
        outer.resize(kOuterWidth, kOuterHeight);
    }

    static constexpr int kOuterWidth = 400, kOuterHeight = 300, kPadding = 10;
    static constexpr const char* kBox = "<div id=\"outer\"><div id=\"box\"></div></div>";
};

TEST_F(SizePassTest, LengthsResolveAgainstTheContentBoxInOneFlush)
{
    const struct
    {
        DisplayType display;
        std::string width, height;
        int margin;
        Size expected;
    } cases[] = {
        {DisplayType::Block, "120px", "30px", 0, {120, 30}},
        {DisplayType::Block, "50%", "50%", 0, {190, 140}},
        {DisplayType::InlineBlock, "25%", "10%", 0, {95, 28}},
        // An auto width fills the content box beside the margins.
        {DisplayType::Block, "auto", "20px", 5, {370, 20}},
        {DisplayType::Block, "100%", "100%", 5, {380, 280}},
    };
    for (const auto& c : cases) {
        FlowTree tree(kBox);
        prepareOuter(tree, DisplayType::Block);
        UIWidget& box = tree["box"];
        box.setDisplay(c.display);
        box.setMargin(c.margin);
        box.setWidth(c.width);
        box.setHeight(c.height);
        g_dispatcher.poll();
        EXPECT_EQ(box.getSize(), c.expected) << c.width << " x " << c.height;
        EXPECT_FALSE(box.getCssWidth().needsUpdate);
    }
}

TEST_F(SizePassTest, APercentIsResolvedOncePerPass)
{
    FlowTree tree(kBox);
    prepareOuter(tree, DisplayType::Block);
    UIWidget& box = tree["box"];
    box.setDisplay(DisplayType::Block);
    box.setWidth("50%");
    box.updateSize();
    EXPECT_EQ(box.getWidth(), 190);

    tree["outer"].resize(2 * kOuterWidth, kOuterHeight);
    box.editCssWidth().needsUpdate = true;
    box.updateSize();
    EXPECT_EQ(box.getWidth(), 190) << "resolved already in this pass";

    g_dispatcher.poll();
    box.editCssWidth().needsUpdate = true;
    box.updateSize();
    EXPECT_EQ(box.getWidth(), 390) << "a new pass resolves it again";
}

TEST_F(SizePassTest, AFlexChildIsMeasuredWithATolerance)
{
    const struct
    {
        int paddingLeft, paddingRight;
        int expectedWidth;
    } cases[] = {{50, 51, 100}, {50, 52, 102}, {49, 50, 100}, {40, 40, 80}};
    for (const auto& c : cases) {
        FlowTree tree(kBox);
        prepareOuter(tree, DisplayType::Flex);
        UIWidget& box = tree["box"];
        box.setDisplay(DisplayType::Block);
        box.resize(100, 20);
        box.setPaddingLeft(c.paddingLeft);
        box.setPaddingRight(c.paddingRight);
        box.setWidth("auto");
        g_dispatcher.poll();
        EXPECT_EQ(box.getWidth(), c.expectedWidth) << c.paddingLeft << " + " << c.paddingRight;
        EXPECT_EQ(box.getCssWidth().unit, Unit::Auto) << "the unit comes back after the measurement";
    }
}

TEST_F(SizePassTest, APaddedFlexChildWithTextIsNeverNarrowerThanItsText)
{
    const struct
    {
        int padding;
        FlexDirection direction;
    } cases[] = {{0, FlexDirection::Row}, {4, FlexDirection::Row}, {4, FlexDirection::Column}};
    for (const auto& c : cases) {
        FlowTree tree(kBox);
        prepareOuter(tree, DisplayType::Flex);
        tree["outer"].setFlexDirection(c.direction);
        // A height is measured while the container's flex layout runs.
        tree["outer"].setFlexLayoutActive(c.direction == FlexDirection::Column);
        UIWidget& box = tree["box"];
        box.setDisplay(DisplayType::Block);
        box.setFont(kFont);
        box.setPadding(c.padding);
        box.setText("Sound");
        box.setWidth("auto");
        box.setHeight("auto");
        g_dispatcher.poll();
        EXPECT_EQ(box.getWidth(), lineWidth("Sound") + 2 * c.padding) << c.padding;
        if (c.direction == FlexDirection::Column) {
            EXPECT_EQ(box.getHeight(), m_height + 2 * c.padding) << "the height follows the same rule";
        }
    }
}

TEST_F(SizePassTest, ATextRunTakesItsParentsWidthOrItsOwn)
{
    const struct
    {
        const char* name;
        DisplayType parentDisplay;
        std::string parentWidth;
        bool inlineNeighbour;
        int expectedWidth; // -1: the text's own width
        bool horizontalAutoResize;
    } cases[] = {
        // The parent's rect width, paddings included.
        {"block parent", DisplayType::Block, "", false, kOuterWidth, false},
        {"mixed inline run", DisplayType::Block, "", true, -1, false},
        {"fit-content parent", DisplayType::InlineBlock, "fit-content", false, -1, true},
        {"narrow table cell", DisplayType::TableCell, "fit-content", false, 20, false},
    };
    for (const auto& c : cases) {
        FlowTree tree(c.inlineNeighbour ? "<div id=\"outer\">Options and more<b>x</b></div>"
                                        : "<div id=\"outer\">Options and more</div>");
        prepareOuter(tree, c.parentDisplay);
        UIWidget& outer = tree["outer"];
        if (!c.parentWidth.empty())
            outer.setWidth(c.parentWidth);
        UIWidget& text = tree["text of outer"];
        text.setDisplay(DisplayType::Inline);
        if (c.inlineNeighbour)
            tree["b"].setDisplay(DisplayType::Inline);
        text.setFont(kFont);
        g_dispatcher.poll();
        // A fit-content cell first takes its text's width; then a narrower
        // one is given to it, as a table's columns do.
        if (c.parentDisplay == DisplayType::TableCell) {
            outer.resize(40, kOuterHeight);
            g_dispatcher.poll();
        }
        const int expected = c.expectedWidth < 0 ? lineWidth("Options and more") : c.expectedWidth;
        EXPECT_EQ(text.getWidth(), expected) << c.name;
        EXPECT_EQ(text.hasProp(PropTextHorizontalAutoResize), c.horizontalAutoResize) << c.name;
        EXPECT_TRUE(text.hasProp(PropTextVerticalAutoResize)) << c.name;
    }
}

} // namespace

// A paragraph beside a float in a container too narrow for both is left
// with no room (its right edge left of its left). Its text must not widen it
// again: the anchors would narrow it back, and the layout would never settle.
TEST_F(SizePassTest, AWrappedTextWithNoRoomLeftKeepsTheRoomItHas)
{
    FlowTree tree("<div id=\"outer\"><div id=\"picture\"></div><p id=\"beside\"></p></div>");
    tree.style("outer", {{"display", "block"}, {"width", "30px"}, {"height", "60px"}});
    tree.style("picture", {{"display", "block"}, {"float", "left"}, {"width", "48px"}, {"height", "48px"}});
    tree.style("beside", {{"display", "block"}, {"width", "auto"}, {"height", "48px"}, {"margin-left", "10px"}});
    UIWidget& beside = tree["beside"];
    beside.setFont(kFont);
    beside.setTextWrap(true);
    beside.setText("Every screen is a module of its own folder, laid out as its stylesheet says.");
    g_dispatcher.poll();
    EXPECT_EQ(g_dispatcher.getWaitingEventCount(), 0u) << "the layout did not settle in one poll";
    EXPECT_LT(beside.getWidth(), 0) << "the text widened a paragraph that has no room";
    EXPECT_EQ(beside.getHeight(), 48);
}
