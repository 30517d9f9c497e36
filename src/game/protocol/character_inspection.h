#pragma once

// The inspection of a character's equipment as the server lays it out, shared
// by the inspection answer and the encyclopedia's inspection page.

#include <cstdint>
#include <vector>

#include "game/session/encyclopedia_records.h"
#include "net/input_message.h"

class ProtocolGame;

// Appends `count` (label, text) pairs read from the message.
void readInspectionDescriptions(const InputMessagePtr& msg, std::vector<InspectionDescription>& descriptions,
                                uint8_t count);

// `itemCount` equipped items, then the player's name, outfit (without its
// mount part; the wings, aura, effect and shader follow with game feature
// 118) and descriptions. The record's inspection type is 3 and its creature
// id the one given.
EncyclopediaCharacterInspection readEncyclopediaCharacterInspectionData(ProtocolGame& protocol,
                                                                        const InputMessagePtr& msg, uint8_t itemCount,
                                                                        uint32_t creatureId);
