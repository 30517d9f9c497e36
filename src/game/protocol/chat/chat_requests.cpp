// The client's messages for NPC and player trade, dialogs, chat channels,
// speech, rule violations, the party, the VIP list and bug reports.

#include <string_view>
#include <vector>

#include "core/app/logger.h"
#include "game/protocol/chat/chat_requests.h"
#include "game/protocol/chat/message_modes.h"
#include "game/protocol/session/client_message.h"
#include "game/protocol/session/client_opcodes.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/request_kinds.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game_features.h"

namespace {

// The longest text the server takes in one talk.
constexpr size_t kMaxTalkLength = 255;

// What a talk in the mode names besides its text.
enum class TalkTarget { None, Channel, Receiver };

// Builds the client's outgoing messages for chat, trade, dialogs, party and VIP list: each
// function pairs an opcode with its fields in a fixed order. Requests with no field, or with a
// single id or name, go through shared helpers, and the others pass a lambda that fills a
// ClientMessage. Most numbers arrive as int64_t and get their width only where they are written.
// Some layouts also depend on the features and versions in gameFeatures, which are asked anew for
// each message. For speech, this function decides what stands between the mode and the text.
TalkTarget talkTargetOf(Crv::MessageMode mode)
{
    switch (mode) {
        case Crv::MessageChannelManagement:
        case Crv::MessageChannel:
        case Crv::MessageChannelHighlight:
        case Crv::MessageGamemasterChannel:
            return TalkTarget::Channel;
        case Crv::MessagePrivateTo:
        case Crv::MessageGamemasterPrivateTo:
        case Crv::MessageComplaintAnswer:
            return TalkTarget::Receiver;
        // A mode not listed above is sent with its text alone. A new mode that needs a channel or
        // receiver must be added to a case, or sendTalk leaves that argument out without notice.
        default:
            return TalkTarget::None;
    }
}

// Up to this client version sharing experience carries a trailing 0.
constexpr uint16_t kShareExperiencePaddedVersion = 909;
// From above this protocol version a bug report names its kind first.
constexpr uint16_t kBugReportKindVersion = 1000;
// Written only above kBugReportKindVersion, so version 1000 itself still sends the text alone.
constexpr uint8_t kBugReportKind = 3;

} // namespace

// --- NPC trade ---------------------------------------------------------------------

void gameprotocol::sendCloseNpcTrade(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendCloseNpcTrade", clientopcodes::kCloseNpcTrade);
}

void gameprotocol::sendInspectNpcTrade(ProtocolGame& protocol, int64_t itemId, int64_t count)
{
    sendClientMessage(protocol, "sendInspectNpcTrade", clientopcodes::kInspectNpcTrade, [&](ClientMessage& msg) {
        // The feature decides between one and two bytes for the count; 300, for instance, needs
        // the two. Buying and selling depend on a different feature, so the widths can differ
        // within one session.
        msg.u16(itemId, "item id").u8OrU16(gameFeatures().getFeature(Crv::kFeatureCountU16), count, "count");
    });
}

// The sub-type stays one byte whatever the features say; only the amount changes its width. The
// two booleans close the message in parameter order, and since both have the same type, a swapped
// call still compiles.
void gameprotocol::sendBuyItem(ProtocolGame& protocol, int64_t itemId, int64_t subType, int64_t amount, bool first,
                               bool second)
{
    sendClientMessage(protocol, "sendBuyItem", clientopcodes::kBuyItem, [&](ClientMessage& msg) {
        msg.u16(itemId, "item id").u8(subType, "sub-type");
        msg.u8OrU16(gameFeatures().getFeature(Crv::kFeatureNpcTradeAmountU16), amount, "amount");
        msg.boolean(first).boolean(second);
    });
}

// Same start as sendBuyItem, but with one closing boolean instead of two, so the two bodies cannot
// simply be shared.
void gameprotocol::sendSellItem(ProtocolGame& protocol, int64_t itemId, int64_t subType, int64_t amount, bool flag)
{
    sendClientMessage(protocol, "sendSellItem", clientopcodes::kSellItem, [&](ClientMessage& msg) {
        msg.u16(itemId, "item id").u8(subType, "sub-type");
        msg.u8OrU16(gameFeatures().getFeature(Crv::kFeatureNpcTradeAmountU16), amount, "amount");
        msg.boolean(flag);
    });
}

// --- player trade ------------------------------------------------------------------

