#pragma once

// The client's messages of the encyclopedia: the creature and boss
// catalogues, character information and house auctions. Each is a free
// function over the session's protocol.
//
// Every builder writes one whole message or nothing: a value that does not
// fit its field (the integers are taken wide for that reason) or a list
// longer than its count holds is refused with an error naming the builder
// and the field (a script error when a script's call led here), and so is
// one that leaves no room for its frame's padding; a message that outgrows
// its buffer while written is dropped with a debug line.
//
// Numbered kinds (character information page, house auction) are taken
// as their numbers.

#include <cstdint>
#include <string_view>
#include <vector>

class ProtocolGame;

namespace gameprotocol {

// --- creature and boss catalogues --------------------------------------------------

void sendRequestBestiary(ProtocolGame& protocol);
// By list: the race ids, no category; else the category, no list.
void sendRequestBestiaryOverview(ProtocolGame& protocol, std::string_view category, bool byList,
                                 const std::vector<int64_t>& raceIds);
void sendRequestBestiarySearch(ProtocolGame& protocol, int64_t raceId);
void sendBuyCharmRune(ProtocolGame& protocol, int64_t first, int64_t second, int64_t third);
void sendStatusTrackerBestiary(ProtocolGame& protocol, int64_t raceId, bool on);
void sendRequestWarlordexInfo(ProtocolGame& protocol);
void sendRequestBossSlootInfo(ProtocolGame& protocol);
void sendRequestBossSlotAction(ProtocolGame& protocol, int64_t slot, int64_t bossId);

// --- character information and house auctions --------------------------------------

// Pages 3 and 4 carry the two numbers.
void sendEncyclopediaRequestCharacterInfo(ProtocolGame& protocol, int64_t characterId, int64_t type, int64_t first,
                                          int64_t second);
// Each type carries its own fields; 8 and above the type alone.
void sendEncyclopediaHouseAuction(ProtocolGame& protocol, int64_t type, int64_t houseId, int64_t second,
                                  uint64_t amount, std::string_view text);

} // namespace gameprotocol
