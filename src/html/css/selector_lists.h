#pragma once

// The style sheet's view of a selector: its list split at the top-level
// commas, the event pseudo-classes it names (which become the keys of the
// widget's state styles) and the filter selector left without them, which
// the selector engine matches once when the sheet is applied. None of these
// reports anything: malformed text gives pieces that match nothing later.

#include <string>
#include <vector>

namespace css {

// One event pseudo-class of a selector: its lower-cased name, and whether it
// stood inside the argument of "not".
struct PseudoInfo
{
    std::string name;
    bool negated = false;

    bool operator==(const PseudoInfo&) const = default;
};

namespace detail {

// The selectors of a list, trimmed of blanks, without empty ones. Commas
// inside brackets, parentheses, braces or quoted strings do not split.
std::vector<std::string> split_selector_list(const std::string& list);

// Appends the event pseudo-classes of one selector, in the order they stand,
// those of nested lists at the place of the pseudo-class holding them;
// negated marks every one found at this level.
void collect_pseudos(const std::string& selector, std::vector<PseudoInfo>& out, bool negated);

// The selector with every pseudo-class that does not describe structure
// removed; "*" when nothing is left.
std::string strip_pseudos_for_filter(const std::string& selector);

} // namespace detail
} // namespace css
