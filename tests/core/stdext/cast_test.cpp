/*
 * Checks the conversions between text and values that stdext offers: to_string and cast for
 * rectangles, sizes, points and colours, safe_cast for single values, and split for lists. Most
 * tests walk a table of inputs, where an empty optional marks text that must be refused, and a
 * scoped trace names the failing row. Refusal shows in two ways: cast returns false, while
 * safe_cast and split throw cast_exception. The accepted grammar differs too, since cast to a
 * point lets blanks and a plus sign precede a number and safe_cast to int refuses both.
 */
#include "core/stdext/cast.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/color.h"
#include "core/base/point.h"
#include "core/base/rect.h"
#include "core/base/size.h"
#include "core/stdext/exception.h"

namespace {

template<typename T>
struct ReadCase
{
    std::string text;
    std::optional<T> expected; // empty when the text must be rejected
};

// Reads every case from a standard string and from a view into a longer
// buffer, so that nothing past the view's end may be read.
template<typename T>
void expectReads(const std::vector<ReadCase<T>>& cases)
{
    for (const auto& c : cases) {
        // PrintToString quotes the text and escapes tabs and line breaks, so rows that differ only
        // in white space can be told apart in a failure.
        SCOPED_TRACE(testing::PrintToString(c.text));
        T fromString{};
        const bool okString = stdext::cast(c.text, fromString);

        // A reader that ignored the view's length would run on into these numbers: "10 20" would
        // become "10 20 9 9 junk" and be refused, so the accepted rows catch an overrun.
        const std::string buffer = c.text + " 9 9 junk";
        T fromView{};
        const bool okView = stdext::cast(std::string_view(buffer).substr(0, c.text.size()), fromView);

        EXPECT_EQ(okString, c.expected.has_value());
        EXPECT_EQ(okView, c.expected.has_value());
        // The optional may be dereferenced only when it holds a value. A wrong success flag has
        // already been reported above, and what a failed cast leaves in its output is not checked.
        if (c.expected && okString && okView) {
            EXPECT_EQ(fromString, *c.expected);
            EXPECT_EQ(fromView, *c.expected);
        }
    }
}

// Both corners belong to the rectangle, so a side is the far corner minus the near one plus one: x
// from 10 to 109 is a width of 100.
Rect rectFromCorners(int x1, int y1, int x2, int y2)
{
    Rect rect;
    rect.setCoords(x1, y1, x2, y2);
    return rect;
}

} // namespace

