#pragma once

#include "game/session/game.h"

// The game features that shape how world objects, tiles and map descriptions
// are read.
namespace Crv {
// Creatures carry a mount look.
inline constexpr GameFeature kFeaturePlayerMounts = 12;
// A tile description starts with an environment word.
inline constexpr GameFeature kFeatureEnvironmentEffect = 13;
// A new creature carries its guild emblem.
inline constexpr GameFeature kFeatureCreatureEmblems = 14;
// Animated items carry their animation phase.
inline constexpr GameFeature kFeatureItemAnimationPhase = 15;
// Map moves and floor changes carry the old centre.
inline constexpr GameFeature kFeatureMapMovePosition = 31;
// Items carry a mark byte; creatures carry their type, mark and master.
inline constexpr GameFeature kFeatureThingMarks = 41;
// Look types are 16 bits wide.
inline constexpr GameFeature kFeatureLooktypeU16 = 42;
inline constexpr GameFeature kFeaturePlayerAddons = 44;
// Creatures carry an icon byte.
inline constexpr GameFeature kFeatureCreatureIcons = 54;
// Containers carry their quick-loot and obtain flags.
inline constexpr GameFeature kFeatureContainerLootFlags = 83;
inline constexpr GameFeature kFeatureContainerObtainFlags = 84;
// Podiums carry the look they show.
inline constexpr GameFeature kFeaturePodiums = 85;
// Classified items carry their tier.
inline constexpr GameFeature kFeatureItemTiers = 86;
// Items that wear out carry their charges.
inline constexpr GameFeature kFeatureItemCharges = 87;
// Items that expire carry their remaining duration.
inline constexpr GameFeature kFeatureItemDurations = 88;
// A podium without a look type carries an item look.
inline constexpr GameFeature kFeaturePodiumItemLook = 89;
inline constexpr GameFeature kFeatureItemShaders = 101;
inline constexpr GameFeature kFeatureCreatureShaders = 102;
inline constexpr GameFeature kFeatureCreatureAttachedEffects = 103;
// Counts and sub-types are 16 bits wide.
inline constexpr GameFeature kFeatureCountU16 = 104;
// Containers carry a data kind with its own fields.
inline constexpr GameFeature kFeatureContainerData = 106;
inline constexpr GameFeature kFeatureDecorationKits = 112;
inline constexpr GameFeature kFeatureItemTooltips = 117;
// Creatures carry wings, aura, effect and an outfit shader.
inline constexpr GameFeature kFeatureWingsAurasEffects = 118;
// An added thing carries its stack position.
inline constexpr GameFeature kFeatureTileAddStackPos = 124;
inline constexpr GameFeature kFeatureCreaturePaperdolls = 128;
} // namespace Crv
