// Encodings: the conversions agree with a small strict decoder of UTF-8 and
// UTF-16 written here. Valid texts convert and round-trip; a text that does
// not decode converts to an empty result; Latin-1 keeps exactly the code
// points it is documented to keep.
//
// The input is read both as UTF-8 (and Latin-1) bytes and as UTF-16 units,
// two bytes each, low byte first.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/stdext/encoding.h"
#include "fuzz_check.h"

namespace {

using CodePoints = std::vector<char32_t>;

// The number of continuation bytes after a lead byte, and the smallest code
// point that needs that many (shorter forms are overlong).
struct Lead
{
    int continuations;
    // These payload bits of the lead byte become the top of the code point; decodeUtf8 shifts them
    // up by six for each continuation byte.
    char32_t bits;
    char32_t minimum;
};

// Bytes 0x80..0xBF and 0xF8..0xFF lead nothing and give no value. 0xC0 and 0xC1 do pass here;
// decodeUtf8 turns them down through the minimum.
std::optional<Lead> leadOf(uint8_t byte)
{
    if (byte < 0x80)
        return Lead{0, byte, 0};
    if (byte >= 0xC0 && byte < 0xE0)
        return Lead{1, char32_t(byte & 0x1F), 0x80};
    if (byte >= 0xE0 && byte < 0xF0)
        return Lead{2, char32_t(byte & 0x0F), 0x800};
    if (byte >= 0xF0 && byte < 0xF8)
        return Lead{3, char32_t(byte & 0x07), 0x10000};
    return std::nullopt;
}

bool isSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// One bad sequence refuses the whole text. An empty text is valid and gives an empty list, which
// is not the same as no value.
std::optional<CodePoints> decodeUtf8(std::string_view text)
{
    CodePoints points;
    for (size_t i = 0; i < text.size();) {
        const auto lead = leadOf(uint8_t(text[i++]));
        // The index already stands after the lead byte, so the subtraction cannot wrap, and the
        // length is known to suffice before a continuation byte is read.
        if (!lead || text.size() - i < size_t(lead->continuations))
            return std::nullopt;
        char32_t point = lead->bits;
        for (int k = 0; k < lead->continuations; ++k) {
            const auto byte = uint8_t(text[i++]);
            if ((byte & 0xC0) != 0x80)
                return std::nullopt;
            // E2 82 AC starts with the bits 2, grows to 0x82 and ends as 0x20AC.
            point = point << 6 | (byte & 0x3F);
        }
        // Only the finished value shows these errors: E0 80 80 gives 0, below 0x800; ED A0 80
        // gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
        if (point < lead->minimum || point > 0x10FFFF || isSurrogate(point))
            return std::nullopt;
        points.push_back(point);
    }
    return points;
}

std::optional<CodePoints> decodeUtf16(std::u16string_view text)
{
    CodePoints points;
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (!isSurrogate(unit)) {
            points.push_back(unit);
            continue;
        }
        // A low surrogate met here has no high one before it. The end of the text is tested before
        // the next unit is looked at.
        if (unit >= 0xDC00 || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
            return std::nullopt;
        // The increment takes the low half too, so the loop goes on after the pair. D83D DE00
        // gives 0x10000 + 0xF600, which is 0x1F600.
        points.push_back(0x10000 + ((unit - 0xD800) << 10 | (text[++i] - 0xDC00)));
    }
    return points;
}

// Nothing is checked here: callers pass decoded points or values up to 255, so no surrogate or
// point past 0x10FFFF arrives.
std::string encodeUtf8(const CodePoints& points)
{
    std::string out;
    for (const char32_t c : points) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // The shift binds tighter than the bitwise or: 0xE9 becomes C3 A9.
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string encodeUtf16(const CodePoints& points)
{
    std::u16string out;
    for (const char32_t c : points) {
        if (c < 0x10000) {
            out += char16_t(c);
        } else {
            // Ten bits go into each half: 0x1F600 leaves 0xF600, split into 0x3D and 0x200, which
            // gives D83D DE00.
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

// Tab, line feed, carriage return, 32..127 and 160..255 survive Latin-1.
std::string latin1Survivors(const CodePoints& points)
{
    std::string out;
    for (const char32_t c : points) {
        // Other points are dropped without a substitute, so the result can be shorter than the
        // list, or empty for a valid text.
        if (c == 9 || c == 10 || c == 13 || (c >= 32 && c <= 127) || (c >= 160 && c <= 255))
            out += char(c);
    }
    return out;
}

void checkUtf8(std::string_view text)
{
    const auto points = decodeUtf8(text);
    fuzz::check(stdext::is_valid_utf8(text) == points.has_value(), "UTF-8 validity differs from the decoder");
    const std::u16string utf16 = stdext::utf8_to_utf16(text);
    const std::string latin1 = stdext::utf8_to_latin1(text);
    // Validity comes from the decoder, not from an empty result, because a valid text of dropped
    // characters also has an empty Latin-1 form.
    if (!points) {
        fuzz::check(utf16.empty() && latin1.empty(), "invalid UTF-8 converts to something");
        return;
    }
    fuzz::check(utf16 == encodeUtf16(*points), "UTF-8 to UTF-16 differs from the decoder");
    fuzz::check(stdext::utf16_to_utf8(utf16) == text, "UTF-8 does not come back from UTF-16");
    fuzz::check(latin1 == latin1Survivors(*points), "UTF-8 to Latin-1 keeps other characters");
}

void checkLatin1(std::string_view text)
{
    CodePoints points;
    // The cast keeps a byte such as 0xE9 at 233 where char is signed; without it the value would
    // be extended to a huge code point.
    for (const char c : text)
        points.push_back(uint8_t(c));
    const std::string utf8 = stdext::latin1_to_utf8(text);
    fuzz::check(utf8 == encodeUtf8(points), "Latin-1 to UTF-8 differs from the encoder");
    fuzz::check(stdext::latin1_to_utf16(text) == encodeUtf16(points), "Latin-1 to UTF-16 differs from the encoder");
    // Bytes 128..159 have a UTF-8 form but are lost on the way back, so the result is compared
    // with the survivors and not with the input.
    fuzz::check(stdext::utf8_to_latin1(utf8) == latin1Survivors(points), "Latin-1 does not come back from UTF-8");
}

void checkUtf16(std::u16string_view text)
{
    const auto points = decodeUtf16(text);
    const std::string utf8 = stdext::utf16_to_utf8(text);
    const std::string latin1 = stdext::utf16_to_latin1(text);
    if (!points) {
        fuzz::check(utf8.empty() && latin1.empty(), "invalid UTF-16 converts to something");
        return;
    }
    fuzz::check(utf8 == encodeUtf8(*points), "UTF-16 to UTF-8 differs from the decoder");
    fuzz::check(stdext::utf8_to_utf16(utf8) == text, "UTF-16 does not come back from UTF-8");
    fuzz::check(latin1 == latin1Survivors(*points), "UTF-16 to Latin-1 keeps other characters");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text = fuzz::textOf(data, size);
    checkUtf8(text);
    checkLatin1(text);
    std::u16string units;
    // An odd last byte is left out. The bytes 3D D8 make the unit 0xD83D, so surrogates, paired or
    // not, can occur.
    for (size_t i = 0; i + 1 < size; i += 2)
        units += char16_t(data[i] | data[i + 1] << 8);
    checkUtf16(units);
    return 0;
}
