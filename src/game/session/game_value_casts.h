#pragma once

// The script forms of the game's record values, the one place where they are
// made. A record becomes a new table with one string key a member; integers
// become numbers of their whole value (unsigned never negative, 64 bits exact
// up to 2^53), booleans booleans, strings their bytes, nested records their
// own tables, vectors arrays from index 1 (present even when empty). Members
// gated by a game feature are absent while it is off.
//
// A cast reads a table back: any other value fails and leaves the record as
// it was. Integers are read with their fraction dropped and kept in the
// member's width (the low bits); a missing key or a value that is not a
// number reads 0, a text member takes a string or a number's text and reads
// "" for anything else. Any table succeeds, whatever keys it holds. A
// relative index keeps naming the argument while fields are pushed.
//
// Vectors of records go through the container conversions of
// script/lua_value_casts.h: an array each way, a cast appending to the vector
// in table traversal order and skipping values that are not tables.

#include "game/assets/thing_type.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/position.h"
#include "game/session/bestiary_records.h"
#include "game/session/encyclopedia_records.h"
#include "game/session/game_records.h"
#include "game/session/imbuement_records.h"
#include "game/world/outfit.h"
#include "sound/sound_catalogue.h"
#include "sound/sound_debug_snapshot.h"

// x, y and z; nil for the invalid position.
int push_luavalue(const Position& position);
bool luavalue_cast(int index, Position& out);
// color and intensity.
int push_luavalue(const Light& light);
bool luavalue_cast(int index, Light& out);
// category, name, requiredLevel, restrictVocation, showAs and tradeAs.
int push_luavalue(const MarketData& data);
bool luavalue_cast(int index, MarketData& out);
// name, location, salePrice, buyPrice, currencyObjectTypeId and
// currencyQuestFlagDisplayName; an item type's list is an array of these.
int push_luavalue(const NPCData& data);
bool luavalue_cast(int index, NPCData& out);
// raceId, name, outfit (an outfit table), category, hasCategory and boss.
int push_luavalue(const RaceType& race);
// type, auxType, addons (game feature 44), head, body, legs, feet, mount
// (feature 12), familiar (feature 123), wings, effects, auras and shaders
// (feature 118).
int push_luavalue(const Outfit& outfit);
// The same keys under the same features; a member whose feature is off keeps
// its value, and a colour index resolves its colour only when it changes.
bool luavalue_cast(int index, Outfit& out);

// id and text.
int push_luavalue(const NpcButton& button);
// npcIds (an array of creature ids) and buttons (an array of button tables).
int push_luavalue(const NpcChatWindowData& window);
// killsDay, killsDayRemaining, killsWeek, killsWeekRemaining, killsMonth,
// killsMonthRemaining and skullTime.
int push_luavalue(const UnjustifiedPoints& points);
bool luavalue_cast(int index, UnjustifiedPoints& out);
// memberID, highlight, loot, supply, damage and healing.
int push_luavalue(const PartyMemberData& member);
// memberID and memberName.
int push_luavalue(const PartyMemberName& member);
// gemID, locked, gemDomain, gemType, lesserBonus, regularBonus and
// supremeBonus, all numbers.
int push_luavalue(const GemData& gem);
bool luavalue_cast(int index, GemData& out);
// bossRaceId and cooldownTime.
int push_luavalue(const BossCooldownData& cooldown);
// name, raceId, vaelsignPoints, category, done and outfit.
int push_luavalue(const TaskBoardVaelsignEntryData& entry);

// Store records. A category shows its parent only when it has one, and its
// children only when it is top-level (a child's subCategories is empty). A
// sub-offer shows its disabled reasons only when disabled, its end time and
// base price only in state 2, and its older-server members up to client
// version 1309. An offer shows configurable from 1310 on and its own id,
// description, price, state and disabled members below, then the keys of
// its type. A page shows the home offers, banners and banner delay when it
// holds the home form and its name is exactly "Home", tooManyResults when
// its name is exactly "Search", and its ordinary offers otherwise.
int push_luavalue(const StoreCategory& category);
int push_luavalue(const SubOffer& offer);
int push_luavalue(const StoreOffer& offer);
int push_luavalue(const HomeOffer& offer);
int push_luavalue(const Banner& banner);
int push_luavalue(const StoreData& page);

