// The read-only questions of a node: attributes, emptiness, positions among
// siblings, ancestry, text content and style values.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "html/dom/html_node.h"
#include "html/dom/html_parser.h"

namespace {

// The parsed document is a temporary, so the shared pointer is copied out of its child list before
// the document is released. Tests should rely only on the returned node and what lies below it.
// The markup must give at least one top-level node, because index 0 is not checked.
HtmlNodePtr firstElement(const std::string& html)
{
    return parseHtml(html)->getChildren()[0];
}

TEST(HtmlNodeQueries, AttributesFoldTheirNamesAndKeepTheirOrder)
{
    const HtmlNodePtr input = firstElement("<input type=checkbox DISABLED value='On'>");
    EXPECT_EQ(input->getAttr("TYPE"), "checkbox");
    EXPECT_TRUE(input->hasAttr("disabled"));
    EXPECT_EQ(input->getAttr("value"), "On");
    EXPECT_EQ(input->getAttr("missing"), "");
    EXPECT_FALSE(input->removeAttr("missing"));
    EXPECT_TRUE(input->removeAttr("Type"));
    // "type" was first in the markup, but it was removed just above, so setting it again puts it
    // last: "disabled value type". Replacing a value in place would not show this.
    input->setAttr("type", "radio");
    std::string names;
    for (const auto& [name, value] : input->getAttributes())
        names += name + " ";
    EXPECT_EQ(names, "disabled value type ");
}

struct EmptyCase
{
    const char* html;
    bool empty;
};

TEST(HtmlNodeQueries, OnlyElementsAndNonEmptyTextsMakeANodeNonEmpty)
{
    // Comments and declarations leave the div empty. A void element such as br fills it, and so
    // does an interpolation, even though it has no value yet.
    const EmptyCase cases[] = {
        {"<div></div>", true},          {"<div><!--c--></div>", true}, {"<div><!x></div>", true},
        {"<div><br></div>", false},     {"<div>a</div>", false},       {"<div>{{x}}</div>", false},
        {"<option>own</option>", true}, // its own text is no child
    };
    for (const auto& [html, empty] : cases)
        EXPECT_EQ(firstElement(html)->isEmpty(), empty) << html;
    // Built through the factories so that a text node with no characters exists at all. It does
    // not count, while a single space does.
    const HtmlNodePtr div = HtmlNode::createElement("div");
    div->append(HtmlNode::createText(""));
    EXPECT_TRUE(div->isEmpty());
    div->append(HtmlNode::createText(" "));
    EXPECT_FALSE(div->isEmpty());
}

TEST(HtmlNodeQueries, PositionsAmongSiblings)
{
    // The children are text "t" at 0, li at 1, p at 2 and li at 3. The positions among elements
    // and types start at 1, so p is element 2 and the last li is the second of its type.
    // indexInParent starts at 0 and counts the text too.
    const HtmlNodePtr list = firstElement("<ul>t<li>1</li><p>2</p><li>3</li></ul>");
    const auto& children = list->getChildren();
    EXPECT_EQ(children[2]->indexAmongElements(), 2);
    EXPECT_EQ(children[3]->indexAmongType(), 2);
    EXPECT_EQ(children[3]->indexInParent(), 3u);
    EXPECT_EQ(children[1]->indexAmongElements(), 1) << "the text before it does not count";
    EXPECT_EQ(children[0]->indexAmongElements(), 0);
    EXPECT_TRUE(children[3]->isLastChild());
    EXPECT_FALSE(children[1]->isLastChild());
    EXPECT_FALSE(children[1]->isOnlyChild());

    // Without a parent the two kinds of position signal it differently: the largest size_t from
    // indexInParent, but 0 from the 1-based ones, which no attached element can have.
    const HtmlNodePtr alone = HtmlNode::createElement("b");
    EXPECT_EQ(alone->indexInParent(), std::numeric_limits<size_t>::max());
    EXPECT_EQ(alone->indexAmongElements(), 0);
    EXPECT_FALSE(alone->isOnlyChild());
    EXPECT_FALSE(alone->isLastChild());
    const HtmlNodePtr single = firstElement("<p>x<b>y</b>z</p>");
    EXPECT_TRUE(single->getChildren()[1]->isOnlyChild());
    EXPECT_TRUE(single->getChildren()[0]->isOnlyChild()) << "a text beside one element";
}

TEST(HtmlNodeQueries, AncestryAndDocument)
{
    const HtmlNodePtr document = parseHtml("<div><p><b>x</b></p></div><i></i>");
    const HtmlNodePtr bold = document->getChildren()[0]->getChildren()[0]->getChildren()[0];
    EXPECT_EQ(bold->documentRoot(), document);
    EXPECT_EQ(document->documentRoot(), document);
    // A node counts as its own descendant here, so a caller that needs a strict ancestor has to
    // rule out equality itself.
    EXPECT_TRUE(isDescendantOf(bold, bold.get()));
    EXPECT_TRUE(isDescendantOf(bold, document->getChildren()[0].get()));
    EXPECT_FALSE(isDescendantOf(bold, document->getChildren()[1].get()));
    EXPECT_FALSE(isDescendantOf(nullptr, document.get()));
    // A node on the stack has no shared pointer to itself to hand out as the root, so the call
    // throws instead of returning null.
    HtmlNode unowned;
    EXPECT_THROW(unowned.documentRoot(), std::bad_weak_ptr);
}

TEST(HtmlNodeQueries, TextContentPutsTheOwnTextFirst)
{
    // The own text and the text children are separate stores. textContent puts the own text "x"
    // before the children, toString writes it after them, and the interpolation gives its bare
    // name to the first and its braces to the second.
    const HtmlNodePtr p = HtmlNode::createElement("p");
    p->setText("x");
    p->append(HtmlNode::createText("y"));
    p->append(HtmlNode::createText("name", true));
    p->append(HtmlNode::createComment("c"));
    EXPECT_EQ(p->textContent(), "xyname");
    EXPECT_EQ(p->toString(true), "<p>y{{name}}<!--c-->x</p>");
    EXPECT_EQ(HtmlNode::createComment("c")->textContent(), "");
}

TEST(HtmlNodeQueries, GetStyleAsksTheInlineStyleFirst)
{
    const HtmlNodePtr node = HtmlNode::createElement("div");
    // The outer key names a group of styles and the inner one the property. The inline value set
    // below wins without removing this one.
    node->getStyles()["styles"]["color"] = StyleValue{"red", "", false, false};
    EXPECT_EQ(node->getStyle("color"), "red");
    node->getInlineStyle()["color"] = "blue";
    EXPECT_EQ(node->getStyle("color"), "blue");
    EXPECT_EQ(node->getStyle("Color"), "") << "names are looked up as given";
}

} // namespace
