// One selector against every node of a small fixture: each element is named
// by its "k" attribute (a text node by its quoted text), and a "state"
// attribute sets the hover, focus and active flags that nothing else sets.

#include <gtest/gtest.h>

#include <string>

#include "html/css/selector_matching.h"
#include "html/dom/html_parser.h"
#include "html/dom/html_tree_checks.h"

namespace {

// Runs matchFrom over parsed fixtures and compares the nodes it accepts with the expected ones. In
// the table tests each row goes through fixture, which parses the HTML and sets the state flags,
// then through matching, which tries the selector on the nodes in document order and joins the
// names of those that hold. The result is a single string, so a missing, extra or misplaced node
// shows up in the failure message. Two tests go round the tables: one calls matchFrom directly on
// a node without a parent, the other checks that references into the selector cache stay valid.
HtmlNodePtr fixture(const std::string& html)
{
    const HtmlNodePtr document = parseHtml(html);
    for (const auto& [node, depth] : htmltest::nodesOf(document)) {
        const std::string state = node->getAttr("state");
        // Flags are found as substrings, so one attribute may set several at once, and a state
        // that names none of them clears all three.
        node->setHovered(state.find("hover") != std::string::npos);
        node->setFocused(state.find("focus") != std::string::npos);
        node->setActive(state.find("active") != std::string::npos);
    }
    return document;
}

// The names of the nodes that match, in document order.
std::string matching(const HtmlNodePtr& document, const std::string& selector)
{
    std::string names;
    for (const auto& [node, depth] : htmltest::nodesOf(document)) {
        // Steps are stored subject first, so index 0 tests the node itself against the rightmost
        // compound and works outwards from there.
        if (!matchFrom(node, getOrParseSelector(selector), 0))
            continue;
        // An element without "k" falls back to its tag, which is how "root" gets into the expected
        // lists. A text node keeps its quotes and so never has an empty name.
        const std::string name = node->isElement() ? node->getAttr("k") : "'" + node->getText() + "'";
        names += (names.empty() ? "" : " ") + (name.empty() ? node->getTag() : name);
    }
    return names;
}

// One row: the markup, the selector, and the expected names joined by single spaces; "" means that
// no node matches.
struct MatchCase
{
    const char* html;
    const char* selector;
    const char* matches;
};

// The element children are li 1, li 2, p 3 and li 4, at positions 1 to 4. The text and the comment
// between them must not count: li 1 is still the first child after "t" and the comment.
const char* const kList = "<ul k=u>t<!--c--><li k=1>a</li>x<li k=2 class='x y'></li><p k=3></p><li k=4></li></ul>";

// Root has no parent, yet passes the nth forms as position 1, while :first-child and the other
// keyword forms reject it.
TEST(SelectorMatching, StructuralPseudoClasses)
{
    // From the end, li 4 is 1 and p 3 is 2, so -n+2 takes both. By type the li elements are
    // counted alone: li 2 is second, li 4 last, and p 3 is first and last of its own. A comment
    // leaves an element :empty, a text does not. An unclosed nth argument filters nothing, while
    // an empty one matches nothing.
    const MatchCase cases[] = {
        {kList, "li:first-child", "1"},
        {kList, ":last-child", "u 4"},
        {kList, "li:nth-child(1)", "1"},
        {kList, ":nth-child(odd)", "root u 1 3"},
        {kList, ":nth-child(2n)", "2 4"},
        {kList, ":nth-last-child(1)", "root u 4"},
        {kList, ":nth-last-child(-n+2)", "root u 3 4"},
        {kList, ":nth-of-type(2)", "2"},
        {kList, ":nth-last-of-type(1)", "root u 3 4"},
        {kList, ":first-of-type", "u 1 3"},
        {kList, ":last-of-type", "u 3 4"},
        {kList, ":only-of-type", "u 3"},
        {kList, ":only-child", "u"},
        {"<a k=a><b k=b></b></a>", ":only-child", "a b"},
        {"<a k=a></a><i k=i><!--c--></i><s k=s>t</s><u k=u><b k=b></b></u>", ":empty", "a i b"},
        {kList, ":root", "root"},
        {kList, ":scope", ""},
        {kList, "li:nth-child(2n+1", "1 2 4"},
        {kList, ":nth-child()", ""},
    };
    // matching returns a std::string, so the expected char pointer is compared by content and not
    // by address.
    for (const auto& [html, selector, matches] : cases)
        EXPECT_EQ(matching(fixture(html), selector), matches) << selector << " on " << html;
}

TEST(SelectorMatching, StatePseudoClassesReadFlagsAndAttributes)
{
    // The active i sits inside the focused b, which shows the direction: :focus-within climbs from
    // b to d and root but does not go down to i, and :active stays on i alone.
    const char* const states = "<div k=d><a k=a state=hover></a><b k=b state=focus><i k=i "
                               "state=active></i></b><s k=s></s></div>";
    // For both aria attributes "true" and "1" count as set. "yes" does not, so input 4 stays
    // enabled, and neither does "false" on input 8.
    const char* const inputs = "<p k=p><input k=1 disabled><input k=2 aria-disabled=true><input k=3 "
                               "aria-disabled=1><input k=4 aria-disabled=yes><input k=5 checked><input k=6 "
                               "aria-checked=true><input k=7 aria-checked=1><input k=8 aria-checked=false></p>";
    const MatchCase cases[] = {
        {states, ":hover", "a"},
        {states, ":focus", "b"},
        {states, ":focus-visible", "b"},
        {states, ":active", "i"},
        {states, ":focus-within", "root d b"},
        {inputs, "input:disabled", "1 2 3"},
        {inputs, "input:enabled", "4 5 6 7 8"},
        {inputs, ":checked", "5 6 7"},
        {states, "a:pressed", "a"},
        {states, "a:Hover", "a"},
    };
    for (const auto& [html, selector, matches] : cases)
        EXPECT_EQ(matching(fixture(html), selector), matches) << selector;
}

TEST(SelectorMatching, CompoundsAttributesAndCombinators)
{
    // Text and a comment stand between the h1 and p1, yet "h1 + p" must find p1, because adjacency
    // looks at elements alone.
    const char* const page = "<div k=d id=top lang=en-US><h1 k=h></h1>t<!--c--><p k=p1 class='x y' title='a b'>"
                             "</p><p k=p2 lang=english><span k=s></span></p><div k=e><p k=p3 class=x></p></div>"
                             "</div>";
    // |= takes "en-US" but not "english", since the value must end or go on with a dash. A missing
    // title reads as empty: p2 and p3 pass [title=''] and [title^='']. ~= compares single words,
    // so neither 'a b' nor '' can match. Root has no parent and drops out of "* > *", and an empty
    // selector has no step to match.
    const MatchCase cases[] = {
        {page, "p.x", "p1 p3"},
        {page, "p.x.y", "p1"},
        {page, "#top", "d"},
        {page, "div#top.x", ""},
        {page, "[lang|=en]", "d"},
        {page, "[title~=b]", "p1"},
        {page, "[title~='a b']", ""},
        {page, "[title^=a]", "p1"},
        {page, "[title$=' b']", "p1"},
        {page, "[title*=' ']", "p1"},
        {page, "p[lang]", "p2"},
        {page, "p[title='']", "p2 p3"},
        {page, "p[title^='']", "p1 p2 p3"},
        {page, "p[title~='']", ""},
        {page, "P", "p1 p2 p3"},
        {page, "h1 + p", "p1"},
        {page, "h1 ~ p", "p1 p2"},
        {page, "h1 ~ *", "p1 p2 e"},
        {page, "div > p", "p1 p2 p3"},
        {page, "div div p", "p3"},
        {page, "#top > div > p", "p3"},
        {page, "div > div > div p", ""},
        {page, "p span", "s"},
        {page, "* > *", "d h p1 p2 s e p3"},
        {page, "", ""},
    };
    for (const auto& [html, selector, matches] : cases)
        EXPECT_EQ(matching(fixture(html), selector), matches) << selector;
}

TEST(SelectorMatching, SelectorListPseudoClasses)
{
    const char* const page =
        "<div k=d><p k=p1 class=x></p><p k=p2><b k=b><span k=s></span></b></p><section k=c><span k=t></span>"
        "</section></div>";
    // Arguments are matched with their full ancestry: both p elements lie under the div, so
    // :not(div p) leaves none, and section:has(div span) holds although that div is outside the
    // section. An empty list matches nothing, which makes :not() true for each element.
    const MatchCase cases[] = {
        {page, "p:not(div p)", ""},
        {page, "p:not(.x)", "p2"},
        {page, ":not()", "root d p1 p2 b s c t"},
        {page, "p:is(.x, b)", "p1"},
        {page, ":is()", ""},
        {page, ":where(section, b)", "b c"},
        {page, ":is(div > b)", "b"},
        {page, ":has(> span)", "root d p2 b c"},
        {page, ":has(b span)", "root d p2 b"},
        {page, "p:has(a, b)", "p2"},
        {page, "section:has(div span)", "c"},
        {page, ":has()", ""},
        {page, ":not(:has(*))", "p1 s t"},
    };
    for (const auto& [html, selector, matches] : cases)
        EXPECT_EQ(matching(fixture(html), selector), matches) << selector;
}

// A selector nested deeper than the stack could follow holds for no element;
// within the bound nesting keeps its meaning.
TEST(SelectorMatching, NestedListsStopAtTheirBound)
{
    // nested(2, "p") gives ":is(:is(p))".
    const auto nested = [](int levels, const std::string& inner) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += ":is(";
        text += inner;
        return text + std::string(levels, ')');
    };
    const HtmlNodePtr page = fixture("<div k=d><p k=p></p></div>");
    EXPECT_EQ(matching(page, nested(31, "p")), "p");
    // The outer :not adds a level to the 30 inside, so this is 31 deep like the line before, and
    // the negation still works there.
    EXPECT_EQ(matching(page, ":not(" + nested(30, "p") + ")"), "root d");
    EXPECT_EQ(matching(page, nested(33, "p")), "");
    EXPECT_EQ(matching(page, nested(10000, "p")), "");
}

