#pragma once

// The reader of the style sheets that HTML screens carry: a forgiving pass
// over the CSS block syntax that never fails. Comments go first (wherever
// they stand, strings included), the content of every at-rule block counts
// as if it stood at top level, and each rule keeps only its number in the
// sheet: no specificity is computed, source order decides later.

#include <cstdint>
#include <string>
#include <vector>

#include "html/css/selector_lists.h"

namespace css {

// One declaration of a rule body. The name is trimmed, lower-cased and, for
// a custom property, stored without its two leading hyphens.
struct Declaration
{
    std::string property;
    std::string value;
    bool important = false;

    bool operator==(const Declaration&) const = default;
};

// One style rule: a filter selector per selector of its list, with that
// selector's event pseudo-classes at the same index.
struct Rule
{
    std::vector<std::string> selectors;
    std::vector<std::vector<PseudoInfo>> pseudos;
    std::vector<Declaration> declarations;
    int32_t order = 0;

    bool operator==(const Rule&) const = default;
};

struct StyleSheet
{
    std::vector<Rule> rules;
};

// The rules of a whole sheet, numbered from 0 in source order.
std::vector<Rule> parse(const std::string& text);
// The declarations of a bare list, as a rule body gives them.
std::vector<Declaration> parseDeclarationList(const std::string& text);

namespace detail {

// A block of sheet text before its body is read.
struct RawBlock
{
    std::string selector; // untrimmed; empty for an at-rule
    std::string body;
    bool atRule = false;
    std::string prelude; // for an at-rule, "@" up to the brace, trimmed

    bool operator==(const RawBlock&) const = default;
};

void trim_inplace(std::string& text);
std::string remove_comments(const std::string& text);
std::vector<RawBlock> extract_blocks(const std::string& text);
std::vector<Declaration> parse_decls(const std::string& text);

} // namespace detail
} // namespace css
