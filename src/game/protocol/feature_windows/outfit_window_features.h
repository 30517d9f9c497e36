#pragma once

#include "game/session/game_features.h"

// The game features that shape the outfit window's message.
namespace Crv {
// The outfit window lists its outfits by name and addons; without it the
// outfits are a range of look types.
inline constexpr GameFeature kFeatureOutfitList = 49;
} // namespace Crv
