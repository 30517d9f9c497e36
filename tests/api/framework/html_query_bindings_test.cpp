// The selector queries of UIWidget from scripts, on widgets linked to the
// nodes of a real parsed document: one widget or nil, and an array of
// widgets in the query's order that leaves out nodes without widgets.

#include <gtest/gtest.h>

#include <string>

#include "api/api_test_support.h"
#include "html/dom/html_parser.h"
#include "ui/ui_widget.h"

namespace {

using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::evalString;

class HtmlQueryBindingsTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        m_document = parseHtml("<ul><li id=a class=x></li><li id=b></li><li id=c class=x></li></ul>");
        for (const char* id : {"a", "c"}) {
            const auto widget = std::make_shared<UIWidget>();
            widget->setId(id);
            m_document->getIdIndex().at(id).lock()->setWidget(widget);
        }
        m_host = std::make_shared<UIWidget>();
        m_host->setHtmlNode(m_document);
        g_lua.pushObject(m_host);
        g_lua.setGlobal("host");
        g_lua.pushObject(std::make_shared<UIWidget>());
        g_lua.setGlobal("plain");
    }

    void TearDown() override
    {
        m_host->setHtmlNode(nullptr);
        ApiTest::TearDown();
    }

    HtmlNodePtr m_document;
    UIWidgetPtr m_host;
};

TEST_F(HtmlQueryBindingsTest, QueriesAnswerWithWidgets)
{
    run("function ids(list) local t = {} for i, w in ipairs(list) do t[i] = w:getId() end "
        "return table.concat(t, ',') end");
    EXPECT_EQ(evalString("ids(host:querySelectorAll('li'))"), "a,c") << "b has no widget";
    EXPECT_EQ(evalString("ids(host:querySelectorAll('#c, .x'))"), "c,a");
    EXPECT_EQ(evalString("host:querySelector('.x'):getId()"), "a");
    EXPECT_TRUE(evalBool("host:querySelector('#b') == nil"));
    EXPECT_TRUE(evalBool("host:querySelector('p') == nil"));
    EXPECT_EQ(evalString("type(host:querySelectorAll('p'))"), "table");
    EXPECT_EQ(evalInt("#host:querySelectorAll('p')"), 0);
    EXPECT_TRUE(evalBool("plain:querySelector('li') == nil")) << "a widget not built from HTML";
    EXPECT_EQ(evalInt("#plain:querySelectorAll('li')"), 0);
}

} // namespace
