#pragma once

// The server messages of the feature windows as free functions of the opcode
// table: the forge, the imbuing window, the prey slots, the rewards and
// blessings, the task board, inspections and item information, the highscores
// and the outfit window.

#include <vector>

#include "net/input_message.h"

class ProtocolGame;
struct Imbuement;
struct PreyMonster;

namespace gameprotocol {

// The forge's configuration, contents, results, history and closing
// (forge.cpp).
void parseItemClasses(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseOpenForge(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseForgeResult(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseBrowseForgeHistory(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCloseForgeWindow(ProtocolGame& protocol, const InputMessagePtr& msg);

// The imbuing window and the imbuement tracker (imbuement.cpp).
// One imbuement as the imbuing window lists it, its group or tier name and
// the fields that older servers send by version.
Imbuement getImbuementInfo(const InputMessagePtr& msg);
void parseImbuementWindow(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseImbuementDurations(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCloseImbuementWindow(ProtocolGame& protocol, const InputMessagePtr& msg);

// The prey slots (prey.cpp).
void parsePreyFreeRerolls(ProtocolGame& protocol, const InputMessagePtr& msg);
void parsePreyTimeLeft(ProtocolGame& protocol, const InputMessagePtr& msg);
void parsePreyRerollPrice(ProtocolGame& protocol, const InputMessagePtr& msg);
// One monster a slot offers or hunts (its name, then an outfit without the
// mount part), and a u8-counted list of them.
PreyMonster getPreyMonster(const InputMessagePtr& msg);
std::vector<PreyMonster> getPreyMonsters(const InputMessagePtr& msg);
void parsePreyData(ProtocolGame& protocol, const InputMessagePtr& msg);

// The daily reward wall, the blessings and the premium trigger (rewards.cpp).
void parseOpenRewardWall(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseDailyReward(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseDailyRewardCollectionState(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseRewardHistory(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseBlessings(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseBlessDialog(ProtocolGame& protocol, const InputMessagePtr& msg);
void parsePremiumTrigger(ProtocolGame& protocol, const InputMessagePtr& msg);

// The task board and the hunting-task slots (task_board.cpp).
void parseTaskBoardData(ProtocolGame& protocol, const InputMessagePtr& msg);
// The three pages of the task board message (after its subtype byte), each
// raising its events once the page is read whole.
void parseTaskBoardBountyData(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseTaskBoardWeeklyData(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseTaskBoardShopData(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseTaskHuntingData(ProtocolGame& protocol, const InputMessagePtr& msg);

// Inspections, item details and item information (inspection.cpp).
void parseInspectionState(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseEncyclopediaItemDetail(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseItemInfo(ProtocolGame& protocol, const InputMessagePtr& msg);

// The highscore page (highscores.cpp).
void parseHighscores(ProtocolGame& protocol, const InputMessagePtr& msg);

// The outfit window (outfit_window.cpp).
void parseOpenOutfitWindow(ProtocolGame& protocol, const InputMessagePtr& msg);

} // namespace gameprotocol
