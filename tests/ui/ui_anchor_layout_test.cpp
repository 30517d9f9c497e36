// The anchor layout: placement of edges and centres with margins, paddings
// and scrolling, chains of siblings in any order, cycles, and the widget
// operations that reach the parent's anchor layout.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/test_support.h"
#include "ui/ui_anchor_layout.h"
#include "ui/widget_lua_test.h"

namespace {

using testsupport::evalString;
using testsupport::LogWatch;

constexpr std::string_view kRecursion = "is recursively anchored to itself, please fix this";

class AnchorLayoutTest : public testsupport::WidgetLuaTest
{
protected:
    static std::string rectOf(const std::string& global) { return evalString("rectText(" + global + ":getRect())"); }
};

struct PlacementCase
{
    const char* name;
    // Corners are inclusive, so an edge hooked to another edge shares its
    // pixel row or column. Lua run on an owner at (0, 0) sized 100x50 with one child "c" (at
    // (0, 0), sized 11x11) and its sibling "d" after it (at (60, 20), 10x10).
    const char* setup;
    const char* rect; // of "c": x y width height
};

const PlacementCase kPlacements[] = {
    {"fill with paddings and margins", "owner:setPadding(5) c:setMargin(2) c:fill('parent')", "7 7 86 36"},
    {"centre in a 100x100 owner", "owner:resize(100, 100) c:centerIn('parent')", "44 44 11 11"},
    {"left then right stretches",
     "c:addAnchor(AnchorLeft, 'parent', AnchorLeft) c:addAnchor(AnchorRight, 'd', AnchorLeft)", "0 0 61 11"},
    {"right then left stretches alike",
     "c:addAnchor(AnchorRight, 'd', AnchorLeft) c:addAnchor(AnchorLeft, 'parent', AnchorLeft)", "0 0 61 11"},
    {"edge margins push inwards",
     "c:setMargin(3) c:addAnchor(AnchorRight, 'parent', AnchorRight) "
     "c:addAnchor(AnchorBottom, 'parent', AnchorBottom)",
     "86 36 11 11"},
    {"top under a sibling", "c:addAnchor(AnchorTop, 'd', AnchorBottom) c:addAnchor(AnchorLeft, 'd', AnchorRight)",
     "69 29 11 11"},
    {"centres of a sibling",
     "c:addAnchor(AnchorVerticalCenter, 'd', AnchorVerticalCenter) "
     "c:addAnchor(AnchorHorizontalCenter, 'd', AnchorHorizontalCenter)",
     "59 19 11 11"},
    {"centre with margins", "c:setMarginLeft(4) c:setMarginTop(6) c:centerIn('parent')", "48 25 11 11"},
    {"centre then edge sets the edge",
     "c:addAnchor(AnchorHorizontalCenter, 'parent', AnchorHorizontalCenter) "
     "c:addAnchor(AnchorRight, 'parent', AnchorRight)",
     "44 0 56 11"},
    {"prev of the first child is skipped", "c:move(3, 9) poll() c:addAnchor(AnchorTop, 'prev', AnchorBottom)",
     "3 9 11 11"},
    {"next of a child is its sibling", "c:addAnchor(AnchorLeft, 'next', AnchorRight)", "69 0 11 11"},
    {"an unknown id is skipped", "c:addAnchor(AnchorLeft, 'nobody', AnchorRight)", "0 0 11 11"},
    {"a scrolled owner moves its anchored children",
     "owner:setVirtualOffset({x = 0, y = 30}) "
     "c:addAnchor(AnchorTop, 'parent', AnchorTop)",
     "0 -30 11 11"},
    {"a removed anchor no longer places",
     "c:addAnchor(AnchorLeft, 'd', AnchorLeft) c:removeAnchor(AnchorLeft) "
     "c:move(5, 0) poll() owner:updateLayout()",
     "5 0 11 11"},
};

TEST_F(AnchorLayoutTest, PlacementTable)
{
    run(R"lua(
        AnchorNone, AnchorTop, AnchorBottom, AnchorLeft, AnchorRight, AnchorVerticalCenter,
            AnchorHorizontalCenter = 0, 1, 2, 3, 4, 5, 6
    )lua");
    for (const auto& c : kPlacements) {
        SCOPED_TRACE(c.name);
        run(R"lua(
            owner = make('owner') owner:resize(100, 50)
            c = make('c', owner) c:resize(11, 11)
            d = make('d', owner) d:setRect({x = 60, y = 20, width = 10, height = 10})
            poll()
        )lua");
        run(c.setup);
        EXPECT_EQ(rectOf("c"), c.rect);
        run("owner:destroy() poll()");
    }
}

TEST_F(AnchorLayoutTest, ChainsResolveWhateverTheOrderOfTheGroups)
{
    // Rows each on the bottom edge of the one before, anchored last row
    // first, and placed in one pass: long enough that placing them must not
    // recurse once per row.
    run(R"lua(
        owner = make('owner') owner:resize(100, 100)
        rows = {}
        for i = 1, 3000 do rows[i] = make('r' .. i, owner) rows[i]:resize(20, 10) end
        owner:getLayout():disableUpdates()
        for i = 3000, 2, -1 do rows[i]:addAnchor(1, 'r' .. (i - 1), 2) end
        rows[1]:addAnchor(1, 'parent', 1)
        owner:getLayout():enableUpdates()
        owner:setPaddingTop(7)
    )lua");
    EXPECT_EQ(rectOf("rows[1]"), "0 7 20 10");
    EXPECT_EQ(rectOf("rows[2]"), "0 16 20 10");
    EXPECT_EQ(rectOf("rows[3000]"), "0 26998 20 10");
}

TEST_F(AnchorLayoutTest, CyclesAreReportedOncePerPassAndStillPlaced)
{
    run(R"lua(
        owner = make('owner') owner:resize(100, 100)
        a = make('a', owner) a:resize(10, 10)
        b = make('b', owner) b:resize(10, 10)
        a:addAnchor(1, 'b', 2)
        b:addAnchor(1, 'a', 2)
    )lua");
    LogWatch watch;
    EXPECT_TRUE(widget("owner")->getLayout()->isUIAnchorLayout());
    widget("owner")->getLayout()->update();
    ASSERT_EQ(watch.count(kRecursion), 1);
    const std::string message = watch.messages().back();
    EXPECT_TRUE(message.find("Child 'a' of parent widget 'owner'") != std::string::npos ||
                message.find("Child 'b' of parent widget 'owner'") != std::string::npos)
        << message;

    // A chain that runs into a cycle of two others, not back to its start.
    run(R"lua(
        x = make('x', owner) x:resize(10, 10)
        y = make('y', owner) y:resize(10, 10)
        z = make('z', owner) z:resize(10, 10)
        y:addAnchor(3, 'z', 4)
        z:addAnchor(3, 'y', 4)
        x:addAnchor(3, 'y', 4)
    )lua");
    LogWatch second;
    widget("owner")->getLayout()->update();
    EXPECT_EQ(second.count(kRecursion), 2) << "one report for each of the two cycles";
    // Each of y and z sits right of the other as it was when placed; x
    // follows y whatever the order.
    EXPECT_EQ(evalString("tostring(x:getX() == y:getX() + 9)"), "true");

    // Widgets anchored to each other never settle: the deferred phase must
    // still end, and ask for no pass after it.
    g_dispatcher.poll();
    LogWatch third;
    g_dispatcher.poll();
    EXPECT_EQ(third.count(kRecursion), 0);
}

TEST_F(AnchorLayoutTest, AnchorRequestsUpdateOnlyWhenTheyChangeSomething)
{
    run(R"lua(
        owner = make('owner') owner:resize(100, 100)
        c = make('c', owner) c:resize(10, 10)
        lonely = make('lonely', owner)
        poll()
        watch(owner, 'onLayoutUpdate')
        c:addAnchor(4, 'parent', 4)
        c:addAnchor(4, 'parent', 4)
    )lua");
    EXPECT_EQ(takeEvents(), "owner:onLayoutUpdate()") << "the second, equal anchor changes nothing";
    EXPECT_EQ(rectOf("c"), "90 0 10 10");

    EXPECT_FALSE(widget("lonely")->isAnchored());
    run("lonely:removeAnchor(3)");
    EXPECT_EQ(takeEvents(), "");
    EXPECT_TRUE(widget("lonely")->isAnchored()) << "an empty group is registered";
    EXPECT_EQ(evalString("#lonely:getAnchors()"), "0");

    run("c:addAnchor(1, 'lonely', 2) c:removeAnchor(1)");
    EXPECT_EQ(takeEvents(), "owner:onLayoutUpdate() owner:onLayoutUpdate()");
    EXPECT_EQ(evalString("table.concat(c:getAnchors(), ',')"), "4,1");
    EXPECT_EQ(evalString("c:getAnchorType(1) .. ',' .. c:getAnchorType(4) .. ',' .. c:getAnchorType(3)"), "0,4,0");

    widget("c")->resetAnchors();
    EXPECT_EQ(takeEvents(), "") << "emptying a group does not run the layout";
    EXPECT_EQ(rectOf("c"), "90 -1 10 10") << "the widget stays until the next pass";
    EXPECT_TRUE(widget("c")->isAnchored());
    run("c:breakAnchors()");
    EXPECT_EQ(takeEvents(), "owner:onLayoutUpdate()");
    EXPECT_FALSE(widget("c")->isAnchored());
}

TEST_F(AnchorLayoutTest, AnchorsNeedTheParentsAnchorLayout)
{
    run("orphan = make('orphan') owner = make('owner') c = make('c', owner)");
    LogWatch watch;
    run("orphan:addAnchor(1, 'parent', 1) orphan:centerIn('parent')");
    EXPECT_EQ(watch.count("cannot add anchors to widget 'orphan': the parent doesn't use anchors layout"), 2);
    EXPECT_EQ(evalString("tostring(orphan:getAnchoredLayout())"), "nil");
    EXPECT_EQ(evalString("tostring(orphan:hasAnchoredLayout())"), "false");

    // A parent with another kind of layout.
    const auto owner = widget("owner");
    owner->setLayout(std::make_shared<UILayout>(owner));
    run("c:fill('parent') c:breakAnchors()");
    widget("c")->resetAnchors();
    EXPECT_EQ(watch.count("cannot add anchors to widget 'c'"), 1) << "breaking and resetting say nothing";
    EXPECT_EQ(evalString("#c:getAnchors()"), "0");

    // A destroyed widget takes no anchors and logs nothing.
    run("owner2 = make('owner2') gone = make('gone', owner2) gone:destroy() gone:fill('parent')");
    EXPECT_EQ(watch.count("cannot add anchors to widget 'gone'"), 0);
}

TEST_F(AnchorLayoutTest, FirstChildBringsTheAnchorLayoutAndSetLayoutHandsChildrenOver)
{
    run(R"lua(
        owner = make('owner') owner:resize(100, 100)
        assert(owner:getLayout() == nil)
        c = make('c', owner) c:resize(10, 10)
        layout = owner:getLayout()
        assert(layout:isUIAnchorLayout() and c:getAnchoredLayout() == layout)
        c:fill('parent')
    )lua");
    EXPECT_EQ(rectOf("c"), "0 0 100 100");

    // The new layout gets every child but does not run yet; the old one is
    // detached and does nothing more.
    run(R"lua(
        other = UIAnchorLayout.create(owner)
        owner:setLayout(other)
        assert(owner:getLayout() == other and layout:getParentWidget() == nil)
        assert(#c:getAnchors() == 0 and owner:getChildCount() == 1)
        c:addAnchor(3, 'parent', 3) c:addAnchor(1, 'parent', 1)
        owner:resize(50, 50)
        layout:update()
    )lua");
    EXPECT_EQ(rectOf("c"), "0 0 100 100") << "a fresh anchor group of the new layout moves, not stretches";

    // Setting the layout the widget already has keeps it attached.
    run("owner:setLayout(other) other:fill(c, 'parent')");
    EXPECT_EQ(rectOf("c"), "0 0 50 50");
    EXPECT_EQ(evalString("tostring(other:getParentWidget() == owner)"), "true");

    EXPECT_NE(
        evalString("select(2, pcall(owner.setLayout, owner, nil))").find("attempt to set a nil layout to a widget"),
        std::string::npos);
    EXPECT_EQ(evalString("tostring(owner:getLayout() == other)"), "true");
}

TEST_F(AnchorLayoutTest, DisableUpdateTemporarilyRunsTheLayoutOnceLater)
{
    run(R"lua(
        owner = make('owner') owner:resize(100, 100)
        c = make('c', owner) c:resize(10, 10)
        poll()
        watch(owner, 'onLayoutUpdate')
        owner:disableUpdateTemporarily()
        owner:disableUpdateTemporarily()
        c:addAnchor(4, 'parent', 4)
        c:addAnchor(2, 'parent', 2)
    )lua");
    EXPECT_EQ(rectOf("c"), "0 0 10 10");
    EXPECT_EQ(takeEvents(), "");
    g_dispatcher.poll();
    EXPECT_EQ(rectOf("c"), "90 90 10 10");
    // The pass, then the one the moved child asks for, which finds nothing
    // more to do.
    EXPECT_EQ(takeEvents(), "owner:onLayoutUpdate() owner:onLayoutUpdate()");
    EXPECT_FALSE(widget("owner")->getLayout()->isUpdateDisabled());
}

TEST_F(AnchorLayoutTest, ParentGeometryChangesKeepUnanchoredVisibleChildrenInside)
{
    run(R"lua(
        owner = make('owner') owner:resize(100, 100)
        free = make('free', owner) free:setRect({x = 80, y = 80, width = 20, height = 20})
        hidden = make('hidden', owner) hidden:setRect({x = 80, y = 80, width = 20, height = 20}) hidden:hide()
        tied = make('tied', owner) tied:resize(20, 20) tied:addAnchor(3, 'parent', 3) tied:move(80, 80)
        poll()
        owner:resize(50, 50)
        poll()
    )lua");
    EXPECT_EQ(rectOf("free"), "30 30 20 20");
    EXPECT_EQ(rectOf("hidden"), "80 80 20 20") << "hidden children are left where they are";
    EXPECT_EQ(rectOf("tied"), "0 80 20 20") << "the layout, not the binding, places anchored children";

    // Showing an unanchored child binds it into its parent.
    run("hidden:show() poll()");
    EXPECT_EQ(rectOf("hidden"), "30 30 20 20");
}

} // namespace
