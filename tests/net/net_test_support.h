#pragma once

// What the network tests share: the client version for one test, and the log
// lines written since a point. Polling the network is in net_poll_support.h,
// apart from these, since it brings in the stand-alone asio that the HTTP
// tests' Beast servers cannot sit beside.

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

// Tells which error lines were logged since it was made. The log's history is
// read, as its callback runs only later on the dispatcher.
class LogCapture
{
public:
    LogCapture() : m_before(snapshot()) {}

    // Whether more error lines starting with `start` exist than before.
    bool hasError(const std::string& start) const { return count(snapshot(), start) > count(m_before, start); }

private:
    static std::vector<std::string> snapshot()
    {
        std::vector<std::string> lines;
        for (const auto& message : g_logger.getHistory()) {
            if (message.level >= Fw::LogError)
                lines.push_back(message.message);
        }
        return lines;
    }
    static size_t count(const std::vector<std::string>& lines, const std::string& start)
    {
        return size_t(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
    }

    std::vector<std::string> m_before;
};

inline std::string bytes(std::initializer_list<int> values)
{
    std::string text;
    for (const int value : values)
        text += char(value);
    return text;
}

} // namespace nettest
