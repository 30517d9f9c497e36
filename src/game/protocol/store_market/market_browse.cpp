// The market's browse answer (the open offers of an item, or the player's own
// offers or history) and its item detail (attribute texts and trading
// statistics). Both go to the scripts as events of g_game; the client keeps
// no market state.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/stdext/time.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/store_market/market.h"
#include "game/protocol/store_market/store_market_features.h"
#include "game/protocol/store_market/store_market_messages.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "script/lua_interface.h"

namespace {

// The current browse answer's first byte names one item with this kind; any
// other kind is the browse target itself.
constexpr uint8_t kBrowseOneItem = 3;
// The attribute text that feature 110 adds.
constexpr int kSixteenthAttribute = 16;

// The last attribute index of the item detail, by the first client version
// that carries it.
struct AttributeCount
{
    uint16_t fromVersion;
    int last;
};
constexpr std::array<AttributeCount, 6> kAttributeCounts = {{
    {0, 15},
    {1100, 17},
    {1270, 22},
    {1282, 23},
    {1500, 25},
    {1510, 26},
}};

int lastAttributeIndex(uint16_t version)
{
    int last = kAttributeCounts.front().last;
    for (const auto& count : kAttributeCounts) {
        if (version >= count.fromVersion)
            last = count.last;
    }
    return last;
}

// An offer as the scripts take it: action, amount, counter, item id, price,
// state, timestamp, browse target and tier.
std::vector<uint64_t> offerFigures(const MarketOffer& offer)
{
    return {offer.offerKind, offer.amount,    offer.counter,      offer.itemId, offer.price,
            offer.state,     offer.timestamp, offer.browseTarget, offer.tier};
}

} // namespace

void gameprotocol::parseMarketBrowse(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    uint16_t browseTarget = 0;
    if (market::isCurrentLayout()) {
        const uint8_t kind = msg->getU8();
        if (kind == kBrowseOneItem) {
            browseTarget = msg->getU16();
            if (worldreading::isClassifiedItem(browseTarget))
                msg->getU8(); // the tier browsed; each offer names its own
        } else {
            browseTarget = kind;
        }
    } else {
        browseTarget = msg->getU16();
    }

    // The counts are the server's word only: the offers are read one by one,
    // so a count beyond the message fails at its end, not in an allocation.
    std::vector<std::vector<uint64_t>> offers;
    std::vector<std::string> names;
    for (const uint8_t offerKind : {uint8_t(0), uint8_t(1)}) {
        const uint32_t count = msg->getU32();
        for (uint32_t i = 0; i < count; ++i) {
            MarketOffer offer = readMarketOffer(msg, offerKind, browseTarget);
            offers.push_back(offerFigures(offer));
            names.push_back(std::move(offer.playerName));
        }
    }
    g_lua.callGlobalField("g_game", "onMarketBrowse", offers, names);
}

void gameprotocol::parseMarketDetail(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint16_t version = worldreading::clientVersion();
    const bool current = market::isCurrentLayout();
    const uint16_t itemId = msg->getU16();
    const uint8_t tier = current && worldreading::isClassifiedItem(itemId) ? msg->getU8() : 0;

    std::map<int, std::string> descriptions;
    const bool sixteenth = worldreading::feature(Crv::kFeatureMarketDetailSixteenth);
    const int last = lastAttributeIndex(version);
    for (int index = 1; index <= last; ++index) {
        if (index == kSixteenthAttribute && !sixteenth)
            continue;
        if (msg->peekU16() == 0) {
            msg->getU16();
            continue;
        }
        descriptions[index] = msg->getString();
    }

    const auto reference = static_cast<uint32_t>(stdext::time());
    auto purchases = market::readMarketStatsList(msg, 0, reference, current);
    auto sales = market::readMarketStatsList(msg, 1, reference, current);
    g_lua.callGlobalField("g_game", "onMarketDetail", itemId, descriptions, purchases, sales, tier);
}
