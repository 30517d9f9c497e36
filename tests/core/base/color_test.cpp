/*
 * Fixes how a Color is packed, written, read from text and named. Most tests run a table of cases
 * and compare separate channels as well as packed values or text. The reader tests go through
 * readColor, which also reports the stream's flags and position, because a word that is no colour
 * must leave the target untouched and be given back. The same texts pass through stdext::cast,
 * which wants the whole text to be a colour, and the string constructor, which falls back to
 * white. The last tests check the CSS name table, partly against ImageMagick if it is installed.
 */
#include "core/base/color.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iomanip>
#include <ios>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/stdext/cast.h"

namespace {

using Bytes = std::array<int, 4>;

Bytes bytesOf(const Color& color)
{
    return {color.r(), color.g(), color.b(), color.a()};
}

// The packed layout: red in the lowest byte, alpha in the highest.
uint32_t packed(const Bytes& bytes)
{
    // Each byte is widened to unsigned before its shift, since 255 << 24 does not fit a 32-bit
    // int. Bytes {1, 2, 3, 4} give 0x04030201.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// A starting colour no reader case produces, so "unchanged" can be told apart.
const Color kUntouched(1, 2, 3, 4);

struct ReadOutcome
{
    Color color;
    std::ios::iostate state;
    std::streamoff position; // where the stream stands afterwards, end of text included
};

// Reads one colour from a fresh stream, starting at the given offset so that a test can tell a
// restored position from a plain rewind to 0.
ReadOutcome readColor(const std::string& text, std::streamoff start = 0)
{
    std::istringstream in(text);
    in.seekg(start);
    Color color = kUntouched;
    in >> color;
    // The flags are saved and then cleared because tellg returns -1 on a failed stream, and at
    // end-of-file the call itself can set the fail flag.
    const std::ios::iostate state = in.rdstate();
    in.clear();
    return {color, state, std::streamoff(in.tellg())};
}

struct FrameworkName
{
    std::string name;
    const Color& constant;
    Bytes bytes;
};

const std::vector<FrameworkName>& frameworkNames()
{
    static const std::vector<FrameworkName> names = {
        {"alpha", Color::alpha, {0, 0, 0, 0}},
        {"white", Color::white, {255, 255, 255, 255}},
        {"black", Color::black, {0, 0, 0, 255}},
        {"red", Color::red, {255, 0, 0, 255}},
        {"darkRed", Color::darkRed, {128, 0, 0, 255}},
        {"green", Color::green, {0, 255, 0, 255}},
        {"darkGreen", Color::darkGreen, {0, 128, 0, 255}},
        {"blue", Color::blue, {0, 0, 255, 255}},
        {"darkBlue", Color::darkBlue, {0, 0, 128, 255}},
        {"pink", Color::pink, {255, 0, 255, 255}},
        {"darkPink", Color::darkPink, {128, 0, 128, 255}},
        {"yellow", Color::yellow, {255, 255, 0, 255}},
        {"darkYellow", Color::darkYellow, {128, 128, 0, 255}},
        {"teal", Color::teal, {0, 255, 255, 255}},
        {"darkTeal", Color::darkTeal, {0, 128, 128, 255}},
        {"gray", Color::gray, {160, 160, 160, 255}},
        {"darkGray", Color::darkGray, {128, 128, 128, 255}},
        {"lightGray", Color::lightGray, {192, 192, 192, 255}},
        {"orange", Color::orange, {255, 140, 0, 255}},
    };
    return names;
}

// Matches the exact spelling, case included, and gives null for anything else. The pointer leads
// into the static table, so it stays valid for later use.
const FrameworkName* findFrameworkName(const std::string& text)
{
    for (const auto& entry : frameworkNames()) {
        if (entry.name == text)
            return &entry;
    }
    return nullptr;
}

// Variant 0 leaves the text as it is, 1 raises every letter, 2 those at even positions and
// anything else those at odd positions: "red" becomes "red", "RED", "ReD" or "rEd". Nothing is
// ever lowered, so capitals already present stay.
std::string withCase(std::string text, int variant)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const bool upper = variant == 0 ? false : variant == 1 ? true : variant == 2 ? i % 2 == 0 : i % 2 == 1;
        const char c = text[i];
        if (upper && c >= 'a' && c <= 'z')
            text[i] = char(c - 'a' + 'A');
    }
    return text;
}

} // namespace

