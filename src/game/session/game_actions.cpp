// The session's actions for the local player: attacking, following, routes
// and the server's refusal of a step.

#include <optional>
#include <utility>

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

void Game::setLocalPlayer(const LocalPlayerPtr& player)
{
    if (m_localPlayer == player)
        return;
    // Its route timers hold it and would go on planning for a player out of play.
    if (const LocalPlayerPtr old = std::exchange(m_localPlayer, player))
        old->stopAutoWalk();
}

bool Game::canPerformGameAction() const
{
    return m_online && m_localPlayer && !m_localPlayer->isDead() && m_protocolGame && m_protocolGame->isConnected();
}

// What attacking or following the creature aims at: the current target again
// means nobody. None for the player itself, which nothing is done about.
std::optional<CreaturePtr> Game::chosenTarget(const CreaturePtr& creature, const CreaturePtr& current) const
{
    if (creature && creature == m_localPlayer)
        return std::nullopt;
    return creature == current ? nullptr : creature;
}

void Game::attack(const CreaturePtr& creature)
{
    const auto target = chosenTarget(creature, m_attackingCreature);
    if (!target)
        return;
    if (*target && isFollowing())
        cancelFollow();
    setAttackingCreature(*target);
    if (m_localPlayer)
        m_localPlayer->stopAutoWalk();
    if (canPerformGameAction())
        m_protocolGame->sendAttack(idOf(*target), 0);
}

void Game::follow(const CreaturePtr& creature)
{
    const auto target = chosenTarget(creature, m_followingCreature);
    if (!target)
        return;
    if (*target && isAttacking())
        attack(nullptr);
    setFollowingCreature(*target);
    if (m_localPlayer)
        m_localPlayer->stopAutoWalk();
    if (canPerformGameAction())
        m_protocolGame->sendFollow(idOf(*target), 0);
}

void Game::cancelFollow()
{
    setFollowingCreature(nullptr);
    if (m_localPlayer)
        m_localPlayer->stopAutoWalk();
    if (canPerformGameAction())
        m_protocolGame->sendFollow(0, 0);
}

void Game::setAttackingCreature(const CreaturePtr& creature)
{
    if (creature == m_attackingCreature)
        return;
    const CreaturePtr old = std::exchange(m_attackingCreature, creature);
    g_lua.callGlobalField("g_game", "onAttackingCreatureChange", creature, old);
}

void Game::setFollowingCreature(const CreaturePtr& creature)
{
    if (creature == m_followingCreature)
        return;
    const CreaturePtr old = std::exchange(m_followingCreature, creature);
    g_lua.callGlobalField("g_game", "onFollowingCreatureChange", creature, old);
}

bool Game::isAttacking() const
{
    return m_attackingCreature && !m_attackingCreature->isRemoved();
}

bool Game::isFollowing() const
{
    return m_followingCreature && !m_followingCreature->isRemoved();
}

void Game::autoWalk(std::vector<Crv::Direction> directions, Position startPos)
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
