#pragma once

#include "game/session/game_features.h"

// The game features that shape the player state messages and the effects,
// missiles and sounds the server shows on the map.
namespace Crv {
// Player statistics.
inline constexpr GameFeature kFeatureFreeCapacityU32 = 6;
inline constexpr GameFeature kFeatureExperienceU64 = 7;
inline constexpr GameFeature kFeatureTotalCapacity = 8;
// Base skills, base magic level and base speed.
inline constexpr GameFeature kFeatureBaseSkills = 9;
inline constexpr GameFeature kFeatureRegenerationTime = 10;
inline constexpr GameFeature kFeatureOfflineTrainingTime = 20;
// Health, mana and mana shields are 32 bits wide.
inline constexpr GameFeature kFeatureDoubleHealth = 28;
inline constexpr GameFeature kFeatureSkillsU16 = 29;
inline constexpr GameFeature kFeatureStamina = 43;
inline constexpr GameFeature kFeaturePlayerStatesU16 = 48;
inline constexpr GameFeature kFeatureBaseSkillsU16 = 53;
inline constexpr GameFeature kFeatureExperienceRates = 66;
inline constexpr GameFeature kFeatureAdditionalSkills = 76;
inline constexpr GameFeature kFeatureLevelU16 = 78;
inline constexpr GameFeature kFeatureSoul = 79;
// The skills carry one byte after the additional skills.
inline constexpr GameFeature kFeatureSkillsTrailingByte = 94;
// Skills 10 and 12 among the additional skills.
inline constexpr GameFeature kFeatureAdditionalSkillsFull = 109;
// Skills 13 to 16 with the capacities after them.
inline constexpr GameFeature kFeatureForgeSkills = 126;
// The combat values after the skills.
inline constexpr GameFeature kFeatureCombatBlock = 127;
inline constexpr GameFeature kFeatureLevelPercentU16 = 131;
// The player states carry one byte more.
inline constexpr GameFeature kFeaturePlayerStatesTrailingByte = 108;

// Player information, goods and spells.
inline constexpr GameFeature kFeaturePlayerInfoU32 = 57;
inline constexpr GameFeature kFeaturePlayerInfoByte = 82;
inline constexpr GameFeature kFeatureSpellsU16 = 91;
inline constexpr GameFeature kFeatureGoodsCountU16 = 39;
inline constexpr GameFeature kFeatureMoneyU64 = 98;

// Effects and missiles.
// A single magic effect id is 16 bits wide (up to protocol 1202).
inline constexpr GameFeature kFeatureMagicEffectU16 = 16;
inline constexpr GameFeature kFeatureDistanceEffectU16 = 77;
// Effect and missile ids of the effect list and the removal are 16 bits wide.
inline constexpr GameFeature kFeatureEffectIdsU16 = 105;
// Effects and missiles of the list name who caused them.
inline constexpr GameFeature kFeatureEffectSourceKind = 132;
} // namespace Crv
