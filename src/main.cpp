// The program's entry: logs the start, reads the command line, finds the work
// directory, answers the help option, starts every subsystem in order, runs
// the loops and shuts everything down again.

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client_layers.h"
#include "core/app/application.h"
#include "core/app/logger.h"
#include "core/app/platform.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/string.h"
#include "game/client.h"
#include "game/session/game_config.h"
#include "script/app_script_layer.h"

namespace {

constexpr std::string_view kUsage =
    " [options]\n"
    "\n"
    "General options:\n"
    "  --help, -h, /?              Show this help message and exit\n"
    "  --user-dir=<path>           Use <path> for configs/profiles instead of the default user dir\n"
    "  --encrypt <password>        Encrypt assets (requires ENABLE_ENCRYPTION == 1 && ENABLE_ENCRYPTION_BUILDER == 1 "
    "build)\n"
    "\n"
    "DAT debugging:\n"
    "  --dump-dat-to-json=<path|ver> Dump the specified Aldmoor DAT file or version as JSON (requires FRAMEWORK_EDITOR "
    "build)\n"
    "    --dump-dat-output=<path>    Write JSON to file instead of stdout\n"
    "    --dump-dat-compact          Emit compact (single-line) JSON\n";

constexpr std::string_view kUserDirPrefix = "--user-dir=";
// Allocations from this size on get pages of their own.
constexpr size_t kMappedAllocationBytes = 256 * 1024;
// Freed memory at the top of the heap stays up to this size before it goes
// back to the system.
constexpr size_t kKeptHeapTopBytes = 16 * 1024 * 1024;

bool isHelpOption(std::string_view argument)
{
    return argument == "--help" || argument == "-h" || argument == "/?";
}

// Only the first "--user-dir=" counts; an empty path leaves the default.
void parseUserDir(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        if (!arg.starts_with(kUserDirPrefix))
            continue;
        if (arg.size() > kUserDirPrefix.size())
            g_resources.setUserDirOverride(arg.substr(kUserDirPrefix.size()));
        return;
    }
}

// Large buffers (a sprite sheet and its decoder's window, images) get pages of
// their own, which go back to the system when freed. Left to itself, glibc
// raises this threshold at the first such free, and from then on each
// worker thread's arena keeps a sheet's worth of freed memory for good: the
// resident memory grew with every session until each worker had one.
// Fixing that threshold also fixes the trim threshold at glibc's 128 KiB,
// which the software renderer crosses every frame: it takes its scene in
// blocks of 64 KiB (some fifty for a window drawn in full) and frees them
// when the frame is drawn, and each free gave pages back that the next
// frame faulted in again (a fifth of a core at 60 full frames a second).
// The heap keeps a few full frames' worth.
void tuneHeap()
{
    mallopt(M_MMAP_THRESHOLD, int(kMappedAllocationBytes));
    mallopt(M_TRIM_THRESHOLD, int(kKeptHeapTopBytes));
}

void logStart()
{
    std::string now = stdext::date_time_string("%b %d %Y %H:%M:%S");
    g_logger.info("Application started at {}", now.empty() ? "unknown" : now);
}

} // namespace

int main(int argc, char* argv[])
{
    tuneHeap();
    std::vector<std::string> args(argv, argv + argc);
    logStart();
    g_platform.init(args);
    g_resources.init(args.empty() ? nullptr : args.front().c_str());
    parseUserDir(args);
    // A newer copy of the program was started in this one's place.
    if (g_resources.launchCorrect(args))
        return 0;

    if (!g_resources.discoverWorkDir("init.lua"))
        g_logger.fatal("Unable to find work directory, the application cannot be initialized.");

    for (const std::string& arg : args) {
        if (isHelpOption(arg)) {
            std::printf("Usage: %s%.*s", args.front().c_str(), int(kUsage.size()), kUsage.data());
            return 0;
        }
    }

    registerClientLayers();
    // The client is a static object: the application's reference must not
    // delete it, and this one outlives the application's use of it.
    const std::shared_ptr<ApplicationDrawEvents> drawEvents(&g_client, [](ApplicationDrawEvents*) {});
    // Read before any configuration file: the built-in sprite size.
    g_app.init(args, std::make_unique<GraphicalApplicationContext>(g_gameConfig.getSpriteSize(), drawEvents));
    g_client.init(args);
    if (!g_appScriptLayer.runScript("init.lua"))
        g_logger.fatal("Unable to run script init.lua!");
    g_app.run();
    g_app.deinit();
    g_client.terminate();
    g_app.terminate();
    return 0;
}
