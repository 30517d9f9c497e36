#pragma once

#include <string>
#include <string_view>

namespace stdext {

// UTF-8 and Latin-1 texts are byte strings; UTF-16 texts are strings of 16-bit
// code units. No conversion ever throws: a text that cannot be converted gives
// an empty result (nothing decoded before the error survives).

bool is_valid_utf8(std::string_view text);
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);
// Keeps tab, line feed, carriage return, 32..127 and 160..255; drops every other
// code point (controls, C1 controls and everything above U+00FF).
std::string utf8_to_latin1(std::string_view text);
std::string latin1_to_utf8(std::string_view text);
std::u16string latin1_to_utf16(std::string_view text);
std::string utf16_to_latin1(std::u16string_view text);
// The longest start of a UTF-8 text of at most maxBytes bytes that ends on a
// code-point boundary.
std::string_view utf8_prefix(std::string_view text, size_t maxBytes);

} // namespace stdext
