#pragma once

// What the logic thread hands a pool worker for an asynchronous route: the
// walking costs of the start's floor and the destination's state, all read
// on the logic thread so that the worker never touches the map.

#include <vector>

#include "game/map/position.h"

// One position of the asynchronous search.
struct PathNode
{
    // A total that no route has lowered yet.
    static constexpr float kUnreached = 10'000'000.0f;
    // The total of a position that is never entered.
    static constexpr float kBlocked = 0.0f;

    // The price of entering the position.
    float cost = 0;
    // The score of the best route found so far.
    float total = kUnreached;
    Position position;
    PathNode* previous = nullptr;
    // Steps from the start.
    int distance = 0;
    // Consecutive squares the minimap has not seen that end here.
    int unseen = 0;
};

struct PathSnapshot
{
    std::vector<PathNode> nodes;
    // Whether the destination lies in the aware area, and whether its tile
    // exists and can be walked on when creatures are ignored, and when they
    // count.
    bool destinationAware = false;
    bool destinationWalkableIgnoringCreatures = false;
    bool destinationWalkable = false;
    // The configuration's factor of a diagonal step.
    float diagonalFactor = 3.0f;
};
