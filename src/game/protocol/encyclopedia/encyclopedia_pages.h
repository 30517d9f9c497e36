#pragma once

// The readers of the character encyclopedia's statistics pages: offence,
// defence and miscellaneous statistics, each read from just after the page's
// head to its end as the session's client version and features lay it out.
// A page cut short throws out of the reader before anything is handed on.

#include <cstdint>

#include "game/session/encyclopedia_records.h"
#include "net/input_message.h"

namespace encyclopedia {

// The page types of the character information message.
namespace page {
inline constexpr uint8_t kBaseInformation = 0;
inline constexpr uint8_t kGeneralStats = 1;
inline constexpr uint8_t kCombatStats = 2;
inline constexpr uint8_t kRecentDeaths = 3;
inline constexpr uint8_t kRecentPvpKills = 4;
inline constexpr uint8_t kItemSummary = 6;
inline constexpr uint8_t kAppearances = 7;
inline constexpr uint8_t kStoreSummary = 8;
inline constexpr uint8_t kInspection = 9;
inline constexpr uint8_t kBadges = 10;
inline constexpr uint8_t kTitles = 11;
inline constexpr uint8_t kOffenceStats = 13;
inline constexpr uint8_t kDefenceStats = 14;
inline constexpr uint8_t kMiscStats = 15;
inline constexpr uint8_t kLast = kMiscStats;
} // namespace page

EncyclopediaCharacterOffenceStats readOffenceStats(InputMessage& msg);
EncyclopediaCharacterDefenceStats readDefenceStats(InputMessage& msg);
EncyclopediaCharacterMiscStats readMiscStats(InputMessage& msg);

} // namespace encyclopedia
