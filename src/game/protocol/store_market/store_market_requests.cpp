// The client's messages of the trading and item-improvement windows: the
// in-game store and its coin transfers, the market, the hunting bonuses, the
// forge, the imbuing window, the daily rewards and the blessings.

#include <map>
#include <string_view>

#include "game/map/position.h"
#include "game/protocol/session/client_message.h"
#include "game/protocol/session/client_opcodes.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game.h"

namespace {

// --- in-game store -----------------------------------------------------------------

// The first byte of client 0xFB: what the store is asked for.
constexpr uint8_t kStoreHome = 0;
constexpr uint8_t kStorePremiumBoost = 1;
constexpr uint8_t kStoreOffers = 2;
constexpr uint8_t kStoreUsefulThings = 3;
constexpr uint8_t kStoreOfferById = 4;
constexpr uint8_t kStoreSearch = 5;
// The premium boost request names its one page.
constexpr uint8_t kStorePremiumBoostPage = 1;

// Above this client version the history request names its page by u32 and
// its size by a byte; up to it, by u16 and u32.
constexpr uint16_t kWideHistoryPageVersion = 1096;

// --- market ------------------------------------------------------------------------

// Up to this client version browsing names the item alone.
constexpr uint16_t kMarketBrowseTypeVersion = 1250;
// The browse type that looks at one item, with its tier when it has one.
constexpr int64_t kMarketBrowseItem = 3;

// --- prey and forge ----------------------------------------------------------------

// The prey actions that carry a value: 2 and 5 as a byte, 4 as a word.
bool preyActionHasByteValue(int64_t action)
{
    return action == 2 || action == 5;
}
constexpr int64_t kPreyWordValueAction = 4;

// The forge actions (fusion and transfer) that carry their choices.
bool forgeActionHasChoices(int64_t action)
{
    return action == 0 || action == 1;
}

// --- imbuing window ----------------------------------------------------------------

// Picking the item to imbue names it; the other actions are the byte alone.
constexpr int64_t kImbuementPickItem = 1;
// From this client version on applying an imbuement carries no flag.
constexpr uint16_t kImbuementFlaglessVersion = 1510;

} // namespace

// --- in-game store -----------------------------------------------------------------

void ProtocolGame::sendOpenStore(int64_t value, std::string_view text)
{
    sendClientMessage(*this, "sendOpenStore", clientopcodes::kOpenStore, [&](ClientMessage& msg) {
        if (g_game.getFeature(Crv::kFeatureStoreOpenService))
            msg.u8(value, "value").string(text, "text");
    });
}

void ProtocolGame::sendRequestStoreHome()
{
    sendClientMessage(*this, "sendRequestStoreHome", clientopcodes::kStoreRequest,
                      [](ClientMessage& msg) { msg.u8(kStoreHome, "request"); });
}

void ProtocolGame::sendRequestStorePremiumBoost()
{
    sendClientMessage(*this, "sendRequestStorePremiumBoost", clientopcodes::kStoreRequest, [](ClientMessage& msg) {
        msg.u8(kStorePremiumBoost, "request").u8(kStorePremiumBoostPage, "page");
    });
}

void ProtocolGame::sendRequestStoreOffers(std::string_view firstText, std::string_view secondText, int64_t first,
                                          int64_t second)
{
    sendClientMessage(*this, "sendRequestStoreOffers", clientopcodes::kStoreRequest, [&](ClientMessage& msg) {
        msg.u8(kStoreOffers, "request")
            .string(firstText, "first text")
            .string(secondText, "second text")
            .u8(first, "first")
            .u8(second, "second");
    });
}

void ProtocolGame::sendRequestUsefulThings(int64_t value)
{
    sendClientMessage(*this, "sendRequestUsefulThings", clientopcodes::kStoreRequest,
                      [&](ClientMessage& msg) { msg.u8(kStoreUsefulThings, "request").u8(value, "value"); });
}

void ProtocolGame::sendRequestStoreOfferById(int64_t offerId, int64_t first, int64_t second)
{
    sendClientMessage(*this, "sendRequestStoreOfferById", clientopcodes::kStoreRequest, [&](ClientMessage& msg) {
        msg.u8(kStoreOfferById, "request").u32(offerId, "offer id").u8(first, "first").u8(second, "second");
    });
}

