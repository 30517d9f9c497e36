// Whole style sheets and bare declaration lists, read the forgiving way the
// screens need: whatever is malformed is dropped or kept as text, never
// reported, and the rules are numbered over all nesting levels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/css/stylesheet.h"

namespace {

// A rule as short text: its selectors with their event pseudo-classes
// (":!name" when negated), its declarations ("!" after an important value)
// and its number: "a, b:hover {x=y; z=w!} #0".
std::string describe(const css::Rule& rule)
{
    std::string out;
    // pseudos runs parallel to selectors, one list for each; at() throws if it is shorter instead
    // of reading past the end.
    for (size_t i = 0; i < rule.selectors.size(); ++i) {
        out += (i ? ", " : "") + rule.selectors[i];
        for (const css::PseudoInfo& pseudo : rule.pseudos.at(i))
            out += (pseudo.negated ? ":!" : ":") + pseudo.name;
    }
    out += " {";
    for (size_t i = 0; i < rule.declarations.size(); ++i) {
        const css::Declaration& declaration = rule.declarations[i];
        out += (i ? "; " : "") + declaration.property + "=" + declaration.value + (declaration.important ? "!" : "");
    }
    return out + "} #" + std::to_string(rule.order);
}

// One string for each rule, so a comparison covers content, order and numbering together.
std::vector<std::string> describe(const std::vector<css::Rule>& rules)
{
    std::vector<std::string> out;
    for (const css::Rule& rule : rules)
        out.push_back(describe(rule));
    return out;
}

// A whole sheet and the rules expected from it, in the form describe writes.
struct SheetCase
{
    std::string text;
    std::vector<std::string> rules;
};

TEST(StyleSheet, SheetsGiveTheirRulesInSourceOrder)
{
    const SheetCase cases[] = {
        {"", {}},
        {" \t\r\n\x01", {}},
        {"a{color:red}", {"a {color=red} #0"}},
        {"p{}", {"p {} #0"}},
        {"p{ \n }", {"p {} #0"}},
        {", {x:y} q{z:w}", {"q {z=w} #0"}},
        {"a, b:hover {x:y}", {"a, b:hover {x=y} #0"}},
        {":hover {x:y}", {"*:hover {x=y} #0"}},
        {"a:not(:focus) {x:y}", {"a:!focus {x=y} #0"}},
        {"a:first-child:hover, .x:CHECKED{x:y}", {"a:first-child:hover, .x:checked {x=y} #0"}},
        {"a{x:'}'} b{y:z}", {"a {x='}'} #0", "b {y=z} #1"}},
        {"a{x:y} ; b{z:w}", {"a {x=y} #0", "; b {z=w} #1"}},
        {"a{b:c} trailing text", {"a {b=c} #0"}},
        {"a { color: red", {"a {color=red} #0"}},
        {"a { x: 'red; } b { y: z }", {"a {x='red; } b { y: z }} #0"}},
        {"a {", {"a {} #0"}},
        {"a{b:c}/* d{e:f}", {"a {b=c} #0"}},
        {"a/* { */{b:c}", {"a {b=c} #0"}},
        {"a{x:'/* in a string */y'}", {"a {x='y'} #0"}},
        {"a{b:c/*/d*/}", {"a {b=c} #0"}},
        {"a{b:c/**/d}", {"a {b=cd} #0"}},
    };
    for (const auto& [text, rules] : cases)
        EXPECT_EQ(describe(css::parse(text)), rules) << text;
}

TEST(StyleSheet, AtRuleContentAppliesAsIfAtTopLevel)
{
    // Conditions are not evaluated: print rules apply like any others. Numbers run on across
    // levels, giving a, d and g the numbers 0, 1 and 2. @font-face holds bare declarations and
    // gives no rule, while keyframe steps become rules named from and to. Quotes do not protect a
    // brace in an at-rule's prelude, so 'a{b}' opens a block and "';" ends up in the next
    // selector.
    const SheetCase cases[] = {
        {"@media print { p { x: y } } q { z: w }", {"p {x=y} #0", "q {z=w} #1"}},
        {"@import url(x.css); p { x: y }", {"p {x=y} #0"}},
        {"@charset \"utf-8\";@import 'a{b}'; p{x:y}", {"'; p {x=y} #0"}},
        {"a{b:c} @media screen", {"a {b=c} #0"}},
        {"@font-face { font-family: x; src: url(a.ttf) } p{x:y}", {"p {x=y} #0"}},
        {"@supports (display:grid) { @media (min-width: 1px) { a{b:c} } d{e:f} } g{h:i}",
         {"a {b=c} #0", "d {e=f} #1", "g {h=i} #2"}},
        {"@keyframes spin { from { x: 0 } to { x: 1 } }", {"from {x=0} #0", "to {x=1} #1"}},
        {"@media x { , {a:b} c{d:e} }", {"c {d=e} #0"}},
        {"@media x { a{b:c}", {"a {b=c} #0"}},
    };
    for (const auto& [text, rules] : cases)
        EXPECT_EQ(describe(css::parse(text)), rules) << text;
}

// Every level reads its body again, so the depth is bounded: rules 32
// at-rules deep still apply, deeper ones are dropped with their block.
TEST(StyleSheet, AtRulesNestUpToABoundedDepth)
{
    // Each level adds one rule and leaves its block open, so the number of rules equals the number
    // of levels read.
    const auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "@media x{a{b:c}";
        return css::parse(text).size();
    };
    EXPECT_EQ(nested(32), 32U);
    EXPECT_EQ(nested(33), 32U);
    EXPECT_EQ(nested(1000), 32U);
}

