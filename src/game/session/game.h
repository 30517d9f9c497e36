#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/app/lua_object.h"
#include "game/map/position.h"
#include "net/session_versions.h"

namespace Crv {
// A numbered game feature: each switches one protocol or asset detail.
using GameFeature = uint8_t;
constexpr size_t kGameFeatureCount = 138;
// The features the asset formats depend on.
inline constexpr GameFeature kFeatureExtendedSprites = 18;
inline constexpr GameFeature kFeatureAlphaSprites = 56;
// Floating texts drift sideways as they rise.
inline constexpr GameFeature kFeatureAnimatedTextDrift = 34;
// Fluids arrive as kinds that the client maps to its fluid colours.
inline constexpr GameFeature kFeatureFluidKinds = 47;
inline constexpr GameFeature kFeatureAnimations = 59;
// Effect patterns follow the true square offset from the centre.
inline constexpr GameFeature kFeatureEffectPatternOffset = 80;
// Tiles outside the aware area stay on the map.
inline constexpr GameFeature kFeatureKeepUnawareTiles = 72;
// Lying corpses do not mark their tiles for the corpse pass.
inline constexpr GameFeature kFeatureIgnoreLyingCorpses = 81;
// Tiles stay on the map until four times the aware range.
inline constexpr GameFeature kFeatureWideTileRange = 125;
inline constexpr GameFeature kFeatureFrameGroups = 71;
inline constexpr GameFeature kFeatureLegacySprites = 100;
inline constexpr GameFeature kFeatureSignedDisplacement = 116;
inline constexpr GameFeature kFeatureProficiency = 135;
// A fully healthy NPC shows its name and bar in light blue.
inline constexpr GameFeature kFeatureNpcInformationColor = 33;
// Lying corpses under the mouse take the quick-loot cursor.
inline constexpr GameFeature kFeatureQuickLootCursor = 83;
// Monks carry harmony and serenity, shown under their bars.
inline constexpr GameFeature kFeatureHarmony = 130;
} // namespace Crv

class Container;
class Creature;
class LocalPlayer;
class ProtocolGame;
using ContainerPtr = std::shared_ptr<Container>;
using CreaturePtr = std::shared_ptr<Creature>;
using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;
using ProtocolGamePtr = std::shared_ptr<ProtocolGame>;

// The game session: for now the versions and numbered features that choose
// the formats of the assets and the protocol. g_game is what the network
// layer reads the client version from.
class Game : public LuaObject, public SessionVersions
{
public:
    void setClientVersion(uint16_t version);
    uint16_t getClientVersion() const override { return m_clientVersion; }
    void setProtocolVersion(uint16_t version);
    uint16_t getProtocolVersion() const { return m_protocolVersion; }

    // A number above 137 throws std::out_of_range.
    bool getFeature(Crv::GameFeature feature) const { return m_features.test(feature); }
    void setFeature(Crv::GameFeature feature, bool enabled) { m_features.set(feature, enabled); }
    void enableFeature(Crv::GameFeature feature) { m_features.set(feature, true); }
    void disableFeature(Crv::GameFeature feature) { m_features.set(feature, false); }

    // Whether the assets come from protobuf appearances and sprite sheets.
    bool isUsingProtobuf() const;
    bool isOnline() const { return m_online; }
    // Entering and leaving the game set it.
    void setOnline(bool online) { m_online = online; }
    // The connection to the game server; none while offline.
    const ProtocolGamePtr& getProtocolGame() const { return m_protocolGame; }
    void setProtocolGame(const ProtocolGamePtr& protocol) { m_protocolGame = protocol; }
    // Online, with a living local player and a connected protocol.
    bool canPerformGameAction() const;

    // The player of this client; none before entering the game.
    const LocalPlayerPtr& getLocalPlayer() const { return m_localPlayer; }
    // Entering the game sets it; leaving it sets none. A player replaced
    // stops auto-walking, so that its timers plan no more for it.
    void setLocalPlayer(const LocalPlayerPtr& player);
    // Milliseconds between the server's ticks.
    uint16_t getServerBeat() const { return m_serverBeat; }
    void setServerBeat(uint16_t beat) { m_serverBeat = beat; }
    // The last measured round trip in ms; -1 before the first measurement.
    int getPing() const { return m_ping; }
    void setPing(int ping) { m_ping = ping; }
    // The most pre-walked steps that may wait for the server's confirmation;
    // 0 allows one at a time.
    uint8_t getWalkMaxSteps() const { return m_walkMaxSteps; }
    void setWalkMaxSteps(uint8_t steps) { m_walkMaxSteps = steps; }

    // ---- the player's actions ---------------------------------------------
    // The player's combat targets. Attacking the target again, or nobody,
    // ends the attack; attacking someone ends following, and following
    // someone ends the attack. Each stops the local player's auto-walk and
    // tells the server when the session can act.
    void attack(const CreaturePtr& creature);
    void follow(const CreaturePtr& creature);
    void cancelFollow();
    // Each change raises "onAttackingCreatureChange" (or
    // "onFollowingCreatureChange") on g_game with the new and the old target.
    void setAttackingCreature(const CreaturePtr& creature);
    void setFollowingCreature(const CreaturePtr& creature);
    const CreaturePtr& getAttackingCreature() const { return m_attackingCreature; }
    const CreaturePtr& getFollowingCreature() const { return m_followingCreature; }
    // A target is held and still on the map.
    bool isAttacking() const;
    bool isFollowing() const;
    // Sends a route from a start position, pre-walking its first step when
    // the local player stands there and may step. Both are copies: the
    // scripts told of the route may change or stop the caller's.
    void autoWalk(std::vector<Crv::Direction> directions, Position startPos);
    // The server refused the local player's step.
    void processWalkCancel(Crv::Direction direction);
    void sendStop();

    // Whether tiles raise "onAddThing" and "onRemoveThing" (off by default).
    bool isTileThingLuaCallbackEnabled() const { return m_tileThingLuaCallback; }
    void enableTileThingLuaCallback(bool enabled) { m_tileThingLuaCallback = enabled; }
    // The open container with that id, or none.
    ContainerPtr getContainer(int id) const;
    // The open containers by id.
    const std::map<int, ContainerPtr>& getContainers() const { return m_containers; }
    // Opening one with an id in use replaces it.
    void addContainer(const ContainerPtr& container);
    void removeContainer(int id) { m_containers.erase(id); }

    // Tells the server whether the player types; sent by the protocol once
    // the session has one.
    void sendTyping(bool /*typing*/) {}

private:
    // 0 (unset), or a version from 740 to the configuration's newest.
    static bool isSupportedVersion(uint16_t version);
    // The target an attack or follow of `creature` aims at (none clears
    // it), or nothing at all for the local player itself.
    std::optional<CreaturePtr> chosenTarget(const CreaturePtr& creature, const CreaturePtr& current) const;

    uint16_t m_clientVersion = 0;
    uint16_t m_protocolVersion = 0;
    std::bitset<Crv::kGameFeatureCount> m_features;
    bool m_online = false;
    bool m_tileThingLuaCallback = false;
    uint16_t m_serverBeat = 50;
    int m_ping = -1;
    uint8_t m_walkMaxSteps = 0;
    LocalPlayerPtr m_localPlayer;
    ProtocolGamePtr m_protocolGame;
    CreaturePtr m_attackingCreature;
    CreaturePtr m_followingCreature;
    std::map<int, ContainerPtr> m_containers;
};

extern Game g_game;
