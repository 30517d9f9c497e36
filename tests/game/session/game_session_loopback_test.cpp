// Whole sessions against the fake game server on loopback, in each frame
// profile: the login with and without a challenge, the game start, pings in
// both directions, the connection watch on the settable clock, and every way
// a session ends, with the loop still running afterwards.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "game/fake_game_server.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session_test_support.h"
#include "net/net_poll_support.h"
#include "net/net_test_support.h"

namespace {

using nettest::pollUntil;
using testsupport::FakeGameServer;
using Bytes = testsupport::ServerMessageBuilder;
using Events = std::vector<std::string>;
using Feature = Crv::GameFeature;

using testsupport::FrameProfile;
using testsupport::kFrameProfiles;

// The login message the profile's client reads.
std::string loginMessage(uint16_t version)
{
    // The id 0x10203040 is what the tests later expect of the local player. Only the message's
    // content is built here, without any frame, so callers can append further opcodes and have
    // them read in the same message.
    Bytes login;
    login.u8(0x17).u32(0x10203040).u16(50).u8(1).u8(0).u8(0);
    // Clients above version 1280 read one byte more. Left out, the first opcode a caller appends
    // would be taken for that byte.
    if (version > 1280)
        login.u8(0);
    return login.bytes();
}

// Owns the clock and the fake server of one test and drives the global g_game against them. A test
// picks a frame profile, starts a server and then logs in, in that order, since the login takes
// its port from the server.
class SessionLoopbackTest : public testsupport::GameLoginTest
{
protected:
    void SetUp() override
    {
        testsupport::GameLoginTest::SetUp();
        // A skip raised in the base set-up returns only from that function, so it has to be asked
        // for here before going on.
        if (IsSkipped())
            return;
        m_clock.emplace();
        // Scripts end the session from inside its events through these.
        g_lua.bindGlobalFunction("forceLogout", [] { g_game.forceLogout(); });
        g_lua.bindGlobalFunction("cancelLogin", [] { g_game.cancelLogin(); });
    }

    void TearDown() override
    {
        // The order matters: the session ends first, then the server goes, then the loop runs for
        // 20 ms for what closing left behind, and only then is the clock given up. After a skipped
        // set-up both optionals are empty and resetting them does nothing.
        g_game.processDisconnect();
        m_server.reset();
        // Let the closed sockets' handlers run.
        pollUntil([] { return false; }, std::chrono::milliseconds(20));
        m_clock.reset();
        testsupport::GameLoginTest::TearDown();
    }

    FakeGameServer& startServer()
    {
        // Starting a server destroys the one before it, so a reference from an earlier call must
        // not be used afterwards. Tests that loop over cases get a fresh server with empty records
        // each round.
        m_server.emplace(testsupport::SessionRsaKey::get().file(), testsupport::SessionRsaKey::kSize);
        return *m_server;
    }

    void login(const std::string& record = "")
    {
        // Other checks rely on these values: the account is read back as the number 12345, the
        // password is searched for on the wire, and the world name is expected in the world line.
        g_game.loginWorld("12345", "secret", "Arden", "127.0.0.1", m_server->port(), "Knight", "", "", record);
    }

    // Logged in and in the game, with the events of getting there cleared.
    void enterGame()
    {
        // Needs a profile and a running server. A failed assertion returns from this helper only,
        // so the calling test goes on after it and may report further failures.
        login();
        ASSERT_TRUE(pollUntil([&] { return m_server->login().has_value(); }));
        // The login and the 0x0F that starts the game travel in one message.
        m_server->send(loginMessage(g_game.getClientVersion()) + "\x0F");
        ASSERT_TRUE(pollUntil([] { return g_game.isOnline(); }));
        // The client sends its fight modes by itself once the game starts. Waiting for them here
        // keeps them out of the counts that tests take right after this call.
        ASSERT_TRUE(pollUntil([&] { return !m_server->received().empty(); })) << "the fight modes";
        m_events.clear();
    }

    // Runs the loop until at least this many events are logged, or gives up and returns false.
    // Extra events do not fail it, so callers compare the exact list afterwards.
    bool eventsReach(size_t count)
    {
        return pollUntil([&] { return m_events.events().size() >= count; });
    }

