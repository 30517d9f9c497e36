// The client's messages of the feature windows: inspection and item
// information, the highscores, the task board, the hunting bonuses, the
// forge, the imbuing window, the daily rewards and the blessings.

#include <algorithm>
#include <map>
#include <string_view>

#include "core/app/logger.h"
#include "game/map/position.h"
#include "game/protocol/feature_windows/feature_window_requests.h"
#include "game/protocol/session/client_message.h"
#include "game/protocol/session/client_opcodes.h"
#include "game/protocol/session/protocol_game.h"
#include "game/session/game_features.h"

namespace {

// --- inspection --------------------------------------------------------------------

// Client 0xCD begins with the inspected object's type: 0 for an object on
// the map, and 1, 3 and 4 for an object named by its item id; the
// inspection by item id does not send any other byte.
constexpr uint8_t kInspectMapObject = 0;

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

// --- prey and forge ----------------------------------------------------------------

// The prey actions that carry a value: 2 and 5 as a byte, 4 as a word.
bool preyActionHasByteValue(int64_t action)
{
    return action == 2 || action == 5;
}
constexpr int64_t kPreyWordValueAction = 4;

// The forge actions (fusion and transfer) that carry their choices.
bool forgeActionHasChoices(int64_t action)
{
    return action == 0 || action == 1;
}

// --- imbuing window ----------------------------------------------------------------

// Picking the item to imbue names it; the other actions are the byte alone.
constexpr int64_t kImbuementPickItem = 1;
// From this client version on applying an imbuement carries no flag.
constexpr uint16_t kImbuementFlaglessVersion = 1510;

} // namespace

// --- inspection --------------------------------------------------------------------

void gameprotocol::sendInspectCharacter(ProtocolGame& protocol, uint32_t creatureId, int64_t value)
{
    sendClientMessage(protocol, "sendInspectCharacter", clientopcodes::kInspectCharacter,
                      [&](ClientMessage& msg) { msg.u8(value, "value").u32(creatureId, "creature id"); });
}

void gameprotocol::sendInspectionNormalObject(ProtocolGame& protocol, const Position& position)
{
    sendClientMessage(protocol, "sendInspectionNormalObject", clientopcodes::kInspectionObject,
                      [&](ClientMessage& msg) { msg.u8(kInspectMapObject, "type").position(position, "position"); });
}

void gameprotocol::sendInspectionObject(ProtocolGame& protocol, int64_t type, int64_t itemId, int64_t value)
{
    if (isUnnamedByte(type, {1, 3, 4}))
        return;
    sendClientMessage(protocol, "sendInspectionObject", clientopcodes::kInspectionObject,
                      [&](ClientMessage& msg) { msg.u8(type, "type").u16(itemId, "item id").u8(value, "value"); });
}

void gameprotocol::sendRequestItemInfo(ProtocolGame& protocol, int64_t itemId, int64_t subType, int64_t index)
{
    sendClientMessage(protocol, "sendRequestItemInfo", clientopcodes::kRequestItemInfo, [&](ClientMessage& msg) {
        msg.u8(subType, "sub-type").u16(itemId, "item id").u8(index, "index");
    });
}

// --- highscores --------------------------------------------------------------------

void gameprotocol::sendHighscoreInfo(ProtocolGame& protocol, int64_t first, int64_t second, int64_t third,
                                     std::string_view text, int64_t fifth, int64_t sixth, int64_t seventh,
                                     int64_t eighth)
{
    sendClientMessage(protocol, "sendHighscoreInfo", clientopcodes::kHighscoreInfo, [&](ClientMessage& msg) {
        msg.u8(first, "first").u8(second, "second").u32(third, "third").string(text, "text");
        msg.u8(fifth, "fifth").u8(sixth, "sixth").u16(seventh, "seventh").u8(eighth, "eighth");
    });
}

// --- task board --------------------------------------------------------------------

