// Posting and polling empty tasks through the dispatcher beside asio's
// io_context doing the same.

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <benchmark/benchmark.h>

#include "core/app/event_dispatcher.h"
#include "core/app/stats.h"

namespace {

// Each iteration queues a batch of counter increments and drains it on the same thread, through
// the dispatcher with statistics paused, with them running, and through asio. The queue object
// outlives the loop, so building it is not timed. The statistics switch is shared state that the
// first benchmark changes and must restore for the second.
void BM_DispatcherPostPoll(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    EventDispatcher dispatcher({.pollStatType = 2, .runImmediatelyOnMainThread = false, .bufferCount = 4});
    g_stats.pause();
    int ran = 0;
    for (auto _ : state) {
        for (int i = 0; i < tasks; ++i)
            dispatcher.addEvent([&ran] { ++ran; });
        dispatcher.poll();
    }
    // The timed benchmark does not resume statistics itself, so leaving them paused here would
    // make it measure the untimed path.
    g_stats.resume();
    benchmark::DoNotOptimize(ran);
    // Counts tasks, not batches: 50 iterations of 1000 tasks report 50,000 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * tasks);
}
BENCHMARK(BM_DispatcherPostPoll)->Arg(1000);

// The same with statistics on: every event is timed.
void BM_DispatcherPostPoll_Timed(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    EventDispatcher dispatcher({.pollStatType = 2, .runImmediatelyOnMainThread = false, .bufferCount = 4});
    int ran = 0;
    for (auto _ : state) {
        for (int i = 0; i < tasks; ++i)
            dispatcher.addEvent([&ran] { ++ran; });
        dispatcher.poll();
    }
    // Clearing after the loop keeps its cost out of the measured time.
    g_stats.clear(2);
    g_stats.clear(3);
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(int64_t(state.iterations()) * tasks);
}
BENCHMARK(BM_DispatcherPostPoll_Timed)->Arg(1000);

// Reference: asio::post to an io_context, then poll it.
void BM_AsioPostPoll(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    asio::io_context context;
    int ran = 0;
    for (auto _ : state) {
        for (int i = 0; i < tasks; ++i)
            asio::post(context, [&ran] { ++ran; });
        context.poll();
        // Running out of work stops the context, and without a restart the next poll would return
        // without running any handler.
        context.restart();
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(int64_t(state.iterations()) * tasks);
}
BENCHMARK(BM_AsioPostPoll)->Arg(1000);

} // namespace
