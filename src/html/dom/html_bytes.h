#pragma once

// The byte classes of the HTML reader. They are plain ASCII tests: the C
// library's classes follow the locale, and a screen must read the same way
// on every machine.

namespace htmlbytes {

constexpr bool isLetter(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

constexpr bool isHexDigit(char c) noexcept
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Space, tab, line feed, form feed and carriage return; not the vertical tab.
constexpr bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

constexpr bool isTagNameChar(char c) noexcept
{
    return isLetter(c) || isDigit(c) || c == '-' || c == ':' || c == '_';
}

// Template names such as "*for", "[value]", "(click)" and "@key" are
// ordinary attribute names.
constexpr bool isAttributeNameChar(char c) noexcept
{
    switch (c) {
        case '#':
        case '(':
        case ')':
        case '*':
        case '-':
        case '.':
        case ':':
        case '[':
        case ']':
        case '_':
        case '@':
            return true;
        default:
            return isLetter(c) || isDigit(c);
    }
}

} // namespace htmlbytes
