#pragma once

// The script engine the widget benchmarks run under, as the client's logic
// thread does: widgets raise their events through it, and its widget and
// layout classes are bound.

#include <benchmark/benchmark.h>

#include "api/bindings.h"
#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/stdext/thread.h"
#include "script/lua_interface.h"

class UIBenchEngine
{
public:
    UIBenchEngine()
    {
        g_luaThreadId = stdext::getThreadId();
        g_lua.init();
        api::bindUIWidget();
        api::bindUILayout();
        api::bindUIBoxLayouts();
        api::bindUIGridLayout();
        api::bindUIAnchorLayout();
    }
    ~UIBenchEngine()
    {
        g_dispatcher.poll();
        g_lua.terminate();
        g_luaThreadId = stdext::kNoThreadId;
    }
    UIBenchEngine(const UIBenchEngine&) = delete;
    UIBenchEngine& operator=(const UIBenchEngine&) = delete;
};

// Builds a screen once an iteration, its deferred work included, and takes
// it down outside the timing. build answers the screen's top widget, which
// must have `children` children; takeDown gets it back.
template<typename Build, typename TakeDown>
void measureScreenBuilds(benchmark::State& state, int children, Build build, TakeDown takeDown)
{
    for (auto _ : state) {
        const auto screen = build();
        if (!screen || screen->getChildCount() != children) {
            state.SkipWithError("the screen did not build");
            break;
        }
        g_dispatcher.poll();
        state.PauseTiming();
        takeDown(screen);
        g_dispatcher.poll();
        state.ResumeTiming();
    }
}
