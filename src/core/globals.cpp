// The process-wide objects, in the order they must be built: everything that
// logs or measures first, then the dispatchers, then the thread pool (whose
// last tasks, run while it is destroyed, may still post and log), then the
// application. Destruction runs the other way round.

#include "core/app/application.h"
#include "core/settings/config_manager.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/platform.h"
#include "core/app/stats.h"
#include "ui/ui_manager.h"

Stats g_stats;
Logger g_logger;
Platform g_platform;
ConfigManager g_configs;
// Widgets report to g_stats until the last of them is gone.
UIManager g_ui;

// The main thread takes its id before any worker exists, so it holds 0.
std::atomic<stdext::ThreadId> g_mainThreadId{stdext::getThreadId()};

EventDispatcher g_dispatcher({.pollStatType = 1});
EventDispatcher g_textDispatcher({.pollStatType = 2});
EventDispatcher g_mainDispatcher({.pollStatType = 2, .runImmediatelyOnMainThread = true});

std::atomic<stdext::ThreadId> g_eventThreadId{stdext::kNoThreadId};
std::atomic<stdext::ThreadId> g_luaThreadId{stdext::kNoThreadId};

std::unique_ptr<ThreadPool> g_asyncDispatcher = std::make_unique<ThreadPool>(getThreadCount());

GraphicalApplication g_app;
