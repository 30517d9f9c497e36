// Showing, hiding, enabling and focusing widgets: the states that follow
// through the subtree and where the focus goes.

#include <gtest/gtest.h>

#include <string>

#include "ui/widget_lua_test.h"

namespace {

using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::evalString;

// Checks how visibility, enabling, focus and the checked and on states change in a small widget
// tree, and in what order Lua hears of it. SetUp hooks four events on p, its children a and b, and
// a1 under a, once the tree is built. Since takeEvents() empties the record, an expected text
// covers only the steps since the last call; calling it inside a script discards the events of the
// preparation.
class WidgetVisibilityTest : public testsupport::WidgetLuaTest
{
protected:
    void SetUp() override
    {
        WidgetLuaTest::SetUp();
        run(R"(
            p = make('p')
            a = make('a', p) b = make('b', p)
            a1 = make('a1', a)
            for _, w in ipairs({p, a, b, a1}) do
                watch(w, 'onVisibilityChange', 'onEnabled', 'onFocusChange', 'onCheckChange')
            end
        )");
    }
};

TEST_F(WidgetVisibilityTest, HidingAndDisablingReachTheWholeSubtree)
{
    run("a:hide()");
    EXPECT_EQ(takeEvents(), "a1:onVisibilityChange(false) a:onVisibilityChange(false)");
    EXPECT_TRUE(evalBool("a1:isHidden() and a1:isExplicitlyVisible() and not a:isVisible()"));
    // The second hide changes nothing and raises nothing, so only the show is recorded, child
    // before parent.
    run("a:hide() a:show()");
    EXPECT_EQ(takeEvents(), "a1:onVisibilityChange(true) a:onVisibilityChange(true)");

    // Only the widget whose property changed raises "onEnabled".
    run("a:disable()");
    EXPECT_EQ(takeEvents(), "a:onEnabled(false)");
    EXPECT_TRUE(evalBool("a1:isDisabled() and a1:isExplicitlyEnabled()"));
    // b was never disabled, so enabling it raises no event.
    run("a:setDisabled(false) b:enable()");
    EXPECT_EQ(takeEvents(), "a:onEnabled(true)");
    EXPECT_TRUE(evalBool("a1:isEnabled()"));

    // Children already in the asked state are left alone.
    run("b:hide() takeEvents() p:hideChildren()");
    EXPECT_EQ(takeEvents(), "a1:onVisibilityChange(false) a:onVisibilityChange(false)");
    run("a:show() takeEvents() p:showChildren()");
    EXPECT_EQ(takeEvents(), "b:onVisibilityChange(true)");
}

TEST_F(WidgetVisibilityTest, HidingTheFocusedChildHandsTheFocusOn)
{
    run("a:focus() takeEvents() a:setVisible(false)");
    // The focus moves before the visibility events: b gains it, a loses it, and only then do a1
    // and a report being hidden.
    EXPECT_EQ(takeEvents(), "b:onFocusChange(true,2) a:onFocusChange(false,2) a1:onVisibilityChange(false) "
                            "a:onVisibilityChange(false)");
    EXPECT_TRUE(evalBool("p:getFocusedChild() == b and b:getLastFocusReason() == 2"));

    // With no other candidate the hidden child keeps the focus.
    run("a:setVisible(true) a:setFocusable(false) b:hide()");
    EXPECT_TRUE(evalBool("p:getFocusedChild() == b"));
}

TEST_F(WidgetVisibilityTest, FocusabilityMovesTheFocus)
{
    // Made focusable under a parent without a focused child: it takes the focus.
    run("a:setFocusable(false) a:setFocusable(true)");
    EXPECT_TRUE(evalBool("p:getFocusedChild() == a and a:isFocused()"));
    // Losing the focusable property while focused hands the focus to the sibling b.
    run("a:setFocusable(false)");
    EXPECT_TRUE(evalBool("p:getFocusedChild() == b and a:isFocusable() == false"));
    // Under policy 0 a child that becomes focusable again no longer takes the empty focus by
    // itself.
    run("p:setAutoFocusPolicy(0) p:focusChild(nil, 2) b:setFocusable(false) b:setFocusable(true)");
    EXPECT_TRUE(evalBool("p:getFocusedChild() == nil"));

    // focus() needs a parent and the focusable property.
    run("p:focus() a:focus()");
    EXPECT_TRUE(evalBool("p:getFocusedChild() == nil"));
    // Policy 0 does not stop an explicit focus(). Setting the reason afterwards replaces the
    // stored value and leaves the focus on b.
    run("b:focus() b:setLastFocusReason(1)");
    EXPECT_TRUE(evalBool("p:getFocusedChild() == b and b:getLastFocusReason() == 1"));
}

TEST_F(WidgetVisibilityTest, RecursiveFocusPassesOverUnfocusableAncestors)
{
    run("root = make('root') root:addChild(p)");
    widget("a")->setProp(PropFocusable, false);
    // Walks up from a1: a takes a1 as its focused child, the step from p to the unfocusable a is
    // passed over, and root still focuses p.
    widget("a1")->recursiveFocus(Fw::FocusByMouse);
    EXPECT_TRUE(evalBool("a:getFocusedChild() == a1 and root:getFocusedChild() == p"));
    EXPECT_TRUE(evalBool("a1:getLastFocusReason() == 0 and p:getLastFocusReason() == 0"));
    EXPECT_FALSE(evalBool("a1:isActive()")) << "a is not its parent's focused child";
}

TEST_F(WidgetVisibilityTest, CheckedAndOnAreSetByTheProgramOnly)
{
    // Repeating true raises no second event, and setOn raises none of the watched ones.
    run("a:setChecked(true) a:setChecked(true) a:setOn(true) a:setChecked(false)");
    EXPECT_EQ(takeEvents(), "a:onCheckChange(true) a:onCheckChange(false)");
    EXPECT_TRUE(evalBool("a:isOn() and not a:isChecked()"));
    const auto a = widget("a");
    // The result tells whether the state changed: clearing it gives true once, then false.
    // StateInvalid is refused.
    EXPECT_TRUE(a->setState(Fw::StateOn, false));
    EXPECT_FALSE(a->setState(Fw::StateOn, false));
    EXPECT_FALSE(a->setState(Fw::StateInvalid, true));
    a->updateStates();
    EXPECT_FALSE(evalBool("a:isOn()"));
    EXPECT_EQ(evalInt("p:getChildCount()"), 2);
    EXPECT_EQ(evalString("a:getId()"), "a");
}

} // namespace
