// Conversions of scalars, text, geometry, colours, the device, markup trees
// and Lua functions between native values and a real Lua state.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/cvml/cvml_node.h"
#include "core/test_support.h"
#include "script/lua_interface.h"
#include "script/lua_test_support.h"

namespace {

using testsupport::luaNumberText;

class LuaValueCastTest : public testsupport::LuaValueTest
{
};

// One Lua expression, whether it converts, and to what.
template<typename T>
struct CastCase
{
    // A failing row leaves out the result: T() fills a field that is never compared, since
    // expectCasts checks such a row against the sentinel.
    CastCase(std::string_view text, bool succeeds, T result = T()) :
        expression(text), converts(succeeds), expected(result)
    {
    }

    std::string_view expression;
    bool converts;
    T expected;
};

// Runs the cases with a sentinel in the output, which a failed cast must keep.
template<typename T, typename Check>
void expectCasts(const std::vector<CastCase<T>>& cases, const T& sentinel, Check check)
{
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.expression);
        // Set afresh for each row, so a value left by one row cannot pass for the result of the
        // next.
        T out = sentinel;
        g_lua.evaluateExpression(testCase.expression);
        // Taken with the value already on the stack: the cast must leave it there, whether it
        // succeeds or fails.
        const int top = g_lua.getTop();
        EXPECT_EQ(luavalue_cast(-1, out), testCase.converts);
        EXPECT_EQ(g_lua.getTop(), top);
        g_lua.pop();
        // A row that must fail is compared with the sentinel, which catches a cast that writes
        // before it notices the failure. The sentinel should differ from a likely stray write: 99
        // reveals a 0.
        check(testCase.converts ? testCase.expected : sentinel, out);
    }
}

template<typename T>
void expectCasts(const std::vector<CastCase<T>>& cases, const T& sentinel = T{})
{
    expectCasts(cases, sentinel, [](const T& expected, const T& out) { EXPECT_EQ(out, expected); });
}

enum class Shade : uint8_t { Light = 1, Dark = 2 };

TEST_F(LuaValueCastTest, IntegersFollowLuasIntegerRule)
{
    // The number is cut to a whole one and its low 32 bits are read as signed: 2^31 sets just the
    // top bit and gives -2147483648, while 2^63 - 2^10 ends in the bits of -1024. nil counts as 0
    // and numeric text converts, but booleans and tables do not.
    expectCasts<int>({{"nil", true, 0},
                      {"'12'", true, 12},
                      {"'abc'", false},
                      {"{}", false},
                      {"true", false},
                      {"0", true, 0},
                      {"'0'", true, 0},
                      {"-7", true, -7},
                      {"2^31", true, std::numeric_limits<int>::min()},
                      // Past 64 bits the low bits still count; a number that is not finite reads 0.
                      {"2^64 + 4096", true, 4096},
                      {"2^63 + 2^12", true, 4096},
                      // Either side of the edges of the 64-bit range, and truncation toward zero.
                      {"2^63", true, 0},
                      {"-(2^63)", true, 0},
                      {"2^63 - 2^10", true, -1024},
                      {"-(2^63) + 2^11", true, 2048},
                      {"-2.75", true, -2},
                      {"2.75", true, 2},
                      {"0/0", true, 0},
                      {"1/0", true, 0},
                      {"-1/0", true, 0}},
                     99);
    // Narrow types go through int and keep its low bits.
    expectCasts<uint16_t>({{"65537", true, 1}, {"'x'", false}, {"2^64 + 4096", true, 4096}, {"-1", true, 65535}}, 5);
    // 300 is 256 + 44, so one byte keeps 44; the low eight bits of -1 are all set and read 255.
    // The last row is minus infinity, whatever its finite part.
    expectCasts<uint8_t>({{"300", true, 44}, {"nil", true, 0}, {"-1", true, 255}, {"-(2^64) - 1/0", true, 0}}, 5);
    expectCasts<int16_t>({{"-2", true, -2}, {"{}", false}}, 5);
    expectCasts<Shade>({{"2", true, Shade::Dark}, {"'dark'", false}}, Shade::Light);
}

