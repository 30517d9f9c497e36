#pragma once

// The session's combat state, held by Game (g_game.combat()): the attack and
// follow targets with the sequence number the server matches them by, the
// four combat modes, and the server's PvP counts. Its events are raised on
// g_game, as the scripts know them.

#include <cstdint>
#include <memory>
#include <optional>

#include "game/session/unjustified_points.h"

class Creature;
class Game;
using CreaturePtr = std::shared_ptr<Creature>;

class GameCombat
{
public:
    explicit GameCombat(Game& game) : m_game(game) {}

    // The player's combat targets, each action only while the session can
    // act. Attacking the target again, or nobody, ends the attack; attacking
    // someone ends following, and following someone ends the attack. Each
    // stops the local player's auto-walk and tells the server, with the
    // sequence number: up to protocol 962 it counts the messages, above it
    // is the last creature targeted. A change handler that ends the session
    // ends the action too.
    void attack(const CreaturePtr& creature);
    void follow(const CreaturePtr& creature);
    void cancelAttack();
    void cancelFollow();
    // Clears both targets (each raising its change event), tells the server
    // and raises "onCancelAttackAndFollow", with or without targets.
    void cancelAttackAndFollow();
    uint32_t getSequenceNumber() const { return m_sequenceNumber; }
    // The server ended the attack: heeded while attacking, for sequence 0 or
    // the one last sent.
    void processAttackCancel(uint32_t sequence);

    // The combat modes. A setter stores a changed value, sends all four and
    // raises its event ("onFightModeChange", "onChaseModeChange",
    // "onSafeFightChange", "onPVPModeChange"); the PvP mode needs feature 50.
    void setFightMode(uint8_t mode);
    void setChaseMode(uint8_t mode);
    void setSafeFight(bool on);
    void setPVPMode(uint8_t mode);
    uint8_t getFightMode() const { return m_fightMode; }
    uint8_t getChaseMode() const { return m_chaseMode; }
    bool isSafeFight() const { return m_safeFight; }
    uint8_t getPVPMode() const { return m_pvpMode; }
    // The server's modes: stored and all four events raised every time.
    void processPlayerModes(uint8_t fightMode, uint8_t chaseMode, bool safeFight, uint8_t pvpMode);
    // Tells the server all four modes; the session must have a protocol.
    void sendFightModes() const;
    // The server's PvP counts; a change raises "onOpenPvpSituationsChange"
    // and "onUnjustifiedPointsChange" (the latter with feature 68 only).
    void setOpenPvpSituations(uint8_t count);
    uint8_t getOpenPvpSituations() const { return m_openPvpSituations; }
    void setUnjustifiedPoints(const UnjustifiedPoints& points);
    UnjustifiedPoints getUnjustifiedPoints() const { return m_unjustifiedPoints; }

    // Each change raises "onAttackingCreatureChange" (or
    // "onFollowingCreatureChange") on g_game with the new and the old target.
    void setAttackingCreature(const CreaturePtr& creature);
    void setFollowingCreature(const CreaturePtr& creature);
    const CreaturePtr& getAttackingCreature() const { return m_attackingCreature; }
    const CreaturePtr& getFollowingCreature() const { return m_followingCreature; }
    // A target is held and still on the map.
    bool isAttacking() const;
    bool isFollowing() const;

    // The session's reset: no targets, no counts, and the modes the game
    // start tells the server; raises nothing.
    void reset();

private:
    // The target an attack or follow of `creature` aims at (none clears
    // it), or nothing at all for the local player itself.
    std::optional<CreaturePtr> chosenTarget(const CreaturePtr& creature, const CreaturePtr& current) const;
    // The sequence number of an attack or follow message for `target`.
    void advanceSequence(const CreaturePtr& target);

    Game& m_game;
    // The fight modes the game start tells the server.
    uint8_t m_fightMode = 2;
    uint8_t m_chaseMode = 0;
    bool m_safeFight = true;
    uint8_t m_pvpMode = 0;
    uint32_t m_sequenceNumber = 0;
    uint8_t m_openPvpSituations = 0;
    UnjustifiedPoints m_unjustifiedPoints;
    CreaturePtr m_attackingCreature;
    CreaturePtr m_followingCreature;
};
