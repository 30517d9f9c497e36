// Start-up to the first frame the user sees, measured from outside: from
// just before the spawn to the moment this process reads the child's line
// that it has presented its first frame. The client runs on the bundled work
// directory and logs "First frame shown" after the swap of its first
// interface frame. The reference is first_frame_reference (in bench/): a
// minimal GLX program that maps a window of the client's size, waits for the
// map, clears, swaps once and prints its line. The same program with
// "--draw" is the second reference: before its swap it draws one textured,
// blended quad into a frame buffer and that frame buffer onto the window, the
// least drawing the client's first frame does (on a renderer that compiles
// shaders at their first draw, that compile is in it). The three run in turns
// in one benchmark run; the figures are the medians of the runs, and the
// ratios are client / reference. Needs an X display; without one it measures
// nothing.

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "child_process.h"
#include "x_display.h"

namespace {

using benchsupport::Child;

constexpr const char* kClientLine = "First frame shown ";
constexpr const char* kReferenceLine = "First frame presented";
constexpr int kRuns = 9;

// Seconds from just before the spawn to the line, or nothing when the
// program ended without it.
std::optional<double> secondsToLine(std::vector<std::string> args, const char* workDir, const char* line)
{
    const auto start = std::chrono::steady_clock::now();
    Child child(std::move(args), workDir);
    if (!child.started() || !child.waitForLine(line))
        return std::nullopt;
    const auto end = std::chrono::steady_clock::now();
    // The client takes a terminate signal as a close; a kill ends it at once.
    kill(child.pid(), SIGKILL);
    return std::chrono::duration<double>(end - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_FirstFrameFromSpawn(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<double> client;
        std::vector<double> reference;
        std::vector<double> drawing;
        // One round first, unmeasured: the programs' files come into the cache.
        for (int run = -1; run < kRuns; ++run) {
            const auto ours = secondsToLine({CORVANTH_CLIENT}, CORVANTH_DATA_DIR, kClientLine);
            const auto theirs = secondsToLine({CORVANTH_FIRST_FRAME_REFERENCE}, nullptr, kReferenceLine);
            const auto drawn = secondsToLine({CORVANTH_FIRST_FRAME_REFERENCE, "--draw"}, nullptr, kReferenceLine);
            if (!ours || !theirs || !drawn) {
                state.SkipWithError(!ours     ? "the client showed no first frame"
                                    : !theirs ? "the reference showed no frame"
                                              : "the drawing reference showed no frame");
                return;
            }
            if (run >= 0) {
                client.push_back(*ours);
                reference.push_back(*theirs);
                drawing.push_back(*drawn);
            }
        }
        const double clientSeconds = median(client);
        const double referenceSeconds = median(reference);
        const double drawingSeconds = median(drawing);
        state.SetIterationTime(clientSeconds);
        state.counters["client (ms)"] = clientSeconds * 1000;
        state.counters["reference (ms)"] = referenceSeconds * 1000;
        state.counters["client / reference"] = clientSeconds / referenceSeconds;
        state.counters["drawing reference (ms)"] = drawingSeconds * 1000;
        state.counters["client / drawing reference"] = clientSeconds / drawingSeconds;
    }
}
BENCHMARK(BM_FirstFrameFromSpawn)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runDisplayBenchmarks("startup_bench", argc, argv);
}
