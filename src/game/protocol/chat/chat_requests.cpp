// The client's messages for containers and their items, trade, dialogs,
// chat channels, rule violations, the party, the VIP list, the quest log,
// the locating-spell restrictions and bug reports.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "game/protocol/session/client_message.h"
#include "game/protocol/session/client_opcodes.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/request_kinds.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"

namespace {

// Quick-loot container actions and the fields each one carries.
constexpr int64_t kQuickLootAssignItem = 0;
constexpr int64_t kQuickLootSetFlag = 3;
constexpr int64_t kQuickLootAssignItemAgain = 4;
constexpr int64_t kQuickLootLastCategoryAction = 6;
// The stash stow action that names how many to stow.
constexpr int64_t kStashStowCount = 0;
// A withdrawal from the stash is this action byte.
constexpr uint8_t kStashWithdrawAction = 3;
// Up to this client version sharing experience carries a trailing 0.
constexpr uint16_t kShareExperiencePaddedVersion = 909;
// From above this protocol version a bug report names its kind first.
constexpr uint16_t kBugReportKindVersion = 1000;
constexpr uint8_t kBugReportKind = 3;
// From above this client version the quest tracker request carries three
// more values.
constexpr uint16_t kTrackerOptionsVersion = 1409;

void writeNames(ClientMessage& msg, const std::vector<std::string>& names, std::string_view field)
{
    msg.count16(names.size(), field);
    for (const std::string& name : names)
        msg.string(name, field);
}

} // namespace

// --- containers and their items ----------------------------------------------------

void ProtocolGame::sendCloseContainer(int64_t containerId)
{
    sendU8Message(*this, "sendCloseContainer", clientopcodes::kCloseContainer, containerId, "container id");
}

void ProtocolGame::sendUpContainer(int64_t containerId)
{
    sendU8Message(*this, "sendUpContainer", clientopcodes::kUpContainer, containerId, "container id");
}

void ProtocolGame::sendRefreshContainer(int64_t containerId)
{
    sendU8Message(*this, "sendRefreshContainer", clientopcodes::kRefreshContainer, containerId, "container id");
}

void ProtocolGame::sendSeekInContainer(int64_t containerId, int64_t index)
{
    if (!g_game.getFeature(Crv::kFeatureContainerPagination))
        return;
    sendClientMessage(*this, "sendSeekInContainer", clientopcodes::kSeekInContainer, [&](ClientMessage& msg) {
        msg.u8(containerId, "container id").u16(index, "index");
        if (g_game.getFeature(Crv::kFeatureContainerCategories))
            msg.zeros(1);
    });
}

void ProtocolGame::sendBrowseField(const Position& position)
{
    if (!g_game.getFeature(Crv::kFeatureBrowseField))
        return;
    sendClientMessage(*this, "sendBrowseField", clientopcodes::kBrowseField,
                      [&](ClientMessage& msg) { msg.position(position, "position"); });
}

void ProtocolGame::openContainerQuickLoot(int64_t action, int64_t category, const Position& position, int64_t itemId,
                                          int64_t stackPos, bool flag)
{
    sendClientMessage(*this, "openContainerQuickLoot", clientopcodes::kOpenContainerQuickLoot, [&](ClientMessage& msg) {
        msg.u8(action, "action");
        if (action == kQuickLootAssignItem || action == kQuickLootAssignItemAgain)
            msg.u8(category, "category").thing(position, itemId, stackPos);
        else if (action == kQuickLootSetFlag)
            msg.boolean(flag);
        else if (action <= kQuickLootLastCategoryAction)
            msg.u8(category, "category");
    });
}

void ProtocolGame::requestQuickLootBlackWhiteList(int64_t filter, int64_t count, const std::vector<int64_t>& items)
{
    sendClientMessage(*this, "requestQuickLootBlackWhiteList", clientopcodes::kQuickLootBlackWhiteList,
                      [&](ClientMessage& msg) {
                          msg.u8(filter, "filter").u16(count, "count");
                          for (const int64_t item : items)
                              msg.u16(item, "item id");
                      });
}

