// Conversions of standard containers, tuples and script objects between
// native values and a real Lua state.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "script/lua_interface.h"
#include "script/lua_test_support.h"

// Script object classes of these tests; each is registered under its own name.
class ContainerCastGadget : public LuaObject
{
};
// Deriving from ContainerCastGadget lets a cast to a gadget pointer accept a knob as well.
class ContainerCastKnob : public ContainerCastGadget
{
};
// Shares only LuaObject with the gadget, so a cast to a gadget pointer meets a script object of
// the wrong class.
class ContainerCastOther : public LuaObject
{
};

// A record type that brings its own conversion, declared after the engine's:
// the container templates must still find it.
struct ContainerCastRecord
{
    int id = 0;
    std::string name;
};

// Must stay in the same namespace as the record: the container templates find it by
// argument-dependent lookup when they are instantiated. The result 1 is the number of values left
// on the stack, here the one table.
int push_luavalue(const ContainerCastRecord& record)
{
    g_lua.createTable(0, 2);
    g_lua.pushInteger(record.id);
    // With the value on top the table is at -2; setField takes the value off, so the table is on
    // top again for the next field.
    g_lua.setField("id", -2);
    g_lua.pushString(record.name);
    g_lua.setField("name", -2);
    return 1;
}

namespace {

using testsupport::luaNumberText;

class LuaContainerCastTest : public testsupport::LuaValueTest
{
protected:
    // The base fixture comes first, then the gadget before the knob that names it as its base
    // class.
    void SetUp() override
    {
        LuaValueTest::SetUp();
        g_lua.registerClass<ContainerCastGadget>();
        g_lua.registerClass<ContainerCastKnob, ContainerCastGadget>();
        g_lua.registerClass<ContainerCastOther>();
    }

    // Makes the object known to describe() under the name, and a Lua global of that name.
    static void nameObject(const std::string& name, const std::shared_ptr<LuaObject>& object)
    {
        push_luavalue(object);
        g_lua.setGlobal(name);
        // The name is pasted into Lua source both as a field and as a global, so it must be a
        // valid Lua identifier.
        run("objectNames." + name + " = " + name);
    }

