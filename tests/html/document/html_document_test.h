#pragma once

// What the document tests share: a real Lua state whose HTML hooks record
// their calls, the real widget manager with the few styles the tag table
// asks for, g_html installed, and the module "mod" in a temporary work
// directory.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "api/bindings.h"
#include "core/app/event_dispatcher.h"
#include "html/document/html_manager.h"
#include "html/dom/html_node.h"
#include "script/lua_test_support.h"
#include "ui/ui_html_documents.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace testsupport {

// calls: one line per hook call, "<hook> <arguments described>".
// callsOf(name): the lines of one hook, joined by newlines.
// UIRadioGroup.create makes numbered groups whose addWidget is recorded
// with the group's number and the button's element id.
constexpr std::string_view kHtmlHooksLua = R"lua(
calls = {}
local function note(name, ...)
    local parts = {name}
    for i = 1, select('#', ...) do parts[#parts + 1] = describe((select(i, ...))) end
    calls[#calls + 1] = table.concat(parts, ' ')
end
function callsOf(name)
    local lines = {}
    for _, line in ipairs(calls) do
        if line:sub(1, #name + 1) == name .. ' ' or line == name then lines[#lines + 1] = line end
    end
    return table.concat(lines, '\n')
end
for _, name in ipairs({'__scriptHtml', '__childFor', '__applyOrBindHtmlAttribute', '__onHtmlProcessFinished',
                       'onCreateByHTML', 'addOptionFromHtml'}) do
    UIWidget[name] = function(self, ...) note(name, ...) end
end
UIRadioGroup = {}
groups = {}
function UIRadioGroup.create()
    local group = UIWidget.create()
    groups[#groups + 1] = group
    local number = #groups
    group.addWidget = function(self, button) note('addWidget', number, button:getStyleName()) end
    return group
end
)lua";

constexpr std::string_view kHtmlStyles = R"(UIHTML < UIWidget
HtmlCheckBox < UIWidget
HtmlComboBox < UIWidget
TextEdit < UIWidget
HorizontalSeparator < UIWidget
CheckBox < UIWidget
button < UIWidget
Wide < UIWidget
  width: 77
)";

// The widget manager with a styles file of the work directory ("/ui/html")
// imported, and g_html installed; stop takes both down as the application's
// end does.
struct HtmlScreens
{
    static void start()
    {
        g_ui.clearStyles();
        g_ui.init();
        ASSERT_TRUE(g_ui.importStyle("/ui/html"));
        g_html.init();
    }

    static void stop()
    {
        g_html.terminate();
        g_ui.terminate();
        g_dispatcher.poll();
        g_ui.clearStyles();
    }
};

class HtmlDocumentTest : public LuaFileTest
{
protected:
    void SetUp() override
    {
        LuaFileTest::SetUp();
        api::bindUIManager();
        api::bindUIWidget();
        api::bindHtmlManager();
        run(kDescribeLua);
        run(kHtmlHooksLua);
        writeScript("/ui/html.cvui", kHtmlStyles);
        HtmlScreens::start();
    }

    void TearDown() override
    {
        HtmlScreens::stop();
        LuaFileTest::TearDown();
    }

    // Loads the text as the module's file under the given parent (the root
    // widget when null).
    uint32_t load(std::string_view html, const UIWidgetPtr& parent = nullptr, const std::string& file = "page.html")
    {
        writeScript("/modules/mod/" + file, html);
        return g_html.load("mod", file, parent);
    }

    static HtmlNodePtr nodeOf(const UIWidgetPtr& widget)
    {
        return widget ? std::static_pointer_cast<HtmlNode>(widget->getHtmlNode()) : nullptr;
    }

    // The widget of the element with that id in the document.
    static UIWidgetPtr widgetById(uint32_t id, const std::string& elementId)
    {
        const DataRoot* record = g_html.getRoot(id);
        if (!record)
            return nullptr;
        const HtmlNodePtr node = record->root->querySelector("#" + elementId);
        return node ? node->getWidget() : nullptr;
    }

    static std::string callsOf(std::string_view hook)
    {
        return eval<std::string>("callsOf('" + std::string(hook) + "')");
    }

    static int rootChildCount() { return g_ui.getRootWidget()->getChildCount(); }
};

} // namespace testsupport
