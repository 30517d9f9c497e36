// The scripting engine's hot paths beside the plain Lua C API doing the same
// work in the same run: a bound method called from Lua beside a hand-written
// lua_CFunction, an event raised on an object beside one lua_pcall, a typical
// mix of script calls on an object beside its hand-written form (and beside
// that form held by hand to the rules of the object side, which shows what
// the rules cost by themselves), and the start-up registration of the
// framework's and the game's script tables beside filling tables of the same
// sizes with plain C functions.

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "api/binding_helpers.h"
#include "api/framework/framework_bindings.h"
#include "api/game/game_bindings.h"
#include "core/app/stats.h"
#include "script/lua_interface.h"

class BenchCounter : public LuaObject
{
public:
    int add(int value) { return m_total += value; }
    int getValue() const { return m_value; }
    void setValue(int value) { m_value = value; }
    // Raises "onFire" on the object, as native code raises its events.
    void fire(int value) { callLuaField("onFire", value); }

private:
    int m_total = 0;
    int m_value = 0;
};

namespace {

constexpr int kCallsPerIteration = 1000;
// The pairs whose ratio is read run long enough for a steady figure.
constexpr double kPairMinTime = 1.0;

// The hand-written form of BenchCounter::add: the object from its userdata
// (checked like the bound form checks its class), the number, the result.
int rawAdd(lua_State* L)
{
    auto* slot = static_cast<std::shared_ptr<LuaObject>*>(lua_touserdata(L, 1));
    auto* counter = slot ? dynamic_cast<BenchCounter*>(slot->get()) : nullptr;
    if (!counter)
        return luaL_error(L, "bad self");
    lua_pushinteger(L, counter->add(int(luaL_checkinteger(L, 2))));
    return 1;
}

BenchCounter* rawSelf(lua_State* L)
{
    auto* slot = static_cast<std::shared_ptr<LuaObject>*>(lua_touserdata(L, 1));
    auto* counter = slot ? dynamic_cast<BenchCounter*>(slot->get()) : nullptr;
    if (!counter)
        luaL_error(L, "bad self");
    return counter;
}

int rawGetValue(lua_State* L)
{
    lua_pushinteger(L, rawSelf(L)->getValue());
    return 1;
}

int rawSetValue(lua_State* L)
{
    rawSelf(L)->setValue(int(luaL_checkinteger(L, 2)));
    return 0;
}

// The hand-written form of BenchCounter::fire: the handler from the object's
// table of fields (upvalue 1), called with the object and the number.
int rawFire(lua_State* L)
{
    rawSelf(L);
    lua_getfield(L, lua_upvalueindex(1), "onFire");
    if (lua_isnil(L, -1))
        return 0;
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    if (lua_pcall(L, 2, 0, 0) != 0)
        return lua_error(L);
    return 0;
}

// The engine with BenchCounter bound, and a counter in the global "counter".
class ScriptBenchEngine
{
public:
    ScriptBenchEngine()
    {
        g_lua.init();
        g_lua.registerClass<BenchCounter>();
        g_lua.bindClassMemberFunction<BenchCounter>("add", &BenchCounter::add);
        g_lua.bindClassMemberFunction<BenchCounter>("getValue", &BenchCounter::getValue);
        g_lua.bindClassMemberFunction<BenchCounter>("setValue", &BenchCounter::setValue);
        g_lua.bindClassMemberFunction<BenchCounter>("fire", &BenchCounter::fire);
        g_lua.pushCFunction(&rawAdd);
        g_lua.setGlobal("rawAdd");

        m_counter = std::make_shared<BenchCounter>();
        g_lua.pushObject(m_counter);
        g_lua.setGlobal("counter");
    }
    ~ScriptBenchEngine()
    {
        m_counter.reset();
        g_lua.terminate();
    }
    ScriptBenchEngine(const ScriptBenchEngine&) = delete;
    ScriptBenchEngine& operator=(const ScriptBenchEngine&) = delete;

    const std::shared_ptr<BenchCounter>& counter() const { return m_counter; }

    // A registry reference to the function the code evaluates to.
    static int compile(const std::string& expression)
    {
        g_lua.evaluateExpression(expression);
        return g_lua.ref();
    }

