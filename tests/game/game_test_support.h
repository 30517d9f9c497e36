#pragma once

// The harness of the game-session tests.
//
// - ServerMessageBuilder (server_message_builder.h) writes a server message
//   the way the server does and hands it over as an InputMessage ready to be
//   parsed.
// - HexIs("0a 1b ...") matches bytes against hand-written hex; hexOf prints
//   bytes that way.
// - SentMessages<P> is the protocol P with the bytes of every message handed
//   to send recorded (the body as written, before framing); like the real
//   send it resets the message afterwards. It replaces the whole send: a
//   packet recorder set on the protocol (setRecorder) records nothing sent
//   through it, and a packet player set on it is not handed the message.
//   expectSends and expectRefused run a builder's call on one and check
//   what went and what was logged. ConnectedProtocol is one that counts as
//   connected (and can write what it sends into a timeline), and goOnline
//   takes g_game online through a protocol with a fresh local player.
// - GameClock is the settable clock: it drives the millisecond clock, the
//   dispatcher's timers (polled at every millisecond it passes) and the
//   calendar date, without sleeping.
// - kVersionProfiles are the client generations the tests run as tables, and
//   applyProfile sets one on a session.
// - SessionScripts is a fresh Lua state whose events of g_game and of
//   objects are recorded (testsupport::EventRecorder), with g_game and
//   g_gameConfig back to their defaults afterwards; the fixtures of the
//   session tests start and stop it, and GameSessionTest does only that.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "core/test_support.h"
#include "game/map/position.h"
#include "game/protocol/session/protocol_game.h"
#include "game/server_message_builder.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/world/local_player.h"
#include "net/input_message.h"
#include "net/output_message.h"
#include "script/lua_test_support.h"

namespace testsupport {

// ---- bytes -----------------------------------------------------------------

// "0a 1b ff": two lower-case hex digits per byte, spaced.
inline std::string hexOf(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        if (!text.empty())
            text += ' ';
        text += kDigits[uint8_t(c) >> 4];
        text += kDigits[uint8_t(c) & 0xf];
    }
    return text;
}

// Bytes from hex digits; spaces and line breaks between bytes are ignored,
// anything else fails the test.
inline std::string bytesOf(std::string_view hex)
{
    std::string bytes;
    std::string digits;
    for (const char c : hex) {
        if (c == ' ' || c == '\n')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            ADD_FAILURE() << "'" << c << "' is no hex digit in " << hex;
            return bytes;
        }
        digits += c;
        if (digits.size() == 2) {
            bytes += char(std::stoi(digits, nullptr, 16));
            digits.clear();
        }
    }
    EXPECT_TRUE(digits.empty()) << "odd number of hex digits in " << hex;
    return bytes;
}

// Bytes equal to the hex text; a mismatch prints both in hex.
MATCHER_P(HexIs, hex, "is " + hexOf(bytesOf(hex)))
{
    *result_listener << "is " << hexOf(arg);
    return std::string_view(arg) == bytesOf(hex);
}

// ---- sent messages ---------------------------------------------------------

// The body bytes of an output message, from its first written byte.
inline std::string bodyOf(const OutputMessage& message)
{
    const uint8_t* data = message.getDataBuffer();
    return std::string(reinterpret_cast<const char*>(data), message.getMessageSize());
}

// The protocol P with what it sends recorded instead of framed and written.
// The protocol's own packet recorder and player are bypassed.
template<typename P>
class SentMessages : public P
{
public:
    using P::P;

    void send(const OutputMessagePtr& message, bool /*raw*/ = false) override
    {
        m_sent.push_back(bodyOf(*message));
        message->reset();
    }

    const std::vector<std::string>& sent() const { return m_sent; }
    void clearSent() { m_sent.clear(); }

private:
    std::vector<std::string> m_sent;
};

// A session protocol that counts as connected until `connected` is cleared.
// Given a timeline, it also writes the hex of each message it sends there,
// after the prefix.
class ConnectedProtocol : public SentMessages<ProtocolGame>
{
public:
    ConnectedProtocol() = default;
    explicit ConnectedProtocol(std::vector<std::string>& timeline, std::string prefix = {}) :
        m_timeline(&timeline), m_prefix(std::move(prefix))
    {
    }

    bool isConnected() const override { return connected; }
    void send(const OutputMessagePtr& message, bool raw = false) override
    {
        SentMessages::send(message, raw);
        if (m_timeline)
            m_timeline->push_back(m_prefix + hexOf(sent().back()));
    }

