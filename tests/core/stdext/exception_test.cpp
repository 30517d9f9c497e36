/*
 * Pins down the text and lifetime of exception messages and the readable names made from mangled
 * type names. Exceptions own their message, so it outlives both the source text and the object it
 * was copied from. demangle_name instead returns a pointer to a result kept per thread, which has
 * to be read or copied before the same thread calls it again; demangle_type returns a string of
 * its own. The mangled names follow the Itanium C++ ABI used by GCC and Clang.
 */
#include "core/stdext/exception.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/point.h"
#include "core/stdext/demangle.h"
#include "core/stdext/string.h"

TEST(ExceptionMessage, FormatsArgumentsIntoTheMessage)
{
    struct Case
    {
        std::string name;
        stdext::exception error;
        std::string expected;
    };
    const std::string file = "data/things.dat";
    const std::vector<Case> cases = {
        {"two placeholders", stdext::exception("x {} y {}", 1, "z"), "x 1 y z"},
        {"16-bit unsigned", stdext::exception("Protocol version {} not supported", uint16_t(1098)),
         "Protocol version 1098 not supported"},
        // An 8-bit value is a number, not a character.
        {"8-bit unsigned", stdext::exception("opcode {}", uint8_t(7)), "opcode 7"},
        {"negative int", stdext::exception("value {}", -42), "value -42"},
        {"string and C text", stdext::exception("unable to open file '{}': {}", file, "not found"),
         "unable to open file 'data/things.dat': not found"},
        {"precision in the format", stdext::exception("ratio {:.2f}", 2.0 / 3.0), "ratio 0.67"},
        {"escaped braces", stdext::exception("{{{}}}", 5), "{5}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.error.what(), c.expected.c_str());
    }
}

TEST(ExceptionMessage, PlainTextIsCopiedVerbatim)
{
    std::string text = "literal {} stays {:d}";
    // Without arguments the text must not go through the formatter, where "{}" and "{:d}" would
    // ask for values that do not exist. The braces around the argument matter too: with
    // parentheses this line would declare a function.
    const stdext::exception fromString{std::string_view(text)};
    // The message is the exception's own copy.
    text.assign(100, '#');
    EXPECT_STREQ(fromString.what(), "literal {} stays {:d}");

    const stdext::exception fromLiteral("no placeholders here");
    EXPECT_STREQ(fromLiteral.what(), "no placeholders here");

    const stdext::exception empty{std::string_view()};
    EXPECT_STREQ(empty.what(), "");

    // A copy keeps its own message after the original is gone.
    auto* original = new stdext::exception("moved {}", 1);
    const stdext::exception copy = *original;
    // Deleting the original before reading the copy exposes a copy that merely points at the other
    // object's text.
    delete original;
    EXPECT_STREQ(copy.what(), "moved 1");
}

TEST(ExceptionHierarchy, HandlersForTheBaseTypesCatchDerivedErrors)
{
    try {
        stdext::throw_cast_exception();
    } catch (const stdext::cast_exception& e) {
        EXPECT_STREQ(e.what(), "failed to cast value");
    }

    try {
        stdext::throw_cast_exception();
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "failed to cast value");
    }

    try {
        throw stdext::cast_exception();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "failed to cast value");
    }

    try {
        // "x.cvui" has no slash, so there is no directory to put "a.png" in and the call must
        // throw. The handler takes the general type although the function throws the derived
        // string_error.
        stdext::resolve_path("a.png", "x.cvui");
        ADD_FAILURE() << "no exception";
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "Invalid source path 'x.cvui' for file 'a.png'");
    }

    try {
        throw stdext::string_error("bad text");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "bad text");
    }

    try {
        throw stdext::exception("plain {}", "failure");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "plain failure");
    }
}

