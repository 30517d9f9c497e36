// The soak figure of watching: the client started on a copy of the bundled
// work directory watches the bundled record twenty times in a row, at the
// player's top speed, as the welcome screen's button starts it each time the
// screen is back, and notes its resident memory after each session's end.
// The counters are the resident memory after the first and the last watch
// and the growth per watch between them. Beside it, the same client left on
// its welcome screen, noted as often over about the same time: what resident
// memory does without any session. Needs an X display; without one it
// measures nothing.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "child_process.h"
#include "scripted_work_directory.h"
#include "x_display.h"

namespace {

using benchsupport::Child;

constexpr int kWatches = 20;
constexpr const char* kNoteLine = "soak: resident kB ";
constexpr const char* kDoneLine = "soak: done";

// Notes the resident memory, then ends the client once the last note is
// written. Watching: a note after each session's end (the collection that
// the client runs in steps after it done at once, so that garbage the next
// steps would free does not count), and the next watch a moment later.
// Idling: a note as often, with no session.
constexpr const char* kSoakScript = R"lua(
local function residentKb()
  local file = io.open("/proc/self/status", "r")
  local text = file:read("*a")
  file:close()
  return tonumber(text:match("VmRSS:%s*(%d+)"))
end
local notes = 0
local function note()
  collectgarbage("collect")
  notes = notes + 1
  g_logger.info("soak: resident kB " .. residentKb())
  if notes == SOAK_NOTES then
    g_logger.info("soak: done")
    g_app.exit()
  end
end
local wasActive = false
local sinceEnd = 0
g_dispatcher.cycleEvent(function()
  if not SOAK_WATCH then
    sinceEnd = sinceEnd + 1
    if sinceEnd == 8 then
      sinceEnd = 0
      note()
    end
    return
  end
  if g_game.isOnline() or g_game.isLogging() then
    g_game.setReplaySpeed(64)
  end
  if Session.isActive() then
    wasActive = true
    return
  end
  if wasActive then
    wasActive = false
    sinceEnd = 0
    note()
  end
  sinceEnd = sinceEnd + 1
  if sinceEnd == 3 then
    Watch.start()
  end
end, 100)
)lua";

// The resident memory in kB at each note, or none when the client stopped
// before its last note.
std::optional<std::vector<double>> runSoak(bool watch)
{
    const benchsupport::ScriptedWorkDirectory dir("watch-soak", "SOAK_NOTES = " + std::to_string(kWatches) +
                                                                    "\nSOAK_WATCH = " + (watch ? "true" : "false") +
                                                                    "\n" + kSoakScript);
    Child client({CORVANTH_CLIENT}, dir.path().c_str());
    if (!client.started())
        return std::nullopt;
    std::vector<double> resident;
    while (resident.size() < size_t(kWatches)) {
        const auto rest = client.waitForLine(kNoteLine);
        if (!rest)
            return std::nullopt;
        resident.push_back(std::stod(*rest));
    }
    if (!client.waitForLine(kDoneLine))
        return std::nullopt;
    return resident;
}

void reportSoak(benchmark::State& state, bool watch)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto resident = runSoak(watch);
        if (!resident) {
            state.SkipWithError("the client stopped before its last note");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["RSS after 1 (MB)"] = resident->front() / 1024.0;
        state.counters["RSS after 20 (MB)"] = resident->back() / 1024.0;
        state.counters["growth per note (kB)"] = (resident->back() - resident->front()) / double(kWatches - 1);
    }
}

void BM_TwentyWatchesInOneClient(benchmark::State& state)
{
    reportSoak(state, true);
}
BENCHMARK(BM_TwentyWatchesInOneClient)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReferenceClientOnItsWelcomeScreen(benchmark::State& state)
{
    reportSoak(state, false);
}
BENCHMARK(BM_ReferenceClientOnItsWelcomeScreen)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runDisplayBenchmarks("watch_soak_bench", argc, argv);
}
