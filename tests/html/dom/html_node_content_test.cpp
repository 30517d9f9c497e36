// Replacing an element's children (setInnerHTML) or a node itself
// (setOuterHTML) by parsed HTML text, the tree checked after each.

#include <gtest/gtest.h>

#include <string>

#include "html/dom/html_parser.h"
#include "html/dom/html_tree_checks.h"

namespace {

using htmltest::dumpChildren;

// Parses a document, replaces a target's children or the target itself by new markup, and compares
// a dump of the resulting tree with the expected text. In a dump, round brackets hold children,
// quotes mark text nodes and curly brackets hold the content of text-only elements. A separate
// tree check follows, where an empty string means that no fault was found. The later tests look at
// detached nodes and at whether the document's queries and id index follow the replacement.
struct ContentCase
{
    const char* document;
    // True calls setOuterHTML on the target, false calls setInnerHTML.
    bool outer;
    const char* html;
    const char* after; // the document's children, dumped
};

// The target is the element with id t, or the document's first node.
HtmlNodePtr target(const HtmlNodePtr& document)
{
    // The index holds weak pointers, so the entry has to be locked. The fallback lets a case aim
    // at a text or comment node, which cannot carry an id.
    const auto entry = document->getIdIndex().find("t");
    return entry != document->getIdIndex().end() ? entry->second.lock() : document->getChildren()[0];
}

TEST(HtmlNodeContent, ReplacesChildrenOrTheNodeByParsedText)
{
    // An end tag that closes nothing in the new markup ends it: of "<b>1</b></i><b>2</b>" only the
    // first b arrives. Script and style elements are left out, and so is blank text between
    // elements. Setting the inner markup of a text or comment node changes nothing, whereas
    // setting the outer markup replaces it.
    const ContentCase cases[] = {
        {"<div id=t><p>a</p>b</div>", false, "", "div[id=t]"},
        {"<div><p id=t>a</p><b></b></div>", true, "", "div(b)"},
        {"<div id=t>old</div>", false, "<b>1</b>x<i></i>", "div[id=t](b(\"1\") \"x\" i)"},
        {"<textarea id=t>x</textarea>", false, "<b>&amp;</b>", "textarea[id=t]{<b>&amp;</b>}"},
        {"<select><option id=t>x</option></select>", false, "a &lt; b", "select(option[id=t]{a &lt; b})"},
        {"<div id=t></div>", false, "<p>a</p><script>s()</script><style>a{}</style>", "div[id=t](p(\"a\"))"},
        {"<div id=t></div>", false, "<b>1</b></i><b>2</b>", "div[id=t](b(\"1\"))"},
        {"<div id=t></div>", false, "<b>1</b></html><b>2</b>", "div[id=t](b(\"1\"))"},
        {"<div id=t></div>", false, "<div>1</div></div><b>2</b>", "div[id=t](div(\"1\"))"},
        {"<div><p id=t></p></div>", true, "<b>1</b></div><b>2</b>", "div(b(\"1\"))"},
        {"<div id=t></div>", false, "<b></b>  \n <i></i>", "div[id=t](b i)"},
        {"<div><p id=t></p><hr></div>", true, "<b></b><i></i>", "div(b i hr)"},
        {"<div><p id=t></p></div>", true, "text", "div(\"text\")"},
        {"x<b></b>", false, "<i></i>", "\"x\" b"},
        {"<!--c--><b></b>", false, "<i></i>", "<!--c--> b"},
        {"x<b></b>", true, "<i></i>", "i b"},
        {"<!--c--><b></b>", true, "<i></i>", "i b"},
    };
    for (const auto& [html, outer, replacement, after] : cases) {
        const HtmlNodePtr document = parseHtml(html);
        if (outer)
            target(document)->setOuterHTML(replacement);
        else
            target(document)->setInnerHTML(replacement);
        EXPECT_EQ(dumpChildren(*document), after) << html << " with " << replacement;
        EXPECT_EQ(htmltest::treeFaults(document, true), "") << html << " with " << replacement;
    }
}

TEST(HtmlNodeContent, ReferencesStayVerbatimOnlyInTextOnlyElements)
{
    EXPECT_EQ(dumpChildren(*parseHtml("<textarea>a &lt; b</textarea>")), "textarea{a < b}");
    // The document is a temporary and ends with this statement; the copied pointer keeps the
    // element, now without a document around it.
    const HtmlNodePtr area = parseHtml("<textarea></textarea>")->getChildren()[0];
    area->setInnerHTML("a &lt; b");
    // The parser turned the same reference into a "<" above, but text set directly into a textarea
    // keeps it as written.
    EXPECT_EQ(area->getText(), "a &lt; b");
}

TEST(HtmlNodeContent, ANodeWithoutParentHasItsChildrenReplaced)
{
    const HtmlNodePtr alone = HtmlNode::createElement("div");
    alone->append(HtmlNode::createElement("old"));
    alone->setOuterHTML("<b></b><i></i>");
    // Without a parent there is no list in which to replace the node, so the div stays and only
    // its content changes.
    EXPECT_EQ(htmltest::dump(*alone), "div(b i)");
    EXPECT_EQ(htmltest::treeFaults(alone, true), "");
}

TEST(HtmlNodeContent, InsertedNodesAreIndexedAndFoundByQueries)
{
    const HtmlNodePtr document = parseHtml("<div id=t><span id=gone class=c></span></div>");
    const HtmlNodePtr div = document->getChildren()[0];
    div->setInnerHTML("<span id=n class=c></span><p class=c></p>");
    // The key itself is gone, not merely left with an expired pointer.
    EXPECT_EQ(document->getIdIndex().count("gone"), 0u);
    EXPECT_EQ(document->querySelector("#n"), div->getChildren()[0]);
    // The removed span had class c too, so a leftover entry that still matched would make this 3.
    EXPECT_EQ(document->querySelectorAll(".c").size(), 2u);
    EXPECT_EQ(div->getChildren()[0]->getParent(), div);

    div->getChildren()[1]->setOuterHTML("<em id=m></em>");
    // The replacement takes the position of the old node, index 1, and is entered in the
    // document's index at once.
    EXPECT_EQ(document->querySelector("#m"), div->getChildren()[1]);
    EXPECT_EQ(document->querySelectorAll(".c").size(), 1u);
}

} // namespace
