#pragma once

// What the readers of world objects in server messages share: the ids that
// stand for a creature where a thing is read, and the session's version that
// decides, beside its features, which fields a message carries.

#include <cstdint>

#include "game/session/game.h"

namespace worldreading {

namespace marker {
inline constexpr uint16_t kUnknownCreature = 0x61;
inline constexpr uint16_t kKnownCreature = 0x62;
inline constexpr uint16_t kCreatureTurn = 0x63;
} // namespace marker

inline uint16_t clientVersion()
{
    return g_game.getClientVersion();
}

} // namespace worldreading
