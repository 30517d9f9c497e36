// The selector queries of UIWidget from scripts, on widgets linked to the
// nodes of a real parsed document: one widget or nil, and an array of
// widgets in the query's order that leaves out nodes without widgets. And
// the editing names, which reach the installed document service.

#include <gtest/gtest.h>

#include <string>

#include "api/api_test_support.h"
#include "html/dom/html_parser.h"
#include "ui/ui_html_documents.h"
#include "ui/ui_widget.h"

namespace {

using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::evalString;

// Builds one plain child named by the text, and notes where it was asked
// to go.
class NamingDocuments final : public UIHtmlDocuments
{
public:
    UIWidgetPtr createWidgetFromHTML(std::string html, const UIWidgetPtr& parent, uint32_t) override
    {
        // Read before the child is added, since it is the place the caller asked for. The child
        // itself goes in through addChild whatever that index says, so tests check the request in
        // this string and not the resulting order.
        positions += std::to_string(parent->getChildInsertIndex()) + " ";
        auto widget = std::make_shared<UIWidget>();
        widget->setId(html);
        parent->addChild(widget);
        return widget;
    }
    // Every document id answers with the same name. The pointer refers to the member, so it is
    // valid as long as this object lives.
    const std::string* documentName(uint32_t) const override { return &name; }

    std::string name = "doc";
    std::string positions;
};

// Links widgets to a small parsed list: items a and c have one, b has none. The global "host" is
// tied to the document node, so its queries see the whole list, while "plain" has no HTML node at
// all.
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
            // The id index holds weak pointers, hence the lock; the node itself is kept alive by
            // m_document.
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
        // The service a test installs is a local of its body and is already gone here, so the
        // pointer is cleared before anything else runs.
        setHtmlDocuments(nullptr);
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
    // Results follow the order of the selectors, not of the document: '#c' puts c first, then '.x'
    // adds a, and c is not listed twice.
    EXPECT_EQ(evalString("ids(host:querySelectorAll('#c, .x'))"), "c,a");
    EXPECT_EQ(evalString("host:querySelector('.x'):getId()"), "a");
    // An element that exists but has no widget answers like no match at all.
    EXPECT_TRUE(evalBool("host:querySelector('#b') == nil"));
    EXPECT_TRUE(evalBool("host:querySelector('p') == nil"));
    // No match still gives a table, so scripts can loop over the result without testing for nil.
    EXPECT_EQ(evalString("type(host:querySelectorAll('p'))"), "table");
    EXPECT_EQ(evalInt("#host:querySelectorAll('p')"), 0);
    EXPECT_TRUE(evalBool("plain:querySelector('li') == nil")) << "a widget not built from HTML";
    EXPECT_EQ(evalInt("#plain:querySelectorAll('li')"), 0);
}

TEST_F(HtmlQueryBindingsTest, EditingNamesBuildThroughTheDocumentService)
{
    NamingDocuments documents;
    setHtmlDocuments(&documents);
    EXPECT_EQ(evalString("host:append('x'):getId()"), "x");
    EXPECT_EQ(evalString("host:insert(2, 'y'):getId()"), "y");
    EXPECT_EQ(evalString("host:prepend('z'):getId()"), "z");
    // append asks for no particular place, which reads as -1; insert passes on its index 2, and
    // prepend asks for index 1.
    EXPECT_EQ(documents.positions, "-1 2 1 ");
    // html replaces the content: the three children built above are gone and the new one alone is
    // left.
    EXPECT_EQ(evalString("host:html('w'):getId()"), "w");
    EXPECT_EQ(evalInt("host:getChildCount()"), 1);
    EXPECT_EQ(evalString("type(host:remove('li'))"), "number");
    // The selectors match a, b and c. b has no widget and is not counted, and a and c, matched by
    // both selectors, count once each.
    EXPECT_EQ(evalInt("host:remove('.x, li')"), 2) << "a and c are still there to count";
    // Without an HTML node, append gives nil and remove counts 0, and neither raises an error.
    EXPECT_TRUE(evalBool("plain:append('x') == nil and plain:remove('li') == 0"));
}

} // namespace
