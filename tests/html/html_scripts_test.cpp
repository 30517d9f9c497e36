// The script side of HTML screens (data/html.lua) on documents that g_html
// builds with the bundled styles: texts, conditions and lists follow the
// controller a module registers, outside text stays text, and the markup's
// event attributes, check boxes, radio groups and selects call the
// controller's functions by name.

#include <gtest/gtest.h>

#include <string>

#include "api/api_test_support.h"
#include "core/app/event_dispatcher.h"
#include "core/test_support.h"
#include "html/document/html_manager.h"
#include "ui/ui_manager.h"

namespace {

const std::string kBundled = std::string(CORVANTH_SOURCE_DIR) + "/data";

// find(id): the widget of the element of that id; texts(w): its children's
// texts, joined by "|".
constexpr const char* kScreenLua = R"lua(
assert(g_ui.importStyle("/styles/widgets"))
assert(g_ui.importStyle("/styles/html"))
dofile("/html.lua")
screen = g_ui.createWidget("UIWidget", g_ui.getRootWidget())
function find(id) return screen:recursiveGetChildById(id) end
function texts(widget)
  local parts = {}
  for i, child in ipairs(widget:getChildren()) do parts[i] = child:getText() end
  return table.concat(parts, "|")
end
)lua";

class HtmlScriptsTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        ASSERT_TRUE(g_resources.addSearchPath(kBundled));
        g_ui.init();
        g_html.init();
        run(kScreenLua);
    }

    void TearDown() override
    {
        g_html.terminate();
        g_ui.terminate();
        g_dispatcher.poll();
        g_ui.clearStyles();
        g_resources.removeSearchPath(kBundled);
        ApiTest::TearDown();
    }

    // Writes the module's page and loads it under the screen widget with
    // the controller given as Lua table text.
    void load(const std::string& html, const std::string& controller)
    {
        testsupport::writeFileMakingParents(m_workDir / "modules" / "m" / "page.html", html);
        run("controller = " + controller +
            "\nHtml.register('m', controller)\nid = Html.load('m', 'page.html', screen)");
        ASSERT_NE(eval<int>("id"), 0);
    }
};

TEST_F(HtmlScriptsTest, TextsConditionsAndListsFollowTheController)
{
    load(R"(<html><div id="top">
  <p id="greeting">Hello {{ name }}, {{ count }} new &amp; {{ box.size }}</p>
  <span id="shown" *if="visible">here</span><span id="gone" *if="!visible">there</span>
  <div id="list"><span *for="item in items" class="entry">{{ item.label }}</span><span id="last">end</span></div>
  <label id="mixed"><input type="checkbox"> and {{ name }}</label>
</div></html>)",
         "{name = 'Ann', count = function(self) return #self.items end, visible = true, box = {size = 'big'},"
         " items = {{label = 'a'}, {label = 'b'}}}");
    EXPECT_EQ(eval<std::string>("find('greeting'):getText()"), "Hello Ann, 2 new & big");
    EXPECT_EQ(eval<int>("find('greeting'):getChildCount()"), 0) << "the element shows its text itself";
    EXPECT_TRUE(eval<bool>("find('shown'):isExplicitlyVisible() and not find('gone'):isExplicitlyVisible()"));
    EXPECT_EQ(eval<std::string>("texts(find('list'))"), "a|b|end") << "the copies stand where the template was";
    EXPECT_EQ(eval<std::string>("texts(find('mixed'))"), "| and |Ann");

    run("controller.name = 'Bo' controller.visible = false Html.refresh('m')");
    EXPECT_EQ(eval<std::string>("find('greeting'):getText()"), "Hello Bo, 2 new & big");
    EXPECT_TRUE(eval<bool>("not find('shown'):isExplicitlyVisible() and find('gone'):isExplicitlyVisible()"));
    EXPECT_EQ(eval<std::string>("texts(find('mixed'))"), "| and |Bo");

    // Outside text goes in escaped and stays text: no element, no field.
    const std::string outside = R"(<b id="bold">{{ name }}</b> & 'x' "y")";
    run("g_html.createWidgetFromHTML('<p id=\"outside\">' .. escapeHtml([[" + outside +
        "]]) .. '</p>', find('top'), id)");
    EXPECT_EQ(eval<std::string>("find('outside'):getText()"), outside);
    EXPECT_TRUE(eval<bool>("find('bold') == nil"));

    // A name that is no field path is refused, not run.
    run("controller.os = os");
    load(R"html(<html><p id="probe">{{ os.exit() }}</p><span id="cond" *if="os.exit()">x</span></html>)html",
         "controller");
    EXPECT_EQ(eval<std::string>("find('probe'):getText()"), "");
    EXPECT_FALSE(eval<bool>("find('cond'):isExplicitlyVisible()"));
}

TEST_F(HtmlScriptsTest, EventAttributesBoxesRadiosAndSelectsCallTheControllerByName)
{
    load(R"(<html><div id="top">
  <button id="go" onclick="pressed">Go</button>
  <button id="bad" onclick="os.exit">Bad</button>
  <input id="box" type="checkbox" onchange="changed">
  <input id="one" type="radio" name="pick" value="1" checked onchange="changed">
  <input id="two" type="radio" name="pick" value="2" onchange="changed">
  <select id="choice" onchange="chose"><option value="a">First</option><option value="b">Second</option></select>
</div></html>)",
         "{calls = {}, pressed = function(self, widget) table.insert(self.calls, 'pressed ' .. widget:getId()) end,"
         " changed = function(self, widget, checked) table.insert(self.calls, widget:getId() .. ' ' .. "
         "tostring(checked)) end, chose = function(self, widget, value) table.insert(self.calls, 'chose ' .. value) "
         "end}");
    run("find('go'):onClick() find('go'):onClick()");
    EXPECT_TRUE(eval<bool>("find('bad').onClick == nil"));
    run("find('box'):onClick() find('box'):onClick()");
    EXPECT_TRUE(eval<bool>("find('one'):isChecked() and not find('two'):isChecked()"));
    run("find('two'):onClick() find('two'):onClick()");
    EXPECT_TRUE(eval<bool>("find('two'):isChecked() and not find('one'):isChecked()"));
    EXPECT_EQ(eval<std::string>("find('choice'):getText()"), "First");
    EXPECT_TRUE(
        eval<bool>("HtmlComboBox.select(find('choice'), 'b') and not HtmlComboBox.select(find('choice'), 'z')"));
    EXPECT_EQ(eval<std::string>("find('choice'):getText()"), "Second");
    EXPECT_EQ(eval<std::string>("table.concat(controller.calls, ', ')"),
              "pressed go, pressed go, box true, box false, two true, chose b")
        << "a radio already checked reports nothing";

    // The select's list opens under it; a click on an option chooses it.
    run("find('choice'):onClick()");
    const std::string list = "g_ui.getRootWidget():getChildById('htmlComboBoxList')";
    ASSERT_TRUE(eval<bool>(list + " ~= nil"));
    run(list + ":getChildByIndex(1):getChildByIndex(1):onClick()");
    EXPECT_EQ(eval<std::string>("find('choice'):getText()"), "First");
    EXPECT_TRUE(eval<bool>(list + " == nil"));
    EXPECT_EQ(eval<std::string>("controller.calls[#controller.calls]"), "chose a");
}

} // namespace
