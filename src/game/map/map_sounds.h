#pragma once

#include <cstdint>

#include "game/map/position.h"

// What the map tells the sound manager about the items around the player,
// so that item ambience follows the map, and what the session tells it.
namespace mapsounds {

// An item on this tile came or went.
void onItemTileChanged(const Position& position);
// The whole item ambience is to be rebuilt at the next sound poll.
void requestItemAmbienceRebuild();
// Every ambient item sound stops and every tracked tile is forgotten.
void resetItemAmbience();
// The local player, who hears the item sounds, moved.
void onListenerPositionChanged(const Position& newPosition, const Position& oldPosition);

// Every sound channel but the one with this id stops (at game end).
void stopAllChannelsExcept(int channelId);

// The sounds the server plays at a square, handed to the sound manager: the
// main sound of a source kind, and a secondary sound of its two bytes, which
// the manager judges by the second.
void playProtocolSoundMain(uint8_t sourceKind, uint16_t soundId, const Position& position);
void playProtocolSoundSecondary(uint8_t first, uint8_t second, uint16_t soundId, const Position& position);

} // namespace mapsounds
