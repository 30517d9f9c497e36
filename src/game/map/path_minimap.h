#pragma once

// What the path searches read of the minimap for squares beyond the aware
// area: its three bytes of a square.

#include <cstdint>

#include "game/map/position.h"

struct PathMinimapSquare
{
    // Minimap flag bits.
    static constexpr uint8_t kSeen = 1;
    static constexpr uint8_t kNotPathable = 2;
    static constexpr uint8_t kNotWalkable = 4;

    uint8_t flags = 0;
    uint8_t color = 255;
    uint8_t speed = 10;
};

namespace pathminimap {

// The square as the logic thread reads it.
inline PathMinimapSquare read(const Position& /*position*/)
{
    return {};
}
// The same through the minimap's locked lookup, for a pool worker.
inline PathMinimapSquare threadRead(const Position& /*position*/)
{
    return {};
}

} // namespace pathminimap
