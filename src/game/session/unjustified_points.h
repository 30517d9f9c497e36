/*
 * Holds seven byte-sized counters that start at zero; two values are equal only when all seven
 * match.
 */
#pragma once

#include <cstdint>

// The unjustified-kill counters, in the server's order.
struct UnjustifiedPoints
{
    uint8_t killsDay = 0;
    uint8_t killsDayRemaining = 0;
    uint8_t killsWeek = 0;
    uint8_t killsWeekRemaining = 0;
    uint8_t killsMonth = 0;
    uint8_t killsMonthRemaining = 0;
    uint8_t skullTime = 0;

    bool operator==(const UnjustifiedPoints&) const = default;
};
