/*
 * Exercises the Lua binding layer from both sides: C++ registers classes, fields and functions
 * through g_lua, and Lua expressions then inspect the resulting tables or call the functions. The
 * registry tests check which global tables appear and how a lookup climbs from a class to its
 * base. The native call tests check what Lua sees when C++ throws, which coroutine a function
 * works on, and when a stored function is destroyed. Each test gets a freshly initialised state,
 * and the fixture compares the stack top afterwards, so a test must pop whatever it pushes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include <lua.hpp>

#include "script/lua_test_support.h"

namespace {

using testsupport::evalBool;
using testsupport::evalString;
using testsupport::LuaTest;

class LuaRegistryTest : public LuaTest
{
};

TEST_F(LuaRegistryTest, AClassGetsItsThreeTablesAndInheritsFromItsBase)
{
    g_lua.registerClass("Foo", "LuaObject");
    EXPECT_EQ(g_lua.getTop(), 0);
    EXPECT_TRUE(evalBool("type(Foo) == 'table' and type(Foo_fieldmethods) == 'table' and type(Foo_mt) == 'table'"));
    EXPECT_TRUE(evalBool("Foo_mt.methods == Foo and Foo_mt.fieldmethods == Foo_fieldmethods"));
    // The two halves of the class are tied by name: "Foo:LuaObject" comes from the method table,
    // "Foo" from the field methods and "LuaObject" from the metatable.
    EXPECT_EQ(evalString("Foo.__name .. ':' .. Foo.__baseName .. ' ' .. Foo_fieldmethods.__name .. ' ' .. "
                         "Foo_mt.__baseName"),
              "Foo:LuaObject Foo LuaObject");
    EXPECT_TRUE(evalBool("Foo.getClassName ~= nil and Foo.getClassName == LuaObject.getClassName"));
    // rawget bypasses metatables, so nil here together with the equality above shows that the
    // method is found through the base and not copied into Foo.
    EXPECT_TRUE(evalBool("rawget(Foo, 'getClassName') == nil"));
    EXPECT_TRUE(evalBool("getmetatable(Foo_fieldmethods).__index == LuaObject_fieldmethods"));
    for (const char* event : {"__index", "__newindex", "__eq", "__gc"})
        EXPECT_TRUE(evalBool(std::string("type(Foo_mt.") + event + ") == 'function'")) << event;
}

TEST_F(LuaRegistryTest, TheRootAndSelfBasedClassesHaveNoChain)
{
    // Their metatables only report new keys: nothing to continue a lookup in.
    EXPECT_TRUE(
        evalBool("getmetatable(LuaObject).__index == nil and getmetatable(LuaObject_fieldmethods).__index == nil"));
    EXPECT_TRUE(evalBool("LuaObject.getClassName ~= nil and LuaObject.getFieldsTable ~= nil"));
    g_lua.registerClass("Loop", "Loop");
    // A class that is its own base must not get itself as __index: a missing key would then be
    // looked up in the same table again and again instead of giving nil.
    EXPECT_TRUE(evalBool("getmetatable(Loop).__index == nil and Loop.missing == nil"));
}

TEST_F(LuaRegistryTest, AnUnregisteredBaseEndsTheChain)
{
    // The class still gets a metatable, but no link to any base, not even to LuaObject, so
    // inherited names read as nil.
    g_lua.registerClass("Orphan", "NotYetRegistered");
    EXPECT_TRUE(evalBool("getmetatable(Orphan) ~= nil and Orphan.getClassName == nil"));
}

TEST_F(LuaRegistryTest, DerivedClassesFindMethodsOfEveryBase)
{
    g_lua.registerClass("Base");
    // Base is registered without naming a base, yet Derived reaches getFieldsTable of LuaObject
    // through it. Lookup only climbs: create, registered on Derived, stays invisible from Base.
    g_lua.registerClass("Derived", "Base");
    g_lua.registerClassMemberFunction("Base", "size", [](LuaInterface* lua) {
        lua->pushInteger(7);
        return 1;
    });
    g_lua.registerClassStaticFunction("Derived", "create", [](LuaInterface* lua) {
        lua->pushString("made");
        return 1;
    });
    EXPECT_TRUE(evalBool("Derived.size() == 7 and Derived.create() == 'made' and Base.create == nil"));
    EXPECT_TRUE(evalBool("Derived.getFieldsTable == LuaObject.getFieldsTable"));

    // Registering again starts the class afresh.
    g_lua.registerClass("Base");
    EXPECT_TRUE(evalBool("Base.size == nil"));
}

TEST_F(LuaRegistryTest, AGetterOnlyFieldHasNoSetter)
{
    g_lua.registerClass("Sized");
    // The accessors are stored in the field methods table under the field name with a get_ or set_
    // prefix. An empty LuaCppFunction stores nothing, so set_size stays nil.
    g_lua.registerClassMemberField(
        "Sized", "size",
        [](LuaInterface* lua) {
            lua->pushInteger(3);
            return 1;
        },
        LuaCppFunction());
    EXPECT_TRUE(evalBool("type(Sized_fieldmethods.get_size) == 'function' and Sized_fieldmethods.set_size == nil"));
}

TEST_F(LuaRegistryTest, SingletonsAndGlobalFunctions)
{
    // A singleton is a plain table without a metatable, so it has neither a base chain nor a
    // __newindex hook.
    g_lua.registerSingletonClass("g_thing");
    g_lua.registerClassStaticFunction("g_thing", "answer", [](LuaInterface* lua) {
        lua->pushInteger(42);
        return 1;
    });
    g_lua.registerGlobalFunction("double", [](LuaInterface* lua) {
        // The argument is popped before the result is pushed, and the returned 1 tells Lua how
        // many values to take: double(4) gives 8.
        lua->pushNumber(lua->popNumber() * 2);
        return 1;
    });
    EXPECT_TRUE(evalBool("g_thing.answer() == 42 and getmetatable(g_thing) == nil and double(4) == 8"));
}

TEST_F(LuaRegistryTest, RegisteringIntoAMissingTableIsAnError)
{
    const auto noop = [](LuaInterface*) { return 0; };
    // These calls come from C++ and not from Lua, so the exception reaches the caller directly.
    // The final check on the stack top makes sure that a failed registration leaves nothing
    // behind.
    EXPECT_THROW(g_lua.registerClassMemberFunction("Nowhere", "f", noop), stdext::exception);
    EXPECT_THROW(g_lua.registerClassStaticFunction("g_nowhere", "f", noop), stdext::exception);
    EXPECT_THROW(g_lua.registerClassMemberField("Nowhere", "f", noop, noop), stdext::exception);
    EXPECT_EQ(g_lua.getTop(), 0);
}

// ---- the trampoline ------------------------------------------------------------

class LuaNativeCallTest : public LuaTest
{
protected:
    // Registers fail() throwing what the action throws; the message of
    // pcall(fail) is returned.
    std::string errorOfNative(std::function<void()> action)
    {
        // The action is captured by value because the registered function stays in the Lua state
        // after this method returns. Each call replaces the global "fail" of the previous one.
        g_lua.registerGlobalFunction("fail", [action](LuaInterface* lua) {
            lua->pushInteger(1); // left behind: the stack of the call is emptied
            action();
            return 1;
        });
        // pcall returns false and then the message; select(2, ...) drops the status. If the action
        // did not throw, the text would be "1", the value pushed above.
        return evalString("select(2, pcall(fail, 'argument'))");
    }
};

TEST_F(LuaNativeCallTest, ExceptionsBecomeLuaErrors)
{
    struct Case
    {
        const char* name;
        std::function<void()> action;
        const char* prefix;
        const char* contains;
    };
    // The prefix pins the wording and the start of the traceback. For the empty function it stops
    // before the exception's own text, which depends on the standard library; only
    // "bad_function_call" is looked for in it.
    const Case cases[] = {
        {"stdext", [] { throw stdext::exception("boom"); }, "C++ call failed: boom\nstack traceback:", "boom"},
        {"lua", [] { throw LuaException("lua boom"); },
         "C++ call failed: LUA ERROR:\nlua boom\nstack traceback:", "lua boom"},
        {"std", [] { throw std::runtime_error("std boom"); },
         "C++ std::exception: std boom\nstack traceback:", "std boom"},
        {"int", [] { throw 5; }, "Unknown C++ exception\nstack traceback:", "Unknown"},
        {"empty function", [] { std::function<void()>()(); }, "C++ std::exception: ", "bad_function_call"},
    };
    for (const Case& c : cases) {
        const std::string text = errorOfNative(c.action);
        EXPECT_TRUE(text.starts_with(c.prefix)) << c.name << ": " << text;
        EXPECT_NE(text.find(c.contains), std::string::npos) << c.name << ": " << text;
        // The depth must drop back even when the call is left by an exception.
        EXPECT_EQ(g_lua.getNativeCallDepth(), 0) << c.name;
    }
}

TEST_F(LuaNativeCallTest, AnEmptyNativeFunctionFailsAsABadCall)
{
    // Registering an empty function is accepted; the failure appears only when Lua calls it.
    g_lua.registerGlobalFunction("empty", LuaCppFunction());
    EXPECT_TRUE(evalString("select(2, pcall(empty))").starts_with("C++ std::exception: "));
}

TEST_F(LuaNativeCallTest, DepthCountsNestedCallsAndComesBack)
{
    std::vector<int> depths;
    g_lua.registerGlobalFunction("inner", [&](LuaInterface* lua) {
        depths.push_back(lua->getNativeCallDepth());
        throw stdext::exception("inner failure");
        // Never reached, but it makes the lambda return int, as a native function must.
        return 0;
    });
    g_lua.registerGlobalFunction("outer", [&](LuaInterface* lua) {
        depths.push_back(lua->getNativeCallDepth());
        lua->loadBuffer("return pcall(inner)", "nested");
        lua->safeCall(0, 0);
        depths.push_back(lua->getNativeCallDepth());
        return 0;
    });
    EXPECT_TRUE(evalBool("pcall(outer)"));
    // outer records 1, inner records 2 while outer is still running, and outer records 1 again
    // after inner has failed inside the nested pcall.
    EXPECT_EQ(depths, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(g_lua.getNativeCallDepth(), 0);
}

TEST_F(LuaNativeCallTest, ANativeFunctionActsOnTheCallingCoroutine)
{
    lua_State* main = g_lua.getLuaState();
    lua_State* served = nullptr;
    g_lua.registerGlobalFunction("sum", [&](LuaInterface* lua) {
        served = lua->getLuaState();
        // Arguments come off the stack in reverse: for sum(2, 3) the first pop gives 3 and the
        // second gives 2.
        const double b = lua->popNumber();
        const double a = lua->popNumber();
        lua->pushNumber(a + b);
        return 1;
    });
    run("co = coroutine.create(function(a, b) return sum(a, b) end)"
        "ok, total = coroutine.resume(co, 2, 3)");
    EXPECT_TRUE(evalBool("ok and total == 5"));
    EXPECT_NE(served, nullptr);
    EXPECT_NE(served, main);
    // During the call the interface works on the coroutine's stack; afterwards it must point at
    // the main state again, or later calls would use the wrong stack.
    EXPECT_EQ(g_lua.getLuaState(), main);
}

TEST_F(LuaNativeCallTest, AResultCountBeyondTheStackIsAnError)
{
    // Claims five results while pushing none; the count has to be checked before Lua takes the
    // values.
    g_lua.registerGlobalFunction("liar", [](LuaInterface*) { return 5; });
    const std::string text = evalString("select(2, pcall(liar))");
    EXPECT_TRUE(text.starts_with("C++ call failed: a native function returned 5 results")) << text;
}

TEST_F(LuaNativeCallTest, CollectingAClosureFreesItsFunction)
{
    const int before = g_lua.getLiveNativeFunctions();
    auto owned = std::make_shared<int>(1);
    g_lua.pushCppFunction([owned](LuaInterface*) { return 0; });
    EXPECT_EQ(g_lua.getLiveNativeFunctions(), before + 1);
    // One owner is the local variable, the other the function held by Lua; temporary copies made
    // on the way are already gone.
    EXPECT_EQ(owned.use_count(), 2);
    g_lua.pop();
    // Popping only drops the last reference to the closure; the function is freed when the
    // collector finalises it.
    g_lua.collectGarbage();
    EXPECT_EQ(g_lua.getLiveNativeFunctions(), before);
    EXPECT_EQ(owned.use_count(), 1) << "the heap copy of the function was destroyed";
}

TEST_F(LuaNativeCallTest, ClosingTheStateFreesEveryFunction)
{
    auto owned = std::make_shared<int>(1);
    g_lua.registerGlobalFunction("kept", [owned](LuaInterface*) { return 0; });
    EXPECT_EQ(owned.use_count(), 2);
    // The global still refers to the function here, so it is closing the state, not a lost
    // reference, that releases it.
    g_lua.terminate();
    EXPECT_EQ(owned.use_count(), 1);
    EXPECT_EQ(g_lua.getLiveNativeFunctions(), 0);
    // The fixture's teardown reads the stack top and terminates the engine, so it needs a running
    // state again.
    g_lua.init();
}

} // namespace