TEST_F(LuaValueCastTest, WideUnsignedIntegersTravelAsNumbers)
{
    expectCasts<uint32_t>({{"4294967295", true, 4294967295u},
                           {"nil", true, 0},
                           {"{}", false},
                           {"-1", true, 4294967295u},
                           {"2^32 + 3", true, 3},
                           {"0/0", true, 0}},
                          7);
    // 64 bits: only what a double holds exactly, and nothing negative or fractional.
    const std::vector<CastCase<uint64_t>> wide = {{"-1", false},
                                                  {"0.5", false},
                                                  {"2^53 + 2", false},
                                                  {"2^53", true, 9007199254740992ull},
                                                  {"2^53 - 1", true, 9007199254740991ull},
                                                  {"nil", true, 0},
                                                  {"'42'", true, 42},
                                                  {"1/0", false},
                                                  {"0/0", false},
                                                  {"'abc'", false}};
    // A double can hold 2^53 + 2, but 2^53 + 1 already rounds to 2^53. Above that limit a number
    // may not be the one the script wrote, so the cast refuses it.
    expectCasts<uint64_t>(wide, 7);
    // Where uint64_t is unsigned long, unsigned long long is a distinct type and needs a cast of
    // its own. 2^40 would expose one that narrows to 32 bits.
    unsigned long long longLong = 7;
    EXPECT_TRUE(castExpression("2^40", longLong));
    EXPECT_EQ(longLong, 1ull << 40);
}

// Signed 64 bits: whole numbers a double holds exactly, of either sign, so
// that a native that checks its range sees the script's value as it is.
TEST_F(LuaValueCastTest, WideSignedIntegersTravelAsNumbers)
{
    // The accepted range is symmetric, from -(2^53) to 2^53. Unlike the cast to int, -0.5 is
    // refused and not truncated, and infinities and NaN fail instead of reading 0.
    expectCasts<int64_t>({{"300", true, 300},
                          {"-1", true, -1},
                          {"2^53", true, 9007199254740992},
                          {"-(2^53)", true, -9007199254740992},
                          {"2^53 + 2", false},
                          {"-(2^53) - 2", false},
                          {"-0.5", false},
                          {"'-42'", true, -42},
                          {"nil", true, 0},
                          {"1/0", false},
                          {"-1/0", false},
                          {"0/0", false},
                          {"{}", false}},
                         7);
}

TEST_F(LuaValueCastTest, FloatingPointNumbers)
{
    expectCasts<double>({{"2.5", true, 2.5},
                         {"'1e3'", true, 1000.0},
                         {"nil", true, 0.0},
                         {"'0'", true, 0.0},
                         {"'x'", false},
                         {"{}", false},
                         {"false", false}},
                        -1.0);
    // NaN differs from itself, so a row compared with == could not pass.
    double nan = 0;
    EXPECT_TRUE(castExpression("0/0", nan));
    EXPECT_TRUE(std::isnan(nan));
    // Beyond the float range the value saturates instead of overflowing.
    float huge = 0;
    EXPECT_TRUE(castExpression("-1e300", huge));
    EXPECT_EQ(huge, -std::numeric_limits<float>::infinity());
    expectCasts<float>({{"0.25", true, 0.25f}, {"'y'", false}}, 3.0f);
}

TEST_F(LuaValueCastTest, BooleansAndTextNeverFail)
{
    // Lua's own truth rule: nil and false are false, while 0, an empty table and the text 'no' are
    // true.
    expectCasts<bool>(
        {{"nil", true, false}, {"false", true, false}, {"0", true, true}, {"{}", true, true}, {"'no'", true, true}},
        false);
    // Tables, nil and booleans succeed with an empty string, so the sentinel must be overwritten.
    // The last row states its length, 3, because a C string would end at the zero byte after a.
    expectCasts<std::string>({{"{}", true, ""},
                              {"nil", true, ""},
                              {"true", true, ""},
                              {"12", true, "12"},
                              {"2.5", true, luaNumberText("2.5")},
                              {"2^53", true, luaNumberText("2^53")},
                              {"'a\\0b'", true, std::string("a\0b", 3)}},
                             "sentinel");
    // A number read as text stays a number on the stack.
    g_lua.pushNumber(12);
    // lua_tolstring turns a number on the stack into a string in place, which would change the
    // type seen by the next reader and can confuse a table traversal. Hence the type check after
    // the cast.
    std::string text;
    EXPECT_TRUE(luavalue_cast(-1, text));
    EXPECT_EQ(text, "12");
    EXPECT_STREQ(g_lua.typeName(-1), "number");
    std::string_view view;
    EXPECT_TRUE(luavalue_cast(-1, view));
    EXPECT_EQ(view, "12");
    g_lua.pop();
}

