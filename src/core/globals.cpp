// The core's process-wide objects, in the order they must be built:
// everything that logs or measures first, then the file layer and settings,
// then the dispatchers, then the thread pool (whose last tasks, run while it is
// destroyed, may still post and log), then the application. Destruction runs
// the other way round. The seams through which the layers above serve the
// core are plain pointers, set while those layers exist.

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/platform.h"
#include "core/app/seams/fatal_error_display.h"
#include "core/app/seams/script_context.h"
#include "core/app/seams/texture_cache.h"
#include "core/app/seams/thing_type_textures.h"
#include "core/app/seams/widget_census.h"
#include "core/app/seams/window_title.h"
#include "core/app/stats.h"
#include "core/base/clock.h"
#include "core/crypto/crypt.h"
#include "core/resources/download_store.h"
#include "core/resources/resource_manager.h"
#include "core/settings/config_manager.h"

constinit ScriptContext* g_scriptContext = nullptr;
constinit FatalErrorDisplay* g_fatalErrorDisplay = nullptr;
constinit WindowTitle* g_windowTitle = nullptr;
constinit WidgetCensus* g_widgetCensus = nullptr;
constinit DownloadStore* g_downloadStore = nullptr;
constinit TextureCache* g_textureCache = nullptr;
constinit ThingTypeTextures* g_thingTypeTextures = nullptr;

Stats g_stats;
Logger g_logger;
Clock g_clock;
Platform g_platform;
ResourceManager g_resources;
Crypt g_crypt;
ConfigManager g_configs;

// The main thread takes its id before any worker exists, so it holds 0.
std::atomic<stdext::ThreadId> g_mainThreadId{stdext::getThreadId()};

EventDispatcher g_dispatcher({.pollStatType = StatType::kPolling});
EventDispatcher g_textDispatcher({.pollStatType = StatType::kDrawing});
EventDispatcher g_mainDispatcher({.pollStatType = StatType::kDrawing, .runImmediatelyOnMainThread = true});

std::atomic<stdext::ThreadId> g_eventThreadId{stdext::kNoThreadId};
std::atomic<stdext::ThreadId> g_luaThreadId{stdext::kNoThreadId};

std::unique_ptr<ThreadPool> g_asyncDispatcher = std::make_unique<ThreadPool>(getThreadCount());

GraphicalApplication g_app;
