// The map's covering and sight questions about a square.

#include "game/map/map.h"
#include "game/map/tile.h"

namespace {

// Whether the walk up the view diagonal may look at floor p.z.
bool stepUp(Position& position, uint8_t firstFloor)
{
    return position.coveredUp() && position.z >= firstFloor;
}

} // namespace

bool Map::isSightClear(const Position& /*from*/, const Position& /*to*/)
{
    // The line-of-sight walk joins the map's queries; until then nothing
    // blocks a line.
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
