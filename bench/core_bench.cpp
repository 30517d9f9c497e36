// The core text helpers beside the plain standard library doing the same job.

#include <charconv>
#include <chrono>
#include <cmath>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/app/stats.h"
#include "core/base/color.h"
#include "core/stdext/cast.h"
#include "core/stdext/string.h"

namespace {

std::string makeList(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "item";
        text += std::to_string(i);
        text += i % 7 == 0 ? ",," : ",";
    }
    return text;
}

void BM_Split(benchmark::State& state)
{
    const std::string text = makeList(int(state.range(0)));
    for (auto _ : state) {
        auto pieces = stdext::split(text, ",");
        benchmark::DoNotOptimize(pieces);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Split)->Arg(16)->Arg(1024);

// Reference: std::views::split, dropping the empty pieces as stdext::split does.
void BM_Split_StdRanges(benchmark::State& state)
{
    const std::string text = makeList(int(state.range(0)));
    for (auto _ : state) {
        std::vector<std::string> pieces;
        for (const auto piece : text | std::views::split(',')) {
            if (!piece.empty())
                pieces.emplace_back(piece.begin(), piece.end());
        }
        benchmark::DoNotOptimize(pieces);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Split_StdRanges)->Arg(16)->Arg(1024);

const std::vector<std::string> kNumberTexts = {"12", "1.5", "-3", "250", "0.49", "-2.5", "1024", "7.75"};
const std::vector<std::string> kStyleTexts = {"12px", "1.5", "-3px", "250px", "0.49", "-2.5em", "1024", "7.75px"};

void BM_ToNumber(benchmark::State& state)
{
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& text : kStyleTexts)
            sum += stdext::to_number(text);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kStyleTexts.size()));
}
BENCHMARK(BM_ToNumber);

// Reference: std::from_chars of a plain number, rounded half away from zero.
void BM_ToNumber_StdFromChars(benchmark::State& state)
{
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& text : kNumberTexts) {
            double value = 0;
            std::from_chars(text.data(), text.data() + text.size(), value);
            sum += std::llround(value);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kNumberTexts.size()));
}
BENCHMARK(BM_ToNumber_StdFromChars);

const std::vector<std::string> kColorTexts = {
    "#ff0000",         "#abc",
    "#11223344",       "red",
    "darkGreen",       "SteelBlue",
    "transparent",     "rgb(12, 34, 56)",
    "rgba(1,2,3,0.5)", "hsl(120, 100%, 50%)",
};

void BM_ColorRead(benchmark::State& state)
{
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const auto& text : kColorTexts) {
            Color color;
            stdext::cast(text, color);
            sum += color.rgba();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kColorTexts.size()));
}
BENCHMARK(BM_ColorRead);

// Reference: the stream work alone, one word extracted from each text, so the
// ratio shows what the colour reader adds over the stream it reads from.
void BM_ColorRead_StreamWordOnly(benchmark::State& state)
{
    for (auto _ : state) {
        size_t sum = 0;
        for (const auto& text : kColorTexts) {
            std::istringstream in(text);
            std::string word;
            in >> word;
            sum += word.size();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kColorTexts.size()));
}
BENCHMARK(BM_ColorRead_StreamWordOnly);

// Type 0 is timed by nothing else, so the one section summed here stays alone.
void BM_AutoStat(benchmark::State& state)
{
    g_stats.resume();
    g_stats.clear(0);
    for (auto _ : state) {
        AutoStat stat(0, "bench");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AutoStat);

// Reference: the two clock reads a timed section cannot do without.
void BM_AutoStat_SteadyClockPair(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::ClobberMemory();
        auto elapsed = std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(elapsed);
    }
}
BENCHMARK(BM_AutoStat_SteadyClockPair);

// While paused a section must neither allocate nor read the clock.
void BM_AutoStat_Paused(benchmark::State& state)
{
    g_stats.pause();
    for (auto _ : state) {
        AutoStat stat(0, "bench");
        benchmark::ClobberMemory();
    }
    g_stats.resume();
}
BENCHMARK(BM_AutoStat_Paused);

} // namespace

BENCHMARK_MAIN();
