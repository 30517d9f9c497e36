/*
 * Checks the conversions between UTF-8, UTF-16 and Latin-1 against tables of literal bytes, so the
 * expected values do not come from the code under test. The malformed UTF-8 table is shared by the
 * validity, UTF-16 and Latin-1 tests, which keeps the three functions agreeing on what counts as
 * an error. Two outcomes are kept apart: malformed input empties the whole result, while a
 * well-formed character that the Latin-1 side does not keep is dropped alone. An empty result can
 * therefore also come from empty or fully dropped input, and is_valid_utf8 is what tells these
 * apart.
 */
#include "core/stdext/encoding.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

// Invalid UTF-8 sequences, each paired with a name for the trace.
const std::vector<std::pair<std::string, std::string>>& malformedUtf8()
{
    // Built once on first use and handed out by reference, so callers can loop over it without
    // copying. Sequences that are cut at the end rely on nothing following them; a caller that
    // appends text turns them into a missing continuation instead.
    static const std::vector<std::pair<std::string, std::string>> cases = {
        {"overlong NUL C0 80", "\xC0\x80"},
        {"overlong C1 BF", "\xC1\xBF"},
        {"overlong 3-byte E0 80 80", "\xE0\x80\x80"},
        {"overlong 3-byte E0 9F BF", "\xE0\x9F\xBF"},
        {"surrogate ED A0 80", "\xED\xA0\x80"},
        {"surrogate ED BF BF", "\xED\xBF\xBF"},
        {"overlong 4-byte F0 8F BF BF", "\xF0\x8F\xBF\xBF"},
        {"above U+10FFFF F4 90 80 80", "\xF4\x90\x80\x80"},
        {"lead F5", "\xF5\x80\x80\x80"},
        {"lead F8", "\xF8"},
        {"lead FF", "\xFF"},
        {"lone continuation 80", "\x80"},
        {"lone continuation BF", "\xBF"},
        {"cut 3-byte E2 82 at end", "\xE2\x82"},
        {"cut 2-byte C3 at end", "\xC3"},
        {"cut 4-byte F0 9F 98 at end", "\xF0\x9F\x98"},
        {"missing continuation C3 41", "\xC3\x41"},
        {"missing continuation E2 41 AC", "\xE2\x41\xAC"},
        {"ascii then FF", "ab\xFF"},
        {"valid then stray continuation", "\xC3\xA9\xA9"},
    };
    return cases;
}

} // namespace

TEST(EncodingUtf8, ValidityFollowsTheStandardByteRanges)
{
    // Most rows sit on the edges of the encoded lengths and of the surrogate gap: U+07FF is the
    // last two-byte character, U+0800 the first of three bytes, and U+D7FF and U+E000 enclose the
    // surrogates. The s suffix keeps the embedded NUL, since a plain literal would end at "a" when
    // converted to std::string.
    const std::vector<std::pair<std::string, std::string>> valid = {
        {"empty", ""},
        {"ascii", "Hello, world!"},
        {"embedded NUL", "a\0b"s},
        {"DEL", "\x7F"},
        {"e acute", "\xC3\xA9"},
        {"U+0080", "\xC2\x80"},
        {"U+07FF", "\xDF\xBF"},
        {"U+0800", "\xE0\xA0\x80"},
        {"U+D7FF", "\xED\x9F\xBF"},
        {"U+E000", "\xEE\x80\x80"},
        {"U+FFFF", "\xEF\xBF\xBF"},
        {"U+10000", "\xF0\x90\x80\x80"},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF"},
        {"mixed text", "A\xE2\x89\xA2\xCE\x91.\xF0\x9F\x98\x80"},
    };
    for (const auto& [name, text] : valid) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(stdext::is_valid_utf8(text));
    }
    for (const auto& [name, text] : malformedUtf8()) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(stdext::is_valid_utf8(text));
    }
}

