// The query engine on one document: candidates from the id, class and tag
// indexes or from the walk, with their orders; the falls-back when an index
// has no usable entry; the scope; and the widget side.

#include <gtest/gtest.h>

#include <string>

#include "html/css/html_query.h"
#include "html/dom/html_parser.h"
#include "ui/ui_widget.h"

namespace {

// The expected labels in the case table rest on this exact markup. The document has two children,
// d and u; class x sits on p1, s and l1, so it spans three tags, and d mixes the bare texts 'x'
// and 't' with its elements. Moving or adding an element shifts several rows at once.
const char* const kPage = "<div id=d>x<p id=p1 class=x>a</p>t<p id=p2></p><span id=s class=x></span></div>"
                          "<ul id=u><li id=l1 class=x></li><li id=l2></li></ul>";

// Text is put in quotes so that the text 'a' can't be mistaken for an element labelled a. An
// element without an id falls back to its tag, and a null node becomes "null", which the rows
// without a match expect.
std::string label(const HtmlNodePtr& node)
{
    if (!node)
        return "null";
    if (!node->isElement())
        return "'" + node->getText() + "'";
    const std::string id = node->getAttr("id");
    return id.empty() ? node->getTag() : id;
}

std::string labels(const std::vector<HtmlNodePtr>& nodes)
{
    std::string out;
    for (const HtmlNodePtr& node : nodes)
        out += (out.empty() ? "" : " ") + label(node);
    return out;
}

// An id absent from the index makes at() throw, so a mistyped id in a case ends the test instead
// of passing on a null node.
HtmlNodePtr byId(const HtmlNodePtr& document, const std::string& id)
{
    return document->getIdIndex().at(id).lock();
}

// One query run both ways: first is the label of the querySelector answer, all the joined labels
// of querySelectorAll. No match reads "null" in the one and "" in the other.
struct QueryCase
{
    const char* from; // an id, or "" for the document
    const char* selectors;
    const char* first;
    const char* all;
};

TEST(HtmlQuery, CandidateOrdersAndScope)
{
    const HtmlNodePtr document = parseHtml(kPage);
    // The orders are those of the candidates, not of the document. For "*" from the document, the
    // walk goes to u before d and to l2 before l1, giving "u l2 l1 d s p2 p1", where document
    // order would be "d p1 p2 s u l1 l2".
    const QueryCase cases[] = {
        {"", "*", "u", "u l2 l1 d s p2 p1"}, // the walk takes the last child first
        {"d", "*", "s", "s p2 p1"},          // never the node itself
        {"", ".x", "p1", "p1 s l1"},         // the class index, in entry order
        {"", "p", "p1", "p1 p2"},            // the tag index
        {"", "#p2", "p2", "p2"},             // the id index
        {"", "li.x", "l1", "l1"},            // class entries kept to the tag
        {"", "p, .x", "p1", "p1 p2 s l1"},   // grouped by item, each node once
        {"", "li, p", "l1", "l1 l2 p1 p2"},  // items in list order
        {"d", "div", "null", ""},            // d itself is no candidate
        {"d", "div p", "p1", "p1 p2"},       // d matches left of the subject
        {"d", ":scope > p", "p1", "p1 p2"},
        {"d", ":scope", "null", ""},
        {"u", "#p1", "null", ""}, // outside the subtree
        {"u", "li:not(.x)", "l2", "l2"},
        {"d", "li", "null", ""},
        {"d", ":node-all", "s", "s p2 't' p1 'a' 'x'"},
        {"", "", "null", ""},
        {"", ",", "null", ""},
        {"", "p:foo", "p1", "p1 p2"}, // an unknown pseudo-class holds
    };
    for (const auto& [from, selectors, first, all] : cases) {
        const HtmlNodePtr root = *from ? byId(document, from) : document;
        EXPECT_EQ(label(root->querySelector(selectors)), first) << from << " " << selectors;
        EXPECT_EQ(labels(root->querySelectorAll(selectors)), all) << from << " " << selectors;
    }
}

TEST(HtmlQuery, AnAncestorAboveTheQueryNodeMatchesLeftOfTheSubject)
{
    const HtmlNodePtr document = parseHtml("<html><head></head><body><section id=c><div id=x></div></section></body>"
                                           "</html>");
    EXPECT_EQ(label(byId(document, "c")->querySelector("body div")), "x");
    // Since an unknown pseudo-class holds, both head and body match as children of html; body is
    // the answer because the walk reaches the last child first.
    EXPECT_EQ(label(document->querySelector("html > :first")), "body") << "first is no pseudo-class";
}

TEST(HtmlQuery, IdsTheIndexLostAreFoundByTheWalk)
{
    const HtmlNodePtr document = parseHtml("<i id=a></i><b id=a></b><em id=e></em>");
    const HtmlNodePtr italic = document->getChildren()[0];
    const HtmlNodePtr bold = document->getChildren()[1];
    EXPECT_EQ(document->querySelector("#a"), bold) << "the index names the one entered last";
    // The entry for a leads to the b element, whose tag fails the compound, so a single failed
    // candidate must not end the search.
    EXPECT_EQ(document->querySelector("i#a"), italic) << "an entry that fails the compound";

    // The i element still carries id a after this, but no key leads to it any more.
    document->remove(bold);
    EXPECT_EQ(document->getIdIndex().count("a"), 0u) << "removing the named one erased the key";
    EXPECT_EQ(document->querySelector("#a"), italic);
    EXPECT_EQ(document->querySelectorAll("#a").size(), 1u);

    // With the b element gone, child 1 is the em that was entered as e. Its old key stays behind,
    // so a candidate from the index has to be checked against its present id.
    document->getChildren()[1]->setAttr("id", "later");
    EXPECT_EQ(document->querySelector("#later"), document->getChildren()[1]) << "an id set after entry";
    EXPECT_EQ(document->querySelector("#e"), nullptr) << "an entry whose element has another id now";
}

TEST(HtmlQuery, ClassesTheIndexLacksFallBackToTheTagsAndTheWalk)
{
    const HtmlNodePtr document = parseHtml("<ul><li></li><li></li></ul>");
    const HtmlNodePtr second = document->getChildren()[0]->getChildren()[1];
    // The li entered the document without a class, so the class index has no entry for it.
    second->addClass("late");
    EXPECT_EQ(document->querySelector(".late"), second);
    EXPECT_EQ(document->querySelector("li.late"), second);
    EXPECT_EQ(document->querySelector("ul .late"), second);
}

TEST(HtmlQuery, ANodeNoSharedPointerOwnsCannotBeQueried)
{
    // A node on the stack has no owning shared_ptr, so no shared pointer to the query node can be
    // had.
    HtmlNode unowned;
    EXPECT_THROW(unowned.querySelector("p"), std::bad_weak_ptr);
    EXPECT_THROW(unowned.querySelectorAll("p"), std::bad_weak_ptr);
}

TEST(HtmlQuery, WidgetQueriesAnswerWithTheWidgetsOfTheMatches)
{
    const HtmlNodePtr document = parseHtml(kPage);
    const auto host = std::make_shared<UIWidget>();
    const auto first = std::make_shared<UIWidget>();
    const auto last = std::make_shared<UIWidget>();
    byId(document, "p2")->setWidget(first);
    byId(document, "l1")->setWidget(last);

    EXPECT_EQ(host->querySelector("p"), nullptr) << "a widget without a node";
    EXPECT_TRUE(host->querySelectorAll("p").empty());
    host->setHtmlNode(document);
    // The widget query takes the first matching node and answers with its widget, even when that
    // is null; it doesn't go on to p2, which has one.
    EXPECT_EQ(host->querySelector("p"), nullptr) << "the first match, p1, has no widget";
    EXPECT_EQ(host->querySelector("#p2"), first);
    // The list form drops matches without a widget: p1 and l2 leave no null entries between the
    // two.
    EXPECT_EQ(host->querySelectorAll("p, li"), (std::vector<UIWidgetPtr>{first, last}));
    EXPECT_TRUE(host->querySelectorAll("span").empty());
    host->setHtmlNode(nullptr);
}

} // namespace
