#pragma once

// The names of the records the session hands to the scripts, for headers
// that pass them by reference: their definitions are in
// bestiary_records.h, encyclopedia_records.h and game_records.h, which only
// the files that fill or read a record include.

#include <vector>

// The bestiary and the boss catalogue.
struct EncyclopediaBestiaryRace;
struct BestiaryOverviewMonsters;
struct BestiaryMonsterData;
struct BestiaryCharmsData;
struct WarlordexData;
struct WarlordexSlotsData;
// The character encyclopedia and the inspection of an item.
struct EncyclopediaCharacterGeneralStats;
struct EncyclopediaCharacterCombatStats;
struct EncyclopediaCharacterOffenceStats;
struct EncyclopediaCharacterDefenceStats;
struct EncyclopediaCharacterMiscStats;
struct EncyclopediaCharacterItemSummary;
struct RecentPvPKillEntry;
struct RecentDeathEntry;
// The recent kills and deaths reach the scripts as the arrays of their
// entries themselves.
using EncyclopediaCharacterRecentPvPKills = std::vector<RecentPvPKillEntry>;
using EncyclopediaCharacterRecentDeaths = std::vector<RecentDeathEntry>;
struct OutfitColorStruct;
struct CharacterInfoOutfits;
struct CharacterInfoMounts;
struct CharacterInfoFamiliar;
struct EncyclopediaCharacterInspection;
struct ItemInspectionData;
