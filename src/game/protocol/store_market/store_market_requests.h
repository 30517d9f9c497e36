#pragma once

// The client's messages of the trading windows: the in-game store and its
// coin transfers, and the market. Each is a free function over the
// session's protocol.
//
// Every builder writes one whole message or nothing: a value that does not
// fit its field (the integers are taken wide for that reason) or a list
// longer than its count holds is refused with an error naming the builder
// and the field (a script error when a script's call led here), and so is
// one that leaves no room for its frame's padding; a message that outgrows
// its buffer while written is dropped with a debug line.
//
// Numbered kinds (the purchase type) are taken as their numbers.

#include <cstdint>
#include <string_view>

class ProtocolGame;

namespace gameprotocol {

// --- in-game store -----------------------------------------------------------------
// Opening the store sends nothing after the opcode without game feature 75.

void sendOpenStore(ProtocolGame& protocol, int64_t value, std::string_view text);
void sendRequestStoreHome(ProtocolGame& protocol);
void sendRequestStorePremiumBoost(ProtocolGame& protocol);
void sendRequestStoreOffers(ProtocolGame& protocol, std::string_view firstText, std::string_view secondText,
                            int64_t first, int64_t second);
void sendRequestUsefulThings(ProtocolGame& protocol, int64_t value);
void sendRequestStoreOfferById(ProtocolGame& protocol, int64_t offerId, int64_t first, int64_t second);
void sendRequestStoreSearch(ProtocolGame& protocol, std::string_view text, int64_t first, int64_t second);
// The type decides which of the texts and the value follow it.
void sendBuyStoreOffer(ProtocolGame& protocol, int64_t offerId, int64_t type, std::string_view text, int64_t value,
                       std::string_view secondText);
void sendOpenTransactionHistory(ProtocolGame& protocol, int64_t value);
// Above client version 1096 u32 first and u8 second, else u16 first and
// u32 second.
void sendRequestTransactionHistory(ProtocolGame& protocol, int64_t first, int64_t second);
// The amount is the u32 the message carries.
void sendTransferCoins(ProtocolGame& protocol, std::string_view recipient, int64_t amount);

// --- market ------------------------------------------------------------------------

void sendMarketLeave(ProtocolGame& protocol);
// Up to client version 1250 the item id alone; the tier only for a
// classified item browsed with type 3.
void sendMarketBrowse(ProtocolGame& protocol, int64_t browseType, int64_t itemId, int64_t tier);
// The tier only for a classified item.
void sendMarketCreateOffer(ProtocolGame& protocol, int64_t type, int64_t itemId, int64_t tier, int64_t amount,
                           uint64_t price, int64_t last);
void sendMarketCancelOffer(ProtocolGame& protocol, int64_t timestamp, int64_t counter);
void sendMarketAcceptOffer(ProtocolGame& protocol, int64_t timestamp, int64_t counter, int64_t amount);

} // namespace gameprotocol