void ProtocolGame::sendRequestStoreSearch(std::string_view text, int64_t first, int64_t second)
{
    sendClientMessage(*this, "sendRequestStoreSearch", clientopcodes::kStoreRequest, [&](ClientMessage& msg) {
        msg.u8(kStoreSearch, "request").string(text, "search text").u8(first, "first").u8(second, "second");
    });
}

void ProtocolGame::sendBuyStoreOffer(int64_t offerId, int64_t type, std::string_view text, int64_t value,
                                     std::string_view secondText)
{
    sendClientMessage(*this, "sendBuyStoreOffer", clientopcodes::kBuyStoreOffer, [&](ClientMessage& msg) {
        msg.u32(offerId, "offer id").u8(type, "type");
        // What a purchase of each type carries after the type byte.
        switch (type) {
            case 1:
            case 2:
            case 4:
                msg.string(text, "text");
                break;
            case 3:
                msg.string(text, "text").u8(value, "value");
                break;
            case 5:
                msg.string(text, "text").u8(value, "value").string(secondText, "second text");
                break;
            default:
                break;
        }
    });
}

void ProtocolGame::sendOpenTransactionHistory(int64_t value)
{
    sendU8Message(*this, "sendOpenTransactionHistory", clientopcodes::kOpenTransactionHistory, value, "value");
}

void ProtocolGame::sendRequestTransactionHistory(int64_t first, int64_t second)
{
    sendClientMessage(*this, "sendRequestTransactionHistory", clientopcodes::kRequestTransactionHistory,
                      [&](ClientMessage& msg) {
                          if (g_game.getClientVersion() > kWideHistoryPageVersion)
                              msg.u32(first, "first").u8(second, "second");
                          else
                              msg.u16(first, "first").u32(second, "second");
                      });
}

void ProtocolGame::sendTransferCoins(std::string_view recipient, int64_t amount)
{
    sendClientMessage(*this, "sendTransferCoins", clientopcodes::kTransferCoins,
                      [&](ClientMessage& msg) { msg.string(recipient, "recipient").u32(amount, "amount"); });
}

// --- market ------------------------------------------------------------------------

void ProtocolGame::sendMarketLeave()
{
    sendOpcodeMessage(*this, "sendMarketLeave", clientopcodes::kMarketLeave);
}

void ProtocolGame::sendMarketBrowse(int64_t browseType, int64_t itemId, int64_t tier)
{
    sendClientMessage(*this, "sendMarketBrowse", clientopcodes::kMarketBrowse, [&](ClientMessage& msg) {
        if (g_game.getClientVersion() <= kMarketBrowseTypeVersion) {
            msg.u16(itemId, "item id");
            return;
        }
        msg.u8(browseType, "browse type");
        if (itemId == 0)
            return;
        msg.u16(itemId, "item id");
        // A classified item carries its tier; the id has passed its u16 field.
        if (browseType == kMarketBrowseItem && worldreading::isClassifiedItem(uint16_t(itemId)))
            msg.u8(tier, "tier");
    });
}

void ProtocolGame::sendMarketCreateOffer(int64_t type, int64_t itemId, int64_t tier, int64_t amount, uint64_t price,
                                         int64_t last)
{
    sendClientMessage(*this, "sendMarketCreateOffer", clientopcodes::kMarketCreateOffer, [&](ClientMessage& msg) {
        msg.u8(type, "type").u16(itemId, "item id");
        if (worldreading::isClassifiedItem(uint16_t(itemId)))
            msg.u8(tier, "tier");
        msg.u16(amount, "amount").u64(price).u8(last, "last");
    });
}

void ProtocolGame::sendMarketCancelOffer(int64_t timestamp, int64_t counter)
{
    sendClientMessage(*this, "sendMarketCancelOffer", clientopcodes::kMarketCancelOffer,
                      [&](ClientMessage& msg) { msg.u32(timestamp, "timestamp").u16(counter, "counter"); });
}

void ProtocolGame::sendMarketAcceptOffer(int64_t timestamp, int64_t counter, int64_t amount)
{
    sendClientMessage(*this, "sendMarketAcceptOffer", clientopcodes::kMarketAcceptOffer, [&](ClientMessage& msg) {
        msg.u32(timestamp, "timestamp").u16(counter, "counter").u16(amount, "amount");
    });
}

