// The service's WebSockets against a loopback echo server, plain and over
// TLS: open, messages, close codes both ways, refused handshakes.

#include <gtest/gtest.h>

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "net/http_events_support.h"

namespace {

using httptest::HttpServiceTest;

// The accept value a server answers to a handshake key.
std::string acceptFor(const std::string& key)
{
    // The WebSocket standard has the server hash the client's key joined with this fixed
    // identifier, so it must match exactly.
    const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    // The 20-byte digest encodes to 28 characters plus a terminating zero, which the returned
    // length leaves out.
    unsigned char encoded[64] = {};
    const int length = EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(encoded), size_t(length));
}

// The parameter picks the transport: false runs a test over plain ws, true over wss with the
// certificate signed by the test authority.
class HttpWebSocketTest : public HttpServiceTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        HttpServiceTest::SetUp();
        // Without the certificate files a wss run cannot work; a fatal failure here keeps the test
        // body from running.
        ASSERT_TRUE(m_certificates.ok());
        g_http.setCaCertificateFile(m_certificates.caFile());
        m_server.emplace(GetParam() ? &m_certificates : nullptr);
    }

    void TearDown() override
    {
        // The echo server is still up while the base class tears down, and is stopped only
        // afterwards.
        HttpServiceTest::TearDown();
        m_server.reset();
    }

    std::string address() const
    {
        return std::string(GetParam() ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(m_server->port()) + "/";
    }

    httptest::Certificates m_certificates;
    std::optional<httptest::EchoServer> m_server;
};

TEST_P(HttpWebSocketTest, EchoesAndClosesWithTheNormalCode)
{
    // Field names ignore case, so this odd spelling must still reach the server as its User-Agent.
    g_http.addCustomHeader("user-AGENT", "corvanth-test");
    const int id = g_http.ws(address(), 0);
    EXPECT_TRUE(g_http.wsSend(id, "early")) << "the socket exists while it connects";
    ASSERT_EQ(waitFor("onWsOpen", id), "onWsOpen|" + std::to_string(id) + "|code::websocket_open");
    EXPECT_TRUE(g_http.wsSend(id, "hello"));
    ASSERT_TRUE(waitFor("onWsMessage", id));
    // The wait above can be met by "early" alone, so this goes on until the open and both messages
    // are in. Their order shows that text sent while connecting is kept and goes out first.
    EXPECT_TRUE(httptest::pollUntil([&] { return events().size() >= 3; }));
    EXPECT_EQ(events().at(1), "onWsMessage|" + std::to_string(id) + "|early");
    EXPECT_EQ(events().at(2), "onWsMessage|" + std::to_string(id) + "|hello");
    EXPECT_EQ(m_server->lastUserAgent(), "corvanth-test");

    EXPECT_TRUE(g_http.wsClose(id));
    EXPECT_TRUE(g_http.wsClose(id)) << "already closing";
    EXPECT_EQ(waitFor("onWsClose", id), "onWsClose|" + std::to_string(id) + "|close_code::normal|1000|");
    // The server's session thread records the code in its own time, so the test has to wait for
    // it.
    EXPECT_TRUE(httptest::pollUntil([&] { return m_server->lastClientCloseCode() == 1000; }));
    EXPECT_FALSE(g_http.wsSend(id, "late"));
    EXPECT_TRUE(g_http.wsClose(id)) << "already closed";
    // One more poll gives a second close event the chance to show up before the count.
    g_dispatcher.poll();
    EXPECT_EQ(countOf("onWsClose", id), 1u) << "the close is told once";
}

TEST_P(HttpWebSocketTest, ThePeersCloseCodeAndReasonArePassedOn)
{
    const int id = g_http.ws(address(), 0);
    ASSERT_TRUE(waitFor("onWsOpen", id));
    EXPECT_TRUE(g_http.wsSend(id, "close 4001 going away now"));
    // A code without a name of its own appears as its number, where 1000 reads close_code::normal.
    EXPECT_EQ(waitFor("onWsClose", id), "onWsClose|" + std::to_string(id) + "|close_code::4001|4001|going away now");
    EXPECT_TRUE(g_http.cancel(id)) << "the socket has gone";
    g_dispatcher.poll();
    EXPECT_EQ(countOf("onWsClose", id), 1u);
}