    static std::shared_ptr<LuaObject> global(const std::string& name)
    {
        g_lua.getGlobal(name);
        return g_lua.popObject();
    }
};

// ---- pushing ------------------------------------------------------------------

TEST_F(LuaContainerCastTest, SequencesPushArrays)
{
    // An empty sequence is still a table, not nil.
    EXPECT_EQ(describePushed(std::vector<int>{}), "{}");
    // The length 3 is given because a string built from the bare literal would end at the zero
    // byte; the byte must reach Lua and shows as \000.
    EXPECT_EQ(describePushed(std::vector<std::string>{"a", std::string("b\0c", 3)}), R"({[1]="a",[2]="b\000c"})");
    EXPECT_EQ(describePushed(std::vector<uint16_t>{1, 65535}), "{[1]=1,[2]=65535}");
    EXPECT_EQ(describePushed(std::vector<std::vector<uint16_t>>{{1}, {}, {2, 3}}),
              "{[1]={[1]=1},[2]={},[3]={[1]=2,[2]=3}}");
    // Up to 2^53 a double holds every integer exactly. The expected text comes from the
    // interpreter, so the test does not fix how Lua writes such a number.
    EXPECT_EQ(describePushed(std::vector<std::vector<uint64_t>>{{uint64_t(1) << 53}}),
              "{[1]={[1]=" + luaNumberText("2^53") + "}}");
    // The elements of std::vector<bool> are proxy objects, not bool references, and must still
    // arrive as Lua booleans.
    EXPECT_EQ(describePushed(std::vector<bool>{true, false}), "{[1]=true,[2]=false}");
    EXPECT_EQ(describePushed(std::deque<double>{0.1, -2}), "{[1]=" + luaNumberText("0.1") + ",[2]=-2}");
}

TEST_F(LuaContainerCastTest, TuplesPushArraysOfTheirElements)
{
    EXPECT_EQ(describePushed(std::vector<std::tuple<uint16_t, std::string>>{{7, "abc"}}), R"({[1]={[1]=7,[2]="abc"}})");
    // A uint8_t is a character type in C++, yet 255 must arrive as a number. 4294967295 would turn
    // into -1 on a path through a signed 32-bit integer.
    EXPECT_EQ(describePushed(std::tuple<uint8_t, uint32_t, std::string, bool>{255, 4294967295u, "t", false}),
              R"({[1]=255,[2]=4294967295,[3]="t",[4]=false})");
    EXPECT_EQ(describePushed(std::tuple<>{}), "{}");
}

TEST_F(LuaContainerCastTest, MapsPushKeyedTables)
{
    EXPECT_EQ(describePushed(std::map<std::string, uint32_t>{{"max", 4294967295u}, {"zero", 0}}),
              "{max=4294967295,zero=0}");
    // Neither the unordered_map nor a Lua table promises an order, so the comparison needs
    // describePushed to write the keys in a fixed one. The empty key comes first and leaves
    // nothing before its equals sign.
    EXPECT_EQ(describePushed(std::unordered_map<std::string, std::string>{{"k", "v"}, {"", "empty"}}),
              R"({="empty",k="v"})");
    EXPECT_EQ(describePushed(std::vector<std::map<std::string, uint32_t>>{{{"a", 1}}, {}}), "{[1]={a=1},[2]={}}");
    // Integer keys stay numbers, which the description puts in brackets: [-1], where a text key
    // would stand bare.
    EXPECT_EQ(describePushed(std::map<int, std::string>{{2, "two"}, {-1, "minus"}}), R"({[-1]="minus",[2]="two"})");
}

TEST_F(LuaContainerCastTest, RecordsDeclaredLaterAreFoundByTheContainers)
{
    EXPECT_EQ(describePushed(std::vector<ContainerCastRecord>{{1, "first"}, {2, "second"}}),
              R"({[1]={id=1,name="first"},[2]={id=2,name="second"}})");
}

// ---- casting --------------------------------------------------------------------

TEST_F(LuaContainerCastTest, SequencesAndSetsTakeEveryValue)
{
    std::vector<std::string> names;
    ASSERT_TRUE(castExpression("{'a', 'b', 'a'}", names));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "a"}));

    std::set<std::string> unique;
    // The second 'a' merges into the first, and a duplicate does not make the cast fail.
    ASSERT_TRUE(castExpression("{'a', 'b', 'a'}", unique));
    EXPECT_EQ(unique, (std::set<std::string>{"a", "b"}));

    // Every value has a text, so nothing is dropped.
    std::vector<std::string> texts;
    // Both values give the empty text, so the result does not depend on the order in which Lua
    // visits x and y.
    ASSERT_TRUE(castExpression("{x = true, y = {}}", texts));
    EXPECT_EQ(texts, (std::vector<std::string>{"", ""}));

    // Values that do not convert are dropped; the rest keep their order.
    std::deque<int> numbers;
    // The string '3' converts as Lua numbers do and is kept; 'x' and {} do not convert, which
    // shortens the result without failing the cast.
    ASSERT_TRUE(castExpression("{1, 'x', '3', {}, 5}", numbers));
    EXPECT_EQ(numbers, (std::deque<int>{1, 3, 5}));

    std::vector<std::vector<int>> nested;
    // The inner {} is a table and stays as an empty vector, while 'skipped' is no table and leaves
    // no element behind.
    ASSERT_TRUE(castExpression("{{1, 2}, {}, 'skipped', {3}}", nested));
    EXPECT_EQ(nested, (std::vector<std::vector<int>>{{1, 2}, {}, {3}}));

    // A cast adds to what is there.
    std::vector<int> appended{9};
    ASSERT_TRUE(castExpression("{1, 2}", appended));
    EXPECT_EQ(appended, (std::vector<int>{9, 1, 2}));
}

