/*
 * Exercises the string helpers through tables of input and expected output, with a trace per row
 * so a failure names its case. Helpers that edit in place get a fresh copy of the input for each
 * call, while the others are compared by their return value. IPv4 addresses are integers whose
 * bytes in memory follow the dotted order, and ipv4 and range build expected values in that layout
 * on any machine. Failures differ by helper: hexadecimal, date and path errors are string_error,
 * bad addresses raise asio::system_error, and too short a subnet prefix raises a
 * stdext::exception.
 */
#include "core/stdext/string.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <asio/error.hpp>
#include <asio/system_error.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/stdext/exception.h"

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Builds an address from its dotted numbers through the byte layout: the first
// number is the byte at the lowest address.
uint32_t ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t address;
    std::memcpy(&address, bytes, sizeof(address));
    return address;
}

// Lists the addresses a.b.c.firstD to a.b.c.lastD, both ends included. The counter is an int so
// that a lastD of 255 still ends the loop; a firstD above lastD gives an empty list.
std::vector<uint32_t> range(uint8_t a, uint8_t b, uint8_t c, int firstD, int lastD)
{
    std::vector<uint32_t> addresses;
    for (int d = firstD; d <= lastD; ++d)
        addresses.push_back(ipv4(a, b, c, uint8_t(d)));
    return addresses;
}

} // namespace

TEST(StringCase, ChangesAsciiLettersOnly)
{
    // "Émile\xA0Zoë": the UTF-8 bytes of É, ë and a Latin-1 no-break space must stay.
    const std::string mixed = "\xC3\x89mile\xA0Zo\xC3\xAB [@`{]";

    // The closing "[@`{]" tests the edges of the letter ranges: @ and [ enclose A to Z, and ` and
    // { enclose a to z. A bound that is off by one would change one of them.
    std::string lower = mixed;
    stdext::tolower(lower);
    EXPECT_EQ(lower, "\xC3\x89mile\xA0zo\xC3\xAB [@`{]");

    std::string upper = mixed;
    stdext::toupper(upper);
    EXPECT_EQ(upper, "\xC3\x89MILE\xA0ZO\xC3\xAB [@`{]");

    // Every byte from 128 to 255 survives both directions.
    std::string high;
    for (int b = 128; b < 256; ++b)
        high.push_back(char(b));
    std::string high2 = high;
    stdext::tolower(high);
    stdext::toupper(high2);
    std::string expected;
    for (int b = 128; b < 256; ++b)
        expected.push_back(char(b));
    // These bytes are negative where char is signed, so this also covers a helper that compares or
    // converts them as signed values.
    EXPECT_EQ(high, expected);
    EXPECT_EQ(high2, expected);
}

