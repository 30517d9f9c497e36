// The HTML reader: input text against the tree it gives (tags, attributes in
// their order, own texts in braces, texts quoted), its repairs and its bounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "html/dom/html_parser.h"
#include "html/dom/html_tree_checks.h"

namespace {

using htmltest::depthOf;
using htmltest::dumpChildren;
using htmltest::treeFaults;

struct ParseCase
{
    const char* html;
    // The expected dump: attributes in brackets, an element's own text in braces, text nodes in
    // quotes, interpolations in double braces and children in parentheses.
    const char* tree;
};

void expectTrees(const std::vector<ParseCase>& cases)
{
    for (const auto& [html, tree] : cases) {
        const HtmlNodePtr document = parseHtml(html);
        EXPECT_EQ(dumpChildren(*document), tree) << html;
        // Checked for every input, because a tree can print correctly while its parent links,
        // sibling links or indexes are wrong.
        EXPECT_EQ(treeFaults(document, true), "") << html;
    }
}

TEST(HtmlParser, ElementsAttributesAndVoidTags)
{
    // Rules worth knowing before changing a row: a repeated attribute keeps its place and takes
    // the last value, a slash inside an unquoted value belongs to it unless it stands right before
    // the ">", and "/>" closes even a div, so c becomes its sibling. A quote that never closes
    // takes the rest of the input, here "open>b".
    expectTrees({
        {"", ""},
        {" \n\t ", ""},
        {"<DIV ID=Main>Hi</DIV>", "div[id=Main](\"Hi\")"},
        {"<br>a<img src=x.png/>b<div/>c", "br \"a\" img[src=x.png] \"b\" div \"c\""},
        {"<a href=/img/a.png x = 'it\"s' y=\"it's\" z>", "a[href=/img/a.png][x=it\"s][y=it's][z]"},
        {"<a b=1 b=2 class='x y' class=z>", "a[b=2][class=z]"},
        {"<a \"x\">", "a[x]"},
        {"<a x=>", "a[x]"},
        {"<a x=\"1 &amp; 2\" y=&lt;>", "a[x=1 & 2][y=<]"},
        {"<a x='open>b", "a[x=open>b]"},
        {"<b>x</b> <i>y</i>", "b(\"x\") i(\"y\")"},
        {"a <b>", "\"a \" b"},
    });
}

TEST(HtmlParser, ImpliedEndTags)
{
    // A start tag looks at the innermost open element alone. In "<li>a<li>b" that is an li, which
    // ends; in "<li><p>a<li>b" it is the p, which an li does not end, so the second li lands
    // inside it. The table rows show the same with a td between two tr tags.
    expectTrees({
        {"<p>a<div>b</div>", "p(\"a\") div(\"b\")"},
        {"<p>a<span>b</span></p>", "p(\"a\" span(\"b\"))"},
        {"<ul><li>a<li>b</ul>", "ul(li(\"a\") li(\"b\"))"},
        {"<li><p>a<li>b", "li(p(\"a\" li(\"b\")))"},
        {"<table><tr><td>a<tr><td>b</table>", "table(tr(td(\"a\" tr(td(\"b\")))))"},
        {"<tr><td>a<tbody>", "tr(td(\"a\" tbody))"},
        {"<tr>a<tbody>b", "tr(\"a\") tbody(\"b\")"},
        {"<td>a<th>b", "td(\"a\") th(\"b\")"},
        {"<dl><dt>a<dd>b<dt>c</dl>", "dl(dt(\"a\") dd(\"b\") dt(\"c\"))"},
        {"<select><option>a<option>b<optgroup><option>c</select>", "select(option{a} option{b} optgroup(option{c}))"},
        {"<div>a</span>b", "div(\"a\") \"b\""},
        {"x</y>z", "\"xz\""},
        {"<div></ div>c", "div \"c\""},
    });
}

TEST(HtmlParser, RawTextCommentsAndDeclarations)
{
    // Inside script and style neither tags, references nor interpolations are read; only the
    // matching end tag counts, in any letter case, so "</scripts>" is content. Both elements move
    // to the front of the document, and the texts around them join into "ab". An option also keeps
    // its text as its own, but with references decoded and comments kept as children.
    expectTrees({
        {"<script>if (a<b) {{x}} &amp;</script>", "script{if (a<b) {{x}} &amp;}"},
        {"<SCRIPT>x</b></SCRIPT>after", "script{x</b>} \"after\""},
        {"<style>a</style >b", "style{a} \"b\""},
        {"<script>a</scripts></script>", "script{a</scripts>}"},
        {"<script>abc", "script{abc}"},
        {"<div>a<style>s</style>b<script>t</script></div>", "style{s} script{t} div(\"ab\")"},
        {"<option>a<!--c-->b &lt;</option>", "option{ab <}(<!--c-->)"},
        {"a<!--c-->b<!-- open", "\"a\" <!--c--> \"b\" <!-- open-->"},
        {"<!DOCTYPE html><!x", "<!DOCTYPE html> <!x>"},
        {"<!>", "<!>"},
    });
}

TEST(HtmlParser, CharacterDataAndInterpolations)
{
    // Braces are recognised in the source, before references are decoded, so "&#123;&#123;" stays
    // text, and a reference inside an interpolation stays as written. Names are trimmed, an empty
    // one is dropped, and so is white space alone between two nodes. An opening without its end
    // stays text.
    expectTrees({
        {"1 < 2 and 3 > 2", "\"1 < 2 and 3 > 2\""},
        {"a <3 b", "\"a <3 b\""},
        {"x<", "\"x<\""},
        {"<!", "\"<!\""},
        {"&lt;b&gt; &nbsp;", "\"<b> \xA0\""},
        {"Hello {{ name }}!", "\"Hello \" {{name}} \"!\""},
        {"{{a}} {{b}}", "{{a}} {{b}}"},
        {"{{   }}x", "\"x\""},
        {"a {{b", "\"a {{b\""},
        {"&#123;&#123;x&#125;&#125;", "\"{{x}}\""},
        {"{{ a &amp; b }}", "{{a &amp; b}}"},
        {"<b>{{x}}</b>{{y}}", "b({{x}}) {{y}}"},
        {"a{{x}}<b>c</b>d", "\"a\" {{x}} b(\"c\") \"d\""},
        {"a {{x}} ", "\"a \" {{x}}"},
    });
}

TEST(HtmlParser, ClassesAndIdsAreIndexedAsRead)
{
    const HtmlNodePtr document = parseHtml("<a class='x  y' class=x id=k><b class=y></b></a>");
    const HtmlNodePtr a = document->getChildren()[0];
    // Both class attributes add to the list, and repeats are kept. The index follows it: its two
    // entries for "x" both come from this element, while those for "y" come from a and from b.
    EXPECT_EQ(a->getClasses(), (std::vector<std::string>{"x", "y", "x"}));
    EXPECT_EQ(document->getClassIndex().at("x").size(), 2u);
    EXPECT_EQ(document->getClassIndex().at("y").size(), 2u);
    EXPECT_EQ(document->getIdIndex().at("k").lock(), a);
    EXPECT_EQ(document->getByTag("b").size(), 1u);
}

TEST(HtmlParser, NoTreeIsDeeperThanTheBound)
{
    std::string html;
    // 300 must stay above the bound, or the input would never reach it. No element is lost at the
    // limit: all 300 are still found by tag, but the extra ones no longer add depth.
    for (int i = 0; i < 300; ++i)
        html += "<div>";
    html += "x";
    for (int i = 0; i < 300; ++i)
        html += "</div>";
    const HtmlNodePtr document = parseHtml(html);
    EXPECT_EQ(depthOf(document), kHtmlMaxOpenElements + 1);
    EXPECT_EQ(document->getByTag("div").size(), 300u);
    EXPECT_EQ(treeFaults(document, true), "");
    // Cloning and writing are tried at full depth as well, and reading the output again must not
    // make the tree any flatter or deeper.
    const HtmlNodePtr copy = document->clone(true);
    EXPECT_EQ(copy->toString(true), document->toString(true));
    EXPECT_EQ(parseHtml(document->toString(true))->toString(true), document->toString(true));
}

struct RepairCase
{
    const char* html;
    const char* note; // a part of one of the notes, or empty for none
};

TEST(HtmlParser, NotesEachRepair)
{
    // The first row holds forms that look unusual but are no errors: an attribute without a value,
    // a closed br, a comment and a declaration. The other rows give part of a note, so its full
    // wording can change around that part.
    const RepairCase cases[] = {
        {"<div a=\"1\" b><p>x</p><br/><!--c--><!x></div>", ""},
        {"<div>", "<div> is still open at the end"},
        {"<!--c", "comment without"},
        {"<!x", "declaration without"},
        {"<script>x", "<script> without its end tag"},
        {"<a", "without \">\""},
        {"<a x='1>", "closing quote"},
        {"</a>", "ends no open element"},
        {"<div><b></div>", "also closes <b>"},
        {"<p><div></div>", "<div> ends the open <p>"},
        {"1 < 2", "\"<\" that starts no tag"},
        {"<a =b></a>", "stray byte"},
    };
    for (const auto& [html, note] : cases) {
        std::vector<HtmlRepair> repairs;
        parseHtml(html, repairs);
        if (*note == '\0') {
            // Reading repairs[0] is fine here although the list is normally empty, because the
            // message is built only when the check fails, and then there is an entry.
            EXPECT_TRUE(repairs.empty()) << html << ": " << repairs[0].what;
            continue;
        }
        // One input can cause several repairs, so any note may match. The note is copied into the
        // lambda under a new name because C++17 does not let a lambda capture a structured binding
        // directly.
        const bool noted = std::any_of(repairs.begin(), repairs.end(), [note = std::string(note)](const HtmlRepair& r) {
            return r.what.find(note) != std::string::npos;
        });
        EXPECT_TRUE(noted) << html;
    }
}

} // namespace
