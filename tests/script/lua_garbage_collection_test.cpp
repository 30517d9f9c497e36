// The garbage collection's Lua steps on the real Lua state: a request frees
// the state's garbage in small steps, and once its cycles are done no step
// runs until the next request.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "core/app/garbage_collection.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "script/lua_test_support.h"

namespace {

class LuaGarbageCollectionTest : public testsupport::LuaTest
{
protected:
    void advance(int64_t millis)
    {
        m_time.advanceMillis(millis);
        g_clock.update();
    }

    // Polls every step spacing, count times.
    void pollSteps(int count)
    {
        for (int i = 0; i < count; ++i) {
            advance(GarbageCollection::kLuaStepSpacing);
            GarbageCollection::poll();
        }
    }

    // The state's memory in bytes, read without allocating.
    static int64_t luaBytes()
    {
        lua_State* L = g_lua.getLuaState();
        return int64_t(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
    }

    // Far beyond any time the collector's timers have seen.
    stdext::ManualTimeSource m_time{int64_t(1) << 50};
    stdext::ScopedTimeSource m_scope{m_time};
};

} // namespace

TEST_F(LuaGarbageCollectionTest, RequestFreesTheGarbageThenStepsStop)
{
    g_clock.update();
    // The first poll finishes whatever request is due (the periodic one, after
    // the jump of the clock), so the test starts with none pending.
    pollSteps(2000);

    run("local t = {} for i = 1, 20000 do t[i] = {i} end");
    const int64_t withGarbage = luaBytes();
    GarbageCollection::lua();
    pollSteps(2000);
    const int64_t collected = luaBytes();
    EXPECT_LT(collected, withGarbage / 2) << "two full cycles free the tables";

    // No step runs until the next request: the state does not change.
    run("local t = {} for i = 1, 20000 do t[i] = {i} end");
    const int64_t moreGarbage = luaBytes();
    pollSteps(2000);
    EXPECT_EQ(luaBytes(), moreGarbage);
}