void ProtocolGame::sendStashStow(const Position& position, int64_t itemId, int64_t count, int64_t stackPos,
                                 int64_t action)
{
    sendClientMessage(*this, "sendStashStow", clientopcodes::kStash, [&](ClientMessage& msg) {
        msg.u8(action, "action").thing(position, itemId, stackPos);
        if (action == kStashStowCount)
            msg.u32(count, "count");
    });
}

void ProtocolGame::sendStashWithdraw(int64_t itemId, int64_t count, int64_t extra)
{
    sendClientMessage(*this, "sendStashWithdraw", clientopcodes::kStash, [&](ClientMessage& msg) {
        msg.u8(kStashWithdrawAction, "action").u16(itemId, "item id").u32(count, "count").u8(extra, "extra");
    });
}

// --- trade -------------------------------------------------------------------------

void ProtocolGame::sendCloseNpcTrade()
{
    sendOpcodeMessage(*this, "sendCloseNpcTrade", clientopcodes::kCloseNpcTrade);
}

void ProtocolGame::sendInspectTrade(bool offerSide, int64_t index)
{
    sendClientMessage(*this, "sendInspectTrade", clientopcodes::kInspectTrade,
                      [&](ClientMessage& msg) { msg.boolean(offerSide).u8(index, "index"); });
}

void ProtocolGame::sendAcceptTrade()
{
    sendOpcodeMessage(*this, "sendAcceptTrade", clientopcodes::kAcceptTrade);
}

void ProtocolGame::sendRejectTrade()
{
    sendOpcodeMessage(*this, "sendRejectTrade", clientopcodes::kRejectTrade);
}

// --- dialogs -----------------------------------------------------------------------

void ProtocolGame::sendEditText(int64_t windowId, std::string_view text)
{
    sendClientMessage(*this, "sendEditText", clientopcodes::kEditText,
                      [&](ClientMessage& msg) { msg.u32(windowId, "window id").string(text, "text"); });
}

// The same order as the server's list dialog: the kind before the window.
void ProtocolGame::sendEditList(int64_t windowId, int64_t listKind, std::string_view text)
{
    sendClientMessage(*this, "sendEditList", clientopcodes::kEditList, [&](ClientMessage& msg) {
        msg.u8(listKind, "list kind").u32(windowId, "window id").string(text, "text");
    });
}

void ProtocolGame::sendAnswerModalDialog(int64_t dialogId, int64_t buttonId, int64_t choiceId)
{
    sendClientMessage(*this, "sendAnswerModalDialog", clientopcodes::kAnswerModalDialog, [&](ClientMessage& msg) {
        msg.u32(dialogId, "dialog id").u8(buttonId, "button id").u8(choiceId, "choice id");
    });
}

// --- channels ----------------------------------------------------------------------

void ProtocolGame::sendRequestChannels()
{
    sendOpcodeMessage(*this, "sendRequestChannels", clientopcodes::kRequestChannels);
}

void ProtocolGame::sendJoinChannel(int64_t channelId)
{
    sendU16Message(*this, "sendJoinChannel", clientopcodes::kJoinChannel, channelId, "channel id");
}

void ProtocolGame::sendLeaveChannel(int64_t channelId)
{
    sendU16Message(*this, "sendLeaveChannel", clientopcodes::kLeaveChannel, channelId, "channel id");
}

void ProtocolGame::sendOpenPrivateChannel(std::string_view name)
{
    sendStringMessage(*this, "sendOpenPrivateChannel", clientopcodes::kOpenPrivateChannel, name, "name");
}

void ProtocolGame::sendCloseNpcChannel()
{
    sendOpcodeMessage(*this, "sendCloseNpcChannel", clientopcodes::kCloseNpcChannel);
}

