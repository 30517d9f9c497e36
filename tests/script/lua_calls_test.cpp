/*
 * Checks the Lua binding in g_lua, from single protected calls up to events, compiled text and
 * script files. A typical case pushes a callee and its arguments, makes the call, then compares
 * the returned count, the stack height and the values left there. Scripts report back through Lua
 * globals, which the C++ side reads after the call. Failures follow two styles: safeCall, the text
 * compilers and the script loaders throw, while signalCall and the global field calls log a
 * failing script and return nils, false or nothing. Heights are absolute, so a case that loops has
 * to empty the stack before its next turn.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <lua.hpp>

#include "script/lua_test_support.h"

namespace {

using testsupport::errorOf;
using testsupport::evalBool;
using testsupport::evalString;
using testsupport::LogWatch;
using testsupport::LuaFileTest;
using testsupport::LuaTest;

// ---- protected calls -----------------------------------------------------------

class LuaSafeCallTest : public LuaTest
{
};

// A count of -1 keeps both results. Otherwise surplus results are dropped from the end and missing
// ones are filled in: with 1 only "a" stays, with 4 the two strings lie under two fillers that
// read as "".
TEST_F(LuaSafeCallTest, ResultsAreBroughtToTheWantedCount)
{
    struct Case
    {
        int numRets;
        int expectedTop;
        const char* top;
    };
    // The function returns "a", "b".
    for (const Case& c : {Case{-1, 2, "b"}, Case{1, 1, "a"}, Case{2, 2, "b"}, Case{4, 4, ""}, Case{0, 0, ""}}) {
        // A call uses up its function, so each case loads the chunk again.
        g_lua.loadBuffer("return 'a', 'b'", "two results");
        EXPECT_EQ(g_lua.safeCall(0, c.numRets), c.numRets == -1 ? 2 : c.numRets);
        EXPECT_EQ(g_lua.getTop(), c.expectedTop) << c.numRets;
        // With no results wanted the stack is empty and there is no top value to read.
        if (c.expectedTop > 0) {
            EXPECT_EQ(g_lua.toString(), c.top) << c.numRets;
        }
        g_lua.pop(g_lua.getTop());
    }
}

TEST_F(LuaSafeCallTest, ArgumentsReachTheFunction)
{
    // The chunk receives its arguments through "...", in the order they were pushed, so "x" then
    // "y" joins to "xy" and a reversed order would show.
    g_lua.loadBuffer("local a, b = ... return a .. b", "joins");
    g_lua.pushString("x");
    g_lua.pushString("y");
    EXPECT_EQ(g_lua.safeCall(2, 1), 1);
    EXPECT_EQ(g_lua.popString(), "xy");
}

TEST_F(LuaSafeCallTest, ARuntimeErrorIsLoggedAndThrownWithOneTraceback)
{
    LogWatch log;
    g_lua.pushInteger(99); // below the call: emptied with the rest
    g_lua.loadBuffer("local function inner() error('deep failure') end inner()", "failing chunk");
    const std::string text = errorOf([] { g_lua.safeCall(0, 0); });
    EXPECT_TRUE(text.starts_with("LUA ERROR:\n")) << text;
    EXPECT_NE(text.find("deep failure"), std::string::npos);
    // The first and the last occurrence coincide when the text holds a single traceback.
    EXPECT_EQ(text.find("stack traceback:"), text.rfind("stack traceback:")) << "one traceback only";
    EXPECT_NE(text.find("inner"), std::string::npos) << "the traceback starts where the error was";
    EXPECT_EQ(log.count("Lua exception: "), 1);
    // A failed safeCall clears the whole stack, including the 99 pushed before the chunk. Code
    // that catches the exception cannot count on values it had left below the call.
    EXPECT_EQ(g_lua.getTop(), 0);
}

TEST_F(LuaSafeCallTest, CompileErrorsThrowWithATraceback)
{
    const std::string text = errorOf([] { g_lua.runBuffer("this is not lua", "broken chunk"); });
    // A space follows the prefix here, where a runtime error has a line break.
    EXPECT_TRUE(text.starts_with("LUA ERROR: ")) << text;
    EXPECT_NE(text.find("broken chunk"), std::string::npos);
    EXPECT_NE(text.find("stack traceback:"), std::string::npos);
}

// The handler is called as an ordinary C function with the error value as its one argument, so its
// result can be read without raising an error.
TEST_F(LuaSafeCallTest, TheErrorHandlerAddsATracebackOnce)
{
    struct Case
    {
        // For the number case this is the text expected in the result; the value really pushed is
        // the number 42.
        const char* pushed;
        bool isNumber;
        // A message that already contains a traceback must come back unchanged, otherwise an error
        // passing through nested protected calls would gather one traceback per level.
        bool keptAsIs;
    };
    const Case cases[] = {{"plain message", false, false},
                          {"already traced\nstack traceback:\n\t[C]: ?", false, true},
                          {"42", true, false}};
    for (const Case& c : cases) {
        g_lua.pushCFunction(&LuaInterface::luaErrorHandler);
        if (c.isNumber)
            g_lua.pushNumber(42);
        else
            g_lua.pushString(c.pushed);
        g_lua.call(1, 1);
        const std::string text = g_lua.popString();
        if (c.keptAsIs) {
            EXPECT_EQ(text, c.pushed);
        } else {
            EXPECT_TRUE(text.starts_with(std::string(c.pushed) + "\nstack traceback:")) << text;
        }
    }
    // Values with no text give an empty message before the traceback.
    g_lua.pushCFunction(&LuaInterface::luaErrorHandler);
    g_lua.newTable();
    g_lua.call(1, 1);
    EXPECT_TRUE(g_lua.popString().starts_with("\nstack traceback:"));
}

// ---- events ---------------------------------------------------------------------

class LuaSignalCallTest : public LuaTest
{
protected:
    // Each handler appends its name to `calls`.
    void SetUp() override
    {
        LuaTest::SetUp();
        // The returned closure records its name and returns the given result. With the result left
        // out it returns nil, which does not stop a handler table.
        run("calls = ''"
            "function handler(name, result) return function(...) calls = calls .. name; return result end end");
    }

    std::string calls() { return evalString("calls"); }
};

TEST_F(LuaSignalCallTest, AFunctionGetsItsArgumentsAndGivesItsResults)
{
    // The callee goes below its arguments. A plain function with -1 hands its own results through,
    // here 1 and 2, and leaves them for the caller to pop.
    g_lua.evaluateExpression("function(a, b) calls = a .. b; return 1, 2 end");
    g_lua.pushString("p");
    g_lua.pushString("q");
    EXPECT_EQ(g_lua.signalCall(2, -1), 2);
    EXPECT_EQ(g_lua.getTop(), 2);
    g_lua.pop(2);
    EXPECT_EQ(calls(), "pq");
}

// Handlers run in order until one returns a true value, and any Lua value except nil and false
// counts, such as the string 'truthy'. With -1 or 1 wanted, the call pushes one boolean telling
// whether a handler stopped the event, so an empty table gives false. With other counts it pushes
// only nils, as many as were wanted.
TEST_F(LuaSignalCallTest, HandlerTablesStopAtTheFirstTrue)
{
    struct Case
    {
        const char* table;
        int numRets;
        // Both the value returned by signalCall and the stack height after it.
        int count;
        const char* calls;
        bool result; // the boolean pushed for numRets -1 and 1
    };
    const Case cases[] = {
        {"{handler('1'), handler('2', true), handler('3')}", -1, 1, "12", true},
        {"{handler('1'), handler('2', false), handler('3')}", -1, 1, "123", false},
        {"{handler('1'), handler('2', true), handler('3')}", 1, 1, "12", true},
        {"{handler('1'), handler('2', 'truthy'), handler('3')}", 1, 1, "12", true},
        {"{handler('1'), handler('2')}", 0, 0, "12", false},
        {"{handler('1')}", 2, 2, "1", false},
        {"{}", -1, 1, "", false},
    };
    for (const Case& c : cases) {
        run("calls = ''");
        g_lua.evaluateExpression(c.table);
        g_lua.pushString("arg");
        EXPECT_EQ(g_lua.signalCall(1, c.numRets), c.count) << c.table << " " << c.numRets;
        // The checks below read fixed stack positions, so a wrong height ends the test here.
        ASSERT_EQ(g_lua.getTop(), c.count) << c.table;
        if (c.numRets == -1 || c.numRets == 1) {
            EXPECT_TRUE(g_lua.isBoolean(1)) << c.table;
            EXPECT_EQ(g_lua.toBoolean(1), c.result) << c.table;
        } else {
            for (int i = 1; i <= c.count; ++i)
                EXPECT_TRUE(g_lua.isNil(i)) << c.table;
        }
        g_lua.pop(c.count);
        EXPECT_EQ(calls(), c.calls) << c.table;
    }
}

// A Lua call consumes its arguments, so they have to be pushed anew for each handler. If the first
// handler used them up, the second could not add its own "xy".
TEST_F(LuaSignalCallTest, EveryHandlerGetsTheSameArguments)
{
    run("seen = {}");
    g_lua.evaluateExpression("{function(a, b) seen[1] = a .. b end, function(a, b) seen[2] = a .. b end}");
    g_lua.pushString("x");
    g_lua.pushString("y");
    EXPECT_EQ(g_lua.signalCall(2, 0), 0);
    EXPECT_EQ(evalString("seen[1] .. seen[2]"), "xyxy");
}

// The only handler removes itself and adds 64 keys, enough to make the table grow. Lua does not
// allow new keys to be assigned while a table is walked with next, so the event must not depend on
// walking the live table while handlers run. The added handlers return nothing, so the result is
// false whether or not they take part in this event.
TEST_F(LuaSignalCallTest, AHandlerMayConnectAndDisconnectHandlersDuringTheEvent)
{
    run("handlers = {}"
        "handlers.first = function() handlers.first = nil; for i = 1, 64 do handlers['new' .. i] = function() end end "
        "end");
    g_lua.getGlobal("handlers");
    EXPECT_EQ(g_lua.signalCall(0, -1), 1);
    EXPECT_FALSE(g_lua.popBoolean());
    EXPECT_TRUE(evalBool("handlers.first == nil and handlers.new64 ~= nil"));
}

// A nil callee gives no results even when -1 is asked for, and the two arguments are removed along
// with it.
TEST_F(LuaSignalCallTest, NilCalleePopsEverything)
{
    g_lua.pushNil();
    g_lua.pushInteger(1);
    g_lua.pushInteger(2);
    EXPECT_EQ(g_lua.signalCall(2, -1), 0);
    EXPECT_EQ(g_lua.getTop(), 0);
}

// Nothing is thrown: the callee and its arguments are replaced by the wanted number of nils, or by
// nothing for -1. A function has to return exactly the wanted count, as signalCall does not pad
// the way safeCall does. In a table a handler may return nothing or one value, but not two. The
// handlers before the failing one have run, those after it do not.
TEST_F(LuaSignalCallTest, FailuresAreLoggedAndLeaveTheWantedNils)
{
    struct Case
    {
        const char* callee;
        int numArgs;
        int numRets;
        // The line break that ends one of these messages keeps it apart from the longer "non
        // function value" text used for a callee that cannot be called at all.
        const char* message;
        int messageLines; // a Lua error is logged by the protected call too
        const char* calls;
    };
    const Case cases[] = {
        {"function() return 1 end", 0, 2, "function call didn't return the expected number of results", 1, ""},
        {"{handler('1'), function() error('middle failure') end, handler('3')}", 1, -1, "middle failure", 2, "1"},
        {"{handler('1'), 5}", 0, 1, "attempt to call a non function\n", 1, "1"},
        {"{function() return 1, 2 end}", 0, 1, "function call didn't return the expected number of results", 1, ""},
        {"42", 2, 3, "attempt to call a non function value", 1, ""},
    };
    for (const Case& c : cases) {
        run("calls = ''");
        // A new watch for each case keeps the counts from adding up over the loop.
        LogWatch log;
        g_lua.evaluateExpression(c.callee);
        for (int i = 0; i < c.numArgs; ++i)
            g_lua.pushInteger(i);
        const int count = g_lua.signalCall(c.numArgs, c.numRets);
        const int expected = c.numRets == -1 ? 0 : c.numRets;
        EXPECT_EQ(count, expected) << c.callee;
        ASSERT_EQ(g_lua.getTop(), expected) << c.callee;
        for (int i = 1; i <= expected; ++i)
            EXPECT_TRUE(g_lua.isNil(i)) << c.callee;
        g_lua.pop(expected);
        EXPECT_EQ(log.count("Protected lua call failed: "), 1) << c.callee;
        EXPECT_EQ(log.count(c.message), c.messageLines) << c.callee;
        EXPECT_EQ(calls(), c.calls) << c.callee;
    }
}

// With an empty stack and no arguments there is no value where the callee should be. This is
// logged like a callee of the wrong type.
TEST_F(LuaSignalCallTest, AnIndexBeyondTheTopIsNoFunction)
{
    LogWatch log;
    EXPECT_EQ(g_lua.signalCall(0, 0), 0);
    EXPECT_EQ(log.count("attempt to call a non function value"), 1);
}

// ---- global fields ------------------------------------------------------------

class LuaGlobalFieldTest : public LuaTest
{
};

TEST_F(LuaGlobalFieldTest, CallsTheEventOfASingletonTable)
{
    run("g_test = {} received = ''"
        "function g_test.onEvent(a, b) received = tostring(a) .. tostring(b) return true end");
    g_lua.callGlobalField("g_test", "onEvent", 3, std::string("x"));
    EXPECT_EQ(evalString("received"), "3x");
    EXPECT_TRUE(g_lua.callGlobalField<bool>("g_test", "onEvent"));
    // A missing field and a missing table both read as false for a bool result, so native code can
    // fire an event that no script handles.
    EXPECT_FALSE(g_lua.callGlobalField<bool>("g_test", "onMissing"));
    EXPECT_FALSE(g_lua.callGlobalField<bool>("missing", "onEvent"));
    EXPECT_EQ(g_lua.luaCallGlobalField("g_test", "onMissing"), 0);

    // With arguments, an explicit result type still asks for the result.
    run("function g_test.onSum(a, b) return a + b end");
    // One argument is a temporary and the other a const variable, so the explicit int has to be
    // taken as the result type with both kinds: 1 + 2 gives 3.
    const int two = 2;
    EXPECT_EQ(g_lua.callGlobalField<int>("g_test", "onSum", 1, two), 3);
}

// The event returns 2 and a table. The 2 would fit an int, so it is the table that fails the
// conversion. Both results are gone afterwards, but the caller's own 5 stays, unlike after a
// failed safeCall.
TEST_F(LuaGlobalFieldTest, AResultOfTheWrongTypeThrowsAndLeavesNothing)
{
    run("g_test = {onEvent = function() return 2, {} end}");
    g_lua.pushInteger(5);
    EXPECT_THROW(g_lua.callGlobalField<int>("g_test", "onEvent"), LuaBadValueCastException);
    EXPECT_EQ(g_lua.getTop(), 1);
    g_lua.pop();
}

TEST_F(LuaGlobalFieldTest, AnotherThreadIsRefusedWithAWarning)
{
    run("g_test = {} ran = false function g_test.onEvent() ran = true return true end");
    LogWatch log;
    // Starts as true so that the false checked below must come from the refused call.
    bool result = true;
    // The thread is joined at once, so the main thread reads the result and the log only after the
    // calls have ended.
    std::thread([&] {
        g_lua.callGlobalField("g_test", "onEvent");
        result = g_lua.callGlobalField<bool>("g_test", "onEvent");
        // The uncheckable form checks too: it is public.
        EXPECT_EQ(g_lua.luaCallGlobalField("g_test", "onEvent"), 0);
    }).join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(evalBool("ran"));
    // One warning for each of the three calls made on the other thread.
    EXPECT_EQ(log.count("CallGlobalField(g_test, onEvent) is being called outside the context of the lua call."), 3);
}

// Globals that raise on a missing name (a common script guard) or a singleton
// table with a raising "__index": the event fails as a failing handler does,
// logged, without a Lua error unwinding native code.
TEST_F(LuaGlobalFieldTest, LookupsThatRaiseAreLoggedLikeAFailingHandler)
{
    struct Case
    {
        const char* setup;
        const char* global;
        const char* message;
    };
    // The three cases fail at different steps: reading the global itself, reading the field
    // through a raising "__index", and indexing a userdata whose metatable has no "__index", where
    // Lua raises its own error.
    const Case cases[] = {
        {"setmetatable(_G, {__index = function(_, k) error('undeclared global ' .. k, 0) end})", "g_missing",
         "undeclared global g_missing"},
        {"g_guarded = setmetatable({}, {__index = function(_, k) error('no event ' .. k, 0) end})", "g_guarded",
         "no event onEvent"},
        {"g_box = newproxy(true)", "g_box", "attempt to index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        run(c.setup);
        LogWatch log;
        g_lua.callGlobalField(c.global, "onEvent", 1);
        EXPECT_FALSE(g_lua.callGlobalField<bool>(c.global, "onEvent"));
        // Two failures, one from the form without a result and one from the bool form.
        EXPECT_EQ(log.count("Protected lua call failed: "), 2);
        EXPECT_EQ(log.count(c.message), 2);
        EXPECT_EQ(g_lua.getTop(), 0);
        // Takes the guard off the globals again, so that it cannot raise in the next case or in
        // the final check.
        run("setmetatable(_G, nil)");
    }
    // The event still runs once the global is readable.
    run("g_missing = {onEvent = function() return true end}");
    EXPECT_TRUE(g_lua.callGlobalField<bool>("g_missing", "onEvent"));
}

// ---- compiled text ------------------------------------------------------------

class LuaCompileTextTest : public LuaTest
{
};

// Non-empty text leaves both scratch globals nil, as the tests below show. Empty text must not
// touch them, so a script's own values under these names survive.
TEST_F(LuaCompileTextTest, EmptyTextPushesNilAndLeavesTheScratchGlobals)
{
    run("__func = 'mine' __exp = 'mine too'");
    g_lua.loadFunction("");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.evaluateExpression("");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop(2);
    EXPECT_EQ(evalString("__func .. '/' .. __exp"), "mine/mine too");
}

// A bare body is wrapped into a function whose parameter is self, so 21 gives 42. Text that is
// already a function expression keeps its own parameters, and 5 - 3 gives 2.
TEST_F(LuaCompileTextTest, ABodyBecomesAFunctionOfSelf)
{
    g_lua.loadFunction("return self * 2");
    ASSERT_TRUE(g_lua.isLuaFunction());
    g_lua.pushInteger(21);
    EXPECT_EQ(g_lua.safeCall(1, 1), 1);
    EXPECT_EQ(g_lua.popInteger(), 42);

    g_lua.loadFunction("function(a, b) return a - b end");
    g_lua.pushInteger(5);
    g_lua.pushInteger(3);
    EXPECT_EQ(g_lua.safeCall(2, 1), 1);
    EXPECT_EQ(g_lua.popInteger(), 2);

    EXPECT_TRUE(evalBool("__func == nil"));
}

TEST_F(LuaCompileTextTest, ExpressionsLeaveTheirValueOnly)
{
    g_lua.evaluateExpression("1 + 2");
    EXPECT_EQ(g_lua.popNumber(), 3);
    EXPECT_TRUE(evalBool("__exp == nil"));
    // Incomplete text and text that fails while it runs both reach the caller as a LuaException
    // instead of being logged and replaced by nil.
    EXPECT_THROW(g_lua.evaluateExpression("1 +"), LuaException);
    EXPECT_THROW(g_lua.evaluateExpression("error('at run')"), LuaException);
    EXPECT_THROW(g_lua.loadFunction("return ("), LuaException);
}

// ---- source information --------------------------------------------------------

class LuaSourceTest : public LuaTest
{
};

// Lua marks the name of a file chunk with a leading "@"; other names give no path. The part after
// the last slash is cut off, so "@/a/b/c.lua" gives "/a/b" and a file in the root gives "". A file
// name with no slash is returned whole.
TEST_F(LuaSourceTest, FunctionSourcePathIsTheFolderOfAFileChunk)
{
    struct Case
    {
        const char* chunkName;
        const char* path;
    };
    for (const Case& c : {Case{"@/a/b/c.lua", "/a/b"}, Case{"@/x.lua", ""}, Case{"@plain.lua", "plain.lua"},
                          Case{"text chunk", ""}, Case{"=stdin", ""}}) {
        g_lua.loadBuffer("return 1", c.chunkName);
        EXPECT_EQ(g_lua.functionSourcePath(), c.path) << c.chunkName;
        // The lookup pops the function it examines.
        EXPECT_EQ(g_lua.getTop(), 0);
    }
    g_lua.pushCFunction(&LuaInterface::luaErrorHandler);
    EXPECT_EQ(g_lua.functionSourcePath(), "");
    g_lua.pushInteger(1);
    EXPECT_EQ(g_lua.functionSourcePath(), "") << "no function: nothing";
}

TEST_F(LuaSourceTest, GetSourceNamesTheRunningLine)
{
    std::string inside;
    // The callback holds a reference to a local string, so Lua may call it only while this test is
    // running.
    g_lua.registerGlobalFunction("where", [&](LuaInterface* lua) {
        inside = lua->getSource(1) + "|" + lua->getSource(0);
        return 0;
    });
    run("\n\nwhere()");
    EXPECT_EQ(inside, "[string \"test chunk\"]:3|[C]:-1");
    // No script is running, so level 5 does not exist and the source name is empty.
    EXPECT_EQ(g_lua.getSource(5), ":0");
}

// Level 0 is the native "where", which has no file. The search has to go on to its caller to find
// "/mods/thing".
TEST_F(LuaSourceTest, CurrentSourcePathSkipsNativeFunctions)
{
    std::string path;
    g_lua.registerGlobalFunction("where", [&](LuaInterface* lua) {
        path = lua->getCurrentSourcePath(0);
        return 0;
    });
    g_lua.loadBuffer("where()", "@/mods/thing/main.lua");
    g_lua.safeCall(0, 0);
    EXPECT_EQ(path, "/mods/thing");
    EXPECT_EQ(g_lua.getCurrentSourcePath(0), "") << "no script runs";
}

TEST_F(LuaSourceTest, CurrentSourcePathFromAnotherThreadIsRefused)
{
    LogWatch log;
    // A value other than "" proves that the refused call did return the empty path.
    std::string path = "unset";
    std::thread([&] { path = g_lua.getCurrentSourcePath(0); }).join();
    EXPECT_EQ(path, "");
    EXPECT_EQ(log.count("GetCurrentSourcePath is being called outside the context of the lua call."), 1);
}

// ---- files ----------------------------------------------------------------------

class LuaScriptFileTest : public LuaFileTest
{
protected:
    void SetUp() override
    {
        LuaFileTest::SetUp();
        // loadHere(name): the chunk of loadScript(name), as the running script sees it.
        g_lua.registerGlobalFunction("loadHere", [](LuaInterface* lua) {
            const std::string name = lua->popString();
            lua->loadScript(name);
            return 1;
        });
    }

    static std::string global(const std::string& name)
    {
        // The value is pushed and popped again, so the stack height stays as it was.
        g_lua.getGlobal(name);
        return g_lua.popString();
    }
};

// A foo.lua exists both beside the script and in the root, so a name resolved from the wrong
// folder returns the wrong text. Names with a leading slash stay as they are, and ".lua" is added
// only where it is missing: 'foo' and 'foo.lua' load the same file.
TEST_F(LuaScriptFileTest, NamesAreRelativeToTheRunningScript)
{
    writeScript("/modules/bar/init.lua", "relative = loadHere('foo')() absolute = loadHere('/x.lua')()"
                                         "withExtension = loadHere('foo.lua')()");
    writeScript("/modules/bar/foo.lua", "return 'bar foo'");
    writeScript("/foo.lua", "return 'root foo'");
    writeScript("/x.lua", "return 'root x'");
    g_lua.runScript("/modules/bar/init.lua");
    EXPECT_EQ(global("relative"), "bar foo");
    EXPECT_EQ(global("absolute"), "root x");
    EXPECT_EQ(global("withExtension"), "bar foo");
}

// With no script running there is no folder to start from, so "init.lua" means "/init.lua".
TEST_F(LuaScriptFileTest, FromNativeCodeNamesStartAtTheRoot)
{
    writeScript("/init.lua", "started = 'yes'");
    EXPECT_TRUE(g_lua.safeRunScript("init.lua"));
    EXPECT_EQ(global("started"), "yes");
}

TEST_F(LuaScriptFileTest, ChunksAreNamedAfterTheirPath)
{
    writeScript("/mods/fail.lua", "\nerror('line two')");
    const std::string text = errorOf([] { g_lua.runScript("/mods/fail"); });
    EXPECT_NE(text.find("/mods/fail.lua:2: line two"), std::string::npos) << text;
}

// A script that does not compile and one that is absent are both reported by a false result and
// one log entry, under the name as it was passed in. loadScript itself throws instead, and its
// message shows the resolved path with the extension added.
TEST_F(LuaScriptFileTest, FailuresOfSafeRunScriptAreLogged)
{
    writeScript("/bad.lua", "this is not lua");
    for (const char* name : {"/bad.lua", "/missing.lua"}) {
        LogWatch log;
        EXPECT_FALSE(g_lua.safeRunScript(name));
        EXPECT_EQ(log.count(std::string("Failed to load script '") + name + "': "), 1) << name;
    }
    EXPECT_NE(errorOf([] { g_lua.loadScript("/missing"); }).find("unable to open file '/missing.lua'"),
              std::string::npos);
}

// Module names are resolved against the folder of the requiring script, while package.loaded keeps
// the module under the plain name 'util'.
TEST_F(LuaScriptFileTest, RequireFindsModulesThroughTheEngine)
{
    writeScript("/modules/bar/init.lua", "util = require('util')"
                                         "ok, message = pcall(require, 'nothere')");
    writeScript("/modules/bar/util.lua", "return {name = 'util'}");
    g_lua.runScript("/modules/bar/init.lua");
    EXPECT_TRUE(evalBool("util.name == 'util' and package.loaded.util == util"));
    EXPECT_FALSE(evalBool("ok"));
    const std::string message = global("message");
    // On failure require joins the messages of its searchers, so the binding's own message starts
    // with a line break and a tab to fit that list.
    EXPECT_NE(message.find("\n\tunable to open file '/modules/bar/nothere.lua'"), std::string::npos) << message;
    EXPECT_NE(message.find("no field package.preload['nothere']"), std::string::npos) << message;
    // Nothing is looked for on the real file system, nor as a native library.
    EXPECT_EQ(message.find(".so'"), std::string::npos) << message;
    EXPECT_EQ(message.find("no file './"), std::string::npos) << message;
}

// The chunk gets no arguments, so its "..." is empty and c stays nil.
TEST_F(LuaScriptFileTest, DofileRunsTheChunkWithAllItsResults)
{
    writeScript("/lib/values.lua", "return 1, 'two', ...");
    writeScript("/lib/errors.lua", "error({code = 7})");
    writeScript("/lib/main.lua", "a, b, c = dofile('values')"
                                 "okMissing, missing = pcall(dofile, 'absent')"
                                 "okError, err = pcall(dofile, 'errors')");
    g_lua.runScript("/lib/main.lua");
    EXPECT_TRUE(evalBool("a == 1 and b == 'two' and c == nil"));
    EXPECT_FALSE(evalBool("okMissing"));
    EXPECT_NE(global("missing").find("unable to open file '/lib/absent.lua'"), std::string::npos);
    EXPECT_TRUE(evalBool("not okError and type(err) == 'table' and err.code == 7"))
        << "the chunk's error value passes unchanged";
    // Two of the dofile calls ended by raising an error, and the count of native calls must come
    // back to 0 on that way out too.
    EXPECT_EQ(g_lua.getNativeCallDepth(), 0);
}

// coroutine.running() tells whether the chunk ran on the coroutine's own state and not on the main
// one. The failing dofile comes first, so the second call also shows that an error left the
// binding usable inside the coroutine. Afterwards the main state must be the current one again.
TEST_F(LuaScriptFileTest, FileFunctionsServeTheCallingCoroutine)
{
    writeScript("/co/value.lua", "return coroutine.running() ~= nil");
    lua_State* main = g_lua.getLuaState();
    run("co = coroutine.create(function() local ok = pcall(dofile, '/co/missing') return dofile('/co/value') end)"
        "okResume, inCoroutine = coroutine.resume(co)");
    EXPECT_TRUE(evalBool("okResume and inCoroutine"));
    EXPECT_EQ(g_lua.getLuaState(), main);
}

// Lua's standard loadfile returns nil and a message on failure. This one raises, so the script
// needs pcall to get at the message.
TEST_F(LuaScriptFileTest, LoadfileReturnsTheChunkAndRaisesOnFailure)
{
    writeScript("/lf/chunk.lua", "return 'loaded'");
    writeScript("/lf/main.lua", "value = loadfile('chunk')()"
                                "ok, message = pcall(loadfile, 'nope')");
    g_lua.runScript("/lf/main.lua");
    EXPECT_EQ(global("value"), "loaded");
    EXPECT_FALSE(evalBool("ok"));
    EXPECT_NE(global("message").find("unable to open file '/lf/nope.lua'"), std::string::npos);
}

// The files are written with b before a, so "ab" shows that the run follows the names and not the
// order of creation. Files without the ".lua" extension are left out. The second argument adds
// subfolders, the third narrows the choice by name, and a surplus fourth is ignored.
TEST_F(LuaScriptFileTest, DofilesRunsTheScriptsOfAFolderInOrder)
{
    writeScript("/many/b.lua", "order = order .. 'b'");
    writeScript("/many/a.lua", "order = order .. 'a'");
    writeScript("/many/notes.txt", "order = order .. 'txt'");
    writeScript("/many/sub/c.lua", "order = order .. 'c'");
    writeScript("/many/sub/skip_me.lua", "order = order .. 's'");
    struct Case
    {
        const char* call;
        const char* order;
    };
    const Case cases[] = {
        {"dofiles('/many')", "ab"},
        {"dofiles('/many', true)", "abcs"},
        {"dofiles('/many', true, 'c')", "c"},
        {"dofiles('/many', false, 'b', 'surplus')", "b"},
    };
    for (const Case& c : cases) {
        // The order is reset in the same chunk that makes the call, so every case starts from an
        // empty string.
        run(std::string("order = '' ") + c.call);
        EXPECT_EQ(global("order"), c.order) << c.call;
    }
}

// What a.lua did stays done: nothing is rolled back, and c.lua is not reached. Called from native
// code, loadFiles throws the same failure with the script's path and line.
TEST_F(LuaScriptFileTest, DofilesStopsAtTheFirstFailingScript)
{
    writeScript("/many/a.lua", "order = order .. 'a'");
    writeScript("/many/b.lua", "error('b failed')");
    writeScript("/many/c.lua", "order = order .. 'c'");
    run("order = '' ok, message = pcall(dofiles, '/many')");
    EXPECT_EQ(global("order"), "a");
    EXPECT_FALSE(evalBool("ok"));
    EXPECT_NE(global("message").find("b failed"), std::string::npos);

    const std::string text = errorOf([] { g_lua.loadFiles("/many"); });
    EXPECT_NE(text.find("/many/b.lua:1: b failed"), std::string::npos) << text;
}

} // namespace