TEST(ColorPacking, BytesAreTruncatedComponentsInRgbaOrder)
{
    EXPECT_EQ(Color(1, 2, 3, 4).rgba(), 0x04030201u);
    EXPECT_EQ(bytesOf(Color(0x04030201u)), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Color(0x80FF4020u), Color(0x20, 0x40, 0xFF, 0x80));

    // Each byte is the component times 255 truncated toward zero, then its low 8 bits.
    struct Case
    {
        float component;
        int byte;
    };
    // 0.5 gives 127.5 and so 127. Values out of range wrap instead of being clamped: 2.0 gives
    // 510, whose low byte is 254, 1.5 gives 382 and so 126, and -0.5 gives -127, which is 129
    // modulo 256.
    const std::vector<Case> cases = {
        {0.0f, 0}, {-0.0f, 0}, {1.0f, 255}, {0.5f, 127}, {0.999f, 254}, {2.0f, 254}, {1.5f, 126}, {-0.5f, 129},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "component " << c.component);
        Color color;
        color.setRGBA(c.component, 0.0f, 1.0f, 0.0f);
        EXPECT_EQ(color.r(), c.byte);
        EXPECT_EQ(color.rgba(), uint32_t(c.byte) | 0xFF0000u);
        color.setAlpha(c.component);
        EXPECT_EQ(color.rgba() >> 24, uint32_t(c.byte));
        color.setGreen(c.component);
        EXPECT_EQ((color.rgba() >> 8) & 0xFF, uint32_t(c.byte));
        color.setBlue(c.component);
        EXPECT_EQ((color.rgba() >> 16) & 0xFF, uint32_t(c.byte));
    }
}

TEST(ColorPacking, NamedConstantsHoldTheirBytes)
{
    for (const auto& entry : frameworkNames()) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(bytesOf(entry.constant), entry.bytes);
        EXPECT_EQ(entry.constant.rgba(), packed(entry.bytes));
        EXPECT_FLOAT_EQ(entry.constant.rF(), float(entry.bytes[0]) / 255.0f);
        EXPECT_FLOAT_EQ(entry.constant.aF(), float(entry.bytes[3]) / 255.0f);
    }
}

