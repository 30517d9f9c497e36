#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The phase a creature look without an animator shows at a time on the game
// clock: a second split over its phases, each lasting at least a millisecond,
// shortened by the speed factor. No phases or no speed shows phase 0.
inline int creatureClockPhase(int phases, float speed, int64_t millis)
{
    if (phases <= 0 || speed <= 0.0f)
        return 0;
    const auto ticks = std::max<int64_t>(1, std::lround(1000.0f / float(phases) / speed));
    return int((millis % (int64_t(phases) * ticks)) / ticks);
}
