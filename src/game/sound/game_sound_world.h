#pragma once

#include "game/map/position.h"
#include "sound/sound_world.h"

// The game as the sound system sees it: the session's local player and its
// position, the map's bounds, tiles and blocks, and the session's versions.
// Registered with the sound system while the game layer runs.
class GameSoundWorld final : public SoundWorld
{
public:
    bool hasLocalPlayer() const override;
    std::optional<SoundPosition> getLocalPlayerPosition() const override;
    bool isMapPosition(const SoundPosition& position) const override;
    uint16_t getClientVersion() const override;
    uint16_t getProtocolVersion() const override;
    bool getTileItemTypeIds(const SoundPosition& position, std::vector<uint32_t>& ids) const override;
    std::vector<SoundPosition> getMapBlockOrigins(uint8_t z) const override;
};

constexpr SoundPosition toSoundPosition(const Position& position)
{
    return {position.x, position.y, position.z};
}

constexpr Position toPosition(const SoundPosition& position)
{
    return {position.x, position.y, position.z};
}

extern GameSoundWorld g_gameSoundWorld;
