// The HTTP service against loopback servers: requests, downloads, progress,
// failures, cancel, redirects and TLS.

#include <gtest/gtest.h>

#include <condition_variable>

#include "core/crypto/crypt.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/time.h"
#include "net/http_events_support.h"
#include "net/net_test_support.h"

namespace {

using httptest::HttpServiceTest;

// Gives the same bytes on each run, so a stored file and its checksum can be compared with what
// was served. For i = 2 the value is 15838 >> 3 = 1979, cut to the byte 0xBB.
std::string fileBytes(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 7919) >> 3);
    return bytes;
}

// The server must be running, since the address is built from the port it has at the time of the
// call.
std::string url(const httptest::WebServer& server, const std::string& path, const std::string& scheme = "http")
{
    return scheme + "://127.0.0.1:" + std::to_string(server.port()) + path;
}

class HttpRequestTest : public HttpServiceTest
{
protected:
    void SetUp() override
    {
        HttpServiceTest::SetUp();
        auto& routes = m_server.routes();
        routes.Get("/text",
                   [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
        routes.Get("/file", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(m_file, "application/octet-stream");
        });
        routes.Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("User-Agent"), "text/plain");
        });
        routes.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Content-Type") + ":" + req.body, "text/plain");
        });
        routes.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        m_server.start();
    }

    void TearDown() override
    {
        // The service ends first; then the store is emptied, because it belongs to the global
        // g_http and its files would still be there in the next test.
        HttpServiceTest::TearDown();
        g_http.clearDownloads();
    }

    // Declared before the server, and so destroyed after it: the "/file" handler reads from it.
    const std::string m_file = fileBytes(300000);
    httptest::WebServer m_server;
};

TEST_F(HttpRequestTest, GetPostAndDownloadRaiseTheirEventsWithTheData)
{
    const int get = g_http.get(url(m_server, "/text"), 0);
    const int post = g_http.post(url(m_server, "/echo"), "{\"a\":1}", 0, true, false);
    const int form = g_http.post(url(m_server, "/echo"), "a=1", 0, false, false);
    const int download = g_http.download(url(m_server, "/file"), "/files/a.bin", 0);
    // Four operations are started before the first is waited for, and their ids follow one another
    // in the order of the calls.
    EXPECT_EQ(post, get + 1);
    EXPECT_EQ(download, get + 3);

    // The fields are name, id, url, error and data. No error leaves its field empty, hence the two
    // bars in a row.
    EXPECT_EQ(waitFor("onGet", get), "onGet|" + std::to_string(get) + "|" + url(m_server, "/text") + "||hello");
    // The fourth argument chooses the content type: true gives JSON, false a form. The route
    // answers with the type and the body it received. An event that never came becomes an empty
    // text and fails the search.
    EXPECT_NE(waitFor("onPost", post).value_or("").find("||application/json:{\"a\":1}"), std::string::npos);
    EXPECT_NE(waitFor("onPost", form).value_or("").find("|application/x-www-form-urlencoded:a=1"), std::string::npos);
    const auto done = waitFor("onDownload", download);
    ASSERT_TRUE(done);
    // A finished download reports its path and the CRC-32 of its bytes instead of the bytes
    // themselves.
    EXPECT_EQ(*done, "onDownload|" + std::to_string(download) + "|" + url(m_server, "/file") + "||/files/a.bin|" +
                         g_crypt.crc32(m_file, false));

    // The store serves the file by either form of its key, and the file layer
    // under "/downloads/".
    ASSERT_NE(g_http.getFile("files/a.bin"), nullptr);
    EXPECT_EQ(g_http.getFile("/files/a.bin")->response, m_file);
    const auto viaFiles = getDownloadedFile("/downloads/files/a.bin");
    ASSERT_NE(viaFiles, nullptr);
    EXPECT_EQ(viaFiles->size(), m_file.size());

    // The download's progress rises and never comes after its final event. A
    // progress event that reaches the logic thread after the transfer ended is
    // stale and dropped, so even the 100 % one may be missing here; the
    // throttle that never holds 100 % back is tested on its own below.
    const std::string progressPrefix = "onDownloadProgress|" + std::to_string(download) + "|";
    const std::string finalPrefix = "onDownload|" + std::to_string(download) + "|";
    int lastPercent = -1;
    bool ended = false;
    for (const auto& event : events()) {
        if (event.rfind(finalPrefix, 0) == 0)
            ended = true;
        if (event.rfind(progressPrefix, 0) != 0)
            continue;
        EXPECT_FALSE(ended) << "progress after the final event: " << event;
        // "onDownloadProgress|id|url|percent|speed"
        const size_t speedBar = event.rfind('|');
        // Counted from the right: the last bar stands before the speed, the one before it in front
        // of the percentage. An ending of "|45|1200" therefore gives 45.
        const size_t percentBar = event.rfind('|', speedBar - 1);
        const int percent = std::stoi(event.substr(percentBar + 1, speedBar - percentBar - 1));
        // Equal values are allowed, as two reports may round down to the same percentage.
        EXPECT_GE(percent, lastPercent) << event;
        EXPECT_LE(percent, 100) << event;
        lastPercent = percent;
    }
    EXPECT_TRUE(ended);
}

