#pragma once

// The server messages of the store and market family as free functions of the
// opcode table: the store's balances, purchases, history and pages of offers,
// and the market's enter, browse and detail answers.

#include <cstdint>

#include "net/input_message.h"

class ProtocolGame;
struct MarketOffer;

namespace gameprotocol {

// The store's balances, errors, purchases, history, offer descriptions and
// button indicators (store.cpp). Balances go into the local player.
void parseResourceBalance(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCoinBalance(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCoinBalanceUpdating(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseStoreError(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseCompleteStorePurchase(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseStoreTransactionHistory(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseStoreButtonIndicators(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseShowDescription(ProtocolGame& protocol, const InputMessagePtr& msg);

// The store's category tree and pages of offers (store_pages.cpp).
void parseStore(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseStoreOffers(ProtocolGame& protocol, const InputMessagePtr& msg);

// The market-enter message in its two layouts and one offer of a browse
// answer (market.cpp).
void parseMarketEnter(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseMarketEnterOld(ProtocolGame& protocol, const InputMessagePtr& msg);
// One offer of a browse answer, of kind 0 (the first list) or 1, for the
// browse target read at the answer's start (an item id, or one of the targets
// of the player's own offers and history, whose offers name their items).
// Raises "onMarketReadOffer".
MarketOffer readMarketOffer(const InputMessagePtr& msg, uint8_t offerKind, uint16_t browseTarget);

// The market's browse answer and item detail (market_browse.cpp).
void parseMarketBrowse(ProtocolGame& protocol, const InputMessagePtr& msg);
void parseMarketDetail(ProtocolGame& protocol, const InputMessagePtr& msg);

} // namespace gameprotocol
