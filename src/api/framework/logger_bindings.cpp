// g_logger: the log channel.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "api/framework/script_paths.h"
#include "api/held_callback.h"
#include "core/app/logger.h"

namespace api {

namespace {

using LogText = void (Logger::*)(std::string_view);

// The log file is a file the scripts write: it must stay in the write (or
// work) directory.
void setLogFile(std::string_view file)
{
    // The path that writablePath returns is the one passed on below, not the script's own text, so
    // the check and the use concern the same file. An empty result means refusal, and the logger
    // then keeps the file it had.
    const std::string path = writablePath(file);
    if (path.empty()) {
        g_logger.error("Refused log file '{}': it must lie inside the write directory", file);
        return;
    }
    g_logger.setLogFile(path);
}

} // namespace

// Binds the logger's members directly, except for two entries that need work first: setLogFile
// checks its path, and setOnLog unwraps the script's callback and moves the function into the
// logger.
void bindLogger()
{
    const std::string table = "g_logger";
    registerSingleton(table);
    bindSingleton(table, "log", &Logger::log, &g_logger);
    bindSingleton(table, "fireOldMessages", &Logger::fireOldMessages, &g_logger);
    bindStatic(table, "setLogFile", &setLogFile);
    bindStatic(table, "setOnLog", [](HeldCallback<Fw::LogLevel, std::string_view, int64_t> onLog) {
        g_logger.setOnLog(std::move(onLog.function));
    });
    // The cast picks the overload that takes one finished text. The logger also has a form with a
    // format and arguments, used in setLogFile above, so the bare name would be ambiguous.
    bindSingleton(table, "debug", static_cast<LogText>(&Logger::debug), &g_logger);
    bindSingleton(table, "info", static_cast<LogText>(&Logger::info), &g_logger);
    bindSingleton(table, "warning", static_cast<LogText>(&Logger::warning), &g_logger);
    bindSingleton(table, "error", static_cast<LogText>(&Logger::error), &g_logger);
    bindSingleton(table, "fatal", &Logger::fatal, &g_logger);
    bindSingleton(table, "setLevel", &Logger::setLevel, &g_logger);
    bindSingleton(table, "getLevel", &Logger::getLevel, &g_logger);
}

} // namespace api
