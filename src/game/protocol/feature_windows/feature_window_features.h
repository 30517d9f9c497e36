#pragma once

#include "game/session/game_features.h"

// The game features that shape the feature windows' messages.
namespace Crv {
// The forge configuration carries the fusion grades and the dust rules.
inline constexpr GameFeature kFeatureForgeGrades = 93;
// The forge offers convergence fusion and transfer.
inline constexpr GameFeature kFeatureForgeConvergence = 119;
// Servers of the vaelsign task board: the hunting-task races come as done
// ids, the skill wheel carries a u16 more after its scrolls, the prey reroll
// prices end after the second and third price (older servers' four trailing
// fields are not sent) and the encyclopedia's store summary carries one flag
// byte more after its two counters.
inline constexpr GameFeature kFeatureVaelsignTasks = 134;
} // namespace Crv