void gameprotocol::sendRequestTrade(ProtocolGame& protocol, const Position& position, int64_t itemId, int64_t stackPos,
                                    uint32_t creatureId)
{
    // The item is named by position, id and stack position together, and the creature id follows
    // it. That id is already 32 bits wide, unlike the other numbers, so it fits its field whatever
    // the caller passes.
    sendClientMessage(protocol, "sendRequestTrade", clientopcodes::kRequestTrade, [&](ClientMessage& msg) {
        msg.thing(position, itemId, stackPos);
        msg.u32(creatureId, "creature id");
    });
}

void gameprotocol::sendInspectTrade(ProtocolGame& protocol, bool offerSide, int64_t index)
{
    // The side comes before the index, because the index alone does not tell which of the two
    // offers is meant.
    sendClientMessage(protocol, "sendInspectTrade", clientopcodes::kInspectTrade,
                      [&](ClientMessage& msg) { msg.boolean(offerSide).u8(index, "index"); });
}

void gameprotocol::sendAcceptTrade(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendAcceptTrade", clientopcodes::kAcceptTrade);
}

void gameprotocol::sendRejectTrade(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendRejectTrade", clientopcodes::kRejectTrade);
}

// --- dialogs -----------------------------------------------------------------------

void gameprotocol::sendEditText(ProtocolGame& protocol, int64_t windowId, std::string_view text)
{
    // The window id takes four bytes and comes before the text.
    sendClientMessage(protocol, "sendEditText", clientopcodes::kEditText,
                      [&](ClientMessage& msg) { msg.u32(windowId, "window id").string(text, "text"); });
}

// The same order as the server's list dialog: the kind before the window.
void gameprotocol::sendEditList(ProtocolGame& protocol, int64_t windowId, int64_t listKind, std::string_view text)
{
    sendClientMessage(protocol, "sendEditList", clientopcodes::kEditList, [&](ClientMessage& msg) {
        msg.u8(listKind, "list kind").u32(windowId, "window id").string(text, "text");
    });
}

void gameprotocol::sendAnswerModalDialog(ProtocolGame& protocol, int64_t dialogId, int64_t buttonId, int64_t choiceId)
{
    // The dialog id has four bytes, but button and choice have one each, so ids above 255 do not
    // fit them.
    sendClientMessage(protocol, "sendAnswerModalDialog", clientopcodes::kAnswerModalDialog, [&](ClientMessage& msg) {
        msg.u32(dialogId, "dialog id").u8(buttonId, "button id").u8(choiceId, "choice id");
    });
}

// --- channels ----------------------------------------------------------------------

void gameprotocol::sendRequestChannels(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendRequestChannels", clientopcodes::kRequestChannels);
}

void gameprotocol::sendJoinChannel(ProtocolGame& protocol, int64_t channelId)
{
    // Channel ids are two bytes wide here, in sendLeaveChannel and in sendTalk, which gives a
    // range of 0 to 65535.
    sendU16Message(protocol, "sendJoinChannel", clientopcodes::kJoinChannel, channelId, "channel id");
}

void gameprotocol::sendLeaveChannel(ProtocolGame& protocol, int64_t channelId)
{
    sendU16Message(protocol, "sendLeaveChannel", clientopcodes::kLeaveChannel, channelId, "channel id");
}

void gameprotocol::sendOpenPrivateChannel(ProtocolGame& protocol, std::string_view name)
{
    sendStringMessage(protocol, "sendOpenPrivateChannel", clientopcodes::kOpenPrivateChannel, name, "name");
}

void gameprotocol::sendCloseNpcChannel(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendCloseNpcChannel", clientopcodes::kCloseNpcChannel);
}

void gameprotocol::sendOpenOwnChannel(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendOpenOwnChannel", clientopcodes::kOpenOwnChannel);
}

void gameprotocol::sendInviteToOwnChannel(ProtocolGame& protocol, std::string_view name)
{
    sendStringMessage(protocol, "sendInviteToOwnChannel", clientopcodes::kInviteToOwnChannel, name, "name");
}

void gameprotocol::sendExcludeFromOwnChannel(ProtocolGame& protocol, std::string_view name)
{
    sendStringMessage(protocol, "sendExcludeFromOwnChannel", clientopcodes::kExcludeFromOwnChannel, name, "name");
}

// --- speech ------------------------------------------------------------------------

