#pragma once

// The client's messages of the feature windows: inspection and item
// information, the highscores, the task board, the hunting bonuses, the
// forge, the imbuing window, the daily rewards and the blessings. Each is a
// free function over the session's protocol.
//
// Every builder writes one whole message or nothing: a value that does not
// fit its field (the integers are taken wide for that reason) or a list
// longer than its count holds is refused with an error naming the builder
// and the field (a script error when a script's call led here), and so is
// one that leaves no room for its frame's padding; a message that outgrows
// its buffer while written is dropped with a debug line.
//
// Numbered kinds (inspection, prey and forge actions, imbuing-window
// action) are taken as their numbers.

#include <cstdint>
#include <map>
#include <string_view>

class Position;
class ProtocolGame;

namespace gameprotocol {

// --- inspection --------------------------------------------------------------------

// The byte goes first.
void sendInspectCharacter(ProtocolGame& protocol, uint32_t creatureId, int64_t value);
void sendInspectionNormalObject(ProtocolGame& protocol, const Position& position);
// Sends nothing for a type other than 1, 3 and 4.
void sendInspectionObject(ProtocolGame& protocol, int64_t type, int64_t itemId, int64_t value);
void sendRequestItemInfo(ProtocolGame& protocol, int64_t itemId, int64_t subType, int64_t index);

// --- highscores --------------------------------------------------------------------

void sendHighscoreInfo(ProtocolGame& protocol, int64_t first, int64_t second, int64_t third, std::string_view text,
                       int64_t fifth, int64_t sixth, int64_t seventh, int64_t eighth);

// --- task board --------------------------------------------------------------------

// Byte fields saturate at 255; an option of 17 or above is refused with
// an error.
void sendTaskBoardAction(ProtocolGame& protocol, int64_t option, int64_t first, int64_t second);
// Sends nothing for id 0.
void sendVaelSignsAction(ProtocolGame& protocol, int64_t id);

// --- prey and forge ----------------------------------------------------------------

void sendPreyRequest(ProtocolGame& protocol);
// Actions 2 and 5 carry the value as u8, action 4 as u16.
void sendPreyAction(ProtocolGame& protocol, int64_t slot, int64_t action, int64_t value);
void sendOpenPortableForge(ProtocolGame& protocol);
// Actions 0 and 1 carry the other values.
void sendForgeRequest(ProtocolGame& protocol, int64_t action, bool flag, int64_t firstNumber, int64_t value,
                      int64_t secondNumber, bool secondFlag, bool thirdFlag);
void sendForgeBrowseHistoryRequest(ProtocolGame& protocol, int64_t page);

// --- imbuing window ----------------------------------------------------------------

// Action 1 carries the item's position, id and stack position.
void sendImbuementWindowAction(ProtocolGame& protocol, int64_t action, int64_t itemId, const Position& position,
                               int64_t stackPos);
// Below client version 1510 the flag follows the id.
void sendApplyImbuement(ProtocolGame& protocol, int64_t slot, int64_t imbuementId, bool flag);
void sendClearImbuement(ProtocolGame& protocol, int64_t slot);
void sendCloseImbuingWindow(ProtocolGame& protocol);
void sendImbuementDurations(ProtocolGame& protocol, bool on);

// --- daily rewards and blessings ---------------------------------------------------

void sendOpenRewardWall(ProtocolGame& protocol);
void sendOpenRewardHistory(ProtocolGame& protocol);
// The entries in ascending key order, u16 key and u8 value each.
void sendGetRewardDaily(ProtocolGame& protocol, int64_t first, const std::map<int64_t, int64_t>& entries);
void sendRequestBless(ProtocolGame& protocol);

} // namespace gameprotocol