TEST(SelectorMatching, TextCommentAndDeclarationNodes)
{
    const char* const page = "<!doctype html><p k=p>one<!--c-->{{ two }}</p>";
    // "*" takes elements alone; the three node pseudo-classes let text nodes in as well, but not
    // the comment or the doctype. A type name still restricts, so p:nodes gives just p.
    const MatchCase cases[] = {
        {page, "*", "root p"},
        {page, ":node-all", "root p 'one' 'two'"},
        {page, ":nodes", "root p 'one' 'two'"},
        {page, "*:all-node", "root p 'one' 'two'"},
        {page, "p:nodes", "p"},
        {page, ":nodes:first-child", "p 'one' 'two'"},
    };
    for (const auto& [html, selector, matches] : cases)
        EXPECT_EQ(matching(fixture(html), selector), matches) << selector;
}

TEST(SelectorMatching, ANodeWithoutParent)
{
    const HtmlNodePtr alone = HtmlNode::createElement("p");
    // The nth forms treat a lone node as position 1 of 1, hence true for (1) and false for (2).
    const std::pair<const char*, bool> cases[] = {
        {":first-child", false},   {":last-child", false},
        {":only-child", false},    {":first-of-type", false},
        {":last-of-type", false},  {":only-of-type", false},
        {":nth-child(1)", true},   {":nth-last-child(1)", true},
        {":nth-of-type(1)", true}, {":nth-last-of-type(2)", false},
        {":root", true},
    };
    for (const auto& [selector, holds] : cases)
        EXPECT_EQ(matchFrom(alone, getOrParseSelector(selector), 0), holds) << selector;
    EXPECT_FALSE(matchFrom(nullptr, getOrParseSelector("*"), 0));
    EXPECT_FALSE(matchFrom(alone, getOrParseSelector("p"), 1)) << "past the last step";
}

TEST(SelectorMatching, TheCacheParsesEachTextOnce)
{
    const Selector& first = getOrParseSelector("cache-test > b");
    EXPECT_EQ(&getOrParseSelector("cache-test > b"), &first);
    // The key is the raw text: a leading blank makes another entry, even though it parses to the
    // same steps.
    EXPECT_NE(&getOrParseSelector(" cache-test > b"), &first);
    // The 2000 new texts force the cache to grow. A container that moves its entries when growing
    // would leave first dangling.
    for (int i = 0; i < 2000; ++i)
        getOrParseSelector("cache-filler-" + std::to_string(i));
    EXPECT_EQ(&getOrParseSelector("cache-test > b"), &first) << "references stay valid as the cache grows";
    EXPECT_EQ(first.steps.size(), 2u);
    EXPECT_TRUE(getOrParseSelector("   ").steps.empty());
}

} // namespace
