#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/base/const.h"

struct LogMessage
{
    Fw::LogLevel level;
    std::string message;
    int64_t time;
};

// The program's one log channel: filters by level, writes to the console and,
// once the scripts choose one, to a log file, keeps the last 1000 messages for
// the script console and hands each message to a script callback. A fatal
// message shows the fatal-error window (where there is one) and ends the
// process. While the logic loop runs, calls from other threads are moved to
// the logic thread.
class Logger
{
public:
    using OnLogCallback = std::function<void(Fw::LogLevel, std::string_view, int64_t)>;

    static constexpr size_t kMaxHistory = 1000;

    void log(Fw::LogLevel level, std::string_view message);
    // Logs the message followed by where it came from: the script call stack
    // when a native function called from a script is running, and the native
    // function's name taken from its full signature.
    void logFunc(Fw::LogLevel level, std::string_view message, std::string_view function);

    void debug(std::string_view message) { log(Fw::LogDebug, message); }
    void info(std::string_view message) { log(Fw::LogInfo, message); }
    void warning(std::string_view message) { log(Fw::LogWarning, message); }
    void error(std::string_view message) { log(Fw::LogError, message); }
    void fatal(std::string_view message) { log(Fw::LogFatal, message); }

    template<typename... Args>
    void fine(fmt::format_string<Args...> format, Args&&... args)
    {
        log(Fw::LogFine, fmt::vformat(format, fmt::make_format_args(args...)));
    }
    template<typename... Args>
    void debug(fmt::format_string<Args...> format, Args&&... args)
    {
        log(Fw::LogDebug, fmt::vformat(format, fmt::make_format_args(args...)));
    }
    template<typename... Args>
    void info(fmt::format_string<Args...> format, Args&&... args)
    {
        log(Fw::LogInfo, fmt::vformat(format, fmt::make_format_args(args...)));
    }
    template<typename... Args>
    void warning(fmt::format_string<Args...> format, Args&&... args)
    {
        log(Fw::LogWarning, fmt::vformat(format, fmt::make_format_args(args...)));
    }
    template<typename... Args>
    void error(fmt::format_string<Args...> format, Args&&... args)
    {
        log(Fw::LogError, fmt::vformat(format, fmt::make_format_args(args...)));
    }

    void traceWarning(std::string_view message) { logFunc(Fw::LogWarning, message, __PRETTY_FUNCTION__); }
    void traceError(std::string_view message) { logFunc(Fw::LogError, message, __PRETTY_FUNCTION__); }
    template<typename... Args>
    void traceDebug(fmt::format_string<Args...> format, Args&&... args)
    {
        logFunc(Fw::LogDebug, fmt::vformat(format, fmt::make_format_args(args...)), __PRETTY_FUNCTION__);
    }
    template<typename... Args>
    void traceError(fmt::format_string<Args...> format, Args&&... args)
    {
        logFunc(Fw::LogError, fmt::vformat(format, fmt::make_format_args(args...)), __PRETTY_FUNCTION__);
    }

    // Writes the log to this file (UTF-8 path) from now on, truncating it.
    void setLogFile(std::string_view file);
    void setOnLog(OnLogCallback onLog);
    // Replays the history to the callback, oldest first.
    void fireOldMessages();
    // Writes out what the console and the log file buffer, for a line that a
    // watching process waits for.
    void flush();

    void setLevel(Fw::LogLevel level) { m_level.store(level, std::memory_order_relaxed); }
    Fw::LogLevel getLevel() const { return m_level.load(std::memory_order_relaxed); }

    // The messages kept for the script console, oldest first.
    std::deque<LogMessage> getHistory() const;

private:
    // True while a logic loop runs on another thread: the call must move there.
    static bool offEventThread();
    static bool mustMoveToEventThread();
    bool passes(Fw::LogLevel level) const;
    // Writes, keeps and hands on one message that passed the filter, on the calling thread.
    void writeMessage(Fw::LogLevel level, std::string_view message);
    static std::string withOrigin(std::string_view message, std::string_view function);
    void applyLogFile(std::string_view file);
    void writeFallbackFile(std::string_view text);
    void openFallbackFile(const std::string& path);
    [[noreturn]] void endProcess(std::string_view message);

    std::deque<LogMessage> m_logMessages;
    OnLogCallback m_onLog;
    std::ofstream m_outFile;
    std::atomic<Fw::LogLevel> m_level{Fw::LogDebug};
    // Keeps apart threads that log while no logic loop runs.
    mutable std::recursive_mutex m_mutex;
};

extern Logger g_logger;