// --- prey and forge ----------------------------------------------------------------

void ProtocolGame::sendPreyRequest()
{
    sendOpcodeMessage(*this, "sendPreyRequest", clientopcodes::kPreyRequest);
}

void ProtocolGame::sendPreyAction(int64_t slot, int64_t action, int64_t value)
{
    sendClientMessage(*this, "sendPreyAction", clientopcodes::kPreyAction, [&](ClientMessage& msg) {
        msg.u8(slot, "slot").u8(action, "action");
        if (preyActionHasByteValue(action))
            msg.u8(value, "value");
        else if (action == kPreyWordValueAction)
            msg.u16(value, "value");
    });
}

void ProtocolGame::sendOpenPortableForge()
{
    sendOpcodeMessage(*this, "sendOpenPortableForge", clientopcodes::kOpenPortableForge);
}

void ProtocolGame::sendForgeRequest(int64_t action, bool flag, int64_t firstNumber, int64_t value, int64_t secondNumber,
                                    bool secondFlag, bool thirdFlag)
{
    sendClientMessage(*this, "sendForgeRequest", clientopcodes::kForgeRequest, [&](ClientMessage& msg) {
        msg.u8(action, "action");
        if (!forgeActionHasChoices(action))
            return;
        msg.boolean(flag)
            .u16(firstNumber, "first number")
            .u8(value, "value")
            .u16(secondNumber, "second number")
            .boolean(secondFlag)
            .boolean(thirdFlag);
    });
}

void ProtocolGame::sendForgeBrowseHistoryRequest(int64_t page)
{
    sendU8Message(*this, "sendForgeBrowseHistoryRequest", clientopcodes::kForgeBrowseHistory, page, "page");
}

// --- imbuing window ----------------------------------------------------------------

void ProtocolGame::sendImbuementWindowAction(int64_t action, int64_t itemId, const Position& position, int64_t stackPos)
{
    sendClientMessage(*this, "sendImbuementWindowAction", clientopcodes::kImbuementWindowAction,
                      [&](ClientMessage& msg) {
                          msg.u8(action, "action");
                          if (action == kImbuementPickItem)
                              msg.position(position, "position").u16(itemId, "item id").u8(stackPos, "stack position");
                      });
}

void ProtocolGame::sendApplyImbuement(int64_t slot, int64_t imbuementId, bool flag)
{
    sendClientMessage(*this, "sendApplyImbuement", clientopcodes::kApplyImbuement, [&](ClientMessage& msg) {
        msg.u8(slot, "slot").u32(imbuementId, "imbuement id");
        if (g_game.getClientVersion() < kImbuementFlaglessVersion)
            msg.boolean(flag);
    });
}

void ProtocolGame::sendClearImbuement(int64_t slot)
{
    sendU8Message(*this, "sendClearImbuement", clientopcodes::kClearImbuement, slot, "slot");
}

void ProtocolGame::sendCloseImbuingWindow()
{
    sendOpcodeMessage(*this, "sendCloseImbuingWindow", clientopcodes::kCloseImbuingWindow);
}

void ProtocolGame::sendImbuementDurations(bool on)
{
    sendClientMessage(*this, "sendImbuementDurations", clientopcodes::kImbuementDurations,
                      [&](ClientMessage& msg) { msg.boolean(on); });
}

// --- daily rewards and blessings ---------------------------------------------------

void ProtocolGame::sendOpenRewardWall()
{
    sendOpcodeMessage(*this, "sendOpenRewardWall", clientopcodes::kOpenRewardWall);
}

void ProtocolGame::sendOpenRewardHistory()
{
    sendOpcodeMessage(*this, "sendOpenRewardHistory", clientopcodes::kOpenRewardHistory);
}

void ProtocolGame::sendGetRewardDaily(int64_t first, const std::map<int64_t, int64_t>& entries)
{
    sendClientMessage(*this, "sendGetRewardDaily", clientopcodes::kGetRewardDaily, [&](ClientMessage& msg) {
        msg.u8(first, "first").count8(entries.size(), "entries");
        for (const auto& [key, value] : entries)
            msg.u16(key, "entry key").u8(value, "entry value");
    });
}

void ProtocolGame::sendRequestBless()
{
    sendOpcodeMessage(*this, "sendRequestBless", clientopcodes::kRequestBless);
}
