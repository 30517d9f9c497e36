// The client's messages of the encyclopedia: the creature and boss
// catalogues, character information and house auctions.

#include <string_view>
#include <vector>

#include "game/protocol/session/client_message.h"
#include "game/protocol/session/client_opcodes.h"
#include "game/protocol/session/protocol_game.h"

namespace {

// --- creature and boss catalogues --------------------------------------------------

constexpr uint8_t kOverviewByCategory = 0;
constexpr uint8_t kOverviewByList = 1;

// --- character information ---------------------------------------------------------

// The character information pages that name a range of their entries.
constexpr int64_t kCharacterInfoRecentDeaths = 3;
constexpr int64_t kCharacterInfoRecentPvpKills = 4;

} // namespace

// --- creature and boss catalogues --------------------------------------------------

void ProtocolGame::sendRequestBestiary()
{
    sendOpcodeMessage(*this, "sendRequestBestiary", clientopcodes::kRequestBestiary);
}

void ProtocolGame::sendRequestBestiaryOverview(std::string_view category, bool byList,
                                               const std::vector<int64_t>& raceIds)
{
    sendClientMessage(*this, "sendRequestBestiaryOverview", clientopcodes::kRequestBestiaryOverview,
                      [&](ClientMessage& msg) {
                          if (!byList) {
                              msg.u8(kOverviewByCategory, "kind").string(category, "category");
                              return;
                          }
                          msg.u8(kOverviewByList, "kind").count16(raceIds.size(), "race ids");
                          for (const int64_t raceId : raceIds)
                              msg.u16(raceId, "race id");
                      });
}

void ProtocolGame::sendRequestBestiarySearch(int64_t raceId)
{
    sendU16Message(*this, "sendRequestBestiarySearch", clientopcodes::kRequestBestiarySearch, raceId, "race id");
}

void ProtocolGame::sendBuyCharmRune(int64_t first, int64_t second, int64_t third)
{
    sendClientMessage(*this, "sendBuyCharmRune", clientopcodes::kBuyCharmRune,
                      [&](ClientMessage& msg) { msg.u8(first, "first").u8(second, "second").u16(third, "third"); });
}

void ProtocolGame::sendStatusTrackerBestiary(int64_t raceId, bool on)
{
    sendClientMessage(*this, "sendStatusTrackerBestiary", clientopcodes::kStatusTrackerBestiary,
                      [&](ClientMessage& msg) { msg.u16(raceId, "race id").boolean(on); });
}

void ProtocolGame::sendRequestWarlordexInfo()
{
    sendOpcodeMessage(*this, "sendRequestWarlordexInfo", clientopcodes::kRequestWarlordexInfo);
}

void ProtocolGame::sendRequestBossSlootInfo()
{
    sendOpcodeMessage(*this, "sendRequestBossSlootInfo", clientopcodes::kRequestBossSlootInfo);
}

void ProtocolGame::sendRequestBossSlotAction(int64_t slot, int64_t bossId)
{
    sendClientMessage(*this, "sendRequestBossSlotAction", clientopcodes::kRequestBossSlotAction,
                      [&](ClientMessage& msg) { msg.u8(slot, "slot").u32(bossId, "boss id"); });
}

// --- character information and house auctions --------------------------------------

void ProtocolGame::sendEncyclopediaRequestCharacterInfo(int64_t characterId, int64_t type, int64_t first,
                                                        int64_t second)
{
    sendClientMessage(*this, "sendEncyclopediaRequestCharacterInfo", clientopcodes::kEncyclopediaRequestCharacterInfo,
                      [&](ClientMessage& msg) {
                          msg.u32(characterId, "character id").u8(type, "type");
                          if (type == kCharacterInfoRecentDeaths || type == kCharacterInfoRecentPvpKills)
                              msg.u16(first, "first").u16(second, "second");
                      });
}

namespace {

void writeHouseAuctionFields(ClientMessage& msg, int64_t type, int64_t houseId, int64_t second, uint64_t amount,
                             std::string_view text)
{
    switch (type) {
        case 0:
            msg.string(text, "text");
            break;
        case 1:
            msg.u32(houseId, "house id").u64(amount);
            break;
        case 2:
            msg.u32(houseId, "house id").u32(second, "second");
            break;
        case 3:
            msg.u32(houseId, "house id").u32(second, "second").string(text, "text").u64(amount);
            break;
        case 4:
        case 5:
        case 6:
        case 7:
            msg.u32(houseId, "house id");
            break;
        default:
            break;
    }
}

} // namespace

void ProtocolGame::sendEncyclopediaHouseAuction(int64_t type, int64_t houseId, int64_t second, uint64_t amount,
                                                std::string_view text)
{
    sendClientMessage(*this, "sendEncyclopediaHouseAuction", clientopcodes::kEncyclopediaHouseAuction,
                      [&](ClientMessage& msg) {
                          msg.u8(type, "type");
                          writeHouseAuctionFields(msg, type, houseId, second, amount, text);
                      });
}
