// What the client costs while it runs: CPU time per wall second of the whole
// client process (its threads and the software renderer's) over ten seconds
// on the welcome screen, doing nothing (with its sparks, and without them: a
// screen that seldom moves), and while it watches the bundled record, with
// the bundled settings. Beside each, a GLX program that maps a window of the
// client's size, clears and swaps at the frame rate the client drew: what the
// frames alone cost on this machine. The share of the software renderer's
// worker threads is reported apart, as are the process's minor page faults
// a second (memory given back and taken again), and watching also reports
// the peak resident memory (VmHWM). Needs an X display; without one it
// measures nothing.

#include <csignal>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include "child_process.h"
#include "scripted_work_directory.h"
#include "x_display.h"

namespace {

using benchsupport::Child;

// Marks a second apart: the measurement starts at the first mark after
// kSettleMarks and lasts kMeasuredMarks marks.
constexpr int kSettleMarks = 3;
constexpr int kMeasuredMarks = 10;
constexpr int kWindowWidth = 600;
constexpr int kWindowHeight = 480;
constexpr const char* kMarkLine = "cost: mark ";

// Logs a mark once a second with the frame rate and whether a session runs;
// watching starts a session again whenever the last one has ended.
constexpr const char* kMarkScript = R"lua(
g_dispatcher.cycleEvent(function()
  local active = Session.isActive()
  if COST_WATCH and not active and not g_game.isOnline() and not g_game.isLogging() then
    Watch.start()
  end
  g_logger.info("cost: mark " .. g_app.getFps() .. " " .. (active and 1 or 0))
end, 1000)
)lua";

// The fields of a stat file of /proc from the third (the state) on: the
// command name before them may hold blanks. Field n is at index n - 3.
std::vector<std::string> statFieldsOf(const std::filesystem::path& statFile)
{
    std::ifstream file(statFile);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

double statField(const std::vector<std::string>& fields, size_t number)
{
    return number - 3 < fields.size() ? std::stod(fields[number - 3]) : 0;
}

// User and system CPU time in seconds (fields 14 and 15) from a stat file:
// of the whole process (its threads, ended ones included) or of one thread.
double cpuSecondsOf(const std::filesystem::path& statFile)
{
    const auto fields = statFieldsOf(statFile);
    return (statField(fields, 14) + statField(fields, 15)) / double(sysconf(_SC_CLK_TCK));
}

double processCpuSeconds(pid_t pid)
{
    return cpuSecondsOf("/proc/" + std::to_string(pid) + "/stat");
}

// The minor page faults of the whole process so far (field 10): pages the
// allocator gave back and took again show here.
double processMinorFaults(pid_t pid)
{
    return statField(statFieldsOf("/proc/" + std::to_string(pid) + "/stat"), 10);
}

// The CPU time of the software renderer's worker threads (named
// "llvmpipe-<n>"), which draw the frames the process asks for.
double rendererCpuSeconds(pid_t pid)
{
    double seconds = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("llvmpipe", 0) == 0)
            seconds += cpuSecondsOf(task.path() / "stat");
    }
    return seconds;
}

// A field of /proc/<pid>/status in kB.
double statusKb(pid_t pid, const std::string& name)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(file, line))
        if (line.rfind(name + ":", 0) == 0)
            return std::stod(line.substr(name.size() + 1));
    return 0;
}