TEST_P(HttpWebSocketTest, TerminateClosesOpenSockets)
{
    const int id = g_http.ws(address(), 0);
    // Only a socket known to be open lets the failed send below say something about terminate().
    ASSERT_TRUE(waitFor("onWsOpen", id));
    g_http.terminate();
    EXPECT_FALSE(g_http.wsSend(id, "after"));
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, HttpWebSocketTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "wss" : "ws"; });

class HttpWebSocketHandshakeTest : public HttpServiceTest
{
};

TEST_F(HttpWebSocketHandshakeTest, AcceptValueOfTheStandardsExample)
{
    // Checks the helper against a known pair, since the handshake test below judges the client by
    // it.
    EXPECT_EQ(acceptFor("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

// A server that answers every handshake with the given accept value.
class RawHandshakeServer
{
    using tcp = boost::asio::ip::tcp;

public:
    explicit RawHandshakeServer(bool correct) : m_acceptor(m_io, {boost::asio::ip::make_address("127.0.0.1"), 0})
    {
        m_thread = std::thread([this, correct] {
            boost::system::error_code error;
            tcp::socket socket(m_io);
            m_acceptor.accept(socket, error);
            if (error)
                return;
            boost::asio::streambuf buffer;
            boost::asio::read_until(socket, buffer, "\r\n\r\n", error);
            std::string request(boost::asio::buffers_begin(buffer.data()), boost::asio::buffers_end(buffer.data()));
            const std::string field = "Sec-WebSocket-Key: ";
            const size_t at = request.find(field);
            std::string key = at == std::string::npos ? "" : request.substr(at + field.size());
            key = key.substr(0, key.find('\r'));
            // The wrong value is the proper hash of another key, so its length and form give
            // nothing away and the client has to compare it.
            const std::string accept = correct ? acceptFor(key) : acceptFor(key + "x");
            const std::string reply = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                      "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                                      accept + "\r\n\r\n";
            boost::asio::write(socket, boost::asio::buffer(reply), error);
            char byte = 0;
            // Holds the connection open until the client sends something or closes; returning at
            // once would destroy the socket under the client.
            socket.read_some(boost::asio::buffer(&byte, 1), error);
        });
    }
    ~RawHandshakeServer()
    {
        // A blocking accept wakes only for a connection.
        boost::system::error_code ignored;
        tcp::socket wake(m_io);
        wake.connect(m_acceptor.local_endpoint(), ignored);
        m_thread.join();
    }

    int port() const { return m_acceptor.local_endpoint().port(); }

private:
    boost::asio::io_context m_io;
    tcp::acceptor m_acceptor;
    std::thread m_thread;
};

TEST_F(HttpWebSocketHandshakeTest, AWrongAcceptValueFailsTheHandshake)
{
    // The correct value goes first: it shows that the rest of the reply is acceptable, so the
    // failure in the second round comes from the accept value alone.
    for (const bool correct : {true, false}) {
        RawHandshakeServer server(correct);
        const int id = g_http.ws("ws://127.0.0.1:" + std::to_string(server.port()) + "/", 0);
        if (correct) {
            EXPECT_TRUE(waitFor("onWsOpen", id));
            EXPECT_TRUE(g_http.wsClose(id));
            // This server never answers with a close frame, so the test waits for a second event
            // of whatever kind.
            EXPECT_TRUE(httptest::pollUntil([&] { return events().size() >= 2; }));
        } else {
            const auto failed = waitFor("onWsError", id);
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->rfind("onWsError|" + std::to_string(id) + "|close_code::error ", 0), 0u) << *failed;
        }
    }
}

TEST_F(HttpWebSocketHandshakeTest, ASelfSignedServerIsRefused)
{
    httptest::Certificates certificates;
    ASSERT_TRUE(certificates.ok());
    g_http.setCaCertificateFile(certificates.caFile());
    httptest::EchoServer trusted(&certificates);
    httptest::EchoServer selfSigned(&certificates, true);
    // This connection shows that the authority file works. The other server's certificate carries
    // the same names, so its refusal comes from who signed it, not from a name mismatch.
    const int good = g_http.ws("wss://127.0.0.1:" + std::to_string(trusted.port()) + "/", 0);
    ASSERT_TRUE(waitFor("onWsOpen", good));
    const int refused = g_http.ws("wss://127.0.0.1:" + std::to_string(selfSigned.port()) + "/", 0);
    EXPECT_TRUE(waitFor("onWsError", refused));
}

} // namespace