TEST(ColorWriter, WritesLowerCaseHexWithAlphaAndResetsTheStream)
{
    struct Case
    {
        Color color;
        std::string text;
    };
    // The last case uses the float constructor, which truncates and wraps: 127, 254, 129 and 255
    // are 7f, fe, 81 and ff.
    const std::vector<Case> cases = {
        {Color::red, "#ff0000ff"},
        {Color::alpha, "#00000000"},
        {Color(1, 2, 3, 4), "#01020304"},
        {Color(171, 205, 239, 16), "#abcdef10"},
        {Color(0.5f, 2.0f, -0.5f, 1.0f), "#7ffe81ff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::ostringstream out;
        // The stream arrives set to hex, upper case and zero fill, and the upper case must not
        // reach the colour. The 26 after it shows the reset: leftover settings would print "001A"
        // where decimal with space fill prints "  26".
        out << std::hex << std::uppercase << std::setfill('0') << c.color << std::setw(4) << 26;
        EXPECT_EQ(out.str(), c.text + "  26");
    }
}

TEST(ColorReader, ReadsEveryNotation)
{
    struct Case
    {
        std::string text;
        // Short hex forms double each digit, so "#abc" is aa, bb, cc with alpha 255. Numbers in
        // rgb brackets are clamped to 0 to 255 and percentages are rounded: 50% is 127.5, read as
        // 128, and 33.3% is 84.9, read as 85.
        Bytes bytes;
        // Bracket forms also consume the white space behind them: "rgb(1,2,3) x" stops at 11, on
        // the x, while "red x" stops at 3, before the space.
        std::streamoff position; // after the read
    };
    // An alpha written as a plain whole number is a byte, so 1 is nearly clear, while a decimal
    // point, an exponent or a percent sign makes it a share of 255: 1.0 and 1e0 both give 255 and
    // 0.5 gives 128. For hsl the hue wraps round the circle, so -240 and 480 both mean 120,
    // saturation and lightness are clamped, and "none" counts as 0. Framework names in their exact
    // spelling come before CSS names, hence "darkRed" with 128 and "darkred" with 139.
    const std::vector<Case> cases = {
        // Hexadecimal forms.
        {"#ff0000", {255, 0, 0, 255}, 7},
        {"#01020304", {1, 2, 3, 4}, 9},
        {"#abc", {170, 187, 204, 255}, 4},
        {"#abcd", {170, 187, 204, 221}, 5},
        {"#AABBCC", {170, 187, 204, 255}, 7},
        {"#aabbcc", {170, 187, 204, 255}, 7},
        {"#ff0000 x", {255, 0, 0, 255}, 7},
        // Names: leading white space is fine, trailing white space stays.
        {"red", {255, 0, 0, 255}, 3},
        {" \t red", {255, 0, 0, 255}, 6},
        {"red x", {255, 0, 0, 255}, 3},
        {"RED", {255, 0, 0, 255}, 3},
        {"ReBeCcaPurple", {102, 51, 153, 255}, 13},
        {"transparent", {0, 0, 0, 0}, 11},
        {"TransParent x", {0, 0, 0, 0}, 11},
        {"alpha", {0, 0, 0, 0}, 5},
        {"darkRed", {128, 0, 0, 255}, 7},
        {"darkred", {139, 0, 0, 255}, 7},
        {"gray", {160, 160, 160, 255}, 4},
        {"Gray", {128, 128, 128, 255}, 4},
        {"pink", {255, 0, 255, 255}, 4},
        {"Pink", {255, 192, 203, 255}, 4},
        // rgb( and rgba(, also spread over several words; trailing white space is skipped.
        {"rgb(255, 0, 0)", {255, 0, 0, 255}, 14},
        {"rgb(1,2,3)", {1, 2, 3, 255}, 10},
        {"rgb(1,2,3) x", {1, 2, 3, 255}, 11},
        {"rgb(1,2,3)\n\t  ", {1, 2, 3, 255}, 14},
        {" rgba( 10 ,\n20 , 30 , 0.5 )  tail", {10, 20, 30, 128}, 29},
        {"rgba(255, 0, 0, 1)", {255, 0, 0, 1}, 18},
        {"rgba(255, 0, 0, 1.0)", {255, 0, 0, 255}, 20},
        {"rgba(255, 0, 0, 50%)", {255, 0, 0, 128}, 20},
        {"rgba(0,0,0,0.5)", {0, 0, 0, 128}, 15},
        {"rgba(0,0,0,2.5)", {0, 0, 0, 255}, 15},
        {"rgba(0,0,0,-1.0)", {0, 0, 0, 0}, 16},
        {"rgba(0,0,0,1e0)", {0, 0, 0, 255}, 15},
        {"rgba(0,0,0,300)", {0, 0, 0, 255}, 15},
        {"rgb(300, -5, 50%)", {255, 0, 128, 255}, 17},
        {"rgb(100%,0%,33.3%)", {255, 0, 85, 255}, 18},
        {"rgb(2147483647,-2147483648,+7)", {255, 0, 7, 255}, 30},
        {"rgb(12abc,0,0)", {12, 0, 0, 255}, 14},
        // hsl( and hsla(.
        {"hsl(120, 100%, 50%)", {0, 255, 0, 255}, 19},
        {"hsl(-240, 1, 0.5)", {0, 255, 0, 255}, 17},
        {"hsl(480,100%,50%)", {0, 255, 0, 255}, 17},
        {"hsl(0, 0%, 50%)", {128, 128, 128, 255}, 15},
        {"hsl(30, 100%, 50%)", {255, 128, 0, 255}, 18},
        {"hsl(240, 100%, 25%)", {0, 0, 128, 255}, 19},
        {"hsl(0, 200%, 150%)", {255, 255, 255, 255}, 18},
        {"hsl(120, none, 50%)", {128, 128, 128, 255}, 19},
        {"hsl(none, 100%, 50%)", {255, 0, 0, 255}, 20},
        {"hsla(240, 100%, 50%, 0.5) x", {0, 0, 255, 128}, 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ReadOutcome outcome;
        // The outcome is declared outside because the macro runs the statement in a scope of its
        // own. A throw ends the test here, before fields that were never filled in are read.
        ASSERT_NO_THROW(outcome = readColor(c.text));
        EXPECT_EQ(bytesOf(outcome.color), c.bytes);
        EXPECT_EQ(outcome.color.rgba(), packed(c.bytes));
        EXPECT_EQ(outcome.position, c.position);
        // Reaching the end of the text sets end-of-file, nothing else does; no fail flag ever.
        const bool atEnd = c.position == std::streamoff(c.text.size());
        EXPECT_EQ(outcome.state, atEnd ? std::ios::eofbit : std::ios::goodbit);
    }
}

TEST(ColorReader, LeavesNonColoursAlone)
{
    struct Case
    {
        std::string text;
        std::streamoff start;    // where the read begins
        // The word is given back but the white space before it is not: "  nonsense more" leaves
        // the stream at 2. A start of 2 shows that the reader returns to where it began and not to
        // 0.
        std::streamoff position; // where the stream must stand afterwards
    };
    // Hex takes 3, 4, 6 or 8 digits, so 5 and 7 are refused. Function names must be in lower case
    // with the bracket directly behind them, and the number of arguments must fit: three for rgb,
    // four for rgba and hsla. A whole number has to fit a signed 32-bit integer before it is
    // clamped, so 2147483648 is refused although 2147483647 reads as 255.
    const std::vector<Case> cases = {
        {"#12345", 0, 0},
        {"#1234567", 0, 0},
        {"x #12345", 2, 2},
        {"x #1234567 y", 2, 2},
        {"#", 0, 0},
        {"#gg0000", 0, 0},
        {"#0g0000", 0, 0},
        {"#abcdeg", 0, 0},
        {" #ff0000", 0, 1},
        {"nonsense", 0, 0},
        {"  nonsense more", 0, 2},
        {"transparentish", 0, 0},
        {"RGB(1,2,3)", 0, 0},
        {"rgb (1,2,3)", 0, 0},
        {"rgb(255,0,0,0)", 0, 0},
        {"rgba(1,2,3)", 0, 0},
        {"rgb()", 0, 0},
        {"rgb(1,2,)", 0, 0},
        {"rgb(1,2,3,)", 0, 0},
        {"rgb(x,0,0)", 0, 0},
        {"rgba(1,2,3,x)", 0, 0},
        {"rgb(2147483648,0,0)", 0, 0},
        {"rgb(-2147483649,0,0)", 0, 0},
        {"rgb(99999999999999999999,0,0)", 0, 0},
        {"hsl(1,2)", 0, 0},
        {"hsla(1,2%,3%)", 0, 0},
        {"hsla(0,0%,0%,x)", 0, 0},
        // The closing bracket never comes.
        {"rgb(1, 2, 3", 0, 0},
        {"x rgb(1, 2, 3", 2, 2},
        {"rgba(1, 2, 3, 4 red", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ReadOutcome outcome;
        ASSERT_NO_THROW(outcome = readColor(c.text, c.start));
        EXPECT_EQ(outcome.color, kUntouched);
        // Refusing a word is not a stream failure. Even the cases without a closing bracket, where
        // the search for it can run to the end of the text, must leave no eofbit behind.
        EXPECT_EQ(outcome.state, std::ios::goodbit);
        EXPECT_EQ(outcome.position, c.position);

        Color cast = kUntouched;
        EXPECT_FALSE(stdext::cast(c.text.substr(size_t(c.start)), cast));
        EXPECT_EQ(Color(std::string_view(c.text).substr(size_t(c.start))), Color::white);
    }
}

// With nothing but white space there is no word to give back, so unlike other text that is no
// colour this does set the fail flag.
TEST(ColorReader, EmptyInputFails)
{
    for (const std::string text : {"", " ", " \t\r\n "}) {
        SCOPED_TRACE(testing::Message() << "\"" << text << "\"");
        const ReadOutcome outcome = readColor(text);
        EXPECT_EQ(outcome.color, kUntouched);
        EXPECT_TRUE(outcome.state & std::ios::failbit);
        EXPECT_EQ(Color(text), Color::white);
    }
}

TEST(ColorReader, FrameworkNamesWinOnlyWhenSpelledExactly)
{
    for (const auto& entry : frameworkNames()) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(Color(entry.name), entry.constant);

        // In any other spelling the name is a CSS name or none at all.
        const std::string upper = withCase(entry.name, 1);
        std::string lower = upper;
        for (char& c : lower)
            c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        const auto table = cssColorNames();
        const auto it = std::ranges::find(table, lower, &CssColorName::name);
        const ReadOutcome outcome = readColor(upper);
        if (it == table.end()) {
            EXPECT_EQ(outcome.color, kUntouched) << upper << " is no colour";
        } else {
            EXPECT_EQ(outcome.color, Color(it->rgba)) << upper;
        }
    }
}

TEST(ColorReader, ConstructorFromTextStartsAsOpaqueWhite)
{
    const Color nonsense("nonsense");
    EXPECT_EQ(bytesOf(nonsense), (Bytes{255, 255, 255, 255}));
    EXPECT_EQ(nonsense.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(bytesOf(Color("  hsl(120, 100%, 50%)  ")), (Bytes{0, 255, 0, 255}));
    EXPECT_EQ(bytesOf(Color("#10203040 trailing")), (Bytes{0x10, 0x20, 0x30, 0x40}));
    EXPECT_NO_THROW(Color("rgb(x,0,0)"));
    EXPECT_NO_THROW(Color("#gg0000"));
}

TEST(ColorCast, SucceedsOnlyForAWholeColour)
{
    struct Case
    {
        std::string text;
        bool ok;
        Bytes bytes; // when ok
    };
    // Bracket forms may end in white space because the reader consumes it. 4294967296 is 2 to the
    // power 32, which would turn into 0 if it were cut to 32 bits instead of refused.
    const std::vector<Case> cases = {
        {"red", true, {255, 0, 0, 255}},
        {" red", true, {255, 0, 0, 255}},
        {"#00ff0080", true, {0, 255, 0, 128}},
        {"rgb(1,2,3)", true, {1, 2, 3, 255}},
        {"rgb(1, 2, 3)  ", true, {1, 2, 3, 255}},
        {"hsla(0,0%,100%,0)", true, {255, 255, 255, 0}},
        {"transparent", true, {0, 0, 0, 0}},
        // Names and hex forms leave the trailing white space unread.
        {"red ", false, {}},
        {"#ff0000 ", false, {}},
        {"red blue", false, {}},
        {"rgb(1,2,3) x", false, {}},
        {"", false, {}},
        {"rgb(x,0,0)", false, {}},
        {"#gg0000", false, {}},
        {"rgb(4294967296,0,0)", false, {}},
        {"rgb(1, 2, 3", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Color color = kUntouched;
        bool ok = false;
        ASSERT_NO_THROW(ok = stdext::cast(c.text, color));
        EXPECT_EQ(ok, c.ok);
        // The bytes of a failing case are left empty, so they are compared only when success was
        // both expected and reached.
        if (c.ok && ok) {
            EXPECT_EQ(bytesOf(color), c.bytes);
        }
    }
}

TEST(ColorRoundTrip, WrittenColoursReadBackUnchanged)
{
    // A fatal assertion in this lambda returns from the lambda only, which is why the loops ask
    // HasFatalFailure after each call; otherwise one fault could be reported thousands of times.
    const auto check = [](const Bytes& bytes) {
        const Color color(bytes[0], bytes[1], bytes[2], bytes[3]);
        ASSERT_EQ(bytesOf(color), bytes);
        char expected[10];
        std::snprintf(expected, sizeof(expected), "#%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3]);
        std::string text;
        ASSERT_TRUE(stdext::cast(color, text));
        ASSERT_EQ(text, expected);
        Color back = kUntouched;
        ASSERT_TRUE(stdext::cast(text, back));
        ASSERT_EQ(back.rgba(), packed(bytes));
    };

    // Every value of each channel, the others held at assorted values.
    const Bytes others[] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {18, 129, 200, 77}};
    for (const auto& base : others) {
        for (int channel = 0; channel < 4; ++channel) {
            for (int value = 0; value < 256; ++value) {
                Bytes bytes = base;
                bytes[size_t(channel)] = value;
                SCOPED_TRACE(testing::Message() << "channel " << channel << " value " << value);
                check(bytes);
                if (HasFatalFailure())
                    return;
            }
        }
    }
    // And a coarse grid over all four together.
    for (int r = 0; r < 256; r += 51)
        for (int g = 5; g < 256; g += 50)
            for (int b = 10; b < 256; b += 49)
                for (int a = 3; a < 256; a += 63) {
                    // Each range ends exactly on 255, green for instance running 5, 55 and so on
                    // up to 255. With 6, 6, 6 and 5 values that makes 1080 colours.
                    SCOPED_TRACE(testing::Message() << r << "," << g << "," << b << "," << a);
                    check({r, g, b, a});
                    if (HasFatalFailure())
                        return;
                }
}

TEST(ColorCssTable, HoldsEachCssNameOnceSortedAndOpaque)
{
    const auto table = cssColorNames();
    ASSERT_EQ(table.size(), 148u);
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& entry = table[i];
        SCOPED_TRACE(std::string(entry.name));
        if (i > 0) {
            EXPECT_LT(table[i - 1].name, entry.name) << "sorted by byte order, no duplicates";
        }
        EXPECT_TRUE(std::ranges::all_of(entry.name, [](char c) { return c >= 'a' && c <= 'z'; }));
        EXPECT_EQ(entry.rgba >> 24, 0xFFu);
    }

    std::map<std::string, uint32_t> byName;
    for (const auto& entry : table)
        byName[std::string(entry.name)] = entry.rgba;
    // An entry for "transparent" would break the rule that the whole table is opaque; the reader
    // still accepts the word, as ReadsEveryNotation shows.
    EXPECT_EQ(byName.count("transparent"), 0u);
    ASSERT_EQ(byName.count("aliceblue"), 1u);
    ASSERT_EQ(byName.count("yellowgreen"), 1u);
    EXPECT_EQ(byName["rebeccapurple"], packed({102, 51, 153, 255}));
    EXPECT_EQ(byName["gray"], packed({128, 128, 128, 255}));
    EXPECT_EQ(byName["aqua"], byName["cyan"]);
    EXPECT_EQ(byName["fuchsia"], byName["magenta"]);

    // Every grey name comes in both spellings with one value.
    for (const auto& [name, rgba] : byName) {
        for (const auto& [from, to] : {std::pair{"gray", "grey"}, std::pair{"grey", "gray"}}) {
            const size_t at = name.find(from);
            if (at == std::string::npos)
                continue;
            std::string twin = name;
            twin.replace(at, 4, to);
            SCOPED_TRACE(name);
            // Asserted before the lookup because operator[] on a map would insert a missing name
            // with the value 0.
            ASSERT_EQ(byName.count(twin), 1u) << twin << " missing";
            EXPECT_EQ(byName[twin], rgba);
        }
    }
}

TEST(ColorCssTable, AgreesWithImageMagick)
{
    // /usr/local/bin/convert, earlier on the path, is something else.
    const char* const convert = "/usr/bin/convert";
    if (access(convert, X_OK) != 0)
        GTEST_SKIP() << convert << " is not installed";
    FILE* pipe = popen("/usr/bin/convert -list color 2>/dev/null", "r");
    if (!pipe)
        GTEST_SKIP() << "cannot run " << convert;
    std::string listing;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        listing.append(buffer, got);
    pclose(pipe);

    struct Entry
    {
        uint32_t rgba;
        bool svg;
    };
    // ImageMagick lists some names more than once (X11 and SVG values); the SVG
    // entry is the one to compare.
    std::map<std::string, Entry> magick;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, value, compliance;
        if (!(fields >> name >> value))
            continue;
        int r, g, b;
        char close = 0;
        // The count reaches 4 only if a character follows the third number, and that must be the
        // bracket. A fractional value such as 3.5 in third place would leave '.' in close and be
        // skipped.
        if (std::sscanf(value.c_str(), "srgb(%d,%d,%d%c", &r, &g, &b, &close) != 4 || close != ')')
            continue;
        bool svg = false;
        while (fields >> compliance)
            svg = svg || compliance == "SVG";
        for (char& c : name)
            c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        const auto known = magick.find(name);
        // The first entry for a name stays unless a later one is marked SVG and the kept one is
        // not, so the order of the listing does not decide between X11 and SVG.
        if (known == magick.end() || (svg && !known->second.svg))
            magick[name] = {packed({r, g, b, 255}), svg};
    }
    if (magick.empty())
        GTEST_SKIP() << convert << " listed no colours";

    // Where ImageMagick's SVG list departs from CSS on purpose: names that are
    // no CSS colours, and its own values for "gray" and "grey".
    const auto isExtraName = [](const std::string& name) {
        // The length test in the return below keeps plain "grey" out of the numbered ones, as
        // all_of is true for an empty range.
        static const std::vector<std::string> extras = {"none", "transparent", "matte", "opaque", "fractal", "freeze"};
        if (std::ranges::find(extras, name) != extras.end())
            return true;
        // The numbered greys, "grey0" to "grey100".
        return (name.starts_with("grey") || name.starts_with("gray")) && name.size() > 4 &&
               std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const auto hasOwnValue = [](const std::string& name) { return name == "gray" || name == "grey"; };

    std::map<std::string, uint32_t> ours;
    for (const auto& entry : cssColorNames())
        ours[std::string(entry.name)] = entry.rgba;

    for (const auto& [name, entry] : magick) {
        if (!entry.svg || isExtraName(name))
            continue;
        SCOPED_TRACE(name);
        const auto it = ours.find(name);
        if (it == ours.end()) {
            ADD_FAILURE() << "ImageMagick lists the SVG colour " << name << ", the table lacks it";
            continue;
        }
        if (!hasOwnValue(name)) {
            EXPECT_EQ(it->second, entry.rgba);
        }
    }
    // The other way round: every name of ours is known to ImageMagick, under
    // some list, with the same value ("rebeccapurple" is too young for it).
    for (const auto& [name, rgba] : ours) {
        if (name == "rebeccapurple" || hasOwnValue(name))
            continue;
        SCOPED_TRACE(name);
        const auto it = magick.find(name);
        if (it == magick.end()) {
            ADD_FAILURE() << "ImageMagick does not know " << name;
            continue;
        }
        EXPECT_EQ(it->second.rgba, rgba);
    }
}

TEST(ColorCssTable, EveryNameReadsInAnyCase)
{
    for (const auto& entry : cssColorNames()) {
        for (int variant = 0; variant < 4; ++variant) {
            const std::string text = withCase(std::string(entry.name), variant);
            SCOPED_TRACE(text);
            // A variant can happen to spell a framework name exactly, and then that constant is
            // expected: "gray" reads as 160 but "GRAY" as 128.
            const FrameworkName* framework = findFrameworkName(text);
            Color color = kUntouched;
            ASSERT_TRUE(stdext::cast(text, color));
            EXPECT_EQ(color, framework ? framework->constant : Color(entry.rgba));
        }
    }
}
