// The CSS box values that scripts set on a widget, and the HTML names whose
// work waits for the HTML layer: those raise an error that says so.

#include <gtest/gtest.h>

#include <string>

#include "ui/widget_lua_test.h"

namespace {

using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::evalString;

class WidgetCssScriptTest : public testsupport::WidgetLuaTest
{
};

TEST_F(WidgetCssScriptTest, AConditionHidesTheWidgetAndGivesItsDisplayBack)
{
    run("w = make('w') w:setDisplay(3)");
    const int block = evalInt("w:getDisplay()");
    run("w:setConditionIf(false)");
    EXPECT_EQ(evalInt("w:getDisplay()"), 0);
    EXPECT_FALSE(evalBool("w:isVisible()"));
    run("w:setConditionIf(true)");
    EXPECT_EQ(evalInt("w:getDisplay()"), block);
    EXPECT_TRUE(evalBool("w:isVisible()"));

    // A second false remembers "none", so a later true leaves it hidden.
    run("w:setConditionIf(false) w:setConditionIf(false) w:setConditionIf(true)");
    EXPECT_EQ(evalInt("w:getDisplay()"), 0);
}

TEST_F(WidgetCssScriptTest, OverflowIsSetAsAWordAndReadAsItsNumber)
{
    run("w = make('w')");
    EXPECT_EQ(evalInt("w:getOverflow()"), 1); // hidden until set
    const std::pair<const char*, int> kCases[] = {
        {"visible", 0}, {"hidden", 1}, {"scroll", 2}, {"auto", 3}, {"clip", 4}};
    for (const auto& [word, number] : kCases) {
        run(std::string("w:setOverflow('") + word + "')");
        EXPECT_EQ(evalInt("w:getOverflow()"), number) << word;
    }
    EXPECT_EQ(evalInt("UIWidget.getOverflow(nil)"), 0);
}

TEST_F(WidgetCssScriptTest, PixelLengthsSizeTheWidgetAndOtherLengthsWaitForTheHtmlLayout)
{
    run("w = make('w') w:resize(10, 20)");
    run("w:setWidth(100)");
    EXPECT_EQ(evalInt("w:getWidth()"), 100);
    EXPECT_EQ(evalInt("w:getHeight()"), 20);
    run("w:setHeight(' 12.7PX ')");
    EXPECT_EQ(evalInt("w:getHeight()"), 13);

    for (const char* length : {"50%", "auto", "3em", "-5", "", "1e99"}) {
        run(std::string("ok, err = pcall(function() w:setWidth('") + length + "') end)");
        EXPECT_FALSE(evalBool("ok")) << length;
        EXPECT_NE(evalString("err").find("UIWidget.setWidth: the HTML layer is not available yet"), std::string::npos)
            << evalString("err");
        EXPECT_EQ(evalInt("w:getWidth()"), 100) << length;
    }
}

TEST_F(WidgetCssScriptTest, PositionOffsetsAreKeptInPixels)
{
    run("w = make('w') w:setTop(4) w:setBottom(-2) w:setRight(0) w:setLeft(30)");
    const UIWidgetPtr w = widget("w");
    EXPECT_EQ(w->getPositionValue("top"), "4px");
    EXPECT_EQ(w->getPositionValue("bottom"), "-2px");
    EXPECT_EQ(w->getPositionValue("right"), "0px");
    EXPECT_EQ(w->getPositionValue("left"), "30px");
}

TEST_F(WidgetCssScriptTest, HtmlNamesRaiseAnErrorNamingTheMissingLayer)
{
    run("w = make('w')");
    const std::pair<const char*, const char*> kCalls[] = {
        {"append", "w:append('<b>x</b>')"},
        {"prepend", "w:prepend('<b>x</b>')"},
        {"insert", "w:insert(1, '<b>x</b>')"},
        {"html", "w:html('<b>x</b>')"},
        {"remove", "w:remove('b')"},
        {"getHtmlId", "w:getHtmlId()"},
        {"setPlacement", "w:setPlacement('top-left')"},
    };
    for (const auto& [name, call] : kCalls) {
        run(std::string("ok, err = pcall(function() return ") + call + " end)");
        EXPECT_FALSE(evalBool("ok")) << name;
        EXPECT_NE(evalString("err").find(std::string("UIWidget.") + name + ": the HTML layer is not available yet"),
                  std::string::npos)
            << evalString("err");
    }
    EXPECT_FALSE(evalBool("w:isOnHtml()"));
    EXPECT_EQ(evalInt("w:getChildCount()"), 0);
}

} // namespace
