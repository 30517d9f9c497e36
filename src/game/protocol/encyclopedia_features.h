#pragma once

#include "game/session/game.h"

// The game features that shape the character encyclopedia's pages beside
// those named with the messages that share them (the skills, the level
// percentage, the tournament fields and the harmony of monks).
namespace Crv {
// The store summary carries one flag byte more after its two counters.
inline constexpr GameFeature kFeatureStoreSummaryFlag = 134;
} // namespace Crv
