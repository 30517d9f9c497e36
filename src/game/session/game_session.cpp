// The session's life: the login or the replay, the game start, the ping and
// the connection watch, and the ways a session ends.

#include <utility>

#include <asio/error.hpp>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/scheduled_event.h"
#include "core/stdext/exception.h"
#include "core/stdext/time.h"
#include "game/map/map.h"
#include "game/map/map_sounds.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/session/game_session_events.h"
#include "game/world/local_player.h"
#include "net/packet_player.h"
#include "net/packet_recorder.h"
#include "script/lua_interface.h"

using gamesession::cancelEvent;
using gamesession::kFailingAfterMillis;
using gamesession::raise;

namespace {

// Put back when a game ends, because processGameStart sets the target to 0 for the time of play.
constexpr uint16_t kGameEndTargetFps = 60;
constexpr int kKeptSoundChannel = 1;
// The largest value a uint16_t holds. The check against it keeps the cast in loginWorld exact;
// 65536 would otherwise turn into port 0.
constexpr int kMaxPort = 65535;
constexpr std::string_view kReplayCharacter = "Player";
constexpr std::string_view kReplayWorld = "Record";

} // namespace

void Game::init()
{
    resetGameStates();
}

// Ends without events: onGameEnd comes from processGameEnd only.
void Game::terminate()
{
    resetGameStates();
    m_protocolGame = nullptr;
}

// Shared by start-up, shutdown, both ways to begin a session and the game end. It leaves the
// protocol, the world and character names and the failing flag alone, so callers must handle those
// themselves.
void Game::resetGameStates()
{
    m_online = false;
    m_dead = false;
    m_canReportBugs = false;
    m_canSondralOptions = false;
    m_serverBeat = 50;
    // Both counters must be reset together, because ping() sends only while they are equal. A
    // leftover difference would block pings in the next session.
    m_pingsSent = 0;
    m_pingsReceived = 0;
    // Stands for "not measured yet". Even a first result of 0 ms differs from it, so
    // processPingBack raises it.
    m_ping = -1;
    m_combat.reset();
    m_gmActions.clear();
    m_vipList.clear();
    // The ping and connection callbacks would otherwise still run after the session they belong to
    // has ended.
    cancelEvent(m_pingEvent);
    cancelEvent(m_connectionCheckEvent);
    cancelEvent(m_partyAnalyzerEvent);
    m_lastPartyAnalyzerMillis = 0;
    m_containers.reset();
    setLocalPlayer(nullptr);
    g_map.resetAwareRange();
}

// Throws before the caller has changed anything, so a refused start leaves the running session as
// it was. The protocol is tested as well as the online flag because it already exists during a
// login, before processGameStart sets the flag.
void Game::checkCanStartSession() const
{
    if (m_protocolGame || m_online)
        throw stdext::exception("Unable to login into a world while already online or logging.");
    if (m_protocolVersion == 0)
        throw stdext::exception("Must set a valid game protocol version before logging.");
}

// The player is registered with the game before onCreate runs, so code reached from there can
// already find it.
void Game::startLocalPlayer(std::string_view name)
{
    const auto player = std::make_shared<LocalPlayer>();
    setLocalPlayer(player);
    player->onCreate();
    player->setName(std::string(name));
}

void Game::loginWorld(std::string_view account, std::string_view password, std::string_view worldName,
                      std::string_view worldHost, int port, std::string_view characterName,
                      std::string_view authenticatorToken, std::string_view sessionKey, std::string_view recordTo)
{
    checkCanStartSession();
    // Ports 0 and 65536 are both refused here, still ahead of the reset.
    if (port < 1 || port > kMaxPort)
        throw stdext::exception("Invalid game server port {}.", port);
    // Must come before startLocalPlayer, since the reset sets the local player to null.
    resetGameStates();
    startLocalPlayer(characterName);
    const auto protocol = std::make_shared<ProtocolGame>();
    m_protocolGame = protocol;
    // The recorder has to be in place before login() starts the traffic. An empty path means no
    // recording.
    if (!recordTo.empty())
        protocol->setRecorder(std::make_shared<PacketRecorder>(recordTo, PacketRecorder::LeftOut::Marked));
    // A relay connects at once, and its first line names this world.
    m_characterName = characterName;
    m_worldName = worldName;
    protocol->login(account, password, worldHost, uint16_t(port), characterName, authenticatorToken, sessionKey);
}