TEST_F(LuaValueCastTest, ScalarsPushOneValueOfTheirLuaForm)
{
    // Integers of one byte must go as numbers too, not as characters, and an enum goes as its
    // underlying number, so Dark is 2.
    EXPECT_EQ(describePushed(true), "true");
    EXPECT_EQ(describePushed(uint8_t(200)), "200");
    EXPECT_EQ(describePushed(int16_t(-3)), "-3");
    EXPECT_EQ(describePushed(Shade::Dark), "2");
    EXPECT_EQ(describePushed(4294967295u), "4294967295");
    EXPECT_EQ(describePushed(size_t(7)), "7");
    EXPECT_EQ(describePushed(int64_t(-5)), "-5");
    EXPECT_EQ(describePushed(1LL << 40), luaNumberText("2^40"));
    EXPECT_EQ(describePushed(uint64_t(1) << 53), luaNumberText("2^53"));
    EXPECT_EQ(describePushed(0.5f), luaNumberText("0.5"));
    EXPECT_EQ(describePushed(0.1), luaNumberText("0.1"));
    EXPECT_EQ(describePushed(static_cast<const char*>(nullptr)), "nil");
    EXPECT_EQ(describePushed("abc"), "\"abc\"");
    EXPECT_EQ(describePushed(std::string_view("view")), "\"view\"");
    // Popped and compared with its length, to see that the zero byte and the b after it survive.
    push_luavalue(std::string("a\0b", 3));
    EXPECT_EQ(g_lua.popString(), std::string("a\0b", 3));
}

TEST_F(LuaValueCastTest, NativeFunctionsBecomeCallableFromLua)
{
    // A native function takes its arguments off the stack, pushes its results and returns how many
    // it pushed. With 21 the pop gives 21, the push leaves 42, and 1 is returned.
    push_luavalue(LuaCppFunction([](LuaInterface* lua) {
        const double value = lua->popNumber();
        lua->pushNumber(value * 2);
        return 1;
    }));
    g_lua.setGlobal("double");
    EXPECT_EQ(describeExpression("double(21)"), "42");
}

// ---- colours, geometry, device ----------------------------------------------

TEST_F(LuaValueCastTest, ColoursPushTheirBytes)
{
    // Channels go out as bytes with the fraction cut off: 0.5 * 255 is 127.5 and becomes 127, not
    // 128.
    EXPECT_EQ(describePushed(Color(1.0f, 0.5f, 0.0f, 1.0f)), "{a=255,b=0,g=127,r=255}");
    EXPECT_EQ(describePushed(Color::alpha), "{a=0,b=0,g=0,r=0}");
}

TEST_F(LuaValueCastTest, ColoursFromTablesTextAndNil)
{
    // Table channels keep their low byte, so 257 gives 1 and -1 gives 255, and a missing one is 0.
    // In text with eight hex digits the last two are alpha: 80 is 128. nil reads as white, unlike
    // the empty table, which gives four zeros.
    const std::vector<CastCase<Color>> cases = {
        {"{r = 255, g = 0, b = 0}", true, Color(255, 0, 0, 0)}, // no a: fully transparent
        {"{r = 257, g = -1, b = 16, a = 255}", true, Color(1, 255, 16, 255)},
        {"{}", true, Color(0, 0, 0, 0)},
        {"'#ff0000'", true, Color::red},
        {"'red'", true, Color::red},
        {"'#00ff0080'", true, Color(0, 255, 0, 128)},
        {"nil", true, Color::white},
        {"'not a colour'", false},
        {"true", false},
        {"function() end", false}};
    expectCasts(cases, Color::blue, [](const Color& expected, const Color& out) {
        EXPECT_EQ(out.rgba(), expected.rgba());
        EXPECT_FLOAT_EQ(out.aF(), expected.aF());
    });
    Color fromTable;
    ASSERT_TRUE(castExpression("{r = 255, g = 0, b = 0}", fromTable));
    EXPECT_FLOAT_EQ(fromTable.rF(), 1.0f);
    EXPECT_FLOAT_EQ(fromTable.gF(), 0.0f);
    EXPECT_FLOAT_EQ(fromTable.aF(), 0.0f);
}

