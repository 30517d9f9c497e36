// The trade messages: an NPC's shop list, the NPC conversation window with
// its answer buttons, the two offers of a trade between players, and the
// closing of either trade. Every field is read before the session hears of
// it, so a message cut short or naming an invalid item raises no event.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/protocol/chat/chat_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game.h"
#include "game/session/game_records.h"
#include "game/session/game_value_casts.h"
#include "game/session/server_news.h"
#include "game/world/item.h"
#include "net/input_message.h"
#include "script/lua_interface.h"

namespace {

using worldreading::clientVersion;

// Above this version the shop names its currency item.
constexpr uint16_t kShopCurrencyAfterVersion = 1280;
// From this version the shop counts its entries in two bytes.
constexpr uint16_t kShopU16CountFromVersion = 900;
// A price the item cannot be traded at.
constexpr uint32_t kNoPrice = 0xFFFFFFFF;
// The smallest shop entry: id, count, an empty name and three numbers.
constexpr int kShopEntryMinBytes = 2 + 1 + 2 + 4 + 4 + 4;

uint32_t priceOf(uint32_t wire)
{
    return wire == kNoPrice ? 0 : wire;
}

// No more room than the bytes left can fill: a two-byte count from the wire
// never sizes an allocation by itself.
size_t reservableEntries(const InputMessage& msg, size_t count)
{
    return std::min(count, size_t(std::max(msg.getUnreadSize(), 0) / kShopEntryMinBytes));
}

servernews::NpcTradeOffer readShopEntry(InputMessage& msg)
{
    const uint16_t itemId = msg.getU16();
    const uint8_t countOrSubType = msg.getU8();
    // An id outside the loaded item types still makes an entry, of item 0.
    const ItemPtr item = Item::create(itemId);
    item->setCount(countOrSubType);
    item->updatePatterns();
    std::string name = msg.getString();
    const uint32_t weight = msg.getU32();
    const uint32_t buyPrice = priceOf(msg.getU32());
    const uint32_t sellPrice = priceOf(msg.getU32());
    return {item, std::move(name), weight, buyPrice, sellPrice};
}

// A trade offer: the partner's name and the items offered.
std::pair<std::string, std::vector<ItemPtr>> readTradeOffer(const InputMessagePtr& msg)
{
    std::string name = g_game.formatCreatureName(msg->getString());
    const uint8_t count = msg->getU8();
    std::vector<ItemPtr> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items.push_back(gameprotocol::getItem(msg));
    return {std::move(name), std::move(items)};
}

} // namespace

void gameprotocol::parseOpenNpcTrade(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    if (g_game.getFeature(Crv::kFeatureNpcNameOnTrade))
        msg->getString();
    if (clientVersion() > kShopCurrencyAfterVersion) {
        msg->getU16();
        msg->getString();
    }
    const uint16_t count = clientVersion() >= kShopU16CountFromVersion ? msg->getU16() : msg->getU8();
    std::vector<servernews::NpcTradeOffer> entries;
    entries.reserve(reservableEntries(*msg, count));
    for (int i = 0; i < count; ++i)
        entries.push_back(readShopEntry(*msg));
    servernews::processOpenNpcTrade(entries);
}

void gameprotocol::parseNpcChatWindow(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    if (msg->getU8() != 0) {
        g_lua.callGlobalField("g_game", "onNpcChatWindowClose");
        return;
    }
    NpcChatWindowData window;
    const uint8_t npcCount = msg->getU8();
    window.npcIds.reserve(npcCount);
    for (int i = 0; i < npcCount; ++i)
        window.npcIds.push_back(msg->getU32());
    const uint8_t buttonCount = msg->getU8();
    window.buttons.reserve(buttonCount);
    for (int i = 0; i < buttonCount; ++i) {
        NpcButton button;
        button.id = msg->getU8();
        button.text = msg->getString();
        window.buttons.push_back(std::move(button));
    }
    g_lua.callGlobalField("g_game", "onNpcChatWindow", window);
}

void gameprotocol::parseOwnTrade(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const auto [name, items] = readTradeOffer(msg);
    servernews::processOwnTrade(name, items);
}

void gameprotocol::parseCounterTrade(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const auto [name, items] = readTradeOffer(msg);
    servernews::processCounterTrade(name, items);
}

void gameprotocol::parseCloseNpcTrade(ProtocolGame& /*protocol*/, const InputMessagePtr& /*msg*/)
{
    servernews::processCloseNpcTrade();
}

void gameprotocol::parseCloseTrade(ProtocolGame& /*protocol*/, const InputMessagePtr& /*msg*/)
{
    servernews::processCloseTrade();
}
