// Locking a child disables its siblings; the locked children form a stack
// whose front holds the lock.

#include <gtest/gtest.h>

#include <string>

#include "core/app/logger.h"
#include "ui/widget_lua_test.h"

namespace {

using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::evalString;

using testsupport::LogWatch;

class WidgetLockTest : public testsupport::WidgetLuaTest
{
protected:
    void SetUp() override
    {
        WidgetLuaTest::SetUp();
        run(R"(
            p = make('p')
            a = make('a', p) b = make('b', p) c = make('c', p)
            for _, w in ipairs({a, b, c}) do watch(w, 'onEnabled') end
            watch(p, 'onChildFocusChange')
        )");
    }

    // Which children have their own enabled property and which are in the
    // disabled state: "a+,b-,c-" ("+" enabled, "-" disabled, "?" when the two
    // disagree).
    static std::string enabled()
    {
        return evalString("(function() local t = {} for _, w in ipairs(p:getChildren()) do "
                          "local mark = w:isExplicitlyEnabled() and (w:isEnabled() and '+' or '?') or "
                          "(w:isDisabled() and '-' or '?') "
                          "t[#t + 1] = w:getId() .. mark end return table.concat(t, ',') end)()");
    }
};

TEST_F(WidgetLockTest, LockSequenceHandsTheLockBack)
{
    run("a:setEnabled(false)");
    EXPECT_EQ(takeEvents(), "a:onEnabled(false)");

    run("p:lockChild(b)");
    EXPECT_EQ(enabled(), "a-,b+,c-");
    EXPECT_EQ(takeEvents(), "c:onEnabled(false) p:onChildFocusChange(b,nil,2)");

    run("c:lock()");
    EXPECT_EQ(enabled(), "a-,b-,c+");
    EXPECT_EQ(takeEvents(), "b:onEnabled(false) c:onEnabled(true) p:onChildFocusChange(c,b,2)");

    run("p:unlockChild(c)");
    EXPECT_EQ(enabled(), "a-,b+,c-");
    EXPECT_EQ(takeEvents(), "b:onEnabled(true) c:onEnabled(false) p:onChildFocusChange(b,c,2)");
    EXPECT_TRUE(evalBool("p:isChildLocked(b) and not p:isChildLocked(c) and b:isFocused()"));

    // The last unlock enables every child, also one disabled before the lock.
    run("b:unlock()");
    EXPECT_EQ(enabled(), "a+,b+,c+");
    EXPECT_EQ(takeEvents(), "a:onEnabled(true) c:onEnabled(true)");
    EXPECT_TRUE(evalBool("p:getFocusedChild() == b"));
}

TEST_F(WidgetLockTest, LockingTheHolderAgainKeepsOneEntry)
{
    run("p:lockChild(b) p:lockChild(b) takeEvents() p:unlockChild(b)");
    EXPECT_EQ(enabled(), "a+,b+,c+");
    EXPECT_FALSE(evalBool("p:isChildLocked(b)"));
}

TEST_F(WidgetLockTest, LockedChildThatIsNotFocusableTakesNoFocus)
{
    widget("b")->setProp(PropFocusable, false);
    run("p:lockChild(b)");
    EXPECT_EQ(takeEvents(), "a:onEnabled(false) c:onEnabled(false)");
    EXPECT_TRUE(evalBool("p:getFocusedChild() == nil"));
}

TEST_F(WidgetLockTest, MisuseChangesNothing)
{
    LogWatch watch;
    run(R"(
        stranger = make('stranger')
        p:lockChild(stranger)
        p:unlockChild(stranger)
        p:lockChild(nil)
        p:unlockChild(a)
        stranger:lock()
    )");
    EXPECT_EQ(watch.count("cannot find child"), 2);
    EXPECT_EQ(enabled(), "a+,b+,c+");
    EXPECT_EQ(takeEvents(), "");

    run("p:destroy()");
    run("p:lockChild(a)");
    EXPECT_FALSE(evalBool("p:isChildLocked(a)"));
}

// A handler that takes a sibling away in the middle of the lock.
TEST_F(WidgetLockTest, HandlersMayChangeTheChildrenMeanwhile)
{
    run(R"(
        a.onEnabled = function(self, enabled) if not enabled then p:removeChild(c) end end
        p:lockChild(b)
    )");
    EXPECT_EQ(evalString("ids(p:getChildren())"), "a,b");
    EXPECT_TRUE(evalBool("p:isChildLocked(b) and c:getParent() == nil"));
    // Taken away before its turn, it is no sibling and stays enabled.
    EXPECT_TRUE(evalBool("c:isExplicitlyEnabled() and c:isEnabled()"));
}

} // namespace
