#pragma once

// The readers the inspection messages share with the character
// encyclopedia: a list of labelled description lines, and the inspection of
// a character's equipment.

#include <cstdint>
#include <vector>

#include "game/session/encyclopedia_records.h"
#include "net/input_message.h"

namespace inspection {

// Appends `count` (label, text) pairs, as the message holds them, after the
// lines the list already has; a count of 0 reads nothing. The caller reads
// the u8 count itself.
void readInspectionDescriptions(InputMessage& msg, std::vector<InspectionDescription>& descriptions, uint8_t count);

// `itemCount` equipment entries, then the player's name, outfit (with game
// feature 118 its wings, aura, effect and shader) and description lines. The
// record is of inspection type 3 and carries `creatureId` as given.
EncyclopediaCharacterInspection readEncyclopediaCharacterInspectionData(const InputMessagePtr& msg, uint8_t itemCount,
                                                                        uint32_t creatureId);

} // namespace inspection
