/*
 * Checks how C++ callables behave once Lua can call them: argument conversion, the object a method
 * runs on, the shape of results, and how failures reach the script. The fixture registers a few
 * small classes and publishes objects as Lua globals before each test. A test then runs Lua
 * snippets through the shared g_lua interface and compares either the value Lua sees or the state
 * of the native object behind it. The last tests skip the bound functions and drive the
 * interface's casts and stack directly.
 */
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/stdext/exception.h"
#include "core/test_support.h"
#include "script/lua_interface.h"
#include "script/lua_test_support.h"

// Script-visible classes of these tests, at namespace scope so that their
// registered names are their plain class names.
class BinderTestCounter : public LuaObject
{
public:
    // Returns the running total, not the sum of its arguments: on a fresh object add(2, 3) gives 5
    // and a following add(1, 1) gives 7.
    int add(int a, int b) { return m_total += a + b; }
    std::string describe(const std::string& prefix) const { return prefix + std::to_string(m_total); }
    bool isPositive() const { return m_total > 0; }
    // Returns a reference, so a skipped call has no object to refer to and the binder must supply
    // an empty string instead.
    const std::string& label() const { return m_label; }
    void setLabel(std::string label) { m_label = std::move(label); }
    std::vector<int> digits() const { return {1, 2, 3}; }
    void reset() { m_total = 0; }
    std::tuple<int, std::string> totalAndLabel() const { return {m_total, m_label}; }
    virtual std::string kind() const { return "counter"; }

    // Reads its own arguments and pushes their sum and product.
    int sumAndProduct(LuaInterface* lua)
    {
        // The last argument is on top of the stack, so b has to be popped before a. For (4, 5)
        // this reads b = 5, a = 4 and pushes 9, then 20.
        const int b = lua->popInteger();
        const int a = lua->popInteger();
        lua->pushInteger(a + b);
        lua->pushInteger(a * b);
        // The number of pushed values that Lua takes as results; it must match the pushes above.
        return 2;
    }

    // Lua reaches this only through the subclass; tests call it natively to see what a script did
    // to the object.
    int total() const { return m_total; }

private:
    int m_total = 0;
    std::string m_label = "none";
};

// Overrides only kind(), so a script calling kind() on it shows whether a method bound through the
// base pointer still dispatches virtually.
class BinderTestSpecialCounter : public BinderTestCounter
{
public:
    std::string kind() const override { return "special"; }
};

// Shares only LuaObject with the counters, which makes it a valid script object of the wrong class
// for self and parameter tests.
class BinderTestStranger : public LuaObject
{
};

// A native singleton: not an object scripts hold, only functions on a table.
class BinderTestSettings
{
public:
    int scale(int value) { return value * m_factor; }
    void setFactor(int factor) { m_factor = factor; }

private:
    int m_factor = 2;
};

namespace {

using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::LogWatch;

// Expected for a foreign object as well as for nil, even though the text speaks only of nil.
constexpr std::string_view kSkipWarning = "Lua warning: member function call skipped because the passed object is nil";

int subtract(int a, int b)
{
    return a - b;
}

// Gives each test the registered classes, the bound methods and two Lua globals, counter and
// stranger.
class LuaBinderTest : public testsupport::LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        g_lua.registerClass<BinderTestCounter>();
        // Naming the base here is what lets a special counter use methods bound for
        // BinderTestCounter, such as add.
        g_lua.registerClass<BinderTestSpecialCounter, BinderTestCounter>();
        g_lua.registerClass<BinderTestStranger>();

