// Start-up to the first frame the user sees: the client started on the
// bundled work directory reports when its first frame is shown, and the run
// takes that figure. Beside it, the same platform work without the client:
// a process that opens the display and makes an OpenGL context (glxinfo).
// Needs an X display; without one it measures nothing.

#include <chrono>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "child_process.h"
#include "x_display.h"

namespace {

using benchsupport::Child;

constexpr const char* kFirstFrameLine = "First frame shown ";
constexpr int kRuns = 5;

void BM_ClientStartToFirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        Child client({CORVANTH_CLIENT}, CORVANTH_DATA_DIR);
        const auto rest = client.started() ? client.waitForLine(kFirstFrameLine) : std::nullopt;
        if (!rest) {
            state.SkipWithError("the client showed no first frame");
            return;
        }
        // The client's own figure: milliseconds from its start.
        state.SetIterationTime(std::stod(*rest) / 1000.0);
    }
}
BENCHMARK(BM_ClientStartToFirstFrame)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

void BM_ReferenceGlContextProcess(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Child glxinfo({"/usr/bin/glxinfo", "-B"}, nullptr);
        if (!glxinfo.started() || !glxinfo.finish()) {
            state.SkipWithError("glxinfo did not run");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_ReferenceGlContextProcess)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runDisplayBenchmarks("startup_bench", argc, argv);
}
