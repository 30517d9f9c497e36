#pragma once

// The server messages of the player family as free functions of the opcode
// table: the local player's state, what the player carries, containers,
// quests and trackers, the skill wheel, the weapon proficiency, walking and
// fighting, and the client events.

#include "net/input_message.h"

class ProtocolGame;

namespace gameprotocol {

// The local player's own state (player_state.cpp): statistics, skills,
// conditions, combat modes, premium, vocation and spells, the resting area
// and the monk's harmony.
void parsePlayerStats(ProtocolGame& protocol, const InputMessagePtr& msg);
void parsePlayerSkills(ProtocolGame& protocol, const InputMessagePtr& msg);
void parsePlayerState(ProtocolGame& protocol, const InputMessagePtr& msg);
void parsePlayerModes(ProtocolGame& protocol, const InputMessagePtr& msg);
void parsePlayerInfo(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseRestingAreaState(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseMonkData(ProtocolGame& protocol, const InputMessagePtr& msg);

// What the player carries and what the world around does to the player
// (inventory.cpp): equipment, carried counts, the goods an NPC may buy,
// cooldowns, the world's light and time.
void parseAddInventoryItem(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseRemoveInventoryItem(ProtocolGame& protocol, const InputMessagePtr& msg);
void parsePlayerInventory(ProtocolGame& protocol, const InputMessagePtr& msg);
void parsePlayerGoods(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseSpellCooldown(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseSpellGroupCooldown(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseMultiUseCooldown(ProtocolGame& protocol, const InputMessagePtr& msg);
void parsePassiveCooldown(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseWorldLight(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseWorldTime(ProtocolGame& protocol, const InputMessagePtr& msg);

// Container windows and their items (containers.cpp).
void parseOpenContainer(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCloseContainer(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseContainerAddItem(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseContainerUpdateItem(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseContainerRemoveItem(ProtocolGame& protocol, const InputMessagePtr& msg);

// The quest log, a quest line and the locating-spell restrictions
// (quests.cpp).
void parseQuestLog(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseQuestLine(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseSondralRestrictions(ProtocolGame& protocol, const InputMessagePtr& msg);

// The quest, loot and kill trackers (quest_trackers.cpp).
void parseQuestTracker(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseUpdateLootTracker(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseKillTracker(ProtocolGame& protocol, const InputMessagePtr& msg);

// The hunting trackers, the supply stash, the quick-loot containers and the
// party analyser (trackers.cpp).
void parseUpdateSupplyTracker(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseUpdateImpactTracker(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseLootContainers(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseSupplyStash(ProtocolGame& protocol, const InputMessagePtr& msg);
void parsePartyAnalyzer(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseItemsPrice(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseSpecialContainer(ProtocolGame& protocol, const InputMessagePtr& msg);

// The skill wheel's window (skill_wheel.cpp).
void parseOpenWheelWindow(ProtocolGame& protocol, const InputMessagePtr& msg);

// An item's weapon proficiency (weapon_proficiency.cpp).
void parseWeaponProficiencyExperience(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseWeaponProficiencyInfo(ProtocolGame& protocol, const InputMessagePtr& msg);

// The server's answers to walking and fighting (walk_and_combat.cpp).
void parseCancelWalk(ProtocolGame& protocol, const InputMessagePtr& msg);
void parsePlayerCancelAttack(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseWalkWait(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseUnjustifiedStats(ProtocolGame& protocol, const InputMessagePtr& msg);
void parsePvpSituations(ProtocolGame& protocol, const InputMessagePtr& msg);

// The server's client events and tutorial hints (client_events.cpp).
void parseClientEvent(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseTutorialHint(ProtocolGame& protocol, const InputMessagePtr& msg);

} // namespace gameprotocol
