// The client's messages of the trading windows: the in-game store and its
// coin transfers, and the market.

#include <string_view>

#include "game/protocol/session/client_message.h"
#include "game/protocol/session/client_opcodes.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/store_market/store_market_requests.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"

namespace {

// --- in-game store -----------------------------------------------------------------

// The first byte of client 0xFB: what the store is asked for.
constexpr uint8_t kStoreHome = 0;
// These numbers go out as the first field after the opcode, and each one settles which fields
// follow, so a number and the builder that writes it have to change together.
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

} // namespace

// --- in-game store -----------------------------------------------------------------

void gameprotocol::sendOpenStore(ProtocolGame& protocol, int64_t value, std::string_view text)
{
    // Without the feature neither argument reaches the writer, so a value too large for its byte
    // passes unnoticed there; with it, 256 is refused and nothing is sent.
    sendClientMessage(protocol, "sendOpenStore", clientopcodes::kOpenStore, [&](ClientMessage& msg) {
        if (gameFeatures().getFeature(Crv::kFeatureStoreOpenService))
            msg.u8(value, "value").string(text, "text");
    });
}

// The request byte is the whole body: the home page needs no argument.
void gameprotocol::sendRequestStoreHome(ProtocolGame& protocol)
{
    sendClientMessage(protocol, "sendRequestStoreHome", clientopcodes::kStoreRequest,
                      [](ClientMessage& msg) { msg.u8(kStoreHome, "request"); });
}

// Both bytes are constants, so no argument can make this request fail its range check.
void gameprotocol::sendRequestStorePremiumBoost(ProtocolGame& protocol)
{
    sendClientMessage(protocol, "sendRequestStorePremiumBoost", clientopcodes::kStoreRequest, [](ClientMessage& msg) {
        msg.u8(kStorePremiumBoost, "request").u8(kStorePremiumBoostPage, "page");
    });
}

// Both texts precede the two bytes, and the order of the chained calls is the order on the wire.
// Each of the two numbers has to fit 0 to 255.
void gameprotocol::sendRequestStoreOffers(ProtocolGame& protocol, std::string_view firstText,
                                          std::string_view secondText, int64_t first, int64_t second)
{
    sendClientMessage(protocol, "sendRequestStoreOffers", clientopcodes::kStoreRequest, [&](ClientMessage& msg) {
        msg.u8(kStoreOffers, "request")
            .string(firstText, "first text")
            .string(secondText, "second text")
            .u8(first, "first")
            .u8(second, "second");
    });
}

void gameprotocol::sendRequestUsefulThings(ProtocolGame& protocol, int64_t value)
{
    sendClientMessage(protocol, "sendRequestUsefulThings", clientopcodes::kStoreRequest,
                      [&](ClientMessage& msg) { msg.u8(kStoreUsefulThings, "request").u8(value, "value"); });
}

// The id takes four bytes, the two numbers one byte each; the same pair of bytes also closes the
// offers and search requests.
void gameprotocol::sendRequestStoreOfferById(ProtocolGame& protocol, int64_t offerId, int64_t first, int64_t second)
{
    sendClientMessage(protocol, "sendRequestStoreOfferById", clientopcodes::kStoreRequest, [&](ClientMessage& msg) {
        msg.u8(kStoreOfferById, "request").u32(offerId, "offer id").u8(first, "first").u8(second, "second");
    });
}

// Built like the request by offer id, with a text in the place of the u32.
void gameprotocol::sendRequestStoreSearch(ProtocolGame& protocol, std::string_view text, int64_t first, int64_t second)
{
    sendClientMessage(protocol, "sendRequestStoreSearch", clientopcodes::kStoreRequest, [&](ClientMessage& msg) {
        msg.u8(kStoreSearch, "request").string(text, "search text").u8(first, "first").u8(second, "second");
    });
}

void gameprotocol::sendBuyStoreOffer(ProtocolGame& protocol, int64_t offerId, int64_t type, std::string_view text,
                                     int64_t value, std::string_view secondText)
{
    sendClientMessage(protocol, "sendBuyStoreOffer", clientopcodes::kBuyStoreOffer, [&](ClientMessage& msg) {
        msg.u32(offerId, "offer id").u8(type, "type");
        // What a purchase of each type carries after the type byte.
        switch (type) {
            // These types leave out the value and the second text, so what the caller passes for
            // them is neither sent nor checked: type 1 with value 300 still goes out.
            case 1:
            case 2:
            case 4:
                msg.string(text, "text");
                break;
            case 3:
                msg.string(text, "text").u8(value, "value");
                break;
            // The one type that uses every argument; the value byte stands between the two texts.
            case 5:
                msg.string(text, "text").u8(value, "value").string(secondText, "second text");
                break;
            // Any other number, such as 0 or 6, ends the message after the type byte. The switch
            // sees the full 64-bit type, so 259 lands here and not in case 3, and its u8 field has
            // already refused it.
            default:
                break;
        }
    });
}

