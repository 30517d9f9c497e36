// The session's combat: attacking and following with the sequence number,
// the combat modes, and the server's PvP counts.

#include "game/session/game_combat.h"

#include <optional>
#include <utility>

#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_requests.h"
#include "game/session/game.h"
#include "game/session/game_value_casts.h"
#include "game/world/local_player.h"
#include "script/lua_interface.h"
#include "script/lua_object_templates.h"

namespace {

// Up to this protocol the sequence number counts the messages.
constexpr uint16_t kLastCountedSequenceProtocol = 962;

// Id 0 stands for nobody, which is how an attack or a follow is called off in the messages.
uint32_t idOf(const CreaturePtr& creature)
{
    return creature ? creature->getId() : 0;
}

} // namespace

// What attacking or following the creature aims at: the current target again
// means nobody. None for the player itself, which nothing is done about.
std::optional<CreaturePtr> GameCombat::chosenTarget(const CreaturePtr& creature, const CreaturePtr& current) const
{
    if (creature && creature == m_game.getLocalPlayer())
        return std::nullopt;
    // While A is the target, choosing A gives nobody and choosing B gives B. Passing null gives
    // nobody whatever the current target is, so attack(nullptr) and follow(nullptr) serve as
    // cancels.
    return creature == current ? nullptr : creature;
}

void GameCombat::advanceSequence(const CreaturePtr& target)
{
    // Up to protocol 962 every call counts, cancels included: from 0, an attack and its cancel
    // carry 1 and 2. From 963 on, a target with id 500 sets the number to 500, and a cancel leaves
    // it at 500.
    if (m_game.getProtocolVersion() <= kLastCountedSequenceProtocol)
        ++m_sequenceNumber;
    else if (target)
        m_sequenceNumber = target->getId();
}

// A change handler may end the session; what is left of the action is then
// not done, as the checks after each event below see. A handler may also
// choose another target itself: its own call has told the server, so this one
// stops rather than send its stale choice after it.
void GameCombat::attack(const CreaturePtr& creature)
{
    if (!m_game.canPerformGameAction())
        return;
    const auto chosen = chosenTarget(creature, m_attackingCreature);
    if (!chosen)
        return;
    const CreaturePtr target = *chosen;
    // Only a real target ends the follow. Calling off an attack leaves it alone, which also keeps
    // follow() and attack(nullptr) from calling each other in turn.
    if (target && isFollowing()) {
        // This sends a message of its own and advances the sequence. With the number at 4 and a
        // counting protocol, the cancelled follow carries 5 and the attack below 6.
        cancelFollow();
        if (!m_game.canPerformGameAction())
            return;
    }
    setAttackingCreature(target);
    if (!m_game.canPerformGameAction() || m_attackingCreature != target)
        return;
    m_game.getLocalPlayer()->stopAutoWalk();
    advanceSequence(target);
    m_game.getProtocolGame()->sendAttack(idOf(target), m_sequenceNumber);
}

void GameCombat::follow(const CreaturePtr& creature)
{
    if (!m_game.canPerformGameAction())
        return;
    const auto chosen = chosenTarget(creature, m_followingCreature);
    if (!chosen)
        return;
    const CreaturePtr target = *chosen;
    // The mirror of attack(): a new target to follow first calls off the attack, with its own
    // event and message, and the session is checked again afterwards.
    if (target && isAttacking()) {
        attack(nullptr);
        if (!m_game.canPerformGameAction())
            return;
    }
    setFollowingCreature(target);
    if (!m_game.canPerformGameAction() || m_followingCreature != target)
        return;
    m_game.getLocalPlayer()->stopAutoWalk();
    advanceSequence(target);
    m_game.getProtocolGame()->sendFollow(idOf(target), m_sequenceNumber);
}

void GameCombat::cancelAttack()
{
    if (!m_game.canPerformGameAction())
        return;
    // With nothing attacked this raises no event, but the cancel message is still sent.
    setAttackingCreature(nullptr);
    // A target set at this point was chosen by a handler of the event, and sending the cancel now
    // would call off that newer attack.
    if (!m_game.canPerformGameAction() || m_attackingCreature)
        return;
    m_game.getLocalPlayer()->stopAutoWalk();
    advanceSequence(nullptr);
    m_game.getProtocolGame()->sendAttack(0, m_sequenceNumber);
}

void GameCombat::cancelFollow()
{
    if (!m_game.canPerformGameAction())
        return;
    setFollowingCreature(nullptr);
    if (!m_game.canPerformGameAction() || m_followingCreature)
        return;
    m_game.getLocalPlayer()->stopAutoWalk();
    advanceSequence(nullptr);
    m_game.getProtocolGame()->sendFollow(0, m_sequenceNumber);
}

void GameCombat::cancelAttackAndFollow()
{
    if (!m_game.canPerformGameAction())
        return;
    // Uses the setters rather than cancelAttack() and cancelFollow(), so that the server gets one
    // combined message instead of two. The sequence number does not move here.
    if (isFollowing())
        setFollowingCreature(nullptr);
    // The event for the follow may have ended the session, so this is asked again before the
    // second change.
    if (isAttacking() && m_game.canPerformGameAction())
        setAttackingCreature(nullptr);
    if (!m_game.canPerformGameAction())
        return;
    m_game.getLocalPlayer()->stopAutoWalk();
    gameprotocol::sendCancelAttackAndFollow(*m_game.getProtocolGame());
    g_lua.callGlobalField("g_game", "onCancelAttackAndFollow");
}

