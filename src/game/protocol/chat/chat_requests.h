#pragma once

// The client's messages for NPC and player trade, dialogs, chat channels,
// speech, rule violations, the party, the VIP list and bug reports. Each is
// a free function over the session's protocol.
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
#include <string_view>
#include <vector>

#include "game/protocol/chat/message_mode.h"

class Position;
class ProtocolGame;

namespace gameprotocol {

// --- NPC trade ---------------------------------------------------------------------
// Counts and amounts are u16 with game features 104 and 39 (else u8; a
// wider value refuses the message).

void sendCloseNpcTrade(ProtocolGame& protocol);
void sendInspectNpcTrade(ProtocolGame& protocol, int64_t itemId, int64_t count);
void sendBuyItem(ProtocolGame& protocol, int64_t itemId, int64_t subType, int64_t amount, bool first, bool second);
void sendSellItem(ProtocolGame& protocol, int64_t itemId, int64_t subType, int64_t amount, bool flag);

// --- player trade ------------------------------------------------------------------

void sendRequestTrade(ProtocolGame& protocol, const Position& position, int64_t itemId, int64_t stackPos,
                      uint32_t creatureId);
void sendInspectTrade(ProtocolGame& protocol, bool offerSide, int64_t index);
void sendAcceptTrade(ProtocolGame& protocol);
void sendRejectTrade(ProtocolGame& protocol);

// --- dialogs -----------------------------------------------------------------------

void sendEditText(ProtocolGame& protocol, int64_t windowId, std::string_view text);
// The list kind goes before the window id.
void sendEditList(ProtocolGame& protocol, int64_t windowId, int64_t listKind, std::string_view text);
void sendAnswerModalDialog(ProtocolGame& protocol, int64_t dialogId, int64_t buttonId, int64_t choiceId);

// --- channels ----------------------------------------------------------------------

void sendRequestChannels(ProtocolGame& protocol);
void sendJoinChannel(ProtocolGame& protocol, int64_t channelId);
void sendLeaveChannel(ProtocolGame& protocol, int64_t channelId);
void sendOpenPrivateChannel(ProtocolGame& protocol, std::string_view name);
void sendCloseNpcChannel(ProtocolGame& protocol);
void sendOpenOwnChannel(ProtocolGame& protocol);
void sendInviteToOwnChannel(ProtocolGame& protocol, std::string_view name);
void sendExcludeFromOwnChannel(ProtocolGame& protocol, std::string_view name);

// --- speech ------------------------------------------------------------------------

// Nothing for an empty text; a text above 255 bytes logs "message too
// large", a mode without a server byte in this protocol logs its number;
// both send nothing.
void sendTalk(ProtocolGame& protocol, Crv::MessageMode mode, int64_t channelId, std::string_view receiver,
              std::string_view text);
void sendTyping(ProtocolGame& protocol, bool typing);

// --- rule violations ---------------------------------------------------------------

void sendOpenRuleViolation(ProtocolGame& protocol, std::string_view name);
void sendCloseRuleViolation(ProtocolGame& protocol, std::string_view name);
void sendCancelRuleViolation(ProtocolGame& protocol);
void sendRuleViolation(ProtocolGame& protocol, std::string_view target, int64_t reason, int64_t action,
                       std::string_view comment, std::string_view statement, int64_t statementId, bool ipBanishment);
void sendNewNewRuleViolation(ProtocolGame& protocol, int64_t reason, int64_t action, std::string_view characterName,
                             std::string_view comment, std::string_view translation);

// --- party -------------------------------------------------------------------------

void sendInviteToParty(ProtocolGame& protocol, int64_t creatureId);
void sendJoinParty(ProtocolGame& protocol, int64_t creatureId);
void sendRevokeInvitation(ProtocolGame& protocol, int64_t creatureId);
void sendPassLeadership(ProtocolGame& protocol, int64_t creatureId);
void sendLeaveParty(ProtocolGame& protocol);
// Up to client version 909 a 0 follows the flag.
void sendShareExperience(ProtocolGame& protocol, bool active);

// --- VIP list ----------------------------------------------------------------------

void sendAddVip(ProtocolGame& protocol, std::string_view name);
void sendRemoveVip(ProtocolGame& protocol, int64_t id);
// The groups go only with game feature 96. Answers whether the message
// went.
bool sendEditVip(ProtocolGame& protocol, int64_t id, std::string_view description, int64_t icon, bool notify,
                 const std::vector<int64_t>& groups);
// `type` is a Crv::GroupsEditInfoType_t; any other byte sends nothing,
// a type past a byte is refused.
void sendEditVipGroups(ProtocolGame& protocol, int64_t type, int64_t groupId, std::string_view name);

// --- bug reports -------------------------------------------------------------------

// From protocol version 1001 on the text follows a 3.
void sendBugReport(ProtocolGame& protocol, std::string_view text);

} // namespace gameprotocol