TEST_F(LuaContainerCastTest, NonTablesFailAndLeaveTheOutputAlone)
{
    // A lone value is not taken as a sequence of one element, even where it would convert as an
    // element: 5 has a text, but the string vector still refuses it.
    for (const std::string_view expression : {"5", "'a b'", "nil", "true"}) {
        SCOPED_TRACE(expression);
        std::vector<std::string> sequence{"kept"};
        EXPECT_FALSE(castExpression(expression, sequence));
        EXPECT_EQ(sequence, (std::vector<std::string>{"kept"}));
        std::set<int> set{1};
        EXPECT_FALSE(castExpression(expression, set));
        EXPECT_EQ(set, (std::set<int>{1}));
        std::map<std::string, std::string> map{{"k", "v"}};
        EXPECT_FALSE(castExpression(expression, map));
        EXPECT_EQ(map.size(), 1u);
    }
}

TEST_F(LuaContainerCastTest, MapsTakeKeysAsText)
{
    std::map<std::string, std::string> ordered;
    // The keys are the numbers 1 and 2 in Lua and become the texts "1" and "2".
    ASSERT_TRUE(castExpression("{[1] = 'a', [2] = 'b'}", ordered));
    EXPECT_EQ(ordered, (std::map<std::string, std::string>{{"1", "a"}, {"2", "b"}}));

    // Number keys in Lua's own text, values of other kinds as empty text.
    std::unordered_map<std::string, std::string> texts;
    ASSERT_TRUE(castExpression("{[2.5] = 'x', [2^53] = 3, k = true}", texts));
    EXPECT_EQ(texts, (std::unordered_map<std::string, std::string>{
                         {luaNumberText("2.5"), "x"}, {luaNumberText("2^53"), "3"}, {"k", ""}}));

    std::unordered_map<std::string, int> numbers;
    // An entry whose value does not convert is dropped together with its key: c and d are absent,
    // not mapped to 0.
    ASSERT_TRUE(castExpression("{a = 1, b = '2', c = 'x', d = true}", numbers));
    EXPECT_EQ(numbers, (std::unordered_map<std::string, int>{{"a", 1}, {"b", 2}}));

    std::map<std::string, std::vector<std::string>> lists;
    // The value 5 is no table, so the key none is left out and does not get an empty list.
    ASSERT_TRUE(castExpression("{one = {'x'}, none = 5, two = {'y', 'z'}}", lists));
    EXPECT_EQ(lists, (std::map<std::string, std::vector<std::string>>{{"one", {"x"}}, {"two", {"y", "z"}}}));
}

TEST_F(LuaContainerCastTest, NegativeIndicesNameTheSameTableThroughoutTheTraversal)
{
    // A traversal pushes a key and a value, which shifts relative indices. With three values -3 is
    // slot 1, the number list; once a key is pushed it would be slot 2, the other table. The cast
    // must therefore fix the index before it begins.
    g_lua.evaluateExpression("{10, 20, 30}");
    g_lua.evaluateExpression("{k = 'v', [1] = 'one'}");
    g_lua.pushString("on top");
    const int top = g_lua.getTop();

    std::vector<int> numbers;
    EXPECT_TRUE(luavalue_cast(-3, numbers));
    EXPECT_EQ(numbers, (std::vector<int>{10, 20, 30}));
    std::map<std::string, std::string> pairs;
    EXPECT_TRUE(luavalue_cast(-2, pairs));
    EXPECT_EQ(pairs, (std::map<std::string, std::string>{{"1", "one"}, {"k", "v"}}));
    std::set<std::string> texts;
    EXPECT_FALSE(luavalue_cast(-1, texts));

    // The successful casts and the refused one alike leave the stack at its old height.
    EXPECT_EQ(g_lua.getTop(), top);
    g_lua.pop(3);
}