void GameCombat::processAttackCancel(uint32_t sequence)
{
    // Sequence 0 cancels whatever is attacked; another value must match the last number used. If
    // the number has moved on to 6, a cancel for 5 is late and ignored. The cancel goes through
    // attack(nullptr), so it also sends a message back.
    if (isAttacking() && (sequence == 0 || sequence == m_sequenceNumber))
        attack(nullptr);
}

void GameCombat::sendFightModes() const
{
    // Each message carries all four modes, read from the fields, so a setter has to store its new
    // value before calling this. The protocol is used untested: callers check that the session can
    // act.
    m_game.getProtocolGame()->sendChangeFightModes(m_fightMode, m_chaseMode, m_safeFight, m_pvpMode);
}

void GameCombat::setFightMode(uint8_t mode)
{
    if (!m_game.canPerformGameAction() || mode == m_fightMode)
        return;
    m_fightMode = mode;
    sendFightModes();
    g_lua.callGlobalField("g_game", "onFightModeChange", mode);
}

void GameCombat::setChaseMode(uint8_t mode)
{
    if (!m_game.canPerformGameAction() || mode == m_chaseMode)
        return;
    m_chaseMode = mode;
    sendFightModes();
    g_lua.callGlobalField("g_game", "onChaseModeChange", mode);
}

void GameCombat::setSafeFight(bool on)
{
    if (!m_game.canPerformGameAction() || on == m_safeFight)
        return;
    m_safeFight = on;
    sendFightModes();
    g_lua.callGlobalField("g_game", "onSafeFightChange", on);
}

void GameCombat::setPVPMode(uint8_t mode)
{
    // Without the PvP mode feature the request is dropped, and the stored mode stays as it was.
    if (!m_game.canPerformGameAction() || !m_game.getFeature(Crv::kFeaturePvpMode) || mode == m_pvpMode)
        return;
    m_pvpMode = mode;
    sendFightModes();
    g_lua.callGlobalField("g_game", "onPVPModeChange", mode);
}

void GameCombat::processPlayerModes(uint8_t fightMode, uint8_t chaseMode, bool safeFight, uint8_t pvpMode)
{
    // All four are stored before the first event, so a handler that reads another mode sees the
    // server's new values. Nothing is sent back, and the events are raised even for unchanged
    // modes.
    m_fightMode = fightMode;
    m_chaseMode = chaseMode;
    m_safeFight = safeFight;
    m_pvpMode = pvpMode;
    g_lua.callGlobalField("g_game", "onFightModeChange", fightMode);
    g_lua.callGlobalField("g_game", "onChaseModeChange", chaseMode);
    g_lua.callGlobalField("g_game", "onSafeFightChange", safeFight);
    g_lua.callGlobalField("g_game", "onPVPModeChange", pvpMode);
}

void GameCombat::setOpenPvpSituations(uint8_t count)
{
    // A count that arrives while the session cannot act is dropped, not kept for later.
    if (!m_game.canPerformGameAction() || count == m_openPvpSituations)
        return;
    m_openPvpSituations = count;
    g_lua.callGlobalField("g_game", "onOpenPvpSituationsChange", count);
}

void GameCombat::setUnjustifiedPoints(const UnjustifiedPoints& points)
{
    if (!m_game.canPerformGameAction() || !m_game.getFeature(Crv::kFeatureUnjustifiedPoints) ||
        points == m_unjustifiedPoints)
        return;
    m_unjustifiedPoints = points;
    g_lua.callGlobalField("g_game", "onUnjustifiedPointsChange", points);
}

void GameCombat::setAttackingCreature(const CreaturePtr& creature)
{
    if (creature == m_attackingCreature)
        return;
    // The new target is in place before the event, so handlers that ask for it get the new one.
    // The local copy keeps the old creature alive until they have run.
    const CreaturePtr old = std::exchange(m_attackingCreature, creature);
    g_lua.callGlobalField("g_game", "onAttackingCreatureChange", creature, old);
}

void GameCombat::setFollowingCreature(const CreaturePtr& creature)
{
    if (creature == m_followingCreature)
        return;
    const CreaturePtr old = std::exchange(m_followingCreature, creature);
    g_lua.callGlobalField("g_game", "onFollowingCreatureChange", creature, old);
}

bool GameCombat::isAttacking() const
{
    // A removed creature no longer counts as attacked although the pointer still holds it. A test
    // of the pointer alone, as in cancelAttack(), can therefore give another answer than this.
    return m_attackingCreature && !m_attackingCreature->isRemoved();
}

bool GameCombat::isFollowing() const
{
    return m_followingCreature && !m_followingCreature->isRemoved();
}

void GameCombat::reset()
{
    // Assigned directly, without the setters, so a reset raises no events and sends nothing. A
    // counting protocol starts again with 1 for its next message.
    m_fightMode = 2;
    m_chaseMode = 0;
    m_pvpMode = 0;
    m_safeFight = true;
    m_sequenceNumber = 0;
    m_openPvpSituations = 0;
    m_unjustifiedPoints = {};
    m_attackingCreature = nullptr;
    m_followingCreature = nullptr;
}