void ProtocolGame::sendOpenOwnChannel()
{
    sendOpcodeMessage(*this, "sendOpenOwnChannel", clientopcodes::kOpenOwnChannel);
}

void ProtocolGame::sendInviteToOwnChannel(std::string_view name)
{
    sendStringMessage(*this, "sendInviteToOwnChannel", clientopcodes::kInviteToOwnChannel, name, "name");
}

void ProtocolGame::sendExcludeFromOwnChannel(std::string_view name)
{
    sendStringMessage(*this, "sendExcludeFromOwnChannel", clientopcodes::kExcludeFromOwnChannel, name, "name");
}

// --- rule violations ---------------------------------------------------------------

void ProtocolGame::sendOpenRuleViolation(std::string_view name)
{
    sendStringMessage(*this, "sendOpenRuleViolation", clientopcodes::kOpenRuleViolation, name, "name");
}

void ProtocolGame::sendCloseRuleViolation(std::string_view name)
{
    sendStringMessage(*this, "sendCloseRuleViolation", clientopcodes::kCloseRuleViolation, name, "name");
}

void ProtocolGame::sendCancelRuleViolation()
{
    sendOpcodeMessage(*this, "sendCancelRuleViolation", clientopcodes::kCancelRuleViolation);
}

void ProtocolGame::sendRuleViolation(std::string_view target, int64_t reason, int64_t action, std::string_view comment,
                                     std::string_view statement, int64_t statementId, bool ipBanishment)
{
    sendClientMessage(*this, "sendRuleViolation", clientopcodes::kRuleViolation, [&](ClientMessage& msg) {
        msg.string(target, "target").u8(reason, "reason").u8(action, "action");
        msg.string(comment, "comment").string(statement, "statement");
        msg.u16(statementId, "statement id").boolean(ipBanishment);
    });
}

void ProtocolGame::sendNewNewRuleViolation(int64_t reason, int64_t action, std::string_view characterName,
                                           std::string_view comment, std::string_view translation)
{
    sendClientMessage(*this, "sendNewNewRuleViolation", clientopcodes::kNewRuleViolation, [&](ClientMessage& msg) {
        msg.u8(reason, "reason").u8(action, "action").string(characterName, "character name");
        msg.string(comment, "comment").string(translation, "translation");
    });
}

// --- party -------------------------------------------------------------------------

void ProtocolGame::sendInviteToParty(int64_t creatureId)
{
    sendU32Message(*this, "sendInviteToParty", clientopcodes::kInviteToParty, creatureId, "creature id");
}

void ProtocolGame::sendJoinParty(int64_t creatureId)
{
    sendU32Message(*this, "sendJoinParty", clientopcodes::kJoinParty, creatureId, "creature id");
}

void ProtocolGame::sendRevokeInvitation(int64_t creatureId)
{
    sendU32Message(*this, "sendRevokeInvitation", clientopcodes::kRevokeInvitation, creatureId, "creature id");
}

void ProtocolGame::sendPassLeadership(int64_t creatureId)
{
    sendU32Message(*this, "sendPassLeadership", clientopcodes::kPassLeadership, creatureId, "creature id");
}

void ProtocolGame::sendLeaveParty()
{
    sendOpcodeMessage(*this, "sendLeaveParty", clientopcodes::kLeaveParty);
}

void ProtocolGame::sendShareExperience(bool active)
{
    sendClientMessage(*this, "sendShareExperience", clientopcodes::kShareExperience, [&](ClientMessage& msg) {
        msg.boolean(active);
        if (g_game.getClientVersion() <= kShareExperiencePaddedVersion)
            msg.zeros(1);
    });
}

// --- VIP list ----------------------------------------------------------------------

void ProtocolGame::sendAddVip(std::string_view name)
{
    sendStringMessage(*this, "sendAddVip", clientopcodes::kAddVip, name, "name");
}

