/*
 * Checks the relay proxies from the inside out: frames as exact bytes, the choice of links as a
 * plain function, the manager's lists before init(), then links and sessions against a FakeRelay
 * on loopback. In the loopback tests the session callbacks store their results through the
 * fixture's Events, which the fake relays share, so one waitFor() can watch both sides. A test
 * adds links, opens a session, lets the relay write frames, and waits for a condition rather than
 * for a fixed time.
 */
#include "net/proxy_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fake_relay.h"

namespace {

using namespace nettest;

// Shortens only the two check intervals, so that timers fire within a test's patience; the other
// limits keep their defaults.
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
    // The length 0x10 counts the 16 bytes after itself, little-endian like the other fields. Eight
    // zero bytes follow, then the client number, and last 5000 = 0x1388 as 88 13.
    const relay::Frame ping = relay::pingFrame(0xA1B2C3D4, 5000);
    EXPECT_EQ(*ping, (Bytes{0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1, 0x88, 0x13, 0, 0}));
    // An open frame has packet number 0 and carries the port in the last field: 7171 = 0x1C03,
    // sent as 03 1C.
    EXPECT_EQ(*relay::openFrame(0x01020304, 7171), (Bytes{12, 0, 4, 3, 2, 1, 0, 0, 0, 0, 0x03, 0x1C, 0, 0}));
    // A close frame is told apart from data by the packet number 0xFFFFFFFF.
    EXPECT_EQ(*relay::closeFrame(9), (Bytes{12, 0, 9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));

    // The largest payload fills the frame to 65535 bytes in total. Its length field then reads
    // 65535 - 2 = 65533 = 0xFFFD, sent as FD FF, of which 12 bytes are the three header fields and
    // 65521 the payload.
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
        // Counts the stream's own two length bytes too: "abc" gives 5 and an empty text gives 2.
        // It is 0 for kinds other than Data.
        size_t streamSize;
    };
    // The body needs three 32-bit fields, 12 bytes: 13 bytes less the length leave 11, one short.
    // Session 0 makes a ping reply whatever the other fields hold. In a data frame the inner
    // length must fit what follows: {4, 0, 'a', 'b', 'c'} claims four bytes and has three, and
    // {0xFF, 0xFF} claims 65535 and has none.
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
            // The stream points into the caller's frame at offset 2 + 12, at its length bytes, so
            // the frame has to outlive the parsed result.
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
        // Each link is written as usable or not, already carrying sessions or not, and its score,
        // where lower is better.
        std::vector<LinkView> links;
        int maxLinks;
        // Both results are indexes into links, with -1 for no change; a replacement sets both.
        int add;
        int remove;
    };
    // While fewer than maxLinks have joined, the best usable one is added without further
    // conditions. Once full, a newcomer is measured against the worst member: 25 against 45 gains
    // 20 and changes nothing, 24 gains 21 and takes its place. With a maximum of one, not even 0
    // against 500 switches, and two members that are equal at 50 offer no worst one to remove.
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
    // Without init() the lists still work, so proxies may be added before the manager runs.
    ProxyManager manager;
    EXPECT_FALSE(manager.isActive());
    EXPECT_EQ(manager.getPing(), 0);
    EXPECT_TRUE(manager.getProxies().empty());

    // Host and port together are the key: the second call repeats the first key and makes no new
    // entry, while port 7001 counts as another proxy.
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
    // The proxy on port 7001 is still listed here, so it is clear() that makes the manager
    // inactive.
    manager.clear();
    EXPECT_FALSE(manager.isActive());
}

// --- Links and sessions over loopback --------------------------------------

class RelayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The limits are set before init(), so the manager starts out with the short intervals.
        m_manager.setLimits(fastLimits());
        m_manager.init();
    }
    // Ends the manager while the fixture is whole. The two vectors are declared after it and so
    // are destroyed before it, and a callback that came later would push into a dead vector.
    void TearDown() override { m_manager.terminate(); }

    // Both callbacks change the vectors inside m_events.update(), which also lets a waiting test
    // look at its condition again.
    uint32_t openSession(uint16_t port = 7171)
    {
        return m_manager.addSession(
            port,
            [this](const relay::Frame& packet) { m_events.update([&] { m_delivered.push_back(streamText(packet)); }); },
            [this](const std::error_code& error) { m_events.update([&] { m_errors.push_back(error); }); });
    }
    // Conditions passed here read the vectors directly; outside a wait the tests go through
    // m_events.read().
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
    // Two length bytes and a body of 16: the three fields of a header and the round trip.
    ASSERT_EQ(ping.size(), 18u);
    EXPECT_EQ(Bytes(ping.begin(), ping.begin() + 10), (Bytes{0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(get32(ping, 10), proxyClientUid());
    // No reply has been timed before the first ping, so it reports 0.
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
    // Only the two length bytes were written. As 11 is below the smallest body of 12, the link has
    // to drop on the length alone instead of waiting for a body.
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
            // Only the first ping of the second connection is checked, hence the break; later ones
            // may carry a measured time.
            EXPECT_EQ(get32(received.frame, 14), Proxy::kPingAfterDisconnect);
            break;
        }
    }

    // A data frame whose stream runs past the frame's end.
    ASSERT_TRUE(waitFor([&] { return relay.frames().size() >= 4; }));
    // The stream claims 0xF0 = 240 bytes and one follows. The frame's own length is right, so this
    // reaches the check of the body.
    relay.write(relayFrame(5, 1, 0, {0xF0, 0, 'x'}));
    EXPECT_TRUE(waitFor([&] { return relay.closed() == 2 && relay.connections() == 3; }));
}