TEST(StringTrim, TrimmingHelpersAgree)
{
    struct Case
    {
        std::string input;
        std::string left;
        std::string right;
        std::string both;
        std::string erased;
    };
    // Each row gives the input followed by the results of trimming left, right and both ends, and
    // of erasing all white space. Inner spaces survive trimming but not erasing: "\t a b \n" trims
    // to "a b" and erases to "ab". A NUL is ordinary content, so "a\0b " loses just its final
    // space. The split literal keeps the letter a out of the \xA0 escape.
    const std::vector<Case> cases = {
        {"", "", "", "", ""},
        {" \t\n\v\f\r", "", "", "", ""},
        {"\t a b \n", "a b \n", "\t a b", "a b", "ab"},
        {" a b\tc\n", "a b\tc\n", " a b\tc", "a b\tc", "abc"},
        {"x", "x", "x", "x", "x"},
        {"\vx\f", "x\f", "\vx", "x", "x"},
        // Bytes 128 to 255 are never white space (0xA0 and 0x85 look like spaces elsewhere).
        {"\xA0 a \x85", "\xA0 a \x85", "\xA0 a \x85", "\xA0 a \x85",
         "\xA0"
         "a\x85"},
        {" \xA0 ", "\xA0 ", " \xA0", "\xA0", "\xA0"},
        {"a\0b "s, "a\0b "s, "a\0b"s, "a\0b"s, "a\0b"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        // The helpers change their argument, so s is reset before each one; otherwise a later
        // helper would get text that is already trimmed.
        std::string s = c.input;
        stdext::ltrim(s);
        EXPECT_EQ(s, c.left);
        s = c.input;
        stdext::rtrim(s);
        EXPECT_EQ(s, c.right);
        s = c.input;
        stdext::trim(s);
        EXPECT_EQ(s, c.both);
        s = c.input;
        stdext::trimSpacesAndNewlines(s);
        // Held to the same result as trim, which means that tabs, vertical tabs and form feeds go
        // as well, not just what the name lists.
        EXPECT_EQ(s, c.both);
        s = c.input;
        stdext::eraseWhiteSpace(s);
        EXPECT_EQ(s, c.erased);
    }
}

TEST(StringUcwords, UpperCasesTheFirstByteOfEveryWord)
{
    // Letters after the first are left as they are, so "wORLD" becomes "WORLD" and not "World". A
    // word starts at the beginning of the text or after white space; a hyphen does not start one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"hello  wORLD", "Hello  WORLD"},
        {"hello-world", "Hello-world"},
        {"  two words", "  Two Words"},
        {"ALL CAPS", "ALL CAPS"},
        {"a\tb\nc\rd\ve\ff", "A\tB\nC\rD\vE\fF"},
        // A non-letter still ends the word start: "1st" keeps its lower-case s.
        {"1st place", "1st Place"},
        // A byte from 128 up is no white space and no letter.
        {"\xC3\xA9t\xC3\xA9 x", "\xC3\xA9t\xC3\xA9 X"},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        std::string s = input;
        stdext::ucwords(s);
        EXPECT_EQ(s, expected);
    }
}

TEST(StringReplaceAll, ReplacesEveryOccurrenceLeftToRight)
{
    struct Case
    {
        std::string text;
        std::string search;
        std::string replacement;
        std::string expected;
    };
    // An empty search text must leave the input alone, since it would otherwise match at every
    // position. The search resumes behind the inserted text: replacing "a" by "ba" in "ab" gives
    // "bab", where searching the insertion again would find its "a" without end. In "xyxyx" the
    // first match uses up the middle x, so "yx" remains.
    const std::vector<Case> cases = {
        {"a\\b\\c", "\\", "/", "a/b/c"},
        {"abc", "x", "y", "abc"},
        {"abc", "", "y", "abc"},
        {"", "", "y", ""},
        {"", "a", "y", ""},
        // Inserted text is never searched again.
        {"aa", "a", "aa", "aaaa"},
        {"ab", "a", "ba", "bab"},
        // Occurrences do not overlap.
        {"aaa", "aa", "b", "ba"},
        {"xyxyx", "xyx", "-", "-yx"},
        // Removal and growing replacements.
        {"a--b--c", "--", "", "abc"},
        {"%d%d", "%d", "value", "valuevalue"},
        {"same", "same", "same", "same"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "' / '" + c.search + "' -> '" + c.replacement + "'");
        std::string s = c.text;
        stdext::replace_all(s, c.search, c.replacement);
        EXPECT_EQ(s, c.expected);
    }
}

