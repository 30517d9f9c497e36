// The session's actions for the local player: attacking, following, routes
// and the server's refusal of a step.

#include "core/app/logger.h"
#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/protocol/protocol_game.h"
#include "game/session/game.h"
#include "game/world/local_player.h"
#include "script/lua_interface.h"
#include "script/lua_object_templates.h"

namespace {

// The server takes routes of fewer steps than this.
constexpr size_t kMaxAutoWalkSteps = 128;

uint32_t idOf(const CreaturePtr& creature)
{
    return creature ? creature->getId() : 0;
}

} // namespace

bool Game::canPerformGameAction() const
{
    return m_online && m_localPlayer && !m_localPlayer->isDead() && m_protocolGame && m_protocolGame->isConnected();
}

void Game::attack(const CreaturePtr& creature)
{
    m_attackingCreature = creature;
    if (m_localPlayer)
        m_localPlayer->stopAutoWalk();
    if (canPerformGameAction())
        m_protocolGame->sendAttack(idOf(creature));
}

void Game::follow(const CreaturePtr& creature)
{
    m_followingCreature = creature;
    if (m_localPlayer)
        m_localPlayer->stopAutoWalk();
    if (canPerformGameAction())
        m_protocolGame->sendFollow(idOf(creature));
}

void Game::cancelFollow()
{
    follow(nullptr);
}

bool Game::isFollowing() const
{
    return m_followingCreature && !m_followingCreature->isRemoved();
}

void Game::autoWalk(const std::vector<Crv::Direction>& directions, const Position& startPos)
{
    if (!canPerformGameAction() || directions.empty())
        return;
    if (directions.size() >= kMaxAutoWalkSteps) {
        g_logger.error("Auto walk path too great");
        return;
    }
    if (isFollowing())
        cancelFollow();
    // Keep the player alive through the script calls below.
    const LocalPlayerPtr player = m_localPlayer;
    const Crv::Direction first = directions.front();
    if (player->getPosition() == startPos) {
        const TilePtr& tile = g_map.getTile(startPos.translatedToDirection(first));
        if (tile && tile->isWalkable() && !player->isWalking() && player->canWalk(true))
            player->preWalk(first);
    }
    g_lua.callGlobalField("g_game", "onAutoWalk", player, directions);
    m_protocolGame->sendAutoWalk(directions);
}

void Game::processWalkCancel(Crv::Direction direction)
{
    if (m_localPlayer)
        m_localPlayer->cancelWalk(direction);
}

void Game::sendStop()
{
    if (m_protocolGame)
        m_protocolGame->sendStop();
}
