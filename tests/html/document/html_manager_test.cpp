// The document manager on real files, a real Lua state and the real widget
// manager: document ids, what a file without content builds, fragments and
// where their widgets and nodes go, a failing stylesheet that leaves nothing
// behind, taking documents down, and the hooks of a build.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"
#include "html/document/html_document_test.h"

namespace {

using testsupport::LogWatch;

// Builds documents from markup written into the temporary module and then reads back three things:
// the widgets under the root widget, the document record with its nodes, and the Lua list of
// recorded hook calls. Widgets are found through ids in the markup, by way of the record's node.
// The call list runs on through a test, so a test that looks at hooks after an earlier load
// empties it first. Document ids are compared with an id the test itself was given, as in first +
// 1, so no test rests on a fixed number.
class HtmlManagerTest : public testsupport::HtmlDocumentTest
{
};

TEST_F(HtmlManagerTest, EmptyFilesGetNoIdAndLeaveNoGap)
{
    const uint32_t first = load("<html><div></div></html>");
    ASSERT_NE(first, 0u);
    // An empty file yields 0, the value for no document, and uses up no id: if the first load got
    // 5, the next real one gets 6.
    EXPECT_EQ(load("", nullptr, "empty.html"), 0u);
    EXPECT_EQ(load("<html><p></p></html>"), first + 1);
    EXPECT_EQ(rootChildCount(), 2);

    // Stylesheets without content: a document, and not one widget.
    run("calls = {}");
    // The sheet must exist before the load, because the link is followed while the document is
    // built; its href is found in the module's own directory.
    writeScript("/modules/mod/look.css", "p { color: red }");
    const uint32_t styled = load("<style>div { color: blue }</style><link href=\"look.css\">");
    EXPECT_EQ(styled, first + 2);
    ASSERT_TRUE(g_html.getRoot(styled));
    // One sheet comes from the style element and one from the linked file.
    EXPECT_EQ(g_html.getRoot(styled)->styleSheets.size(), 2u);
    EXPECT_EQ(rootChildCount(), 2);
    // A document without elements has a record but no root widget, so callers must expect null
    // even for a valid id.
    EXPECT_FALSE(g_html.getRootWidget(styled));
    EXPECT_EQ(callsOf("onCreateByHTML"), "");
    ASSERT_TRUE(g_html.documentName(styled));
    EXPECT_EQ(*g_html.documentName(styled), "mod");
    EXPECT_FALSE(g_html.documentName(styled + 1));
    EXPECT_EQ(htmlDocuments(), &g_html);
}

TEST_F(HtmlManagerTest, AMissingLinkedStylesheetLeavesNoWidgetAndNoRecord)
{
    const uint32_t before = load("<html><div></div></html>");
    run("calls = {}");
    // The link stands behind the html element, so the failure comes when there is already
    // something to undo.
    writeScript("/modules/mod/broken.html", "<html><div><span></span></div></html><link href=\"gone.css\">");
    EXPECT_THROW(g_html.load("mod", "broken.html", nullptr), std::exception);
    EXPECT_EQ(rootChildCount(), 1) << "the widgets built before the link are gone";
    // The failed load took before + 1. With before at 1, it used 2 and the next document gets 3,
    // unlike an empty file, which takes no number.
    EXPECT_FALSE(g_html.getRoot(before + 1));
    // Creation events are held back until the whole document has been read, so scripts see nothing
    // of a build that fails.
    EXPECT_EQ(callsOf("onCreateByHTML"), "");
    EXPECT_EQ(load("<html><p></p></html>"), before + 2) << "the failed document's id stays used";
}

TEST_F(HtmlManagerTest, RootWidgetIsTheFirstElementOfTheHtmlElement)
{
    const uint32_t id = load("<html>text<div id=a></div><div id=b></div></html>");
    // The text in front of the first div is passed over: the root widget belongs to the first
    // element, not to the first child.
    EXPECT_EQ(g_html.getRootWidget(id), widgetById(id, "a"));
    EXPECT_FALSE(g_html.getRootWidget(id + 1));
}

TEST_F(HtmlManagerTest, FragmentsAreTrimmedAndWrappedUnlessTheyAreAnHtmlElement)
{
    const uint32_t id = load("<html><div id=host></div></html>");
    const UIWidgetPtr host = widgetById(id, "host");
    struct Case
    {
        std::string html;
        std::string resultTag; // empty: no widget
    };
    // The test for an html element of its own is case-sensitive: the lower-case one is used as it
    // stands and its p is returned, while the upper-case one is wrapped and comes back as an
    // element with the tag html. An html element without children gives no widget, just like an
    // empty fragment.
    const Case cases[] = {
        {"  \n\t<p></p>\r\n ", "p"},
        {"<html><p></p></html>", "p"},
        {"<html>", ""},
        {"<HTML><p></p></HTML>", "html"}, // wrapped: an html element inside the fragment's html
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        const UIWidgetPtr widget = g_html.createWidgetFromHTML(c.html, host, id);
        if (c.resultTag.empty()) {
            EXPECT_FALSE(widget);
            continue;
        }
        ASSERT_TRUE(widget);
        EXPECT_EQ(nodeOf(widget)->getTag(), c.resultTag);
        // The wrapping html element gets no widget between the two, so the fragment's top element
        // hangs directly under the host.
        EXPECT_EQ(widget->getParent(), host);
    }
    EXPECT_FALSE(g_html.createWidgetFromHTML("<p></p>", host, id + 1)) << "no such document";
}

TEST_F(HtmlManagerTest, FragmentElementsJoinWidgetsAndNodesInOrderAtTheInsertPosition)
{
    const uint32_t id = load("<html><div id=host><span id=old></span></div></html>");
    const UIWidgetPtr host = widgetById(id, "host");
    const HtmlNodePtr hostNode = nodeOf(host);

    // Positions count from 1, so this one lies before the span that is already there. The second
    // element must follow the first, not push in front of it, which gives i, u, span.
    host->setChildInsertIndex(1);
    const UIWidgetPtr last = g_html.createWidgetFromHTML("<i id=one></i><u id=two></u>", host, id);
    ASSERT_TRUE(last);
    // With several top elements the widget of the last one is returned.
    EXPECT_EQ(nodeOf(last)->getTag(), "u");
    EXPECT_EQ(host->getChildInsertIndex(), -1) << "the position is used once";

    // Widgets and nodes form two separate trees, so the order is collected from each and both are
    // held against the same list.
    std::vector<std::string> widgetTags;
    for (const UIWidgetPtr& child : host->getChildren())
        widgetTags.push_back(nodeOf(child)->getTag());
    std::vector<std::string> nodeTags;
    for (const HtmlNodePtr& child : hostNode->getChildren())
        nodeTags.push_back(child->getTag());
    const std::vector<std::string> expected = {"i", "u", "span"};
    EXPECT_EQ(widgetTags, expected);
    EXPECT_EQ(nodeTags, expected);
    // Both top elements are in the document: its queries find them.
    EXPECT_EQ(widgetById(id, "one"), host->getChildren().front());
    EXPECT_EQ(widgetById(id, "two"), last);

    // Without a position the fragment is appended.
    const UIWidgetPtr appended = g_html.createWidgetFromHTML("<b></b>", host, id);
    EXPECT_EQ(host->getChildren().back(), appended);
    EXPECT_EQ(hostNode->getChildren().back(), nodeOf(appended));
}

TEST_F(HtmlManagerTest, EveryWidgetIsFinishedWhateverTheLastTopNodeMade)
{
    load("<html><div id=a></div><!-- the end --></html>");
    // The comment is the last top node and makes no widget, yet the div before it still gets its
    // event. The line holds the tag, the attributes, the module and the element's markup.
    EXPECT_EQ(callsOf("onCreateByHTML"), "onCreateByHTML \"div\" {id=\"a\"} \"mod\" \"<div id=\\\"a\\\" />\"");
}

TEST_F(HtmlManagerTest, HooksOfABuildComeInOrder)
{
    load("<script>local x = 1</script><html><p class=\"no-style\">hi</p></html>");
    EXPECT_EQ(eval<std::string>("calls[1]"), "__scriptHtml \"mod\" \"local x = 1\" \"<script>local x = 1</script>\"");
    // The element's attributes and styles before its creation event; its text
    // node after it.
    const std::string hooks =
        eval<std::string>("(function() local t = {} for i, line in ipairs(calls) do t[i] = line:match('^(%S+)') end "
                          "return table.concat(t, ',') end)()");
    // The script gives the first entry, the p the next pair and its text the last pair. The class
    // attribute adds no entry, since it is not forwarded to the scripts.
    const std::string expected =
        "__scriptHtml,__onHtmlProcessFinished,onCreateByHTML,__onHtmlProcessFinished,onCreateByHTML";
    EXPECT_EQ(hooks, expected);
}

TEST_F(HtmlManagerTest, DestroyTakesTheWidgetsDownEvenWhenScriptsDestroyedSome)
{
    const uint32_t id = load("<html><div id=a><p></p></div><div id=b></div></html>");
    ASSERT_EQ(rootChildCount(), 2);
    // Both pointers are taken while the record exists: widgetById needs it, and b must still be
    // there to be asked after the document is gone.
    const UIWidgetPtr a = widgetById(id, "a");
    const UIWidgetPtr b = widgetById(id, "b");
    // The document's nodes still refer to this subtree, so the destroy below meets widgets that
    // are already down.
    a->destroy();
    g_html.destroy(id);
    EXPECT_TRUE(b->isDestroyed());
    EXPECT_EQ(rootChildCount(), 0);
    EXPECT_FALSE(g_html.getRoot(id));
    g_html.destroy(id); // no document any more: nothing happens
}

TEST_F(HtmlManagerTest, TerminateTakesEveryDocumentDownAndUninstalls)
{
    load("<html><div></div></html>");
    load("<html><div></div></html>");
    // With the list emptied, groups[1] is surely the group made by the next document.
    run("groups = {}");
    load("<html><input type=radio name=r></html>");
    ASSERT_EQ(rootChildCount(), 3);
    g_html.terminate();
    EXPECT_EQ(rootChildCount(), 0);
    EXPECT_TRUE(eval<bool>("groups[1]:isDestroyed()")) << "the document's radio group goes with it";
    EXPECT_EQ(htmlDocuments(), nullptr);
    // Installed again because TearDown calls terminate once more.
    g_html.init();
}

} // namespace
