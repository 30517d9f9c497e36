#include "net/proxy_manager.h"

#include <gtest/gtest.h>

#include <asio/read.hpp>
#include <asio/write.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

constexpr auto kWaitLimit = 10s;

uint32_t get32(const Bytes& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

void put32(Bytes& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// A frame as a relay writes it: the length, three words, then extra bytes.
Bytes relayFrame(uint32_t first, uint32_t second, uint32_t third, const Bytes& extra = {})
{
    Bytes frame;
    const size_t length = 12 + extra.size();
    frame.push_back(uint8_t(length));
    frame.push_back(uint8_t(length >> 8));
    put32(frame, first);
    put32(frame, second);
    put32(frame, third);
    frame.insert(frame.end(), extra.begin(), extra.end());
    return frame;
}

// A data frame carrying `text` as a game stream: its 2-byte length, then it.
Bytes relayData(uint32_t sessionId, uint32_t packetId, uint32_t ackId, const std::string& text)
{
    Bytes stream{uint8_t(text.size()), uint8_t(text.size() >> 8)};
    stream.insert(stream.end(), text.begin(), text.end());
    return relayFrame(sessionId, packetId, ackId, stream);
}

std::string streamText(const relay::Frame& packet)
{
    return std::string(packet->begin() + 2, packet->end());
}

// Everything the test waits for is recorded under this lock and announced.
class Events
{
public:
    template<typename F>
    void update(F&& change)
    {
        {
            std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }
    // Waits, bounded, until the condition (checked under the lock) holds.
    bool waitFor(const std::function<bool()>& condition)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWaitLimit, condition);
    }
    template<typename F>
    auto read(F&& reader)
    {
        std::lock_guard lock(m_mutex);
        return reader();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// A relay on loopback running on its own thread. It answers pings (unless
// told not to), records every frame a client sends with the connection it
// came on, and can write raw bytes to the latest connection.
class FakeRelay
{
public:
    struct Received
    {
        int connection;
        Bytes frame; // length included
    };

    explicit FakeRelay(Events& events) :
        m_events(events), m_acceptor(m_context, {asio::ip::make_address_v4("127.0.0.1"), 0}),
        m_guard(asio::make_work_guard(m_context))
    {
        accept();
        m_thread = std::thread([this] { m_context.run(); });
    }
    ~FakeRelay()
    {
        stop();
        m_guard.reset();
        m_context.stop();
        m_thread.join();
    }

    uint16_t port() const { return m_port; }
    void answerPings(bool answer)
    {
        m_events.update([&] { m_answerPings = answer; });
    }
    // Writes to the latest connection.
    void write(const Bytes& bytes)
    {
        asio::post(m_context, [this, bytes] {
            if (!m_sockets.empty())
                asio::write(m_sockets.back(), asio::buffer(bytes));
        });
    }
    // Closes every connection and stops accepting.
    void stop()
    {
        asio::post(m_context, [this] {
            std::error_code ignored;
            m_acceptor.close(ignored);
            for (auto& socket : m_sockets)
                socket.close(ignored);
        });
    }

    // Under the events' lock.
    int connections() const { return m_connections; }
    int closed() const { return m_closed; }
    std::vector<Received> frames() const { return m_frames; }
    std::vector<Received> framesOfSession(uint32_t sessionId) const
    {
        std::vector<Received> found;
        for (const auto& received : m_frames) {
            if (get32(received.frame, 2) == sessionId)
                found.push_back(received);
        }
        return found;
    }

private:
    void accept()
    {
        m_acceptor.async_accept([this](const std::error_code& error, asio::ip::tcp::socket socket) {
            if (error)
                return;
            m_sockets.push_back(std::move(socket));
            int index = 0;
            m_events.update([&] { index = ++m_connections; });
            readFrame(m_sockets.back(), index);
            accept();
        });
    }
    void readFrame(asio::ip::tcp::socket& socket, int index)
    {
        auto frame = std::make_shared<Bytes>(2);
        asio::async_read(socket, asio::buffer(*frame),
                         [this, &socket, index, frame](const std::error_code& error, size_t) {
                             if (error)
                                 return closedOne();
                             frame->resize(2 + (size_t((*frame)[0]) | size_t((*frame)[1]) << 8));
                             asio::async_read(socket, asio::buffer(frame->data() + 2, frame->size() - 2),
                                              [this, &socket, index, frame](const std::error_code& bodyError, size_t) {
                                                  if (bodyError)
                                                      return closedOne();
                                                  bool answer = false;
                                                  m_events.update([&] {
                                                      m_frames.push_back({index, *frame});
                                                      answer = m_answerPings;
                                                  });
                                                  if (answer && get32(*frame, 2) == 0)
                                                      asio::write(socket, asio::buffer(relayFrame(0, 0, 0)));
                                                  readFrame(socket, index);
                                              });
                         });
    }
    void closedOne()
    {
        m_events.update([&] { ++m_closed; });
    }

    Events& m_events;
    asio::io_context m_context;
    asio::ip::tcp::acceptor m_acceptor;
    asio::executor_work_guard<asio::io_context::executor_type> m_guard;
    const uint16_t m_port = m_acceptor.local_endpoint().port();
    std::list<asio::ip::tcp::socket> m_sockets;
    std::thread m_thread;
    bool m_answerPings = true;
    int m_connections = 0;
    int m_closed = 0;
    std::vector<Received> m_frames;
};

ProxyLimits fastLimits()
{
    ProxyLimits limits;
    limits.linkCheckInterval = 10ms;
    limits.sessionCheckInterval = 5ms;
    return limits;
}

// --- Frames ----------------------------------------------------------------

TEST(RelayFrames, ClientFramesHaveTheirLayout)
{
    const relay::Frame ping = relay::pingFrame(0xA1B2C3D4, 5000);
    EXPECT_EQ(*ping, (Bytes{0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1, 0x88, 0x13, 0, 0}));
    EXPECT_EQ(*relay::openFrame(0x01020304, 7171), (Bytes{12, 0, 4, 3, 2, 1, 0, 0, 0, 0, 0x03, 0x1C, 0, 0}));
    EXPECT_EQ(*relay::closeFrame(9), (Bytes{12, 0, 9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));

    const Bytes payload(relay::kMaxPayload, 0x5A);
    const relay::Frame data = relay::dataFrame(7, 1, 0, payload.data(), payload.size());
    ASSERT_EQ(data->size(), 65535u);
    EXPECT_EQ((*data)[0], 0xFD);
    EXPECT_EQ((*data)[1], 0xFF);
    EXPECT_EQ(get32(*data, 6), 1u);
    EXPECT_EQ(get32(*data, 10), 0u);
    EXPECT_EQ(data->back(), 0x5A);
}

TEST(RelayFrames, BodiesParseOrAreRefused)
{
    struct Case
    {
        const char* name;
        Bytes frame; // with its length, which parseBody does not read
        relay::Incoming::Kind kind;
        size_t streamSize;
    };
    const std::vector<Case> cases = {
        {"eleven bytes", Bytes(13, 0), relay::Incoming::Bad, 0},
        {"ping reply of twelve", relayFrame(0, 0, 0), relay::Incoming::PingReply, 0},
        {"ping reply with more", relayFrame(0, 3, 3, {1, 2, 3, 4}), relay::Incoming::PingReply, 0},
        {"close", relayFrame(5, 0xFFFFFFFF, 0), relay::Incoming::Closed, 0},
        {"data", relayData(5, 1, 0, "abc"), relay::Incoming::Data, 5},
        {"data with an empty stream", relayData(5, 1, 0, ""), relay::Incoming::Data, 2},
        {"data without its stream length", relayFrame(5, 1, 0, {3}), relay::Incoming::Bad, 0},
        {"data of twelve", relayFrame(5, 1, 0), relay::Incoming::Bad, 0},
        {"stream longer than the frame", relayFrame(5, 1, 0, {4, 0, 'a', 'b', 'c'}), relay::Incoming::Bad, 0},
        {"stream of the largest length", relayFrame(5, 1, 0, {0xFF, 0xFF}), relay::Incoming::Bad, 0},
    };
    for (const Case& c : cases) {
        const relay::Incoming incoming = relay::parseBody(c.frame.data() + 2, c.frame.size() - 2);
        EXPECT_EQ(incoming.kind, c.kind) << c.name;
        EXPECT_EQ(incoming.streamSize, c.streamSize) << c.name;
        if (incoming.kind == relay::Incoming::Data) {
            EXPECT_EQ(incoming.stream, c.frame.data() + 14) << c.name;
        }
    }
}

// --- Link choice -----------------------------------------------------------

TEST(RelayLinkChoice, GrowsToTheMaximumAndReplacesOnlyForAClearGain)
{
    struct Case
    {
        const char* name;
        std::vector<LinkView> links;
        int maxLinks;
        int add;
        int remove;
    };
    const std::vector<Case> cases = {
        {"nothing active", {{false, false, 30}}, 2, -1, -1},
        {"the best of three joins first", {{true, false, 100}, {true, false, 30}, {true, false, 40}}, 2, 1, -1},
        {"then the second best", {{true, false, 100}, {true, true, 30}, {true, false, 40}}, 2, 2, -1},
        {"full at two", {{true, false, 100}, {true, true, 30}, {true, true, 40}}, 2, -1, -1},
        {"after the 30 link drops, the 100 link joins",
         {{true, false, 100}, {false, false, 30}, {true, true, 40}},
         2,
         0,
         -1},
        {"25 against 30 and 45 changes nothing", {{true, true, 30}, {true, true, 45}, {true, false, 25}}, 2, -1, -1},
        {"24 replaces 45", {{true, true, 30}, {true, true, 45}, {true, false, 24}}, 2, 2, 1},
        {"one link never switches", {{true, true, 500}, {true, false, 0}}, 1, -1, -1},
        {"equal scores pick the earlier", {{true, false, 7}, {true, false, 7}}, 1, 0, -1},
        {"equal members: no distinct worst", {{true, true, 50}, {true, true, 50}, {true, false, 1}}, 2, -1, -1},
    };
    for (const Case& c : cases) {
        const LinkChoice choice = chooseLinks(c.links, c.maxLinks);
        EXPECT_EQ(choice.add, c.add) << c.name;
        EXPECT_EQ(choice.remove, c.remove) << c.name;
    }
}

// --- The manager without a thread ------------------------------------------

TEST(ProxyManagerLists, AddsOnceReportsAndClampsTheMaximum)
{
    ProxyManager manager;
    EXPECT_FALSE(manager.isActive());
    EXPECT_EQ(manager.getPing(), 0);
    EXPECT_TRUE(manager.getProxies().empty());

    manager.addProxy("relay.test", 7000, 1);
    manager.addProxy("relay.test", 7000, 2);
    manager.addProxy("relay.test", 7001, 3);
    EXPECT_TRUE(manager.isActive());
    const auto proxies = manager.getProxies();
    ASSERT_EQ(proxies.size(), 2u);
    EXPECT_EQ(proxies.at("relay.test:7000"), 0u);
    EXPECT_EQ(manager.getProxiesDebugInfo().at("relay.test:7001"),
              "P: 3 RP: 0 In: 0 (0)  Out: 0 (0) Conns: 0 Sess: 0 R: ");

    manager.removeProxy("relay.test", 7000);
    EXPECT_EQ(manager.getProxies().count("relay.test:7000"), 0u);
    manager.clear();
    EXPECT_FALSE(manager.isActive());
}

// --- Links and sessions over loopback --------------------------------------

class RelayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_manager.setLimits(fastLimits());
        m_manager.init();
    }
    void TearDown() override { m_manager.terminate(); }

    uint32_t openSession(uint16_t port = 7171)
    {
        return m_manager.addSession(
            port,
            [this](const relay::Frame& packet) { m_events.update([&] { m_delivered.push_back(streamText(packet)); }); },
            [this](const std::error_code& error) { m_events.update([&] { m_errors.push_back(error); }); });
    }
    bool waitFor(const std::function<bool()>& condition) { return m_events.waitFor(condition); }

    Events m_events;
    ProxyManager m_manager;
    std::vector<std::string> m_delivered;
    std::vector<std::error_code> m_errors;
};

TEST_F(RelayTest, FirstPingCarriesTheClientAndNoRoundTrip)
{
    FakeRelay relay(m_events);
    m_manager.addProxy("127.0.0.1", relay.port(), 10);
    ASSERT_TRUE(waitFor([&] { return relay.frames().size() >= 2; }));
    const Bytes ping = relay.frames()[0].frame;
    ASSERT_EQ(ping.size(), 18u);
    EXPECT_EQ(Bytes(ping.begin(), ping.begin() + 10), (Bytes{0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(get32(ping, 10), proxyClientUid());
    EXPECT_EQ(get32(ping, 14), 0u);

    const auto info = m_manager.getProxiesDebugInfo().at("127.0.0.1:" + std::to_string(relay.port()));
    EXPECT_NE(info.find("  Out: "), std::string::npos) << info;
    EXPECT_NE(info.find(" Conns: 1 Sess: 0 R: 127.0.0.1"), std::string::npos) << info;
}

TEST_F(RelayTest, BadFramesDropTheLinkWhichThenReconnects)
{
    FakeRelay relay(m_events);
    m_manager.addProxy("127.0.0.1", relay.port(), 10);
    ASSERT_TRUE(waitFor([&] { return relay.frames().size() >= 2; }));

    // A header of 11.
    relay.write({11, 0});
    ASSERT_TRUE(waitFor([&] { return relay.closed() == 1 && relay.connections() == 2; }));
    // The reconnect's first ping shows the round trip a disconnect leaves.
    ASSERT_TRUE(waitFor([&] {
        for (const auto& received : relay.frames()) {
            if (received.connection == 2)
                return true;
        }
        return false;
    }));
    for (const auto& received : relay.frames()) {
        if (received.connection == 2) {
            EXPECT_EQ(get32(received.frame, 14), Proxy::kPingAfterDisconnect);
            break;
        }
    }

    // A data frame whose stream runs past the frame's end.
    ASSERT_TRUE(waitFor([&] { return relay.frames().size() >= 4; }));
    relay.write(relayFrame(5, 1, 0, {0xF0, 0, 'x'}));
    EXPECT_TRUE(waitFor([&] { return relay.closed() == 2 && relay.connections() == 3; }));
}

TEST_F(RelayTest, PacketsReachTheOwnerInOrderOnceEach)
{
    FakeRelay relay(m_events);
    m_manager.addProxy("127.0.0.1", relay.port(), 10);
    const uint32_t id = openSession(7171);
    m_manager.send(id, std::make_shared<Bytes>(Bytes{2, 0, 'h', 'i'}));
    ASSERT_TRUE(waitFor([&] { return relay.framesOfSession(id).size() >= 2; }));

    const auto sent = relay.framesOfSession(id);
    EXPECT_EQ(sent[0].frame, relayFrame(id, 0, 7171));
    EXPECT_EQ(sent[1].frame, (relayFrame(id, 1, 0, {2, 0, 'h', 'i'})));

    relay.write(relayData(id, 1, 0, "one"));
    relay.write(relayData(id, 3, 0, "three"));
    relay.write(relayData(id, 2, 0, "two"));
    relay.write(relayData(id, 2, 0, "two again"));
    relay.write(relayData(id, 4, 0, "four"));
    ASSERT_TRUE(waitFor([&] { return m_delivered.size() >= 4; }));
    EXPECT_EQ(m_events.read([&] { return m_delivered; }), (std::vector<std::string>{"one", "two", "three", "four"}));

    // The next outgoing packet acknowledges what was delivered.
    m_manager.send(id, std::make_shared<Bytes>(Bytes{1, 0, '!'}));
    ASSERT_TRUE(waitFor([&] { return relay.framesOfSession(id).size() >= 3; }));
    EXPECT_EQ(relay.framesOfSession(id)[2].frame, (relayFrame(id, 2, 4, {1, 0, '!'})));

    // The relay's close frame ends the session.
    relay.write(relayFrame(id, 0xFFFFFFFF, 0));
    ASSERT_TRUE(waitFor([&] { return !m_errors.empty(); }));
    EXPECT_EQ(m_events.read([&] { return m_errors[0]; }), asio::error::eof);
}

TEST_F(RelayTest, AJoiningLinkGetsWhatWasNotAcknowledged)
{
    // One link at a time: the session starts on the better link A.
    m_manager.setMaxActiveProxies(1);
    FakeRelay a(m_events);
    FakeRelay b(m_events);
    m_manager.addProxy("127.0.0.1", a.port(), 10);
    m_manager.addProxy("127.0.0.1", b.port(), 50);
    ASSERT_TRUE(waitFor([&] { return a.frames().size() >= 2 && b.frames().size() >= 2; }));

    const uint32_t id = openSession();
    for (const char letter : std::string("123"))
        m_manager.send(id, std::make_shared<Bytes>(Bytes{1, 0, uint8_t(letter)}));
    ASSERT_TRUE(waitFor([&] { return a.framesOfSession(id).size() >= 4; }));
    EXPECT_TRUE(b.framesOfSession(id).empty());

    // A acknowledges 2 and goes away for good.
    a.write(relayData(id, 1, 2, "x"));
    ASSERT_TRUE(waitFor([&] { return m_delivered.size() == 1; }));
    a.stop();

    ASSERT_TRUE(waitFor([&] { return b.framesOfSession(id).size() >= 2; }));
    const auto joined = b.framesOfSession(id);
    EXPECT_EQ(joined[0].frame, relayFrame(id, 0, 7171));
    EXPECT_EQ(joined[1].frame, (relayFrame(id, 3, 0, {1, 0, '3'})));
    EXPECT_EQ(joined.size(), 2u);
}

TEST_F(RelayTest, ARemovedLinkLeavesTheSessionForTheNextBest)
{
    m_manager.setMaxActiveProxies(1);
    FakeRelay a(m_events);
    FakeRelay b(m_events);
    m_manager.addProxy("127.0.0.1", a.port(), 10);
    m_manager.addProxy("127.0.0.1", b.port(), 50);
    ASSERT_TRUE(waitFor([&] { return a.frames().size() >= 2 && b.frames().size() >= 2; }));
    const uint32_t id = openSession();
    ASSERT_TRUE(waitFor([&] { return a.framesOfSession(id).size() == 1; }));

    m_manager.removeProxy("127.0.0.1", a.port());
    EXPECT_TRUE(waitFor([&] { return b.framesOfSession(id).size() == 1; }));
    EXPECT_EQ(m_events.read([&] { return m_errors.size(); }), 0u);
}

TEST_F(RelayTest, SessionsEndWithTheirReason)
{
    struct Case
    {
        const char* name;
        ProxyLimits limits;
        std::function<void(ProxyManager&, uint32_t)> act;
        std::error_code error;
    };
    ProxyLimits idle = fastLimits();
    idle.sessionIdleTimeout = 30ms;
    ProxyLimits bounded = fastLimits();
    bounded.maxUnacknowledged = 2;
    const auto sendSize = [](size_t size) {
        return [size](ProxyManager& manager, uint32_t id) { manager.send(id, std::make_shared<Bytes>(size, 1)); };
    };
    const std::vector<Case> cases = {
        {"no relay data", idle, [](ProxyManager&, uint32_t) {}, asio::error::timed_out},
        {"removed", fastLimits(), [](ProxyManager& manager, uint32_t id) { manager.removeSession(id); },
         asio::error::eof},
        {"cleared", fastLimits(), [](ProxyManager& manager, uint32_t) { manager.clear(); }, asio::error::eof},
        {"empty packet", fastLimits(), sendSize(0), asio::error::eof},
        {"packet too long", fastLimits(), sendSize(relay::kMaxPayload + 1), asio::error::eof},
        {"too much unacknowledged", bounded,
         [](ProxyManager& manager, uint32_t id) {
             for (int i = 0; i < 3; ++i)
                 manager.send(id, std::make_shared<Bytes>(3, 1));
         },
         asio::error::no_buffer_space},
    };
    for (const Case& c : cases) {
        m_events.update([&] { m_errors.clear(); });
        m_manager.setLimits(c.limits);
        const uint32_t id = openSession();
        EXPECT_NE(id, 0u);
        c.act(m_manager, id);
        ASSERT_TRUE(waitFor([&] { return !m_errors.empty(); })) << c.name;
        EXPECT_EQ(m_events.read([&] { return m_errors; }), std::vector<std::error_code>{c.error}) << c.name;
        m_manager.removeSession(id);
    }
}

TEST(ProxyManagerShutdown, ReturnsWhileANameIsStillBeingResolved)
{
    ProxyManager manager;
    manager.init();
    manager.addProxy("relay.invalid", 7000, 0);
    manager.addProxy("127.0.0.1", 1, 0);
    manager.terminate();
    EXPECT_FALSE(manager.isStarted());
    EXPECT_FALSE(manager.isActive());
    // A second run of the same manager starts and stops again.
    manager.init();
    manager.terminate();
}

} // namespace