    static void runLoop(benchmark::State& state, int functionRef)
    {
        startCollectorAfresh();
        for (auto _ : state) {
            g_lua.getRef(functionRef);
            if (lua_pcall(g_lua.getLuaState(), 0, 0, 0) != 0) {
                state.SkipWithError(g_lua.popString().c_str());
                break;
            }
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kCallsPerIteration);
    }

    // Every repetition starts with the collector at the start of a cycle and
    // no garbage left by the set-up or an earlier benchmark, outside the
    // timed region: an incremental collector caught mid-cycle by one run and
    // not by the next made the ratios of a pair swing by half.
    static void startCollectorAfresh()
    {
        lua_State* L = g_lua.getLuaState();
        lua_gc(L, LUA_GCCOLLECT, 0);
        lua_gc(L, LUA_GCCOLLECT, 0);
    }

private:
    std::shared_ptr<BenchCounter> m_counter;
};

// The code with its "%s" replaced by the text.
std::string withText(std::string code, const std::string& text)
{
    code.replace(code.find("%s"), 2, text);
    return code;
}

const std::string kLoopOf = "function() local f, o = %s, counter for i = 1, 1000 do f(o, i) end end";

std::string loopCalling(const std::string& function)
{
    return withText(kLoopOf, function);
}

// A bound method, fetched once and called 1000 times.
void BM_BoundMethodCall(benchmark::State& state)
{
    ScriptBenchEngine engine;
    g_stats.pause();
    ScriptBenchEngine::runLoop(state, ScriptBenchEngine::compile(loopCalling("BenchCounter.add")));
    g_stats.resume();
}
BENCHMARK(BM_BoundMethodCall)->MinTime(kPairMinTime);

// Reference: the hand-written lua_CFunction, the same way.
void BM_RawCFunctionCall(benchmark::State& state)
{
    ScriptBenchEngine engine;
    ScriptBenchEngine::runLoop(state, ScriptBenchEngine::compile(loopCalling("rawAdd")));
}
BENCHMARK(BM_RawCFunctionCall)->MinTime(kPairMinTime);

// The method looked up through the object each time (counter:add(i)): adds
// the object's field event to every call.
void BM_BoundMethodCallThroughObject(benchmark::State& state)
{
    ScriptBenchEngine engine;
    g_stats.pause();
    ScriptBenchEngine::runLoop(
        state, ScriptBenchEngine::compile("function() local o = counter for i = 1, 1000 do o:add(i) end end"));
    g_stats.resume();
}
BENCHMARK(BM_BoundMethodCallThroughObject)->MinTime(kPairMinTime);

// What any C "__index" costs by itself: it reads the method from a plain
// table (its upvalue) and does nothing else. The object events are C
// functions of this kind.
int rawIndexFromUpvalue(lua_State* L)
{
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    return 1;
}

// o:add(i) on a userdata holding the counter whose metatable's "__index" is
// a plain table holding rawAdd, or that table behind rawIndexFromUpvalue.
void runRawMethodCalls(benchmark::State& state, bool throughCIndex)
{
    ScriptBenchEngine engine;
    lua_State* L = g_lua.getLuaState();
    new (lua_newuserdata(L, sizeof(std::shared_ptr<LuaObject>))) std::shared_ptr<LuaObject>(engine.counter());
    lua_newtable(L);
    lua_newtable(L);
    lua_pushcfunction(L, &rawAdd);
    lua_setfield(L, -2, "add");
    if (throughCIndex)
        lua_pushcclosure(L, &rawIndexFromUpvalue, 1);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "rawCounter");
    ScriptBenchEngine::runLoop(
        state, ScriptBenchEngine::compile("function() local o = rawCounter for i = 1, 1000 do o:add(i) end end"));
    // No __gc: release the copy by hand.
    lua_getglobal(L, "rawCounter");
    static_cast<std::shared_ptr<LuaObject>*>(lua_touserdata(L, -1))->reset();
    lua_pop(L, 1);
}

// Reference: the same lookup on a userdata whose metatable indexes a plain
// table of raw functions.
void BM_RawMethodCallThroughMetatable(benchmark::State& state)
{
    runRawMethodCalls(state, false);
}
BENCHMARK(BM_RawMethodCallThroughMetatable)->MinTime(kPairMinTime);

