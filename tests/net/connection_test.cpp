/*
 * Checks Connection against a real TCP peer on loopback: connecting, reading, batched writing,
 * closing, the guard time-out and failures. The fixture owns both ends; connectPair joins them,
 * after which a test drives m_client while m_peer plays the server. The peer and the acceptor run
 * on g_ioService, so their handlers make progress while a test polls, and waits go through
 * pollUntil instead of blocking. Errors that the client reports gather in m_errors, whose first
 * entry is the usual sign that a link has ended.
 */
#include "net/connection.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <asio/read.hpp>
#include <asio/write.hpp>

#include "core/stdext/exception.h"
#include "core/stdext/time.h"
#include "net_poll_support.h"
#include "net_test_support.h"

namespace {

using namespace std::chrono_literals;
using nettest::LogCapture;

using nettest::pollUntil;

// The condition stays false, so the polling lasts the full 50 ms. Tests use it to show that
// something does not happen.
void pollAWhile()
{
    pollUntil([] { return false; }, 50ms);
}

class ConnectionTest : public ::testing::Test
{
protected:
    // The order matters: everything is closed first, then the polling lets cancelled handlers run
    // while the fixture they point to still exists. The guard time-out is static and would
    // otherwise stay changed for later tests.
    void TearDown() override
    {
        m_client->close();
        // Some tests have closed the peer or the acceptor already, so errors are of no interest
        // here.
        std::error_code ignored;
        m_peer.close(ignored);
        m_acceptor.close(ignored);
        Connection::setGuardTimeout(Connection::kDefaultGuardTimeout);
        pollAWhile();
    }

    // The system picked the port, as the acceptor binds to port 0. It can be asked for only while
    // the acceptor is open.
    uint16_t port() const { return m_acceptor.local_endpoint().port(); }

    void connectPair()
    {
        m_acceptor.async_accept(m_peer, [this](const std::error_code& error) { m_accepted = !error; });
        m_client->setErrorCallback([this](const std::error_code& error) { m_errors.push_back(error); });
        m_client->connect("127.0.0.1", port(), [this] {
            // Records the two flags as they stand inside the callback, for ConnectsOnLoopback to
            // compare.
            m_flagsInCallback = {m_client->isConnected(), m_client->isConnecting()};
        });
        // Both flags are set while the connect callback runs, so waiting for isConnecting to clear
        // also waits for that callback to end.
        ASSERT_TRUE(pollUntil([&] { return m_accepted && m_client->isConnected() && !m_client->isConnecting(); }));
    }

    // Reads without blocking, because the client sends its output during the polls and a blocking
    // read would hold them up. The wait ends at exactly `size` bytes or at an error; bytes that
    // never came stay zero.
    std::string peerReceive(size_t size)
    {
        std::string data(size, '\0');
        bool done = false;
        asio::async_read(m_peer, asio::buffer(data), [&](const std::error_code&, size_t) { done = true; });
        EXPECT_TRUE(pollUntil([&] { return done; }));
        return data;
    }

    // Blocks until the system has taken the data, which suits a few bytes. Tests that send 64 KB
    // or more use async_write, so the polls can empty the other end meanwhile.
    void peerSend(const std::string& data) { asio::write(m_peer, asio::buffer(data)); }

    // Starts a read of the given kind and waits for its bytes.
    std::string readWith(const std::function<void(Connection::RecvCallback)>& start)
    {
        std::string received;
        bool done = false;
        start([&](const uint8_t* data, size_t size) {
            // Copies the bytes inside the callback, as they are used after it has returned.
            received.assign(reinterpret_cast<const char*>(data), size);
            done = true;
        });
        // A reported error ends the wait as well, and the result is then empty.
        EXPECT_TRUE(pollUntil([&] { return done || !m_errors.empty(); }));
        return received;
    }

