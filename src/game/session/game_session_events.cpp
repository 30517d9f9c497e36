// What the protocol reports of the session: the login messages, the game
// start, the pings and the connection watch.

#include "game/session/game_session_events.h"
#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/scheduled_event.h"
#include "core/stdext/time.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/world/local_player.h"
#include "script/lua_interface.h"
#include "script/lua_value_casts.h"

using gamesession::cancelEvent;
using gamesession::raise;

namespace {

constexpr int kConnectionCheckInterval = 1000;
constexpr int64_t kMicrosPerMilli = 1000;

} // namespace

void Game::processLogin()
{
    raise("onLogin");
}

void Game::processPendingGame()
{
    raise("onPendingGame");
    // Tested after the event, because a handler may have cancelled the login and so dropped the
    // protocol.
    if (m_protocolGame)
        m_protocolGame->sendEnterGame();
}

void Game::processEnterGame()
{
    raise("onEnterGame");
}

void Game::processGameStart()
{
    // Set before onGameStart is raised, so its handlers already find the game online.
    m_online = true;
    // Only the frame limit holds the render loop back while playing.
    g_app.getGraphicsFrameCounter().setTargetFps(0);
    if (m_protocolGame)
        m_combat.sendFightModes();
    // Either feature is enough to start the client's own pings. With neither, none is scheduled
    // here.
    if (getFeature(Crv::kFeatureClientPing) || getFeature(Crv::kFeatureExtendedClientPing))
        scheduleNextPing();
    // A repeated game start must not leave two checks running side by side.
    cancelEvent(m_connectionCheckEvent);
    m_connectionCheckEvent = g_dispatcher.cycleEvent([this] { checkConnection(); }, kConnectionCheckInterval);
    raise("onGameStart");
}

// Raises the event only when the state flips. With checks finding good, failing, failing, good,
// the scripts hear true once and then false once.
void Game::checkConnection()
{
    // No protocol is failing; one without an open connection is not.
    const bool failing = !isConnectionOk();
    if (failing != m_connectionFailing) {
        m_connectionFailing = failing;
        raise("onConnectionFailing", failing);
    }
}

void Game::processLoginError(std::string_view message)
{
    raise("onLoginError", std::string(message));
}

void Game::processLoginAdvice(std::string_view message)
{
    raise("onLoginAdvice", std::string(message));
}

void Game::processLoginWait(std::string_view message, uint8_t seconds)
{
    raise("onLoginWait", std::string(message), int(seconds));
}

void Game::processUpdateNeeded(std::string_view signature)
{
    raise("onUpdateNeeded", std::string(signature));
}

void Game::processSessionEnd(uint8_t reason)
{
    raise("onSessionEnd", int(reason));
}

void Game::processDeath(uint8_t deathType, uint8_t penalty)
{
    m_dead = true;
    // Stops the walk before the scripts hear of the death.
    if (m_localPlayer)
        m_localPlayer->stopWalk();
    raise("onDeath", int(deathType), int(penalty));
}

void Game::processGMActions(const std::vector<uint8_t>& actions)
{
    // Stored first, so that a handler asking the game sees the same list it was given.
    m_gmActions = actions;
    raise("onGMActions", actions);
}

// --- Pings ------------------------------------------------------------------------

void Game::ping()
{
    // Only one ping may be under way: with 4 sent and 3 received nothing goes out until the answer
    // has come.
    if (!m_protocolGame || !m_protocolGame->isConnected() || m_pingsSent != m_pingsReceived)
        return;
    // A ping that did not go is not counted, so that pinging goes on.
    if (!m_protocolGame->sendPing())
        return;
    ++m_pingsSent;
    m_pingStart = stdext::micros();
}

// Cancelling first keeps at most one ping waiting, however often this is called.
void Game::scheduleNextPing()
{
    cancelEvent(m_pingEvent);
    m_pingEvent = g_dispatcher.scheduleEvent([this] { ping(); }, m_pingDelay);
}

// An answer is matched by count alone. With 5 sent and 4 received, it raises the received count to
// 5, the counts meet and the time is taken. The division drops the fraction, so 48700 microseconds
// give 48 ms.
void Game::processPingBack()
{
    if (m_pingsReceived == m_pingsSent) {
        // No ping is outstanding: not counted, so that pinging goes on.
        g_logger.error("Got an invalid ping from server");
    } else if (++m_pingsReceived == m_pingsSent) {
        const int64_t ping = (stdext::micros() - m_pingStart) / kMicrosPerMilli;
        // An unchanged time raises nothing, so onPingBack does not mark every answer.
        if (ping != m_ping) {
            m_ping = ping;
            raise("onPingBack", int(ping));
        }
    }
    // Reached after an unexpected answer as well; the next ping is timed from the answer, not from
    // the last sending.
    scheduleNextPing();
}

// The server's own ping is answered here and does not touch the counters of the client's pings.
void Game::processPing()
{
    raise("onPing");
    if (m_protocolGame)
        m_protocolGame->sendPingBack();
}

void Game::processRuleViolationLock()
{
    raise("onRuleViolationLock");
}
