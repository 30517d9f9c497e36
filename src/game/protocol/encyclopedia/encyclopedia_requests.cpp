// The client's messages of the encyclopedia: the creature and boss
// catalogues, character information and house auctions.

#include <string_view>
#include <vector>

#include "game/protocol/encyclopedia/encyclopedia_requests.h"
#include "game/protocol/session/client_message.h"
#include "game/protocol/session/client_opcodes.h"
#include "game/protocol/session/protocol_game.h"

namespace {

// --- creature and boss catalogues --------------------------------------------------

constexpr uint8_t kOverviewByCategory = 0;
// Written as the kind byte, which tells a list of race ids from a category name in the rest of the
// message.
constexpr uint8_t kOverviewByList = 1;

// --- character information ---------------------------------------------------------

// The character information pages that name a range of their entries.
constexpr int64_t kCharacterInfoRecentDeaths = 3;
// Held as 64-bit numbers to match the page type they are compared with, so 259 is not taken for 3
// as it would be after narrowing to a byte.
constexpr int64_t kCharacterInfoRecentPvpKills = 4;

} // namespace

// --- creature and boss catalogues --------------------------------------------------

void gameprotocol::sendRequestBestiary(ProtocolGame& protocol)
{
    // The name is passed as text beside the opcode and does not follow a rename of the function,
    // so the two have to be changed together.
    sendOpcodeMessage(protocol, "sendRequestBestiary", clientopcodes::kRequestBestiary);
}

// The flag picks which argument is sent; the other is ignored, even when it is filled.
void gameprotocol::sendRequestBestiaryOverview(ProtocolGame& protocol, std::string_view category, bool byList,
                                               const std::vector<int64_t>& raceIds)
{
    // The lambda captures by reference, so it may be used only while this call and its arguments
    // are alive.
    sendClientMessage(protocol, "sendRequestBestiaryOverview", clientopcodes::kRequestBestiaryOverview,
                      [&](ClientMessage& msg) {
                          // The return below leaves the lambda and not the sender, so it ends the
                          // writing of fields and keeps the list part out of a category message.
                          if (!byList) {
                              msg.u8(kOverviewByCategory, "kind").string(category, "category");
                              return;
                          }
                          // The count goes before the ids. For ids 5 and 9 the fields are kind 1,
                          // count 2, 5, 9; an empty list gives kind 1 and count 0.
                          msg.u8(kOverviewByList, "kind").count16(raceIds.size(), "race ids");
                          for (const int64_t raceId : raceIds)
                              msg.u16(raceId, "race id");
                      });
}

void gameprotocol::sendRequestBestiarySearch(ProtocolGame& protocol, int64_t raceId)
{
    sendU16Message(protocol, "sendRequestBestiarySearch", clientopcodes::kRequestBestiarySearch, raceId, "race id");
}

// The third number has a two-byte field while the first two have one byte each, so 300 fits as the
// third but not as the first or second.
void gameprotocol::sendBuyCharmRune(ProtocolGame& protocol, int64_t first, int64_t second, int64_t third)
{
    sendClientMessage(protocol, "sendBuyCharmRune", clientopcodes::kBuyCharmRune,
                      [&](ClientMessage& msg) { msg.u8(first, "first").u8(second, "second").u16(third, "third"); });
}

void gameprotocol::sendStatusTrackerBestiary(ProtocolGame& protocol, int64_t raceId, bool on)
{
    sendClientMessage(protocol, "sendStatusTrackerBestiary", clientopcodes::kStatusTrackerBestiary,
                      [&](ClientMessage& msg) { msg.u16(raceId, "race id").boolean(on); });
}

void gameprotocol::sendRequestWarlordexInfo(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendRequestWarlordexInfo", clientopcodes::kRequestWarlordexInfo);
}

void gameprotocol::sendRequestBossSlootInfo(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendRequestBossSlootInfo", clientopcodes::kRequestBossSlootInfo);
}

// The slot has to fit one byte, while the boss id has four.
void gameprotocol::sendRequestBossSlotAction(ProtocolGame& protocol, int64_t slot, int64_t bossId)
{
    sendClientMessage(protocol, "sendRequestBossSlotAction", clientopcodes::kRequestBossSlotAction,
                      [&](ClientMessage& msg) { msg.u8(slot, "slot").u32(bossId, "boss id"); });
}

// --- character information and house auctions --------------------------------------

void gameprotocol::sendEncyclopediaRequestCharacterInfo(ProtocolGame& protocol, int64_t characterId, int64_t type,
                                                        int64_t first, int64_t second)
{
    sendClientMessage(protocol, "sendEncyclopediaRequestCharacterInfo",
                      clientopcodes::kEncyclopediaRequestCharacterInfo, [&](ClientMessage& msg) {
                          // The page type is written before it is compared, so a page without a
                          // range still carries the character id and its type.
                          msg.u32(characterId, "character id").u8(type, "type");
                          // For other pages the two numbers are ignored, and their values do not
                          // matter.
                          if (type == kCharacterInfoRecentDeaths || type == kCharacterInfoRecentPvpKills)
                              msg.u16(first, "first").u16(second, "second");
                      });
}

namespace {

// Writes what follows the type byte, which the caller has already written. Arguments that a type
// does not use are silently ignored.
void writeHouseAuctionFields(ClientMessage& msg, int64_t type, int64_t houseId, int64_t second, uint64_t amount,
                             std::string_view text)
{
    switch (type) {
        case 0:
            msg.string(text, "text");
            break;
        case 1:
            // The amount is passed without a field name, unlike the house id: it is already an
            // unsigned 64-bit number and fills its field exactly, so no value is out of range.
            msg.u32(houseId, "house id").u64(amount);
            break;
        case 2:
            msg.u32(houseId, "house id").u32(second, "second");
            break;
        case 3:
            // Uses all four values, with the text before the amount. Type 1 has its amount
            // directly after the house id, so the two layouts cannot share a branch.
            msg.u32(houseId, "house id").u32(second, "second").string(text, "text").u64(amount);
            break;
        // These four types differ in the type byte alone; their one field is the house id.
        case 4:
        case 5:
        case 6:
        case 7:
            msg.u32(houseId, "house id");
            break;
        // Adds no field, so the message ends with its type.
        default:
            break;
    }
}

} // namespace

void gameprotocol::sendEncyclopediaHouseAuction(ProtocolGame& protocol, int64_t type, int64_t houseId, int64_t second,
                                                uint64_t amount, std::string_view text)
{
    sendClientMessage(protocol, "sendEncyclopediaHouseAuction", clientopcodes::kEncyclopediaHouseAuction,
                      [&](ClientMessage& msg) {
                          // The type goes first, and the helper then picks the fields from the
                          // same full-width number.
                          msg.u8(type, "type");
                          writeHouseAuctionFields(msg, type, houseId, second, amount, text);
                      });
}
