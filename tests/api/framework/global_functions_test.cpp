// The global utility functions, called from Lua.

#include <gtest/gtest.h>

#include "api/api_test_support.h"
#include "api/framework/global_functions.h"
#include "core/stdext/string.h"

namespace {

using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::evalString;

// Runs Lua expressions against the global utility functions and compares what comes back with
// fixed numbers and texts. Table results pass through the Lua function describe, loaded in SetUp,
// which turns a table into one string that a single comparison can cover. Failing calls go through
// luaError, and the tests look for a telling part of its message. The cases pin the edges of the
// input: blanks, nil, surplus arguments, wrong types, and the limits on subnets and regex work.
class GlobalFunctionsTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        // Defines the Lua function that describe() below calls by name; without it the table
        // comparisons have nothing to call.
        run(testsupport::kDescribeLua);
    }

    // Pastes the text into a Lua call, so it must be one valid Lua expression. For example
    // "topoint('5 6')" is run as "describe(topoint('5 6'))" and gives "{x=5,y=6}".
    static std::string describe(std::string_view expression)
    {
        return evalString("describe(" + std::string(expression) + ")");
    }
};

TEST_F(GlobalFunctionsTest, TextParsersReadTheWholeTextOrGiveTheirDefault)
{
    // Leading blanks are accepted, but a trailing blank, a missing number or a surplus one drops
    // the whole value to the default, with no numbers kept from the part that did parse. The
    // defaults differ: zeros for a rect or point, -1 by -1 for a size, opaque white for a color.
    // In '#ff001080' the last pair is alpha, 0x80 = 128.
    const struct
    {
        const char* call;
        const char* expected;
    } cases[] = {
        {"torect('10 20 30 40')", "{height=40,width=30,x=10,y=20}"},
        {"torect('  10 20 30 40')", "{height=40,width=30,x=10,y=20}"},
        {"torect('10 20 30 40 ')", "{height=0,width=0,x=0,y=0}"},
        {"torect('10 20 30')", "{height=0,width=0,x=0,y=0}"},
        {"torect({})", "{height=0,width=0,x=0,y=0}"},
        {"topoint('5 6')", "{x=5,y=6}"},
        {"topoint('5 6 7')", "{x=0,y=0}"},
        {"topoint(5)", "{x=0,y=0}"},
        {"tosize('3 4')", "{height=4,width=3}"},
        {"tosize(nil)", "{height=-1,width=-1}"},
        {"tosize()", "{height=-1,width=-1}"},
        {"tocolor('')", "{a=255,b=255,g=255,r=255}"},
        {"tocolor('white')", "{a=255,b=255,g=255,r=255}"},
        {"tocolor('#ff001080')", "{a=128,b=16,g=0,r=255}"},
        {"tocolor('#ff0010 ')", "{a=255,b=255,g=255,r=255}"},
        {"tocolor(true)", "{a=255,b=255,g=255,r=255}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(c.call), c.expected) << c.call;
}

TEST_F(GlobalFunctionsTest, ValuesBecomeTheirTexts)
{
    // The digits come out as red, green, blue, alpha, so b = 16 is written "10" in third place.
    EXPECT_EQ(evalString("colortostring({r = 255, g = 0, b = 16, a = 255})"), "#ff0010ff");
    EXPECT_EQ(evalString("colortostring(tocolor('white'))"), "#ffffffff");
    EXPECT_EQ(evalString("recttostring(torect('1 2 3 4'))"), "1 2 3 4");
    EXPECT_EQ(evalString("pointtostring({x = -5, y = 7})"), "-5 7");
    // A text is accepted where a size is expected and is converted on the way in.
    EXPECT_EQ(evalString("sizetostring('8 9')"), "8 9");
    // nil takes the argument type's default, which is not the same for both: zeros for the rect,
    // opaque white for the color.
    EXPECT_EQ(evalString("recttostring(nil)"), "0 0 0 0");
    EXPECT_EQ(evalString("colortostring(nil)"), "#ffffffff");
}

TEST_F(GlobalFunctionsTest, AddressesAreNumbersWithTheFirstOctetLowest)
{
    // The first octet has weight 1 and the last 2^24, so the value is 127 + 16777216 = 16777343.
    // It is read as a double because addresses with a high last octet exceed a signed 32-bit
    // integer.
    EXPECT_EQ(eval<double>("stringtoip('127.0.0.1')"), 127.0 + 1.0 * 16777216.0);
    EXPECT_EQ(evalString("iptostring(stringtoip('127.0.0.1'))"), "127.0.0.1");
    EXPECT_EQ(evalString("iptostring(stringtoip('255.255.255.254'))"), "255.255.255.254");
    EXPECT_EQ(evalString("iptostring(nil)"), "0.0.0.0");
    EXPECT_EQ(evalString("type(stringtoip('192.0.2.1'))"), "number");
}

TEST_F(GlobalFunctionsTest, StringToIpRaisesALuaErrorOnText)
{
    // Unlike the parsers above, which fall back to a default, bad text is an error here: empty,
    // too few octets, a trailing blank, an octet above 255, a host name.
    for (const char* text : {"''", "'1.2.3'", "'1.2.3.4 '", "'256.0.0.1'", "'host.example'"}) {
        const std::string error = luaError(std::string("stringtoip(") + text + ")");
        EXPECT_NE(error.find("C++ std::exception"), std::string::npos) << text << ": " << error;
    }
}

TEST_F(GlobalFunctionsTest, SubnetAddressesSkipTheBlockEnds)
{
    // Any address inside the block will do as the start. A /24 has 256 addresses; leaving out .0
    // and .255 gives 254, so list[1] is .1 and list[254] is .254.
    run("list = listSubnetAddresses(stringtoip('10.0.0.7'), 24)");
    EXPECT_EQ(evalInt("#list"), 254);
    EXPECT_EQ(evalString("iptostring(list[1])"), "10.0.0.1");
    EXPECT_EQ(evalString("iptostring(list[254])"), "10.0.0.254");
    // A /32 has no ends to skip and yields the address itself. A /31 covers .0 and .1, of which .1
    // alone is listed.
    EXPECT_EQ(describe("listSubnetAddresses(stringtoip('10.0.0.7'), 32)"), describe("{stringtoip('10.0.0.7')}"));
    EXPECT_EQ(evalString("iptostring(listSubnetAddresses(stringtoip('10.0.0.0'), 31)[1])"), "10.0.0.1");
    EXPECT_EQ(evalInt("#listSubnetAddresses(stringtoip('10.0.0.0'), 31)"), 1);

    run("list = listSubnetAddresses(stringtoip('192.0.2.77'), 16)");
    EXPECT_EQ(evalInt("#list"), 256 * 254);
    EXPECT_EQ(evalString("iptostring(list[255])"), "192.0.1.1");
}

TEST_F(GlobalFunctionsTest, SubnetAddressesRefuseShortPrefixes)
{
    // 15 is the longest refused prefix; the test above shows that 16 is accepted.
    for (int prefix : {0, 8, 15}) {
        const std::string error =
            luaError("listSubnetAddresses(stringtoip('10.0.0.0'), " + std::to_string(prefix) + ")");
        EXPECT_NE(error.find("shortest allowed is 16"), std::string::npos) << prefix << ": " << error;
    }
}

TEST_F(GlobalFunctionsTest, UcwordsUpperCasesWordStartsOnly)
{
    // Both blanks between the words survive, and in the next case the apostrophe does not start a
    // new word.
    EXPECT_EQ(evalString("ucwords('hello  big world')"), "Hello  Big World");
    EXPECT_EQ(evalString("ucwords(\"o'neil\")"), "O'neil");
    EXPECT_EQ(evalString("ucwords('')"), "");
}

TEST_F(GlobalFunctionsTest, RegexMatchListsEveryMatchWithItsGroups)
{
    const struct
    {
        // Backslashes are unescaped twice before the regex sees them: four in this source are two
        // in the Lua literal and one in the pattern, giving \ba.
        const char* call;
        // In each match, index 1 is the whole match and the groups follow in order. A group that
        // took no part stays as an empty string, so later groups keep their index. An invalid
        // pattern gives an empty list and no error, and so does an empty pattern, although 'x*'
        // does report its empty matches. For 'aab' and 'a*' the matches are "aa", an empty one
        // before b, and an empty one at the end.
        const char* expected;
    } cases[] = {
        {"regexMatch('a1b22', '([a-z])([0-9]+)')",
         R"({[1]={[1]="a1",[2]="a",[3]="1"},[2]={[1]="b22",[2]="b",[3]="22"}})"},
        {"regexMatch('ab', '(a)|(b)')", R"({[1]={[1]="a",[2]="a",[3]=""},[2]={[1]="b",[2]="",[3]="b"}})"},
        {"regexMatch('', 'x')", "{}"},
        {"regexMatch('abc', '')", "{}"},
        {"regexMatch('abc', '(')", "{}"},
        {"regexMatch('abc', 'x')", "{}"},
        // The search runs over the whole subject: "^" holds at its start only.
        {"regexMatch('aaa', '^a')", R"({[1]={[1]="a"}})"},
        {"regexMatch('aaa', 'a')", R"({[1]={[1]="a"},[2]={[1]="a"},[3]={[1]="a"}})"},
        {"regexMatch('a b', '\\\\ba')", R"({[1]={[1]="a"}})"},
        // An empty match moves on one character, and the end matches too.
        {"regexMatch('abc', 'x*')", R"({[1]={[1]=""},[2]={[1]=""},[3]={[1]=""},[4]={[1]=""}})"},
        {"regexMatch('aab', 'a*')", R"({[1]={[1]="aa"},[2]={[1]=""},[3]={[1]=""}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(c.call), c.expected) << c.call;
}

TEST_F(GlobalFunctionsTest, RegexMatchStopsAtTheMatchLimit)
{
    // Both subjects give one match per character and stay under kMaxRegexMatches, so every match
    // is listed. The second call goes straight to C++, past the Lua conversion.
    run("list = regexMatch(string.rep('a', 8000), 'a')");
    EXPECT_EQ(evalInt("#list"), 8000);
    EXPECT_EQ(api::regexMatch(std::string(8192, 'a'), "a").size(), 8192u);
    EXPECT_EQ(api::kMaxRegexMatches, 10000u);
}

// A long subject made std::regex recurse until the stack overflowed; it is
// refused with a Lua error before any matching, the budget shrinking with the
// pattern's groups.
TEST_F(GlobalFunctionsTest, RegexMatchRefusesSubjectsTooLongForThePattern)
{
    // With one group in the pattern the longest accepted subject is half the budget. That length
    // still gives two matches, the whole text and an empty one at the end, while a single
    // character more is refused.
    const std::string longest = "string.rep('a', " + std::to_string(api::kRegexMatchBudget / 2) + ")";
    EXPECT_EQ(evalInt("#regexMatch(" + longest + ", '(a|b)*')"), 2);
    const std::string error = luaError("regexMatch(" + longest + " .. 'a', '(a|b)*')");
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
    EXPECT_NE(luaError("regexMatch(string.rep('a', 1000000), '(((((a)))))*')").find("too long"), std::string::npos);
    // 8192 characters pass with a pattern that has no groups; the second match is again the empty
    // one at the end.
    EXPECT_EQ(evalInt("#regexMatch(string.rep('ab', 4096), '[ab]*')"), 2);
}

TEST_F(GlobalFunctionsTest, ArgumentsAreBroughtToTheDeclaredCount)
{
    // Surplus arguments are dropped before the call instead of raising an error.
    EXPECT_EQ(evalString("ucwords('a b', 'surplus', 3)"), "A B");
    EXPECT_EQ(describe("topoint('1 2', 'surplus')"), "{x=1,y=2}");
    // A missing address reads as nil, which converts to 0.
    EXPECT_EQ(evalString("iptostring()"), "0.0.0.0");
}

TEST_F(GlobalFunctionsTest, AnArgumentOfTheWrongTypeRaisesTheCastError)
{
    // nil converts to 0, as above, but a table has no conversion to an address and raises an error
    // naming the Lua type.
    const std::string error = luaError("iptostring({})");
    EXPECT_NE(error.find("attempt to cast a 'table' lua value to"), std::string::npos) << error;
    EXPECT_NE(luaError("listSubnetAddresses({}, 24)").find("attempt to cast a 'table' lua value"), std::string::npos);
}

} // namespace
