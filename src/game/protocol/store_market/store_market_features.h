#pragma once

#include "game/session/game_features.h"

// The game features that shape the market's browse and detail answers and
// the store's category and offer pages.
namespace Crv {
// Store categories and older offers carry a state, and older disabled offers
// their reason.
inline constexpr GameFeature kFeatureStoreStates = 74;
// The market's item detail carries its sixteenth attribute text.
inline constexpr GameFeature kFeatureMarketDetailSixteenth = 110;
} // namespace Crv