TEST(CastToText, WritesTheFieldsWithSingleBlanks)
{
    struct Case
    {
        std::string name;
        // A lambda without captures converts to this plain function pointer, which delays each
        // conversion until the loop calls it under its own trace.
        std::string (*write)();
        std::string expected;
    };
    // The smallest int is spelled -2147483647 - 1 because 2147483648 does not fit an int literal
    // before the minus is applied. A colour is written as red, green, blue and alpha, two
    // lower-case hex digits each, so 0x12, 0xab, 0x00, 0x80 gives #12ab0080.
    const std::vector<Case> cases = {
        {"rect from corners", [] { return stdext::to_string(rectFromCorners(10, 20, 109, 69)); }, "10 20 100 50"},
        {"default rect", [] { return stdext::to_string(Rect()); }, "0 0 0 0"},
        {"negative rect", [] { return stdext::to_string(Rect(-3, -4, 5, 6)); }, "-3 -4 5 6"},
        {"default size", [] { return stdext::to_string(Size()); }, "-1 -1"},
        {"size", [] { return stdext::to_string(Size(32, 16)); }, "32 16"},
        {"point", [] { return stdext::to_string(Point(-5, 7)); }, "-5 7"},
        {"default point", [] { return stdext::to_string(Point()); }, "0 0"},
        {"large point", [] { return stdext::to_string(Point(1234567, -2147483647 - 1)); }, "1234567 -2147483648"},
        {"colour", [] { return stdext::to_string(Color::red); }, "#ff0000ff"},
        {"translucent colour", [] { return stdext::to_string(Color(0x12, 0xab, 0x00, 0x80)); }, "#12ab0080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.write(), c.expected);
    }

    // The casts to text give the same text, always succeed and replace what the
    // string held before.
    std::string text = "previous contents";
    EXPECT_TRUE(stdext::cast(rectFromCorners(10, 20, 109, 69), text));
    EXPECT_EQ(text, "10 20 100 50");
    EXPECT_TRUE(stdext::cast(Size(32, 16), text));
    EXPECT_EQ(text, "32 16");
    EXPECT_TRUE(stdext::cast(Point(-5, 7), text));
    EXPECT_EQ(text, "-5 7");
    EXPECT_TRUE(stdext::cast(Color::green, text));
    EXPECT_EQ(text, "#00ff00ff");
}

TEST(CastFromText, PointNeedsExactlyTwoNumbers)
{
    // White space may lead or separate the numbers but may not follow the last one. Digits are
    // read in base ten even after leading zeros, so "08" is 8, and a number one step outside the
    // int range fails the whole cast.
    expectReads<Point>({
        {"10 20", Point(10, 20)},
        {" 10 20", Point(10, 20)},
        {"\t\n 10 20", Point(10, 20)},
        {"5\t\n6", Point(5, 6)},
        {"+5 6", Point(5, 6)},
        {"-5 -7", Point(-5, -7)},
        {"007 08", Point(7, 8)},
        {"2147483647 -2147483648", Point(2147483647, -2147483647 - 1)},
        {"10 20 ", std::nullopt},
        {"5 6\n", std::nullopt},
        {"5, 6", std::nullopt},
        {"10,20", std::nullopt},
        {"5", std::nullopt},
        {"5 6 7", std::nullopt},
        {"10 x", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"0x10 5", std::nullopt},
        {"5 0x10", std::nullopt},
        {"5.5 6", std::nullopt},
        {"+ 5 6", std::nullopt},
        {"2147483648 0", std::nullopt},
        {"0 -2147483649", std::nullopt},
    });
}

TEST(CastFromText, SizeNeedsExactlyTwoNumbers)
{
    // Negative sides are accepted, which lets the default size, written as "-1 -1", be read back.
    expectReads<Size>({
        {"32 16", Size(32, 16)},
        {" 32\t16", Size(32, 16)},
        {"+1 -1", Size(1, -1)},
        {"0 0", Size(0, 0)},
        {"32 16 ", std::nullopt},
        {"32", std::nullopt},
        {"32 16 8", std::nullopt},
        {"0x10 1", std::nullopt},
        {"32x16", std::nullopt},
    });
}

TEST(CastFromText, RectReadsPositionAndSize)
{
    // The last two numbers are a width and height, so the far corner is position plus size minus
    // one: "5 6 7 8" ends at 11, 13. An empty rectangle therefore has its far corner before its
    // near one, as "1 2 0 0" gives 0, 1.
    expectReads<Rect>({
        {"10 20 100 50", rectFromCorners(10, 20, 109, 69)},
        {"1 2 0 0", rectFromCorners(1, 2, 0, 1)},
        {" 0 0 1 1", rectFromCorners(0, 0, 0, 0)},
        {"+5 6 7 8", rectFromCorners(5, 6, 11, 13)},
        {"-10 -10 20 20", rectFromCorners(-10, -10, 9, 9)},
        {"0\n0\n4\n4", rectFromCorners(0, 0, 3, 3)},
        {"0 0 1 1 ", std::nullopt},
        {"0 0 1", std::nullopt},
        {"0 0 1 1 1", std::nullopt},
        {"0x10 0 1 1", std::nullopt},
        {"0,0,1,1", std::nullopt},
        {"", std::nullopt},
    });

    // Reading the text form back gives the same rectangle.
    const Rect original = rectFromCorners(-7, 3, 40, 90);
    Rect read;
    // The text in between is "-7 3 48 88". The assertion stops the test on a failed read, so an
    // unread rectangle is never compared.
    ASSERT_TRUE(stdext::cast(stdext::to_string(original), read));
    EXPECT_EQ(read, original);
}

TEST(CastFromText, ColourMustUseTheWholeText)
{
    // Six hex digits leave out the alpha and give an opaque colour, while eight include it, so 80
    // at the end is 128. A leading blank is accepted before a name but not before the # form.
    const std::vector<ReadCase<Color>> cases = {
        {"red", Color::red},
        {" red", Color::red},
        {"#00ff00", Color::green},
        {"#0000ff80", Color(0, 0, 255, 128)},
        {"rgb(1, 2, 3)", Color(1, 2, 3)},
        // The functional forms skip the white space after them.
        {"rgb(1, 2, 3)  ", Color(1, 2, 3)},
        {"red ", std::nullopt},
        {"nonsense", std::nullopt},
        {"red blue", std::nullopt},
        {"", std::nullopt},
        {" #ff0000", std::nullopt},
        {"#12345", std::nullopt},
        // Bad digits inside a form are a failed cast, not an error escaping it.
        {"#zz0000", std::nullopt},
        {"rgb(a, 0, 0)", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        Color color;
        bool ok = false;
        // An exception ends the test here, because bad digits must come back as false. Starting
        // from false keeps a stale success out of the checks below.
        ASSERT_NO_THROW(ok = stdext::cast(c.text, color));
        EXPECT_EQ(ok, c.expected.has_value());
        if (c.expected && ok) {
            EXPECT_EQ(color, *c.expected);
        }
    }

    // Every colour comes back from its text form.
    for (const Color& color : {Color::alpha, Color::orange, Color(1, 2, 3, 4), Color(255, 254, 0, 127)}) {
        SCOPED_TRACE(stdext::to_string(color));
        Color read;
        ASSERT_TRUE(stdext::cast(stdext::to_string(color), read));
        EXPECT_EQ(read, color);
    }
}

TEST(CastSafe, IntegerAcceptsOnlyDigitsAfterAnOptionalMinus)
{
    // Both the empty text and a lone minus convert to 0 instead of failing, so a caller cannot
    // tell them from a real zero.
    const std::vector<std::pair<std::string, int>> good = {
        {"123", 123},
        {"-42", -42},
        {"", 0},
        {"-", 0},
        {"0", 0},
        {"-0", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& [text, expected] : good) {
        SCOPED_TRACE("'" + text + "'");
        // The extra parentheses keep the preprocessor from taking the comma between the template
        // arguments as a macro argument separator.
        EXPECT_EQ((stdext::safe_cast<int, std::string>(text)), expected);
    }

    const std::vector<std::string> bad = {"4-2", "--1", " 1", "1 ", "+1", "1.0", "1e3", "0x10", "abc", "1-", "\t1"};
    for (const auto& text : bad) {
        SCOPED_TRACE("'" + text + "'");
        // Catching by hand, where EXPECT_THROW would check only the type, lets the message be
        // compared as well. The failure line is reached only if the call returned normally.
        try {
            stdext::safe_cast<int, std::string>(text);
            ADD_FAILURE() << "no exception";
        } catch (const stdext::cast_exception& e) {
            EXPECT_STREQ(e.what(), "failed to cast value");
        }
    }

    const std::string text = "any text, even \"odd\" ones";
    EXPECT_EQ((stdext::safe_cast<std::string, std::string>(text)), text);
}

TEST(CastSplit, IntegersFromSeparatedPieces)
{
    struct Case
    {
        std::string text;
        std::string separators;
        // An empty optional means the call must throw, which differs from an empty vector, the
        // valid result for text without pieces.
        std::optional<std::vector<int>> expected;
    };
    // Every character of the separator string splits on its own, so ",;" cuts "1,2;3" in three.
    // Empty pieces are dropped, leaving just 7 from "  7  ", and one bad piece fails the whole
    // list.
    const std::vector<Case> cases = {
        {"1 -2 3", " ", std::vector<int>{1, -2, 3}},
        {"", " ", std::vector<int>{}},
        {"  7  ", " ", std::vector<int>{7}},
        {"1,2;3", ",;", std::vector<int>{1, 2, 3}},
        // A lone "-" piece reads as 0, like an empty number.
        {"- 5", " ", std::vector<int>{0, 5}},
        {"1 a", " ", std::nullopt},
        {"1 +2", " ", std::nullopt},
        // Pieces are not trimmed: the blank stays part of the piece.
        {"1, 2", ",", std::nullopt},
        {"1 2-3", " ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "' at '" + c.separators + "'");
        if (c.expected) {
            EXPECT_EQ(stdext::split<int>(c.text, c.separators), *c.expected);
        } else {
            EXPECT_THROW(stdext::split<int>(c.text, c.separators), stdext::cast_exception);
        }
    }
}

TEST(CastSplit, FloatsNeedDigitsAroundThePoint)
{
    struct Case
    {
        std::string text;
        std::optional<std::vector<float>> expected;
    };
    // A point needs a digit after it and something before it, but a minus is enough for the
    // latter: "-.5" reads as -0.5 while ".5" is refused.
    const std::vector<Case> cases = {
        {"0.5,-1.25,3", std::vector<float>{0.5f, -1.25f, 3.0f}},
        {"-.5", std::vector<float>{-0.5f}},
        {"-", std::vector<float>{0.0f}},
        {"10,0.1", std::vector<float>{10.0f, 0.1f}},
        {"", std::vector<float>{}},
        {"1.,2", std::nullopt},
        {".5", std::nullopt},
        {"5.", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1-2", std::nullopt},
        {"1e3", std::nullopt},
        {"+1", std::nullopt},
        {"1, 2", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        if (c.expected) {
            // Vector equality compares the floats exactly, so "0.1" must produce the same value as
            // the literal 0.1f, with no tolerance.
            EXPECT_EQ(stdext::split<float>(c.text, ","), *c.expected);
        } else {
            EXPECT_THROW(stdext::split<float>(c.text, ","), stdext::cast_exception);
        }
    }
}

TEST(CastSplit, ColoursAndStrings)
{
    // Splitting at blanks keeps "rgb(0,0,255)" whole; splitting at commas would cut the form
    // apart.
    EXPECT_EQ(stdext::split<Color>("red #00ff00 rgb(0,0,255)", " "),
              (std::vector<Color>{Color::red, Color::green, Color::blue}));
    EXPECT_EQ(stdext::split<Color>("", " "), std::vector<Color>{});

    // The single piece "red blue" leaves " blue" unread.
    const std::vector<std::string> badLists = {"red blue", "red,nonsense", "#zz0000"};
    for (const auto& text : badLists) {
        SCOPED_TRACE(text);
        EXPECT_THROW(stdext::split<Color>(text, ","), stdext::cast_exception);
    }

    // Empty pieces vanish at the start, middle and end alike, and the blank in "b c" stays because
    // only the comma separates.
    EXPECT_EQ(stdext::split<std::string>(",a,,b c,", ","), (std::vector<std::string>{"a", "b c"}));
    EXPECT_EQ(stdext::split<std::string>("", ","), std::vector<std::string>{});
}