TEST_F(LuaValueCastTest, PointsAndSizes)
{
    // A missing field counts as 0, but text must hold exactly two numbers: '10' has too few, '10
    // 20 30' too many, and both leave {9, 9}.
    expectCasts<TPoint<int>>({{"{x = 3, y = -4}", true, {3, -4}},
                              {"{x = 3}", true, {3, 0}},
                              {"'10 20'", true, {10, 20}},
                              {"nil", true, {0, 0}},
                              {"'10'", false},
                              {"'10 20 30'", false},
                              {"true", false}},
                             {9, 9});
    EXPECT_EQ(describePushed(TPoint<int>(3, -4)), "{x=3,y=-4}");
    EXPECT_EQ(describePushed(TPoint<float>(0.5f, -4.0f)), "{x=0.5,y=-4}") << "fractions kept";

    // nil is the size 0x0, not the invalid default size.
    expectCasts<TSize<int>>({{"{width = 5, height = 7}", true, {5, 7}},
                             {"'32 16'", true, {32, 16}},
                             {"nil", true, {0, 0}},
                             {"'wide'", false},
                             {"false", false}},
                            {9, 9});
    EXPECT_EQ(describePushed(TSize<int>(32, 16)), "{height=16,width=32}");
}

TEST_F(LuaValueCastTest, RectanglesHaveInclusiveCorners)
{
    // Right is x + width - 1, so 10 + 5 - 1 = 14, and bottom is 20 + 4 - 1 = 23.
    TRect<int> rect;
    ASSERT_TRUE(castExpression("{x = 10, y = 20, width = 5, height = 4}", rect));
    EXPECT_EQ(rect.right(), 14);
    EXPECT_EQ(rect.bottom(), 23);
    // Pushed as position and size, not as corners, so a rectangle read from a script goes back as
    // the same table.
    EXPECT_EQ(describePushed(rect), describeExpression("{x = 10, y = 20, width = 5, height = 4}"));

    const TRect<int> sentinel(1, 1, 1, 1);
    expectCasts<TRect<int>>({{"nil", true, TRect<int>()},
                             {"'1 2 3 4'", true, TRect<int>(1, 2, 3, 4)},
                             {"{}", true, TRect<int>(0, 0, 0, 0)},
                             {"'1 2 3'", false},
                             {"7", false},
                             {"true", false}},
                            sentinel);
    // nil must clear a rectangle that held something, so the output starts from the sentinel and
    // its size is checked directly.
    TRect<int> empty = sentinel;
    ASSERT_TRUE(castExpression("nil", empty));
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.height(), 0);
}

TEST_F(LuaValueCastTest, DeviceIsATableOfTwoNumbers)
{
    EXPECT_EQ(describePushed(Device{DeviceMobile, OsAndroid}), "{os=4,type=2}");
    const Device sentinel{DeviceConsole, OsIOS};
    // Type and system are plain numbers in the table. Names are not looked up, so 'desktop' fails,
    // and nil stands for the unknown device.
    expectCasts<Device>({{"{type = 3, os = 5}", true, {DeviceBrowser, OsIOS}},
                         {"nil", true, {DeviceUnknown, OsUnknown}},
                         {"'desktop'", false},
                         {"1", false}},
                        sentinel);
}