void gameprotocol::sendTalk(ProtocolGame& protocol, Crv::MessageMode mode, int64_t channelId, std::string_view receiver,
                            std::string_view text)
{
    // Nothing to say is no error: it is dropped without a log line, unlike the two cases below.
    if (text.empty())
        return;
    // Measures bytes, not characters. A text of 255 bytes is sent and one of 256 is dropped whole,
    // not cut short.
    if (text.size() > kMaxTalkLength) {
        g_logger.traceError("message too large");
        return;
    }
    // A byte the server does not know would be read as some other mode.
    const int serverMode = Proto::translateMessageModeToServer(mode);
    // Checked before the message is begun, so a mode without a counterpart sends nothing at all.
    if (serverMode < 0) {
        g_logger.error("sendTalk: message mode {} has no server mode in protocol {}", int(mode),
                       gameFeatures().getProtocolVersion());
        return;
    }
    sendClientMessage(protocol, "sendTalk", clientopcodes::kTalk, [&](ClientMessage& msg) {
        msg.u8(serverMode, "mode");
        // Chosen by the client's mode, not by the translated byte, since talkTargetOf knows only
        // client modes. MessageChannel with channel 5 and the text "hi" writes the mode, 5 in two
        // bytes, then "hi", and ignores the receiver. MessagePrivateTo writes the receiver there
        // and ignores the channel id. Other modes use neither.
        switch (talkTargetOf(mode)) {
            case TalkTarget::Channel:
                msg.u16(channelId, "channel id");
                break;
            case TalkTarget::Receiver:
                msg.string(receiver, "receiver");
                break;
            case TalkTarget::None:
                break;
        }
        msg.string(text, "text");
    });
}

void gameprotocol::sendTyping(ProtocolGame& protocol, bool typing)
{
    sendClientMessage(protocol, "sendTyping", clientopcodes::kTyping, [&](ClientMessage& msg) { msg.boolean(typing); });
}

// --- rule violations ---------------------------------------------------------------

void gameprotocol::sendOpenRuleViolation(ProtocolGame& protocol, std::string_view name)
{
    // The name identifies the report, both here and in sendCloseRuleViolation; cancelling carries
    // no name.
    sendStringMessage(protocol, "sendOpenRuleViolation", clientopcodes::kOpenRuleViolation, name, "name");
}

void gameprotocol::sendCloseRuleViolation(ProtocolGame& protocol, std::string_view name)
{
    sendStringMessage(protocol, "sendCloseRuleViolation", clientopcodes::kCloseRuleViolation, name, "name");
}

void gameprotocol::sendCancelRuleViolation(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendCancelRuleViolation", clientopcodes::kCancelRuleViolation);
}

// Writes the target first, then reason and action in one byte each, both texts, the statement id
// in two bytes and the banishment flag last. The three strings share a type, so only their order
// tells them apart.
void gameprotocol::sendRuleViolation(ProtocolGame& protocol, std::string_view target, int64_t reason, int64_t action,
                                     std::string_view comment, std::string_view statement, int64_t statementId,
                                     bool ipBanishment)
{
    sendClientMessage(protocol, "sendRuleViolation", clientopcodes::kRuleViolation, [&](ClientMessage& msg) {
        msg.string(target, "target").u8(reason, "reason").u8(action, "action");
        msg.string(comment, "comment").string(statement, "statement");
        msg.u16(statementId, "statement id").boolean(ipBanishment);
    });
}

// Has its own opcode and its own order: reason and action come before the character name, whereas
// sendRuleViolation begins with the target. It carries a translation, and no statement id or
// banishment flag.
void gameprotocol::sendNewNewRuleViolation(ProtocolGame& protocol, int64_t reason, int64_t action,
                                           std::string_view characterName, std::string_view comment,
                                           std::string_view translation)
{
    sendClientMessage(protocol, "sendNewNewRuleViolation", clientopcodes::kNewRuleViolation, [&](ClientMessage& msg) {
        msg.u8(reason, "reason").u8(action, "action").string(characterName, "character name");
        msg.string(comment, "comment").string(translation, "translation");
    });
}

// --- party -------------------------------------------------------------------------

void gameprotocol::sendInviteToParty(ProtocolGame& protocol, int64_t creatureId)
{
    // The four party requests that name a creature have the same layout, a four-byte creature id
    // after the opcode. Only the opcode tells inviting, joining, revoking and passing leadership
    // apart.
    sendU32Message(protocol, "sendInviteToParty", clientopcodes::kInviteToParty, creatureId, "creature id");
}

