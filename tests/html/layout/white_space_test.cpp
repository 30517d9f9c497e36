// The white-space rules on HTML widget texts: collapsing and trimming as
// CSS Text 3 processes white space where the layout follows it, the spaces
// kept next to inline neighbours, the modes' wrap and auto-resize flags, and
// the natural size of a text in the bundled bitmap font.

#include <gtest/gtest.h>

#include <string>

#include "html/layout/bundled_font.h"
#include "html/layout/flow_tree.h"
#include "html/layout/white_space.h"

namespace {

using html::layout::collapseWhiteSpace;
using testsupport::FlowTree;

TEST(WhiteSpaceTest, CollapsingFollowsTheWhiteSpaceProcessingRules)
{
    const struct
    {
        const char* text;
        bool keepLineFeeds;
        const char* expected;
    } cases[] = {
        // Every white-space character joins a run that becomes one space;
        // spaces at the start and end of a line are removed.
        {"  a \n\t b  ", false, "a b"},
        {"a\r\n\r\nb", false, "a b"},
        {"a\f\vb", false, "a b"},
        {" \t\n\r\f\v ", false, ""},
        {"word", false, "word"},
        // pre-line: segment breaks stay, spaces and tabs collapse.
        {"a\n\nb", true, "a\n\nb"},
        {"\n a\n", true, "\n a\n"},
        // The layout's own rule: a line feed only ends a run, so the space
        // before and after it stays (CSS would remove both).
        {"  a \n\t b  ", true, "a \n b"},
        {"a\t\r b", true, "a b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(collapseWhiteSpace(c.text, c.keepLineFeeds), c.expected) << testing::PrintToString(c.text);
}

TEST(WhiteSpaceTest, PreDropsOneLeadingLineBreak)
{
    const struct
    {
        std::string text, expected;
    } cases[] = {
        {"\r\n\r\nx", "\r\nx"}, {"\nx", "x"}, {"\n", ""}, {"\rx", "\rx"}, {" \nx", " \nx"}, {"", ""},
    };
    for (auto c : cases) {
        html::layout::stripPreStartNewline(c.text);
        EXPECT_EQ(c.text, c.expected);
    }
}

// The text node between two elements of a paragraph, styled and set.
struct ParagraphText
{
    std::string whiteSpace;
    std::string before, after; // displays of the neighbours; "-" for none
    std::string text;
    std::string expected;
};

std::string elementFor(const std::string& display, const std::string& id)
{
    return display == "-" ? "" : "<span id=\"" + id + "\">x</span>";
}

TEST(WhiteSpaceTest, ASpaceStaysNextToInlineNeighboursOnly)
{
    const ParagraphText cases[] = {
        {"", "inline", "inline-block", "  ", " "},
        {"", "-", "block", "  ", ""},
        {"", "-", "-", "  a \n\t b  ", "a b"},
        {"", "", "block", "  a \n\t b  ", " a b"},
        {"", "block", "inline-flex", "  a \n\t b  ", "a b "},
        {"", "table", "list-item", "  a  ", "a"},
        {"pre-line", "-", "-", "  a \n\t b  ", "a \n b"},
        {"pre", "inline", "inline", "\r\n  a\n", "  a\n"},
        {"pre-wrap", "-", "-", "\n", ""},
        {"nowrap", "inline", "-", " a\tb ", " a b"},
    };
    for (const ParagraphText& c : cases) {
        FlowTree tree("<p id=\"p\">" + elementFor(c.before, "before") + "t" + elementFor(c.after, "after") + "</p>");
        if (c.before != "-")
            tree.node("before").getInlineStyle()["display"] = c.before;
        if (c.after != "-")
            tree.node("after").getInlineStyle()["display"] = c.after;
        tree.node("text of p").getInlineStyle()["white-space"] = c.whiteSpace;
        tree["text of p"].setText(c.text);
        EXPECT_EQ(tree["text of p"].getText(), c.expected)
            << c.whiteSpace << " between " << c.before << " and " << c.after << ": " << testing::PrintToString(c.text);
    }
}

TEST(WhiteSpaceTest, ACommentIsNoInlineNeighbour)
{
    FlowTree tree("<p><b>x</b><!-- c -->  y  <!-- d --><b>z</b></p>");
    UIWidget& text = *tree["p"].getChildByIndex(3);
    text.setText("  y  ");
    EXPECT_EQ(text.getText(), "y");
}

TEST(WhiteSpaceTest, EachModeSetsWrappingAndAutoResize)
{
    const struct
    {
        std::string whiteSpace;
        bool wrap, autoResize;
    } cases[] = {
        {"normal", true, false},   {"nowrap", false, true},   {"pre", false, true},
        {"pre-wrap", true, false}, {"pre-line", true, false}, {"balance", true, false},
    };
    for (const auto& c : cases) {
        FlowTree tree("<p id=\"p\"></p>");
        UIWidget& p = tree["p"];
        p.setProp(PropTextWrap | PropTextHorizontalAutoResize | PropTextVerticalAutoResize, !c.wrap);
        tree.node("p").getInlineStyle()["white-space"] = c.whiteSpace;
        p.setText("a b");
        EXPECT_EQ(p.hasProp(PropTextWrap), c.wrap) << c.whiteSpace;
        EXPECT_EQ(p.hasProp(PropTextHorizontalAutoResize), c.autoResize) << c.whiteSpace;
        EXPECT_EQ(p.hasProp(PropTextVerticalAutoResize), c.autoResize) << c.whiteSpace;
    }
}

TEST(WhiteSpaceTest, WrapOptionsTheElementDoesNotSetAreReset)
{
    FlowTree tree("<p id=\"p\">text</p>");
    UIWidget& p = tree["p"];
    UIWidget& text = tree["text of p"];
    // Both set away from the defaults; every other option keeps its own.
    const WrapOptions breakAllAnywhere = [] {
        WrapOptions options;
        options.wordBreak = 1;
        options.overflowWrap = 2;
        return options;
    }();
    p.editTextWrapOptions() = breakAllAnywhere;
    text.editTextWrapOptions() = breakAllAnywhere;
    tree.node("p").getInlineStyle()["word-break"] = "break-all";
    p.setText("own");
    EXPECT_EQ(p.getTextWrapOptions().overflowWrap, 0) << "no overflow-wrap: reset";
    EXPECT_EQ(p.getTextWrapOptions().wordBreak, 1) << "word-break set: kept";

    p.editTextWrapOptions() = breakAllAnywhere;
    text.setText("a text node's options are its parent's");
    EXPECT_EQ(p.getTextWrapOptions().overflowWrap, 0);
    EXPECT_EQ(p.getTextWrapOptions().wordBreak, 0);
    EXPECT_EQ(text.getTextWrapOptions().overflowWrap, 2);
}

class HtmlTextSizeTest : public testsupport::BundledFontTest
{
};

TEST_F(HtmlTextSizeTest, TheNaturalSizeIsTheTextLaidOutInTheWidgetsFont)
{
    const struct
    {
        std::string whiteSpace, text;
        std::vector<std::string> lines;
    } cases[] = {
        {"normal", "  Options \n and   more ", {"Options and more"}},
        {"pre", "\nfirst line\nsecond, longer line", {"first line", "second, longer line"}},
        {"pre-line", "Wide  words\n  x", {"Wide words", " x"}},
    };
    for (const auto& c : cases) {
        FlowTree tree("<p id=\"p\"></p>");
        tree["p"].setFont(kFont);
        tree.node("p").getInlineStyle()["white-space"] = c.whiteSpace;
        tree["p"].setText(c.text);
        int widest = 0;
        for (const std::string& line : c.lines)
            widest = std::max(widest, lineWidth(line));
        const int lines = int(c.lines.size());
        EXPECT_EQ(tree["p"].getHtmlTextIntrinsicSize(), Size(widest, lines * m_height)) << c.text;
    }
}

TEST_F(HtmlTextSizeTest, AWidgetOutsideHtmlKeepsNoNaturalSize)
{
    const auto plain = std::make_shared<UIWidget>();
    plain->setFont(kFont);
    plain->setText("words");
    plain->computeHtmlTextIntrinsicSize();
    EXPECT_EQ(plain->getHtmlTextIntrinsicSize(), Size(-1, -1));
}

} // namespace