        g_lua.bindClassMemberFunction<BinderTestCounter>("add", &BinderTestCounter::add);
        g_lua.bindClassMemberFunction<BinderTestCounter>("describe", &BinderTestCounter::describe);
        g_lua.bindClassMemberFunction<BinderTestCounter>("isPositive", &BinderTestCounter::isPositive);
        g_lua.bindClassMemberFunction<BinderTestCounter>("label", &BinderTestCounter::label);
        g_lua.bindClassMemberFunction<BinderTestCounter>("setLabel", &BinderTestCounter::setLabel);
        g_lua.bindClassMemberFunction<BinderTestCounter>("digits", &BinderTestCounter::digits);
        g_lua.bindClassMemberFunction<BinderTestCounter>("reset", &BinderTestCounter::reset);
        g_lua.bindClassMemberFunction<BinderTestCounter>("totalAndLabel", &BinderTestCounter::totalAndLabel);
        g_lua.bindClassMemberFunction<BinderTestCounter>("kind", &BinderTestCounter::kind);
        // sumAndProduct takes the LuaInterface itself and handles the stack on its own, so it is
        // wrapped with bind_mem_fun and registered rather than bound like the methods above.
        g_lua.registerClassMemberFunction<BinderTestCounter>(
            "sumAndProduct", luabinder::bind_mem_fun<BinderTestCounter>(&BinderTestCounter::sumAndProduct));
        // Bound for the subclass only, though declared by the base.
        g_lua.bindClassMemberFunction<BinderTestSpecialCounter>("total", &BinderTestCounter::total);

        // The fixture and the Lua global share this one object, so tests can change it from Lua
        // and inspect it from C++.
        m_counter = std::make_shared<BinderTestCounter>();
        g_lua.pushObject(m_counter);
        g_lua.setGlobal("counter");
        g_lua.pushObject(std::make_shared<BinderTestStranger>());
        g_lua.setGlobal("stranger");
    }

    // The error message of the Lua code run under pcall; empty when it ran.
    static std::string luaErrorOf(const std::string& code)
    {
        // The code is pasted in as a function body, so it must be statements, not a bare
        // expression. The result goes through a global because a local would end with this chunk.
        // Every string is truthy in Lua, so the and/or yields the middle operand whenever ok is
        // true.
        run("local ok, err = pcall(function() " + code + " end); lastError = ok and '' or tostring(err)");
        return eval<std::string>("lastError");
    }

    std::shared_ptr<BinderTestCounter> m_counter;
};

// ---- arguments -------------------------------------------------------------------

