#pragma once

// What the network tests share: the client version for one test, and the log
// lines written since a point.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/app/logger.h"
#include "net/session_versions.h"

namespace nettest {

// Sets the stand-in's client version for the life of the object.
class ScopedClientVersion
{
public:
    explicit ScopedClientVersion(uint16_t version) : m_previous(fallbackSessionVersions().getClientVersion())
    {
        fallbackSessionVersions().setClientVersion(version);
    }
    ~ScopedClientVersion() { fallbackSessionVersions().setClientVersion(m_previous); }
    ScopedClientVersion(const ScopedClientVersion&) = delete;
    ScopedClientVersion& operator=(const ScopedClientVersion&) = delete;

private:
    uint16_t m_previous;
};

// Collects every message logged while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        g_logger.setOnLog([this](Fw::LogLevel level, std::string_view message, int64_t) {
            if (level >= Fw::LogError)
                m_errors.emplace_back(message);
        });
    }
    ~LogCapture() { g_logger.setOnLog(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& errors() const { return m_errors; }
    bool hasError(const std::string& start) const
    {
        return std::any_of(m_errors.begin(), m_errors.end(),
                           [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    }

private:
    std::vector<std::string> m_errors;
};

inline std::string bytes(std::initializer_list<int> values)
{
    std::string text;
    for (const int value : values)
        text += char(value);
    return text;
}

} // namespace nettest