TEST(StringSplit, PiecesBetweenSeparatorBytes)
{
    struct Case
    {
        std::string text;
        std::string separators;
        std::vector<std::string> expected;
    };
    // Empty pieces are dropped wherever they arise: ",a,,b c," at commas gives just "a" and "b c",
    // and ";;" gives nothing. With no separators the text comes back as one piece, unless it is
    // empty itself.
    const std::vector<Case> cases = {
        {"", ",", {}},
        {"", "", {}},
        {"abc", "", {"abc"}},
        {";;", ";", {}},
        {",a,,b c,", ",", {"a", "b c"}},
        {",a,,b c,", ", ", {"a", "b", "c"}},
        {"abc", ",", {"abc"}},
        // The separator set is a set of bytes, not a substring.
        {"a<>b><c", "<>", {"a", "b", "c"}},
        {"a<>b", "><", {"a", "b"}},
        // Pieces are not trimmed.
        {" a , b ", ",", {" a ", " b "}},
        {"1\t2\n3", " \t\n", {"1", "2", "3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "' at '" + c.separators + "'");
        EXPECT_EQ(stdext::split(c.text, c.separators), c.expected);
    }
}

TEST(StringJoin, PutsTheSeparatorBetweenNeighboursOnly)
{
    struct Case
    {
        std::vector<std::string> parts;
        std::string separator;
        std::string expected;
    };
    // Unlike split, join keeps empty parts: "a", "", "b" gives "a,,b", and two empty parts give a
    // lone comma. Splitting such text again would lose the empty parts, so the round trip below
    // uses a list without any.
    const std::vector<Case> cases = {
        {{}, ",", ""},
        {{"a"}, ",", "a"},
        {{"a", "", "b"}, ",", "a,,b"},
        {{"", ""}, ",", ","},
        {{"x", "y", "z"}, ", ", "x, y, z"},
        {{"x", "y"}, "", "xy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.parts) + " with '" + c.separator + "'");
        EXPECT_EQ(stdext::join(c.parts, c.separator), c.expected);
    }

    // Split and join invert each other on text without leading, trailing or doubled separators.
    const std::string list = "alpha,beta,gamma";
    EXPECT_EQ(stdext::join(stdext::split(list, ","), ","), list);
}

TEST(StringToNumber, ReadsStyleValuesLeniently)
{
    // Characters that mean nothing are skipped, so the digits on both sides join up: "1 000" is
    // 1000 and "1-2" is 12, the minus being ignored once digits have begun. A fraction rounds to
    // the nearest integer with halves going away from zero: "1.5" gives 2, "-2.5" gives -3 and
    // "-0.5" gives -1. A second point, as in "1.2.7", does not add to the integer part. Text
    // without digits is 0.
    const std::vector<std::pair<std::string, int64_t>> cases = {
        {"", 0},
        {"-", 0},
        {"abc", 0},
        {".", 0},
        {"12px", 12},
        {"-3px", -3},
        {"+5", 5},
        {"--5", -5},
        {"5-", 5},
        {"1-2", 12},
        {"1 000", 1000},
        {"1.5", 2},
        {"1.05", 1},
        {"-2.5", -3},
        {".7", 1},
        {"1.2.7", 1},
        {"-0.5", -1},
        {"0.49", 0},
        {"1.50", 2},
        {"1.0x5", 1},
        {"1.4999", 1},
        {"9.9", 10},
        // A point before any digit still makes the digits fractional.
        {"x.6px", 1},
        {"-.4", 0},
        // The sign may stand anywhere before the first digit.
        {"px-7", -7},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775807", -std::numeric_limits<int64_t>::max()},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE("'" + text + "'");
        EXPECT_EQ(stdext::to_number(text), expected);
    }
}

TEST(StringExtractNumbers, FindsEveryRunOfDigits)
{
    // Text without digits gives a single 0 and not an empty list. A minus counts as a sign unless
    // it directly follows a run of digits: "5-3" is 5 and 3, but "5 -3" is 5 and -3. In "1--2" the
    // first minus touches the 1 and merely separates, so the second one makes the 2 negative.
    const std::vector<std::pair<std::string, std::vector<int64_t>>> cases = {
        {"", {0}},
        {"abc", {0}},
        {"-", {0}},
        {"007", {7}},
        {"1,2,3", {1, 2, 3}},
        {"5-3", {5, 3}},
        {"10-20", {10, 20}},
        {"5 -3", {5, -3}},
        {"-5", {-5}},
        {"a-5x7", {-5, 7}},
        {"a-5x-7", {-5, -7}},
        {"--5", {-5}},
        {"size: 12px 24px", {12, 24}},
        // The exception only applies right after the previous run.
        {"1--2", {1, -2}},
        {"0", {0}},
        {"x9223372036854775807", {std::numeric_limits<int64_t>::max()}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE("'" + text + "'");
        EXPECT_EQ(stdext::extractNumbers(text), expected);
    }
}

TEST(StringHex, WritesLowerCaseWithoutPadding)
{
    const std::vector<std::pair<uint64_t, std::string>> cases = {
        {0, "0"},
        {1, "1"},
        {10, "a"},
        {255, "ff"},
        {256, "100"},
        {0xDEADBEEF, "deadbeef"},
        {std::numeric_limits<uint64_t>::max(), "ffffffffffffffff"},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(expected);
        const std::string text = stdext::dec_to_hex(value);
        EXPECT_EQ(text, expected);
        // Reading the text back must return the value even at 64 one bits, which fill sixteen
        // digits.
        EXPECT_EQ(stdext::hex_to_dec(text), value);
    }
}

TEST(StringHex, ReadsTheNumberAtTheStart)
{
    // Reading stops at the first character that is no hexadecimal digit, so "1fz" is 1 * 16 + 15 =
    // 31. A "0x" prefix has no meaning here: "0x1F" ends at the x and gives 0.
    const std::vector<std::pair<std::string, uint64_t>> cases = {
        {"FF", 255},
        {"ff", 255},
        {"fF", 255},
        {"000", 0},
        {"0", 0},
        {"00z", 0},
        {"1fz", 31},
        {"0x1F", 0},
        {"ff ff", 255},
        {"ffffffffffffffff", std::numeric_limits<uint64_t>::max()},
        // Leading zeros do not count toward the 64 bits.
        {"0000ffffffffffffffff", std::numeric_limits<uint64_t>::max()},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE("'" + text + "'");
        EXPECT_EQ(stdext::hex_to_dec(text), expected);
    }
}

TEST(StringHex, RejectsTextWithoutADigitOrTooWide)
{
    // At least one digit must stand at the very start; signs and leading blanks, which strtoull
    // would accept, are errors. The last row is a 1 with sixteen zeros, 2 to the power of 64, the
    // first value too wide for the result.
    const std::vector<std::string> cases = {
        "", "z0", "-1", "+1", " 1", "x", "1" + std::string(16, '0'),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE("'" + text + "'");
        try {
            // Returning at all is a failure, hence the ADD_FAILURE behind the call; without it a
            // wrongly accepted text would pass unnoticed.
            stdext::hex_to_dec(text);
            ADD_FAILURE() << "no exception";
        } catch (const stdext::string_error& e) {
            EXPECT_STREQ(e.what(), "Invalid hexadecimal input");
        }
    }
}

TEST(StringIp, FirstNumberIsTheLowestAddressedByte)
{
    const uint32_t address = stdext::string_to_ip("10.0.0.1");
    uint8_t bytes[4];
    // Looks at the raw bytes instead of using ipv4, so the layout is checked once without relying
    // on that helper.
    std::memcpy(bytes, &address, sizeof(bytes));
    EXPECT_THAT(bytes, ElementsAre(10, 0, 0, 1));
    EXPECT_EQ(stdext::ip_to_string(address), "10.0.0.1");

    const std::vector<std::pair<std::string, uint32_t>> cases = {
        {"0.0.0.0", ipv4(0, 0, 0, 0)},
        {"255.255.255.255", ipv4(255, 255, 255, 255)},
        {"192.168.1.20", ipv4(192, 168, 1, 20)},
        {"1.2.3.4", ipv4(1, 2, 3, 4)},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(stdext::string_to_ip(text), value);
        EXPECT_EQ(stdext::ip_to_string(value), text);
    }
}

TEST(StringIp, RejectsTextThatIsNoAddress)
{
    // The address must be four numbers up to 255 and nothing else, not even a trailing space, and
    // IPv6 text is refused. The s suffix is what carries the embedded NUL and the "junk" behind it
    // into the string.
    const std::vector<std::string> cases = {
        "300.1.1.1",
        "",
        "1.2.3",
        "1.2.3.4.5",
        "a.b.c.d",
        "1.2.3.4 ",
        "::1",
        // Only the characters of the text count: a NUL must not cut it short.
        "1.2.3.4\0junk"s,
        "1.2.3.4\0"s,
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_THROW(stdext::string_to_ip(text), asio::system_error);
    }

    // A view over a longer buffer reads only its own characters.
    const std::string_view prefix = std::string_view("10.0.0.1999").substr(0, 8);
    EXPECT_EQ(stdext::string_to_ip(prefix), ipv4(10, 0, 0, 1));
}

TEST(StringSubnet, ListsHostsWithoutTheZeroAnd255OfEachBlock)
{
    struct Case
    {
        std::string name;
        uint32_t address;
        uint8_t prefix;
        std::vector<uint32_t> expected;
    };
    std::vector<uint32_t> slash23 = range(192, 168, 0, 1, 254);
    const std::vector<uint32_t> upper = range(192, 168, 1, 1, 254);
    slash23.insert(slash23.end(), upper.begin(), upper.end());

    const std::vector<Case> cases = {
        {"/32 keeps the address", ipv4(10, 0, 0, 5), 32, {ipv4(10, 0, 0, 5)}},
        {"/32 does not filter .0", ipv4(10, 0, 0, 0), 32, {ipv4(10, 0, 0, 0)}},
        {"/40 acts like /32", ipv4(10, 0, 0, 255), 40, {ipv4(10, 0, 0, 255)}},
        {"/31", ipv4(10, 0, 0, 5), 31, {ipv4(10, 0, 0, 4), ipv4(10, 0, 0, 5)}},
        {"/30", ipv4(10, 0, 0, 5), 30, range(10, 0, 0, 4, 7)},
        {"/31 at .0", ipv4(10, 0, 0, 0), 31, {ipv4(10, 0, 0, 1)}},
        {"/31 at .255", ipv4(10, 0, 0, 254), 31, {ipv4(10, 0, 0, 254)}},
        {"/24", ipv4(192, 168, 1, 0), 24, range(192, 168, 1, 1, 254)},
        {"/24 from a host address", ipv4(192, 168, 1, 77), 24, range(192, 168, 1, 1, 254)},
        {"/23", ipv4(192, 168, 1, 0), 23, slash23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stdext::listSubnetAddresses(c.address, c.prefix), c.expected);
    }
}

TEST(StringSubnet, Prefix16IsTheShortestAllowed)
{
    const auto addresses = stdext::listSubnetAddresses(ipv4(172, 16, 200, 9), 16);
    ASSERT_EQ(addresses.size(), 256u * 254u);
    EXPECT_EQ(addresses.front(), ipv4(172, 16, 0, 1));
    // Each block contributes 254 entries, so index 253 is the last of the first block. The next
    // entry jumps from .0.254 to .1.1 because .0.255 and .1.0 are both left out.
    EXPECT_EQ(addresses[253], ipv4(172, 16, 0, 254));
    EXPECT_EQ(addresses[254], ipv4(172, 16, 1, 1));
    EXPECT_EQ(addresses.back(), ipv4(172, 16, 255, 254));

    // The top of the address space does not wrap the counter around.
    const auto top = stdext::listSubnetAddresses(ipv4(255, 255, 3, 4), 16);
    ASSERT_EQ(top.size(), 256u * 254u);
    EXPECT_EQ(top.back(), ipv4(255, 255, 255, 254));

    for (const uint8_t prefix : {uint8_t(15), uint8_t(8), uint8_t(1), uint8_t(0)}) {
        // Shown as an int because a uint8_t would be printed as a character.
        SCOPED_TRACE(int(prefix));
        try {
            stdext::listSubnetAddresses(ipv4(10, 0, 0, 0), prefix);
            ADD_FAILURE() << "no exception";
        } catch (const stdext::exception& e) {
            const std::string message = e.what();
            EXPECT_THAT(message, ::testing::HasSubstr("prefix length " + std::to_string(prefix)));
            EXPECT_THAT(message, ::testing::HasSubstr("65536"));
        }
    }
}

TEST(StringDateTime, FormatsWithTheCallersFormat)
{
    // The clock's value is never compared, only the shape of the text.
    EXPECT_EQ(stdext::date_time_string("no conversions"), "no conversions");
    // MatchesRegex has to match the entire text, so anything before or after the date and time
    // fails as well.
    EXPECT_THAT(stdext::date_time_string("%Y-%m-%d %H:%M:%S"),
                ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));

    // 127 characters is the longest result accepted; the same text with one more is rejected
    // below. Plain letters pass through unchanged, so the length of the format is the length of
    // the result.
    const std::string longest(127, 'x');
    EXPECT_EQ(stdext::date_time_string(longest.c_str()), longest);

    const std::string tooLong(128, 'x');
    // An empty format is an error too, although an empty text would be a conceivable answer: it
    // raises the same message as a result that is too long.
    for (const char* format : {"", tooLong.c_str()}) {
        SCOPED_TRACE(std::strlen(format));
        try {
            stdext::date_time_string(format);
            ADD_FAILURE() << "no exception";
        } catch (const stdext::string_error& e) {
            EXPECT_STREQ(e.what(), "Failed to format date-time string");
        }
    }
}

TEST(StringResolvePath, NamesFilesRelativeToTheNamingFile)
{
    struct Case
    {
        std::string path;
        std::string source;
        std::string expected;
    };
    // A path that starts with a slash is returned as it is, whatever the source looks like. Any
    // other path is appended to the source up to and including its last slash, so "img/x.png"
    // named in "/ui/style.cvui" becomes "/ui/img/x.png". The parts "." and ".." are not resolved,
    // and an empty path gives the directory itself.
    const std::vector<Case> cases = {
        {"/a.png", "/ui/x.cvui", "/a.png"},
        {"/a.png", "nodir", "/a.png"},
        {"/a.png", "", "/a.png"},
        {"img/x.png", "/ui/style.cvui", "/ui/img/x.png"},
        {"a.png", "/", "/a.png"},
        {"", "/ui/style.cvui", "/ui/"},
        {"../b.png", "/ui/sub/s.cvui", "/ui/sub/../b.png"},
        {"./c.png", "/ui/s.cvui", "/ui/./c.png"},
        {"a.png", "/ui/dir/", "/ui/dir/a.png"},
        // Backslash is no separator.
        {"a.png", "/ui\\x\\s.cvui", "/a.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.path + "' in '" + c.source + "'");
        EXPECT_EQ(stdext::resolve_path(c.path, c.source), c.expected);
    }
}

TEST(StringResolvePath, SourceWithoutSlashThrows)
{
    // An empty path counts as relative, so it needs a usable source as well. A backslash does not
    // supply a directory.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.png", "x.cvui"},
        {"a.png", ""},
        {"", "x.cvui"},
        {"a.png", "dir\\x.cvui"},
    };
    for (const auto& [path, source] : cases) {
        SCOPED_TRACE("'" + path + "' in '" + source + "'");
        try {
            stdext::resolve_path(path, source);
            ADD_FAILURE() << "no exception";
        } catch (const stdext::string_error& e) {
            // The message names the source before the path, the reverse of the argument order. It
            // repeats both unchanged, even when one is empty.
            EXPECT_EQ(std::string(e.what()), "Invalid source path '" + source + "' for file '" + path + "'");
        }
    }
}

TEST(StringChecksum, IsAdler32OfTheWholeSpan)
{
    // Turns characters into unsigned bytes, so text can be given to a checksum that works on
    // bytes.
    const auto bytesOf = [](std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    struct Case
    {
        std::string name;
        std::vector<uint8_t> data;
        uint32_t expected;
    };
    // Adler-32 keeps two sums modulo 65521: a starts at 1 and adds each byte, b starts at 0 and
    // adds a after each byte, and the result is b in the upper 16 bits with a below. For "abc", a
    // becomes 98, 196 and 295, and b becomes 98, 294 and 589, giving 0x024D0127. Empty data leaves
    // the starting value 1.
    const std::vector<Case> cases = {
        {"empty", {}, 1},
        {"one zero byte", {0}, 0x00010001},
        {"Wikipedia", bytesOf("Wikipedia"), 0x11E60398},
        {"a", bytesOf("a"), 0x00620062},
        {"abc", bytesOf("abc"), 0x024D0127},
        {"high bytes", {0xFF, 0x80, 0x00, 0x7F}, 0x05FF01FF},
        // Enough 0xFF bytes that both sums wrap the modulus many times.
        {"100000 x 0xFF", std::vector<uint8_t>(100000, 0xFF), 0x149A302C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stdext::computeChecksum(c.data), c.expected);
    }

    // Only the bytes of the span count, not those around it.
    const std::vector<uint8_t> padded = {'x', 'W', 'i', 'k', 'i', 'p', 'e', 'd', 'i', 'a', 'x'};
    // Skips the x at index 0 and takes the nine letters, so the x at index 10 stays out too. The
    // result must equal that of the "Wikipedia" row above.
    EXPECT_EQ(stdext::computeChecksum(std::span(padded).subspan(1, 9)), 0x11E60398u);
}