void gameprotocol::sendOpenTransactionHistory(ProtocolGame& protocol, int64_t value)
{
    sendU8Message(protocol, "sendOpenTransactionHistory", clientopcodes::kOpenTransactionHistory, value, "value");
}

void gameprotocol::sendRequestTransactionHistory(ProtocolGame& protocol, int64_t first, int64_t second)
{
    sendClientMessage(protocol, "sendRequestTransactionHistory", clientopcodes::kRequestTransactionHistory,
                      [&](ClientMessage& msg) {
                          // Both fields change width, so the accepted ranges change too: a first
                          // of 70000 fits at version 1097 but is refused at 1096, while a second
                          // of 300 fits at 1096 but is refused at 1097.
                          if (gameFeatures().getClientVersion() > kWideHistoryPageVersion)
                              msg.u32(first, "first").u8(second, "second");
                          else
                              msg.u16(first, "first").u32(second, "second");
                      });
}

void gameprotocol::sendTransferCoins(ProtocolGame& protocol, std::string_view recipient, int64_t amount)
{
    sendClientMessage(protocol, "sendTransferCoins", clientopcodes::kTransferCoins,
                      [&](ClientMessage& msg) { msg.string(recipient, "recipient").u32(amount, "amount"); });
}

// --- market ------------------------------------------------------------------------

void gameprotocol::sendMarketLeave(ProtocolGame& protocol)
{
    sendOpcodeMessage(protocol, "sendMarketLeave", clientopcodes::kMarketLeave);
}

void gameprotocol::sendMarketBrowse(ProtocolGame& protocol, int64_t browseType, int64_t itemId, int64_t tier)
{
    sendClientMessage(protocol, "sendMarketBrowse", clientopcodes::kMarketBrowse, [&](ClientMessage& msg) {
        // Version 1250 still takes this branch. The browse type and tier are ignored, and item id
        // 0 is written like any other, since the early exit for 0 comes later.
        if (gameFeatures().getClientVersion() <= kMarketBrowseTypeVersion) {
            msg.u16(itemId, "item id");
            return;
        }
        msg.u8(browseType, "browse type");
        // Without an item the browse type stands alone: type 1 with item 0 gives the single byte
        // 1. The return leaves just the lambda, so the byte already written still goes out.
        if (itemId == 0)
            return;
        // The id is written for every browse type when it is not 0; the tier depends on type 3 as
        // well.
        msg.u16(itemId, "item id");
        // A classified item carries its tier; the id has passed its u16 field.
        if (browseType == kMarketBrowseItem && worldreading::isClassifiedItem(uint16_t(itemId)))
            msg.u8(tier, "tier");
    });
}

// Unlike browsing, the layout is the same for every client version, and an item id of 0 is written
// too.
void gameprotocol::sendMarketCreateOffer(ProtocolGame& protocol, int64_t type, int64_t itemId, int64_t tier,
                                         int64_t amount, uint64_t price, int64_t last)
{
    sendClientMessage(protocol, "sendMarketCreateOffer", clientopcodes::kMarketCreateOffer, [&](ClientMessage& msg) {
        msg.u8(type, "type").u16(itemId, "item id");
        // The test has to follow the u16 write: the cast alone would turn 65537 into item 1, but
        // that field refuses such an id. For an unclassified item the tier is dropped unchecked.
        if (worldreading::isClassifiedItem(uint16_t(itemId)))
            msg.u8(tier, "tier");
        // The price is already a uint64_t and fits its field whatever it holds, so it needs no
        // field name for an error.
        msg.u16(amount, "amount").u64(price).u8(last, "last");
    });
}

// Timestamp and counter have the widths they have in MarketOffer, so the pair a browse answer
// hands to the scripts fits here unchanged.
void gameprotocol::sendMarketCancelOffer(ProtocolGame& protocol, int64_t timestamp, int64_t counter)
{
    sendClientMessage(protocol, "sendMarketCancelOffer", clientopcodes::kMarketCancelOffer,
                      [&](ClientMessage& msg) { msg.u32(timestamp, "timestamp").u16(counter, "counter"); });
}

// The offer is named by the same pair as in a cancel, followed by how much of it to take, at most
// 65535.
void gameprotocol::sendMarketAcceptOffer(ProtocolGame& protocol, int64_t timestamp, int64_t counter, int64_t amount)
{
    sendClientMessage(protocol, "sendMarketAcceptOffer", clientopcodes::kMarketAcceptOffer, [&](ClientMessage& msg) {
        msg.u32(timestamp, "timestamp").u16(counter, "counter").u16(amount, "amount");
    });
}