void gameprotocol::sendJoinParty(ProtocolGame& protocol, int64_t creatureId)
{
    sendU32Message(protocol, "sendJoinParty", clientopcodes::kJoinParty, creatureId, "creature id");
}

void gameprotocol::sendRevokeInvitation(ProtocolGame& protocol, int64_t creatureId)
{
    sendU32Message(protocol, "sendRevokeInvitation", clientopcodes::kRevokeInvitation, creatureId, "creature id");
}

void gameprotocol::sendPassLeadership(ProtocolGame& protocol, int64_t creatureId)
{
    sendU32Message(protocol, "sendPassLeadership", clientopcodes::kPassLeadership, creatureId, "creature id");
}

void gameprotocol::sendLeaveParty(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendLeaveParty", clientopcodes::kLeaveParty);
}

void gameprotocol::sendShareExperience(ProtocolGame& protocol, bool active)
{
    sendClientMessage(protocol, "sendShareExperience", clientopcodes::kShareExperience, [&](ClientMessage& msg) {
        msg.boolean(active);
        // Version 909 still gets the extra byte, so switching sharing on sends 1 and 0; version
        // 910 sends the 1 alone. The client version counts here, while sendBugReport asks for the
        // protocol version.
        if (gameFeatures().getClientVersion() <= kShareExperiencePaddedVersion)
            msg.zeros(1);
    });
}

// --- VIP list ----------------------------------------------------------------------

void gameprotocol::sendAddVip(ProtocolGame& protocol, std::string_view name)
{
    // Adding goes by name, while removing and editing go by the entry's id.
    sendStringMessage(protocol, "sendAddVip", clientopcodes::kAddVip, name, "name");
}

void gameprotocol::sendRemoveVip(ProtocolGame& protocol, int64_t id)
{
    sendU32Message(protocol, "sendRemoveVip", clientopcodes::kRemoveVip, id, "entry id");
}

// Hands back the result of sendClientMessage, which the other requests here discard, so a caller
// that relies on the outcome can check it.
bool gameprotocol::sendEditVip(ProtocolGame& protocol, int64_t id, std::string_view description, int64_t icon,
                               bool notify, const std::vector<int64_t>& groups)
{
    return sendClientMessage(protocol, "sendEditVip", clientopcodes::kEditVip, [&](ClientMessage& msg) {
        msg.u32(id, "entry id").string(description, "description").u32(icon, "icon").boolean(notify);
        // Leaves only the lambda, not the function: the message then ends with the notify flag,
        // and the groups passed in are ignored.
        if (!gameFeatures().getFeature(Crv::kFeatureVipGroups))
            return;
        // The count has to come first, as nothing marks the end of the list. Groups 2 and 5 give
        // the bytes 2, 2, 5, and an empty list gives a single 0. One byte holds at most 255
        // groups.
        msg.count8(groups.size(), "groups");
        for (const int64_t group : groups)
            msg.u8(group, "group id");
    });
}

// A type past a byte is refused like any value too wide for its field; only
// a byte that names no edit drops the message without a word.
void gameprotocol::sendEditVipGroups(ProtocolGame& protocol, int64_t type, int64_t groupId, std::string_view name)
{
    // Tested before the message is begun, so an unnamed byte sends nothing. A type such as 300
    // passes this test and meets its limit at the u8 write below.
    if (isUnnamedByte(type, {Crv::VipGroupAdd, Crv::VipGroupRename, Crv::VipGroupRemove}))
        return;
    sendClientMessage(protocol, "sendEditVipGroups", clientopcodes::kEditVipGroups, [&](ClientMessage& msg) {
        msg.u8(type, "type");
        // The type decides which fields follow: adding sends only the name, removing only the
        // group id, and renaming the id and then the name. An argument that its type does not use
        // is ignored.
        if (type != Crv::VipGroupAdd)
            msg.u8(groupId, "group id");
        if (type != Crv::VipGroupRemove)
            msg.string(name, "name");
    });
}

// --- bug reports -------------------------------------------------------------------

void gameprotocol::sendBugReport(ProtocolGame& protocol, std::string_view text)
{
    sendClientMessage(protocol, "sendBugReport", clientopcodes::kBugReport, [&](ClientMessage& msg) {
        // From 1001 on the kind comes before the text; up to and including 1000 the text follows
        // the opcode directly.
        if (gameFeatures().getProtocolVersion() > kBugReportKindVersion)
            msg.u8(kBugReportKind, "kind");
        msg.string(text, "text");
    });
}
