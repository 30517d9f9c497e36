#pragma once

// The small scanners that the style sheet side of the selectors shares:
// quoted strings, bracket pairs, names and blanks. None of them fails: a
// string or bracket that is never closed runs to the end of the text.

#include <cstddef>
#include <string>
#include <string_view>

namespace css::scan {

// From the opening quote at pos to just after the next unescaped quote of the
// same kind (a backslash escapes the byte after it), or the end of the text.
size_t skipQuoted(std::string_view text, size_t pos);

// From just after an opening bracket (open, "[" or "(") to the closer that
// brings the count of that kind back to zero, quoted strings skipped; the end
// of the text when there is none.
size_t matchingBracket(std::string_view text, size_t pos, char open, char close);

// The end of the run of name bytes (letters, digits, "-", "_") from pos.
size_t nameEnd(std::string_view text, size_t pos);

std::string trimBlanks(std::string_view text);
// Lower-cases the letters A to Z only.
std::string lowered(std::string_view text);

} // namespace css::scan
