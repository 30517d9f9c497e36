// The chat messages: a creature's speech, the server's text messages with
// their floating numbers, the channel list, the opening and closing of
// channels and private conversations, and channel events. The message kind
// of speech and text messages is the server's byte, translated to the
// client's mode first; a byte without a mode, or a mode the message cannot
// carry, fails the message before anything of it reaches the scripts.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/app/logger.h"
#include "core/stdext/exception.h"
#include "game/protocol/chat/chat_messages.h"
#include "game/protocol/chat/message_modes.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game.h"
#include "game/session/server_news.h"
#include "script/lua_interface.h"

namespace {

using Crv::MessageMode;

// The extra byte after the speaker's name comes with statements from here on.
constexpr uint16_t kLastVersionWithoutStatementByte = 1280;
// The wide floating numbers are 64 bits from this version on.
constexpr uint16_t kFirstVersionWithWideNumbers = 1332;

// The modes of a speech and the field each carries after the mode byte.
constexpr std::array kTalkAtPosition = {
    Crv::MessageSay,      Crv::MessageWhisper,           Crv::MessageYell,        Crv::MessageSpell,
    Crv::MessageNpcTo,    Crv::MessageMonsterSay,        Crv::MessageMonsterYell, Crv::MessageBarkLow,
    Crv::MessageBarkLoud, Crv::MessageNpcFromStartBlock, Crv::MessagePotion,
};
constexpr std::array kTalkInChannel = {
    Crv::MessageChannelManagement,
    Crv::MessageChannel,
    Crv::MessageChannelHighlight,
    Crv::MessageGamemasterChannel,
};
constexpr std::array kTalkBare = {
    Crv::MessagePrivateFrom,
    Crv::MessagePrivateTo,
    Crv::MessageNpcFrom,
    Crv::MessageGamemasterBroadcast,
    Crv::MessageGamemasterPrivateFrom,
    Crv::MessageComplaintAnswer,
    Crv::MessageComplaintContinue,
};

// The modes of a text message and the fields each carries before its text.
constexpr std::array kTextInChannel = {
    Crv::MessageChannelManagement,
    Crv::MessageGuild,
    Crv::MessagePartyManagement,
    Crv::MessageParty,
};
constexpr std::array kTextWithTwoNumbers = {
    Crv::MessageDamageDealt,
    Crv::MessageDamageReceived,
    Crv::MessageDamageOthers,
};
constexpr std::array kTextWithOneNumber = {
    Crv::MessageHeal,
    Crv::MessageHealOthers,
    Crv::MessageMana,
};
constexpr std::array kTextWithWideNumber = {
    Crv::MessageExperience,
    Crv::MessageExperienceOthers,
};

template<size_t N>
bool isOneOf(MessageMode mode, const std::array<MessageMode, N>& modes)
{
    return std::ranges::find(modes, mode) != modes.end();
}

// A value and the colour byte it shows in.
struct FloatingNumber
{
    uint64_t value = 0;
    uint8_t color = 0;
};

FloatingNumber readNumber(const InputMessagePtr& msg, bool wide)
{
    FloatingNumber number;
    number.value = wide ? msg->getU64() : msg->getU32();
    number.color = msg->getU8();
    return number;
}

// A channel's list of players, which the client does not keep.
void skipNames(const InputMessagePtr& msg)
{
    for (uint16_t count = msg->getU16(); count > 0; --count)
        msg->getString();
}

struct OpenedChannel
{
    uint16_t id = 0;
    std::string name;
};

// The id and name of a channel opened, and its two player lists where the
// session's features carry them.
OpenedChannel readOpenedChannel(const InputMessagePtr& msg)
{
    OpenedChannel channel;
    channel.id = msg->getU16();
    channel.name = msg->getString();
    if (g_game.getFeature(Crv::kFeatureChannelPlayerList)) {
        skipNames(msg);
        skipNames(msg);
    }
    return channel;
}

} // namespace

void gameprotocol::parseTalk(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    uint32_t statementId = 0;
    if (g_game.getFeature(Crv::kFeatureMessageStatements))
        statementId = msg->getU32();
    const std::string name = g_game.formatCreatureName(msg->getString());
    if (statementId != 0 && g_game.getClientVersion() > kLastVersionWithoutStatementByte)
        msg->getU8();
    const uint16_t level = g_game.getFeature(Crv::kFeatureMessageLevel) ? msg->getU16() : 0;
    const uint8_t serverMode = msg->getU8();
    const MessageMode mode = Proto::translateMessageModeFromServer(serverMode);

    Position position;
    uint16_t channelId = 0;
    if (isOneOf(mode, kTalkAtPosition))
        position = getPosition(msg);
    else if (isOneOf(mode, kTalkInChannel))
        channelId = msg->getU16();
    else if (mode == Crv::MessageComplaintChannel)
        msg->getU32();
    else if (!isOneOf(mode, kTalkBare))
        throw stdext::exception("ProtocolGame::parseTalk: unknown message mode {}", serverMode);

    const std::string text = msg->getString();
    servernews::processTalk(name, level, mode, text, channelId, position);
}

void gameprotocol::parseTextMessage(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t serverMode = msg->getU8();
    const MessageMode mode = Proto::translateMessageModeFromServer(serverMode);
    g_logger.debug("[ProtocolGame::parseTextMessage] code: {}, mode: {}", serverMode, int(mode));
    if (mode == Crv::MessageInvalid)
        throw stdext::exception("ProtocolGame::parseTextMessage: unknown message mode {}", serverMode);

    Position position;
    std::vector<FloatingNumber> numbers;
    if (isOneOf(mode, kTextInChannel)) {
        msg->getU16();
    } else if (isOneOf(mode, kTextWithTwoNumbers)) {
        position = getPosition(msg);
        for (int i = 0; i < 2; ++i) {
            const FloatingNumber number = readNumber(msg, false);
            if (number.value != 0)
                numbers.push_back(number);
        }
    } else if (isOneOf(mode, kTextWithOneNumber)) {
        position = getPosition(msg);
        numbers.push_back(readNumber(msg, false));
    } else if (isOneOf(mode, kTextWithWideNumber)) {
        position = getPosition(msg);
        numbers.push_back(readNumber(msg, g_game.getClientVersion() >= kFirstVersionWithWideNumbers));
    }
    const std::string text = msg->getString();

    for (const FloatingNumber& number : numbers)
        showAnimatedText(std::to_string(number.value), number.color, position);
    servernews::processTextMessage(mode, text);
}

void gameprotocol::parseChannelList(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    std::vector<servernews::NamedId> channels(msg->getU8());
    for (auto& [id, name] : channels) {
        id = msg->getU16();
        name = msg->getString();
    }
    servernews::processChannelList(channels);
}

void gameprotocol::parseOpenChannel(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const OpenedChannel channel = readOpenedChannel(msg);
    servernews::processOpenChannel(channel.id, channel.name);
}

void gameprotocol::parseOpenOwnPrivateChannel(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const OpenedChannel channel = readOpenedChannel(msg);
    servernews::processOpenOwnPrivateChannel(channel.id, channel.name);
}

void gameprotocol::parseOpenPrivateChannel(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    servernews::processOpenPrivateChannel(g_game.formatCreatureName(msg->getString()));
}

void gameprotocol::parseChannelEvent(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint16_t channelId = msg->getU16();
    const std::string name = msg->getString();
    const uint8_t kind = msg->getU8();
    g_lua.callGlobalField("g_game", "onChannelEvent", channelId, name, kind);
}

void gameprotocol::parseCloseChannel(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    servernews::processCloseChannel(msg->getU16());
}