// Fields of a table with a metatable are read as Lua reads them; a read that
// raises fails the cast instead of unwinding the native caller, here and when
// a script passes such a table to a native function.
TEST_F(LuaValueCastTest, TableFieldsAreReadThroughMetatablesWithoutRaising)
{
    // defaults is a plain table to fall back on, computed answers 3 for x and 4 for other keys,
    // and refusing raises on a missing field. The 0 passed to error keeps the script position out
    // of the message.
    run("defaults = {x = 1, y = 2} "
        "computed = setmetatable({}, {__index = function(_, k) return k == 'x' and 3 or 4 end}) "
        "refusing = setmetatable({}, {__index = function(_, k) error('no field ' .. k, 0) end})");
    // In the first row y is the table's own 5, and x falls through to defaults and gives 1. A raw
    // read would find no x there.
    expectCasts<TPoint<int>>({{"setmetatable({y = 5}, {__index = defaults})", true, {1, 5}},
                              {"computed", true, {3, 4}},
                              {"refusing", false}},
                             {9, 9});
    expectCasts<Color>({{"refusing", false}}, Color::black);

    // The argument goes through the same cast before the lambda runs: computed gives 3 + 4 = 7.
    // For refusing, the failed cast reaches the script as an error that pcall can catch.
    g_lua.bindGlobalFunction("pointSum", [](const TPoint<int>& point) { return point.x + point.y; });
    EXPECT_EQ(eval<int>("pointSum(computed)"), 7);
    run("ok, err = pcall(pointSum, refusing)");
    EXPECT_FALSE(eval<bool>("ok"));
    EXPECT_NE(eval<std::string>("err").find("attempt to cast a 'table' lua value to"), std::string::npos);
    // A call that failed on its argument must give back its nesting level too, or the count would
    // stay above 0 once it has ended.
    EXPECT_EQ(g_lua.getNativeCallDepth(), 0);
}

TEST_F(LuaValueCastTest, CastsReadTheirIndexWhateverLiesAbove)
{
    // The table lies at -2 under a string at -1. A cast that read the top instead of its index
    // would fail on the point, and one that left something behind would upset the pops below.
    g_lua.evaluateExpression("{x = 1, y = 2}");
    g_lua.pushString("above");
    TPoint<int> point;
    EXPECT_TRUE(luavalue_cast(-2, point));
    EXPECT_EQ(point, TPoint<int>(1, 2));
    Color color;
    EXPECT_FALSE(luavalue_cast(-1, color));
    EXPECT_EQ(g_lua.popString(), "above");
    g_lua.pop();
}

// ---- markup trees -------------------------------------------------------------

TEST_F(LuaValueCastTest, MarkupChildrenByTagAndFromIndexTwo)
{
    // Tagged children become string keys and unnamed ones are numbered from 2. The null child uses
    // no number, so x gets 2 and y gets 3, not 4. The text 1 of child a comes out as a number.
    const auto root = CVMLNode::create();
    root->addChild(CVMLNode::create("a", "1"));
    const auto first = CVMLNode::create();
    first->setValue("x");
    root->addChild(first);
    const auto skipped = CVMLNode::create();
    skipped->setNull(true);
    root->addChild(skipped);
    const auto second = CVMLNode::create();
    second->setValue("y");
    root->addChild(second);

    EXPECT_EQ(describePushed(root), R"({[2]="x",[3]="y",a=1})");
    EXPECT_EQ(describePushed(CVMLNodePtr()), "nil");
}

TEST_F(LuaValueCastTest, MarkupSubnodes)
{
    const auto root = CVMLNode::create();
    // Every child empty: the subnode reads as nil.
    const auto hollow = CVMLNode::create("hollow", true);
    // Neither child has a value, so the key hollow is missing from the result altogether; it does
    // not hold an empty table.
    hollow->addChild(CVMLNode::create("p", true));
    hollow->addChild(CVMLNode::create());
    root->addChild(hollow);
    // Empty children use no index; unnamed ones start at 2.
    const auto list = CVMLNode::create("list", true);
    // Comes first so that an index wasted on it would show: p would then get 3 instead of 2.
    list->addChild(CVMLNode::create());
    for (const char* text : {"p", "q"}) {
        const auto item = CVMLNode::create();
        item->setValue(text);
        list->addChild(item);
    }
    list->addChild(CVMLNode::create("w", "5"));
    root->addChild(list);
    // A value wins over children.
    const auto valued = CVMLNode::create("valued", "v");
    valued->addChild(CVMLNode::create("ignored", "1"));
    root->addChild(valued);

    EXPECT_EQ(describePushed(root), R"({list={[2]="p",[3]="q",w=5},valued="v"})");
}

