#pragma once

// The result codes and flags of the map's path searches, shared by the
// searches and the code that asks for routes.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <absl/hash/hash.h>

#include "game/map/position.h"

namespace Crv {

// What a tile search (Map::findPath, Map::findPathDeferred) answers. Scripts
// read these numbers. The asynchronous search answers with
// AsyncPathFindStatus instead: its 2 and 4 mean other things than these.
enum PathFindResult : uint8_t {
    PathFindResultOk = 0,
    PathFindResultSamePosition = 1,
    // Start and goal on different floors (also the same x and y).
    PathFindResultImpossible = 2,
    // More positions seen than the node limit before a path was proved.
    PathFindResultTooFar = 3,
    // The goal cannot be walked on, or every reachable position was explored.
    PathFindResultNoWay = 4,
};

// What the asynchronous search (Map::findPathAsync) answers; auto-walk and
// scripts read these numbers. Unlike PathFindResult, 2 says the destination
// can never be walked on and 4 covers different floors, a creature on the
// destination and a budget spent without a path; 3 is never given.
enum AsyncPathFindStatus : uint8_t {
    AsyncPathFound = 0,
    AsyncPathSamePosition = 1,
    AsyncPathNeverWalkable = 2,
    AsyncPathNoWay = 4,
};

// Bits of the tile searches' flags argument.
enum PathFindFlags : int {
    // Positions outside the aware area of which the minimap knows nothing.
    PathFindAllowNotSeenTiles = 1,
    PathFindAllowCreatures = 2,
    PathFindAllowNonPathable = 4,
    PathFindAllowNonWalkable = 8,
    // The walkability test ignores creatures and their tiles are not refused.
    PathFindIgnoreCreatures = 16,
};

} // namespace Crv

namespace pathfind {

// The order in which every search visits a square's neighbours (dx, dy); it
// decides between equally cheap routes.
inline constexpr std::array<std::array<int, 2>, 8> kNeighbourSteps{
    {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}};

// The direction of kNeighbourSteps[index], by the sectors of
// Position::getDirectionFromCoordinates, worked out once.
inline Crv::Direction stepDirection(size_t index)
{
    static const std::array<Crv::Direction, 8> s_directions = [] {
        std::array<Crv::Direction, 8> directions{};
        for (size_t i = 0; i < directions.size(); ++i)
            directions[i] = Position::getDirectionFromCoordinates(0, 0, kNeighbourSteps[i][0], kNeighbourSteps[i][1]);
        return directions;
    }();
    return s_directions[index];
}

inline bool isDiagonal(Crv::Direction direction)
{
    return direction == Crv::NorthEast || direction == Crv::SouthEast || direction == Crv::SouthWest ||
           direction == Crv::NorthWest;
}

// The searches' node maps key by position. Position::Hasher packs the
// coordinates into the low bits, which the flat maps would use as they are
// (few distinct control bytes, long probes between neighbouring squares):
// its value is mixed first.
struct PositionHash
{
    size_t operator()(const Position& position) const { return absl::Hash<size_t>{}(Position::Hasher{}(position)); }
};

// The neighbour of a square one step away, or nothing past the map's west
// and north edges.
inline bool neighbourOf(const Position& from, const std::array<int, 2>& step, Position& neighbour)
{
    const int32_t x = from.x + step[0];
    const int32_t y = from.y + step[1];
    if (x < 0 || y < 0)
        return false;
    neighbour = Position(x, y, from.z);
    return true;
}

} // namespace pathfind

// The answer of an asynchronous search, handed to its callback.
struct PathFindResult
{
    Crv::AsyncPathFindStatus status = Crv::AsyncPathNoWay;
    std::vector<Crv::Direction> path;
    // How many nodes the search took; 0 when no search ran.
    int complexity = 0;
    Position start;
    Position destination;
};
using PathFindResultPtr = std::shared_ptr<PathFindResult>;
