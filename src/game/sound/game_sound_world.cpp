#include "game/sound/game_sound_world.h"

#include "game/session/game.h"
#include "game/world/local_player.h"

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
