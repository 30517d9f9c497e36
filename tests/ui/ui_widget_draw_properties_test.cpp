// The drawing properties as scripts set and read them: the background rect's
// offset and size forms, the border's all-sides and one-side forms, the
// bounds of opacity and draw orders, and what each setter leaves in place.

#include <gtest/gtest.h>

#include <string>

#include "core/test_support.h"
#include "ui/widget_lua_test.h"

namespace {

using testsupport::evalString;

// Runs Lua setters on a widget and compares what the getters then give, mostly from a table whose
// rows hold a script, an expression to read and the text expected. The fixture defines hex and a
// first w; the table test makes a new w for each row, while the draw order test uses the first.
// The last test watches a child's rect to see whether a border setter updates the parent's layout.
class WidgetDrawPropertiesTest : public testsupport::WidgetLuaTest
{
protected:
    void SetUp() override
    {
        WidgetLuaTest::SetUp();
        // hex writes red, green, blue and alpha as two digits each, so a colour given without
        // alpha reads back with ff at the end.
        run("w = make('w') function hex(c) return string.format('#%02x%02x%02x%02x', c.r, c.g, c.b, c.a) end");
    }
};

struct PropertyCase
{
    const char* name;
    const char* lua;  // run on a fresh widget "w"
    const char* read; // a Lua expression giving text
    const char* expected;
};

// The one-edge setters keep the opposite edge: with x 2 and width 10 the right edge is 12, so
// offset 7 leaves width 5; with y 3 and height 10 the bottom is 13, so offset 8 leaves height 5.
// Border widths are read in the order top, right, bottom, left, hence 3331. The 0/0 row needs
// care, because NaN fails every ordered comparison and could slip through a simple range check; it
// must give 0.
const PropertyCase kProperties[] = {
    {"background rect starts invalid", "", "rectText(w:getBackgroundRect())", "0 0 0 0"},
    {"offset x moves only the left edge",
     "w:setBackgroundRect({x=2, y=3, width=10, height=10}) w:setBackgroundOffsetX(7)",
     "rectText(w:getBackgroundRect())", "7 3 5 10"},
    {"offset y moves only the top edge",
     "w:setBackgroundRect({x=2, y=3, width=10, height=10}) w:setBackgroundOffsetY(8)",
     "rectText(w:getBackgroundRect())", "2 8 10 5"},
    {"offset keeps the size",
     "w:setBackgroundRect({x=2, y=3, width=10, height=10}) w:setBackgroundOffset({x=20, y=30})",
     "rectText(w:getBackgroundRect())", "20 30 10 10"},
    {"width and height from the offset", "w:setBackgroundOffsetX(4) w:setBackgroundWidth(6) w:setBackgroundHeight(2)",
     "w:getBackgroundOffsetX() .. ' ' .. w:getBackgroundWidth() .. ' ' .. w:getBackgroundHeight()", "4 6 2"},
    {"size at once", "w:setBackgroundOffset({x=1, y=1}) w:setBackgroundSize({width=5, height=7})",
     "w:getBackgroundSize().width .. ' ' .. w:getBackgroundSize().height", "5 7"},
    {"border width sets every side", "w:setBorderWidth(3) w:setBorderWidthLeft(1)",
     "w:getBorderTopWidth() .. w:getBorderRightWidth() .. w:getBorderBottomWidth() .. w:getBorderLeftWidth()", "3331"},
    {"border colour sets every side", "w:setBorderColor('#ff0000') w:setBorderColorBottom('#00ff00')",
     "hex(w:getBorderTopColor()) .. hex(w:getBorderRightColor()) .. "
     "hex(w:getBorderBottomColor()) .. hex(w:getBorderLeftColor())",
     "#ff0000ff#ff0000ff#00ff00ff#ff0000ff"},
    {"border colours start black", "", "hex(w:getBorderTopColor()) .. hex(w:getBorderLeftColor())",
     "#000000ff#000000ff"},
    {"one side each",
     "w:setBorderWidthTop(1) w:setBorderWidthRight(2) w:setBorderWidthBottom(3) w:setBorderWidthLeft(4) "
     "w:setBorderColorTop('#010101') w:setBorderColorRight('#020202') w:setBorderColorBottom('#030303') "
     "w:setBorderColorLeft('#040404')",
     "w:getBorderTopWidth() .. w:getBorderRightWidth() .. w:getBorderBottomWidth() .. w:getBorderLeftWidth() .. "
     "hex(w:getBorderTopColor()) .. hex(w:getBorderRightColor()) .. hex(w:getBorderBottomColor()) .. "
     "hex(w:getBorderLeftColor())",
     "1234#010101ff#020202ff#030303ff#040404ff"},
    {"offset getters", "w:setBackgroundOffset({x=6, y=9})",
     "w:getBackgroundOffsetY() .. ' ' .. w:getBackgroundOffset().x .. ' ' .. w:getBackgroundOffset().y", "9 6 9"},
    {"opacity below 0", "w:setOpacity(-2)", "tostring(w:getOpacity())", "0"},
    {"opacity above 1", "w:setOpacity(1.5)", "tostring(w:getOpacity())", "1"},
    {"opacity not a number", "w:setOpacity(0/0)", "tostring(w:getOpacity())", "0"},
    {"rotate is setRotation", "w:setRotation(30) w:rotate(45)", "tostring(w:getRotation())", "45"},
    {"colour and background colour", "w:setColor('#102030') w:setBackgroundColor('#40506070')",
     "hex(w:getColor()) .. hex(w:getBackgroundColor())", "#102030ff#40506070"},
    {"clipping", "w:setClipping(true)", "tostring(w:isClipping())", "true"},
    {"no shader", "w:setShader('')", "tostring(w:hasShader())", "false"},
};

TEST_F(WidgetDrawPropertiesTest, ScriptsSetAndReadTheDrawingProperties)
{
    for (const auto& c : kProperties) {
        SCOPED_TRACE(c.name);
        // A new w for each row keeps one row's values out of the next, and an empty script leaves
        // the defaults to be read.
        run("w = make('w') " + std::string(c.lua));
        EXPECT_EQ(evalString(c.read), c.expected);
    }
}

TEST_F(WidgetDrawPropertiesTest, DrawOrdersAboveTheLastListStoreTheLast)
{
    // The last order is 4, so 9 and 255 are stored as 4, while 2 and 4 stay as given.
    run("w:setBackgroundDrawOrder(9) w:setImageDrawOrder(2) w:setIconDrawOrder(255) w:setBorderDrawOrder(4)");
    const auto w = widget("w");
    EXPECT_EQ(w->getBackgroundDrawOrder(), 4);
    EXPECT_EQ(w->getImageDrawOrder(), 2);
    EXPECT_EQ(w->getIconDrawOrder(), 4);
    EXPECT_EQ(w->getBorderDrawOrder(), 4);
}

// The child is moved off its anchors by hand, and going back to the parent's full rect is the sign
// that a layout update ran.
TEST_F(WidgetDrawPropertiesTest, AllSidesBorderSettersUpdateTheLayoutOneSideSettersDoNot)
{
    // A child anchored to its parent is placed again by the parent's layout
    // update, which moves it back where its anchors say.
    run("p = make('p') p:resize(100, 100) c = make('c', p) c:fill('parent') c:setRect({x=5, y=5, width=10, "
        "height=10})");
    const auto place = [] { return evalString("rectText(c:getRect())"); };
    // An ASSERT, since the later checks mean nothing unless the child starts away from its
    // anchored place.
    ASSERT_EQ(place(), "5 5 10 10");
    run("p:setBorderWidthTop(3) p:setBorderColorTop('red')");
    EXPECT_EQ(place(), "5 5 10 10");
    run("p:setBorderWidth(3)");
    g_dispatcher.poll();
    EXPECT_EQ(place(), "0 0 100 100");
    // The child fills the parent again by now, so it is moved away once more to make a second
    // update visible.
    run("c:setRect({x=5, y=5, width=10, height=10}) p:setBorderColor('red')");
    g_dispatcher.poll();
    EXPECT_EQ(place(), "0 0 100 100");
}

} // namespace