TEST_F(LuaValueCastTest, MarkupLeavesReadAsScalarsFromTheirStoredText)
{
    struct Leaf
    {
        std::string text;
        std::string described;
    };
    // Some forms that look numeric stay text: -.5 converts, but .5 and 5. do not, nor does 1.2.3.
    // Leading zeros are lost, so 007 reads 7, and booleans must be in lower case.
    const std::vector<Leaf> leaves = {
        {"32", "32"},
        {"true", "true"},
        {"false", "false"},
        {"1.5", luaNumberText("1.5")},
        {"-1", "-1"},
        {"-.5", luaNumberText("-0.5")},
        {"007", "7"},
        {"99999999999", luaNumberText("99999999999")},
        {"1.2.3", R"("1.2.3")"},
        {".5", R"(".5")"},
        {"5.", R"("5.")"},
        {"1-2", R"("1-2")"},
        {"-", R"("-")"},
        {"True", R"("True")"},
        {R"("quoted")", R"("\"quoted\"")"},
    };
    for (const auto& leaf : leaves) {
        SCOPED_TRACE(leaf.text);
        const auto root = CVMLNode::create();
        const auto child = CVMLNode::create("v", true);
        // The text is set on the node directly, so the quotes in the last row are part of the
        // value and come back escaped.
        child->setValue(leaf.text);
        root->addChild(child);
        EXPECT_EQ(describePushed(root), "{v=" + leaf.described + "}");
    }
}

TEST_F(LuaValueCastTest, TablesBecomeMarkupTrees)
{
    CVMLNodePtr node;
    ASSERT_TRUE(castExpression("{'a', 'b'}", node));
    ASSERT_EQ(node->childCount(), 2);
    // Array keys become textual tags, so Lua's 1 and 2 turn into "1" and "2", while getIndex
    // counts from 0; hence the i + 1.
    for (int i = 0; i < 2; ++i) {
        const auto child = node->getIndex(i);
        EXPECT_EQ(child->tag(), std::to_string(i + 1));
        EXPECT_TRUE(child->isUnique());
        EXPECT_EQ(child->rawValue(), i == 0 ? "a" : "b");
    }
    // Numbers counted as text: back in Lua the keys are strings.
    EXPECT_EQ(describePushed(node), R"({1="a",2="b"})");

    // node still holds the first tree, which a successful cast must replace, not extend. The
    // boolean keys give children with an empty tag.
    ASSERT_TRUE(castExpression("{name = 'x', on = true, off = false, n = 0.1, sub = {w = 1}, [true] = 'loose', "
                               "[false] = {k = 2}}",
                               node));
    EXPECT_TRUE(node->isUnique());
    EXPECT_EQ(node->at("name")->rawValue(), "x");
    EXPECT_EQ(node->at("on")->rawValue(), "true");
    EXPECT_EQ(node->at("off")->rawValue(), "false");
    EXPECT_EQ(node->at("n")->rawValue(), luaNumberText("0.1"));
    EXPECT_TRUE(node->at("sub")->isUnique());
    EXPECT_EQ(node->at("sub")->at("w")->rawValue(), "1");
    // Lua does not fix the order in which a table is walked, so the two untagged children are told
    // apart by having children of their own, not by position. The count shows that the loop met
    // both.
    int untagged = 0;
    for (const auto& child : node->children()) {
        if (!child->tag().empty())
            continue;
        ++untagged;
        EXPECT_FALSE(child->isUnique());
        if (child->hasChildren())
            EXPECT_EQ(child->at("k")->rawValue(), "2");
        else
            EXPECT_EQ(child->rawValue(), "loose");
    }
    EXPECT_EQ(untagged, 2);
}

