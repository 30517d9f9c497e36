#pragma once

// The byte classes of the HTML reader and of the CSS selectors. They are
// plain ASCII tests: the C library's classes follow the locale, and a screen
// must read the same way on every machine.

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

// The white space of selector text: the HTML set plus the vertical tab.
constexpr bool isSelectorSpace(char c) noexcept
{
    return isSpace(c) || c == '\v';
}

// A blank of style sheet text: any byte from 0x00 to 0x20; bytes of 0x80 and
// above never are, so UTF-8 passes through.
constexpr bool isCssBlank(char c) noexcept
{
    return static_cast<unsigned char>(c) <= 0x20;
}

// The bytes of tag, class, id and pseudo-class names in selectors.
constexpr bool isSelectorNameChar(char c) noexcept
{
    return isLetter(c) || isDigit(c) || c == '-' || c == '_';
}

} // namespace htmlbytes