TEST_F(HttpRequestTest, AStatusOutsideSuccessGivesItsTextAndTheBody)
{
    // Stores an empty result as the earlier file, so any text found under this key at the end
    // would have come from the failed download.
    g_http.storeDownload("kept.txt", std::make_shared<HttpResult>());
    const int get = g_http.get(url(m_server, "/missing"), 0);
    const int download = g_http.download(url(m_server, "/missing"), "kept.txt", 0);
    // The body is delivered along with the error for a get, whereas a download reports its path.
    EXPECT_NE(waitFor("onGet", get).value_or("").find("|http_status::404|no such page"), std::string::npos);
    EXPECT_NE(waitFor("onDownload", download).value_or("").find("|http_status::404|kept.txt|"), std::string::npos);
    // The failed download left the earlier file as it was.
    ASSERT_NE(g_http.getFile("kept.txt"), nullptr);
    EXPECT_TRUE(g_http.getFile("kept.txt")->response.empty());
}

TEST_F(HttpRequestTest, ACustomUserAgentOfAnyCaseReplacesOurs)
{
    const int plain = g_http.get(url(m_server, "/agent"), 0);
    EXPECT_NE(waitFor("onGet", plain).value_or("").find("||Mozilla/5.0 (Windows NT 10.0"), std::string::npos);
    // Spelled differently from "User-Agent" on purpose: the name must match without regard to
    // case.
    g_http.addCustomHeader("user-AGENT", "mine");
    const int custom = g_http.get(url(m_server, "/agent"), 0);
    // Compares the whole event, so any remains of the default agent would fail the test.
    EXPECT_EQ(waitFor("onGet", custom), "onGet|" + std::to_string(custom) + "|" + url(m_server, "/agent") + "||mine");
}

TEST_F(HttpRequestTest, RefusedCallsLogAndRaiseNothing)
{
    nettest::LogCapture log;
    // An empty body is refused at once, with -1 in place of an id.
    EXPECT_EQ(g_http.post(url(m_server, "/echo"), "", 0, false, false), -1);
    EXPECT_TRUE(log.hasError("Invalid post request for"));
    // From here on the service counts as not running. TearDown calls terminate once more, so a
    // repeated call has to be harmless.
    g_http.terminate();
    EXPECT_EQ(g_http.get(url(m_server, "/text"), 0), -1);
    EXPECT_EQ(g_http.download(url(m_server, "/file"), "x", 0), -1);
    EXPECT_EQ(g_http.ws("ws://127.0.0.1:1/", 0), -1);
    EXPECT_TRUE(log.hasError("Http::get called while the client is not running (" + url(m_server, "/text") + ")"));
    EXPECT_TRUE(log.hasError("Http::download called while the client is not running"));
    EXPECT_TRUE(log.hasError("Http::ws called while the client is not running"));
    // Lets anything that was queued by mistake reach the list before it is checked for being
    // empty.
    g_dispatcher.poll();
    EXPECT_TRUE(events().empty());
}

TEST_F(HttpRequestTest, AConnectionFailureGivesTheClientsMessage)
{
    httptest::WebServer closed;
    // Started just to obtain a real port. After the stop nothing listens there, so the connection
    // fails.
    closed.start();
    const std::string address = url(closed, "/text");
    closed.stop();
    const int get = g_http.get(address, 1);
    const auto done = waitFor("onGet", get);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->rfind("onGet|" + std::to_string(get) + "|" + address + "|", 0), 0u);
    // The message differs between systems, so the test asks only that it is not empty; an empty
    // one would leave two bars side by side.
    EXPECT_EQ(done->find("||"), std::string::npos) << "an empty error: " << *done;
}

