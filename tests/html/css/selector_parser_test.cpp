// Selector text to steps: combinators, compounds, attribute conditions with
// every operator and quote form, pseudo-classes with arguments, and the odd
// inputs the parser must take without complaint.

#include <gtest/gtest.h>

#include <string>

#include "html/css/selector.h"
#include "html/css/selector_describe.h"

namespace {

using htmltest::describe;

// Parses selector texts and compares the steps, written out by describe as short text, with the
// expected form. The steps come subject first with the combinators between them, so "div > p.note"
// reads "p.note > div". The last test looks at the parsed structure itself, because describe does
// not show the numeric values of the enums.
struct ParseCase
{
    const char* text;
    const char* steps; // subject first; "" for no steps
};

TEST(SelectorParser, TextGivesSteps)
{
    // Of several combinators in a row the last one counts, and one without a compound on either
    // side is dropped. Parsing stops at a top-level comma or a stray closer, while commas inside
    // an argument belong to it. A second id replaces the first. Pseudo-classes are written last,
    // so .on moves ahead of :nth-child, and "::" gives an empty name before "before".
    const ParseCase cases[] = {
        {"", ""},
        {"   ", ""},
        {"div > p.note", "p.note > div"},
        {"a b", "b a"},
        {"a\tb\v c", "c b a"},
        {"h1 + p ~ span", "span ~ p + h1"},
        {"a>b+c~d", "d ~ c + b > a"},
        {"a > > b", "b > a"},
        {"a > + b", "b + a"},
        {"a >", "a"},
        {"> a", "a"},
        {"DIV.Big", "div.Big"},
        {"*", "*"},
        {"*.x", ".x"},
        {"*div", "*"},
        {"a,b", "a"},
        {"#a#b", "#b"},
        {"a#", "a"},
        {"a..b.", "a.b"},
        {"h2-x_y9.c-1_", "h2-x_y9.c-1_"},
        {"9a.b", ".b"},
        {"p\\x.y", "p.y"},
        {"li:nth-child(2n+1).on", "li.on:{nth-child(2n+1)}"},
        {"a:not(:hover)", "a:{not(:hover)}"},
        {"p::before", "p:{}:{before}"},
        {"p:first-child:hover", "p:{first-child}:{hover}"},
        {"p:Hover", "p:{Hover}"},
        {"a:nth-child(2n", "a:{nth-child(2n}"},
        {":is(a, :focus)", ":{is(a, :focus)}"},
        {":is(a,(b)) x", "x :{is(a,(b))}"},
        {"div:has(> span)", "div:{has(> span)}"},
        {"a)b c", "a"},
    };
    for (const auto& [text, steps] : cases)
        EXPECT_EQ(describe(Selector::parse(text)), steps) << "'" << text << "'";
}

TEST(SelectorParser, AttributeConditions)
{
    // Names are lower-cased, values are not. A malformed operator such as == or a lone ~ leaves a
    // plain existence test. Text after a quoted value is ignored, but without quotes it belongs to
    // the value, as in 'a i'. Within an open quote a bracket is ordinary text, so [x="a] gives
    // 'a]'.
    const ParseCase cases[] = {
        {"[x]", "[x exists]"},
        {"[X]", "[x exists]"},
        {"[x y=1]", "[x exists]"},
        {"[x=1]", "[x = '1']"},
        {"[x~=a]", "[x ~= 'a']"},
        {"[x^=a]", "[x ^= 'a']"},
        {"[x$=a]", "[x $= 'a']"},
        {"[x*=a]", "[x *= 'a']"},
        {"[x|=en]", "[x |= 'en']"},
        {"[x=]", "[x = '']"},
        {"[x==1]", "[x exists]"},
        {"[x~y]", "[x exists]"},
        {"[Data-X = 'v w' ]", "[data-x = 'v w']"},
        {"[x=\"a b\"]", "[x = 'a b']"},
        {"[x='a\"b']", "[x = 'a\"b']"},
        {"[x=\"a]", "[x = 'a]']"},
        {"[x=\"a]\"].c", ".c[x = 'a]']"},
        {"[x=a i]", "[x = 'a i']"},
        {"[x=\"A\" i]", "[x = 'A']"},
        {"[x=a\\]", "[x = 'a\\']"},
        {"a[x=1][y]", "a[x = '1'][y exists]"},
        {"[x=1", "[x = '1']"},
    };
    for (const auto& [text, steps] : cases)
        EXPECT_EQ(describe(Selector::parse(text)), steps) << text;
}

TEST(SelectorParser, CombinatorsAreKeptAsTheirValues)
{
    const Selector selector = Selector::parse("a b > c + d ~ e");
    ASSERT_EQ(selector.steps.size(), 5u);
    // Each step holds the combinator to its left: e has ~, d has +, c has > and b the blank.
    EXPECT_EQ(selector.steps[0].combinator, Combinator::Sibling);
    EXPECT_EQ(selector.steps[1].combinator, Combinator::Adjacent);
    EXPECT_EQ(selector.steps[2].combinator, Combinator::Child);
    EXPECT_EQ(selector.steps[3].combinator, Combinator::Descendant);
    EXPECT_EQ(int(Combinator::Sibling), 3);
    EXPECT_EQ(int(AttrOp::DashMatch), 6);
    EXPECT_EQ(Selector::parseCompound(""), SimpleSelector{});
}

} // namespace