struct Cost
{
    double cores = 0;
    double rendererCores = 0;
    double minorFaultsPerSecond = 0;
    double fps = 0;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU per wall second of the client from its first mark after settling
// (for watching: the first one with a session running) over the measured
// marks, and the mean frame rate they report.
std::optional<Cost> measureClient(Child& client, bool watch)
{
    int settled = 0;
    while (settled < kSettleMarks) {
        const auto mark = client.waitForLine(kMarkLine);
        if (!mark)
            return std::nullopt;
        if (!watch || mark->back() == '1')
            ++settled;
    }
    const double cpuStart = processCpuSeconds(client.pid());
    const double rendererStart = rendererCpuSeconds(client.pid());
    const double faultsStart = processMinorFaults(client.pid());
    const auto wallStart = std::chrono::steady_clock::now();
    Cost cost;
    for (int i = 0; i < kMeasuredMarks; ++i) {
        const auto mark = client.waitForLine(kMarkLine);
        if (!mark)
            return std::nullopt;
        cost.fps += std::stod(*mark) / kMeasuredMarks;
    }
    const double wall = secondsSince(wallStart);
    cost.cores = (processCpuSeconds(client.pid()) - cpuStart) / wall;
    cost.rendererCores = (rendererCpuSeconds(client.pid()) - rendererStart) / wall;
    cost.minorFaultsPerSecond = (processMinorFaults(client.pid()) - faultsStart) / wall;
    return cost;
}

// The reference's process: a window of the client's size, cleared and
// swapped at the rate on an absolute schedule, until it is stopped.
[[noreturn]] void clearAndSwapForever(double fps)
{
    Display* display = XOpenDisplay(nullptr);
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    XVisualInfo* visual = display ? glXChooseVisual(display, DefaultScreen(display), attributes) : nullptr;
    if (!visual)
        _exit(1);
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes windowAttributes{};
    windowAttributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    const Window window = XCreateWindow(display, root, 0, 0, kWindowWidth, kWindowHeight, 0, visual->depth, InputOutput,
                                        visual->visual, CWColormap, &windowAttributes);
    XMapWindow(display, window);
    GLXContext context = glXCreateContext(display, visual, nullptr, True);
    if (!context || !glXMakeCurrent(display, window, context))
        _exit(1);
    const long slot = fps > 0 ? long(1e9 / fps) : 0;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int frame = 0;; ++frame) {
        glClearColor(0.f, 0.f, float(frame % 2), 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glXSwapBuffers(display, window);
        next.tv_nsec += slot;
        next.tv_sec += next.tv_nsec / 1000000000;
        next.tv_nsec %= 1000000000;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}

// CPU per wall second of the reference at the rate, over as many seconds as
// the client was measured, after a second to open its window.
double measureReference(double fps)
{
    const pid_t pid = fork();
    if (pid == 0)
        clearAndSwapForever(fps);
    if (pid < 0)
        return 0;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpuStart = processCpuSeconds(pid);
    const auto wallStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kMeasuredMarks));
    const double cores = (processCpuSeconds(pid) - cpuStart) / secondsSince(wallStart);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return cores;
}

// Takes the sparks off the welcome screen: what stays moves only when the
// graph, the countdown or the text cursor change. The effect is stopped
// first: a destroyed widget's endless effect would run on unseen.
constexpr const char* kStillScript = R"lua(
local sparkles = g_ui.getRootWidget():getChildById("sparkles")
if sparkles then
  sparkles:clearEffects()
  sparkles:destroy()
end
)lua";

void measureRunningCost(benchmark::State& state, bool watch, const std::string& extraScript = {})
{
    for (auto _ : state) {
        const benchsupport::ScriptedWorkDirectory dir("running-cost", std::string("COST_WATCH = ") +
                                                                          (watch ? "true" : "false") + "\n" +
                                                                          kMarkScript + extraScript);
        std::optional<Cost> cost;
        {
            Child client({CORVANTH_CLIENT}, dir.path().c_str());
            cost = client.started() ? measureClient(client, watch) : std::nullopt;
            if (cost && watch)
                state.counters["VmHWM (MB)"] = statusKb(client.pid(), "VmHWM") / 1024.0;
            // A terminate signal only ends a running session, and the
            // reference must not share the machine with the client.
            if (client.started())
                kill(client.pid(), SIGKILL);
        }
        if (!cost) {
            state.SkipWithError("the client stopped before its last mark");
            return;
        }
        const double reference = measureReference(cost->fps);
        state.SetIterationTime(kMeasuredMarks);
        state.counters["client cores"] = cost->cores;
        state.counters["frames/s"] = cost->fps;
        state.counters["GLX cores"] = reference;
        state.counters["beyond GLX (cores)"] = cost->cores - reference;
        state.counters["renderer threads (cores)"] = cost->rendererCores;
        state.counters["beyond renderer (cores)"] = cost->cores - cost->rendererCores;
        state.counters["minor faults/s"] = cost->minorFaultsPerSecond;
    }
}

void BM_ClientIdleOnItsWelcomeScreen(benchmark::State& state)
{
    measureRunningCost(state, false);
}
BENCHMARK(BM_ClientIdleOnItsWelcomeScreen)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kSecond);

void BM_ClientIdleOnItsWelcomeScreenWithoutTheSparks(benchmark::State& state)
{
    measureRunningCost(state, false, kStillScript);
}
BENCHMARK(BM_ClientIdleOnItsWelcomeScreenWithoutTheSparks)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kSecond);

void BM_ClientWatchingTheBundledRecord(benchmark::State& state)
{
    measureRunningCost(state, true);
}
BENCHMARK(BM_ClientWatchingTheBundledRecord)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    return runDisplayBenchmarks("running_cost_bench", argc, argv);
}
