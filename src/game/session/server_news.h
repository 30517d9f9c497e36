#pragma once

// The server's news for the scripts: what the protocol decoded, raised as
// g_game events. The session keeps none of it, so these are free functions
// of the session's event table rather than members of Game.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "game/map/position.h"
#include "game/session/record_declarations.h"

namespace Crv {
enum MessageMode : uint8_t;
} // namespace Crv

class Item;
class Outfit;
using ItemPtr = std::shared_ptr<Item>;

namespace servernews {

// Server news for the scripts.
// Each raises its g_game event ("on" and the name, "onPlayerHelpersUpdate"
// for the helpers) with its arguments in the same order; lists of tuples
// reach the scripts as arrays of arrays. Player names come formatted.
using NamedId = std::tuple<uint16_t, std::string>;
using ButtonText = std::tuple<uint8_t, std::string>;
// Item, name, weight, buy price, sell price.
using NpcTradeOffer = std::tuple<ItemPtr, std::string, uint32_t, uint32_t, uint32_t>;
void processTextMessage(Crv::MessageMode mode, const std::string& text);
void processTalk(const std::string& name, uint16_t level, Crv::MessageMode mode, const std::string& text,
                 uint16_t channelId, const Position& position);
void processOpenChannel(uint16_t channelId, const std::string& name);
void processOpenPrivateChannel(const std::string& name);
void processOpenOwnPrivateChannel(uint16_t channelId, const std::string& name);
void processCloseChannel(uint16_t channelId);
void processChannelList(const std::vector<NamedId>& channels);
void processRuleViolationChannel(uint16_t channelId);
void processRuleViolationRemove(const std::string& name);
void processRuleViolationCancel(const std::string& name);
void processOpenNpcTrade(const std::vector<NpcTradeOffer>& items);
void processPlayerGoods(uint64_t money, const std::vector<std::tuple<ItemPtr, uint16_t>>& goods);
void processCloseNpcTrade();
void processOwnTrade(const std::string& name, const std::vector<ItemPtr>& items);
void processCounterTrade(const std::string& name, const std::vector<ItemPtr>& items);
void processCloseTrade();
void processEditText(uint32_t windowId, uint32_t itemId, uint16_t maxLength, const std::string& text,
                     const std::string& writer, const std::string& date);
void processEditList(uint32_t windowId, uint8_t listId, const std::string& text);
void processModalDialog(uint32_t dialogId, const std::string& title, const std::string& message,
                        const std::vector<ButtonText>& buttons, uint8_t enterButton, uint8_t escapeButton,
                        const std::vector<ButtonText>& choices, bool priority);
void processPlayerHelpers(uint16_t helpers);
void processTutorialHint(uint8_t hintId);
void processAddAutomapFlag(const Position& position, uint8_t icon, const std::string& description);
void processRemoveAutomapFlag(const Position& position, uint8_t icon, const std::string& description);
// The item (when given) takes the inventory position of the slot, x 65535
// and y the slot, before the local player stores it; the player refuses
// slots above 15 with a logged error and raises nothing then.
void processInventoryChange(uint8_t slot, const ItemPtr& item);

// The inspection state, the bestiary and the boss catalogue.
// Each raises its g_game event ("onInspectionState", "onParseBestiaryRaces",
// "onParseBestiaryOverview", "onUpdateBestiaryMonsterData",
// "onUpdateBestiaryCharmsData", "onParseSendWarlordex",
// "onParseWarlordexSlots") with its values in order, records in their
// script forms; nothing is stored.
void processInspectionState(uint32_t playerId, uint8_t state);
void processParseBestiaryRaces(const std::vector<EncyclopediaBestiaryRace>& races);
void processParseBestiaryOverview(const std::string& title, const std::vector<BestiaryOverviewMonsters>& monsters,
                                  uint16_t value);
void processUpdateBestiaryMonsterData(const BestiaryMonsterData& data);
void processUpdateBestiaryCharmsData(const BestiaryCharmsData& data);
void processWarlordexInfo(const std::vector<WarlordexData>& bosses);
void processWarlordexSlots(const WarlordexSlotsData& slots);
// The character encyclopedia, item detail, highscores, outfit window.
// Each raises its g_game event with its arguments in the same order,
// records in their script forms and tuples as arrays.
using SkillValues = std::vector<std::vector<uint16_t>>;
void processEncyclopediaCharacterGeneralStats(const EncyclopediaCharacterGeneralStats& stats, const SkillValues& skills,
                                              const std::vector<std::tuple<uint8_t, uint16_t>>& values);
void processEncyclopediaCharacterCombatStats(const EncyclopediaCharacterCombatStats& stats, double value,
                                             const SkillValues& firstSkills, const SkillValues& secondSkills,
                                             const std::vector<uint16_t>& values,
                                             const std::vector<std::tuple<uint8_t, uint16_t>>& byteValues,
                                             const std::vector<std::tuple<uint16_t, uint16_t>>& pairs);
void processEncyclopediaCharacterOffenceStats(const EncyclopediaCharacterOffenceStats& stats);
void processEncyclopediaCharacterDefenceStats(const EncyclopediaCharacterDefenceStats& stats);
void processEncyclopediaCharacterMiscStats(const EncyclopediaCharacterMiscStats& stats);
void processEncyclopediaCharacterRecentDeaths(const EncyclopediaCharacterRecentDeaths& deaths);
// Raises "onEncyclopediaCharacterRecentKills".
void processEncyclopediaCharacterRecentPvpKills(const EncyclopediaCharacterRecentPvPKills& kills);
// Raises "onUpdateEncyclopediaCharacterItemSummary".
void processEncyclopediaCharacterItemSummary(const EncyclopediaCharacterItemSummary& summary);
void processEncyclopediaCharacterAppearances(const OutfitColorStruct& colors,
                                             const std::vector<CharacterInfoOutfits>& outfits,
                                             const std::vector<CharacterInfoMounts>& mounts,
                                             const std::vector<CharacterInfoFamiliar>& familiars);
void processEncyclopediaCharacterInspection(const EncyclopediaCharacterInspection& inspection);
// Raises "onParseEncyclopediaCharacterBadges".
void processEncyclopediaCharacterGeneralStatsBadge(uint8_t first, uint8_t second, uint8_t third,
                                                   const std::string& text,
                                                   const std::vector<std::tuple<uint32_t, std::string>>& badges);
// Raises "onParseItemDetail".
void processItemDetail(const ItemInspectionData& data);
// The entries of the page's world, vocation and ranking lists, each in
// the order the page carries its values.
using HighscoreWorld = std::tuple<uint32_t, std::string>;
using HighscoreVocation = std::tuple<uint8_t, std::string>;
using HighscoreEntry =
    std::tuple<uint32_t, std::string, std::string, uint8_t, std::string, uint16_t, uint8_t, uint64_t>;
// Raises "onProcessHighscores".
void processHighscore(std::string_view firstText, std::string_view secondText, uint8_t firstByte, uint8_t secondByte,
                      const std::vector<HighscoreWorld>& worlds, const std::vector<HighscoreVocation>& vocations,
                      uint16_t firstPage, uint16_t secondPage, const std::vector<HighscoreEntry>& entries,
                      uint32_t trailing);
// Outfit id, name, addons and mode; mount id, name and mode.
using OutfitOption = std::tuple<uint16_t, std::string, uint8_t, uint8_t>;
using MountOption = std::tuple<uint16_t, std::string, uint8_t>;
// Raises "onOpenOutfitWindow" with a preview creature facing south in the
// outfit, carrying clones of the local player's attached effects in its
// order; then the outfits; with game feature 12 a mount preview creature
// (nil without it) whose outfit is a default one of the mount's type;
// then the mounts, the familiars and the four further lists, as given.
void processOpenOutfitWindow(const Outfit& outfit, const std::vector<OutfitOption>& outfits,
                             const std::vector<MountOption>& mounts, const std::vector<NamedId>& familiars,
                             const std::vector<NamedId>& list5, const std::vector<NamedId>& list6,
                             const std::vector<NamedId>& list7, const std::vector<NamedId>& list8);

// Quest log.
// The quests as (id, name, completed), and one quest's missions as
// (name, description, mission id), in the server's order.
using QuestLogEntry = std::tuple<uint16_t, std::string, bool>;
using QuestMissionEntry = std::tuple<std::string, std::string, uint16_t>;
// Raises "onQuestLog" with the list.
void processQuestLog(const std::vector<QuestLogEntry>& quests);
// Raises "onQuestLine" with the quest id and the list.
void processQuestLine(uint16_t questId, const std::vector<QuestMissionEntry>& missions);
} // namespace servernews