// ---- The blessing dialog, the daily reward wall and the forge ----
// Keys in member order; lists are arrays of the nested tables.
int push_luavalue(const BlessData& bless);
int push_luavalue(const LogData& log);
int push_luavalue(const BlessDialogData& dialog);
int push_luavalue(const DailyRewardItem& item);
int push_luavalue(const DailyRewardBundle& bundle);
int push_luavalue(const DailyRewardDay& day);
// name and id.
int push_luavalue(const DailyRewardBonus& bonus);
int push_luavalue(const DailyRewardData& data);
int push_luavalue(const ForgeItemInfo& item);
int push_luavalue(const ForgeTransferData& transfer);
// convergenceFusion is an array of groups, each an array of item tables.
int push_luavalue(const ForgeOpenData& data);
int push_luavalue(const ForgeTierPrice& price);
int push_luavalue(const ForgeGradeData& grade);
int push_luavalue(const ForgeClassTierPrices& prices);
// convergenceDustFusion and convergenceDustTransfer only with convergence;
// hasConvergence last.
int push_luavalue(const ForgeConfigData& config);
int push_luavalue(const ForgeResultData& result);
int push_luavalue(const ForgeHistory& entry);

// ---- The bestiary, its charms and the boss catalogue ----
// Keys in member order, with these exceptions. A race page shows its
// statistics (charmValue to mitigation) only from stage 2 and combat and
// location only from stage 3; its combat is an array indexed by element id
// plus 1, with holes where an element is missing. The charm window shows
// points first. A slot window shows a slot's contents only when it has them;
// bossesUnlockedData is always there.
int push_luavalue(const EncyclopediaBestiaryRace& race);
int push_luavalue(const BestiaryOverviewMonsters& monster);
int push_luavalue(const LootItem& item);
int push_luavalue(const BestiaryMonsterData& data);
int push_luavalue(const CharmData& charm);
int push_luavalue(const BestiaryCharmsData& data);
int push_luavalue(const WarlordexData& boss);
int push_luavalue(const WarlordexSlot& slot);
int push_luavalue(const BossUnlocked& boss);
int push_luavalue(const WarlordexSlotsData& data);
// ---- The character encyclopedia ----
// Keys in member order, every key always present; the offence page sets the
// equipment share of the critical chance and damage before the flat one.
// Description lines are {key, value} tables, an absent item is nil, and the
// recent kills and deaths are arrays of their entries themselves.
int push_luavalue(const EncyclopediaWeaponAccuracy& accuracy);
int push_luavalue(const EncyclopediaNamedValue& value);
int push_luavalue(const EncyclopediaElementValue& value);
int push_luavalue(const EncyclopediaSkillBonus& bonus);
int push_luavalue(const EncyclopediaActiveEffect& effect);
int push_luavalue(const EncyclopediaAugment& augment);
int push_luavalue(const EncyclopediaCharacterGeneralStats& stats);
int push_luavalue(const EncyclopediaCharacterCombatStats& stats);
int push_luavalue(const EncyclopediaCharacterOffenceStats& stats);
int push_luavalue(const EncyclopediaCharacterDefenceStats& stats);
int push_luavalue(const EncyclopediaCharacterMiscStats& stats);
int push_luavalue(const ItemSummary& summary);
int push_luavalue(const EncyclopediaCharacterItemSummary& summary);
int push_luavalue(const RecentPvPKillEntry& kill);
int push_luavalue(const EncyclopediaCharacterRecentPvPKills& kills);
int push_luavalue(const RecentDeathEntry& death);
int push_luavalue(const EncyclopediaCharacterRecentDeaths& deaths);
int push_luavalue(const OutfitColorStruct& colors);
int push_luavalue(const CharacterInfoOutfits& outfit);
int push_luavalue(const CharacterInfoMounts& mount);
int push_luavalue(const CharacterInfoFamiliar& familiar);
int push_luavalue(const InspectionInventoryItem& item);
int push_luavalue(const EncyclopediaCharacterInspection& inspection);
int push_luavalue(const ItemInspectionData& data);
// ---- Imbuements, sound effects and the sound engine's debug snapshot ----
// Keys in member order. An imbuement leaves its tier out; its sources are an
// array of {item, description}. A tracked item's slots hold each occupied
// slot at its index plus 1, the empty ones holes. A sound effect's ranges are
// {min, max}, its random ids an array. The snapshot's squares are positions
// (none is nil), a source's position the point {x, y}.
int push_luavalue(const Imbuement& imbuement);
int push_luavalue(const ImbuementSlot& slot);
int push_luavalue(const ImbuementTrackerItem& item);
int push_luavalue(const ClientSoundEffect& effect);
int push_luavalue(const SoundDebugChannelState& channel);
int push_luavalue(const SoundDebugSourceState& source);
int push_luavalue(const SoundDebugItemState& item);
int push_luavalue(const SoundDebugEventState& event);
int push_luavalue(const SoundDebugSnapshot& snapshot);
