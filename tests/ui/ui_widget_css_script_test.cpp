// The CSS box values that scripts set on a widget, on plain widgets and in
// HTML mode, and the HTML names whose work waits for the HTML layer: those
// raise an error that says so.

#include <gtest/gtest.h>

#include <string>

#include "ui/widget_css_test.h"
#include "ui/widget_lua_test.h"

namespace {

using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::evalString;
using testsupport::text;

// Drives widgets through Lua snippets and compares what scripts read back with what the C++
// getters hold. The widgets are plain until putOnHtml gives them an HTML node; from then on pixel
// lengths include the paddings, and setters leave tasks that the script's poll() runs. The editing
// calls are tried on a widget that was not built from HTML, where they return nil or 0 and raise
// no error.
class WidgetCssScriptTest : public testsupport::WidgetLuaTest
{
};

TEST_F(WidgetCssScriptTest, AConditionHidesTheWidgetAndGivesItsDisplayBack)
{
    run("w = make('w') w:setDisplay(3)");
    // The number is read back from the widget, so the later checks compare with the display it
    // really stored.
    const int inlineBlock = evalInt("w:getDisplay()");
    run("w:setConditionIf(false)");
    EXPECT_EQ(evalInt("w:getDisplay()"), 0);
    EXPECT_FALSE(evalBool("w:isVisible()"));
    run("w:setConditionIf(true)");
    EXPECT_EQ(evalInt("w:getDisplay()"), inlineBlock);
    EXPECT_TRUE(evalBool("w:isVisible()"));

    // A second false keeps the display the first one saved.
    run("w:setConditionIf(false) w:setConditionIf(false) w:setConditionIf(true)");
    EXPECT_EQ(evalInt("w:getDisplay()"), inlineBlock);
    EXPECT_TRUE(evalBool("w:isVisible()"));
}

TEST_F(WidgetCssScriptTest, OverflowIsSetAsAWordAndReadAsItsNumber)
{
    run("w = make('w')");
    EXPECT_EQ(evalInt("w:getOverflow()"), 1); // hidden until set
    const std::pair<const char*, int> kCases[] = {
        {"visible", 0}, {"hidden", 1}, {"auto", 3}, {"CLIP", 4}, {"bogus", 0}};
    // One widget takes the words in turn, so auto after hidden and bogus after CLIP must also
    // switch the clipping off. Letter case does not matter, and an unknown word counts as visible.
    for (const auto& [word, number] : kCases) {
        run(std::string("w:setOverflow('") + word + "')");
        EXPECT_EQ(evalInt("w:getOverflow()"), number) << word;
        EXPECT_EQ(evalBool("w:isClipping()"), number == 1 || number == 4) << word;
    }
}

TEST_F(WidgetCssScriptTest, LengthsFromScriptsAreCssLengths)
{
    run("p = make('p') w = make('w', p) w:resize(10, 20) w:setPaddingLeft(3) w:setPaddingRight(2)");
    const UIWidgetPtr w = widget("w");
    run("w:setWidth(120)");
    EXPECT_EQ(text(w->getCssWidth()), "px 120 120") << "a plain widget takes no paddings";
    EXPECT_EQ(evalInt("w:getWidth()"), 120);

    const auto node = testsupport::putOnHtml(*w);
    // The same call as before now adds the paddings: 120 + 3 + 2 = 125.
    run("w:setWidth(120)");
    EXPECT_EQ(evalInt("w:getWidth()"), 125);
    EXPECT_EQ(text(w->getCssWidth()), "px 125 120");
    run("w:setWidth(' 50% ') w:setHeight('AUTO')");
    EXPECT_EQ(text(w->getCssWidth()), "percent 50 -1") << "inline: no size pass resolves it";
    EXPECT_EQ(text(w->getCssHeight()), "fit-content 0 -1 stale");
    EXPECT_EQ(evalInt("w:getWidth()"), 125);
    // The node keeps the text trimmed and lower-cased, so its height reads auto although the
    // widget's own height became fit-content.
    EXPECT_EQ(node->kept["styles"]["width"], "50%");
    EXPECT_EQ(node->kept["styles"]["height"], "auto");
    EXPECT_TRUE(w->hasProp(PropHtmlUpdateSize));
    run("poll()");
    EXPECT_EQ(w->getHtmlTaskCalls().sizeUpdates, 1);
}

TEST_F(WidgetCssScriptTest, OffsetsAndPlacementScheduleTheHtmlLayout)
{
    run("p = make('p') w = make('w', p) w:setTop(4) w:setBottom(-2) w:setRight(0) w:setLeft(30)");
    const UIWidgetPtr w = widget("w");
    EXPECT_EQ(text(w->getOffset("top")), "px 4 -1");
    EXPECT_EQ(text(w->getOffset("bottom")), "px -2 -1");
    EXPECT_EQ(text(w->getOffset("right")), "px 0 -1");
    EXPECT_EQ(text(w->getOffset("left")), "px 30 -1");
    EXPECT_FALSE(w->hasProp(PropHtmlUpdateSize | PropHtmlApplyAnchorAlignment)) << "a plain widget only stores";

    testsupport::putOnHtml(*w);
    w->setHtmlId("html-7");
    // Both calls ask for the anchor alignment, and setTop for the size pass too, yet the poll
    // below runs each task once.
    run("w:setPlacement('bottom-right') w:setTop(5)");
    EXPECT_EQ(w->getPlacement(), Fw::AlignmentFlag(Fw::AlignBottom | Fw::AlignRight));
    EXPECT_EQ(evalString("w:getHtmlId()"), "html-7");
    EXPECT_TRUE(evalBool("w:isOnHtml()"));
    run("poll()");
    EXPECT_EQ(w->getHtmlTaskCalls().sizeUpdates, 1);
    EXPECT_EQ(w->getHtmlTaskCalls().anchorAlignments, 1);
}

TEST_F(WidgetCssScriptTest, EditingNamesBuildNothingOnAWidgetNotBuiltFromHtml)
{
    run("w = make('w') make('kept', w)");
    // The calls share one widget, so its single child must survive each of them, even the remove
    // call.
    const std::pair<const char*, const char*> kCalls[] = {
        {"append", "w:append('<b>x</b>') == nil"},
        {"prepend", "w:prepend('<b>x</b>') == nil"},
        {"insert", "w:insert(1, '<b>x</b>') == nil"},
        {"remove", "w:remove('*') == 0"},
    };
    for (const auto& [name, call] : kCalls) {
        EXPECT_TRUE(evalBool(call)) << name;
        EXPECT_EQ(evalInt("w:getChildCount()"), 1) << name;
    }
    // html replaces the children even where it cannot build.
    EXPECT_TRUE(evalBool("w:html('<b>x</b>') == nil"));
    // This has to come after the loop, because html takes away the child whose survival the other
    // calls are checked by.
    EXPECT_EQ(evalInt("w:getChildCount()"), 0);
    EXPECT_FALSE(evalBool("w:isOnHtml()"));
}

} // namespace
