// Documents after they are built: the document's rules reaching fragments
// added later, the cascaded values a widget takes (state groups, inline
// values over important ones, inherited origins), and editing from scripts
// through the real document manager.

#include <gtest/gtest.h>

#include <string>

#include "core/cvml/cvml_node.h"
#include "core/test_support.h"
#include "html/document/html_document_test.h"

namespace {

using testsupport::LogWatch;

// Builds documents through the real manager and then changes them, checking what the widgets end
// up with. The tests load a document, find its widgets by id, and add fragments from C++ or run
// Lua that edits the tree. Opacity serves as the visible trace of which rule won. Tests that need
// a parent for later content use loadWithHost, which must run before any script that mentions host
// or doc.
class HtmlDocumentEditingTest : public testsupport::HtmlDocumentTest
{
protected:
    // Loads the document and gives scripts its id as "doc" and the widget of
    // the element "host" as "host".
    uint32_t loadWithHost(const std::string& html)
    {
        const uint32_t id = load(html);
        // setGlobal names the object just pushed, so the two calls belong together in this order.
        g_lua.pushObject(widgetById(id, "host"));
        g_lua.setGlobal("host");
        run("doc = " + std::to_string(id));
        return id;
    }
};

TEST_F(HtmlDocumentEditingTest, DocumentRulesReachLaterFragmentsButFragmentRulesStayWithTheirFragment)
{
    const uint32_t id = loadWithHost("<style>.x { opacity: 0.5 }</style><html><div id=host class=x></div></html>");
    const UIWidgetPtr host = widgetById(id, "host");
    EXPECT_FLOAT_EQ(host->getOpacity(), 0.5f);

    // The document id passed last is what brings the document's rules to the fragment; the host
    // alone is just the parent.
    const UIWidgetPtr later = g_html.createWidgetFromHTML("<p class=x></p>", host, id);
    EXPECT_FLOAT_EQ(later->getOpacity(), 0.5f);
    // Both rules have the selector .x and so equal weight, which leaves the order to decide: 0.25
    // comes later and wins over 0.5.
    const UIWidgetPtr own = g_html.createWidgetFromHTML("<style>.x { opacity: 0.25 }</style><p class=x></p>", host, id);
    EXPECT_FLOAT_EQ(own->getOpacity(), 0.25f) << "the fragment's own rule comes after the document's";
    EXPECT_FLOAT_EQ(host->getOpacity(), 0.5f) << "styled widgets are not styled again";
    EXPECT_FLOAT_EQ(later->getOpacity(), 0.5f);
    const UIWidgetPtr last = g_html.createWidgetFromHTML("<p class=x></p>", host, id);
    EXPECT_FLOAT_EQ(last->getOpacity(), 0.5f) << "the fragment's stylesheet was not kept";
    // Still the one sheet from the document's own style element, after a fragment that brought
    // another.
    EXPECT_EQ(g_html.getRoot(id)->styleSheets.size(), 1u);
}

TEST_F(HtmlDocumentEditingTest, GlobalStylesheetsComeBeforeTheDocumentsAndOnlyForLaterBuilds)
{
    // Must be loaded before the global sheet is added, as it stands for the documents that already
    // exist.
    const uint32_t before = load("<html><p id=early class=global-only></p></html>");
    writeScript("/global.css", ".global-only { opacity: 0.5 } .global-both { opacity: 0.5 }");
    g_html.addGlobalStyle("/global.css");
    // In .global-both two rules of equal weight meet, and the document's 0.25 wins because it
    // comes after the global 0.5.
    const uint32_t id = load("<style>.global-both { opacity: 0.25 }</style>"
                             "<html><p id=only class=global-only></p><p id=both class=global-both></p></html>");
    EXPECT_FLOAT_EQ(widgetById(id, "only")->getOpacity(), 0.5f);
    EXPECT_FLOAT_EQ(widgetById(id, "both")->getOpacity(), 0.25f);
    EXPECT_FLOAT_EQ(widgetById(before, "early")->getOpacity(), 1.0f) << "built before the stylesheet came";
}

TEST_F(HtmlDocumentEditingTest, CascadedValuesBecomeTheWidgetsStyle)
{
    // The hover value goes into a group of its own and does not compete with the important 0.75,
    // so both can be read from the same widget.
    const uint32_t id = load("<style>b:hover { opacity: 0.5 } b { opacity: 0.75 !important }</style>"
                             "<html><b id=plain></b><b id=inline style=\"opacity: 0.25\"></b></html>");
    const UIWidgetPtr plain = widgetById(id, "plain");
    EXPECT_FLOAT_EQ(plain->getOpacity(), 0.75f);
    const CVMLNodePtr hover = plain->getStyle()->get("$hover");
    // An assertion that ends the test, because the lines below dereference the node.
    ASSERT_TRUE(hover) << "the hover rule is a conditional style";
    ASSERT_TRUE(hover->get("opacity"));
    EXPECT_EQ(hover->get("opacity")->value(), "0.5");
    EXPECT_FLOAT_EQ(widgetById(id, "inline")->getOpacity(), 0.25f) << "an inline value beats an important one";
}

TEST_F(HtmlDocumentEditingTest, InheritedValuesReportTheirOriginAlsoInFragments)
{
    const uint32_t id = loadWithHost("<html><div id=host style=\"color: #ff0000; margin: 4px\"><p></p></div></html>");
    const std::string hostId = widgetById(id, "host")->getHtmlId();
    // The callback gets the inherited properties with the html id of the element they came from.
    // The host inherits nothing and reports {}, then the p reports color.
    const std::string origin = "__onHtmlProcessFinished {color=\"" + hostId + "\"}";
    EXPECT_EQ(callsOf("__onHtmlProcessFinished"), "__onHtmlProcessFinished {}\n" + origin)
        << "the color goes down, the margin does not";

    // Clears the recorded calls, so that what follows comes from the fragment alone.
    run("calls = {}");
    g_html.createWidgetFromHTML("<span></span>", widgetById(id, "host"), id);
    EXPECT_EQ(callsOf("__onHtmlProcessFinished"), origin) << "a fragment inherits from the element it goes under";
}

TEST_F(HtmlDocumentEditingTest, ScriptsEditTheDocument)
{
    loadWithHost("<html><div id=host><p id=old></p></div></html>");
    // The children go from old to old,a, then b,old,a, then b,c,old,a, as Lua positions start at
    // 1. Had the position 2 been kept, d would land there and not at the end.
    run("function tags(widget) local t = {} for i, child in ipairs(widget:getChildren()) do "
        "t[i] = child:getId() end return table.concat(t, ',') end\n"
        "stable = host:getHtmlId()\n"
        "host:append('<p id=a></p>')\n"
        "host:prepend('<p id=b></p>')\n"
        "inserted = host:insert(2, '<p id=c></p>')\n"
        "host:append('<p id=d></p>')");
    EXPECT_EQ(eval<std::string>("tags(host)"), "b,c,old,a,d") << "the position of insert served one call";
    EXPECT_EQ(eval<std::string>("inserted:getId()"), "c");
    EXPECT_TRUE(eval<bool>("host:getHtmlId() == stable")) << "attaching children keeps the html id";
    // a and b match both their id and p, yet the result is 5 and not 7: a widget is counted once
    // however many selectors of the list it fits.
    EXPECT_EQ(eval<int>("host:remove('#a, #b, p')"), 5);
    EXPECT_EQ(eval<int>("host:getChildCount()"), 0);

    run("replaced = host:html('<i id=x></i><i id=y></i>')");
    // html replaces the content, and with two new elements it returns the last one.
    EXPECT_EQ(eval<std::string>("tags(host)"), "x,y");
    EXPECT_EQ(eval<std::string>("replaced:getId()"), "y");
    run("g_html.destroy(doc)");
}

TEST_F(HtmlDocumentEditingTest, ADuplicateIdIsReassignedWithAWarning)
{
    // Set up before the load, because the warning is logged while the document is built.
    const LogWatch log;
    const uint32_t id = load("<html><div id=host><p id=same></p><p id=same></p></div></html>");
    const UIWidgetPtr host = widgetById(id, "host");
    ASSERT_EQ(host->getChildCount(), 2);
    int renamed = 0;
    // Either of the two may be the one renamed, so the loop skips the child that kept its id and
    // checks the other; the count afterwards makes sure that exactly one changed.
    for (const UIWidgetPtr& child : host->getChildren()) {
        if (child->getId() == "same")
            continue;
        ++renamed;
        EXPECT_EQ(child->getId(), child->getHtmlId());
        EXPECT_EQ(
            log.count("[mod] Duplicate id 'same' detected. Widget id reassigned to '" + child->getHtmlId() + "'."), 1)
            << testing::PrintToString(log.messages());
    }
    EXPECT_EQ(renamed, 1);
}

} // namespace
