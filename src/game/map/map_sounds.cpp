/*
 * Passes what happens on the map and in the session on to the global sound manager, converting
 * each map position to a sound position on the way. Each function is a single direct call that
 * keeps no state here, so order and timing are up to the caller and the manager.
 */
#include "game/map/map_sounds.h"

#include "game/sound/game_sound_world.h"
#include "sound/sound_manager.h"

namespace mapsounds {

void onItemTileChanged(const Position& position)
{
    g_sounds.onItemTileChanged(toSoundPosition(position));
}

void requestItemAmbienceRebuild()
{
    g_sounds.requestItemAmbienceRebuild();
}

void resetItemAmbience()
{
    g_sounds.resetItemAmbience();
}

void onListenerPositionChanged(const Position& newPosition, const Position& oldPosition)
{
    g_sounds.onListenerPositionChanged(toSoundPosition(newPosition), toSoundPosition(oldPosition));
}

void stopAllChannelsExcept(int channelId)
{
    g_sounds.stopAllChannelsExcept(channelId);
}

void playProtocolSoundMain(uint8_t sourceKind, uint16_t soundId, const Position& position)
{
    g_sounds.playProtocolSoundMain(sourceKind, soundId, toSoundPosition(position));
}

void playProtocolSoundSecondary(uint8_t first, uint8_t second, uint16_t soundId, const Position& position)
{
    g_sounds.playProtocolSoundSecondary(first, second, soundId, toSoundPosition(position));
}

} // namespace mapsounds