// The same through a C "__index" that only reads the table: beside the pair
// above, the share of its ratio that is the call of a native read event
// itself and not the event's work.
void BM_RawMethodCallThroughCIndex(benchmark::State& state)
{
    runRawMethodCalls(state, true);
}
BENCHMARK(BM_RawMethodCallThroughCIndex)->MinTime(kPairMinTime);

// Pushes a userdata holding the counter whose metatable indexes a plain table
// of the given raw functions, each with the upvalue on top (consumed).
void pushRawCounter(lua_State* L, const std::shared_ptr<BenchCounter>& counter,
                    std::initializer_list<std::pair<const char*, lua_CFunction>> functions)
{
    const int upvalue = lua_gettop(L);
    new (lua_newuserdata(L, sizeof(std::shared_ptr<LuaObject>))) std::shared_ptr<LuaObject>(counter);
    lua_newtable(L);
    lua_newtable(L);
    for (const auto& [name, function] : functions) {
        lua_pushvalue(L, upvalue);
        lua_pushcclosure(L, function, 1);
        lua_setfield(L, -2, name);
    }
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_remove(L, upvalue);
}

const char* const kCallMix = "function() local o = %s for i = 1, 1000 do o:setValue(i) o:fire(o:getValue()) end end";

std::string callMixOn(const std::string& object)
{
    return withText(kCallMix, object);
}

// A typical mix of script calls on an object, per loop: a setter, a getter,
// and a method that raises an event the object's Lua handler takes.
void BM_ScriptCallMix(benchmark::State& state)
{
    ScriptBenchEngine engine;
    g_lua.runBuffer("counter.onFire = function(self, value) end", "bench");
    g_stats.pause();
    ScriptBenchEngine::runLoop(state, ScriptBenchEngine::compile(callMixOn("counter")));
    g_stats.resume();
}
BENCHMARK(BM_ScriptCallMix)->MinTime(kPairMinTime);

// Reference: the same calls as hand-written lua_CFunctions on a userdata whose
// metatable indexes a plain table of them; the handler in a plain table.
void BM_RawScriptCallMix(benchmark::State& state)
{
    ScriptBenchEngine engine;
    lua_State* L = g_lua.getLuaState();
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "rawFields");
    pushRawCounter(L, engine.counter(), {{"getValue", &rawGetValue}, {"setValue", &rawSetValue}, {"fire", &rawFire}});
    lua_setglobal(L, "rawCounter");
    g_lua.runBuffer("rawFields.onFire = function(self, value) end", "bench");
    ScriptBenchEngine::runLoop(state, ScriptBenchEngine::compile(callMixOn("rawCounter")));
    // No __gc: release the copy by hand.
    lua_getglobal(L, "rawCounter");
    static_cast<std::shared_ptr<LuaObject>*>(lua_touserdata(L, -1))->reset();
    lua_pop(L, 1);
}
BENCHMARK(BM_RawScriptCallMix)->MinTime(kPairMinTime);

// The raw mix held to the rules an object's script side keeps, written by
// hand and doing nothing more: every read of the object goes through a C
// "__index" (methods from a plain table, no fields, no accessors, no cache);
// the event pushes the object as a new userdata that holds an owner of it and
// releases it in its "__gc" (so that each push is a value of its own), and
// calls the handler protected under an error handler pushed first. Beside
// BM_ScriptCallMix it shows what the engine spends past those rules; beside
// BM_RawScriptCallMix, what the rules cost by themselves.
int rawReleaseOwner(lua_State* L)
{
    static_cast<std::shared_ptr<LuaObject>*>(lua_touserdata(L, 1))->~shared_ptr();
    return 0;
}

int rawErrorHandler(lua_State* /*L*/)
{
    return 1;
}

// The handler in the fields table (upvalue 1) called with the object, pushed
// anew with the metatable of upvalue 2, and the number; the status of the
// protected call, its error message on top when it failed.
int callFireHandler(lua_State* L, const std::shared_ptr<LuaObject>& object)
{
    lua_pushcfunction(L, &rawErrorHandler);
    lua_getfield(L, lua_upvalueindex(1), "onFire");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 2);
        return 0;
    }
    new (lua_newuserdata(L, sizeof(std::shared_ptr<LuaObject>))) std::shared_ptr<LuaObject>(object);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_setmetatable(L, -2);
    lua_pushvalue(L, 2);
    const int handler = lua_gettop(L) - 3;
    const int status = lua_pcall(L, 2, 0, handler);
    lua_remove(L, handler);
    return status;
}