// ---- script objects ------------------------------------------------------------------

TEST_F(LuaContainerCastTest, ObjectsPushAsThemselvesAndEmptyPointersAsNil)
{
    const auto gadget = std::make_shared<ContainerCastGadget>();
    EXPECT_EQ(describePushed(std::shared_ptr<ContainerCastGadget>()), "nil");
    push_luavalue(gadget);
    // One count is the local pointer, the other is held by the userdata on the stack.
    EXPECT_EQ(gadget.use_count(), 2) << "the userdata owns the object too";
    std::shared_ptr<ContainerCastGadget> back;
    // The cast reads the value and leaves it on the stack, hence the pop at the end.
    EXPECT_TRUE(luavalue_cast(-1, back));
    EXPECT_EQ(back, gadget);
    g_lua.pop();
}

TEST_F(LuaContainerCastTest, TypedObjectCasts)
{
    const auto gadget = std::make_shared<ContainerCastGadget>();
    const auto knob = std::make_shared<ContainerCastKnob>();
    const auto other = std::make_shared<ContainerCastOther>();
    nameObject("gadget", gadget);
    nameObject("knob", knob);
    nameObject("other", other);

    // Starts out non-null so that the nil cast is seen to write an empty pointer and not merely to
    // leave one.
    std::shared_ptr<ContainerCastGadget> out = gadget;
    EXPECT_TRUE(castExpression("nil", out));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(castExpression("knob", out));
    EXPECT_EQ(out, knob);
    // An object of another class is no error, only no object of this one.
    out = gadget;
    EXPECT_TRUE(castExpression("other", out));
    EXPECT_EQ(out, nullptr);
    out = gadget;
    // Unlike an object of another class, a value that is no object fails the cast and the old
    // pointer stays. The text 'gadget' is not looked up as a name.
    for (const std::string_view wrong : {"5", "'gadget'", "{}", "true"}) {
        EXPECT_FALSE(castExpression(wrong, out)) << wrong;
        EXPECT_EQ(out, gadget);
    }

    std::shared_ptr<LuaObject> anyObject;
    // Every class here derives from LuaObject, so a cast to the base pointer accepts the object
    // that the gadget cast turned into null.
    EXPECT_TRUE(castExpression("other", anyObject));
    EXPECT_EQ(anyObject, other);
}

TEST_F(LuaContainerCastTest, ObjectSequences)
{
    const auto first = std::make_shared<ContainerCastGadget>();
    const auto second = std::make_shared<ContainerCastKnob>();
    const auto other = std::make_shared<ContainerCastOther>();
    nameObject("first", first);
    nameObject("second", second);
    nameObject("other", other);

    // An empty pointer leaves a hole; the next element keeps its place.
    EXPECT_EQ(describePushed(std::vector<std::shared_ptr<ContainerCastGadget>>{first, nullptr, second}),
              "{[1]=first,[3]=second}");
    EXPECT_EQ(describePushed(std::deque<std::shared_ptr<LuaObject>>{other, first}), "{[1]=other,[2]=first}");

    // Non-objects are dropped; objects of another class stay as empty pointers.
    std::vector<std::shared_ptr<ContainerCastGadget>> gadgets;
    // The 5 leaves no gap: second moves up to index 1 of the vector.
    ASSERT_TRUE(castExpression("{first, 5, second}", gadgets));
    EXPECT_EQ(gadgets, (std::vector<std::shared_ptr<ContainerCastGadget>>{first, second}));
    // A cast appends, so the earlier result has to go first.
    gadgets.clear();
    // The elements follow the single casts: other succeeds with an empty pointer and is kept,
    // whereas 'x', {} and true fail and are dropped.
    ASSERT_TRUE(castExpression("{first, 'x', other, {}, true}", gadgets));
    EXPECT_EQ(gadgets, (std::vector<std::shared_ptr<ContainerCastGadget>>{first, nullptr}));
}

} // namespace
