// The client's messages of the catalogue and character windows: the
// creature and boss catalogues, character information and inspection,
// highscores and the task board.

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/app/logger.h"
#include "game/protocol/session/client_message.h"
#include "game/protocol/session/client_opcodes.h"
#include "game/protocol/session/protocol_game.h"

namespace {

// --- creature and boss catalogues --------------------------------------------------

constexpr uint8_t kOverviewByCategory = 0;
constexpr uint8_t kOverviewByList = 1;

// --- character information ---------------------------------------------------------

// Client 0xCD begins with the inspected object's type: 0 for an object on
// the map, and 1, 3 and 4 for an object named by its item id; the
// inspection by item id does not send any other byte.
constexpr uint8_t kInspectMapObject = 0;

// The character information pages that name a range of their entries.
constexpr int64_t kCharacterInfoRecentDeaths = 3;
constexpr int64_t kCharacterInfoRecentPvpKills = 4;

// --- task board --------------------------------------------------------------------

// The options of client 0x5F run from 0 to this one.
constexpr int64_t kLastTaskBoardOption = 16;
constexpr int64_t kMaxTaskBoardByte = 0xff;

// An option byte past the last known option; a value wider than the byte
// is left to the field's own refusal.
bool isUnknownTaskBoardOption(int64_t option)
{
    return option > kLastTaskBoardOption && option <= kMaxTaskBoardByte;
}

// A byte field of the task board holds at most 255: larger values are sent
// as 255.
int64_t saturatedByte(int64_t value)
{
    return std::min(value, kMaxTaskBoardByte);
}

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

// --- character information, house auctions and inspection --------------------------

void ProtocolGame::sendInspectCharacter(uint32_t creatureId, int64_t value)
{
    sendClientMessage(*this, "sendInspectCharacter", clientopcodes::kInspectCharacter,
                      [&](ClientMessage& msg) { msg.u8(value, "value").u32(creatureId, "creature id"); });
}

void ProtocolGame::sendInspectionNormalObject(const Position& position)
{
    sendClientMessage(*this, "sendInspectionNormalObject", clientopcodes::kInspectionObject,
                      [&](ClientMessage& msg) { msg.u8(kInspectMapObject, "type").position(position, "position"); });
}

void ProtocolGame::sendInspectionObject(int64_t type, int64_t itemId, int64_t value)
{
    if (isUnnamedByte(type, {1, 3, 4}))
        return;
    sendClientMessage(*this, "sendInspectionObject", clientopcodes::kInspectionObject,
                      [&](ClientMessage& msg) { msg.u8(type, "type").u16(itemId, "item id").u8(value, "value"); });
}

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

// --- highscores --------------------------------------------------------------------

void ProtocolGame::sendHighscoreInfo(int64_t first, int64_t second, int64_t third, std::string_view text, int64_t fifth,
                                     int64_t sixth, int64_t seventh, int64_t eighth)
{
    sendClientMessage(*this, "sendHighscoreInfo", clientopcodes::kHighscoreInfo, [&](ClientMessage& msg) {
        msg.u8(first, "first").u8(second, "second").u32(third, "third").string(text, "text");
        msg.u8(fifth, "fifth").u8(sixth, "sixth").u16(seventh, "seventh").u8(eighth, "eighth");
    });
}

// --- task board --------------------------------------------------------------------

void ProtocolGame::sendTaskBoardAction(int64_t option, int64_t first, int64_t second)
{
    if (isUnknownTaskBoardOption(option)) {
        g_logger.error("Unknown task board action option {}", option);
        return;
    }
    sendClientMessage(*this, "sendTaskBoardAction", clientopcodes::kTaskBoardAction, [&](ClientMessage& msg) {
        msg.u8(option, "option");
        // What follows the option byte.
        switch (option) {
            case 2:
            case 5:
            case 7:
            case 8:
            case 9:
                msg.u8(saturatedByte(first), "first");
                break;
            case 11:
                msg.u8(saturatedByte(first), "first").u8(saturatedByte(second), "second");
                break;
            case 12:
            case 13:
            case 14:
                msg.u16(first, "first");
                break;
            case 15:
            case 16:
                msg.u16(first, "first").u16(second, "second");
                break;
            default:
                break;
        }
    });
}

void ProtocolGame::sendVaelSignsAction(int64_t id)
{
    if (id == 0)
        return;
    sendU16Message(*this, "sendVaelSignsAction", clientopcodes::kVaelSignsAction, id, "id");
}
