/*
 * Hooks the logger's callback and gathers errors and warnings as lines of one string, which take()
 * hands over and empties.
 */
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"

namespace testsupport {

// Collects the errors and warnings logged while it lives.
class ProblemLog
{
public:
    ProblemLog()
    {
        // Events already queued run before the hook is set, so their messages are not collected.
        g_dispatcher.poll();
        g_logger.setOnLog([this](Fw::LogLevel level, std::string_view message, int64_t) {
            if (level == Fw::LogError || level == Fw::LogWarning)
                m_errors += std::string(message) + "\n";
        });
    }
    ~ProblemLog() { g_logger.setOnLog(nullptr); }
    ProblemLog(const ProblemLog&) = delete;
    ProblemLog& operator=(const ProblemLog&) = delete;
    std::string take()
    {
        // Problems logged by deferred work count too.
        g_dispatcher.poll();
        return std::exchange(m_errors, {});
    }

private:
    std::string m_errors;
};

} // namespace testsupport
