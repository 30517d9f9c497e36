/*
 * Exercises the wrapper around the Lua state directly: stack access, references, table lookups,
 * environments, what scripts find in their libraries, errors and garbage collection. Most tests
 * prepare values with a Lua chunk or by pushing them, call the wrapper, then compare both the
 * result and the stack height. They share the global g_lua, so values pushed by hand are popped
 * again before the test moves on. Expected number texts are taken from the interpreter itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <lua.hpp>

#include "script/lua_test_support.h"

namespace {

using testsupport::evalBool;
using testsupport::evalString;
using testsupport::LogWatch;
using testsupport::luaNumberText;
using testsupport::LuaTest;

// ---- stack ------------------------------------------------------------------

class LuaStackTest : public LuaTest
{
};

// Lua's own lua_pop(n) is lua_settop(-n - 1): -1 would become settop(0) and empty the stack, -2
// would become settop(1) and keep one value. The wrapper has to catch such counts itself.
TEST_F(LuaStackTest, PopOfZeroOrLessLeavesTheStack)
{
    for (int n : {0, -1, -2}) {
        g_lua.pushInteger(1);
        g_lua.pushInteger(2);
        g_lua.pop(n);
        EXPECT_EQ(g_lua.getTop(), 2) << "pop(" << n << ")";
        g_lua.pop(2);
    }
}

TEST_F(LuaStackTest, TypeTestsFollowLuaConversions)
{
    struct Case
    {
        const char* expression;
        bool nil, boolean, number, string, table, function, cfunction, userdata;
    };
    // The tests ask whether a value converts, not just its type: 12 and '12' are both number and
    // string, while 'x' is a string alone. print is a function and a C function at once.
    const Case cases[] = {
        {"nil", true, false, false, false, false, false, false, false},
        {"false", false, true, false, false, false, false, false, false},
        {"12", false, false, true, true, false, false, false, false},
        {"'12'", false, false, true, true, false, false, false, false},
        {"'x'", false, false, false, true, false, false, false, false},
        {"{}", false, false, false, false, true, false, false, false},
        {"function() end", false, false, false, false, false, true, false, false},
        {"print", false, false, false, false, false, true, true, false},
        {"newproxy()", false, false, false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        g_lua.evaluateExpression(c.expression);
        EXPECT_EQ(g_lua.isNil(), c.nil) << c.expression;
        EXPECT_EQ(g_lua.isBoolean(), c.boolean) << c.expression;
        EXPECT_EQ(g_lua.isNumber(), c.number) << c.expression;
        EXPECT_EQ(g_lua.isString(), c.string) << c.expression;
        EXPECT_EQ(g_lua.isTable(), c.table) << c.expression;
        EXPECT_EQ(g_lua.isFunction(), c.function) << c.expression;
        EXPECT_EQ(g_lua.isCFunction(), c.cfunction) << c.expression;
        EXPECT_EQ(g_lua.isLuaFunction(), c.function && !c.cfunction) << c.expression;
        EXPECT_EQ(g_lua.isUserdata(), c.userdata) << c.expression;
        g_lua.pop();
    }
    // Light userdata is a bare pointer that Lua does not own. The address of the table of cases
    // serves as one, and the cast drops const because the push takes a plain pointer.
    g_lua.pushLightUserdata(const_cast<Case*>(cases));
    EXPECT_TRUE(g_lua.isUserdata());
    EXPECT_EQ(g_lua.popUserdata(), static_cast<const void*>(cases));
    // An index past the top holds no value, not a nil.
    EXPECT_FALSE(g_lua.isNil(g_lua.getTop() + 1));
}

TEST_F(LuaStackTest, ToStringGivesTheTextOfStringsAndNumbersOnly)
{
    for (const char* expression : {"nil", "true", "{}", "print"}) {
        g_lua.evaluateExpression(expression);
        EXPECT_EQ(g_lua.toString(), "") << expression;
        EXPECT_TRUE(g_lua.toVString().empty()) << expression;
        g_lua.pop();
    }
    // The explicit length keeps the zero byte and the b after it, so a read that stops at the zero
    // would give just "a".
    const std::string withZero("a\0b", 3);
    g_lua.pushString(withZero);
    EXPECT_EQ(g_lua.toString(), withZero);
    EXPECT_EQ(g_lua.toVString(), withZero);
    // The two reads before left the string in place; this one takes it off.
    EXPECT_EQ(g_lua.popString(), withZero);
}

TEST_F(LuaStackTest, NumberTextMatchesTheLuaInterpreter)
{
    struct Case
    {
        double value;
        const char* luaExpression;
    };
    const Case cases[] = {{3, "3"},        {2.5, "2.5"}, {1e100, "1e100"}, {-0.0, "-0"}, {std::pow(2.0, 53), "2^53"},
                          {1.0 / 3, "1/3"}};
    for (const Case& c : cases) {
        // The text is produced by the interpreter from the same value, so the comparison holds
        // whatever number format it uses.
        const std::string expected = luaNumberText(c.luaExpression);
        g_lua.pushNumber(c.value);
        EXPECT_EQ(g_lua.toString(), expected) << c.luaExpression;
        // The value itself stays a number.
        EXPECT_STREQ(g_lua.typeName(), "number") << c.luaExpression;
        // Read after the type check, so that check speaks for toString alone.
        EXPECT_EQ(g_lua.toVString(), expected) << c.luaExpression;
        g_lua.pop();
    }
    // Pins the helper to a known text; otherwise the cases above would compare two unknowns.
    EXPECT_EQ(luaNumberText("3"), "3");
}

// Lua's lua_tolstring turns a number into a string in place. Done to a key during a traversal,
// this makes the following next look for a key the table does not have, so toString must leave the
// key as it is.
TEST_F(LuaStackTest, ToStringOfANumberKeyKeepsATraversalWorking)
{
    run("t = {10, 20, 30}");
    g_lua.getGlobal("t");
    int visited = 0;
    g_lua.pushNil();
    while (g_lua.next(-2)) {
        EXPECT_FALSE(g_lua.toString(-2).empty());
        // Removes the value and keeps the key, from which next continues.
        g_lua.pop();
        ++visited;
    }
    // The last next took the key off and pushed nothing, so the table is the one value left.
    g_lua.pop();
    EXPECT_EQ(visited, 3);
}

TEST_F(LuaStackTest, GetStackFunctionPushesNilForAMissingLevel)
{
    // Level 50 lies far beyond any call active here.
    g_lua.getStackFunction(50);
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
}

// ---- references ---------------------------------------------------------------

class LuaReferenceTest : public LuaTest
{
};

TEST_F(LuaReferenceTest, RegistryReferencesRoundTrip)
{
    g_lua.pushString("kept");
    const int ref = g_lua.ref();
    EXPECT_GE(ref, 0);
    g_lua.getRef(ref);
    EXPECT_EQ(g_lua.popString(), "kept");
    g_lua.unref(ref);
    // A negative reference is accepted and ignored.
    g_lua.unref(-1);
    g_lua.getRef(ref);
    // isString also accepts numbers, so this rules out both the old text and a number left in the
    // slot.
    EXPECT_FALSE(g_lua.isString());
    g_lua.pop();
}

// The count follows what is taken and released, a released reference's slot
// taken again among them; a number held by a reference counts too.
TEST_F(LuaReferenceTest, TheReferenceCountFollowsTakesAndReleases)
{
    // The state may hold references of its own already, so the counts are taken relative to this
    // one.
    const int before = g_lua.getReferenceCount();
    std::vector<int> refs;
    for (int i = 0; i < 4; ++i) {
        g_lua.pushInteger(i + 1);
        refs.push_back(g_lua.ref());
    }
    EXPECT_EQ(g_lua.getReferenceCount(), before + 4);
    g_lua.unref(refs[1]);
    g_lua.unref(refs[3]);
    EXPECT_EQ(g_lua.getReferenceCount(), before + 2);
    g_lua.pushString("again");
    // Four taken, two released and one taken again makes three. The new reference overwrites the
    // released one in the list.
    refs[1] = g_lua.ref();
    EXPECT_EQ(g_lua.getReferenceCount(), before + 3);
    // refs[3] is left out because it was released above.
    for (const int ref : {refs[0], refs[1], refs[2]})
        g_lua.unref(ref);
    EXPECT_EQ(g_lua.getReferenceCount(), before);
}

TEST_F(LuaReferenceTest, WeakIdsAreConsecutiveAndOneValueKeepsItsId)
{
    // A global function stays reachable, so it survives the collection further down, unlike the
    // two tables.
    run("function keep() end");
    g_lua.getGlobal("keep");
    const int64_t functionId = g_lua.weakRef();
    g_lua.getGlobal("keep");
    EXPECT_EQ(g_lua.weakRef(), functionId) << "the same function gets the same id";

    g_lua.newTable();
    const int64_t first = g_lua.weakRef();
    g_lua.newTable();
    const int64_t second = g_lua.weakRef();
    EXPECT_EQ(second, first + 1);
    EXPECT_GT(first, functionId);

    // Plain values are not tracked: each call is a new id.
    g_lua.pushString("s");
    const int64_t string1 = g_lua.weakRef();
    g_lua.pushString("s");
    EXPECT_EQ(g_lua.weakRef(), string1 + 1);

    // Nothing but the weak ids leads to the two tables, so a full collection frees them.
    g_lua.collectGarbage();
    g_lua.getWeakRef(first);
    EXPECT_TRUE(g_lua.isNil()) << "a collected value's id gives nil";
    g_lua.pop();
    g_lua.getWeakRef(functionId);
    EXPECT_TRUE(g_lua.isFunction());
    g_lua.getGlobal("keep");
    // Compares identity without metamethods: the id must lead back to the same function.
    EXPECT_TRUE(lua_rawequal(g_lua.getLuaState(), -1, -2));
    g_lua.pop(2);

    // An id that was not handed out gives nil too, not an error.
    g_lua.getWeakRef(second + 1000);
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
}

// ---- tables, globals and environments ----------------------------------------

class LuaTableTest : public LuaTest
{
};

TEST_F(LuaTableTest, GetGlobalFieldOfAMissingOrPlainGlobalPushesOneNil)
{
    // Indexing nil or a number raises in plain Lua; here both must come out as nil.
    run("number = 5; holder = {x = 'y'}");
    for (const char* global : {"missing", "number"}) {
        const int top = g_lua.getTop();
        g_lua.getGlobalField(global, "x");
        // One value more means the global itself was not left beneath the result.
        EXPECT_EQ(g_lua.getTop(), top + 1) << global;
        EXPECT_TRUE(g_lua.isNil()) << global;
        g_lua.pop();
    }
    g_lua.getGlobalField("holder", "x");
    EXPECT_EQ(g_lua.popString(), "y");
}

// Safe lookups give what a plain Lua read gives, or its error message, and
// never raise: the stack below stays, and the result (or message) replaces
// the key.
TEST_F(LuaTableTest, SafeLookupsReadAsLuaDoesWithoutRaising)
{
    // The holders reach a value, or fail to, in different ways. computed passes through a second
    // metatable, so k gives 'k!'. looping is its own __index and ends in Lua's loop error. bare
    // has a metatable without __index, so indexing it raises. Level 0 in refusing keeps the source
    // position out of the message.
    run(R"(
        base = {inherited = 'base'}
        middle = setmetatable({own = 'middle'}, {__index = base})
        computed = setmetatable({}, {__index = setmetatable({}, {__index = function(t, k) return k .. '!' end})})
        refusing = setmetatable({}, {__index = function(_, k) error('refused ' .. k, 0) end})
        looping = setmetatable({}, {}) getmetatable(looping).__index = looping
        proxy = newproxy(true) getmetatable(proxy).__index = function(_, k) return 'proxied ' .. k end
        bare = newproxy(true)
    )");
    struct Case
    {
        const char* holder;
        const char* key;
        bool found;
        const char* value; // the value's text, or a part of the error message
    };
    const Case cases[] = {
        {"middle", "own", true, "middle"},        {"middle", "inherited", true, "base"},
        {"middle", "missing", true, ""},          {"computed", "k", true, "k!"},
        {"proxy", "k", true, "proxied k"},        {"'text'", "len", true, ""}, // the string library's table
        {"refusing", "k", false, "refused k"},    {"looping", "k", false, "loop in gettable"},
        {"bare", "k", false, "attempt to index"}, {"5", "k", false, "attempt to index"},
        {"nil", "k", false, "attempt to index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.holder) + "." + c.key);
        // The 7 marks the bottom of the stack. Above it come the holder and then the value or
        // message, which makes three.
        g_lua.pushInteger(7);
        g_lua.evaluateExpression(c.holder);
        EXPECT_EQ(g_lua.safeGetField(c.key), c.found);
        ASSERT_EQ(g_lua.getTop(), 3);
        // An empty expected value means there is no text to search for; the key then tells whether
        // nil or a function is due.
        if (c.found && *c.value == '\0' && std::string_view(c.key) == "missing")
            EXPECT_TRUE(g_lua.isNil());
        else if (std::string_view(c.key) == "len")
            EXPECT_TRUE(g_lua.isFunction());
        else
            EXPECT_NE(g_lua.toString().find(c.value), std::string::npos) << g_lua.toString();
        EXPECT_EQ(g_lua.toInteger(1), 7);
        g_lua.pop(3);

        // The same through a key already on the stack.
        g_lua.evaluateExpression(c.holder);
        g_lua.pushString(c.key);
        // The key is replaced by the result, so the stack holds the holder and one more value.
        EXPECT_EQ(g_lua.safeGetTable(), c.found);
        EXPECT_EQ(g_lua.getTop(), 2);
        g_lua.pop(2);
    }
}

TEST_F(LuaTableTest, ClearTableRemovesEveryKeyAndKeepsTheStack)
{
    // Mixes array entries with text, boolean and fractional keys, then adds a hundred more, so
    // clearing must cope with the array part and a grown hash part.
    run("t = {1, 2, 3, 4, 5, a = 1, b = 2, [true] = 3, [2.5] = 4}"
        "for i = 1, 100 do t['k' .. i] = i end");
    g_lua.pushInteger(7);
    g_lua.getGlobal("t");
    g_lua.pushInteger(8);
    // The table lies between 7 and 8 and is named by a relative index, which must keep meaning the
    // table while the clearing uses the stack.
    g_lua.clearTable(-2);
    ASSERT_EQ(g_lua.getTop(), 3);
    EXPECT_EQ(g_lua.toInteger(-1), 8);
    EXPECT_EQ(g_lua.toInteger(-3), 7);
    g_lua.pushNil();
    // With the nil on top the table is at -3. On an empty table next takes the nil off, so three
    // values remain to be popped.
    EXPECT_FALSE(g_lua.next(-3)) << "the table is empty";
    g_lua.pop(3);
}

TEST_F(LuaTableTest, SandboxEnvironmentReadsGlobalsAndKeepsItsOwn)
{
    run("shared = 'global'");
    const int env = g_lua.newSandboxEnv();
    EXPECT_EQ(g_lua.getTop(), 0);

    g_lua.setGlobalEnvironment(env);
    // The chunk reads shared through the sandbox, but its assignment creates local_copy in the
    // sandbox's own table.
    run("local_copy = shared .. '!'");
    // Puts the state's own globals back, so the lookup below searches outside the sandbox.
    g_lua.setGlobalEnvironment(g_lua.getGlobalEnvironment());

    g_lua.getGlobal("local_copy");
    EXPECT_TRUE(g_lua.isNil()) << "the chunk's global landed in the sandbox";
    g_lua.pop();
    g_lua.getRef(env);
    g_lua.getField("local_copy");
    EXPECT_EQ(g_lua.popString(), "global!");
    // popString took the field; this takes the environment table pushed by getRef.
    g_lua.pop();
    g_lua.unref(env);
}

TEST_F(LuaTableTest, RegisterTableAndMethodWorkOnTheState)
{
    lua_State* L = g_lua.getLuaState();
    EXPECT_EQ(LuaInterface::registerTable(L, "plain"), 1);
    run("plain.kept = true");
    // The result is 1 for a table just made and 0 for one that was there; kept must outlive the
    // second call.
    EXPECT_EQ(LuaInterface::registerTable(L, "plain"), 0);
    LuaInterface::registerMethod(L, "plain", "twice", [](lua_State* state) {
        lua_pushnumber(state, 2 * lua_tonumber(state, 1));
        return 1;
    });
    EXPECT_TRUE(evalBool("plain.kept and plain.twice(4) == 8"));
    // A method needs its table registered beforehand: an unknown name throws and does not create
    // one.
    EXPECT_THROW(LuaInterface::registerMethod(L, "nothing", "f", [](lua_State*) { return 0; }), stdext::exception);
    // The refused registration must leave nothing on the stack either.
    EXPECT_EQ(g_lua.getTop(), 0);
}

// ---- the state ------------------------------------------------------------------

class LuaStateTest : public LuaTest
{
};

TEST_F(LuaStateTest, ScriptsGetNoNativeCodeNorShell)
{
    g_lua.getGlobal("package");
    g_lua.getField("loaders");
    EXPECT_EQ(lua_objlen(g_lua.getLuaState(), -1), 3u);
    g_lua.rawGeti(3);
    EXPECT_EQ(lua_tocfunction(g_lua.getLuaState(), -1), &LuaInterface::luaScriptLoader);
    g_lua.pop();
    // The pop brought the loaders table back to the top, so slot 4 can be read from it. It must be
    // nil: the engine's script loader is last.
    g_lua.rawGeti(4);
    EXPECT_TRUE(g_lua.isNil());
    // Takes off the nil, the loaders table and the package table.
    g_lua.pop(3);

    run("assert(package.path == '', 'path')"
        "assert(package.cpath == '', 'cpath')"
        "assert(package.loadlib == nil, 'loadlib')"
        "assert(os.execute == nil, 'execute')"
        "assert(io.popen == nil, 'popen')");
}

TEST_F(LuaStateTest, FileFunctionsAreTheEngines)
{
    struct Case
    {
        const char* global;
        int (*function)(lua_State*);
    };
    for (const Case& c : {Case{"dofile", &LuaInterface::lua_dofile}, Case{"loadfile", &LuaInterface::lua_loadfile},
                          Case{"dofiles", &LuaInterface::lua_dofiles}}) {
        g_lua.getGlobal(c.global);
        // Comparing the C function pointers shows that the global is the engine's function itself,
        // not a wrapper around it.
        EXPECT_EQ(lua_tocfunction(g_lua.getLuaState(), -1), c.function) << c.global;
        g_lua.pop();
    }
}

TEST_F(LuaStateTest, EveryStateHasANewGenerationAndTheContextFollowsTheState)
{
    const uint64_t generation = g_lua.getStateGeneration();
    EXPECT_EQ(g_scriptContext, &g_lua);
    g_lua.pushString("dropped with the state");
    // The number outlives its state and is released again once that state is gone.
    const int ref = g_lua.ref();

    g_lua.terminate();
    EXPECT_EQ(g_scriptContext, nullptr);
    EXPECT_EQ(g_lua.getLuaState(), nullptr);
    // Without a state these do nothing.
    g_lua.unref(ref);
    g_lua.unref(-1);
    g_lua.collectGarbage();
    EXPECT_FALSE(g_lua.collectGarbageStep());
    // Without a state the message comes back as it was given.
    EXPECT_EQ(g_lua.traceback("alone", 0), "alone");
    EXPECT_EQ(g_lua.getCurrentSourcePath(0), "");

    g_lua.init();
    // The generation grows by one with the new state, so a reference taken in the earlier state
    // can be told from a current one.
    EXPECT_EQ(g_lua.getStateGeneration(), generation + 1);
    EXPECT_EQ(g_scriptContext, &g_lua);
}

TEST_F(LuaStateTest, TracebackNeverRaises)
{
    EXPECT_NE(g_lua.traceback("msg", 0).find("msg\nstack traceback:"), std::string::npos);
    // From here on each step breaks the traceback in another place, and the message alone must
    // come back each time.
    run("debug.traceback = function() error('replaced') end");
    EXPECT_EQ(g_lua.traceback("msg", 0), "msg");
    run("debug = nil");
    EXPECT_EQ(g_lua.traceback("msg", 0), "msg");
    // Globals that raise on a missing name, and a debug table that raises.
    run("setmetatable(_G, {__index = function(_, k) error('undeclared ' .. k) end})");
    EXPECT_EQ(g_lua.traceback("msg", 0), "msg");
    // debug exists again, so the global lookup succeeds; now it is the lookup of its traceback
    // field that raises.
    run("rawset(_G, 'debug', setmetatable({}, {__index = function() error('no traceback') end}))");
    EXPECT_EQ(g_lua.traceback("msg", 0), "msg");
    EXPECT_EQ(g_lua.getTop(), 0);
}

TEST_F(LuaStateTest, TracebackFromAnotherThreadIsTheMessageAlone)
{
    std::string text;
    // A Lua state must not be used by two threads at once, so a foreign thread gets only its
    // message. The join comes before text is read, which keeps the string itself free of a race.
    std::thread([&] { text = g_lua.traceback("elsewhere", 0); }).join();
    EXPECT_EQ(text, "elsewhere");
}

TEST_F(LuaStateTest, ThrowErrorOutsideANativeCallThrows)
{
    // No native call is in progress, so there is no Lua caller to raise to and the error arrives
    // as a C++ exception.
    EXPECT_EQ(testsupport::errorOf([] { g_lua.throwError("plain failure"); }), "plain failure");
}

TEST_F(LuaStateTest, ThrowErrorInsideANativeCallRaisesTheMessageUnchanged)
{
    g_lua.registerGlobalFunction("fail", [](LuaInterface* lua) {
        lua->throwError("exact text");
        // Not reached; it gives the callback its result type.
        return 0;
    });
    // pcall returns false and the message, and select(2, ...) keeps the message. Being equal, it
    // has no source position put in front.
    EXPECT_EQ(evalString("select(2, pcall(fail))"), "exact text");
    // The depth is back at zero although the call was left by an error and not by its return.
    EXPECT_EQ(g_lua.getNativeCallDepth(), 0);
}

// ---- garbage collection ------------------------------------------------------

class LuaGarbageTest : public LuaTest
{
};

TEST_F(LuaGarbageTest, AFinaliserCannotReenterTheCollector)
{
    struct Case
    {
        const char* name;
        bool full;
    };
    for (const Case& c : {Case{"full", true}, Case{"step", false}}) {
        int calls = 0;
        bool stepResult = true;
        g_lua.registerGlobalFunction("collectFromFinaliser", [&](LuaInterface* lua) {
            ++calls;
            // Runs while the collector is already at work, so it must return without starting
            // again; the step after it reports false for the same reason.
            lua->collectGarbage();
            stepResult = lua->collectGarbageStep();
            return 0;
        });
        // The proxy is unreachable once the chunk ends, so the next collection runs its finaliser.
        run("local p = newproxy(true) getmetatable(p).__gc = function() collectFromFinaliser() end");
        if (c.full) {
            g_lua.collectGarbage();
        } else {
            // A full cycle takes many steps. The limit turns a finaliser that does not run into a
            // failed count instead of an endless loop.
            for (int i = 0; i < 100000 && calls == 0; ++i)
                g_lua.collectGarbageStep();
        }
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_FALSE(stepResult) << c.name;
        // The callback holds references to calls and stepResult, which end with this round. The
        // global is cleared and collected while they still exist.
        run("collectFromFinaliser = nil");
        g_lua.collectGarbage();
    }
}

TEST_F(LuaGarbageTest, AStepReportsTheEndOfACycle)
{
    bool finished = false;
    // The limit makes a cycle that does not end fail the test instead of hanging it.
    for (int i = 0; i < 100000 && !finished; ++i)
        finished = g_lua.collectGarbageStep();
    EXPECT_TRUE(finished);
}

TEST_F(LuaGarbageTest, AFailingFinaliserIsLogged)
{
    // Set up before the collection so that it sees the message logged there.
    LogWatch log;
    run("local p = newproxy(true) getmetatable(p).__gc = function() error('finaliser boom') end");
    // The finaliser's error must not come out of this call; it shows up in the log, once, with its
    // own text.
    g_lua.collectGarbage();
    EXPECT_EQ(log.count("Lua garbage collection failed: "), 1);
    EXPECT_EQ(log.count("finaliser boom"), 1);
}

} // namespace
