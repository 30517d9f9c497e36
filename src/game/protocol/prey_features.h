#pragma once

#include "game/session/game.h"

// The game features that shape the small prey messages.
namespace Crv {
// The reroll prices end after the second and third price: the four trailing
// fields of older servers are not sent.
inline constexpr GameFeature kFeaturePreyShortRerollPrice = 134;
} // namespace Crv
