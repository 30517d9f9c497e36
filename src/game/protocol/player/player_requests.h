#pragma once

// The client's messages about the player: equipping, the outfit and mount,
// the vocation and offline training choices, containers and their items,
// quick loot and the stash, the quest log and trackers, the locating-spell
// restrictions, the skill wheel, weapon proficiency and the party analyser.
// Each is a free function over the session's protocol.
//
// Every builder writes one whole message or nothing: a value that does not
// fit its field (the integers are taken wide for that reason) or a list
// longer than its count holds is refused with an error naming the builder
// and the field (a script error when a script's call led here), and so is
// one that leaves no room for its frame's padding; a message that outgrows
// its buffer while written is dropped with a debug line.
//
// Every element of a list is checked like a value, and only the fields a
// message writes are checked at all.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

class Outfit;
class Position;
class ProtocolGame;

namespace gameprotocol {

// --- equipment, outfit and mount ---------------------------------------------------

// The two forms of client 0x77; the equip action chooses between them.
void sendEquipItemWithCountOrSubType(ProtocolGame& protocol, int64_t itemId, int64_t countOrSubType);
void sendEquipItemWithTier(ProtocolGame& protocol, int64_t itemId, int64_t tier);
void sendRequestOutfit(ProtocolGame& protocol);
// Its fields follow the client version and the outfit features.
void sendChangeOutfit(ProtocolGame& protocol, const Outfit& outfit);
// Refused with an error without game feature 12.
void sendMountStatus(ProtocolGame& protocol, bool mounted);

// --- vocation and offline training -------------------------------------------------

void sendTutorialChangeVocation(ProtocolGame& protocol, int64_t vocation);
// Sends nothing for a choice of 7 or above.
void sendStartOfflineTraining(ProtocolGame& protocol, int64_t choice);

// --- containers and their items, quick loot and the stash --------------------------

void sendCloseContainer(ProtocolGame& protocol, int64_t containerId);
void sendUpContainer(ProtocolGame& protocol, int64_t containerId);
void sendRefreshContainer(ProtocolGame& protocol, int64_t containerId);
// Nothing without game feature 40; a trailing 0 with game feature 113.
void sendSeekInContainer(ProtocolGame& protocol, int64_t containerId, int64_t index);
// Nothing without game feature 58.
void sendBrowseField(ProtocolGame& protocol, const Position& position);
// The action decides which of the other fields follow it.
void openContainerQuickLoot(ProtocolGame& protocol, int64_t action, int64_t category, const Position& position,
                            int64_t itemId, int64_t stackPos, bool flag);
// `count` is written as given, whatever the list's size.
void requestQuickLootBlackWhiteList(ProtocolGame& protocol, int64_t filter, int64_t count,
                                    const std::vector<int64_t>& items);
// The variant goes above client version 1331; variant 2 names no item.
void sendQuickLoot(ProtocolGame& protocol, int64_t variant, const Position& position, int64_t itemId, int64_t stackPos);
// The count goes only with action 0.
void sendStashStow(ProtocolGame& protocol, const Position& position, int64_t itemId, int64_t count, int64_t stackPos,
                   int64_t action);
void sendStashWithdraw(ProtocolGame& protocol, int64_t itemId, int64_t count, int64_t extra);

// --- quests and the locating spell -------------------------------------------------

void sendRequestQuestLog(ProtocolGame& protocol);
void sendRequestQuestLine(ProtocolGame& protocol, int64_t questId);
// At most the first 255 ids go; the three trailing values from client
// version 1410 on.
void sendRequestTrackerQuestLog(ProtocolGame& protocol, const std::vector<int64_t>& questIds, bool first, bool second,
                                int64_t third);
// Nothing unless the login allowed the locating-spell options.
void sendSondralRestrictions(ProtocolGame& protocol, bool f1, bool f2, bool f3, bool f4, bool f5, bool f6,
                             const std::vector<std::string>& l1, const std::vector<std::string>& l2,
                             const std::vector<std::string>& l3, const std::vector<std::string>& l4);

// --- skill wheel -------------------------------------------------------------------

void sendOpenWheel(ProtocolGame& protocol, int64_t id);
// 36 slots (missing points are 0, points past the 36th are left out),
// then the four gems, 65535 for an empty gem slot.
void sendApplyWheelPoints(ProtocolGame& protocol, const std::vector<int64_t>& points, int64_t greenGem, int64_t redGem,
                          int64_t aquaGem, int64_t purpleGem);
// Actions 0, 2 and 3 carry the param as u16, the others as u8 (action 4
// with the position).
void sendWheelGemAction(ProtocolGame& protocol, int64_t action, int64_t param, int64_t position);

// --- weapon proficiency and party analyser -----------------------------------------

// Actions 0 and 2 carry the value.
void sendWeaponProficiencyAction(ProtocolGame& protocol, int64_t action, int64_t value);
// As many pairs as the shorter list holds.
void sendWeaponProficiencyApply(ProtocolGame& protocol, int64_t itemId, const std::vector<int64_t>& first,
                                const std::vector<int64_t>& second);
// Action 3 carries the entries.
void sendPartyAnalyzerAction(ProtocolGame& protocol, int64_t action,
                             const std::vector<std::tuple<int64_t, uint64_t>>& entries);

} // namespace gameprotocol
