/*
 * Stateless byte scans: the index ones answer text.size() when they run out of text, the others
 * return a fresh copy.
 */
#include "html/css/css_scan.h"

#include "core/stdext/string.h"
#include "html/dom/html_bytes.h"

namespace css::scan {

size_t skipQuoted(std::string_view text, size_t pos)
{
    const char quote = text[pos];
    for (size_t at = pos + 1; at < text.size(); ++at) {
        // A backslash as the last byte pushes at past the end; the loop then stops and text.size()
        // is returned, not the larger index.
        if (text[at] == '\\')
            ++at;
        else if (text[at] == quote)
            return at + 1;
    }
    return text.size();
}

size_t matchingBracket(std::string_view text, size_t pos, char open, char close)
{
    // The opener before pos is the first level: in "a(b)c)" from 0 the depth goes 1, 2, 1, 0, and
    // the answer is 5.
    int depth = 1;
    size_t at = pos;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"' || c == '\'') {
            at = skipQuoted(text, at);
            continue;
        }
        if (c == open)
            ++depth;
        else if (c == close && --depth == 0)
            return at;
        ++at;
    }
    return text.size();
}

size_t nameEnd(std::string_view text, size_t pos)
{
    while (pos < text.size() && htmlbytes::isSelectorNameChar(text[pos]))
        ++pos;
    return pos;
}

std::string trimBlanks(std::string_view text)
{
    size_t first = 0;
    size_t end = text.size();
    while (first < end && htmlbytes::isCssBlank(text[first]))
        ++first;
    while (end > first && htmlbytes::isCssBlank(text[end - 1]))
        --end;
    return std::string(text.substr(first, end - first));
}

std::string lowered(std::string_view text)
{
    std::string result(text);
    stdext::tolower(result);
    return result;
}

} // namespace css::scan