// A download whose server sends one chunk and then waits for the test.
class HttpCancelTest : public HttpServiceTest
{
protected:
    void SetUp() override
    {
        HttpServiceTest::SetUp();
        m_server.routes().Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // The provider is called again and again with the number of bytes sent so far. Offset
            // 0 sends the 11 bytes, and the next call holds the transfer open until the test
            // releases it.
            res.set_chunked_content_provider(
                "application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
                    if (offset == 0)
                        return sink.write("first chunk", 11);
                    std::unique_lock lock(m_mutex);
                    // Limited to 10 seconds, so a test that goes wrong cannot hold the server's
                    // thread for good.
                    m_wake.wait_for(lock, std::chrono::seconds(10), [this] { return m_release; });
                    // Breaks off the response, so the transfer does not end as a complete file.
                    return false;
                });
        });
        m_server.start();
    }

    void TearDown() override
    {
        {
            // The handler is released before the service and the server are shut down, so neither
            // has to sit out its 10 seconds.
            std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_wake.notify_all();
        HttpServiceTest::TearDown();
        m_server.stop();
    }

    httptest::WebServer m_server;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_release = false;
};

TEST_F(HttpCancelTest, CancelOfARunningDownloadEndsItAndStoresNothing)
{
    const int id = g_http.download(url(m_server, "/slow"), "/slow.bin", 0);
    // The first progress event proves that the transfer is under way, so the cancel meets a
    // running download and not a waiting one.
    ASSERT_TRUE(waitFor("onDownloadProgress", id));
    // Cancel answers true whatever it finds; the final event alone tells
    // that the transfer was stopped, and it comes once.
    EXPECT_TRUE(g_http.cancel(id));
    EXPECT_TRUE(g_http.cancel(id)) << "a second cancel";
    const auto done = waitFor("onDownload", id);
    ASSERT_TRUE(done);
    // The event still carries the path, with "canceled" in the error field.
    EXPECT_NE(done->find("|canceled|/slow.bin|"), std::string::npos) << *done;
    EXPECT_EQ(g_http.getFile("slow.bin"), nullptr);
    EXPECT_TRUE(g_http.cancel(id)) << "a finished operation";
    EXPECT_TRUE(g_http.cancel(987654)) << "an unknown id";
    // Gives a second final event the chance to arrive before the events are counted.
    g_dispatcher.poll();
    EXPECT_EQ(countOf("onDownload", id), 1u);
    EXPECT_EQ(countOf("onDownload", 987654), 0u);
}

TEST_F(HttpCancelTest, WithReadWriteTimeOutTheTimeOutBoundsTheTransfer)
{
    g_http.setEnableTimeOutOnReadWrite(true);
    const int id = g_http.download(url(m_server, "/slow"), "/slow.bin", 1);
    // Switched back right after the call, so the download must have taken over the setting by
    // then.
    g_http.setEnableTimeOutOnReadWrite(false);
    const auto done = waitFor("onDownload", id);
    ASSERT_TRUE(done);
    // The download must fail by its time-out, long before the server's 10 seconds are over, and
    // that must not be reported as a cancel.
    EXPECT_EQ(done->find("|canceled|"), std::string::npos) << *done;
    EXPECT_EQ(done->find("||/slow.bin"), std::string::npos) << "an empty error: " << *done;
    EXPECT_EQ(g_http.getFile("slow.bin"), nullptr);
}

TEST_F(HttpCancelTest, TerminateStopsARunningTransferWithoutAFinalEvent)
{
    const int id = g_http.download(url(m_server, "/slow"), "/slow.bin", 0);
    ASSERT_TRUE(waitFor("onDownloadProgress", id));
    // The server still holds the transfer: terminate must not wait for it.
    g_http.terminate();
    // Delivers whatever terminate left in the queue, so a late final event would be seen.
    g_dispatcher.poll();
    // The bar after the name matters: the progress events start with "onDownloadProgress|" and are
    // allowed.
    for (const auto& event : events())
        EXPECT_NE(event.rfind("onDownload|", 0), 0u) << event;
}

// Redirects: custom and credential headers stay with their origin, and https
// never falls back to http.
class HttpRedirectTest : public HttpServiceTest
{
protected:
    void SetUp() override
    {
        HttpServiceTest::SetUp();
        ASSERT_TRUE(m_certificates.ok());
        // Needed for the https cases, as the secure server's certificate comes from the test
        // authority. The base class clears the setting in TearDown.
        g_http.setCaCertificateFile(m_certificates.caFile());
        for (auto* server : {&m_origin, &m_other, &m_secure}) {
            // Sends the two headers back as text, so the body of an event shows which of them
            // arrived.
            server->routes().Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
                res.set_content("token=" + req.get_header_value("X-Token") +
                                    " auth=" + req.get_header_value("Authorization"),
                                "text/plain");
            });
            server->start();
        }
        for (auto* server : {&m_origin, &m_secure}) {
            server->routes().Get("/same",
                                 [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/headers"); });
            server->routes().Get("/cross", [this](const httplib::Request&, httplib::Response& res) {
                // The target uses plain http on another port. From m_origin that is merely a
                // different origin; from m_secure it is also a step down from https.
                res.set_redirect(url(m_other, "/headers"));
            });
        }
    }

    // Must stay above m_secure, whose constructor takes its certificate and key files from here.
    httptest::Certificates m_certificates;
    httptest::WebServer m_origin;
    httptest::WebServer m_other;
    httptest::WebServer m_secure{m_certificates.certFile(), m_certificates.keyFile()};
};

