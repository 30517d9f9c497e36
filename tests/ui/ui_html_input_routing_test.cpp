// Window input routed to widgets built from HTML: they are hovered and
// pressed along the whole path under the pointer, deepest first, and every
// entry of the pressed path is offered the click. a and b stand on HTML
// elements; c and the root are plain widgets.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ui/input_routing_test.h"
#include "ui/widget_css_test.h"

namespace {

using testsupport::evalBool;

class HtmlInputRoutingTest : public testsupport::InputRoutingTest
{
protected:
    void SetUp() override
    {
        InputRoutingTest::SetUp();
        testsupport::putOnHtml(*widget("a"));
        testsupport::putOnHtml(*widget("b"));
        run("for _, w in ipairs({a, b, c}) do watch(w, 'onHoverChange', 'onClick') end");
    }

    static bool inPath(const UIWidgetList& path, const std::string& global)
    {
        return std::find(path.begin(), path.end(), widget(global)) != path.end();
    }
};

TEST_F(HtmlInputRoutingTest, TheHoveredPathEntersDeepestFirstAndLeavesOutermostFirst)
{
    moveTo({30, 30});
    // The deepest widget hears it as a path entry and as the hovered widget.
    EXPECT_EQ(takeEvents(), "b:onHoverChange(true) a:onHoverChange(true) b:onHoverChange(true)");
    EXPECT_TRUE(evalBool("a:isHovered() and b:isHovered()"));
    EXPECT_EQ(g_ui.getHoveredWidget(), widget("b"));

    moveTo({15, 15});
    EXPECT_EQ(takeEvents(), "b:onHoverChange(false) b:onHoverChange(false) a:onHoverChange(true)");
    EXPECT_TRUE(evalBool("a:isHovered() and not b:isHovered()"));

    moveTo({30, 30});
    takeEvents();
    // Onto a plain widget: the whole path leaves, the outer entry first.
    moveTo({250, 50});
    EXPECT_EQ(takeEvents(), "a:onHoverChange(false) b:onHoverChange(false) b:onHoverChange(false) "
                            "c:onHoverChange(true)");
    EXPECT_TRUE(evalBool("not a:isHovered() and not b:isHovered() and c:isHovered()"));
    EXPECT_TRUE(g_ui.getHoveredPath().empty());

    // A disabled widget takes no input: the path passes it by, and it is
    // nobody's hovered widget.
    run("b:setEnabled(false)");
    moveTo({30, 30});
    EXPECT_EQ(takeEvents(), "a:onHoverChange(true) c:onHoverChange(false)");
    EXPECT_TRUE(evalBool("a:isHovered() and not b:isHovered()"));
    EXPECT_EQ(g_ui.getHoveredWidget(), nullptr);

    // A disabled widget that grabbed the pointer still receives it: the path
    // holds it and its child, neither hovered.
    run("b:setEnabled(true)");
    moveTo({250, 50});
    run("a:grabMouse() a:setEnabled(false)");
    takeEvents();
    moveTo({30, 30});
    EXPECT_TRUE(inPath(g_ui.getHoveredPath(), "a") && inPath(g_ui.getHoveredPath(), "b"));
    EXPECT_EQ(takeEvents(), "c:onHoverChange(false)");
    EXPECT_TRUE(evalBool("not a:isHovered() and not b:isHovered()"));
    run("a:ungrabMouse()");
}

TEST_F(HtmlInputRoutingTest, EveryOldPressedEntryInsideTheReleasePointIsOfferedTheClick)
{
    moveTo({30, 30});
    run("answer(b, 'onClick', true)");
    press({30, 30});
    EXPECT_TRUE(evalBool("a:isPressed() and b:isPressed() and g_ui.getPressedWidget() == b"));
    takeEvents();
    release({30, 30});
    // Outermost first, and b's answer stops nothing.
    EXPECT_EQ(takeEvents(), "a:onClick(30 30) b:onClick(30 30)");
    EXPECT_TRUE(evalBool("not a:isPressed() and not b:isPressed() and g_ui.getPressedWidget() == nil"));

    // Released inside a only; an entry disabled since the press hears nothing.
    press({30, 30});
    release({15, 15});
    press({30, 30});
    run("a:setEnabled(false)");
    release({30, 30});
    EXPECT_EQ(takeEvents(), "a:onClick(15 15)");
    run("a:setEnabled(true)");

    // The release form follows the pressed widget, not what lies under the
    // pointer: released over the plain c, the whole path lets go.
    press({30, 30});
    moveTo({250, 50});
    release({250, 50});
    EXPECT_TRUE(evalBool("not a:isPressed() and not b:isPressed()"));
    EXPECT_TRUE(g_ui.getPressedPath().empty());
}

TEST_F(HtmlInputRoutingTest, ADestroyedWidgetLeavesBothPaths)
{
    moveTo({30, 30});
    press({30, 30});
    ASSERT_TRUE(inPath(g_ui.getHoveredPath(), "b") && inPath(g_ui.getPressedPath(), "b"));
    takeEvents();
    run("b:destroy()");
    EXPECT_FALSE(inPath(g_ui.getHoveredPath(), "b"));
    EXPECT_FALSE(inPath(g_ui.getPressedPath(), "b"));
    EXPECT_TRUE(inPath(g_ui.getPressedPath(), "a"));
    // The rest of the path is still released, and clicked.
    release({30, 30});
    EXPECT_EQ(takeEvents(), "a:onClick(30 30)");
    EXPECT_TRUE(evalBool("not a:isPressed()"));
    EXPECT_TRUE(g_ui.getPressedPath().empty());
}

} // namespace
