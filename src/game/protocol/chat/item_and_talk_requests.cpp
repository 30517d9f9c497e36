// The client's messages for trading items and for speech: NPC trade,
// offering a trade, talk and typing.

#include <string_view>

#include "core/app/logger.h"
#include "game/protocol/chat/message_modes.h"
#include "game/protocol/session/client_message.h"
#include "game/protocol/session/client_opcodes.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"

namespace {

// The longest text the server takes in one talk.
constexpr size_t kMaxTalkLength = 255;

// What a talk in the mode names besides its text.
enum class TalkTarget { None, Channel, Receiver };

// Picks the extra field sendTalk writes between the mode byte and the text. A mode listed in
// neither group falls to None, so a new channel or private mode has to be added here or its id or
// name is left out of the message. MessagePrivateTo gives Receiver, for example, while
// MessagePrivateFrom gives None.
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
        default:
            return TalkTarget::None;
    }
}

} // namespace

// --- NPC trade ---------------------------------------------------------------------

void ProtocolGame::sendInspectNpcTrade(int64_t itemId, int64_t count)
{
    sendClientMessage(*this, "sendInspectNpcTrade", clientopcodes::kInspectNpcTrade, [&](ClientMessage& msg) {
        // Without kFeatureCountU16 the largest count that goes out is 255; a count of 256 refuses
        // the whole message instead of wrapping to 0.
        msg.u16(itemId, "item id").u8OrU16(g_game.getFeature(Crv::kFeatureCountU16), count, "count");
    });
}

void ProtocolGame::sendBuyItem(int64_t itemId, int64_t subType, int64_t amount, bool first, bool second)
{
    sendClientMessage(*this, "sendBuyItem", clientopcodes::kBuyItem, [&](ClientMessage& msg) {
        msg.u16(itemId, "item id").u8(subType, "sub-type");
        // The width comes from kFeatureNpcTradeAmountU16, not from the feature sendInspectNpcTrade
        // asks, so the two messages can use different widths in one session.
        msg.u8OrU16(g_game.getFeature(Crv::kFeatureNpcTradeAmountU16), amount, "amount");
        msg.boolean(first).boolean(second);
    });
}

void ProtocolGame::sendSellItem(int64_t itemId, int64_t subType, int64_t amount, bool flag)
{
    sendClientMessage(*this, "sendSellItem", clientopcodes::kSellItem, [&](ClientMessage& msg) {
        msg.u16(itemId, "item id").u8(subType, "sub-type");
        msg.u8OrU16(g_game.getFeature(Crv::kFeatureNpcTradeAmountU16), amount, "amount");
        msg.boolean(flag);
    });
}

// --- player trade ------------------------------------------------------------------

void ProtocolGame::sendRequestTrade(const Position& position, int64_t itemId, int64_t stackPos, uint32_t creatureId)
{
    sendClientMessage(*this, "sendRequestTrade", clientopcodes::kRequestTrade, [&](ClientMessage& msg) {
        msg.thing(position, itemId, stackPos);
        msg.u32(creatureId, "creature id");
    });
}

// --- speech ------------------------------------------------------------------------

void ProtocolGame::sendTalk(Crv::MessageMode mode, int64_t channelId, std::string_view receiver, std::string_view text)
{
    if (text.empty())
        return;
    // The limit counts bytes, not characters: 255 bytes pass and 256 are refused, so multi-byte
    // text reaches it with fewer characters.
    if (text.size() > kMaxTalkLength) {
        g_logger.traceError("message too large");
        return;
    }
    // A byte the server does not know would be read as some other mode.
    const int serverMode = Proto::translateMessageModeToServer(mode);
    // A negative result stands for a mode past MessageLast or one the current numbering lacks. In
    // protocol 1041, for example, MessagePotion has no byte, so the talk ends here.
    if (serverMode < 0) {
        g_logger.error("sendTalk: message mode {} has no server mode in protocol {}", int(mode),
                       g_game.getProtocolVersion());
        return;
    }
    sendClientMessage(*this, "sendTalk", clientopcodes::kTalk, [&](ClientMessage& msg) {
        msg.u8(serverMode, "mode");
        // The choice uses the client mode because server bytes change meaning between versions:
        // byte 6 is MessagePrivateTo in the 840 numbering but MessageChannelManagement in the 900
        // one. Only the chosen case's field is written, so an out-of-range channel id does not
        // refuse a private message.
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

void ProtocolGame::sendTyping(bool typing)
{
    sendClientMessage(*this, "sendTyping", clientopcodes::kTyping, [&](ClientMessage& msg) { msg.boolean(typing); });
}