    bool connected = true;

private:
    std::vector<std::string>* m_timeline = nullptr;
    std::string m_prefix;
};

// Takes g_game online through the protocol with a fresh local player (id
// 1), which it answers.
inline LocalPlayerPtr goOnline(const ProtocolGamePtr& protocol)
{
    auto player = std::make_shared<LocalPlayer>();
    player->setId(1);
    g_game.setLocalPlayer(player);
    g_game.setProtocolGame(protocol);
    g_game.setOnline(true);
    return player;
}

// The ways a session that went online stops being able to act, by name.
// They read the fixture's player and protocol when they run, so that they
// act on whatever the fixture holds then.
inline std::vector<std::pair<std::string, std::function<void()>>>
sessionCannotActCases(const LocalPlayerPtr& player, const std::shared_ptr<ConnectedProtocol>& protocol)
{
    return {
        {"offline", [] { g_game.setOnline(false); }},
        {"dead", [&player] { player->setHealthPercent(0); }},
        {"no player", [] { g_game.setLocalPlayer(nullptr); }},
        {"disconnected", [&protocol] { protocol->connected = false; }},
    };
}

// Runs the call on a cleared capture and expects exactly the one message
// (nothing when `hex` is empty) and no error line.
template<typename P, typename Call>
void expectSends(SentMessages<P>& protocol, const Call& call, const std::string& hex, const std::string& label)
{
    protocol.clearSent();
    const LogWatch watch;
    call(protocol);
    if (hex.empty())
        EXPECT_THAT(protocol.sent(), testing::IsEmpty()) << label;
    else
        EXPECT_THAT(protocol.sent(), testing::ElementsAre(HexIs(hex))) << label;
    EXPECT_THAT(watch.errors(), testing::IsEmpty()) << label;
}

// Runs the call on a cleared capture and expects the builder's refusal:
// nothing thrown, nothing sent, and one error line, the only line holding
// `error`.
template<typename P, typename Call>
void expectRefused(SentMessages<P>& protocol, const Call& call, const std::string& error)
{
    protocol.clearSent();
    const LogWatch watch;
    EXPECT_NO_THROW(call(protocol)) << error;
    EXPECT_THAT(protocol.sent(), testing::IsEmpty()) << error;
    EXPECT_THAT(watch.errors(), testing::ElementsAre(testing::HasSubstr(error))) << error;
    EXPECT_EQ(watch.count(error), 1) << error;
}

// ---- time ------------------------------------------------------------------

// The settable clock of a test: advancing it moves time a millisecond at a
// time, updating g_clock and running what the dispatcher has due at each, so
// a cycle event fires once per period however far one call advances. When it
// ends, g_clock reads the clock that was installed before it again.
class GameClock
{
public:
    explicit GameClock(int64_t startMillis = 1'000'000) : m_time(startMillis * 1000) { g_clock.update(); }
    GameClock(const GameClock&) = delete;
    GameClock& operator=(const GameClock&) = delete;

    void advance(int64_t millis)
    {
        for (int64_t step = 0; step < millis; ++step) {
            m_time.advanceMillis(1);
            g_clock.update();
            g_dispatcher.poll();
        }
    }
    // The calendar date, in seconds since the Unix epoch, from now on.
    void setDate(int64_t epochSeconds) { m_time.setCalendarSeconds(epochSeconds); }

private:
    // Destroyed last: g_clock is read again once the previous source is back.
    struct UpdateOnExit
    {
        UpdateOnExit() = default;
        UpdateOnExit(const UpdateOnExit&) = delete;
        UpdateOnExit& operator=(const UpdateOnExit&) = delete;
        ~UpdateOnExit() { g_clock.update(); }
    };

    UpdateOnExit m_updateOnExit;
    stdext::ManualTimeSource m_time;
    stdext::ScopedTimeSource m_scope{m_time};
};

// ---- version profiles ------------------------------------------------------

struct VersionProfile
{
    const char* name;
    uint16_t clientVersion;
    uint16_t protocolVersion;
    // The features the profile switches on after its versions are set.
    std::vector<Crv::GameFeature> features;
};