TEST_F(HttpRedirectTest, HeadersFollowOnlyWithinTheOrigin)
{
    g_http.addCustomHeader("X-Token", "secret");
    g_http.addCustomHeader("Authorization", "Bearer secret");
    struct Case
    {
        std::string url;
        std::string body;
        std::string error;
    };
    // Within one origin both headers arrive. Across origins the redirect is followed but both come
    // out blank. From https to http it is refused, with an error and no body.
    const std::vector<Case> cases{
        {url(m_origin, "/same"), "token=secret auth=Bearer secret", ""},
        {url(m_origin, "/cross"), "token= auth=", ""},
        {url(m_secure, "/same", "https"), "token=secret auth=Bearer secret", ""},
        {url(m_secure, "/cross", "https"), "", "redirect from https to http refused"},
    };
    for (const auto& c : cases) {
        const int id = g_http.get(c.url, 0);
        // The event names the address that was asked for, not the one the redirect led to.
        EXPECT_EQ(waitFor("onGet", id), "onGet|" + std::to_string(id) + "|" + c.url + "|" + c.error + "|" + c.body);
    }
}

TEST_F(HttpRedirectTest, OnlyCertificatesOfATrustedAuthorityAreAccepted)
{
    // This certificate is signed by itself and not by the test authority, which is the one set in
    // SetUp.
    httptest::WebServer selfSigned(m_certificates.selfSignedCertFile(), m_certificates.selfSignedKeyFile());
    selfSigned.routes().Get(
        "/headers", [](const httplib::Request&, httplib::Response& res) { res.set_content("served", "text/plain"); });
    selfSigned.start();
    const int refused = g_http.get(url(selfSigned, "/headers", "https"), 0);
    const auto done = waitFor("onGet", refused);
    ASSERT_TRUE(done);
    // Neither the body nor an empty error may appear: the request has to fail before the page is
    // delivered.
    EXPECT_EQ(done->find("served"), std::string::npos);
    EXPECT_EQ(done->find("||"), std::string::npos) << "an empty error: " << *done;

    // Without the test authority, the system's authorities refuse the
    // test server too.
    g_http.setCaCertificateFile({});
    // HeadersFollowOnlyWithinTheOrigin reaches the same server with success, so the missing
    // authority is what makes the difference here.
    const int untrusted = g_http.get(url(m_secure, "/headers", "https"), 0);
    const auto other = waitFor("onGet", untrusted);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->find("token="), std::string::npos) << *other;
}

// The store: its cap drops the oldest entries, entries can be removed, and
// only https (or loopback http) downloads may update the program.
TEST(HttpDownloadStoreCapTest, TheOldestGoFirstAndOnlyHttpsIsTrusted)
{
    // Builds a store entry from its bytes and the address they finally came from, the one thing
    // the trust checks below can go by.
    auto entry = [](std::string bytes, std::string from) {
        auto result = std::make_shared<HttpResult>();
        result->response = std::move(bytes);
        result->finalUrl = std::move(from);
        return result;
    };
    // The cap counts bytes. "a" and "b" make 8; "c" would make 12, so "a" is dropped and 8 remain.
    g_http.setDownloadCap(10);
    EXPECT_TRUE(g_http.storeDownload("a", entry("aaaa", "https://example.org/a")));
    EXPECT_TRUE(g_http.storeDownload("b", entry("bbbb", "http://example.org/b")));
    EXPECT_TRUE(g_http.storeDownload("c", entry("cccc", "http://127.0.0.1:8080/c")));
    EXPECT_EQ(g_http.getFile("a"), nullptr) << "the oldest went to make room";
    EXPECT_NE(g_http.getFile("b"), nullptr);
    // Eleven bytes exceed the cap even in an empty store, so the entry is refused before anything
    // is dropped.
    EXPECT_FALSE(g_http.storeDownload("big", entry(std::string(11, 'x'), "https://example.org/")));
    EXPECT_NE(g_http.getFile("c"), nullptr) << "a refused entry drops nothing";

    // The entry exists, but plain http from another host is not trusted, so the result is the same
    // as for a missing file.
    EXPECT_EQ(g_http.findTrustedDownload("b"), nullptr);
    // Plain http is accepted here because the host is loopback. The leading slash makes no
    // difference to the key.
    EXPECT_NE(g_http.findTrustedDownload("/c"), nullptr);
    // 8 + 2 = 10 fills the cap exactly, so nothing has to go; "b" is still there to be removed
    // below.
    EXPECT_TRUE(g_http.storeDownload("a", entry("aa", "https://example.org/a")));
    EXPECT_NE(g_http.findTrustedDownload("a"), nullptr);

    EXPECT_TRUE(g_http.removeDownload("/b"));
    // The first call removed it under its other spelling, so nothing is left to remove.
    EXPECT_FALSE(g_http.removeDownload("b"));
    EXPECT_EQ(getDownloadedFile("/downloads/b"), nullptr);
    g_http.clearDownloads();
    // The store and its cap are global, so both are put back for the tests that follow.
    g_http.setDownloadCap(Http::kDefaultDownloadCap);
}

