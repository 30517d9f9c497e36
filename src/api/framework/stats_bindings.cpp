// g_stats: the performance statistics.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "core/app/stats.h"

namespace api {

// Makes the global Stats object reachable from scripts as g_stats. The table is registered first
// and then filled. The script names are separate strings, so renaming a member leaves its script
// name as it was until the string is edited too.
void bindStats()
{
    const std::string table = "g_stats";
    // The receiver for the names below; being a global, it outlives this call.
    Stats* stats = &g_stats;
    registerSingleton(table);
    bindSingleton(table, "types", &Stats::types, stats);
    bindSingleton(table, "get", &Stats::get, stats);
    bindSingleton(table, "clear", &Stats::clear, stats);
    bindSingleton(table, "clearAll", &Stats::clearAll, stats);
    bindSingleton(table, "pause", &Stats::pause, stats);
    bindSingleton(table, "resume", &Stats::resume, stats);
    bindSingleton(table, "getSlow", &Stats::getSlow, stats);
    bindSingleton(table, "clearSlow", &Stats::clearSlow, stats);
    bindSingleton(table, "getSleepTime", &Stats::getSleepTime, stats);
    bindSingleton(table, "resetSleepTime", &Stats::resetSleepTime, stats);
    bindSingleton(table, "getWidgetsInfo", &Stats::getWidgetsInfo, stats);
}

} // namespace api
