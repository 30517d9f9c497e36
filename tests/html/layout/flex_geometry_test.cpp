// A flex container that only moves takes its items along, words included,
// unless a flex pass on it or its parent is placing them.

#include <gtest/gtest.h>

#include <string>

#include "core/app/event_dispatcher.h"
#include "html/layout/flow_tree.h"

namespace {

using testsupport::FlowTree;

constexpr const char* kRow =
    "<div id=\"outer\"><div id=\"row\"><div id=\"item\"><span id=\"deep\"></span></div></div></div>";

TEST(FlexContainerMoveTest, DescendantsFollowAMoveUnlessAFlexPassPlacesThem)
{
    const struct
    {
        const char* name;
        DisplayType display;
        bool ownPass, parentPass;
        bool resize;
        bool shifted;
    } cases[] = {
        {"flex row moved", DisplayType::Flex, false, false, false, true},
        {"inline-flex moved", DisplayType::InlineFlex, false, false, false, true},
        {"block moved", DisplayType::Block, false, false, false, false},
        {"flex row resized", DisplayType::Flex, false, false, true, false},
        {"own pass running", DisplayType::Flex, true, false, false, false},
        {"parent's pass running", DisplayType::Flex, false, true, false, false},
    };
    for (const auto& c : cases) {
        FlowTree tree(kRow);
        UIWidget& row = tree["row"];
        row.setDisplay(c.display);
        g_dispatcher.poll();
        row.setRect(Rect(10, 10, 100, 40));
        UIWidget& item = tree["item"];
        UIWidget& deep = tree["deep"];
        item.setRect(Rect(12, 14, 30, 20));
        deep.setRect(Rect(13, 15, 5, 5));
        deep.setTextWordRects({{Rect(13, 15, 4, 4), "word"}});

        row.setFlexLayoutActive(c.ownPass);
        tree["outer"].setFlexLayoutActive(c.parentPass);
        row.setRect(c.resize ? Rect(10, 10, 90, 40) : Rect(25, 30, 100, 40));
        row.setFlexLayoutActive(false);
        tree["outer"].setFlexLayoutActive(false);

        const Point delta = c.shifted ? Point(15, 20) : Point(0, 0);
        EXPECT_EQ(item.getRect(), Rect(Point(12, 14) + delta, Size(30, 20))) << c.name;
        EXPECT_EQ(deep.getRect(), Rect(Point(13, 15) + delta, Size(5, 5))) << c.name;
        ASSERT_EQ(deep.getTextWordRects().size(), 1u);
        EXPECT_EQ(deep.getTextWordRects()[0].rect, Rect(Point(13, 15) + delta, Size(4, 4))) << c.name;
    }
}

// The HTML layout places its widgets: a flex line that sticks out of its
// container stays as the layout put it when the container was resized in
// the same flush, while a widget of the container's own is pulled inside.
TEST(FlexContainerMoveTest, AResizedContainerLeavesItsOverflowingItemsWhereTheLayoutPutThem)
{
    FlowTree tree("<div id=\"outer\"><div id=\"row\"><div id=\"a\"></div><div id=\"b\"></div></div></div>");
    tree.style("row", {{"display", "flex"}, {"width", "100px"}, {"height", "20px"}});
    for (const char* id : {"a", "b"})
        tree.style(id, {{"width", "60px"}, {"height", "20px"}, {"flex-shrink", "0"}});
    UIWidget& row = tree["row"];
    const auto own = std::make_shared<UIWidget>();
    row.addChild(own);
    own->setRect(Rect(row.getX() + 80, row.getY(), 50, 20));
    g_dispatcher.poll();
    EXPECT_EQ(tree["b"].getX() - row.getX(), 60);
    EXPECT_EQ(tree["b"].getWidth(), 60);
    EXPECT_EQ(own->getRect().right(), row.getRect().right());
}

} // namespace