void ProtocolGame::sendRemoveVip(int64_t id)
{
    sendU32Message(*this, "sendRemoveVip", clientopcodes::kRemoveVip, id, "entry id");
}

bool ProtocolGame::sendEditVip(int64_t id, std::string_view description, int64_t icon, bool notify,
                               const std::vector<int64_t>& groups)
{
    return sendClientMessage(*this, "sendEditVip", clientopcodes::kEditVip, [&](ClientMessage& msg) {
        msg.u32(id, "entry id").string(description, "description").u32(icon, "icon").boolean(notify);
        if (!g_game.getFeature(Crv::kFeatureVipGroups))
            return;
        msg.count8(groups.size(), "groups");
        for (const int64_t group : groups)
            msg.u8(group, "group id");
    });
}

// A type past a byte is refused like any value too wide for its field; only
// a byte that names no edit drops the message without a word.
void ProtocolGame::sendEditVipGroups(int64_t type, int64_t groupId, std::string_view name)
{
    if (isUnnamedByte(type, {Crv::VipGroupAdd, Crv::VipGroupRename, Crv::VipGroupRemove}))
        return;
    sendClientMessage(*this, "sendEditVipGroups", clientopcodes::kEditVipGroups, [&](ClientMessage& msg) {
        msg.u8(type, "type");
        if (type != Crv::VipGroupAdd)
            msg.u8(groupId, "group id");
        if (type != Crv::VipGroupRemove)
            msg.string(name, "name");
    });
}

// --- quests ------------------------------------------------------------------------

void ProtocolGame::sendRequestQuestLog()
{
    sendOpcodeMessage(*this, "sendRequestQuestLog", clientopcodes::kRequestQuestLog);
}

void ProtocolGame::sendRequestQuestLine(int64_t questId)
{
    sendU16Message(*this, "sendRequestQuestLine", clientopcodes::kRequestQuestLine, questId, "quest id");
}

// The tracker takes at most a count byte's worth of quests: a longer list
// sends its first 255.
void ProtocolGame::sendRequestTrackerQuestLog(const std::vector<int64_t>& questIds, bool first, bool second,
                                              int64_t third)
{
    sendClientMessage(*this, "sendRequestTrackerQuestLog", clientopcodes::kRequestTrackerQuestLog,
                      [&](ClientMessage& msg) {
                          const size_t count = std::min(questIds.size(), ClientMessage::kMaxCount8);
                          msg.count8(count, "quest ids");
                          for (size_t i = 0; i < count; ++i)
                              msg.u16(questIds[i], "quest id");
                          if (g_game.getClientVersion() > kTrackerOptionsVersion)
                              msg.boolean(first).boolean(second).u8(third, "third value");
                      });
}

// --- locating spell and reports ----------------------------------------------------

void ProtocolGame::sendSondralRestrictions(bool f1, bool f2, bool f3, bool f4, bool f5, bool f6,
                                           const std::vector<std::string>& l1, const std::vector<std::string>& l2,
                                           const std::vector<std::string>& l3, const std::vector<std::string>& l4)
{
    if (!g_game.canSondralOptions())
        return;
    sendClientMessage(*this, "sendSondralRestrictions", clientopcodes::kSondralRestrictions, [&](ClientMessage& msg) {
        msg.boolean(f1).boolean(f2).boolean(f3).boolean(f4).boolean(f5).boolean(f6);
        writeNames(msg, l1, "first list");
        writeNames(msg, l2, "second list");
        writeNames(msg, l3, "third list");
        writeNames(msg, l4, "fourth list");
    });
}

void ProtocolGame::sendBugReport(std::string_view text)
{
    sendClientMessage(*this, "sendBugReport", clientopcodes::kBugReport, [&](ClientMessage& msg) {
        if (g_game.getProtocolVersion() > kBugReportKindVersion)
            msg.u8(kBugReportKind, "kind");
        msg.string(text, "text");
    });
}