TEST_F(LuaBinderTest, SurplusArgumentsAreDroppedAndMissingOnesReadAsNil)
{
    // Weighting a by 100 shows which parameter got which value: pair(1, 2) is 102, while pair(1)
    // is 100 because the missing b reads as 0.
    g_lua.bindGlobalFunction("pair", [](int a, int b) { return a * 100 + b; });
    g_lua.bindGlobalFunction("joined", [](const std::string& a, const std::string& b) { return a + "|" + b; });

    struct Case
    {
        const char* expression;
        const char* expected;
    };
    // Expected values are Lua source, so strings carry their own quotes. The last case checks that
    // surplus arguments do not leak back as extra results.
    const Case cases[] = {
        {"pair(1, 2)", "102"},
        {"pair(1, 2, 3)", "102"},
        {"pair(1)", "100"},
        {"pair()", "0"},
        {"joined('a', 'b', 'c')", "'a|b'"},
        {"joined('a')", "'a|'"},
        {"select('#', pair(1, 2, 3, 4, 5))", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_TRUE(evalBool(std::string(c.expression) + " == " + c.expected));
    }
}

TEST_F(LuaBinderTest, ArgumentThatDoesNotConvertIsALuaError)
{
    g_lua.bindGlobalFunction("takesInt", [](int value) { return value; });
    const std::string error = luaErrorOf("takesInt({})");
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(error.rfind("C++ call failed: ", 0), 0u) << error;
    EXPECT_NE(error.find("attempt to cast a 'table' lua value to 'int'"), std::string::npos) << error;

    // The stack of the failed call is gone; the next call works.
    EXPECT_EQ(evalInt("takesInt(4)"), 4);
}

TEST_F(LuaBinderTest, ObjectParametersAreNarrowedToTheirClass)
{
    std::shared_ptr<BinderTestCounter> received;
    // Tells a call that received an empty pointer from a call that never happened. After
    // take(stranger), received is already null, so only the count proves that take(nil) ran.
    int calls = 0;
    g_lua.bindGlobalFunction("take", [&](const std::shared_ptr<BinderTestCounter>& counter) {
        received = counter;
        ++calls;
    });

    run("take(counter)");
    EXPECT_EQ(received, m_counter);
    run("take(stranger)");
    EXPECT_EQ(received, nullptr) << "an object of another class arrives empty";
    run("take(nil)");
    EXPECT_EQ(received, nullptr);
    EXPECT_EQ(calls, 3);

    // A number is not an object at all, so conversion fails before the callable is entered and the
    // count stays at 3.
    EXPECT_NE(luaErrorOf("take(5)").find("attempt to cast a 'number' lua value to"), std::string::npos);
    EXPECT_EQ(calls, 3);
}

// ---- methods -----------------------------------------------------------------------

TEST_F(LuaBinderTest, MethodsCallTheObjectTheyAreCalledOn)
{
    EXPECT_EQ(evalInt("counter:add(2, 3)"), 5);
    EXPECT_EQ(evalInt("counter:add(1, 1)"), 7);
    EXPECT_EQ(m_counter->total(), 7);
    EXPECT_TRUE(evalBool("counter:describe('total ') == 'total 7'"));
    EXPECT_TRUE(evalBool("counter:isPositive() == true"));

    run("counter:setLabel('hits')");
    EXPECT_TRUE(evalBool("counter:label() == 'hits'"));
}

TEST_F(LuaBinderTest, VirtualMethodsDispatchOnTheDynamicClass)
{
    g_lua.pushObject(std::make_shared<BinderTestSpecialCounter>());
    g_lua.setGlobal("special");

    EXPECT_TRUE(evalBool("counter:kind() == 'counter'"));
    EXPECT_TRUE(evalBool("special:kind() == 'special'"));
    // add is inherited and this object starts at 0, so 4 + 4 gives 8 regardless of the fixture's
    // counter.
    EXPECT_TRUE(evalBool("special:add(4, 4) == 8"));
    EXPECT_EQ(evalInt("special:total()"), 8);
    EXPECT_TRUE(evalBool("counter.total == nil")) << "bound for the subclass only";
}

TEST_F(LuaBinderTest, MissingOrForeignSelfSkipsTheCallWithADefaultResult)
{
    struct Case
    {
        // %s marks where the self expression is substituted by plain text replacement; it is not a
        // printf format.
        const char* call;
        const char* expected;
    };
    // int, string, bool, reference (to a string) and void results.
    const Case cases[] = {
        {"BinderTestCounter.add(%s, 1, 2)", "0"},
        {"BinderTestCounter.describe(%s, 'x')", "''"},
        {"BinderTestCounter.isPositive(%s)", "false"},
        {"BinderTestCounter.label(%s)", "''"},
        {"select('#', BinderTestCounter.reset(%s))", "0"},
        {"select('#', BinderTestCounter.sumAndProduct(%s, 2, 3))", "0"},
        {"select('#', BinderTestCounter.sumAndProduct())", "0"},
    };
    for (const char* self : {"nil", "stranger"}) {
        for (const Case& c : cases) {
            std::string call = c.call;
            // The last case has no placeholder and runs unchanged in both rounds, covering a call
            // with no arguments at all.
            if (const size_t at = call.find("%s"); at != std::string::npos)
                call.replace(at, 2, self);
            SCOPED_TRACE(call);
            // Created anew for each case, before the call, so the expected count of 1 belongs to
            // this call alone.
            const LogWatch log;
            EXPECT_TRUE(evalBool(call + " == " + c.expected));
            EXPECT_EQ(log.count(kSkipWarning), 1);
        }
    }
    EXPECT_EQ(m_counter->total(), 0);
}

TEST_F(LuaBinderTest, SelfManagingMethodReturnsSeveralValues)
{
    // s and p are globals on purpose, since the evaluations below run as separate chunks and could
    // not see locals.
    run("s, p = counter:sumAndProduct(4, 5)");
    EXPECT_EQ(evalInt("s"), 9);
    EXPECT_EQ(evalInt("p"), 20);
    EXPECT_EQ(evalInt("select('#', counter:sumAndProduct(1, 1))"), 2);
}

// ---- results -----------------------------------------------------------------------

TEST_F(LuaBinderTest, ResultShapes)
{
    struct Case
    {
        const char* expression;
        const char* expected;
    };
    // select('#', ...) counts results, select(2, ...) drops the first one, and the extra
    // parentheses in the last case cut a result list down to its first value.
    const Case cases[] = {
        // A container is one value.
        {"select('#', counter:digits())", "1"},
        {"type(counter:digits())", "'table'"},
        {"table.concat(counter:digits(), ',')", "'1,2,3'"},
        // Nothing for void.
        {"select('#', counter:reset())", "0"},
        // The elements of a tuple, each a result.
        {"select('#', counter:totalAndLabel())", "2"},
        {"select(2, counter:totalAndLabel())", "'none'"},
        {"(counter:totalAndLabel())", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_TRUE(evalBool(std::string(c.expression) + " == " + c.expected));
    }
}

TEST_F(LuaBinderTest, TupleInsideAContainerStaysOneTable)
{
    // A tuple returned directly spreads into several results, but as a vector element it becomes a
    // nested table. Lua indexes from 1, so entries()[1][1] is the 7.
    g_lua.bindGlobalFunction("entries", [] { return std::vector<std::tuple<uint16_t, std::string>>{{7, "abc"}}; });
    EXPECT_TRUE(evalBool("select('#', entries()) == 1"));
    EXPECT_TRUE(evalBool("entries()[1][1] == 7 and entries()[1][2] == 'abc'"));
}

// ---- singletons and free functions ------------------------------------------------

TEST_F(LuaBinderTest, SingletonFunctionsCallTheirInstance)
{
    // Bound by pointer, so the Lua functions may be called only while this local is alive.
    BinderTestSettings settings;
    g_lua.registerSingletonClass("g_binderSettings");
    g_lua.bindSingletonFunction("g_binderSettings", "scale", &BinderTestSettings::scale, &settings);
    g_lua.bindSingletonFunction("g_binderSettings", "setFactor", &BinderTestSettings::setFactor, &settings);

    // Called with a dot: no self is passed, and 21 is the first argument. The initial factor of 2
    // gives 42.
    EXPECT_EQ(evalInt("g_binderSettings.scale(21)"), 42);
    run("g_binderSettings.setFactor(10)");
    // Asking the native object directly proves that the script changed this very instance.
    EXPECT_EQ(settings.scale(1), 10);
    EXPECT_EQ(evalInt("g_binderSettings.scale(3)"), 30);
}

TEST_F(LuaBinderTest, GlobalFunctionsOfEveryKind)
{
    int seen = 0;
    // Parentheses select the count-and-character constructor, so 3 gives three asterisks.
    const std::function<std::string(int)> named = [](int n) { return std::string(size_t(n), '*'); };
    g_lua.bindGlobalFunction("subtract", subtract);
    g_lua.bindGlobalFunction("subtractByPointer", &subtract);
    g_lua.bindGlobalFunction("remember", [&seen](int value) { seen = value; });
    g_lua.bindGlobalFunction("stars", named);
    // A returned tuple arrives in Lua as two results: 17 and 5 give quotient 3 and remainder 2.
    g_lua.bindGlobalFunction("divide", [](int a, int b) { return std::make_tuple(a / b, a % b); });

    EXPECT_EQ(evalInt("subtract(10, 4)"), 6);
    EXPECT_EQ(evalInt("subtractByPointer(1, 4)"), -3);
    run("remember(17)");
    EXPECT_EQ(seen, 17);
    EXPECT_TRUE(evalBool("stars(3) == '***'"));
    run("q, r = divide(17, 5)");
    EXPECT_EQ(evalInt("q"), 3);
    EXPECT_EQ(evalInt("r"), 2);
}

TEST_F(LuaBinderTest, ExceptionOfTheCallableBecomesALuaError)
{
    // The C++ exception surfaces as an ordinary Lua error that pcall can catch, with the same
    // prefix as a failed argument conversion.
    g_lua.bindGlobalFunction("explode", [] { throw stdext::exception("boom"); });
    const std::string error = luaErrorOf("explode()");
    EXPECT_EQ(error.rfind("C++ call failed: ", 0), 0u) << error;
    EXPECT_NE(error.find("boom"), std::string::npos) << error;
}

// ---- casts ----------------------------------------------------------------------------

TEST_F(LuaBinderTest, PolymorphicPopOfTheWrongKindThrowsAndPopsNothing)
{
    for (const char* expression : {"5", "'text'", "{}", "true"}) {
        SCOPED_TRACE(expression);
        g_lua.evaluateExpression(expression);
        // Taken after the expression has pushed its value, so an equal top after the throw means
        // the value is still there. The caller must remove it, which the pop at the end of the
        // loop does.
        const int top = g_lua.getTop();
        EXPECT_THROW(g_lua.polymorphicPop<std::shared_ptr<BinderTestCounter>>(), LuaBadValueCastException);
        EXPECT_EQ(g_lua.getTop(), top);
        g_lua.pop();
    }
}

TEST_F(LuaBinderTest, PolymorphicPopNarrowsObjects)
{
    g_lua.getGlobal("counter");
    EXPECT_EQ(g_lua.polymorphicPop<std::shared_ptr<BinderTestCounter>>(), m_counter);
    g_lua.getGlobal("counter");
    // Asking for the base class yields the same object, so the pointers compare equal.
    EXPECT_EQ(g_lua.polymorphicPop<std::shared_ptr<LuaObject>>(), m_counter);
    g_lua.getGlobal("stranger");
    // An object of the wrong class, like nil below, yields a null pointer rather than the
    // exception that non-object values cause.
    EXPECT_EQ(g_lua.polymorphicPop<std::shared_ptr<BinderTestCounter>>(), nullptr);
    g_lua.pushNil();
    EXPECT_EQ(g_lua.polymorphicPop<std::shared_ptr<BinderTestCounter>>(), nullptr);
}

TEST_F(LuaBinderTest, CastValueReportsTheLuaAndNativeTypes)
{
    // castValue leaves the value on the stack, so this one table serves both failing casts and is
    // popped once afterwards.
    g_lua.newTable();
    try {
        g_lua.castValue<int>();
        ADD_FAILURE() << "no exception";
    } catch (const LuaBadValueCastException& e) {
        EXPECT_NE(std::string(e.what()).find("attempt to cast a 'table' lua value to 'int'"), std::string::npos)
            << e.what();
    }
    try {
        g_lua.castValue<uint8_t>();
        ADD_FAILURE() << "no exception";
    } catch (const LuaBadValueCastException& e) {
        // uint8_t is an alias, so the message names the underlying type.
        EXPECT_NE(std::string(e.what()).find("attempt to cast a 'table' lua value to 'unsigned char'"),
                  std::string::npos)
            << e.what();
    }
    g_lua.pop();

    g_lua.pushInteger(300);
    // 300 does not fit in eight bits and keeps only its low byte, 300 - 256 = 44, without an
    // exception. The int16_t cast below reads the same value and holds it whole.
    EXPECT_EQ(g_lua.castValue<uint8_t>(), 44) << "narrow integers are cut down from int";
    EXPECT_EQ(g_lua.castValue<int16_t>(), 300);
    g_lua.pop();
}

} // namespace