// A bare declaration list and the expected property, value and important flag of each entry.
struct DeclarationCase
{
    std::string text;
    std::vector<css::Declaration> declarations;
};

TEST(StyleSheet, DeclarationListsAreTrimmedAndLowerCased)
{
    // A leading "--" is cut from the name but a single "-" stays; "--: x" keeps its empty name,
    // whereas ": x" is dropped. Just one "!important" is taken off the end, and it must be written
    // without a blank. A block or a stray brace where a name should start spoils everything up to
    // the next semicolon, so "e: f" goes with the block before it. Semicolons inside quotes or
    // brackets do not end a value.
    const DeclarationCase cases[] = {
        {"COLOR : Red !IMPORTANT ;", {{"color", "Red", true}}},
        {"--Main-Gap: 4px", {{"main-gap", "4px", false}}},
        {"--: x; -x: y", {{"", "x", false}, {"-x", "y", false}}},
        {"-- Gap : 1; --\t: 2", {{"gap", "1", false}, {"", "2", false}}},
        {"Font Size: 2", {{"font size", "2", false}}},
        {"a:;b", {{"a", "", false}}},
        {"color red; margin: 0", {{"margin", "0", false}}},
        {": x; y: z", {{"y", "z", false}}},
        {"x: url(a;b); y: 'c;d'", {{"x", "url(a;b)", false}, {"y", "'c;d'", false}}},
        {"x: [a;b] \"c\\\";d\"; y: 1", {{"x", "[a;b] \"c\\\";d\"", false}, {"y", "1", false}}},
        {"a:!important", {{"a", "", true}}},
        {"a: b !Important", {{"a", "b", true}}},
        {"a: b!important!important", {{"a", "b!important", true}}},
        {"a: b ! important", {{"a", "b ! important", false}}},
        {"a: important", {{"a", "important", false}}},
        {"a: 1; b { c: d } e: f; g: h", {{"a", "1", false}, {"g", "h", false}}},
        {"a: 1; } b: 2; c: 3", {{"a", "1", false}, {"c", "3", false}}},
        {"a: x\xc3\xa9 Y ", {{"a", "x\xc3\xa9 Y", false}}},
        {"a: 'open; b: c", {{"a", "'open; b: c", false}}},
        {"a: (open; b: c", {{"a", "(open; b: c", false}}},
    };
    for (const auto& [text, declarations] : cases)
        EXPECT_EQ(css::parseDeclarationList(text), declarations) << text;
}

TEST(StyleSheet, AStrayCloserEndsItsValueAndReadingGoesOn)
{
    // The stray closer stays in the value and must not upset the nesting count: in "f(x)); d: e"
    // the semicolon still ends the value, and d is read.
    const DeclarationCase cases[] = {
        {"a: b } c; d: e", {{"a", "b } c", false}, {"d", "e", false}}},
        {"a: b) c; d: e", {{"a", "b) c", false}, {"d", "e", false}}},
        {"a: ]x; d: e", {{"a", "]x", false}, {"d", "e", false}}},
        {"a: f(x)); d: e", {{"a", "f(x))", false}, {"d", "e", false}}},
    };
    for (const auto& [text, declarations] : cases)
        EXPECT_EQ(css::parseDeclarationList(text), declarations) << text;
    // Inside a rule the stray closer has to be a parenthesis, since a brace would end the block.
    EXPECT_EQ(describe(css::parse("p { a: b); d: e }")), std::vector<std::string>{"p {a=b); d=e} #0"});
}

TEST(StyleSheet, BlocksKeepTheirRawSelectorAndPrelude)
{
    using css::detail::RawBlock;
    const std::vector<RawBlock> blocks = css::detail::extract_blocks(" a > b {x} @media  print {p{}};c{");
    // The fields are selector, body, at-rule flag and prelude. The blank after "a > b" is kept,
    // the at-rule's body comes back unsplit as "p{}", and the block left open at the end still
    // counts, with an empty body.
    const std::vector<RawBlock> expected = {
        {"a > b ", "x", false, ""}, {"", "p{}", true, "@media  print"}, {";c", "", false, ""}};
    EXPECT_EQ(blocks, expected);
}

} // namespace
