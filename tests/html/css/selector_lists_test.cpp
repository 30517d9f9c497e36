// Selector lists as the style sheet and the queries split them, the event
// pseudo-classes a selector names, and the filter selector left without them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/css/selector.h"
#include "html/css/selector_lists.h"

namespace {

using css::PseudoInfo;
using Pieces = std::vector<std::string>;

// Shared by the tests of both splitters. The list is a std::string so that a row can be built from
// raw bytes with an explicit length.
struct SplitCase
{
    std::string list;
    Pieces pieces;
};

TEST(SelectorLists, StyleSheetListsSplitAtTopLevelCommasTrimmed)
{
    // Commas inside parentheses, brackets, braces or quotes don't split, and an escaped quote
    // doesn't end its string. A stray ")" or an unclosed quote keeps the rest in one piece. Empty
    // pieces are dropped. The last row shows what trimming covers: the control byte 0x01 goes,
    // 0x7f stays.
    const SplitCase cases[] = {
        {"a, b , c", {"a", "b", "c"}},
        {"a:is(b, c), d[x='1,2']", {"a:is(b, c)", "d[x='1,2']"}},
        {"a), b", {"a), b"}},
        {"   ", {}},
        {",", {}},
        {"a,,b,", {"a", "b"}},
        {"a{x,y},b", {"a{x,y}", "b"}},
        {"a[x=\"\\\",\"], b", {"a[x=\"\\\",\"]", "b"}},
        {"a[x=',], b", {"a[x=',], b"}},
        {std::string("\x01"
                     "a\x20,\x7f"
                     " b",
                     7),
         {"a", "\x7f b"}},
    };
    for (const auto& [list, pieces] : cases)
        EXPECT_EQ(css::detail::split_selector_list(list), pieces) << list;
}

TEST(SelectorLists, QueryListsKeepTheirBlanksAndIgnoreQuotes)
{
    // A parenthesis inside quotes counts like any other here, so the comma after x=")" or x="(" no
    // longer splits. A piece made of a blank is kept, while an empty one is dropped.
    const SplitCase cases[] = {
        {"a:not(b,c),d", {"a:not(b,c)", "d"}},
        {"a, b", {"a", " b"}},
        {"a[x=\")\"],b", {"a[x=\")\"],b"}},
        {"a[x=\"(\"],b", {"a[x=\"(\"],b"}},
        {",", {}},
        {"", {}},
        {" ,a", {" ", "a"}},
        {"a),b", {"a),b"}},
    };
    for (const auto& [list, pieces] : cases)
        EXPECT_EQ(Selector::splitSelectorList(list), pieces) << list;
}

// The entries are expected in order of appearance with repeats kept; the flag is true for a name
// found inside a :not.
struct CollectCase
{
    const char* selector;
    std::vector<PseudoInfo> pseudos;
};

TEST(SelectorLists, EventPseudoClassesAreCollectedWithTheirNegation)
{
    // The negation reaches everything within the :not, even when that sits inside an :is. Names
    // are compared without regard to case, attribute values in quotes aren't searched, and
    // structural names such as first-child are left out. An unclosed :not still yields its
    // contents.
    const CollectCase cases[] = {
        {"a:hover:focus", {{"hover", false}, {"focus", false}}},
        {"a:not(:hover, .x:checked)", {{"hover", true}, {"checked", true}}},
        {":is(:not(:focus))", {{"focus", true}}},
        {"a[title=':hover']", {}},
        {"p::before:hover", {{"hover", false}}},
        {"a:HOVER", {{"hover", false}}},
        {"a:visited:first-child", {}},
        {"a:where(:active):has(:disabled)", {{"active", false}, {"disabled", false}}},
        {"a:focus-within:focus-visible:enabled:pressed:dragging",
         {{"focus-within", false},
          {"focus-visible", false},
          {"enabled", false},
          {"pressed", false},
          {"dragging", false}}},
        {"a:hover(x):hover", {{"hover", false}, {"hover", false}}},
        {"a[x=']'] :hover", {{"hover", false}}},
        {"a:hover\xc3\xa9", {{"hover", false}}},
        {"a:not(:hover", {{"hover", true}}},
        {"a:", {}},
    };
    for (const auto& [selector, pseudos] : cases) {
        std::vector<PseudoInfo> found;
        css::detail::collect_pseudos(selector, found, false);
        EXPECT_EQ(found, pseudos) << selector;
    }
    // The last argument is the negation to start with, so a plain :focus comes out negated with no
    // :not around it.
    std::vector<PseudoInfo> negated{{"checked", false}};
    css::detail::collect_pseudos("a:focus", negated, true);
    EXPECT_EQ(negated, (std::vector<PseudoInfo>{{"checked", false}, {"focus", true}})) << "appends, with the mark";
}

struct FilterCase
{
    const char* selector;
    const char* filter;
};

TEST(SelectorLists, FiltersKeepOnlyStructure)
{
    // A function whose arguments are all stripped goes as a whole, so a:not(:hover) becomes "a",
    // while :is(a, :focus) keeps its other argument. A selector with nothing left becomes "*". The
    // argument of nth-child is copied with its blanks, but the lists in :is are joined again
    // without them, and a missing ")" is added.
    const FilterCase cases[] = {
        {":hover", "*"},
        {"a:not(:hover)", "a"},
        {"li:nth-child(2n+1):hover", "li:nth-child(2n+1)"},
        {":is(a, :focus)", ":is(a)"},
        {"a:not(.b:hover)", "a:not(.b)"},
        {":root > p:first-child", ":root > p:first-child"},
        {"a:visited", "a"},
        {"li:nth-child( 2n + 1 )", "li:nth-child( 2n + 1 )"},
        {"a:nth-child(2n", "a:nth-child(2n)"},
        {"p::before", "pbefore"},
        {"A:FIRST-CHILD", "A:first-child"},
        {"a:is( b , c )", "a:is(b,c)"},
        {"a:has(:hover, *)", "a"},
        {"a:lang(en)", "a"},
        {"a[title=':hover']:hover", "a[title=':hover']"},
        {"a ':hover'", "a ':hover'"},
        {"  :hover  b ", "b"},
        {"a:", "a"},
        {"a:nth-last-of-type(2):only-of-type:empty:scope", "a:nth-last-of-type(2):only-of-type:empty:scope"},
    };
    for (const auto& [selector, filter] : cases)
        EXPECT_EQ(css::detail::strip_pseudos_for_filter(selector), filter) << selector;
}

} // namespace
