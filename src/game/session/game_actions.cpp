// The session's actions for the local player: whether it can act, walking,
// turning, routes and the server's refusal of a step.

#include <deque>
#include <utility>

#include "core/app/logger.h"
#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/world/world_requests.h"
#include "game/session/game.h"
#include "game/session/game_value_casts.h"
#include "game/world/local_player.h"
#include "script/lua_interface.h"
#include "script/lua_object_templates.h"

namespace {

// The server takes routes of fewer steps than this.
constexpr size_t kMaxAutoWalkSteps = 128;

} // namespace

void Game::setLocalPlayer(const LocalPlayerPtr& player)
{
    // Setting the same player again must not stop the route it is walking.
    if (m_localPlayer == player)
        return;
    // Its route timers hold it and would go on planning for a player out of play.
    if (const LocalPlayerPtr old = std::exchange(m_localPlayer, player))
        old->stopAutoWalk();
}

bool Game::canPerformGameAction() const
{
    // The null tests stand before the calls that need the pointers. Callers rely on this: after a
    // true result they use the player and the protocol without testing them again.
    return m_online && m_localPlayer && !m_localPlayer->isDead() && m_protocolGame && m_protocolGame->isConnected();
}

void Game::autoWalk(std::vector<Crv::Direction> directions, Position startPos)
{
    if (!canPerformGameAction() || directions.empty())
        return;
    // 127 steps is the longest route sent. A longer one is refused here, before following is
    // cancelled, so the refusal changes nothing.
    if (directions.size() >= kMaxAutoWalkSteps) {
        g_logger.error("Auto walk path too great");
        return;
    }
    if (m_combat.isFollowing()) {
        // Cancelling raises an event whose handlers may end the session, hence the second check
        // before the player is used.
        m_combat.cancelFollow();
        if (!canPerformGameAction())
            return;
    }
    // Keep the player alive through the script calls below.
    const LocalPlayerPtr player = m_localPlayer;
    const Crv::Direction first = directions.front();
    // The first step is predicted only when the route continues the player's
    // own unconfirmed steps: their newest position is the route's start.
    const std::deque<Position>& preWalks = player->getPreWalks();
    // With no unconfirmed steps, or a route that starts elsewhere, nothing is predicted and the
    // route is still sent whole.
    if (!preWalks.empty() && preWalks.back() == startPos) {
        const TilePtr& tile = g_map.getTile(startPos.translatedToDirection(first));
        if (tile && tile->isWalkable() && !player->isWalking() && player->canWalk(true))
            player->preWalk(first);
    }
    g_lua.callGlobalField("g_game", "onAutoWalk", player, directions);
    if (canPerformGameAction())
        m_protocolGame->sendAutoWalk(directions);
}

bool Game::walk(Crv::Direction direction)
{
    // True means that "onWalk" was raised, not that a step was sent: a handler may end the
    // session, and forceWalk() then returns without sending.
    if (!canPerformGameAction() || direction == Crv::InvalidDirection)
        return false;
    g_lua.callGlobalField("g_game", "onWalk", direction);
    forceWalk(direction);
    return true;
}

void Game::forceWalk(Crv::Direction direction)
{
    if (!canPerformGameAction())
        return;
    // The plain pointer serves only the sends below. It must not be used after the event at the
    // end, whose handlers may make the session let go of the protocol.
    ProtocolGame* const protocol = m_protocolGame.get();
    switch (direction) {
        case Crv::North:
            gameprotocol::sendWalkNorth(*protocol);
            break;
        case Crv::East:
            gameprotocol::sendWalkEast(*protocol);
            break;
        case Crv::South:
            gameprotocol::sendWalkSouth(*protocol);
            break;
        case Crv::West:
            gameprotocol::sendWalkWest(*protocol);
            break;
        case Crv::NorthEast:
            gameprotocol::sendWalkNorthEast(*protocol);
            break;
        case Crv::SouthEast:
            gameprotocol::sendWalkSouthEast(*protocol);
            break;
        case Crv::SouthWest:
            gameprotocol::sendWalkSouthWest(*protocol);
            break;
        case Crv::NorthWest:
            gameprotocol::sendWalkNorthWest(*protocol);
            break;
        // Any other value sends nothing, yet "onForceWalk" is still raised with it. walk() filters
        // out the invalid direction beforehand, but direct callers get no such filter.
        default:
            break;
    }
    g_lua.callGlobalField("g_game", "onForceWalk", direction);
}

void Game::turn(Crv::Direction direction)
{
    if (!canPerformGameAction())
        return;
    switch (direction) {
        case Crv::North:
            gameprotocol::sendTurnNorth(*m_protocolGame);
            break;
        case Crv::East:
            gameprotocol::sendTurnEast(*m_protocolGame);
            break;
        case Crv::South:
            gameprotocol::sendTurnSouth(*m_protocolGame);
            break;
        case Crv::West:
            gameprotocol::sendTurnWest(*m_protocolGame);
            break;
        // Diagonal directions end here, and no message is sent for them.
        default:
            break;
    }
}

void Game::stop()
{
    if (!canPerformGameAction())
        return;
    if (m_combat.isFollowing()) {
        // Passing no creature resolves to the target nobody, so this tells the server to end the
        // follow before the stop goes out.
        m_combat.follow(nullptr);
        if (!canPerformGameAction())
            return;
    }
    m_protocolGame->sendStop();
}

void Game::processWalkCancel(Crv::Direction direction)
{
    // Asks only for a player, not for a session that can act, so a refusal that arrives when the
    // player can no longer act is still passed on.
    if (m_localPlayer)
        m_localPlayer->cancelWalk(direction);
}

void Game::sendStop()
{
    // Unlike stop(), this leaves following alone and needs no living player, just a protocol that
    // is held.
    if (m_protocolGame)
        m_protocolGame->sendStop();
}
