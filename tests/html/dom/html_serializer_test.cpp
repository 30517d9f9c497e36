// Writing nodes back as HTML text, and reading that text back.

#include <gtest/gtest.h>

#include <string>

#include "html/dom/html_node.h"
#include "html/dom/html_parser.h"
#include "html/dom/html_tree_checks.h"

namespace {

using htmltest::dumpChildren;

// Each test takes nodes, parsed or built by hand, and compares the string they are written as. One
// walks a table of markup and expected output. One parses the output again and compares dumps of
// the two trees, so the text may differ from the source as long as the tree does not. The last
// pins down what toString(false), innerHTML and outerHTML include.
struct WriteCase
{
    const char* html;
    const char* written;
};

TEST(HtmlSerializer, WritesWhatItReads)
{
    // Two literal opening braces go out as entities, because bare ones would be read back as an
    // interpolation. Script text stays unescaped, while option text is escaped.
    const WriteCase cases[] = {
        {"<div></div>", "<div />"},
        {"<input type=checkbox disabled>", "<input type=\"checkbox\" disabled />"},
        {"<a title='say \"hi\" &amp; go'>x</a>", "<a title=\"say &quot;hi&quot; &amp; go\">x</a>"},
        {"1 &lt; 2 &amp;&amp; 3 &gt; 2", "1 &lt; 2 &amp;&amp; 3 &gt; 2"},
        {"<p>{{ name }}!</p>", "<p>{{name}}!</p>"},
        {"&#123;&#123;x}}", "&#123;&#123;x}}"},
        {"<script>if (a < b && c) {}</script>", "<script>if (a < b && c) {}</script>"},
        {"<option>a &lt; b</option>", "<option>a &lt; b</option>"},
        {"<!--note--><!DOCTYPE html>", "<!--note--><!DOCTYPE html>"},
        {"<b c=\"2\" a=\"1\" b>x</b>", "<b c=\"2\" a=\"1\" b>x</b>"},
        {"<root>a</root>", "<root>a</root>"},
    };
    for (const auto& [html, written] : cases)
        EXPECT_EQ(parseHtml(html)->toString(true), written) << html;
}

TEST(HtmlSerializer, ReadingTheTextGivesTheSameTree)
{
    const char* const documents[] = {
        "<p title='a&quot;b' data-x=\"<y>\">1 < 2 {{ total }} &#123;&#123;literal}} &amp;lt;</p>",
        "<div>{{ a} }}</div><textarea>{{ kept }} &amp;</textarea>",
        "<ul><li>one<li>two</ul><select><option>a<option>b</select>",
        "<div><style>p > b { color: red }</style>text</div>",
    };
    for (const char* html : documents) {
        const HtmlNodePtr first = parseHtml(html);
        const HtmlNodePtr second = parseHtml(first->toString(true));
        EXPECT_EQ(dumpChildren(*second), dumpChildren(*first)) << html;
    }
}

TEST(HtmlSerializer, ChildrenAndOwnText)
{
    const HtmlNodePtr p = HtmlNode::createElement("p");
    p->append(HtmlNode::createElement("span"));
    // With false the span is left out, and p gets both tags rather than the short form.
    EXPECT_EQ(p->toString(false), "<p></p>");
    p->setText("x");
    EXPECT_EQ(p->toString(false), "<p>x</p>");
    // An element's own text follows its children, although false writes the text without them.
    EXPECT_EQ(p->innerHTML(), "<span />x");
    EXPECT_EQ(p->outerHTML(), "<p><span />x</p>");
    const HtmlNodePtr document = parseHtml("<b></b><i></i>");
    EXPECT_EQ(document->toString(true), "<b /><i />");
    EXPECT_EQ(HtmlNode::createText("name", true)->toString(true), "{{name}}");
    EXPECT_EQ(HtmlNode::createComment("c")->innerHTML(), "<!--c-->");
}

} // namespace
