#pragma once

#include <string>
#include <string_view>

// Decodes the character references of a text, each once: "&amp;", "&lt;",
// "&gt;", "&quot;" and "&apos;"; "&nbsp;" as the single byte 0xA0 (the
// non-breaking space of the fonts' one-byte glyph table); "&#N;" and "&#xH;"
// for U+0001 to U+10FFFF as UTF-8, a surrogate as U+FFFD. Every other name,
// an unreadable number and a value out of range stay as written.
std::string html_entity_decode(std::string_view text);
