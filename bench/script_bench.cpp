// The scripting engine's hot paths beside the plain Lua C API doing the same
// work in the same run: a bound method called from Lua beside a hand-written
// lua_CFunction, and an event raised on an object beside one lua_pcall.

#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "core/app/stats.h"
#include "script/lua_interface.h"

class BenchCounter : public LuaObject
{
public:
    int add(int value) { return m_total += value; }

private:
    int m_total = 0;
};

namespace {

constexpr int kCallsPerIteration = 1000;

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

// The engine with BenchCounter bound, and a counter in the global "counter".
class ScriptBenchEngine
{
public:
    ScriptBenchEngine()
    {
        g_lua.init();
        g_lua.registerClass<BenchCounter>();
        g_lua.bindClassMemberFunction<BenchCounter>("add", &BenchCounter::add);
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
        for (auto _ : state) {
            g_lua.getRef(functionRef);
            if (lua_pcall(g_lua.getLuaState(), 0, 0, 0) != 0) {
                state.SkipWithError(g_lua.popString().c_str());
                break;
            }
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kCallsPerIteration);
    }

private:
    std::shared_ptr<BenchCounter> m_counter;
};

const std::string kLoopOf = "function() local f, o = %s, counter for i = 1, 1000 do f(o, i) end end";

std::string loopCalling(const std::string& function)
{
    std::string code = kLoopOf;
    code.replace(code.find("%s"), 2, function);
    return code;
}

// A bound method, fetched once and called 1000 times.
void BM_BoundMethodCall(benchmark::State& state)
{
    ScriptBenchEngine engine;
    g_stats.pause();
    ScriptBenchEngine::runLoop(state, ScriptBenchEngine::compile(loopCalling("BenchCounter.add")));
    g_stats.resume();
}
BENCHMARK(BM_BoundMethodCall);

// Reference: the hand-written lua_CFunction, the same way.
void BM_RawCFunctionCall(benchmark::State& state)
{
    ScriptBenchEngine engine;
    ScriptBenchEngine::runLoop(state, ScriptBenchEngine::compile(loopCalling("rawAdd")));
}
BENCHMARK(BM_RawCFunctionCall);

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
BENCHMARK(BM_BoundMethodCallThroughObject);

// Reference: the same lookup on a userdata whose metatable indexes a plain
// table of raw functions.
void BM_RawMethodCallThroughMetatable(benchmark::State& state)
{
    ScriptBenchEngine engine;
    lua_State* L = g_lua.getLuaState();
    new (lua_newuserdata(L, sizeof(std::shared_ptr<LuaObject>))) std::shared_ptr<LuaObject>(engine.counter());
    lua_newtable(L);
    lua_newtable(L);
    lua_pushcfunction(L, &rawAdd);
    lua_setfield(L, -2, "add");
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
BENCHMARK(BM_RawMethodCallThroughMetatable);

// An event raised on an object whose handler is a table of one function.
void BM_ObjectEventWithHandlerTable(benchmark::State& state)
{
    ScriptBenchEngine engine;
    g_lua.runBuffer("counter.onTick = { function(self, i) end }", "bench");
    g_stats.pause();
    const std::shared_ptr<BenchCounter>& counter = engine.counter();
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

} // namespace

BENCHMARK_MAIN();