TEST(HttpProgressTest, PercentThrottleAndErrorTexts)
{
    // An unknown total of 0 gives 0 instead of a division by zero.
    EXPECT_EQ(Http::computeProgress(50, 0), 0);
    // Rounded down: 1 of 3 is 33.
    EXPECT_EQ(Http::computeProgress(1, 3), 33);
    EXPECT_EQ(Http::computeProgress(3, 3), 100);
    // More bytes than announced still count as 100.
    EXPECT_EQ(Http::computeProgress(9, 3), 100);

    // Starts at 1,000,000 microseconds, which is 1000 ms.
    stdext::ManualTimeSource clock(1000 * 1000);
    stdext::ScopedTimeSource useClock(clock);
    int64_t last = 0;
    EXPECT_TRUE(Http::shouldEmitProgress(last, 10)) << "the first is never held back";
    clock.advanceMillis(99);
    // Held back, as only 99 ms have passed since the last report. The next call passes at the same
    // moment because it reports 100.
    EXPECT_FALSE(Http::shouldEmitProgress(last, 20));
    EXPECT_TRUE(Http::shouldEmitProgress(last, 100)) << "nor is 100 %";
    clock.advanceMillis(100);
    EXPECT_TRUE(Http::shouldEmitProgress(last, 30));

    int64_t sampleTime = stdext::millis();
    uint64_t sampleBytes = 0;
    clock.advanceMillis(200);
    // 50,000 bytes in 200 ms make 250,000 a second. The call also moves the sample's time and byte
    // count forward.
    EXPECT_EQ(Http::sampleSpeed(sampleTime, sampleBytes, 50000, 0), 250000);
    // With no time between two samples, the speed passed in is returned. The byte count stays at
    // 50,000, so the 10,000 new bytes are left for the next sample.
    EXPECT_EQ(Http::sampleSpeed(sampleTime, sampleBytes, 60000, 250000), 250000) << "no time has passed";
    EXPECT_EQ(sampleBytes, 50000u);

    HttpReply reply;
    // The reply is filled step by step, and the earlier values stay set. The checks thus also show
    // which cause wins when several apply.
    EXPECT_EQ(Http::describeHttpError(reply, false), "http_error::no_response");
    reply.received = true;
    reply.status = 204;
    EXPECT_EQ(Http::describeHttpError(reply, false), "");
    // A cancel outranks even a successful status.
    EXPECT_EQ(Http::describeHttpError(reply, true), "canceled");
    reply.status = 500;
    EXPECT_EQ(Http::describeHttpError(reply, false), "http_status::500");
    reply.error = HttpTransportError::failed;
    reply.errorCode = 7;
    // The transport error comes before status 500, which is still set.
    EXPECT_EQ(Http::describeHttpError(reply, false), "http_error_code::7");
    reply.errorMessage = "Read error";
    // A message, where there is one, replaces the bare error code.
    EXPECT_EQ(Http::describeHttpError(reply, false), "Read error");
}

TEST(HttpChecksumTest, CrcCheckValues)
{
    // The well-known check value of CRC-32 for these nine digits.
    EXPECT_EQ(g_crypt.crc32("123456789", false), "cbf43926");
    // Written without leading zeros, so a checksum may have fewer than eight digits.
    EXPECT_EQ(g_crypt.crc32("", false), "0");
}

} // namespace
