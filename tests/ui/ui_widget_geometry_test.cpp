// Rectangles, size limits, margins and paddings, and the geometry events a
// burst of changes raises once in the deferred phase.

#include <gtest/gtest.h>

#include <string>

#include "ui/widget_lua_test.h"

namespace {

using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::evalString;

// Runs Lua snippets against one widget, the global w, and compares the events logged for it.
// Changes are made with run(), g_dispatcher.poll() delivers the deferred notifications, and
// takeEvents() returns the log and empties it, so a call with its result ignored only clears the
// start.
class WidgetGeometryTest : public testsupport::WidgetLuaTest
{
protected:
    void SetUp() override
    {
        WidgetLuaTest::SetUp();
        // In the log, width, height and geometry events give the new value first and the old one
        // second, while onResize gives the old rectangle first.
        run("w = make('w') watch(w, 'onWidthChange', 'onHeightChange', 'onResize', 'onGeometryChange')");
    }

    // The text is "x y width height", with a size and not a right and bottom edge.
    static std::string rectOf(const std::string& expression) { return evalString("rectText(" + expression + ")"); }
};

TEST_F(WidgetGeometryTest, SizeLimitsClampKeepingTheTopLeftCorner)
{
    // Ten times the width plus the height is a short way to see that both start at zero.
    EXPECT_EQ(evalInt("w:getWidth()") * 10 + evalInt("w:getHeight()"), 0);
    // Setting the rectangle it already has returns false and raises no event.
    EXPECT_FALSE(evalBool("w:setRect({x=0, y=0, width=0, height=0})"));
    g_dispatcher.poll();
    EXPECT_EQ(takeEvents(), "");

    const struct
    {
        std::string limits;
        std::string rect;
        // Expected result. A limit of -1 means none, so width -3 stays as it is; a minimum of -5
        // acts like 0 and lifts -3 to 0.
        std::string stored;
    } cases[] = {
        {"w:setMinSize({width=10, height=10})", "{x=5, y=5, width=2, height=2}", "5 5 10 10"},
        {"w:setMinSize({width=-1, height=-1})", "{x=1, y=2, width=-3, height=4}", "1 2 -3 4"},
        {"w:setMaxWidth(20) w:setMaxHeight(-1)", "{x=0, y=0, width=30, height=30}", "0 0 20 30"},
        {"w:setMaxSize({width=-1, height=-1}) w:setMinWidth(-5) w:setMinHeight(-1)", "{x=0, y=0, width=-3, height=2}",
         "0 0 0 2"},
    };
    for (const auto& c : cases) {
        // Clears a maximum left by the case before. That also wipes the maximum width of 20 one
        // case sets itself, so the limits are applied again before the rectangle.
        run(c.limits + " w:setMaxSize({width=-1, height=-1}) " + c.limits + " w:setRect(" + c.rect + ")");
        EXPECT_EQ(rectOf("w:getRect()"), c.stored) << c.limits;
    }
    // A new limit clamps the present rectangle at once.
    run("w:setMinWidth(-1) w:setMinHeight(-1) w:setRect({x=0, y=0, width=30, height=30}) w:setMaxHeight(12)");
    // Height 30 became 12 without another setRect().
    EXPECT_EQ(rectOf("w:getRect()"), "0 0 30 12");
    EXPECT_EQ(evalInt("w:getMaxHeight()"), 12);
    EXPECT_EQ(evalInt("w:getMinWidth()"), -1);
    EXPECT_EQ(evalString("w:getMaxSize().width .. ' ' .. w:getMinSize().height .. ' ' .. w:getMaxWidth() .. ' ' .. "
                         "w:getMinHeight()"),
              "-1 -1 -1 -1");
}

TEST_F(WidgetGeometryTest, ABurstRaisesOneNotification)
{
    run("w:setRect({x=0, y=0, width=10, height=10})");
    g_dispatcher.poll();
    takeEvents();

    // Three changes in one pass; the sizes 20 and 30 in between must not appear. The event
    // compares 10 by 10, where the burst began, with the final 40 by 15.
    run("w:resize(20, 10) w:setSize({width=30, height=15}) w:setRect({x=0, y=0, width=40, height=15})");
    g_dispatcher.poll();
    EXPECT_EQ(takeEvents(), "w:onWidthChange(40,10) w:onHeightChange(15,10) w:onResize(0 0 10 10,0 0 40 15) "
                            "w:onGeometryChange(0 0 40 15,0 0 10 10)");

    // Back where the burst began: nothing to tell.
    run("w:resize(5, 5) w:resize(40, 15)");
    g_dispatcher.poll();
    EXPECT_EQ(takeEvents(), "");
}

TEST_F(WidgetGeometryTest, MovesTakeEffectAtOnceAndReportOnlyThePosition)
{
    run("w:setRect({x=0, y=0, width=10, height=10})");
    g_dispatcher.poll();
    takeEvents();

    run("w:move(0, 0)");
    g_dispatcher.poll();
    EXPECT_EQ(takeEvents(), "");

    // The position is read before the poll to show that only the events wait, not the move.
    run("w:move(5, 6) w:setX(7)");
    EXPECT_EQ(rectOf("w:getRect()"), "7 6 10 10");
    g_dispatcher.poll();
    EXPECT_EQ(takeEvents(), "w:onResize(0 0 10 10,7 6 10 10) w:onGeometryChange(7 6 10 10,0 0 10 10)");

    // A resize after a move in the same pass still reports the size it had.
    run("w:setY(1) w:resize(12, 10) w:setPosition({x=2, y=3})");
    g_dispatcher.poll();
    EXPECT_EQ(takeEvents(), "w:onWidthChange(12,10) w:onResize(7 6 10 10,2 3 12 10) "
                            "w:onGeometryChange(2 3 12 10,7 6 10 10)");
    EXPECT_EQ(evalString("w:getX() .. ' ' .. w:getY() .. ' ' .. w:getPosition().x .. ' ' .. w:getSize().width"),
              "2 3 2 12");
    // Computed from inclusive edges and rounded down: columns 2 to 13 give 7, rows 3 to 12 give 7.
    EXPECT_EQ(evalString("w:getCenter().x .. ' ' .. w:getCenter().y"), "7 7");
}

TEST_F(WidgetGeometryTest, BindRectToParentMovesIntoThePaddingRectangle)
{
    run(R"(
        p = make('p')
        p:setRect({x=0, y=0, width=100, height=100})
        p:addChild(w)
        w:setRect({x=90, y=90, width=50, height=50})
        w:bindRectToParent()
        first = rectText(w:getRect())
        w:setRect({x=-20, y=5, width=200, height=10})
        w:bindRectToParent()
        wide = rectText(w:getRect())
        p:setPadding(10)
        w:setRect({x=95, y=95, width=50, height=50})
        w:bindRectToParent()
        padded = rectText(w:getRect())
    )");
    // Right and bottom would end at 140, so the widget moves back to 100 - 50 on both axes.
    EXPECT_EQ(evalString("first"), "50 50 50 50");
    // Too wide to fit: the left edge wins and the width stays 200. The row already fits and is
    // kept.
    EXPECT_EQ(evalString("wide"), "0 5 200 10");
    // Padding 10 ends the allowed area at 90, so 90 - 50 gives 40.
    EXPECT_EQ(evalString("padded"), "40 40 50 50");
}

TEST_F(WidgetGeometryTest, ChildrenRectCoversVisibleChildrenAndAtLeastThePaddingRect)
{
    run(R"(
        p = make('p') p:setRect({x=0, y=0, width=50, height=50}) p:setPadding(5)
        empty = rectText(p:getChildrenRect())
        a = make('a', p) a:setRect({x=10, y=10, width=10, height=10}) a:setMargin(2)
        b = make('b', p) b:setRect({x=70, y=0, width=30, height=5})
        hidden = make('hidden', p) hidden:setRect({x=-100, y=-100, width=10, height=10})
        nothing = make('nothing', p)
    )");
    // Hidden far to the upper left, it would stretch the result to -100 if it counted.
    widget("hidden")->setProp(PropVisible, false);
    EXPECT_EQ(evalString("empty"), "5 5 40 40");
    // With its margin of 2 the first child starts at 8; the second ends at 100, which gives width
    // 92. The children need only 22 rows, so the height is raised to the padding rectangle's 40.
    // Only the size has this minimum: the left edge stays 8, not 5.
    EXPECT_EQ(rectOf("p:getChildrenRect()"), "8 0 92 40");
}

TEST_F(WidgetGeometryTest, MarginsPaddingsAndHitTests)
{
    // The calls for both sides come first and the single sides after them, so the later values
    // must replace the shared ones.
    run(R"(
        w:setRect({x=10, y=10, width=20, height=20})
        w:setMarginHorizontal(3) w:setMarginVertical(4) w:setMarginTop(1)
        w:setMarginRight(2) w:setMarginBottom(5) w:setMarginLeft(6)
        w:setPaddingHorizontal(1) w:setPaddingVertical(2) w:setPaddingTop(3)
        w:setPaddingRight(4) w:setPaddingBottom(5) w:setPaddingLeft(6)
    )");
    EXPECT_EQ(evalString("w:getMarginTop() .. w:getMarginRight() .. w:getMarginBottom() .. w:getMarginLeft()"), "1256");
    EXPECT_EQ(evalString("w:getPaddingTop() .. w:getPaddingRight() .. w:getPaddingBottom() .. w:getPaddingLeft()"),
              "3456");
    // Margins grow the rectangle: 10 - 6 and 10 - 1 for the corner, 20 + 6 + 2 and 20 + 1 + 5 for
    // the size.
    EXPECT_EQ(rectOf("w:getMarginRect()"), "4 9 28 26");
    // Paddings shrink it: 10 + 6 and 10 + 3, then 20 - 6 - 4 and 20 - 3 - 5.
    EXPECT_EQ(rectOf("w:getPaddingRect()"), "16 13 10 12");
    // A shared edge pixel overlaps; empty rectangles are not special.
    EXPECT_TRUE(evalBool("w:intersects({x=29, y=29, width=5, height=5})"));
    // The widget covers columns 10 to 29, so 30 is just outside, but the right margin of 2 reaches
    // it in the next check.
    EXPECT_FALSE(evalBool("w:intersects({x=30, y=10, width=5, height=5})"));
    EXPECT_TRUE(evalBool("w:intersectsMargin({x=30, y=10, width=5, height=5})"));
    // Rows 10 and 11 lie within the top padding; the inner rectangle starts at row 13.
    EXPECT_FALSE(evalBool("w:intersectsPadding({x=10, y=10, width=5, height=2})"));

    run("w:setFixedSize(true) w:setVirtualOffset({x=0, y=30})");
    EXPECT_TRUE(evalBool("w:isFixedSize() and w:getVirtualOffset().y == 30"));
}

} // namespace