void gameprotocol::sendTaskBoardAction(ProtocolGame& protocol, int64_t option, int64_t first, int64_t second)
{
    if (isUnknownTaskBoardOption(option)) {
        g_logger.error("Unknown task board action option {}", option);
        return;
    }
    sendClientMessage(protocol, "sendTaskBoardAction", clientopcodes::kTaskBoardAction, [&](ClientMessage& msg) {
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

void gameprotocol::sendVaelSignsAction(ProtocolGame& protocol, int64_t id)
{
    if (id == 0)
        return;
    sendU16Message(protocol, "sendVaelSignsAction", clientopcodes::kVaelSignsAction, id, "id");
}

// --- prey and forge ----------------------------------------------------------------

void gameprotocol::sendPreyRequest(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendPreyRequest", clientopcodes::kPreyRequest);
}

void gameprotocol::sendPreyAction(ProtocolGame& protocol, int64_t slot, int64_t action, int64_t value)
{
    sendClientMessage(protocol, "sendPreyAction", clientopcodes::kPreyAction, [&](ClientMessage& msg) {
        msg.u8(slot, "slot").u8(action, "action");
        if (preyActionHasByteValue(action))
            msg.u8(value, "value");
        else if (action == kPreyWordValueAction)
            msg.u16(value, "value");
    });
}

void gameprotocol::sendOpenPortableForge(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendOpenPortableForge", clientopcodes::kOpenPortableForge);
}

void gameprotocol::sendForgeRequest(ProtocolGame& protocol, int64_t action, bool flag, int64_t firstNumber,
                                    int64_t value, int64_t secondNumber, bool secondFlag, bool thirdFlag)
{
    sendClientMessage(protocol, "sendForgeRequest", clientopcodes::kForgeRequest, [&](ClientMessage& msg) {
        msg.u8(action, "action");
        if (!forgeActionHasChoices(action))
            return;
        msg.boolean(flag)
            .u16(firstNumber, "first number")
            .u8(value, "value")
            .u16(secondNumber, "second number")
            .boolean(secondFlag)
            .boolean(thirdFlag);
    });
}

void gameprotocol::sendForgeBrowseHistoryRequest(ProtocolGame& protocol, int64_t page)
{
    sendU8Message(protocol, "sendForgeBrowseHistoryRequest", clientopcodes::kForgeBrowseHistory, page, "page");
}

// --- imbuing window ----------------------------------------------------------------

void gameprotocol::sendImbuementWindowAction(ProtocolGame& protocol, int64_t action, int64_t itemId,
                                             const Position& position, int64_t stackPos)
{
    sendClientMessage(protocol, "sendImbuementWindowAction", clientopcodes::kImbuementWindowAction,
                      [&](ClientMessage& msg) {
                          msg.u8(action, "action");
                          if (action == kImbuementPickItem)
                              msg.position(position, "position").u16(itemId, "item id").u8(stackPos, "stack position");
                      });
}

void gameprotocol::sendApplyImbuement(ProtocolGame& protocol, int64_t slot, int64_t imbuementId, bool flag)
{
    sendClientMessage(protocol, "sendApplyImbuement", clientopcodes::kApplyImbuement, [&](ClientMessage& msg) {
        msg.u8(slot, "slot").u32(imbuementId, "imbuement id");
        if (gameFeatures().getClientVersion() < kImbuementFlaglessVersion)
            msg.boolean(flag);
    });
}

void gameprotocol::sendClearImbuement(ProtocolGame& protocol, int64_t slot)
{
    sendU8Message(protocol, "sendClearImbuement", clientopcodes::kClearImbuement, slot, "slot");
}

void gameprotocol::sendCloseImbuingWindow(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendCloseImbuingWindow", clientopcodes::kCloseImbuingWindow);
}

void gameprotocol::sendImbuementDurations(ProtocolGame& protocol, bool on)
{
    sendClientMessage(protocol, "sendImbuementDurations", clientopcodes::kImbuementDurations,
                      [&](ClientMessage& msg) { msg.boolean(on); });
}

// --- daily rewards and blessings ---------------------------------------------------

void gameprotocol::sendOpenRewardWall(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendOpenRewardWall", clientopcodes::kOpenRewardWall);
}

void gameprotocol::sendOpenRewardHistory(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendOpenRewardHistory", clientopcodes::kOpenRewardHistory);
}

void gameprotocol::sendGetRewardDaily(ProtocolGame& protocol, int64_t first, const std::map<int64_t, int64_t>& entries)
{
    sendClientMessage(protocol, "sendGetRewardDaily", clientopcodes::kGetRewardDaily, [&](ClientMessage& msg) {
        msg.u8(first, "first").count8(entries.size(), "entries");
        for (const auto& [key, value] : entries)
            msg.u16(key, "entry key").u8(value, "entry value");
    });
}

void gameprotocol::sendRequestBless(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendRequestBless", clientopcodes::kRequestBless);
}