TEST_F(LuaValueCastTest, MarkupCastRefusesNonTablesAndCycles)
{
    // nil is refused here, unlike in the scalar and geometry casts. Starting from a known node
    // shows that a failure neither clears nor replaces the pointer.
    const auto kept = CVMLNode::create("kept", true);
    CVMLNodePtr node = kept;
    EXPECT_FALSE(castExpression("5", node));
    EXPECT_FALSE(castExpression("nil", node));
    // The table reaches itself through a.back, so a walk that simply followed subtables would
    // never end.
    run("cycle = {a = {}}; cycle.a.back = cycle");
    EXPECT_FALSE(castExpression("cycle", node));
    EXPECT_EQ(node, kept);
}

// ---- Lua functions held by native code -------------------------------------------

TEST_F(LuaValueCastTest, LuaFunctionsAreCalledWithConvertedArguments)
{
    // receive returns three values to a callback declared void, which must drop them. It keeps its
    // arguments in a global for the check below.
    run("received = nil; function receive(a, b, c) received = {a, b, c}; return 1, 2, 3 end");
    std::function<void(int, std::string, std::vector<int>)> callback;
    ASSERT_TRUE(castExpression("receive", callback));
    ASSERT_TRUE(callback);
    callback(3, "x", {1, 2});
    EXPECT_EQ(describeExpression("received"), R"({[1]=3,[2]="x",[3]={[1]=1,[2]=2}})");

    // Filled first, so that nil can be seen to empty it. Then 5, which is no function, must fail
    // and leave the new callable in place.
    std::function<void()> none = [] {};
    EXPECT_TRUE(castExpression("nil", none));
    EXPECT_FALSE(none);
    none = [] {};
    EXPECT_FALSE(castExpression("5", none));
    EXPECT_TRUE(none);
}

TEST_F(LuaValueCastTest, CallingACollectedFunctionOnlyLogs)
{
    // The global holder keeps the closure alive on the Lua side, and the first call shows that the
    // callback works while it does.
    run("calls = 0; holder = function() calls = calls + 1 end");
    std::function<void()> callback;
    ASSERT_TRUE(castExpression("holder", callback));
    callback();
    EXPECT_EQ(describeExpression("calls"), "1");

    // The native callback does not keep the function alive: with the global gone, a collection
    // removes it and the next call can only log. A script has to hold on to a function it hands
    // over.
    run("holder = nil");
    g_lua.collectGarbage();
    testsupport::LogWatch log;
    callback();
    EXPECT_EQ(log.count("Lua function callback failed: "), 1);
    EXPECT_EQ(log.count("attempt to call an expired lua function from C++,did you forget to hold a reference for "
                        "that function?"),
              1);
}

TEST_F(LuaValueCastTest, AnErrorInTheFunctionIsLoggedNotThrown)
{
    run("function fails(what) error('broken ' .. what) end");
    std::function<void(std::string)> callback;
    ASSERT_TRUE(castExpression("fails", callback));
    testsupport::LogWatch log;
    EXPECT_NO_THROW(callback("callback"));
    // error puts the script position before its text, so the message is searched for its parts and
    // not compared whole. Both parts must be in the same message.
    bool logged = false;
    for (const auto& message : log.messages())
        logged = logged || (message.starts_with("Lua function callback failed: ") &&
                            message.find("broken callback") != std::string::npos);
    EXPECT_TRUE(logged);
}

TEST_F(LuaValueCastTest, AFunctionIsNeverCalledFromAnotherThread)
{
    run("calls = 0; function count() calls = calls + 1 end");
    std::function<void()> callback;
    ASSERT_TRUE(castExpression("count", callback));
    // A Lua state must not be used by two threads at once, so a call from another thread returns
    // without running the function. The join comes first so that reading calls cannot race with
    // it.
    std::thread other([&] { callback(); });
    other.join();
    EXPECT_EQ(describeExpression("calls"), "0");
    // The refusal does not last: the same callback still works on the test thread.
    callback();
    EXPECT_EQ(describeExpression("calls"), "1");
}

} // namespace
