// g_http from Lua: every function once, against loopback servers, with the
// events coming back into the script's own handlers.

#include <gtest/gtest.h>

#include "api/api_test_support.h"
#include "core/crypto/crypt.h"
#include "net/http.h"
#include "net/http_test_servers.h"

namespace {

using testsupport::evalBool;
using testsupport::evalString;

// Drives g_http from one script against a local web server and a WebSocket echo server. The script
// installs its handlers on g_http, starts the operations, and collects what the handlers receive
// in the table "results". The C++ side waits until the last step of the socket exchange and the
// download have been recorded, then compares the texts. TearDown stops g_http and drains the
// dispatcher while Lua is still up.
class HttpSingletonTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        // Sends back the two request headers the script sets, so the body "corvanth-api yes"
        // proves that both setters reached the request.
        m_web.routes().Get("/who", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("User-Agent") + " " + req.get_header_value("X-Api"), "text/plain");
        });
        m_web.routes().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body, "text/plain");
        });
        m_web.start();
        g_http.init();
    }

    void TearDown() override
    {
        g_http.terminate();
        // Runs events still queued after the stop before the base fixture is torn down.
        g_dispatcher.poll();
        ApiTest::TearDown();
    }

    httptest::WebServer m_web;
    httptest::EchoServer m_echo;
};

TEST_F(HttpSingletonTest, EveryFunctionFromAScript)
{
    const std::string base = "http://127.0.0.1:" + std::to_string(m_web.port());
    // The ports are known only at run time, so they go in as Lua globals ahead of the fixed script
    // below.
    run("base = '" + base + "'; wsUrl = 'ws://127.0.0.1:" + std::to_string(m_echo.port()) + "/'");
    // The socket handlers form a chain: opening sends 'ping', the echoed message asks for the
    // close, and the close handler records the end. The other operations run alongside it.
    run(R"lua(
results = {}
g_http.setUserAgent('corvanth-api')
g_http.setEnableTimeOutOnReadWrite(true)
g_http.addCustomHeader('X-Api', 'yes')
function g_http.onGet(id, url, err, data) results.get = err .. '|' .. data end
function g_http.onPost(id, url, err, data) results.post = err .. '|' .. data end
function g_http.onDownload(id, url, err, path, sum) results.download = err .. '|' .. path .. '|' .. sum end
function g_http.onWsOpen(id, text) results.open = text; results.sent = g_http.wsSend(id, 'ping') end
function g_http.onWsMessage(id, message)
  results.message = message
  results.closing = g_http.wsClose(id)
end
function g_http.onWsClose(id, text, code) results.close = text .. '|' .. code end
getId = g_http.get(base .. '/who', 0)
postId = g_http.post(base .. '/echo', 'a=1', 0, false, false)
downloadId = g_http.download(base .. '/who', '/who.txt', 0)
wsId = g_http.ws(wsUrl, 0)
results.unknownCancel = g_http.cancel(987654)
)lua");
    EXPECT_TRUE(httptest::pollUntil([] { return evalBool("results.close ~= nil and results.download ~= nil"); }));
    // The error text is empty on success, so a good result starts with the separator.
    EXPECT_EQ(evalString("results.get"), "|corvanth-api yes");
    EXPECT_EQ(evalString("results.post"), "|a=1");
    // The download handler receives the path as the script gave it and the CRC-32 of the body.
    EXPECT_EQ(evalString("results.download"), "|/who.txt|" + g_crypt.crc32("corvanth-api yes", false));
    EXPECT_EQ(evalString("results.open"), "code::websocket_open");
    EXPECT_TRUE(evalBool("results.sent"));
    EXPECT_EQ(evalString("results.message"), "ping");
    EXPECT_TRUE(evalBool("results.closing"));
    EXPECT_EQ(evalString("results.close"), "close_code::normal|1000");
    // Cancelling an id that was not handed out still answers true, so the result does not tell
    // whether anything was stopped.
    EXPECT_TRUE(evalBool("results.unknownCancel == true"));
    EXPECT_TRUE(evalBool("g_http.wsClose(wsId) == true and g_http.cancel(getId) == true"))
        << "true also once the operations ended";
    // Unlike wsClose and cancel, wsSend does report that the connection has ended.
    EXPECT_TRUE(evalBool("g_http.wsSend(wsId, 'late') == false"));
    // This post with an empty body returns -1 in place of an operation id.
    EXPECT_TRUE(evalBool("g_http.post(base .. '/echo', '', 0, true, false) == -1"));
}

} // namespace
