// Searches over the tree: by id, position, state and style name, and the
// neighbours of a child.

#include <gtest/gtest.h>

#include <string>

#include "core/cvml/cvml_node.h"
#include "ui/widget_lua_test.h"

namespace {

using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::evalString;

// Builds small widget trees in Lua, places them where position matters, and checks which widget a
// search returns and in what order lists come out. Single results are compared with Lua globals,
// because ids may repeat within a tree; lists are compared as ids joined by commas. Making order
// matters throughout: a later sibling lies above an earlier one and follows it in the focus order.
// Some flags and the style nodes are set from C++ on the same widgets the Lua globals name.
class WidgetQueriesTest : public testsupport::WidgetLuaTest
{
protected:
    // Rectangles as corners: the geometry layer is not needed for searching.
    static void place(const std::string& global, int x1, int y1, int x2, int y2)
    {
        widget(global)->setRect(Rect(Point(x1, y1), Point(x2, y2)));
    }
};

TEST_F(WidgetQueriesTest, SearchesByPositionFindTheTopmostDeepestWidget)
{
    run(R"(
        p = make('p')
        below = make('below', p)
        inner = make('inner', below)
        phantom = make('phantom', p)
        phantom:setPhantom(true)
        hidden = make('hidden', p)
        hiddenChild = make('hiddenChild', hidden)
    )");
    place("p", 0, 0, 99, 99);
    place("below", 10, 10, 50, 50);
    place("inner", 60, 60, 70, 70); // outside its parent, which does not clip
    place("phantom", 10, 10, 50, 50);
    place("hidden", 0, 0, 99, 99);
    place("hiddenChild", 0, 0, 99, 99);
    // hidden was made last and covers all of p, so it or its child would win the searches below if
    // it were visible. hiddenChild keeps its own visible flag and is passed over because of its
    // parent.
    widget("hidden")->setProp(PropVisible, false);

    // The last argument says whether phantoms count: false looks through the upper widget to
    // below, true stops at it. The non-recursive getChildByPos takes phantoms without being asked.
    EXPECT_TRUE(evalBool("p:recursiveGetChildByPos({x=20, y=20}, false) == below"));
    EXPECT_TRUE(evalBool("p:recursiveGetChildByPos({x=20, y=20}, true) == phantom"));
    EXPECT_TRUE(evalBool("p:getChildByPos({x=20, y=20}) == phantom"));
    EXPECT_TRUE(evalBool("p:recursiveGetChildByPos({x=65, y=65}, false) == inner"));
    // The point is outside below, and a search of direct children does not look inside it for
    // inner.
    EXPECT_TRUE(evalBool("p:getChildByPos({x=65, y=65}) == nil"));
    // Topmost first, phantoms included, and the widget being searched is not part of its own
    // result.
    EXPECT_EQ(ids("p:recursiveGetChildrenByPos({x=20, y=20})"), "phantom,below");
    EXPECT_EQ(ids("p:recursiveGetChildrenByPos({x=65, y=65})"), "inner");

    // A clipping widget hides what lies outside its padding rectangle.
    widget("below")->setProp(PropClipping, true);
    EXPECT_TRUE(evalBool("p:recursiveGetChildByPos({x=65, y=65}, false) == nil"));
    // p covers 0 to 99, so x=100 is one past its right edge.
    EXPECT_TRUE(evalBool("below:isClipping() and p:getChildByPos({x=100, y=5}) == nil"));
}

TEST_F(WidgetQueriesTest, MarginPositionsCountTheChildsMargins)
{
    run("p = make('p') a = make('a', p)");
    place("p", 0, 0, 99, 99);
    place("a", 10, 10, 20, 20);
    // No margins are set, so the margin rectangle equals the widget's own, which ends at 20
    // inclusive, and x=21 already misses.
    EXPECT_EQ(ids("p:recursiveGetChildrenByMarginPos({x=21, y=15})"), "");
    EXPECT_TRUE(evalBool("a:containsPoint({x=20, y=20}) and not a:containsPoint({x=21, y=20})"));
    EXPECT_TRUE(evalBool("a:containsMarginPoint({x=10, y=10}) and a:containsPaddingPoint({x=10, y=10})"));
}

TEST_F(WidgetQueriesTest, NearestChildPrefersTheEarlierOnEqualDistance)
{
    run("p = make('p') left = make('left', p) right = make('right', p) hidden = make('hidden', p)");
    place("left", 0, 0, 10, 10);   // centre (5, 5)
    place("right", 20, 0, 30, 10); // centre (25, 5)
    place("hidden", 14, 4, 16, 6); // centre (15, 5), not visible
    widget("hidden")->setProp(PropVisible, false);
    // Both visible centres are 10 away, so the earlier child wins. The hidden one has its centre
    // exactly on the point but is not considered.
    EXPECT_TRUE(evalBool("p:getNearestChild({x=15, y=5}) == left"));
    // One step to the right breaks the tie: 11 to the left centre, 9 to the right one.
    EXPECT_TRUE(evalBool("p:getNearestChild({x=16, y=5}) == right"));
    EXPECT_TRUE(evalBool("hidden:getNearestChild({x=0, y=0}) == nil"));
}

TEST_F(WidgetQueriesTest, IdSearchesAndNeighbours)
{
    run(R"(
        root = make('root')
        a = make('a', root) b = make('b', root)
        a1 = make('x', a) b1 = make('b1', b) deep = make('x', a1)
        twin = make('t', b1)
    )");
    // Two widgets share the id x, one inside the other; the search returns the outer one.
    EXPECT_TRUE(evalBool("root:recursiveGetChildById('x') == a1"));
    EXPECT_TRUE(evalBool("root:recursiveGetChildById('t') == twin"));
    EXPECT_TRUE(evalBool("root:recursiveGetChildById('none') == nil"));
    // Children of the widget, then of each ancestor; never deeper.
    EXPECT_TRUE(evalBool("twin:backwardsGetWidgetById('a') == a and twin:backwardsGetWidgetById('x') == nil"));
    EXPECT_TRUE(evalBool("deep:getRootParent() == root and root:getRootParent() == root"));
    // Children come before their parent, so the first x is deep and the second is a1. The root
    // itself is not listed.
    EXPECT_EQ(ids("root:recursiveGetChildren()"), "x,x,a,t,b1,b");

    EXPECT_TRUE(evalBool("root:getChildAfter(a) == b and root:getChildBefore(a) == nil"));
    EXPECT_TRUE(evalBool("root:getChildAfter(b) == nil and root:getChildAfter(nil) == nil"));
    EXPECT_TRUE(evalBool("a:getNextWidget() == b and b:getPrevWidget() == a and a:getPrevWidget() == nil"));
    // deep is a descendant but not a direct child, so it has no index here. Indices start at 1,
    // which makes b the second.
    EXPECT_TRUE(evalBool("root:getNextWidget() == nil and root:getChildIndex(deep) == -1"));
    EXPECT_EQ(evalInt("root:getChildIndex(b)"), 2);
    EXPECT_EQ(evalInt("root:getChildCount()"), 2);
    EXPECT_TRUE(evalBool("root:hasChildren() and not deep:hasChildren() and #deep:getChildren() == 0"));
    EXPECT_EQ(ids("root:getReverseChildren()"), "b,a");
}

TEST_F(WidgetQueriesTest, StateAndStyleSearches)
{
    run(R"(
        p = make('p')
        a = make('a', p) b = make('b', p) c = make('c', p)
        a1 = make('a1', a)
        a:focusChild(a1, 0)
        p:focusChild(a, 1)
    )");
    EXPECT_TRUE(evalBool("a1:isActive() and a:isFocused() and a:getLastFocusReason() == 1"));
    // -1 is not a state any widget can be found by: the single search gives nil and the list
    // search below gives an empty list.
    EXPECT_TRUE(evalBool("p:getChildByState(2) == a and p:getChildByState(-1) == nil"));
    // Both a and a1 are in state 1; the deeper one is returned.
    EXPECT_TRUE(evalBool("p:recursiveGetChildByState(1, false) == a1"));
    EXPECT_EQ(ids("p:recursiveGetChildrenByState(2)"), "a1,a");
    EXPECT_EQ(ids("p:recursiveGetChildrenByState(-1)"), "");
    // With false as the last argument a phantom is passed over, so the same search now falls back
    // to the parent a.
    widget("a1")->setProp(PropPhantom, true);
    EXPECT_TRUE(evalBool("p:recursiveGetChildByState(1, false) == a"));

    widget("a")->setStyleNode(CVMLNode::create("Button"));
    widget("a1")->setStyleNode(CVMLNode::create("Button"));
    widget("c")->setStyleNode(CVMLNode::create("Button"));
    // a and c both carry the style name, and the later child is returned.
    EXPECT_TRUE(evalBool("p:getChildByStyleName('Button') == c and p:getChildByStyleName('Label') == nil"));
    // Here a parent comes before its children, the reverse of the list by state above.
    EXPECT_EQ(ids("p:recursiveGetChildrenByStyleName('Button')"), "a,a1,c");

    // Focus moves by keyboard order, with and without rotation.
    run("p:focusNextChild(1) p:focusNextChild(1)");
    // Two steps from a pass through b and end at c, the last child.
    EXPECT_TRUE(evalBool("p:getFocusedChild() == c"));
    run("p:focusNextChild(1)");
    // Without the rotate argument the focus stays on the last child; the calls below pass true and
    // wrap, forwards from c to a and backwards from a to c.
    EXPECT_TRUE(evalBool("p:getFocusedChild() == c"));
    run("p:focusNextChild(1, true)");
    EXPECT_TRUE(evalBool("p:getFocusedChild() == a"));
    run("p:focusPreviousChild(1, true)");
    EXPECT_TRUE(evalBool("p:getFocusedChild() == c and not a:isFocused()"));
}

TEST_F(WidgetQueriesTest, FocusingAStrangerIsLogged)
{
    // The watch has to exist before the script runs, since it counts what is logged from then on.
    testsupport::LogWatch watch;
    run("p = make('p') stranger = make('stranger') p:focusChild(stranger, 2)");
    EXPECT_EQ(watch.count("Attempt to focus an unknown child in a UIWidget"), 1);
    // The refused call leaves p with no focused child rather than with the stranger.
    EXPECT_TRUE(evalBool("p:getFocusedChild() == nil and not p:isOnHtml()"));
}

} // namespace