    // Listens from construction on, so a connect can succeed before async_accept has been handled.
    asio::ip::tcp::acceptor m_acceptor{g_ioService, {asio::ip::address_v4::loopback(), 0}};
    asio::ip::tcp::socket m_peer{g_ioService};
    ConnectionPtr m_client = std::make_shared<Connection>();
    std::vector<std::error_code> m_errors;
    std::pair<bool, bool> m_flagsInCallback{false, false};
    bool m_accepted = false;
};

TEST_F(ConnectionTest, ConnectsOnLoopback)
{
    LogCapture log;
    // Without a connection the address is 0 and an error is logged; nothing is thrown.
    EXPECT_EQ(m_client->getIp(), 0);
    EXPECT_TRUE(log.hasError("Getting remote ip"));

    connectPair();
    EXPECT_EQ(m_flagsInCallback, std::make_pair(true, true)) << "both flags are set during the callback";
    // 127 + 1 * 2^24 = 16777343.
    EXPECT_EQ(m_client->getIp(), 16777343) << "127.0.0.1 with its first octet lowest";
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(ConnectionTest, ThreeKindsOfRead)
{
    connectPair();
    peerSend("abcdef");
    // All six bytes may have arrived, yet the callback gets the four asked for and the next read
    // finds the other two.
    EXPECT_EQ(readWith([&](auto callback) { m_client->read(4, callback); }), "abcd");
    EXPECT_EQ(readWith([&](auto callback) { m_client->read(2, callback); }), "ef");
    // A read of zero bytes still calls back, with no data; without that call the wait in readWith
    // would fail.
    EXPECT_EQ(readWith([&](auto callback) { m_client->read(0, callback); }), "");

    peerSend("one\r\ntwo\r\nrest");
    EXPECT_EQ(readWith([&](auto callback) { m_client->read_until("\r\n", callback); }), "one\r\n");
    // What followed the delimiter is searched first, then handed to later reads.
    EXPECT_EQ(readWith([&](auto callback) { m_client->read_until("\r\n", callback); }), "two\r\n");
    EXPECT_EQ(readWith([&](auto callback) { m_client->read(2, callback); }), "re");
    // The two bytes left over from "rest" satisfy this read although the peer sends nothing new.
    EXPECT_EQ(readWith([&](auto callback) { m_client->read_some(callback); }), "st");
    peerSend("more");
    EXPECT_EQ(readWith([&](auto callback) { m_client->read_some(callback); }), "more");
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(ConnectionTest, ANextReadStartedInsideTheCallbackSeesOnlyWhatFollows)
{
    connectPair();
    peerSend("12345678");
    std::vector<std::string> parts;
    // A named std::function, since the lambda has to pass itself on to the next read.
    std::function<void(const uint8_t*, size_t)> onPart = [&](const uint8_t* data, size_t size) {
        parts.emplace_back(reinterpret_cast<const char*>(data), size);
        // Eight bytes in steps of two make four parts, so the fourth call starts no further read.
        if (parts.size() < 4)
            m_client->read(2, onPart);
    };
    m_client->read(2, onPart);
    ASSERT_TRUE(pollUntil([&] { return parts.size() == 4; }));
    EXPECT_EQ(parts, (std::vector<std::string>{"12", "34", "56", "78"}));
}

TEST_F(ConnectionTest, WritesBeforeAPollLeaveAsOneSend)
{
    connectPair();
    const std::string one = "one", two = "two", three = "three";
    for (const std::string* part : {&one, &two, &three})
        m_client->write(reinterpret_cast<const uint8_t*>(part->data()), part->size());
    EXPECT_EQ(m_client->getSendsStarted(), 0u) << "writing never sends by itself";
    // 3 + 3 + 5 = 11 bytes. The polls inside peerReceive set off the send, and the counter then
    // shows that the three writes shared it.
    EXPECT_EQ(peerReceive(11), "onetwothree");
    EXPECT_EQ(m_client->getSendsStarted(), 1u);

    m_client->write(reinterpret_cast<const uint8_t*>("four"), 4);
    EXPECT_EQ(peerReceive(4), "four");
    EXPECT_EQ(m_client->getSendsStarted(), 2u);

    // Never connected, so what is written has nowhere to go.
    auto idle = std::make_shared<Connection>();
    idle->write(reinterpret_cast<const uint8_t*>("lost"), 4);
    pollAWhile();
    EXPECT_EQ(idle->getSendsStarted(), 0u) << "a write while idle is dropped";
}

TEST_F(ConnectionTest, CloseSendsPendingOutputFirst)
{
    connectPair();
    m_client->write(reinterpret_cast<const uint8_t*>("bye"), 3);
    m_client->close();
    // A second close must change nothing and must not drop the output that still waits.
    m_client->close();
    EXPECT_FALSE(m_client->isConnected());
    EXPECT_EQ(peerReceive(3), "bye");
    std::array<char, 1> rest{};
    std::error_code error;
    // After the three bytes, the peer sees an orderly end of the stream and not a reset.
    m_peer.read_some(asio::buffer(rest), error);
    EXPECT_EQ(error, asio::error::eof);
}

TEST_F(ConnectionTest, CloseNeverReportsTheCancelledRead)
{
    connectPair();
    bool called = false;
    m_client->read(4, [&](const uint8_t*, size_t) { called = true; });
    m_client->close();
    // Exactly the four bytes the read asked for, so a read that had survived the close would call
    // back.
    peerSend("late");
    pollAWhile();
    EXPECT_FALSE(called);
    EXPECT_TRUE(m_errors.empty()) << "operation aborted is never reported";
}

TEST_F(ConnectionTest, GuardEndsASilentPeer)
{
    connectPair();
    // Set after the connection stands and before the read starts, so the short limit applies to
    // the read and not to connecting.
    Connection::setGuardTimeout(20ms);
    m_client->read(4, [](const uint8_t*, size_t) { ADD_FAILURE() << "nothing was sent"; });
    ASSERT_TRUE(pollUntil([&] { return !m_errors.empty(); }));
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0], asio::error::timed_out);
    EXPECT_FALSE(m_client->isConnected());
    // The reason can still be asked for after the link has closed.
    EXPECT_EQ(m_client->getError(), asio::error::timed_out);
}

TEST_F(ConnectionTest, EachReadHasAGuardOfItsOwn)
{
    connectPair();
    Connection::setGuardTimeout(500ms);
    // Reads answered at once, for longer than two guard periods: a guard that
    // outlived its read would end the link.
    const auto end = std::chrono::steady_clock::now() + 1200ms;
    // Stops at the first error too, so a failure shows at once and not after the full 1200 ms.
    while (std::chrono::steady_clock::now() < end && m_errors.empty()) {
        peerSend("x");
        readWith([&](auto callback) { m_client->read(1, callback); });
    }
    EXPECT_TRUE(m_errors.empty());
    EXPECT_TRUE(m_client->isConnected());
}

TEST_F(ConnectionTest, DelimiterThatNeverComesIsCapped)
{
    connectPair();
    bool called = false;
    m_client->read_until("\n", [&](const uint8_t*, size_t) { called = true; });
    // Goes 1000 bytes beyond the cap without a single newline.
    const std::string flood(Connection::kMaxDelimitedRead + 1000, 'x');
    asio::async_write(m_peer, asio::buffer(flood), [](const std::error_code&, size_t) {});
    ASSERT_TRUE(pollUntil([&] { return !m_errors.empty(); }));
    EXPECT_FALSE(called);
    EXPECT_EQ(m_errors.size(), 1u);
    EXPECT_FALSE(m_client->isConnected());
}

TEST_F(ConnectionTest, DelimitedReadAtTheCapReportsItsFullSize)
{
    connectPair();
    // 65,536 bytes: a size cut to 16 bits would read as 0.
    const std::string line = std::string(Connection::kMaxDelimitedRead - 1, 'y') + "\n";
    asio::async_write(m_peer, asio::buffer(line), [](const std::error_code&, size_t) {});
    const std::string got = readWith([&](auto callback) { m_client->read_until("\n", callback); });
    EXPECT_TRUE(m_errors.empty());
    // The size is compared first, so a wrong length is reported as a number and not just as two
    // very long texts.
    EXPECT_EQ(got.size(), line.size());
    EXPECT_EQ(got, line);
}

TEST_F(ConnectionTest, PeerResetIsReportedOnce)
{
    connectPair();
    m_client->read(4, [](const uint8_t*, size_t) {});
    // With lingering on and a time of zero, closing sends a reset instead of an orderly end.
    m_peer.set_option(asio::socket_base::linger(true, 0));
    m_peer.close();
    ASSERT_TRUE(pollUntil([&] { return !m_errors.empty(); }));
    EXPECT_EQ(m_errors.size(), 1u);
    // The error must be the peer's reset, not the cancelling of the client's own read.
    EXPECT_NE(m_errors[0], asio::error::operation_aborted);
    EXPECT_FALSE(m_client->isConnected());
}

TEST_F(ConnectionTest, WritingToAResetPeerCostsOnlyTheLink)
{
    connectPair();
    m_peer.set_option(asio::socket_base::linger(true, 0));
    m_peer.close();
    const std::string chunk(64 * 1024, 'w');
    // The first send may still be accepted; the ones after the reset fail, without a signal.
    for (int i = 0; i < 20 && m_errors.empty(); ++i) {
        // One chunk and one 50 ms poll a round, for up to 20 rounds; the loop ends with the first
        // error.
        m_client->write(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
        pollAWhile();
    }
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_FALSE(m_client->isConnected());
}

TEST_F(ConnectionTest, RefusedConnectEndsIdle)
{
    // Ask for the port before closing the acceptor. Once it is closed, nothing listens there and
    // the connect is refused.
    const uint16_t closedPort = port();
    m_acceptor.close();
    m_client->setErrorCallback([this](const std::error_code& error) { m_errors.push_back(error); });
    bool connected = false;
    m_client->connect("127.0.0.1", closedPort, [&] { connected = true; });
    EXPECT_TRUE(m_client->isConnecting());
    ASSERT_TRUE(pollUntil([&] { return !m_errors.empty(); }));
    EXPECT_EQ(m_errors, std::vector<std::error_code>{asio::error::connection_refused});
    EXPECT_FALSE(connected);
    EXPECT_FALSE(m_client->isConnected() || m_client->isConnecting());
}

TEST_F(ConnectionTest, AFailingReceiverEndsTheLinkNotThePoll)
{
    connectPair();
    peerSend("bad!");
    LogCapture log;
    // The exception thrown by the receiver is caught: its text goes to the log, the link closes
    // with protocol_error, and the polling goes on.
    m_client->read(4, [](const uint8_t*, size_t) { throw stdext::exception("InputMessage eof reached"); });
    ASSERT_TRUE(pollUntil([&] { return !m_errors.empty(); }));
    EXPECT_EQ(m_errors[0], std::errc::protocol_error);
    EXPECT_TRUE(log.hasError("Dropped a network message: InputMessage eof reached"));
    EXPECT_FALSE(m_client->isConnected());
}

TEST_F(ConnectionTest, ElapsedTicksCountWholeMillisecondsSinceTheLastRead)
{
    stdext::ManualTimeSource clock(1'000'000);
    // Installed before the read, so the time of the last read comes from the manual clock too.
    stdext::ScopedTimeSource installed(clock);
    connectPair();
    peerSend("x");
    readWith([&](auto callback) { m_client->read(1, callback); });
    EXPECT_EQ(m_client->getElapsedTicksSinceLastRead(), 0);
    // The clock counts microseconds: 1999 are one whole millisecond, cut off and not rounded up to
    // 2.
    clock.advance(1999);
    EXPECT_EQ(m_client->getElapsedTicksSinceLastRead(), 1);
}

} // namespace

namespace {

TEST(ConnectionAddressTest, APeerWithoutAnIpv4AddressIsAnError)
{
    // Open, bind and listen each run only if the step before succeeded. A machine without IPv6
    // thus ends in a skip and not in a failure.
    std::error_code error;
    asio::ip::tcp::acceptor acceptor(g_ioService);
    acceptor.open(asio::ip::tcp::v6(), error);
    if (!error)
        acceptor.bind({asio::ip::address_v6::loopback(), 0}, error);
    if (!error)
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error)
        GTEST_SKIP() << "no IPv6 loopback here: " << error.message();
    asio::ip::tcp::socket peer(g_ioService);
    bool accepted = false;
    acceptor.async_accept(peer, [&](const std::error_code& failure) { accepted = !failure; });
    auto client = std::make_shared<Connection>();
    client->connect("::1", acceptor.local_endpoint().port(), [] {});
    ASSERT_TRUE(pollUntil([&] { return accepted && client->isConnected() && !client->isConnecting(); }));
    // Connected, but with no IPv4 address to return: this throws, unlike an unconnected client,
    // which gets 0.
    EXPECT_THROW(client->getIp(), stdext::exception);
    client->close();
    peer.close();
    acceptor.close();
    // Lets the remaining handlers run while the local variables they refer to still exist.
    pollAWhile();
}

} // namespace
