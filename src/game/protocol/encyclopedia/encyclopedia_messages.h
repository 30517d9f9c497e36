#pragma once

// The server messages of the encyclopedia family as free functions of the
// opcode table: the bestiary, charms and boss catalogue, the character
// information pages, the hunting tasks' races and the houses.

#include "net/input_message.h"

class ProtocolGame;

namespace gameprotocol {

// The bestiary, charm and boss catalogue messages and the bosses' cooldowns
// (bestiary.cpp).
void parseBestiaryRaces(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseBestiaryOverview(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseBestiaryMonsterData(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseBestiaryCharmsData(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseBestiaryTracker(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseWarlordexInfo(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseWarlordexData(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseWarlordexSlots(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseWarlordexCooldownTimer(ProtocolGame& protocol, const InputMessagePtr& msg);
// The entries that the dispatcher reads and drops in place (a u16 and a u32).
void parseBestiaryEntryChanged(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseWarlordexEntryChanged(ProtocolGame& protocol, const InputMessagePtr& msg);

// One page of a character's information (character_info.cpp).
void parseEncyclopediaCharacterInfo(ProtocolGame& protocol, const InputMessagePtr& msg);

// The hunting tasks' basic data (hunting_races.cpp).
void parseTaskHuntingBasicData(ProtocolGame& protocol, const InputMessagePtr& msg);

// The houses' information and the list of houses, read only to keep the
// stream in step (houses.cpp).
void parseEncyclopediaHousesInfo(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseEncyclopediaHouseList(ProtocolGame& protocol, const InputMessagePtr& msg);

} // namespace gameprotocol
