/*
 * Copies text to the result and replaces what stands between an "&" and the next ";" when it names
 * a known character. Decoded output is not scanned again, so "&amp;lt;" becomes "&lt;" and stops
 * there. Numeric names go through readNumber and a range check, the others through a small table.
 */
#include "html/dom/html_entities.h"

#include <cstdint>
#include <iterator>
#include <optional>

#include <utf8.h>

#include "html/dom/html_bytes.h"

namespace {

constexpr int64_t kMaxCodePoint = 0x10FFFF;
constexpr int64_t kMaxReadable = INT32_MAX; // larger numbers are not read at all
constexpr uint32_t kReplacement = 0xFFFD;

struct NamedReference
{
    std::string_view name;
    std::string_view replacement;
};

constexpr NamedReference kNamed[] = {
    {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xA0"},
};

int digitValue(char c)
{
    if (htmlbytes::isDigit(c))
        return c - '0';
    // Setting bit 0x20 lower-cases a letter: "F" becomes "f", which gives 15. The caller must
    // already have checked that c is a digit.
    return (c | 0x20) - 'a' + 10;
}

// The number of a reference as a string-to-long conversion reads it: blanks
// and a sign first, then digits of the base up to the first other byte.
std::optional<int64_t> readNumber(std::string_view text, int base)
{
    size_t at = 0;
    while (at < text.size() && (htmlbytes::isSpace(text[at]) || text[at] == '\v'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    // A second prefix is skipped only when a hex digit follows it, so "&#x0x41;" reads as 0x41.
    if (base == 16 && at + 1 < text.size() && text[at] == '0' && (text[at + 1] | 0x20) == 'x' && at + 2 < text.size() &&
        htmlbytes::isHexDigit(text[at + 2]))
        at += 2;
    const auto isDigitOfBase = [base](char c) { return base == 16 ? htmlbytes::isHexDigit(c) : htmlbytes::isDigit(c); };
    if (at >= text.size() || !isDigitOfBase(text[at]))
        return std::nullopt;
    int64_t value = 0;
    for (; at < text.size() && isDigitOfBase(text[at]); ++at) {
        value = value * base + digitValue(text[at]);
        // Checked at each digit, so a long run of digits cannot overflow the 64-bit value. The
        // extra 1 lets 2147483648 through, which is in range only once negated.
        if (value > kMaxReadable + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > kMaxReadable || value < -kMaxReadable - 1)
        return std::nullopt;
    return value;
}

std::optional<std::string> decodeNumeric(std::string_view name)
{
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const std::optional<int64_t> value = readNumber(name.substr(hex ? 2 : 1), hex ? 16 : 10);
    if (!value || *value < 1 || *value > kMaxCodePoint)
        return std::nullopt;
    uint32_t codePoint = uint32_t(*value);
    // Surrogates have no UTF-8 form, and utf8::append would throw on one.
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
        codePoint = kReplacement;
    std::string bytes;
    utf8::append(codePoint, std::back_inserter(bytes));
    return bytes;
}

std::optional<std::string> decodeReference(std::string_view name)
{
    if (!name.empty() && name.front() == '#')
        return decodeNumeric(name);
    for (const NamedReference& named : kNamed) {
        if (named.name == name)
            return std::string(named.replacement);
    }
    return std::nullopt;
}

} // namespace

std::string html_entity_decode(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    size_t at = 0;
    // Kept between references, so that a run of "&" before one ";" costs
    // one search.
    size_t semicolon = 0;
    while (at < text.size()) {
        const size_t amp = text.find('&', at);
        if (amp == std::string_view::npos) {
            result.append(text.substr(at));
            break;
        }
        result.append(text.substr(at, amp - at));
        // A semicolon still ahead of this "&" is also the first one after it, so it is searched
        // anew only once passed.
        if (semicolon <= amp)
            semicolon = text.find(';', amp + 1);
        if (semicolon == std::string_view::npos) {
            result.append(text.substr(amp));
            break;
        }
        const std::optional<std::string> replacement = decodeReference(text.substr(amp + 1, semicolon - amp - 1));
        if (replacement) {
            result += *replacement;
            at = semicolon + 1;
        } else {
            // Only the "&" is copied, so a reference inside the rejected name is still found:
            // "&x&lt;" becomes "&x<".
            result += '&';
            at = amp + 1;
        }
    }
    return result;
}
