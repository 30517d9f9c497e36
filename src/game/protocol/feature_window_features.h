#pragma once

#include "game/session/game.h"

// The game features that shape the forge's messages.
namespace Crv {
// The forge configuration carries the fusion grades and the dust rules.
inline constexpr GameFeature kFeatureForgeGrades = 93;
// The forge offers convergence fusion and transfer.
inline constexpr GameFeature kFeatureForgeConvergence = 119;
} // namespace Crv
