// Adding, inserting, removing, moving and reordering children, with the
// 1-based index rules, the parent's Lua fields and the log of misuse.

#include <gtest/gtest.h>

#include <string>

#include "core/app/logger.h"
#include "ui/widget_lua_test.h"

namespace {

using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::evalString;

using testsupport::LogWatch;

// Runs Lua scripts that rearrange the children of a widget p and checks the result through Lua
// expressions. Each test starts from the p of SetUp with children a, b and c, held as Lua globals,
// so the snippets within a test build on one another. Order checks go through numbered(), which
// reads position and stored index together, so a correct order with stale indexes still fails.
// Misuse is checked by counting messages in a LogWatch created before the calls. After a reorder
// the index states wait for a dispatcher pass, so that test polls.
class WidgetTreeTest : public testsupport::WidgetLuaTest
{
protected:
    void SetUp() override
    {
        // Must run first: it binds UIWidget and defines the Lua make() that the next script calls.
        WidgetLuaTest::SetUp();
        run("p = make('p') a = make('a', p) b = make('b', p) c = make('c', p)");
    }

    // The children's ids with their child indexes: "a1,b2,c3".
    static std::string numbered(const std::string& parent = "p")
    {
        // The parent text is pasted in as Lua source, so it must be an expression that yields a
        // widget. The order comes from getChildren() and the number from getChildIndex(); if they
        // disagreed, the result would read like "a1,c3,b2".
        return evalString("(function() local t = {} for _, w in ipairs(" + parent +
                          ":getChildren()) do t[#t + 1] = w:getId() .. w:getChildIndex() end "
                          "return table.concat(t, ',') end)()");
    }
};

TEST_F(WidgetTreeTest, InsertionIndexRule)
{
    // A positive index is the final position of x. Zero and negative ones count back from the end:
    // with three children, index i lands at 3 + i + 1, so 0 gives 4, -1 gives 3 and -3 gives 1.
    // Values out of range are clamped: 10 appends and -10 goes to the front.
    const struct
    {
        int index;
        std::string order;
    } cases[] = {
        {0, "a1,b2,c3,x4"}, {-1, "a1,b2,x3,c4"}, {10, "a1,b2,c3,x4"}, {-10, "x1,a2,b3,c4"},
        {1, "x1,a2,b3,c4"}, {3, "a1,b2,x3,c4"},  {-2, "a1,x2,b3,c4"}, {-3, "x1,a2,b3,c4"},
    };
    for (const auto& c : cases) {
        run("x = make('x') p:insertChild(" + std::to_string(c.index) + ", x)");
        EXPECT_EQ(numbered(), c.order) << "index " << c.index;
        EXPECT_TRUE(evalBool("x:getParent() == p and p:getChildById('x') == x")) << "index " << c.index;
        run("p:removeChild(x)");
        // The next case needs the three original children again, with c renumbered from 4 back to
        // 3.
        EXPECT_EQ(numbered(), "a1,b2,c3");
    }
}

TEST_F(WidgetTreeTest, LookupIndexRule)
{
    // Lookup does not clamp as insertion does: 0, 4 and -4 find nothing. Negative indexes count
    // from the end, -1 being c and -3 being a.
    const struct
    {
        int index;
        std::string found;
    } cases[] = {{1, "a"}, {3, "c"}, {4, "nil"}, {0, "nil"}, {-1, "c"}, {-3, "a"}, {-4, "nil"}};
    for (const auto& c : cases) {
        EXPECT_EQ(evalString("(function() local w = p:getChildByIndex(" + std::to_string(c.index) +
                             ") return w and w:getId() or 'nil' end)()"),
                  c.found)
            << "index " << c.index;
    }
    EXPECT_TRUE(evalBool("p:getFirstChild() == a and p:getLastChild() == c"));
    run("p:removeChildByIndex(0) p:removeChildByIndex(4)");
    EXPECT_EQ(numbered(), "a1,b2,c3");
    run("p:removeChildByIndex(-1)");
    EXPECT_EQ(numbered(), "a1,b2");
}

TEST_F(WidgetTreeTest, MisuseIsLoggedAndChangesNothing)
{
    // Gives the chain p, a, inner for the loop attempts, and a widget that is no child of p.
    run("other = make('other') inner = make('inner', a)");
    LogWatch watch;
    run(R"(
        p:addChild(b)
        p:insertChild(1, c)
        p:addChild(nil)
        p:insertChild(1, nil)
        p:removeChild(other)
        p:removeChild(nil)
        a:addChild(p)
        inner:insertChild(1, a)
        p:setParent(inner)
        inner:addChild(inner)
    )");
    EXPECT_EQ(numbered(), "a1,b2,c3");
    EXPECT_EQ(watch.count("attempt to add a child again into a UIWidget"), 1);
    EXPECT_EQ(watch.count("attempt to insert a child again into a UIWidget"), 1);
    EXPECT_EQ(watch.count("attempt to add a null child into a UIWidget"), 1);
    EXPECT_EQ(watch.count("attempt to insert a null child into a UIWidget"), 1);
    // One for the widget with another parent or none, one for nil: both share this message.
    EXPECT_EQ(watch.count("attempt to remove an unknown child from a UIWidget"), 2);
    // A widget never goes into its own subtree: the tree would loop.
    EXPECT_EQ(watch.count("a UIWidget into its own subtree"), 4);
    // A refused move must leave the old links alone, so p stays a root and inner stays under a.
    EXPECT_TRUE(evalBool("p:getParent() == nil and inner:getParent() == a and a:getChildCount() == 1"));
}

TEST_F(WidgetTreeTest, AddingFromAnotherParentRemovesItThereFirst)
{
    run(R"(
        q = make('q')
        q:addChild(b)
        watch(p, 'onChildFocusChange')
    )");
    EXPECT_EQ(numbered(), "a1,c2");
    EXPECT_EQ(numbered("q"), "b1");
    EXPECT_TRUE(evalBool("p.b == nil and p:getChildById('b') == nil and q.b == b and b:getParent() == q"));

    // The focused and locked child leaves with its lock and focus.
    run("p:lockChild(c) takeEvents() r = make('r') r:addChild(c)");
    // Locking c had disabled its sibling a; taking c away releases the lock and enables a again.
    EXPECT_TRUE(evalBool("p:getFocusedChild() ~= c and not p:isChildLocked(c) and a:isExplicitlyEnabled()"));
    EXPECT_EQ(numbered("r"), "c1");
}

TEST_F(WidgetTreeTest, OnlyAddChildGivesTheParentAFieldAndNeverOverAnother)
{
    // The string occupies q.taken before a child with that id arrives. The widget i enters through
    // insertChild, and plain never has setId called, so neither gives q a field.
    run(R"(
        q = make('q')
        q.taken = 'script value'
        t = make('taken', q)
        i = UIWidget.create() i:setId('inserted') q:insertChild(1, i)
        plain = UIWidget.create() q:addChild(plain)
    )");
    EXPECT_EQ(evalString("q.taken"), "script value");
    EXPECT_TRUE(evalBool("q.inserted == nil and q:getChildById('inserted') == i"));
    EXPECT_TRUE(evalBool("q[plain:getId()] == nil"));
    // Removal clears the field whatever it holds.
    run("q:removeChild(t)");
    EXPECT_TRUE(evalBool("q.taken == nil"));
}

TEST_F(WidgetTreeTest, MoveChildToIndex)
{
    LogWatch watch;
    // Moving b to its own place 2 is silent. Unlike insertChild, 0 and 4 are refused and logged,
    // not clamped to the range 1 to 3.
    run("p:moveChildToIndex(b, 2) p:moveChildToIndex(b, 0) p:moveChildToIndex(b, 4)");
    EXPECT_EQ(numbered(), "a1,b2,c3");
    EXPECT_EQ(watch.count("moving b to index 0 on p"), 1);
    EXPECT_EQ(watch.count("moving b to index 4 on p"), 1);
    run("stranger = make('stranger') p:moveChildToIndex(stranger, 1)");
    EXPECT_EQ(watch.count("cannot find child"), 1);

    run("p:moveChildToIndex(c, 1)");
    EXPECT_EQ(numbered(), "c1,a2,b3");
    run("p:moveChildToIndex(c, 3)");
    EXPECT_EQ(numbered(), "a1,b2,c3");
}

TEST_F(WidgetTreeTest, ReorderTakesOnlyANewOrderOfTheSameChildren)
{
    LogWatch watch;
    run("stranger = make('stranger')");
    // Comparing lengths is not enough: {a, a, b} and {a, b, stranger} have three entries too, but
    // one repeats a child and the other brings in a foreign one.
    const char* refused[] = {"{a, b}", "{a, b, c, stranger}", "{a, a, b}", "{a, b, stranger}", "{}"};
    for (const char* list : refused)
        run(std::string("p:reorderChildren(") + list + ")");
    EXPECT_EQ(watch.count("Invalid parameter for reorderChildren"), 5);
    EXPECT_EQ(numbered(), "a1,b2,c3");

    run("p:reorderChildren(p:getReverseChildren())");
    EXPECT_EQ(numbered(), "c1,b2,a3");
    EXPECT_EQ(evalInt("p:getChildIndex(a)"), 3);
}

TEST_F(WidgetTreeTest, RaiseAndLower)
{
    run("p:raiseChild(a)");
    EXPECT_EQ(numbered(), "b1,c2,a3");
    // Raising moves a child to the end of the list, so a, already last, stays put before b passes
    // it.
    run("p:raiseChild(a) b:raise()");
    EXPECT_EQ(numbered(), "c1,a2,b3");
    run("p:lowerChild(c) b:lower()");
    EXPECT_EQ(numbered(), "b1,c2,a3");
    LogWatch watch;
    // The stranger has no parent, so its own raise() logs nothing and only the two calls on p
    // count.
    run("stranger = make('stranger') p:raiseChild(stranger) p:lowerChild(stranger) stranger:raise()");
    EXPECT_EQ(watch.count("cannot find child"), 2);
}

TEST_F(WidgetTreeTest, IndexStatesFollowInTheDeferredPhase)
{
    const auto states = [] {
        return evalString("(function() local t = {} for _, w in ipairs(p:getChildren()) do "
                          "t[#t + 1] = w:getId() .. (w:isFirst() and 'F' or '') .. (w:isMiddle() and 'M' or '') .. "
                          "(w:isLast() and 'L' or '') .. (w:isAlternate() and 'A' or '') end "
                          "return table.concat(t, ',') end)()");
    };
    EXPECT_EQ(states(), "aFA,bM,cLA");

    run("p:lowerChild(c)");
    // The order is new but the letters are old: c, now first, still carries the L and A of place
    // 3.
    EXPECT_EQ(states(), "cLA,aFA,bM") << "refreshed once, later";
    g_dispatcher.poll();
    // A marks the odd places, so b gains it on moving from 2 to 3 while a loses it on moving from
    // 1 to 2.
    EXPECT_EQ(states(), "cFA,aM,bLA");
    run("p:removeChild(c)");
    g_dispatcher.poll();
    EXPECT_EQ(states(), "aFA,bL");
    // Without a parent the index is -1, and the widget reads as middle, not first.
    EXPECT_TRUE(evalBool("c:isMiddle() and not c:isFirst() and c:getChildIndex() == -1"));
}

TEST_F(WidgetTreeTest, RemovingTheFocusedChildHandsFocusOnByPolicy)
{
    run("p:focusChild(c, 2) p:removeChild(c)");
    EXPECT_TRUE(evalBool("p:getFocusedChild() == b and b:isFocused() and not c:isFocused()"));

    // Policy 0 names no successor, so the focus becomes nil although a is still there.
    run("p:setAutoFocusPolicy(0) p:removeChild(b)");
    EXPECT_TRUE(evalBool("p:getFocusedChild() == nil and p:getAutoFocusPolicy() == 0"));
}

TEST_F(WidgetTreeTest, DestroyChildrenDestroysInOrderAndReenablesNobody)
{
    run(R"(
        for _, w in ipairs({a, b, c}) do
            w.onDestroy = function(self) events[#events + 1] = self:getId() end
        end
        p:lockChild(b)
        p:destroyChildren()
    )");
    EXPECT_EQ(takeEvents(), "a b c");
    EXPECT_TRUE(evalBool("p:getChildCount() == 0 and not p:isChildLocked(b) and p:getFocusedChild() == nil"));
    // The Lua globals still hold the destroyed widgets, which is why a can be asked for its index
    // and parent.
    EXPECT_TRUE(evalBool("p.a == nil and a:getChildIndex() == -1 and a:getParent() == nil"));
}

TEST_F(WidgetTreeTest, RemoveChildrenDetachesEveryChild)
{
    run("p:lockChild(b) p:removeChildren()");
    // Unlike destroyChildren, this leaves the widgets alive, merely without a parent.
    EXPECT_TRUE(evalBool("p:getChildCount() == 0 and not a:isDestroyed() and a:getParent() == nil"));
    // The lock is dropped without re-enabling the siblings.
    EXPECT_TRUE(evalBool("not a:isExplicitlyEnabled() and b:isExplicitlyEnabled()"));
}

} // namespace