    // Time stands still until a test advances it, and timers that fall due run inside that call,
    // so their events can be checked on the next line.
    std::optional<testsupport::GameClock> m_clock;
    std::optional<FakeGameServer> m_server;
};

// Follows one login through every stage, six times: three frame profiles would give little alone,
// so each runs with and without a challenge.
TEST_F(SessionLoopbackTest, FromLoginToGameInEachFrameProfile)
{
    for (const FrameProfile& profile : kFrameProfiles) {
        for (const bool challenge : {false, true}) {
            SCOPED_TRACE(testing::Message() << profile.name << (challenge ? " with a challenge" : ""));
            useFrameProfile(profile, {Crv::kFeatureLoginPending});
            if (challenge)
                g_game.enableFeature(Crv::kFeatureChallengeOnLogin);
            auto& server = startServer();
            // The answer is set before the login because the server sends it on its own once the
            // login arrives. The 0x0A behind the login message is what raises the pending game.
            server.loginAnswer = {loginMessage(profile.version) + "\x0A"};
            login();
            EXPECT_TRUE(g_game.isLogging());
            ASSERT_TRUE(pollUntil([&] { return server.login().has_value(); }));
            EXPECT_EQ(server.receivedBeforeLogin(), 0u) << "nothing goes before the login";
            // Only clients from version 1200 on are expected to send the world's name as a line of
            // its own.
            if (profile.version >= 1200) {
                EXPECT_EQ(server.worldLine(), "Arden\n");
            }
            const std::string& packet = *server.login();
            // The enciphered block is the tail of the packet, so its start is the packet's size
            // less the key's. With a packet of 200 bytes and a key of 128, say, it starts at 72
            // and the account is read at 90.
            const size_t block = packet.size() - testsupport::SessionRsaKey::kSize;
            EXPECT_EQ(testsupport::wordAt(packet, block + 18), 12345u) << "the account, behind the key";
            if (challenge) {
                // The client has to return the challenge as it got it: the four bytes of the
                // timestamp are searched for, and the random byte must come right behind them.
                const size_t at = packet.find(Bytes().u32(FakeGameServer::kChallengeTimestamp).bytes());
                ASSERT_NE(at, std::string::npos);
                EXPECT_EQ(uint8_t(packet.at(at + 4)), FakeGameServer::kChallengeRandom);
            }
            EXPECT_EQ(server.loginOnTheWire().find("secret"), std::string::npos) << "the password goes enciphered";
            ASSERT_TRUE(eventsReach(2));
            EXPECT_EQ(m_events.events(), (Events{"g_game.onLogin()", "g_game.onPendingGame()"}));
            ASSERT_TRUE(pollUntil([&] { return !server.received().empty(); }));
            EXPECT_EQ(testsupport::hexOf(server.received()[0]), "0f") << "entering after the pending game";
            // Two opcodes in one message: the first enters and starts the game, the second only
            // enters again. That gives three more events, five in all, with a single game start.
            server.send("\x0F\x0F");
            ASSERT_TRUE(eventsReach(5));
            EXPECT_EQ(m_events.events(), (Events{"g_game.onLogin()", "g_game.onPendingGame()", "g_game.onEnterGame()",
                                                 "g_game.onGameStart()", "g_game.onEnterGame()"}));
            EXPECT_TRUE(g_game.isOnline());
            EXPECT_EQ(g_game.getLocalPlayer()->getId(), 0x10203040u);
            // Messages are counted, not opcodes: the login answer and the double 0x0F make 2, and
            // the challenge makes 3.
            EXPECT_EQ(g_game.getRecivedPacketsCount(), challenge ? 3 : 2);
            // The exact count matters: after the 0f there may be just one more message, so fight
            // modes sent again for the second 0x0F could not pass.
            ASSERT_TRUE(pollUntil([&] { return server.received().size() == 2; }));
            EXPECT_EQ(testsupport::hexOf(server.received()[1]), "a0 02 00 01") << "the fight modes, once";
            m_events.clear();
            g_game.forceLogout();
            // A forced logout raises the game end before it returns, so there is nothing to wait
            // for. The logout message still has to reach the server, which is checked once the
            // client has closed.
            EXPECT_EQ(m_events.events(), Events{"g_game.onGameEnd()"});
            EXPECT_EQ(g_game.getWorldName(), "");
            ASSERT_TRUE(pollUntil([&] { return server.clientClosed(); }));
            EXPECT_EQ(testsupport::hexOf(server.received().back()), "14");
            m_events.clear();
        }
    }
}

TEST_F(SessionLoopbackTest, PingsInBothDirections)
{
    // The two wire fields are written differently: serverPing holds the raw bytes to send, while
    // clientPing is the hex text to compare with what the server received.
    struct Case
    {
        const char* name;
        std::vector<Feature> features;
        // What the server's ping and the client's ping are on the wire.
        std::string serverPing;
        std::string clientPing;
        // Whether the game start alone leads to a ping one second later, without a call to ping.
        bool scheduled;
    };
    const Case cases[] = {
        {"feature 24 off: the client pings only when asked", {}, "\x1E", "1d", false},
        {"feature 24 on: the opcodes swap, the game start pings", {Crv::kFeatureClientPing}, "\x1D", "1d", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useFrameProfile(kFrameProfiles[0]);
        for (const auto feature : c.features)
            g_game.enableFeature(feature);
        auto& server = startServer();
        enterGame();
        const size_t before = server.received().size();
        // Whether a ping was scheduled shows in the client's own sends: one
        // poll starts what the advance wrote.
        const ConnectionPtr connection = g_game.getProtocolGame()->getConnection();
        // The count is taken before the clock moves, so a send started by the timer shows as a
        // higher number.
        const uint64_t sends = connection->getSendsStarted();
        m_clock->advance(1000);
        Connection::poll();
        EXPECT_EQ(connection->getSendsStarted() > sends, c.scheduled);
        // Where nothing was scheduled the test asks for the ping itself, and from here on both
        // cases run the same checks.
        if (!c.scheduled)
            g_game.ping();
        ASSERT_TRUE(pollUntil([&] { return server.received().size() > before; }));
        EXPECT_EQ(testsupport::hexOf(server.received()[before]), c.clientPing);
        ASSERT_TRUE(eventsReach(1));
        // The clock has not moved between the ping and its answer, so the measured round trip is 0
        // whatever the real delay was.
        EXPECT_EQ(m_events.events(), Events{"g_game.onPingBack(0)"}) << "answered on the same tick";
        EXPECT_EQ(g_game.getPing(), 0);
        m_events.clear();
        server.send(c.serverPing);
        ASSERT_TRUE(eventsReach(1));
        EXPECT_EQ(m_events.events(), Events{"g_game.onPing()"});
        // The client answers a ping with 1e in both cases, although the opcode that asked for it
        // differs.
        ASSERT_TRUE(pollUntil([&] { return testsupport::hexOf(server.received().back()) == "1e"; }));
        // Whatever the features, an answer schedules the next ping.
        const size_t pings = size_t(server.pingsAnswered());
        // No ping is asked for here, so a rise in the server's count can only come from the timer
        // that the last answer set, even in the case whose game start set none.
        m_clock->advance(1000);
        ASSERT_TRUE(pollUntil([&] { return size_t(server.pingsAnswered()) > pings; }));
        g_game.forceLogout();
        m_events.clear();
    }
}

TEST_F(SessionLoopbackTest, ExtendedOpcodesCarryThePingOnceEnabled)
{
    useFrameProfile(kFrameProfiles[1], {Crv::kFeatureExtendedClientPing});
    auto& server = startServer();
    enterGame();
    // Extended opcode 0 with an empty text is the server's way of enabling extended opcodes. The
    // wait below matters because the client refuses to send any until it has read this.
    server.send(Bytes().u8(0x32).u8(0).string("").bytes());
    ASSERT_TRUE(pollUntil([] { return g_game.getProtocolGame()->isExtendedOpcodesEnabled(); }));
    m_clock->advance(1000);
    ASSERT_TRUE(eventsReach(1));
    EXPECT_EQ(m_events.events(), Events{"g_game.onPingBack(0)"}) << "extended opcode 2 answers";
    // The bytes are the opcode 0x32, the extended opcode 2 and a 16-bit length of zero for the
    // empty text.
    EXPECT_THAT(server.received().back(), testsupport::HexIs("32 02 00 00"));
}

// An extended ping the protocol refused (the server has not enabled extended
// opcodes yet) went nowhere: it is not counted, so the next one goes.
TEST_F(SessionLoopbackTest, ARefusedExtendedPingLeavesPingingWorking)
{
    useFrameProfile(kFrameProfiles[1], {Crv::kFeatureExtendedClientPing});
    auto& server = startServer();
    enterGame();
    nettest::LogCapture log;
    // Extended opcodes are not enabled yet, so this ping is refused with an error in the log and
    // nothing is sent.
    g_game.ping();
    EXPECT_TRUE(log.hasError("Unable to send extended opcode 2, extended opcodes are not enabled"));
    server.send(Bytes().u8(0x32).u8(0).string("").bytes());
    ASSERT_TRUE(pollUntil([] { return g_game.getProtocolGame()->isExtendedOpcodesEnabled(); }));
    g_game.ping();
    ASSERT_TRUE(eventsReach(1));
    EXPECT_EQ(m_events.events(), Events{"g_game.onPingBack(0)"});
    // Two pings were asked for, but only the second reached the server.
    EXPECT_EQ(server.pingsAnswered(), 1);
}

// An answer nobody asked for is logged and not counted, so pinging goes on.
TEST_F(SessionLoopbackTest, AnUnaskedPingAnswerLeavesPingingWorking)
{
    useFrameProfile(kFrameProfiles[0]);
    auto& server = startServer();
    enterGame();
    nettest::LogCapture log;
    server.send("\x1D");
    // The log is the only sign that the stray answer has been read. Pinging before that could make
    // it count as the answer to the new ping.
    ASSERT_TRUE(pollUntil([&] { return log.hasError("Got an invalid ping from server"); }));
    const size_t before = server.received().size();
    g_game.ping();
    ASSERT_TRUE(pollUntil([&] { return server.received().size() > before; }));
    ASSERT_TRUE(eventsReach(1));
    EXPECT_EQ(m_events.events(), Events{"g_game.onPingBack(0)"});
}

TEST_F(SessionLoopbackTest, FailingAfterFiveSilentSecondsOnceEachWay)
{
    useFrameProfile(kFrameProfiles[2]);
    auto& server = startServer();
    enterGame();
    EXPECT_TRUE(g_game.isConnectionOk());
    // The clock moves in steps of one second to show that no event comes early: after the fourth
    // step the log is still empty, and the fifth raises the failure.
    for (int second = 1; second <= 4; ++second)
        m_clock->advance(1000);
    EXPECT_TRUE(m_events.events().empty()) << "4 s of silence are fine";
    m_clock->advance(1000);
    EXPECT_EQ(m_events.events(), Events{"g_game.onConnectionFailing(true)"});
    EXPECT_FALSE(g_game.isConnectionOk());
    m_clock->advance(1000);
    m_clock->advance(1000);
    EXPECT_EQ(m_events.events().size(), 1u) << "not repeated each second";
    // Any message would break the silence. This one raises an event of its own, which tells the
    // test when it has been read.
    server.send("\x18\x01");
    ASSERT_TRUE(eventsReach(2));
    // The recovery is not reported by the message itself but by the watch, so the clock has to
    // move on before the event with false appears.
    m_clock->advance(1000);
    m_clock->advance(1000);
    EXPECT_EQ(m_events.events(), (Events{"g_game.onConnectionFailing(true)", "g_game.onSessionEnd(1)",
                                         "g_game.onConnectionFailing(false)"}));
}

// The round trip is read on the settable clock; the same value again raises
// nothing.
TEST_F(SessionLoopbackTest, PingValuesComeFromTheClockAndRepeatsRaiseNothing)
{
    useFrameProfile(kFrameProfiles[0]);
    auto& server = startServer();
    // The server would answer at once, before the clock could move. With its answers off, the test
    // sends the 0x1D itself after advancing 37 ms.
    server.answerPings = false;
    enterGame();
    // One list for each round: the first reports 37, the second measures 37 again and must raise
    // nothing.
    const Events expected[] = {{"g_game.onPingBack(37)"}, {}};
    for (const Events& events : expected) {
        SCOPED_TRACE(events.size());
        const size_t before = server.received().size();
        g_game.ping();
        ASSERT_TRUE(pollUntil([&] { return server.received().size() > before; }));
        EXPECT_EQ(testsupport::hexOf(server.received().back()), "1d");
        m_clock->advance(37);
        // The second round raises no event to wait for, so the count of messages read shows when
        // the answer has arrived.
        const int read = g_game.getRecivedPacketsCount();
        server.send("\x1D");
        ASSERT_TRUE(pollUntil([&] { return g_game.getRecivedPacketsCount() > read; }));
        EXPECT_EQ(m_events.events(), events);
        EXPECT_EQ(g_game.getPing(), 37);
        m_events.clear();
    }
}

// A game that ends while the connection is failing tells the scripts it no
// longer is, after the game end.
TEST_F(SessionLoopbackTest, TheGameEndClearsAFailingConnection)
{
    useFrameProfile(kFrameProfiles[2]);
    startServer();
    enterGame();
    // Five seconds in a single step are enough to raise the failure, and only once.
    m_clock->advance(5000);
    EXPECT_EQ(m_events.events(), Events{"g_game.onConnectionFailing(true)"});
    m_events.clear();
    g_game.forceLogout();
    EXPECT_EQ(m_events.events(), (Events{"g_game.onGameEnd()", "g_game.onConnectionFailing(false)"}));
    EXPECT_FALSE(g_game.isOnline());
}

TEST_F(SessionLoopbackTest, EveryEndingLeavesTheSessionOffline)
{
    struct Case
    {
        const char* name;
        bool inGame;
        std::function<void(FakeGameServer&)> end;
        Events events;
        // These three say what must hold after the ending. They vary on their own: a safe logout
        // is sent but stays online with its protocol, while a forced logout during the login sends
        // nothing, keeps the protocol and is not online.
        bool logoutSent;
        bool stillOnline;
        bool protocolKept;
    };
    // The text of an error code depends on the platform, so the expected event is put together
    // from the same standard error instead of being written out.
    const std::string broken = "g_game.onConnectionError(\"" +
                               std::make_error_code(std::errc::protocol_error).message() + "\", " +
                               std::to_string(int(std::errc::protocol_error)) + ")";
    // The broken frame is built with an explicit length of 2, since a string made from the bare
    // literal would end at its first zero byte and be empty. Its error comes before the game end,
    // while a plain close by the server raises the game end alone.
    const std::vector<Case> cases = {
        {"cancelling the login", false, [](FakeGameServer&) { g_game.cancelLogin(); }, {}, true, false, false},
        {"forced logout",
         true,
         [](FakeGameServer&) { g_game.forceLogout(); },
         {"g_game.onGameEnd()"},
         true,
         false,
         false},
        {"safe logout leaves the ending to the server",
         true,
         [](FakeGameServer&) { g_game.safeLogout(); },
         {},
         true,
         true,
         true},
        {"forced logout while logging does nothing",
         false,
         [](FakeGameServer&) { g_game.forceLogout(); },
         {},
         false,
         false,
         true},
        {"the server closes: no error, but the game ends",
         true,
         [](FakeGameServer& server) { server.close(); },
         {"g_game.onGameEnd()"},
         false,
         false,
         false},
        {"a frame that breaks the format",
         true,
         [](FakeGameServer& server) { server.write(std::string("\x00\x00", 2)); },
         {broken, "g_game.onGameEnd()"},
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useFrameProfile(kFrameProfiles[0]);
        auto& server = startServer();
        if (c.inGame) {
            enterGame();
        } else {
            login();
            ASSERT_TRUE(pollUntil([&] { return server.login().has_value(); }));
        }
        const size_t before = server.received().size();
        c.end(server);
        // The result is dropped on purpose. Where the protocol should stay, the wait is meant to
        // run out after 50 ms, long enough for a wrong ending to show; elsewhere it stops as soon
        // as the protocol is gone. The checks below decide either way.
        pollUntil([&] { return g_game.getProtocolGame() == nullptr; },
                  std::chrono::milliseconds(c.protocolKept ? 50 : 5000));
        EXPECT_EQ(m_events.events(), c.events);
        EXPECT_EQ(g_game.isOnline(), c.stillOnline);
        EXPECT_EQ(g_game.getProtocolGame() != nullptr, c.protocolKept);
        if (c.logoutSent) {
            ASSERT_TRUE(pollUntil([&] { return server.received().size() > before; }));
            EXPECT_EQ(testsupport::hexOf(server.received().back()), "14");
        }
        // Some cases leave a protocol behind, so the session is ended here before the next round
        // replaces the server and logs in again.
        g_game.processDisconnect();
        m_events.clear();
    }
}

// The failures that end a login as a broken link: each leaves the session
// offline with one error event, and the next login works.
TEST_F(SessionLoopbackTest, BrokenLoginsEndCleanlyAndTheNextLoginWorks)
{
    struct Case
    {
        const char* name;
        uint16_t version;
        std::vector<Feature> features;
        // Makes the server send a wrong size word in its first message, which the client must
        // reject.
        bool wrongSizeWord;
        // The 200 characters of the second case make the login's block longer than the key can
        // encipher, so the client fails while building its own packet.
        std::string sessionKey;
        const char* logged;
    };
    const Case cases[] = {
        {"a first message whose size word is off",
         1404,
         {Crv::kFeatureMessageSizeCheck},
         true,
         "",
         "invalid message size"},
        {"an RSA block longer than the key",
         1098,
         {Crv::kFeatureXteaEncryption, Crv::kFeatureSessionKey},
         false,
         std::string(200, 'k'),
         "Unable to send the login packet"},
    };
    const std::string broken = "g_game.onConnectionError(\"" +
                               std::make_error_code(std::errc::protocol_error).message() + "\", " +
                               std::to_string(int(std::errc::protocol_error)) + ")";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The versions are reset before each profile, and the case's features are switched on
        // after the profile is chosen.
        testsupport::resetVersions(g_game);
        useProfile(c.version, {});
        for (const auto feature : c.features)
            g_game.enableFeature(feature);
        auto& server = startServer();
        server.wrongFirstSizeWord = c.wrongSizeWord;
        server.loginAnswer = {loginMessage(c.version)};
        nettest::LogCapture log;
        g_game.loginWorld("1", "secret", "Arden", "127.0.0.1", server.port(), "Knight", "", c.sessionKey, "");
        ASSERT_TRUE(pollUntil([] { return g_game.getProtocolGame() == nullptr; }));
        EXPECT_TRUE(log.hasError(c.logged));
        // Exactly one event: the broken link is reported, and there is neither a login nor a game
        // end, as no game had begun.
        EXPECT_EQ(m_events.events(), Events{broken}) << "no login was processed";
        // Only the case with a session key is held to this. In the other the fault lies in the
        // server's message, so a login may have arrived.
        EXPECT_FALSE(server.login().has_value() && c.sessionKey.size() > 0) << "nothing of an oversized login went";
        ASSERT_TRUE(pollUntil([&] { return server.clientClosed(); }));
        m_events.clear();

        // Without the session key the next login fits the key again. The server started below is a
        // new object, so the wrong size word does not carry over either.
        g_game.disableFeature(Crv::kFeatureSessionKey);
        auto& next = startServer();
        next.loginAnswer = {loginMessage(c.version) + "\x0F"};
        g_game.loginWorld("1", "secret", "Arden", "127.0.0.1", next.port(), "Knight", "", "", "");
        ASSERT_TRUE(pollUntil([] { return g_game.isOnline(); }));
        g_game.forceLogout();
        m_events.clear();
    }
}

// A handler that ends the session from inside the message being read: the
// rest of the message is not read and the protocol outlives its own handler.
TEST_F(SessionLoopbackTest, AHandlerEndingTheSessionMidMessage)
{
    for (const char* handler :
         {"g_game.onGameStart = function() forceLogout() end", "g_game.onLogin = function() cancelLogin() end"}) {
        SCOPED_TRACE(handler);
        useFrameProfile(kFrameProfiles[1]);
        run(handler);
        auto& server = startServer();
        // Everything is in one message, so a handler that ends the session runs while bytes are
        // still unread. The 0x18 0x02 at the end would raise onSessionEnd(2) if reading went on.
        server.loginAnswer = {loginMessage(1281) + "\x0F\x0F\x18\x02"};
        login();
        ASSERT_TRUE(pollUntil([] { return g_game.getProtocolGame() == nullptr; }));
        ASSERT_TRUE(pollUntil([&] { return server.clientClosed(); }));
        const Events events = m_events.events();
        EXPECT_EQ(std::count(events.begin(), events.end(), "g_game.onSessionEnd(2)"), 0) << "reading stopped";
        // Ending at the game start comes after the first 0x0F has entered the game, so one such
        // event is logged and the second 0x0F is never read. Cancelling at the login stops before
        // either, so there are none.
        EXPECT_EQ(std::count(events.begin(), events.end(), "g_game.onEnterGame()"),
                  std::string(handler).find("onGameStart") != std::string::npos ? 1 : 0);
        // Takes both handlers off again, so that the next round, or the session after the loop, is
        // not ended by them.
        run("g_game.onGameStart = nil g_game.onLogin = nil");
        m_events.clear();
    }
    // The loop still runs: a session starts and pings.
    auto& server = startServer();
    enterGame();
    g_game.ping();
    ASSERT_TRUE(pollUntil([&] { return server.pingsAnswered() == 1; }));
}

TEST_F(SessionLoopbackTest, LoginRefusals)
{
    useFrameProfile(kFrameProfiles[0]);
    startServer();
    // Valid ports run from 1 to 65535, so these are the values just outside each end, a negative
    // one and one well above.
    for (const int port : {0, -1, 65536, 70000}) {
        SCOPED_TRACE(port);
        try {
            g_game.loginWorld("1", "s", "Arden", "127.0.0.1", port, "Knight", "", "", "");
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& refused) {
            EXPECT_EQ(std::string(refused.what()), "Invalid game server port " + std::to_string(port) + ".");
        }
        EXPECT_FALSE(g_game.isLogging());
        // The refusal has to come before any state is set up, so there is no local player and no
        // login under way.
        EXPECT_EQ(g_game.getLocalPlayer(), nullptr) << "nothing changed";
    }
    login();
    // While one login is under way, a second login and playing a record are both refused.
    EXPECT_THROW(login(), stdext::exception);
    EXPECT_THROW(g_game.playRecord("any"), stdext::exception);
    // The login has to be cancelled first, or the next attempt would be refused for that reason
    // and not for its protocol version of 0.
    g_game.cancelLogin();
    g_game.setProtocolVersion(0);
    try {
        login();
        ADD_FAILURE() << "accepted";
    } catch (const std::exception& refused) {
        EXPECT_EQ(std::string(refused.what()), "Must set a valid game protocol version before logging.");
    }
}

// The session's actions put their builders' messages on the wire whole, in
// each frame profile.
TEST_F(SessionLoopbackTest, ActionsReachTheServerAsTheirMessages)
{
    for (const FrameProfile& profile : kFrameProfiles) {
        SCOPED_TRACE(profile.name);
        useFrameProfile(profile);
        FakeGameServer& server = startServer();
        enterGame();
        const size_t before = server.received().size();
        // The walk is sent as the opcode 64, the number of steps and one byte for each step: 03
        // for three steps, then 03 for north, 08 for southeast and 05 for west.
        g_game.autoWalk({Crv::North, Crv::SouthEast, Crv::West}, Position());
        g_game.combat().cancelFollow();
        g_game.sendStop();
        ASSERT_TRUE(pollUntil([&] { return server.received().size() >= before + 3; }));
        // The whole tail after the earlier messages is compared, so an extra message, a split one
        // or a changed order fails as well.
        EXPECT_THAT(std::vector<std::string>(server.received().begin() + long(before), server.received().end()),
                    testing::ElementsAre(testsupport::HexIs("64 03 03 08 05"), testsupport::HexIs("a2 00 00 00 00"),
                                         testsupport::HexIs("69")));
        // The session is ended while its server still exists, so the next profile starts with
        // neither a connection nor a server from this one.
        g_game.processDisconnect();
        m_server.reset();
    }
}

} // namespace
