// The market-enter message in its two layouts, and the readers of one market
// offer and one list of trading statistics. Everything read goes to the
// scripts as events of g_game; the client keeps no market state.

#include "game/protocol/store_market/market.h"

#include <algorithm>
#include <vector>

#include "game/assets/thing_type_manager.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/store_market/store_market_messages.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "game/world/local_player.h"
#include "script/lua_interface.h"

namespace {

// The old market-enter carries a u64 balance from this version on ...
constexpr uint16_t kFirstVersionWithWideBalance = 981;
// ... and its own vocation byte up to this one.
constexpr uint16_t kLastVersionWithVocation = 949;
// What the current market-enter passes for the balance and vocation it
// does not carry.
constexpr int32_t kNotCarried = -1;

bool namesItsItem(uint16_t browseTarget)
{
    return browseTarget == market::kOwnOffers || browseTarget == market::kOwnOffersOld ||
           browseTarget == market::kOwnHistory || browseTarget == market::kOwnHistoryOld;
}

} // namespace

void gameprotocol::parseMarketEnter(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t activeOffers = msg->getU8();
    std::vector<std::vector<uint16_t>> items(msg->getU16());
    for (auto& item : items) {
        const uint16_t itemId = msg->getU16();
        const uint8_t tier = market::isCurrentLayout() && worldreading::isClassifiedItem(itemId) ? msg->getU8() : 0;
        const uint16_t count = msg->getU16();
        item = {itemId, tier, count};
    }
    g_lua.callGlobalField("g_game", "onMarketEnter", items, activeOffers, kNotCarried, kNotCarried);
}

void gameprotocol::parseMarketEnterOld(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const uint16_t version = gameFeatures().getClientVersion();
    const uint64_t balance = version >= kFirstVersionWithWideBalance ? msg->getU64() : msg->getU32();
    uint8_t vocation = 0;
    if (version <= kLastVersionWithVocation)
        vocation = msg->getU8();
    else if (const LocalPlayerPtr& player = protocol.getLocalPlayer())
        vocation = player->getVocation();
    const uint8_t activeOffers = msg->getU8();
    std::vector<std::vector<uint16_t>> items(msg->getU16());
    for (auto& item : items) {
        const uint16_t itemId = msg->getU16();
        const uint16_t count = msg->getU16();
        item = {itemId, count};
    }
    g_lua.callGlobalField("g_game", "onMarketEnter", items, activeOffers, balance, vocation);
}

MarketOffer gameprotocol::readMarketOffer(const InputMessagePtr& msg, uint8_t offerKind, uint16_t browseTarget)
{
    MarketOffer offer;
    offer.offerKind = offerKind;
    offer.browseTarget = browseTarget;
    offer.timestamp = msg->getU32();
    offer.counter = msg->getU16();
    const bool current = market::isCurrentLayout();
    if (namesItsItem(browseTarget)) {
        offer.itemId = msg->getU16();
        if (current && worldreading::isClassifiedItem(offer.itemId))
            offer.tier = msg->getU8();
    } else {
        offer.itemId = browseTarget;
    }
    offer.amount = msg->getU16();
    offer.price = current ? msg->getU64() : msg->getU32();

    if (browseTarget == market::kOwnOffers || browseTarget == market::kOwnOffersOld)
        offer.state = msg->getU8();
    else if (!namesItsItem(browseTarget))
        offer.playerName = msg->getString();

    g_lua.callGlobalField("g_game", "onMarketReadOffer", offer.offerKind, offer.amount, offer.counter, offer.itemId,
                          offer.playerName, offer.price, offer.state, offer.timestamp, offer.browseTarget, offer.tier);
    return offer;
}

namespace market {

bool isCurrentLayout()
{
    return gameFeatures().getClientVersion() > kLastOldLayoutVersion;
}

// A time earlier than the span starts the span at 0: wrapping it round would
// date the statistics some 136 years ahead.
std::vector<StatisticsEntry> readMarketStatsList(const InputMessagePtr& msg, uint8_t kind, uint32_t time, bool wide)
{
    const uint8_t count = msg->getU8();
    std::vector<StatisticsEntry> list;
    if (count == 0)
        return list;
    const uint64_t start = time > kStatisticsSpanSeconds ? time - kStatisticsSpanSeconds : 0;
    list.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        const uint32_t transactions = msg->getU32();
        StatisticsEntry entry{start, kind, transactions};
        for (int figure = 0; figure < 3; ++figure)
            entry.push_back(wide ? msg->getU64() : msg->getU32());
        list.push_back(std::move(entry));
    }
    return list;
}

} // namespace market
