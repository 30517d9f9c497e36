/*
 * Answers the sound system's questions about the player, the versions and the map by reading
 * g_game and g_map at the time of the call. Positions are converted at this border, with
 * toPosition on the way in and toSoundPosition on the way out. Without a local player or a tile,
 * the lookups report that instead of failing.
 */
#include "game/sound/game_sound_world.h"

#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/session/game.h"
#include "game/world/local_player.h"
#include "game/world/thing.h"

// With different sides, a scan from the block origins would skip or repeat tiles, so a mismatch
// stops the build.
static_assert(SoundWorld::kMapBlockSide == TileBlock::kSide, "the sound system scans the map's own blocks");

GameSoundWorld g_gameSoundWorld;

bool GameSoundWorld::hasLocalPlayer() const
{
    return g_game.getLocalPlayer() != nullptr;
}

std::optional<SoundPosition> GameSoundWorld::getLocalPlayerPosition() const
{
    const LocalPlayerPtr& player = g_game.getLocalPlayer();
    if (!player)
        return std::nullopt;
    return toSoundPosition(player->getPosition());
}

bool GameSoundWorld::isMapPosition(const SoundPosition& position) const
{
    return toPosition(position).isMapPosition();
}

uint16_t GameSoundWorld::getClientVersion() const
{
    return g_game.getClientVersion();
}

uint16_t GameSoundWorld::getProtocolVersion() const
{
    return g_game.getProtocolVersion();
}

bool GameSoundWorld::getTileItemTypeIds(const SoundPosition& position, std::vector<uint32_t>& ids) const
{
    // Cleared before the lookup so that ids from an earlier tile never remain, even when the
    // result is false. True with an empty list means a tile without items.
    ids.clear();
    const TilePtr& tile = g_map.getTile(toPosition(position));
    if (!tile)
        return false;
    for (const ThingPtr& thing : tile->getThings()) {
        if (thing && thing->isItem())
            ids.push_back(thing->getId());
    }
    return true;
}

std::vector<SoundPosition> GameSoundWorld::getMapBlockOrigins(uint8_t z) const
{
    const std::vector<Position> origins = g_map.getBlockOrigins(z);
    std::vector<SoundPosition> result;
    result.reserve(origins.size());
    for (const Position& origin : origins)
        result.push_back(toSoundPosition(origin));
    return result;
}
