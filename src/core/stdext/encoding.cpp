/*
 * Converts text between UTF-8, UTF-16 and Latin-1 and cuts UTF-8 at a byte limit. UTF-8 is the
 * hub: the Latin-1 and UTF-16 pair is converted by way of it. Exceptions of the utf8 library are
 * caught here and become empty results.
 */
#include "core/stdext/encoding.h"

#include <iterator>

#include <utf8.h>

namespace stdext {

bool is_valid_utf8(std::string_view text)
{
    return utf8::is_valid(text.begin(), text.end());
}

std::u16string utf8_to_utf16(std::string_view text)
{
    std::u16string result;
    try {
        utf8::utf8to16(text.begin(), text.end(), std::back_inserter(result));
    } catch (const utf8::exception&) {
        return {};
    }
    return result;
}

std::string utf16_to_utf8(std::u16string_view text)
{
    std::string result;
    try {
        utf8::utf16to8(text.begin(), text.end(), std::back_inserter(result));
    } catch (const utf8::exception&) {
        return {};
    }
    return result;
}

namespace {

bool survivesLatin1(uint32_t codePoint)
{
    return (codePoint >= 32 && codePoint <= 127) || codePoint == 9 || codePoint == 10 || codePoint == 13 ||
           (codePoint >= 160 && codePoint <= 255);
}

} // namespace

std::string utf8_to_latin1(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    try {
        auto it = text.begin();
        while (it != text.end()) {
            const uint32_t codePoint = utf8::next(it, text.end());
            // The accepted code points all fit one byte, so U+00E9 becomes 0xE9. Others vanish
            // without a substitute, which can shorten the text.
            if (survivesLatin1(codePoint))
                result.push_back(char(codePoint));
        }
    } catch (const utf8::exception&) {
        return {};
    }
    return result;
}

std::string latin1_to_utf8(std::string_view text)
{
    std::string result;
    result.reserve(text.size() * 2);
    for (const char c : text) {
        const auto byte = uint8_t(c);
        if (byte < 0x80) {
            result.push_back(c);
        } else {
            // The top two bits go into the lead byte and the low six into the next: 0xE9 gives
            // 0xC3 0xA9.
            result.push_back(char(0xC0 + (byte >> 6)));
            result.push_back(char(0x80 + (byte & 0x3F)));
        }
    }
    return result;
}

std::u16string latin1_to_utf16(std::string_view text)
{
    return utf8_to_utf16(latin1_to_utf8(text));
}

std::string utf16_to_latin1(std::u16string_view text)
{
    return utf8_to_latin1(utf16_to_utf8(text));
}

std::string_view utf8_prefix(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // text[length] is the first byte left out. Cutting 61 C3 A9 at 2 finds A9, a continuation
    // byte, and backs off to 1, leaving just 61.
    size_t length = maxBytes;
    // Back off the continuation bytes of a code point the cut would split.
    while (length > 0 && (uint8_t(text[length]) & 0xC0) == 0x80)
        --length;
    return text.substr(0, length);
}

} // namespace stdext
