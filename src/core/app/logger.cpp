#include "core/app/logger.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/platform.h"
#include "core/app/seams/fatal_error_display.h"
#include "core/app/seams/script_context.h"
#include "core/stdext/thread.h"
#include "core/stdext/time.h"

namespace {

// Put in front of a message when spdlog is not available.
constexpr std::string_view s_logPrefixes[] = {"", "", "", "WARNING: ", "ERROR: ", "FATAL ERROR: "};

// Set once a fatal message ends the process: what is logged at info level
// while the process exits is dropped.
std::atomic<bool> s_ignoreLogs{false};

constexpr Fw::LogLevel clampLevel(Fw::LogLevel level)
{
    // A level above fatal (from a script) is treated as an error, never as a
    // reason to end the process.
    return level > Fw::LogFatal ? Fw::LogError : level;
}

spdlog::level::level_enum spdLevel(Fw::LogLevel level)
{
    switch (level) {
        case Fw::LogFine:
            return spdlog::level::trace;
        case Fw::LogDebug:
            return spdlog::level::debug;
        case Fw::LogInfo:
            return spdlog::level::info;
        case Fw::LogWarning:
            return spdlog::level::warn;
        case Fw::LogError:
            return spdlog::level::err;
        case Fw::LogFatal:
            return spdlog::level::critical;
    }
    return spdlog::level::err;
}

std::shared_ptr<spdlog::logger> createSpdLogger()
{
    try {
        auto sink = std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>(spdlog::color_mode::always);
        sink->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%^%l%$] %v");
        auto logger = std::make_shared<spdlog::logger>("corvanth", sink);
        logger->set_level(spdlog::level::trace);
        logger->flush_on(spdlog::level::warn);
        spdlog::set_default_logger(logger);
        return logger;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::shared_ptr<spdlog::logger>& getSpdLogger()
{
    // Never destroyed: it is created by the first message, after the process
    // globals, so it would otherwise die before them, and their destructors
    // (the thread pool running its last tasks among them) may still log.
    static auto* s_logger = new std::shared_ptr<spdlog::logger>(createSpdLogger());
    return *s_logger;
}

std::shared_ptr<spdlog::sinks::sink>& getSpdLogFileSink()
{
    static std::shared_ptr<spdlog::sinks::sink> s_fileSink;
    return s_fileSink;
}

// "void Logger::traceError(std::string_view)" gives "Logger::traceError".
std::string_view functionName(std::string_view signature)
{
    std::string_view name = signature.substr(0, signature.find('('));
    const size_t blank = name.rfind(' ');
    if (blank != std::string_view::npos)
        name.remove_prefix(blank + 1);
    return name;
}

} // namespace

bool Logger::offEventThread()
{
    const stdext::ThreadId eventThread = g_eventThreadId.load(std::memory_order_relaxed);
    return eventThread != stdext::kNoThreadId && stdext::getThreadId() != eventThread;
}

bool Logger::passes(Fw::LogLevel level) const
{
    return level > Fw::LogDebug && level >= getLevel() && !(s_ignoreLogs && level == Fw::LogInfo);
}

bool Logger::mustMoveToEventThread()
{
    // A disabled dispatcher runs nothing more: write here rather than lose it.
    return offEventThread() && !g_dispatcher.isDisabled();
}

void Logger::log(Fw::LogLevel level, std::string_view message)
{
    level = clampLevel(level);
    if (!passes(level))
        return;

    // The moved call writes wherever it runs: checking the thread again could
    // bounce it between threads for ever.
    if (mustMoveToEventThread()) {
        g_dispatcher.addEvent([this, level, text = std::string(message)] { writeMessage(level, text); });
        return;
    }
    writeMessage(level, message);
}

void Logger::writeMessage(Fw::LogLevel level, std::string_view message)
{
    std::lock_guard lock(m_mutex);
    const auto& spdLogger = getSpdLogger();

    std::string text;
    if (spdLogger) {
        text = message;
        spdLogger->log(spdLevel(level), "{}", text);
        if (level >= Fw::LogError)
            spdLogger->flush();
    } else {
        text = std::string(s_logPrefixes[level]) + std::string(message);
        std::cerr << text << std::endl;
    }

    writeFallbackFile(text);

    const int64_t now = stdext::time();
    m_logMessages.push_back({level, text, now});
    if (m_logMessages.size() > kMaxHistory)
        m_logMessages.pop_front();

    if (m_onLog) {
        g_dispatcher.addEvent([this, level, text, now] {
            OnLogCallback onLog;
            {
                std::lock_guard callbackLock(m_mutex);
                onLog = m_onLog;
            }
            if (!onLog)
                return;
            // A failing callback is reported to the console only: logging it
            // would call the callback again, for ever.
            try {
                onLog(level, text, now);
            } catch (const std::exception& e) {
                std::cerr << "log callback failed: " << e.what() << std::endl;
            } catch (...) {
                std::cerr << "log callback failed with an unknown exception" << std::endl;
            }
        });
    }

    if (level == Fw::LogFatal)
        endProcess(message);
}

std::string Logger::withOrigin(std::string_view message, std::string_view function)
{
    std::string composed(message);
    const std::string_view name = functionName(function);
    if (!name.empty()) {
        if (g_scriptContext && g_scriptContext->getNativeCallDepth() != 0)
            composed += g_scriptContext->traceback("", 1);
        composed += g_platform.traceback(name);
    }
    return composed;
}

void Logger::logFunc(Fw::LogLevel level, std::string_view message, std::string_view function)
{
    // The script traceback can only be taken on the logic thread: compose there.
    if (mustMoveToEventThread()) {
        g_dispatcher.addEvent([this, level, text = std::string(message), fn = std::string(function)] {
            const Fw::LogLevel clamped = clampLevel(level);
            if (passes(clamped))
                writeMessage(clamped, withOrigin(text, fn));
        });
        return;
    }
    log(level, withOrigin(message, function));
}

void Logger::setLogFile(std::string_view file)
{
    if (mustMoveToEventThread()) {
        g_dispatcher.addEvent([this, path = std::string(file)] { applyLogFile(path); });
        return;
    }
    applyLogFile(file);
}

void Logger::applyLogFile(std::string_view file)
{
    // File names are UTF-8 bytes on this system and go to the file sink as they are.
    const std::string path(file);
    {
        std::lock_guard lock(m_mutex);
        if (const auto& spdLogger = getSpdLogger()) {
            try {
                auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
                sink->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
                auto& sinks = spdLogger->sinks();
                auto& fileSink = getSpdLogFileSink();
                if (fileSink)
                    std::erase(sinks, fileSink);
                fileSink = sink;
                sinks.push_back(sink);
                spdLogger->flush();
                // One log file at a time: a fallback file from an earlier call ends here.
                if (m_outFile.is_open())
                    m_outFile.close();
                return;
            } catch (const spdlog::spdlog_ex& e) {
                error("Unable to save log to '{}' using spdlog: {}", path, e.what());
            }
        }
    }
    openFallbackFile(path);
}

void Logger::openFallbackFile(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    if (m_outFile.is_open())
        m_outFile.close();
    m_outFile.clear();
    m_outFile.open(path, std::ios::out | std::ios::app);
    if (m_outFile.is_open() && m_outFile.good())
        m_outFile.flush();
    else
        error("Unable to save log to '{}'", path);
}

void Logger::writeFallbackFile(std::string_view text)
{
    if (m_outFile.is_open() && m_outFile.good()) {
        m_outFile << text << '\n';
        m_outFile.flush();
    }
}

void Logger::setOnLog(OnLogCallback onLog)
{
    std::lock_guard lock(m_mutex);
    m_onLog = std::move(onLog);
}

void Logger::fireOldMessages()
{
    std::deque<LogMessage> messages;
    OnLogCallback onLog;
    {
        std::lock_guard lock(m_mutex);
        if (!m_onLog)
            return;
        messages = m_logMessages;
        onLog = m_onLog;
    }
    for (const auto& message : messages)
        onLog(message.level, message.message, message.time);
}

std::deque<LogMessage> Logger::getHistory() const
{
    std::lock_guard lock(m_mutex);
    return m_logMessages;
}

void Logger::flush()
{
    std::lock_guard lock(m_mutex);
    if (const auto& spdLogger = getSpdLogger())
        spdLogger->flush();
    if (m_outFile.is_open())
        m_outFile.flush();
}

void Logger::endProcess(std::string_view message)
{
    if (g_fatalErrorDisplay)
        g_fatalErrorDisplay->displayFatalError(message);
    s_ignoreLogs = true;

    if (const auto& spdLogger = getSpdLogger())
        spdLogger->flush();
    if (m_outFile.is_open())
        m_outFile.flush();
    std::fflush(nullptr);

    // Not exit(): the fatal message may come from a pool worker, and ending
    // through the static destructors would wait on that very worker.
    std::_Exit(-1);
}