TEST(DemangleName, GivesTheSourceFormOfATypeName)
{
    // In a mangled name a number gives the length of the identifier after it, and I...E encloses
    // template arguments: 6TPointIfE reads as the six letters TPoint with argument f, float. 6TPo
    // promises six letters but has three, so it yields an empty text like the other unreadable
    // names.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"i", "int"},
        {"b", "bool"},
        {"t", "unsigned short"},
        {"d", "double"},
        {"f", "float"},
        {"6TPointIfE", "TPoint<float>"},
        {"PKc", "char const*"},
        // Not mangled names.
        {"", ""},
        {"$$$", ""},
        {"not a type", ""},
        {"6TPo", ""},
    };
    for (const auto& [mangled, expected] : cases) {
        // The quotes keep the row with the empty name visible in the trace.
        SCOPED_TRACE("'" + mangled + "'");
        EXPECT_STREQ(stdext::demangle_name(mangled.c_str()), expected.c_str());
    }

    // A failure after a success leaves an empty text, not the previous name.
    stdext::demangle_name("i");
    EXPECT_STREQ(stdext::demangle_name("???"), "");
}

TEST(DemangleName, CutsLongNamesTo1023Characters)
{
    // A short mangled name whose source form is long: the argument is repeated
    // through back references, "Bar<a..., a..., a...>" with 600 letters each.
    const std::string letters(600, 'a');
    // S_ would stand for the template Bar, and S0_ for the next remembered component, the
    // 600-letter name. Two such references add 1,200 letters to the output for six characters of
    // input.
    const std::string mangled = "3BarI600" + letters + "S0_S0_E";
    const std::string full = "Bar<" + letters + ", " + letters + ", " + letters + ">";
    const char* result = stdext::demangle_name(mangled.c_str());
    // The full text has 4 + 3 * 600 + 2 * 2 + 1 = 1,809 characters. The cut at 1,023 falls 417
    // letters into the second copy, and strlen also proves that the shortened text is terminated.
    EXPECT_EQ(std::strlen(result), 1023u);
    EXPECT_EQ(std::string(result), full.substr(0, 1023));

    // A name of exactly 1,023 characters is kept whole: "Bar<a, a, a, b>" with
    // 300 letters in each a and 112 in b.
    const std::string a(300, 'a');
    const std::string b(112, 'b');
    const std::string fits = "Bar<" + a + ", " + a + ", " + a + ", " + b + ">";
    // Guards the arithmetic of the test itself: 4 + 3 * 300 + 3 * 2 + 112 + 1 = 1,023. If the
    // lengths were edited apart, the edge case would silently stop being one.
    ASSERT_EQ(fits.size(), 1023u);
    EXPECT_EQ(std::string(stdext::demangle_name(("3BarI300" + a + "S0_S0_112" + b + "E").c_str())), fits);
}

TEST(DemangleName, EachThreadKeepsItsOwnResult)
{
    const char* mine = stdext::demangle_name("i");
    std::string theirs;
    std::thread other([&theirs] { theirs = stdext::demangle_name("6TPointIfE"); });
    // Joining first makes the other thread's write to theirs visible here and ensures that its
    // call has finished.
    other.join();
    EXPECT_EQ(theirs, "TPoint<float>");
    // mine is still the pointer from before the thread started. Storage shared between threads
    // would now read "TPoint<float>".
    EXPECT_STREQ(mine, "int");
}

TEST(DemangleType, NamesTypesOfTheProgram)
{
    EXPECT_EQ(stdext::demangle_type<bool>(), "bool");
    EXPECT_EQ(stdext::demangle_type<double>(), "double");
    EXPECT_EQ(stdext::demangle_type<float>(), "float");
    EXPECT_EQ(stdext::demangle_type<int>(), "int");
    EXPECT_EQ(stdext::demangle_type<unsigned short>(), "unsigned short");
    EXPECT_EQ(stdext::demangle_type<TPoint<float>>(), "TPoint<float>");
    EXPECT_EQ(stdext::demangle_type<stdext::cast_exception>(), "stdext::cast_exception");

    // The returned string is a copy that later calls do not touch.
    const std::string name = stdext::demangle_type<double>();
    stdext::demangle_name("b");
    // The call just before has replaced this thread's demangle_name result with "bool", so a name
    // that still referred to it would differ.
    EXPECT_EQ(name, "double");
}
