#pragma once

// The market's readers that the browse and detail answers share: one offer
// (gameprotocol::readMarketOffer), one list of trading statistics and the
// version where their current layouts start.

#include <cstdint>
#include <string>
#include <vector>

#include "net/input_message.h"

// One offer of a market browse answer, as the server sent it; the kind and
// the browse target are the caller's.
struct MarketOffer
{
    uint32_t timestamp = 0;
    uint16_t counter = 0;
    uint8_t offerKind = 0;
    uint16_t itemId = 0;
    uint16_t amount = 0;
    uint64_t price = 0;
    std::string playerName;
    uint8_t state = 0;
    uint16_t browseTarget = 0;
    uint8_t tier = 0;

    bool operator==(const MarketOffer&) const = default;
};

namespace market {

// The current layouts (tiers of classified items, u64 prices) start after
// this client version.
inline constexpr uint16_t kLastOldLayoutVersion = 1280;

// Whether the session's client version reads the current layouts.
bool isCurrentLayout();

// The browse targets whose offers name their own items: the player's own
// offers and history, which mix many items. The first two carry a state.
inline constexpr uint16_t kOwnOffers = 0xFFFF;
inline constexpr uint16_t kOwnHistory = 0xFFFE;
inline constexpr uint16_t kOwnOffersOld = 1;
inline constexpr uint16_t kOwnHistoryOld = 2;

// How far back a statistics list reaches before the time it is given.
inline constexpr uint32_t kStatisticsSpanSeconds = 86'400;

// One entry: the start of the span, the kind, the count and three price
// figures.
using StatisticsEntry = std::vector<uint64_t>;

// A u8 count of entries, each a u32 count and three price figures (u64 when
// `wide`, else u32). Each entry starts with `time` less the span, or 0 for a
// time earlier than the span, and the `kind`.
std::vector<StatisticsEntry> readMarketStatsList(const InputMessagePtr& msg, uint8_t kind, uint32_t time, bool wide);

} // namespace market
