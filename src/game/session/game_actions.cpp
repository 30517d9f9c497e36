// The session's actions for the local player: attacking, following, the
// combat modes, walking, turning, routes and the server's refusal of a step.

#include <deque>
#include <optional>
#include <utility>

#include "core/app/logger.h"
#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_requests.h"
#include "game/session/game.h"
#include "game/session/game_value_casts.h"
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

void Game::advanceSequence(const CreaturePtr& target)
{
    if (m_protocolVersion <= 962)
        ++m_sequenceNumber;
    else if (target)
        m_sequenceNumber = target->getId();
}

// A change handler may end the session; what is left of the action is then
// not done, as the checks after each event below see. A handler may also
// choose another target itself: its own call has told the server, so this one
// stops rather than send its stale choice after it.
void Game::attack(const CreaturePtr& creature)
{
    if (!canPerformGameAction())
        return;
    const auto chosen = chosenTarget(creature, m_attackingCreature);
    if (!chosen)
        return;
    const CreaturePtr target = *chosen;
    if (target && isFollowing()) {
        cancelFollow();
        if (!canPerformGameAction())
            return;
    }
    setAttackingCreature(target);
    if (!canPerformGameAction() || m_attackingCreature != target)
        return;
    m_localPlayer->stopAutoWalk();
    advanceSequence(target);
    m_protocolGame->sendAttack(idOf(target), m_sequenceNumber);
}

void Game::follow(const CreaturePtr& creature)
{
    if (!canPerformGameAction())
        return;
    const auto chosen = chosenTarget(creature, m_followingCreature);
    if (!chosen)
        return;
    const CreaturePtr target = *chosen;
    if (target && isAttacking()) {
        attack(nullptr);
        if (!canPerformGameAction())
            return;
    }
    setFollowingCreature(target);
    if (!canPerformGameAction() || m_followingCreature != target)
        return;
    m_localPlayer->stopAutoWalk();
    advanceSequence(target);
    m_protocolGame->sendFollow(idOf(target), m_sequenceNumber);
}

void Game::cancelAttack()
{
    if (!canPerformGameAction())
        return;
    setAttackingCreature(nullptr);
    if (!canPerformGameAction() || m_attackingCreature)
        return;
    m_localPlayer->stopAutoWalk();
    advanceSequence(nullptr);
    m_protocolGame->sendAttack(0, m_sequenceNumber);
}

void Game::cancelFollow()
{
    if (!canPerformGameAction())
        return;
    setFollowingCreature(nullptr);
    if (!canPerformGameAction() || m_followingCreature)
        return;
    m_localPlayer->stopAutoWalk();
    advanceSequence(nullptr);
    m_protocolGame->sendFollow(0, m_sequenceNumber);
}

void Game::cancelAttackAndFollow()
{
    if (!canPerformGameAction())
        return;
    if (isFollowing())
        setFollowingCreature(nullptr);
    if (isAttacking() && canPerformGameAction())
        setAttackingCreature(nullptr);
    if (!canPerformGameAction())
        return;
    m_localPlayer->stopAutoWalk();
    gameprotocol::sendCancelAttackAndFollow(*m_protocolGame);
    g_lua.callGlobalField("g_game", "onCancelAttackAndFollow");
}

void Game::processAttackCancel(uint32_t sequence)
{
    if (isAttacking() && (sequence == 0 || sequence == m_sequenceNumber))
        attack(nullptr);
}

void Game::sendFightModes()
{
    m_protocolGame->sendChangeFightModes(m_fightMode, m_chaseMode, m_safeFight, m_pvpMode);
}

void Game::setFightMode(uint8_t mode)
{
    if (!canPerformGameAction() || mode == m_fightMode)
        return;
    m_fightMode = mode;
    sendFightModes();
    g_lua.callGlobalField("g_game", "onFightModeChange", mode);
}

void Game::setChaseMode(uint8_t mode)
{
    if (!canPerformGameAction() || mode == m_chaseMode)
        return;
    m_chaseMode = mode;
    sendFightModes();
    g_lua.callGlobalField("g_game", "onChaseModeChange", mode);
}

void Game::setSafeFight(bool on)
{
    if (!canPerformGameAction() || on == m_safeFight)
        return;
    m_safeFight = on;
    sendFightModes();
    g_lua.callGlobalField("g_game", "onSafeFightChange", on);
}

void Game::setPVPMode(uint8_t mode)
{
    if (!canPerformGameAction() || !getFeature(Crv::kFeaturePvpMode) || mode == m_pvpMode)
        return;
    m_pvpMode = mode;
    sendFightModes();
    g_lua.callGlobalField("g_game", "onPVPModeChange", mode);
}

void Game::processPlayerModes(uint8_t fightMode, uint8_t chaseMode, bool safeFight, uint8_t pvpMode)
{
    m_fightMode = fightMode;
    m_chaseMode = chaseMode;
    m_safeFight = safeFight;
    m_pvpMode = pvpMode;
    g_lua.callGlobalField("g_game", "onFightModeChange", fightMode);
    g_lua.callGlobalField("g_game", "onChaseModeChange", chaseMode);
    g_lua.callGlobalField("g_game", "onSafeFightChange", safeFight);
    g_lua.callGlobalField("g_game", "onPVPModeChange", pvpMode);
}

void Game::setOpenPvpSituations(uint8_t count)
{
    if (!canPerformGameAction() || count == m_openPvpSituations)
        return;
    m_openPvpSituations = count;
    g_lua.callGlobalField("g_game", "onOpenPvpSituationsChange", count);
}

void Game::setUnjustifiedPoints(const UnjustifiedPoints& points)
{
    if (!canPerformGameAction() || !getFeature(Crv::kFeatureUnjustifiedPoints) || points == m_unjustifiedPoints)
        return;
    m_unjustifiedPoints = points;
    g_lua.callGlobalField("g_game", "onUnjustifiedPointsChange", points);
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
    if (isFollowing()) {
        cancelFollow();
        if (!canPerformGameAction())
            return;
    }
    // Keep the player alive through the script calls below.
    const LocalPlayerPtr player = m_localPlayer;
    const Crv::Direction first = directions.front();
    // The first step is predicted only when the route continues the player's
    // own unconfirmed steps: their newest position is the route's start.
    const std::deque<Position>& preWalks = player->getPreWalks();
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
        default:
            break;
    }
}

void Game::stop()
{
    if (!canPerformGameAction())
        return;
    if (isFollowing()) {
        follow(nullptr);
        if (!canPerformGameAction())
            return;
    }
    m_protocolGame->sendStop();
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