TEST(EncodingUtf16, RoundTripsStandardExamples)
{
    struct Case
    {
        std::string name;
        std::string utf8;
        std::u16string utf16;
    };
    // Characters above U+FFFF take two units. For U+1F600, subtracting 0x10000 leaves 0xF600; its
    // upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00. U+10000 and
    // U+10FFFF are the two ends of that scheme, and U+FFFF is the last value held by one unit.
    const std::vector<Case> cases = {
        {"empty", "", u""},
        {"ascii", "abc", u"abc"},
        {"embedded NUL", "a\0b"s, u"a\0b"s},
        {"A not-identical Alpha", "\x41\xE2\x89\xA2\xCE\x91\x2E", {0x0041, 0x2262, 0x0391, 0x002E}},
        {"Korean", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", {0xD55C, 0xAD6D, 0xC5B4}},
        {"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", {0x65E5, 0x672C, 0x8A9E}},
        {"U+10437", "\xF0\x90\x90\xB7", {0xD801, 0xDC37}},
        {"U+1F600", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"U+10000", "\xF0\x90\x80\x80", {0xD800, 0xDC00}},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
        {"U+FFFF", "\xEF\xBF\xBF", {0xFFFF}},
        {"U+E000", "\xEE\x80\x80", {0xE000}},
        {"mixed widths", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", {u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, u'z'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stdext::utf8_to_utf16(c.utf8), c.utf16);
        // The way back must give the identical bytes, which also rules out a longer encoding or a
        // surrogate pair written as two three-byte sequences.
        EXPECT_EQ(stdext::utf16_to_utf8(c.utf16), c.utf8);
    }
}

TEST(EncodingUtf16, MalformedUtf8GivesAnEmptyResult)
{
    for (const auto& [name, text] : malformedUtf8()) {
        SCOPED_TRACE(name);
        // Nothing decoded before the error survives.
        EXPECT_EQ(stdext::utf8_to_utf16("ok" + text), u"");
        // With text behind it, a cut sequence such as E2 82 now meets 'o' where a continuation
        // byte belongs. The decoder must reject it rather than swallow the letter or resume after
        // it.
        EXPECT_EQ(stdext::utf8_to_utf16(text + "ok"), u"");
    }
}

TEST(EncodingUtf16, MalformedUtf16GivesAnEmptyResult)
{
    // A high surrogate must be followed at once by a low one, and a low one must not stand without
    // a high one before it. In the last row D801 DC37 forms a complete pair, so the second DC37 is
    // left alone and spoils the whole text.
    const std::vector<std::pair<std::string, std::u16string>> cases = {
        {"high surrogate alone", {0xD83D}},
        {"low surrogate alone", {0xDE00}},
        {"high surrogate then letter", {0xD83D, 0x0041}},
        {"two high surrogates", {0xD83D, 0xD83D}},
        {"reversed pair", {0xDE00, 0xD83D}},
        {"high surrogate at the end", {u'a', u'b', 0xD801}},
        {"low surrogate after text", {u'a', 0xDC37, u'b'}},
        {"valid pair then low surrogate", {0xD801, 0xDC37, 0xDC37}},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(stdext::utf16_to_utf8(text), "");
        // Latin-1 could not hold these characters anyway, but a broken pair is an error and not a
        // character to drop: "ab" before a lone D801 is lost too.
        EXPECT_EQ(stdext::utf16_to_latin1(text), "");
    }
}

TEST(EncodingLatin1, KeepsPrintableAndLineCharactersOnly)
{
    struct Case
    {
        std::string name;
        std::string utf8;
        std::string latin1;
    };
    // The kept set is tab, line feed, carriage return, U+0020 to U+007F and U+00A0 to U+00FF. The
    // literal with \x01 is split because a hex escape takes as many hex digits as follow, so
    // "\x01b" would be the single byte 0x1B.
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"e acute", "\xC3\xA9", "\xE9"},
        {"control between letters",
         "a\x01"
         "b",
         "ab"},
        {"NUL dropped", "a\0b"s, "ab"},
        {"tab, line feed, carriage return", "\t\n\r", "\t\n\r"},
        {"vertical tab, form feed, escape dropped", "\v\f\x1B", ""},
        {"DEL kept", "\x7F", "\x7F"},
        {"U+0080 dropped", "\xC2\x80", ""},
        {"U+0085 dropped", "\xC2\x85", ""},
        {"U+009F dropped", "\xC2\x9F", ""},
        {"U+00A0 kept", "\xC2\xA0", "\xA0"},
        {"U+00FF kept", "\xC3\xBF", "\xFF"},
        {"U+0100 dropped", "\xC4\x80", ""},
        {"euro sign dropped", "1\xE2\x82\xAC", "1"},
        {"emoji dropped", "[\xF0\x9F\x98\x80]", "[]"},
        {"printable ASCII kept", " ~09AZaz", " ~09AZaz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stdext::utf8_to_latin1(c.utf8), c.latin1);
        // The detour through UTF-16 must drop the same characters as the direct conversion, so
        // both routes are held to one expected value.
        EXPECT_EQ(stdext::utf16_to_latin1(stdext::utf8_to_utf16(c.utf8)), c.latin1);
    }

    for (const auto& [name, text] : malformedUtf8()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(stdext::utf8_to_latin1("ok" + text), "");
    }

    // "Grüße €" loses the euro sign and nothing else.
    const std::u16string greeting = {u'G', u'r', 0x00FC, 0x00DF, u'e', u' ', 0x20AC};
    // The literal is split before "e" because that letter is a hex digit and would become part of
    // the \xDF escape.
    EXPECT_EQ(stdext::utf16_to_latin1(greeting), "Gr\xFC\xDF"
                                                 "e ");
}

TEST(EncodingLatin1, EncodesEveryByteAsUtf8)
{
    struct Case
    {
        std::string name;
        std::string latin1;
        std::string utf8;
    };
    // Bytes from 0x80 up become two: 0xE9 has upper bits 3 and lower six bits 0x29, giving 0xC0 +
    // 3 = C3 and 0x80 + 0x29 = A9. The lead byte changes from C2 to C3 between 0xBF and 0xC0.
    // Control characters are kept in this direction.
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"ascii unchanged", "Hello\t\x01\x7F", "Hello\t\x01\x7F"},
        {"NUL unchanged", "\0"s, "\0"s},
        {"e acute", "\xE9", "\xC3\xA9"},
        {"0x80 is the C1 control U+0080", "\x80", "\xC2\x80"},
        {"0x9F", "\x9F", "\xC2\x9F"},
        {"0xBF", "\xBF", "\xC2\xBF"},
        {"0xC0", "\xC0", "\xC3\x80"},
        {"0xFF", "\xFF", "\xC3\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stdext::latin1_to_utf8(c.latin1), c.utf8);
        EXPECT_TRUE(stdext::is_valid_utf8(stdext::latin1_to_utf8(c.latin1)));
    }

    // Every byte is one UTF-16 unit of the same value.
    std::string allBytes;
    std::u16string allUnits;
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) {
        allBytes.push_back(char(b));
        allUnits.push_back(char16_t(b));
    }
    EXPECT_EQ(stdext::latin1_to_utf16(allBytes), allUnits);
}

TEST(EncodingLatin1, RoundTripKeepsOnlyTheSurvivingBytes)
{
    std::string allBytes;
    std::string survivors;
    for (int b = 0; b < 256; ++b) {
        allBytes.push_back(char(b));
        // The same kept set as in the table above, written as ranges: 3 + 96 + 96 = 195 of the 256
        // bytes survive. Encoding loses nothing, so the 61 missing ones are dropped on the way
        // back to Latin-1.
        if (b == 9 || b == 10 || b == 13 || (b >= 32 && b <= 127) || b >= 160)
            survivors.push_back(char(b));
    }
    EXPECT_EQ(stdext::utf8_to_latin1(stdext::latin1_to_utf8(allBytes)), survivors);
    EXPECT_EQ(stdext::utf16_to_latin1(stdext::latin1_to_utf16(allBytes)), survivors);
}
