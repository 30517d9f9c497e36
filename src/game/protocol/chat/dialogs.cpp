// The dialog messages: a modal dialog with its buttons and choices, the text
// and list editors, and the offline-training dialog. Every field is read
// before the session hears of it, so a message cut short or naming an invalid
// item raises no event.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/protocol/chat/chat_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "game/session/server_news.h"
#include "game/world/item.h"
#include "game/world/local_player.h"
#include "net/input_message.h"

namespace {

using worldreading::clientVersion;

// Above this version the two default buttons arrive the other way round.
constexpr uint16_t kDefaultButtonsSwappedAfterVersion = 970;
// Above this version the text editor names its whole item.
constexpr uint16_t kEditTextItemAfterVersion = 1009;
// Above this version the text editor carries a byte after the writer.
constexpr uint16_t kEditTextExtraByteAfterVersion = 1280;

// Each entry is its text and then its id on the wire; the list keeps the
// wire order.
std::vector<servernews::ButtonText> readDialogEntries(InputMessage& msg)
{
    const uint8_t count = msg.getU8();
    std::vector<servernews::ButtonText> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        std::string text = msg.getString();
        const uint8_t id = msg.getU8();
        entries.emplace_back(id, std::move(text));
    }
    return entries;
}

} // namespace

void gameprotocol::parseModalDialog(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t dialogId = msg->getU32();
    const std::string title = msg->getString();
    const std::string message = msg->getString();
    const auto buttons = readDialogEntries(*msg);
    const auto choices = readDialogEntries(*msg);
    uint8_t firstDefault = msg->getU8();
    uint8_t secondDefault = msg->getU8();
    if (clientVersion() > kDefaultButtonsSwappedAfterVersion)
        std::swap(firstDefault, secondDefault);
    const bool priority = msg->getU8() != 0;
    servernews::processModalDialog(dialogId, title, message, buttons, firstDefault, secondDefault, choices, priority);
}

void gameprotocol::parseEditText(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t windowId = msg->getU32();
    uint32_t itemId = 0;
    if (clientVersion() > kEditTextItemAfterVersion || gameFeatures().getFeature(Crv::kFeatureItemShaders))
        itemId = getItem(msg)->getId();
    else
        itemId = msg->getU16();
    const uint16_t maxLength = msg->getU16();
    const std::string text = msg->getString();
    const std::string writer = msg->getString();
    if (clientVersion() > kEditTextExtraByteAfterVersion)
        msg->getU8();
    const std::string date = gameFeatures().getFeature(Crv::kFeatureWriterDate) ? msg->getString() : std::string();
    servernews::processEditText(windowId, itemId, maxLength, text, writer, date);
}

void gameprotocol::parseEditList(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t listId = msg->getU8();
    const uint32_t windowId = msg->getU32();
    const std::string text = msg->getString();
    servernews::processEditList(windowId, listId, text);
}

void gameprotocol::parseMultiOfflineTrainingDialog(ProtocolGame& protocol, const InputMessagePtr& /*msg*/)
{
    if (const LocalPlayerPtr& player = protocol.getLocalPlayer())
        player->openMultiOfflineTrainingDialog();
}
