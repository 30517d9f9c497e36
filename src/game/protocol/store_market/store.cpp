// The store's smaller messages: the balances of the player's coins and other
// resources, the coin balance the store shows, store errors, the result of a
// purchase, the transaction history, an offer's description and the store
// button's indicators (read and dropped). Balances go into the local player,
// which raises its own change event; the rest reaches the scripts as events
// of g_game.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/store_market/store_market_messages.h"
#include "game/session/game_features.h"
#include "game/world/local_player.h"
#include "script/lua_interface.h"

namespace {

// The resource types of the coins the store counts.
constexpr Crv::ResourceTypes_t kCoins = 90;
constexpr Crv::ResourceTypes_t kTransferableCoins = 91;
constexpr Crv::ResourceTypes_t kReservedAuctionCoins = 92;
constexpr Crv::ResourceTypes_t kTournamentCoins = 93;

// The resource types whose balance is a u32; every other type's is a u64.
constexpr std::array<Crv::ResourceTypes_t, 6> kNarrowResources = {30, 31, 32, 33, 86, 87};

// The coin balances name the reserved coins after this version.
constexpr uint16_t kLastVersionWithTwoCoinBalances = 1280;
// The store's balance, purchase and history messages take their current
// layouts after this version.
constexpr uint16_t kLastOldStoreVersion = 1290;
// The history pages are numbered after this version.
constexpr uint16_t kLastVersionWithUnnumberedHistory = 1096;
// Entries of older histories name no coin: they are in coins of this type.
constexpr uint8_t kOldHistoryCoinType = 1;

bool carriesTournamentCoins()
{
    return gameFeatures().getFeature(Crv::kFeatureTournamentLogin);
}

// One entry of the transaction history: time, mode, amount (signed), coin
// type and description.
using HistoryEntry = std::tuple<uint32_t, uint8_t, int32_t, uint8_t, std::string>;

} // namespace

void gameprotocol::parseResourceBalance(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const Crv::ResourceTypes_t type = msg->getU8();
    const bool narrow = std::ranges::find(kNarrowResources, type) != kNarrowResources.end();
    const uint64_t amount = narrow ? msg->getU32() : msg->getU64();
    if (const LocalPlayerPtr& player = protocol.getLocalPlayer())
        player->setResourceBalance(type, amount);
}

void gameprotocol::parseCoinBalance(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    if (msg->getU8() == 0)
        return;
    // Each balance is a whole value of its own coin type and is stored as
    // soon as it is read: a message cut short keeps the balances read before
    // the cut.
    const auto readBalance = [&protocol, &msg](Crv::ResourceTypes_t type) {
        const uint32_t amount = msg->getU32();
        if (const LocalPlayerPtr& player = protocol.getLocalPlayer())
            player->setResourceBalance(type, amount);
    };
    readBalance(kCoins);
    readBalance(kTransferableCoins);
    if (gameFeatures().getClientVersion() > kLastVersionWithTwoCoinBalances) {
        readBalance(kReservedAuctionCoins);
        if (carriesTournamentCoins())
            readBalance(kTournamentCoins);
    }
}

void gameprotocol::parseCoinBalanceUpdating(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t flag = msg->getU8();
    if (gameFeatures().getClientVersion() <= kLastOldStoreVersion || flag == 0)
        return;
    msg->getU8();
    msg->getU8();
    const uint32_t coins = msg->getU32();
    const uint32_t transferableCoins = msg->getU32();
    msg->getU32(); // reserved auction coins
    if (carriesTournamentCoins())
        msg->getU32();
    g_lua.callGlobalField("g_game", "onParseStoreGetCoin", coins, transferableCoins);
}

void gameprotocol::parseStoreError(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t errorType = msg->getU8();
    const std::string message = msg->getString();
    g_lua.callGlobalField("g_game", "onParseStoreError", message, errorType);
}

void gameprotocol::parseCompleteStorePurchase(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    msg->getU8();
    const std::string message = msg->getString();
    if (gameFeatures().getClientVersion() <= kLastOldStoreVersion) {
        const uint32_t coins = msg->getU32();
        const uint32_t transferableCoins = msg->getU32();
        g_lua.callGlobalField("g_game", "onParseStoreGetCoin", coins, transferableCoins);
    }
    g_lua.callGlobalField("g_game", "onParseStoreGetPurchaseStatus", message);
}

void gameprotocol::parseStoreTransactionHistory(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint16_t version = gameFeatures().getClientVersion();
    uint32_t currentPage = 0;
    uint32_t pageCount = 0;
    if (version > kLastVersionWithUnnumberedHistory) {
        currentPage = msg->getU32();
        pageCount = msg->getU32();
    } else {
        msg->getU16();
        msg->getU8();
    }
    std::vector<HistoryEntry> entries(msg->getU8());
    for (auto& entry : entries) {
        if (version > kLastOldStoreVersion) {
            msg->getU32();
            const uint32_t time = msg->getU32();
            const uint8_t mode = msg->getU8();
            const auto amount = static_cast<int32_t>(msg->getU32());
            const uint8_t coinType = msg->getU8();
            std::string description = msg->getString();
            msg->getU8();
            entry = {time, mode, amount, coinType, std::move(description)};
        } else {
            const uint32_t time = msg->getU32();
            const uint8_t mode = msg->getU8();
            const auto amount = static_cast<int32_t>(msg->getU32());
            entry = {time, mode, amount, kOldHistoryCoinType, msg->getString()};
        }
    }
    g_lua.callGlobalField("g_game", "onParseStoreGetHistory", currentPage, pageCount, entries);
}

void gameprotocol::parseStoreButtonIndicators(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    msg->getU8();
    msg->getU8();
}

void gameprotocol::parseShowDescription(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t offerId = msg->getU32();
    const std::string description = msg->getString();
    g_lua.callGlobalField("g_game", "onParseStoreOfferDescriptions", offerId, description);
}