void Game::playRecord(std::string_view record)
{
    checkCanStartSession();
    // Built ahead of the reset, so that an exception while opening the record leaves the states
    // untouched.
    const auto player = std::make_shared<PacketPlayer>(record);
    resetGameStates();
    startLocalPlayer(kReplayCharacter);
    const auto protocol = std::make_shared<ProtocolGame>();
    m_protocolGame = protocol;
    m_characterName = kReplayCharacter;
    m_worldName = kReplayWorld;
    protocol->playRecord(player);
}

void Game::setReplaySpeed(double speed)
{
    if (m_protocolGame)
        m_protocolGame->setReplaySpeed(speed);
}

double Game::getReplayTime() const
{
    return m_protocolGame ? m_protocolGame->getReplayTime() : 0;
}

bool Game::appendReplay(std::string_view record)
{
    return m_protocolGame && m_protocolGame->appendReplay(record);
}

void Game::setReplayStreaming(bool on)
{
    if (m_protocolGame)
        m_protocolGame->setReplayStreaming(on);
}

void Game::debugReport(std::string_view a, std::string_view b, std::string_view c, std::string_view d)
{
    if (m_protocolGame)
        m_protocolGame->sendDebugReport(a, b, c, d);
}

// Silence of exactly kFailingAfterMillis still counts as good; without a protocol the answer is
// false. checkConnection polls this.
bool Game::isConnectionOk() const
{
    return m_protocolGame && m_protocolGame->getElapsedTicksSinceLastRead() <= kFailingAfterMillis;
}

int Game::getRecivedPacketsCount() const
{
    return m_protocolGame ? int(m_protocolGame->getReceivedMessageCount()) : 0;
}

int Game::getRecivedPacketsSize() const
{
    return m_protocolGame ? int(m_protocolGame->getReceivedBytes()) : 0;
}

// --- Endings ----------------------------------------------------------------------

void Game::processDisconnect()
{
    // The game end runs while the protocol is still set, so onGameEnd handlers can still reach it.
    // A login that never got online skips this step and raises no onGameEnd.
    if (m_online)
        processGameEnd();
    // The member is emptied before disconnect(), so a nested call finds null and does not close
    // twice. The local pointer keeps the protocol alive until the block ends.
    if (const ProtocolGamePtr protocol = std::exchange(m_protocolGame, nullptr)) {
        protocol->wipeCredentials();
        protocol->disconnect();
    }
}

// Also works before the game has started. It sends the logout and closes at once, without waiting
// for an answer.
void Game::cancelLogin()
{
    if (m_protocolGame)
        m_protocolGame->sendLogout();
    processDisconnect();
}

void Game::forceLogout()
{
    if (m_online)
        cancelLogin();
}

// Only asks for the logout: unlike forceLogout it keeps the connection and the states.
void Game::safeLogout()
{
    if (m_online && m_protocolGame)
        m_protocolGame->sendLogout();
}

void Game::processConnectionError(const std::error_code& error)
{
    // An error that arrives after the session was already closed is ignored.
    if (!m_protocolGame)
        return;
    // End of file means the other side closed the connection; that ends the session too, but is
    // not reported as an error.
    if (error != asio::error::eof)
        raise("onConnectionError", error.message(), error.value());
    processDisconnect();
}

void Game::processGameEnd()
{
    auto& frames = g_app.getGraphicsFrameCounter();
    if (frames.getTargetFps() != kGameEndTargetFps)
        frames.setTargetFps(kGameEndTargetFps);
    mapsounds::stopAllChannelsExcept(kKeptSoundChannel);
    // Cleared before the event, so that handlers see the game as offline and a processDisconnect
    // called from one does not enter this method again.
    m_online = false;
    // Raised ahead of the reset, while the local player, the containers and the names can still be
    // read.
    raise("onGameEnd");
    // Takes back a warning that is still showing. The reset below cancels the periodic check,
    // which would otherwise have reported the change.
    if (m_connectionFailing) {
        m_connectionFailing = false;
        raise("onConnectionFailing", false);
    }
    resetGameStates();
    m_worldName.clear();
    m_characterName.clear();
    g_map.cleanDynamicThings();
}
