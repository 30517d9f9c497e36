#pragma once

#include "game/session/game_features.h"

// The game features that shape the world messages (the map and its marks).
namespace Crv {
// An automap flag ends in a byte that, when not 0, removes the mark.
inline constexpr GameFeature kFeatureAutomapFlagRemove = 38;
} // namespace Crv