TEST_F(RelayTest, PacketsReachTheOwnerInOrderOnceEach)
{
    FakeRelay relay(m_events);
    m_manager.addProxy("127.0.0.1", relay.port(), 10);
    // The session opens without waiting for the link to connect; what is sent meanwhile must still
    // arrive, the open frame first.
    const uint32_t id = openSession(7171);
    m_manager.send(id, std::make_shared<Bytes>(Bytes{2, 0, 'h', 'i'}));
    ASSERT_TRUE(waitFor([&] { return relay.framesOfSession(id).size() >= 2; }));

    const auto sent = relay.framesOfSession(id);
    // The open frame takes number 0, so data packets count from 1.
    EXPECT_EQ(sent[0].frame, relayFrame(id, 0, 7171));
    EXPECT_EQ(sent[1].frame, (relayFrame(id, 1, 0, {2, 0, 'h', 'i'})));

    // Packet 3 comes early and is held until 2 fills the gap, then both are delivered. The
    // repeated 2 is dropped. Packet 4 is written last so that a wrongly delivered repeat would
    // show up before it in the list.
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
    // This is the client's second packet, and it acknowledges 4, the last number delivered in
    // order.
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
    // B's priority is far enough behind that no latency of the loopback
    // links, however loaded the machine, ranks it first.
    m_manager.addProxy("127.0.0.1", a.port(), 10);
    m_manager.addProxy("127.0.0.1", b.port(), 2000);
    // Both links must have exchanged pings before the session opens, or it could start on
    // whichever connected first.
    ASSERT_TRUE(waitFor([&] { return a.frames().size() >= 2 && b.frames().size() >= 2; }));

    const uint32_t id = openSession();
    for (const char letter : std::string("123"))
        m_manager.send(id, std::make_shared<Bytes>(Bytes{1, 0, uint8_t(letter)}));
    // One open frame and three packets make four frames.
    ASSERT_TRUE(waitFor([&] { return a.framesOfSession(id).size() >= 4; }));
    EXPECT_TRUE(b.framesOfSession(id).empty());

    // A acknowledges 2 and goes away for good.
    a.write(relayData(id, 1, 2, "x"));
    // The delivery of "x" proves that the frame was handled, and with it the acknowledgement of 2
    // it carries; only then may A stop.
    ASSERT_TRUE(waitFor([&] { return m_delivered.size() == 1; }));
    a.stop();

    ASSERT_TRUE(waitFor([&] { return b.framesOfSession(id).size() >= 2; }));
    const auto joined = b.framesOfSession(id);
    EXPECT_EQ(joined[0].frame, relayFrame(id, 0, 7171));
    // Packets 1 and 2 were acknowledged, so only 3 is sent again, after an open frame of B's own.
    // It keeps the acknowledgement 0 it was first sent with, from before "x" arrived.
    EXPECT_EQ(joined[1].frame, (relayFrame(id, 3, 0, {1, 0, '3'})));
    EXPECT_EQ(joined.size(), 2u);
}

TEST_F(RelayTest, ARemovedLinkLeavesTheSessionForTheNextBest)
{
    m_manager.setMaxActiveProxies(1);
    FakeRelay a(m_events);
    FakeRelay b(m_events);
    // B's priority is far enough behind that no latency of the loopback
    // links, however loaded the machine, ranks it first.
    m_manager.addProxy("127.0.0.1", a.port(), 10);
    m_manager.addProxy("127.0.0.1", b.port(), 2000);
    ASSERT_TRUE(waitFor([&] { return a.frames().size() >= 2 && b.frames().size() >= 2; }));
    const uint32_t id = openSession();
    ASSERT_TRUE(waitFor([&] { return a.framesOfSession(id).size() == 1; }));

    // Removing a link must move its session, not end it: B gets a fresh open frame and the owner
    // sees no error.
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
    // No relay is added in this test, so no data ever comes and the session runs into these 30 ms.
    idle.sessionIdleTimeout = 30ms;
    ProxyLimits bounded = fastLimits();
    // With no relay nothing is acknowledged, so the third of three packets exceeds the limit of 2.
    bounded.maxUnacknowledged = 2;
    const auto sendSize = [](size_t size) {
        return [size](ProxyManager& manager, uint32_t id) { manager.send(id, std::make_shared<Bytes>(size, 1)); };
    };
    // A packet of unusable size ends the session instead of being skipped, since a gap in the
    // stream could not be made good. Only the idle and the unacknowledged case have an error code
    // of their own; the rest report eof.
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
        // Cleared for each case, so that the comparison below also proves that the error was
        // reported exactly once.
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
    // Names under .invalid are reserved never to resolve, and terminate() follows at once, so it
    // may meet a lookup still under way and must not wait for it.
    manager.addProxy("relay.invalid", 7000, 0);
    manager.addProxy("127.0.0.1", 1, 0);
    manager.terminate();
    EXPECT_FALSE(manager.isStarted());
    // terminate() also empties the proxy list, so a second init() starts without the old links.
    EXPECT_FALSE(manager.isActive());
    // A second run of the same manager starts and stops again.
    manager.init();
    manager.terminate();
}

} // namespace
