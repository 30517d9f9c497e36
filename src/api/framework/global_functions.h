#pragma once

// The work behind the global utility functions of the script API: the texts
// scripts read as geometry or colours, and the regular-expression search.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/color.h"
#include "core/base/point.h"
#include "core/base/rect.h"
#include "core/base/size.h"

namespace api {

// Each reads the whole text as one value ("10 20 30 40" for a rectangle:
// x, y, width, height); leading blanks are skipped, anything after the value
// (a trailing blank too) fails. A failure gives the default below, never a
// partly read value.
Rect textToRect(std::string_view text);   // 0 0 0 0
Point textToPoint(std::string_view text); // 0 0
Size textToSize(std::string_view text);   // -1 -1
Color textToColor(std::string_view text); // white

// How long a subject may be: its length times one more than the number of
// groups ("(") in the pattern stays within this. The matcher recurses once
// or more per subject character and group, and a deeper recursion ends the
// process on a stack overflow.
inline constexpr size_t kRegexMatchBudget = 8192;
inline constexpr size_t kMaxRegexMatches = 10000;

// Every match of the ECMAScript pattern over the whole subject, in order, at
// most kMaxRegexMatches: each the whole match followed by its groups (empty
// for a group that took no part). An empty match moves the search on by one
// character, and "^" matches only at the start of the subject. An empty
// subject or pattern, or an invalid pattern, gives no match; an error while
// matching keeps the matches found before it. A subject too long for the
// pattern throws stdext::exception.
std::vector<std::vector<std::string>> regexMatch(const std::string& subject, const std::string& pattern);

} // namespace api