// Upvalues: the fields table, the metatable of the pushed objects.
int rawFireAsAnObject(lua_State* L)
{
    auto* slot = static_cast<std::shared_ptr<LuaObject>*>(lua_touserdata(L, 1));
    if (!slot || !dynamic_cast<BenchCounter*>(slot->get()))
        return luaL_error(L, "bad self");
    int status = 0;
    {
        // The owner a handler cannot take away; gone before an error
        // unwinds past this frame.
        const std::shared_ptr<LuaObject> keepAlive = *slot;
        status = callFireHandler(L, keepAlive);
    }
    return status != 0 ? lua_error(L) : 0;
}

void BM_RawScriptCallMixUnderObjectRules(benchmark::State& state)
{
    ScriptBenchEngine engine;
    lua_State* L = g_lua.getLuaState();
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "rawFields");
    const int fields = lua_gettop(L);
    // The metatable every pushed object carries, the counter's too.
    lua_newtable(L);
    const int metatable = lua_gettop(L);
    lua_pushcfunction(L, &rawReleaseOwner);
    lua_setfield(L, metatable, "__gc");
    lua_newtable(L);
    lua_pushcfunction(L, &rawGetValue);
    lua_setfield(L, -2, "getValue");
    lua_pushcfunction(L, &rawSetValue);
    lua_setfield(L, -2, "setValue");
    lua_pushvalue(L, fields);
    lua_pushvalue(L, metatable);
    lua_pushcclosure(L, &rawFireAsAnObject, 2);
    lua_setfield(L, -2, "fire");
    lua_pushcclosure(L, &rawIndexFromUpvalue, 1);
    lua_setfield(L, metatable, "__index");
    new (lua_newuserdata(L, sizeof(std::shared_ptr<LuaObject>))) std::shared_ptr<LuaObject>(engine.counter());
    lua_pushvalue(L, metatable);
    lua_setmetatable(L, -2);
    lua_setglobal(L, "rawCounter");
    lua_settop(L, fields - 1);
    g_lua.runBuffer("rawFields.onFire = function(self, value) end", "bench");
    ScriptBenchEngine::runLoop(state, ScriptBenchEngine::compile(callMixOn("rawCounter")));
    // The counter's userdata releases its owner when the state closes.
}
BENCHMARK(BM_RawScriptCallMixUnderObjectRules)->MinTime(kPairMinTime);

// An event raised on an object whose handler is a table of one function.
void BM_ObjectEventWithHandlerTable(benchmark::State& state)
{
    ScriptBenchEngine engine;
    g_lua.runBuffer("counter.onTick = { function(self, i) end }", "bench");
    g_stats.pause();
    const std::shared_ptr<BenchCounter>& counter = engine.counter();
    ScriptBenchEngine::startCollectorAfresh();
    for (auto _ : state)
        for (int i = 0; i < kCallsPerIteration; ++i)
            counter->callLuaField("onTick", i);
    g_stats.resume();
    state.SetItemsProcessed(int64_t(state.iterations()) * kCallsPerIteration);
}
BENCHMARK(BM_ObjectEventWithHandlerTable);

// The same with statistics on: every event is timed and recorded.
void BM_ObjectEventWithHandlerTable_Timed(benchmark::State& state)
{
    ScriptBenchEngine engine;
    g_lua.runBuffer("counter.onTick = { function(self, i) end }", "bench");
    const std::shared_ptr<BenchCounter>& counter = engine.counter();
    ScriptBenchEngine::startCollectorAfresh();
    for (auto _ : state)
        for (int i = 0; i < kCallsPerIteration; ++i)
            counter->callLuaField("onTick", i);
    g_stats.clear(4);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCallsPerIteration);
}
BENCHMARK(BM_ObjectEventWithHandlerTable_Timed);

