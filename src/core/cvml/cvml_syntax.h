#pragma once

// Reading rules shared by the parser, the value conversions and the emitter,
// which checks its output against the same rules the parser applies; and the
// quoting that writers use to make a text read back unchanged.

#include <string>
#include <string_view>

#include "core/stdext/string.h"

namespace cvml {

inline std::string_view trimmed(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && stdext::is_space(text[begin]))
        ++begin;
    while (end > begin && stdext::is_space(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Whole-line comments; the text is a trimmed line.
inline bool isComment(std::string_view text)
{
    return text.starts_with('#') || text.starts_with("//");
}

// A line that begins with a URL: its tag may hold colons of its own, and a
// final ':' ends the tag.
inline bool isUrlEntry(std::string_view text)
{
    return text.size() > 6 && (text.starts_with("http://") || text.starts_with("https://"));
}

struct Entry
{
    std::string_view tag;
    std::string_view value;
    // Written with a separator ("tag:", "tag: value", "- a: b").
    bool unique = false;
};

// Splits the trimmed text of an entry line into its trimmed tag and value.
Entry splitEntry(std::string_view text);

// A raw value that the text conversion unquotes: it begins and ends with '"'.
inline bool isQuoted(std::string_view raw)
{
    return !raw.empty() && raw.front() == '"' && raw.back() == '"';
}

// The text conversion of a raw value: a quoted value loses its quotes and its
// escapes (\\, \", \t, \n, \') are resolved in one pass; others stay as they are.
std::string unquote(std::string_view raw);

// The quoted raw value that unquote turns back into exactly this text.
std::string quoted(std::string_view text);

} // namespace cvml
