// The presentational attributes of tables, cells, images and blocks as the
// lowest-ranked inline declarations: what each element makes of them, which
// attributes they use up, and what a stylesheet or a "style" attribute
// keeps from them.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "html/css/presentational_hints.h"
#include "html/css/styled_document.h"

namespace {

using testsupport::describeStyle;
using testsupport::StyledDocument;

// The hints of every node, each before its children as the document builder
// applies them; answers the consumed attributes per html id.
std::map<std::string, std::set<std::string>> applyHints(const StyledDocument& doc)
{
    // Filled from the return values, while the declarations themselves land in each node's inline
    // style.
    std::map<std::string, std::set<std::string>> consumed;
    for (HtmlNode* node : doc.inOrder()) {
        const auto names = css::applyPresentationalHints(node->getWidget().get(), node);
        // Elements whose widgets report the same html id overwrite one another here, so a case can
        // check just an element with an id of its own.
        if (node->isElement())
            consumed[node->getWidget()->getHtmlId()] = {names.begin(), names.end()};
    }
    return consumed;
}

// The node's inline declarations as "name=value; ...", in name order.
std::string inlineOf(const HtmlNode& node)
{
    std::string out;
    for (const auto& [name, value] : node.getInlineStyle())
        out += (out.empty() ? "" : "; ") + name + "=" + value;
    return out;
}

// A row applies css to html, then the hints, and looks at the element called id: declarations is
// its inline style as inlineOf writes it, consumed the attribute names reported for it.
struct HintCase
{
    const char* html;
    const char* css;
    const char* id;
    const char* declarations;
    std::set<std::string> consumed;
};

TEST(PresentationalHintsTest, EachElementTurnsItsAttributesIntoDeclarations)
{
    // The table's attributes also work on its cells: border=2 gives the table 2px but the cell
    // 1px, and cellpadding=4 becomes the cell's padding. Both names count as consumed on the
    // table, so the cell's own set is empty.
    const char* bordered = "<table id=t width=600 border=2 cellpadding=4><tbody><tr id=r><td id=c>x</td></tr></tbody>"
                           "</table>";
    // A zero border yields no border declarations on table or cell, yet it is consumed, and the
    // padding still reaches the th.
    const char* unbordered = "<table id=t border=0 cellpadding=3><tr><th id=c>x</th></tr></table>";
    // Consuming and declaring are separate: align=justify on a table or an empty width on a cell
    // is used up without a declaration, while an image declares width and height but doesn't
    // report them as consumed. Headings count from h1 to h6, so h7 and h12 get nothing. In the
    // stylesheet rows a td rule keeps the cellpadding hint out, a "*" rule does so just with
    // !important, and a value merely inherited from a div does not stop the p's own hint.
    const std::vector<HintCase> cases = {
        {bordered, "", "t", "border-color=#808080; border-width=2px; width=600px", {"width", "border", "cellpadding"}},
        {bordered, "", "r", "", {}},
        {bordered, "", "c", "border-color=#808080; border-width=1px; padding=4px", {}},
        {unbordered, "", "t", "", {"border", "cellpadding"}},
        {unbordered, "", "c", "padding=3px", {}},
        {"<table id=t align=center cellspacing=2 height=' 40 ' bgcolor=Navy>",
         "",
         "t",
         "background-color=navy; height=40px; margin-left=auto; margin-right=auto",
         {"align", "cellspacing", "height", "bgcolor"}},
        {"<table id=t align=justify>", "", "t", "", {"align"}},
        {"<table id=t align=RIGHT>", "", "t", "float=right", {"align"}},
        {"<table><tr><td id=c width=50% bgcolor=Red align=justify valign=baseline>",
         "",
         "c",
         "background-color=red; text-align=justify; vertical-align=baseline; width=50%",
         {"width", "bgcolor", "align", "valign"}},
        {"<td id=c width='' align=middle>", "", "c", "", {"width", "align"}},
        {"<table><tr id=r height=20 align=left valign=top width=9>",
         "",
         "r",
         "height=20px; text-align=left; vertical-align=top",
         {"height", "align", "valign"}},
        {"<table><tr><th id=c valign=top>", "", "c", "vertical-align=top", {"valign"}},
        {"<div id=d align=Center>", "", "d", "text-align=center", {"align"}},
        {"<h6 id=h align=right>", "", "h", "text-align=right", {"align"}},
        {"<h7 id=h align=right>", "", "h", "", {}},
        {"<h12 id=h align=right>", "", "h", "", {}},
        {"<span id=s align=center>", "", "s", "", {}},
        {"<p id=p valign=top width=5>", "", "p", "", {}},
        {"<img id=i align=center>", "", "i", "", {"align"}},
        {"<img id=i align=middle width=40 height=1.5 hspace=3 vspace=4%>",
         "",
         "i",
         "height=1.5; margin-bottom=4%; margin-left=3px; margin-right=3px; margin-top=4%; vertical-align=middle; "
         "width=40px",
         {"align", "hspace", "vspace"}},
        {"<img id=i align=left width=0 height=auto>", "", "i", "float=left", {"align"}},
        {"<table cellpadding=4><tr><td id=c>", "td{padding:0}", "c", "", {}},
        {"<table cellpadding=4><tr><td id=c>", "*{padding:0}", "c", "padding=4px", {}},
        {"<table cellpadding=4><tr><td id=c>", "*{padding:0 !important}", "c", "", {}},
        {"<div id=d align=left>", "div{text-align:right}", "d", "", {"align"}},
        {"<div><p id=p align=left>", "div{text-align:right}", "p", "text-align=left", {"align"}},
    };
    for (const HintCase& c : cases) {
        // Each row needs a fresh document because the hints are written into the nodes' inline
        // styles.
        const StyledDocument doc(c.html);
        // The sheet goes first: whether a hint is dropped depends on the declarations that already
        // apply to the element.
        doc.applyCss(c.css);
        const auto consumed = applyHints(doc);
        EXPECT_EQ(inlineOf(doc.element(c.id)), c.declarations) << c.html << " " << c.css;
        EXPECT_EQ(consumed.at(c.id), c.consumed) << c.html << " " << c.css;
    }
}

TEST(PresentationalHintsTest, TheStyleAttributeBeatsAHintAndInheritableHintsReachTheContents)
{
    const StyledDocument doc("<div id=d align=center><p id=p align=right>t</p><span id=s>u</span></div>");
    // Set before the hints run, this entry plays the part of a "style" attribute, and align=right
    // must leave it alone.
    doc.element("p").getInlineStyle()["text-align"] = "left";
    applyHints(doc);
    EXPECT_EQ(inlineOf(doc.element("d")), "text-align=center");
    EXPECT_EQ(inlineOf(doc.element("p")), "text-align=left");
    // The text sits two levels below d, inside a span without hints, so the value has to pass
    // through the span to get here.
    EXPECT_EQ(describeStyle(doc.node("text of s"), "styles", "text-align"), "center <d");
    EXPECT_EQ(describeStyle(doc.element("p"), "styles", "text-align"), "center <d")
        << "its own value stays in the inline style";
    EXPECT_EQ(doc.element("d").getPropagatedStyles()["styles"]["text-align"], "center");
}

TEST(PresentationalHintsTest, OnlyBareDigitsBecomePixels)
{
    // The text is trimmed and gets "px" if what remains is all digits; it isn't read as a number,
    // so "007" keeps its zeros. A sign, a point or a unit leaves the trimmed text as it is, which
    // is why the image row above expects height=1.5.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"20", "20px"}, {" 20 ", "20px"}, {"007", "007px"}, {"50%", "50%"}, {"1.5", "1.5"},
        {"-3", "-3"},   {"", ""},         {"  ", ""},       {"2em", "2em"}, {"+4", "+4"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(css::toCssLength(text), expected) << "'" << text << "'";
}

TEST(PresentationalHintsTest, TextAndNodesOfOtherKindsTakeNoHints)
{
    const StyledDocument doc("<div id=d align=center>t<!-- c --></div>");
    for (const HtmlNodePtr& child : doc.element("d").getChildren())
        EXPECT_TRUE(css::applyPresentationalHints(child->getWidget().get(), child.get()).empty());
    // Null arguments have to give an empty result too.
    EXPECT_TRUE(css::applyPresentationalHints(nullptr, nullptr).empty());
}

} // namespace