// An event no script handles: answered by the handler cache.
void BM_ObjectEventWithoutHandler(benchmark::State& state)
{
    ScriptBenchEngine engine;
    const std::shared_ptr<BenchCounter>& counter = engine.counter();
    ScriptBenchEngine::startCollectorAfresh();
    for (auto _ : state)
        for (int i = 0; i < kCallsPerIteration; ++i)
            counter->callLuaField("onNothing", i);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCallsPerIteration);
}
BENCHMARK(BM_ObjectEventWithoutHandler);

// Reference: one Lua function called by lua_pcall with the object and the number.
void BM_RawPcallOfOneFunction(benchmark::State& state)
{
    ScriptBenchEngine engine;
    lua_State* L = g_lua.getLuaState();
    const int functionRef = ScriptBenchEngine::compile("function(self, i) end");
    const int counterRef = [] {
        g_lua.getGlobal("counter");
        return g_lua.ref();
    }();
    ScriptBenchEngine::startCollectorAfresh();
    for (auto _ : state) {
        for (int i = 0; i < kCallsPerIteration; ++i) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, functionRef);
            lua_rawgeti(L, LUA_REGISTRYINDEX, counterRef);
            lua_pushinteger(L, i);
            if (lua_pcall(L, 2, 0, 0) != 0) {
                state.SkipWithError("the function failed");
                lua_pop(L, 1);
                return;
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCallsPerIteration);
}
BENCHMARK(BM_RawPcallOfOneFunction);

// Both registration routines on a fresh Lua state, as the client starts.
void registerBothTables()
{
    api::registerFrameworkFunctions();
    api::registerGameFunctions();
}

// The names the two routines bind, table by table in their order.
std::vector<std::pair<std::string, std::vector<std::string>>> boundTables()
{
    g_lua.init();
    registerBothTables();
    std::vector<std::pair<std::string, std::vector<std::string>>> tables;
    std::map<std::string, size_t> index;
    for (const auto& entry : api::boundNames()) {
        const auto [at, added] = index.try_emplace(entry.table, tables.size());
        if (added)
            tables.push_back({entry.table, {}});
        if (!entry.name.empty())
            tables[at->second].second.push_back(entry.name);
    }
    g_lua.terminate();
    return tables;
}

int rawNothing(lua_State* /*L*/)
{
    return 0;
}

size_t countNames(const std::vector<std::pair<std::string, std::vector<std::string>>>& tables)
{
    size_t count = 0;
    for (const auto& [table, names] : tables)
        count += names.size();
    return count;
}

void BM_RegisterScriptTables(benchmark::State& state)
{
    const auto tables = boundTables();
    const size_t names = countNames(tables);
    const size_t entries = api::boundNames().size();
    for (auto _ : state) {
        state.PauseTiming();
        g_lua.init();
        state.ResumeTiming();
        registerBothTables();
        state.PauseTiming();
        const bool whole = api::boundNames().size() == entries;
        g_lua.terminate();
        if (!whole) {
            state.SkipWithError("the registration bound other names than the first run");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["names"] = double(names);
    state.SetItemsProcessed(int64_t(state.iterations() * names));
}
BENCHMARK(BM_RegisterScriptTables)->Unit(benchmark::kMicrosecond);

// Reference: the same names as plain C functions in global tables of the
// same sizes (the globals' names straight into the globals).
void BM_RawRegisterTablesOfTheSameSizes(benchmark::State& state)
{
    const auto tables = boundTables();
    const std::string globals(api::kGlobalTable);
    for (auto _ : state) {
        state.PauseTiming();
        g_lua.init();
        lua_State* L = g_lua.getLuaState();
        state.ResumeTiming();
        for (const auto& [table, names] : tables) {
            const bool global = table == globals;
            if (global)
                lua_pushvalue(L, LUA_GLOBALSINDEX);
            else
                lua_newtable(L);
            for (const auto& name : names) {
                lua_pushcfunction(L, &rawNothing);
                lua_setfield(L, -2, name.c_str());
            }
            if (global)
                lua_pop(L, 1);
            else
                lua_setglobal(L, table.c_str());
        }
        state.PauseTiming();
        g_lua.terminate();
        state.ResumeTiming();
    }
    state.counters["names"] = double(countNames(tables));
    state.SetItemsProcessed(int64_t(state.iterations() * countNames(tables)));
}
BENCHMARK(BM_RawRegisterTablesOfTheSameSizes)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
