#pragma once

#include "game/protocol/world_features.h"

// The game features that shape the client's own messages, beside those of
// the world objects they share (mounts, look types, addons, counts, wings).
namespace Crv {
// The client may tell the server how far it sees.
inline constexpr GameFeature kFeatureChangeMapAwareRange = 30;
// Attack and follow carry the sequence number that ties the answers to them.
inline constexpr GameFeature kFeatureAttackSequence = 32;
// Outfits carry a familiar.
inline constexpr GameFeature kFeatureOutfitFamiliars = 123;
} // namespace Crv
