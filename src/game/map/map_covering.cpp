// The map's covering and sight questions about a square.

#include <algorithm>
#include <cstdlib>

#include "game/map/map.h"
#include "game/map/tile.h"

namespace {

int32_t sign(int32_t value)
{
    return (value > 0) - (value < 0);
}

// Whether the walk up the view diagonal may look at floor p.z.
bool stepUp(Position& position, uint8_t firstFloor)
{
    return position.coveredUp() && position.z >= firstFloor;
}

} // namespace

bool Map::isSightClear(const Position& from, const Position& to)
{
    // Scripts may ask about any position: off the map nothing is in sight.
    if (!from.isMapPosition() || !to.isMapPosition())
        return false;
    if (from.x == to.x && from.y == to.y && from.z == to.z)
        return true;
    // The line is walked on the higher floor, from the higher end.
    const bool fromIsHigher = from.z <= to.z;
    const Position& start = fromIsHigher ? from : to;
    const Position& end = fromIsHigher ? to : from;
    const uint8_t upper = std::min(from.z, to.z);
    const uint8_t lower = std::max(from.z, to.z);
    if (!isLineClear(start, end, upper))
        return false;
    // Anything on the floors between, straight above the far end, blocks.
    for (uint8_t z = upper; z < lower; ++z) {
        const TilePtr& tile = getTile(Position(end.x, end.y, z));
        if (tile && tile->getThingCount() > 0)
            return false;
    }
    return true;
}

bool Map::isLineClear(const Position& start, const Position& end, uint8_t z)
{
    // The walk takes one step per square: only map positions bound it.
    if (!start.isMapPosition() || !end.isMapPosition())
        return false;
    const int32_t stepX = sign(end.x - start.x);
    const int32_t stepY = sign(end.y - start.y);
    // How far a square lies from the straight line between the ends (in 64
    // bits: the products of two map spans do not fit 32).
    const auto distance = [&](int64_t px, int64_t py) {
        return std::abs(int64_t(end.y - start.y) * (px - end.x) + int64_t(start.x - end.x) * (py - end.y));
    };
    int32_t x = start.x;
    int32_t y = start.y;
    while (x != end.x || y != end.y) {
        if (y == end.y) {
            x += stepX;
        } else if (x == end.x) {
            y += stepY;
        } else {
            const int64_t horizontal = distance(x + stepX, y);
            const int64_t vertical = distance(x, y + stepY);
            const int64_t diagonal = distance(x + stepX, y + stepY);
            if (horizontal <= vertical && horizontal <= diagonal) {
                x += stepX;
            } else if (y + stepY == end.y || diagonal < vertical) {
                x += stepX;
                y += stepY;
            } else {
                y += stepY;
            }
        }
        const TilePtr& tile = getTile(Position(x, y, z));
        if (tile && tile->hasFlag(BlockProjectile))
            return false;
    }
    return true;
}

bool Map::isCovered(const Position& position, bool& isLoading, uint8_t firstFloor)
{
    Position step = position;
    while (stepUp(step, firstFloor)) {
        if (const TilePtr& tile = getTile(step)) {
            if (tile->isLoading()) {
                isLoading = true;
                return false;
            }
            if (tile->isFullyOpaque())
                return true;
        }
        const TilePtr& diagonal = getTile(Position(step.x + 1, step.y + 1, step.z));
        if (diagonal && diagonal->hasTopGround(false))
            return true;
    }
    return false;
}

bool Map::coveredByTopGrounds(const Position& step)
{
    for (int i = 0; i <= 1; ++i) {
        for (int j = 0; j <= 1; ++j) {
            const TilePtr& tile = getTile(Position(step.x + i, step.y + j, step.z));
            if (!tile || !tile->hasTopGround(false))
                return false;
        }
    }
    return true;
}

std::optional<bool> Map::coveredByOpaqueTiles(const Position& step, const Tile* own, bool& isLoading)
{
    constexpr int kBehind[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const auto& [i, j] : kBehind) {
        const TilePtr& tile = getTile(Position(step.x - i, step.y - j, step.z));
        if (!tile)
            return std::nullopt;
        if (tile->isLoading()) {
            isLoading = true;
            return false;
        }
        if (!tile->isFullyOpaque())
            return std::nullopt;
        const bool plainSquare = !own || (!own->hasFlag(NotSingleDimension) && own->getWalkingCreatures().empty());
        if (i == 0 && j == 0 && plainSquare)
            return true;
    }
    return true;
}

bool Map::isCompletelyCovered(const Position& position, bool& isLoading, uint8_t firstFloor)
{
    const TilePtr own = getTile(position);
    Position step = position;
    while (stepUp(step, firstFloor)) {
        if (coveredByTopGrounds(step))
            return true;
        if (const std::optional<bool> answer = coveredByOpaqueTiles(step, own.get(), isLoading))
            return *answer;
    }
    return false;
}