// One client of each generation the tests cover; a test that needs a feature
// of a generation adds it to its profile here.
inline const std::vector<VersionProfile> kVersionProfiles = {
    {"860", 860, 860, {}},
    {"1098", 1098, 1098, {Crv::kFeatureFormatCreatureName}},
    {"1281", 1281, 1281, {Crv::kFeatureFormatCreatureName}},
    {"1340", 1340, 1340, {Crv::kFeatureFormatCreatureName}},
    {"1412", 1412, 1412, {Crv::kFeatureFormatCreatureName}},
    {"1520", 1520, 1520, {Crv::kFeatureFormatCreatureName}},
    {"1521", 1521, 1521, {Crv::kFeatureFormatCreatureName}},
};

// The newest version the profiles use.
constexpr uint16_t kNewestProfileVersion = 1521;

// Market and store pages and the character encyclopedia: the versions on
// both sides of each of their gates, without features (a test adds the ones
// its case needs).
inline const std::vector<VersionProfile> kGateEdgeProfiles = {
    {"1096", 1096, 1096, {}}, {"1097", 1097, 1097, {}}, {"1099", 1099, 1099, {}}, {"1100", 1100, 1100, {}},
    {"1101", 1101, 1101, {}}, {"1269", 1269, 1269, {}}, {"1270", 1270, 1270, {}}, {"1280", 1280, 1280, {}},
    {"1282", 1282, 1282, {}}, {"1290", 1290, 1290, {}}, {"1291", 1291, 1291, {}}, {"1299", 1299, 1299, {}},
    {"1300", 1300, 1300, {}}, {"1309", 1309, 1309, {}}, {"1310", 1310, 1310, {}}, {"1311", 1311, 1311, {}},
    {"1331", 1331, 1331, {}}, {"1332", 1332, 1332, {}}, {"1499", 1499, 1499, {}}, {"1500", 1500, 1500, {}},
    {"1509", 1509, 1509, {}}, {"1510", 1510, 1510, {}}, {"1520", 1520, 1520, {}}, {"1521", 1521, 1521, {}},
};

// Exactly the profile's features are on afterwards, even when the session
// already had its client version (which keeps the features it had).
inline void applyProfile(Game& game, const VersionProfile& profile)
{
    const uint16_t newest = std::max(kNewestProfileVersion, profile.clientVersion);
    if (g_gameConfig.getLastSupportedVersion() < newest)
        g_gameConfig.setLastSupportedVersion(newest);
    game.setClientVersion(profile.clientVersion);
    game.setProtocolVersion(profile.protocolVersion);
    for (size_t feature = 0; feature < Crv::kGameFeatureCount; ++feature)
        game.disableFeature(Crv::GameFeature(feature));
    for (const Crv::GameFeature feature : profile.features)
        game.enableFeature(feature);
}

// Versions 0 and every feature clear, as at start-up.
inline void resetVersions(Game& game)
{
    game.setOnline(false);
    game.setClientVersion(0);
    game.setProtocolVersion(0);
    for (size_t feature = 0; feature < Crv::kGameFeatureCount; ++feature)
        game.disableFeature(Crv::GameFeature(feature));
    game.setCustomOs(0);
}

// A session reset to the versions and features given, with no protocol, as a
// test of the session's actions starts each case.
inline void restartAt(Game& game, uint16_t clientVersion, uint16_t protocolVersion,
                      std::initializer_list<Crv::GameFeature> features)
{
    game.resetGameStates();
    game.setProtocolGame(nullptr);
    resetVersions(game);
    game.setClientVersion(clientVersion);
    game.setProtocolVersion(protocolVersion);
    for (const auto feature : features)
        game.enableFeature(feature);
}

// ---- the fixture -----------------------------------------------------------

// What every session test sets up, for its fixture to start and stop: a
// fresh Lua state with a g_game table whose events the recorder takes;
// g_game's versions and the configuration return to their defaults after.
class SessionScripts : protected LuaCode
{
protected:
    void startSession()
    {
        m_engine.start();
        run("g_game = g_game or {}");
        m_events.start();
        m_events.record("g_game", "g_game");
    }

    void stopSession()
    {
        resetVersions(g_game);
        g_gameConfig = GameConfig{};
        m_engine.stop();
    }

private:
    LuaEngineSession m_engine;

protected:
    EventRecorder m_events;
};

class GameSessionTest : public ::testing::Test, protected SessionScripts
{
protected:
    void SetUp() override { startSession(); }
    void TearDown() override { stopSession(); }
};

} // namespace testsupport
