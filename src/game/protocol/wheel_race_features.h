#pragma once

#include "game/session/game.h"

// The game features that shape the skill wheel and the hunting-task races.
namespace Crv {
// The hunting-task races are the done ids of the vaelsign task board; the
// skill wheel carries a u16 more after its scrolls.
inline constexpr GameFeature kFeatureVaelsignTasks = 134;
} // namespace Crv
