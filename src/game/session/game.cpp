#include "game/session/game.h"

#include <optional>
#include <utility>

#include "core/stdext/exception.h"
#include "game/session/container.h"
#include "game/session/game_config.h"
#include "game/world/local_player.h"
#include "script/lua_interface.h"

namespace {

constexpr uint16_t kFirstSupportedVersion = 740;
constexpr uint16_t kLastSpriteFileProtocol = 1280;

} // namespace

bool Game::isSupportedVersion(uint16_t version)
{
    return version == 0 || (version >= kFirstSupportedVersion && version <= g_gameConfig.getLastSupportedVersion());
}

void Game::setClientVersion(uint16_t version)
{
    if (version == m_clientVersion)
        return;
    if (m_online)
        throw stdext::exception("Unable to change client version while online");
    if (!isSupportedVersion(version))
        throw stdext::exception("Client version {} not supported", version);
    m_clientVersion = version;
    m_features.reset();
    g_lua.callGlobalField("g_game", "onClientVersionChange", version);
}

void Game::setProtocolVersion(uint16_t version)
{
    if (version == m_protocolVersion)
        return;
    if (m_online)
        throw stdext::exception("Unable to change protocol version while online");
    if (!isSupportedVersion(version))
        throw stdext::exception("Protocol version {} not supported", version);
    m_protocolVersion = version;
    g_lua.callGlobalField("g_game", "onProtocolVersionChange", version);
}

bool Game::isUsingProtobuf() const
{
    // With this feature the appearances only lay their flags over the legacy data.
    return m_protocolVersion > kLastSpriteFileProtocol && !getFeature(Crv::kFeatureLegacySprites);
}

ContainerPtr Game::getContainer(int id) const
{
    const auto it = m_containers.find(id);
    return it == m_containers.end() ? nullptr : it->second;
}

namespace {

// What attacking or following the creature aims at: the current target again
// means nobody. None for the player itself, which nothing is done about.
std::optional<CreaturePtr> chosenTarget(const CreaturePtr& creature, const CreaturePtr& current,
                                        const LocalPlayerPtr& player)
{
    if (creature && creature == player)
        return std::nullopt;
    return creature == current ? nullptr : creature;
}

} // namespace

void Game::attack(const CreaturePtr& creature)
{
    const auto target = chosenTarget(creature, m_attackingCreature, m_localPlayer);
    if (!target)
        return;
    if (*target && isFollowing())
        setFollowingCreature(nullptr);
    setAttackingCreature(*target);
}

void Game::follow(const CreaturePtr& creature)
{
    const auto target = chosenTarget(creature, m_followingCreature, m_localPlayer);
    if (!target)
        return;
    if (*target && isAttacking())
        setAttackingCreature(nullptr);
    setFollowingCreature(*target);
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
