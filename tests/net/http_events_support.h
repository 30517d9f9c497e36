/*
 * Turns the events of the HTTP service into texts that tests can compare. SetUp starts the Lua
 * engine and installs the recording table before the service, so an event finds its handler in
 * place. The recorded list stays in Lua; events copies it out, and countOf and waitFor search a
 * fresh copy on each call.
 */
#pragma once

// A real Lua state whose "g_http" table records every event the service
// raises as one text "name|arg|arg...", and the service started over it.

#include <optional>
#include <string>
#include <vector>

#include "net/http.h"
#include "net/http_test_servers.h"
#include "script/lua_test_support.h"

namespace httptest {

// Asking select for the argument count keeps nil arguments, which would otherwise shorten the
// list.
constexpr const char* kRecordEvents = R"lua(
events = {}
g_http = {}
for _, name in ipairs({'onGet', 'onPost', 'onDownload', 'onGetProgress', 'onPostProgress', 'onDownloadProgress',
                       'onWsOpen', 'onWsMessage', 'onWsError', 'onWsClose'}) do
  g_http[name] = function(...)
    local parts = {name}
    for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end
    events[#events + 1] = table.concat(parts, '|')
  end
end
)lua";

class HttpServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_engine.start();
        testsupport::runLua(kRecordEvents);
        g_http.init();
    }

    void TearDown() override
    {
        g_http.terminate();
        g_http.setCaCertificateFile({});
        // Runs what is still queued while the Lua state exists, before the engine stops.
        g_dispatcher.poll();
        m_engine.stop();
    }

    static std::vector<std::string> events()
    {
        std::vector<std::string> all;
        const int count = testsupport::evalInt("#events");
        for (int i = 1; i <= count; ++i)
            all.push_back(testsupport::evalString("events[" + std::to_string(i) + "]"));
        return all;
    }

    // How many events so far start with "name|id|".
    static size_t countOf(const std::string& name, int id)
    {
        // The closing bar keeps id 1 from matching id 12.
        const std::string start = name + "|" + std::to_string(id) + "|";
        size_t count = 0;
        for (const auto& event : events())
            count += event.rfind(start, 0) == 0 ? 1 : 0;
        return count;
    }

    // The first event that starts with "name|id|", once it came.
    static std::optional<std::string> waitFor(const std::string& name, int id)
    {
        const std::string start = name + "|" + std::to_string(id) + "|";
        std::optional<std::string> found;
        // Running out of time is no failure here: the caller gets an empty optional and checks it.
        pollUntil([&] {
            for (const auto& event : events()) {
                if (event.rfind(start, 0) == 0) {
                    found = event;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

private:
    testsupport::LuaEngineSession m_engine;
};

} // namespace httptest
