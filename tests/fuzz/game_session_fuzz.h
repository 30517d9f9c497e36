#pragma once

// What the game protocol's fuzz targets share: a fresh session before each
// input.

#include <cstdint>

#include "game/session/game.h"

namespace fuzz {

// The last session ended and reset, then the version set on a new one with
// every feature clear.
inline void restartGameSession(uint16_t version)
{
    g_game.processDisconnect();
    g_game.resetGameStates();
    g_game.setClientVersion(version);
    g_game.setProtocolVersion(version);
    for (size_t i = 0; i < Crv::kGameFeatureCount; ++i)
        g_game.disableFeature(Crv::GameFeature(i));
}

} // namespace fuzz
