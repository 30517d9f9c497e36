#include "game/map/tile_path_search.h"

#include <algorithm>
#include <cmath>

#include "core/base/clock.h"
#include "game/map/map.h"
#include "game/map/minimap.h"
#include "game/map/tile.h"

namespace {

constexpr float kStraightFactor = 1.0f;
constexpr float kDiagonalFactor = 3.0f;
constexpr float kSpeedScale = 100.0f;
constexpr int kMinimapSpeedScale = 10;

double estimate(const Position& from, const Position& goal)
{
    const double dx = double(goal.x) - double(from.x);
    const double dy = double(goal.y) - double(from.y);
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

TilePathSearch::TilePathSearch(Map& map, const Position& start, const Position& goal, int maxComplexity, int flags) :
    m_map(map), m_goal(goal), m_maxComplexity(maxComplexity), m_flags(flags)
{
    if (start.x == goal.x && start.y == goal.y) {
        m_status = start.z == goal.z ? Crv::PathFindResultSamePosition : Crv::PathFindResultImpossible;
        return;
    }
    if (start.z != goal.z) {
        m_status = Crv::PathFindResultImpossible;
        return;
    }
    if (!squareAt(m_goal).walkable)
        return;
    SNode& node = m_nodes.emplace_back();
    node.position = start;
    m_visits.at(start).node = &node;
    m_currentNode = &node;
}

bool TilePathSearch::run(bool timed)
{
    // A search without a current node has ended.
    if (!m_currentNode)
        return true;
    const int64_t begin = timed ? g_clock.realMicros() : 0;
    ++m_run;
    while (m_currentNode) {
        if (timed && ++m_passes % kPassesPerClockRead == 0 && g_clock.realMicros() - begin >= kSliceMicros)
            return false;
        if (int64_t(m_nodes.size()) > int64_t(m_maxComplexity)) {
            m_status = Crv::PathFindResultTooFar;
            break;
        }
        if (m_currentNode->position == m_goal && (!m_bestGoalNode || m_bestGoalNode->cost > m_currentNode->cost))
            m_bestGoalNode = m_currentNode;
        if (m_bestGoalNode && m_bestGoalNode->cost <= m_currentNode->totalCost)
            break;
        expandCurrent();
        m_currentNode = m_openList.empty() ? nullptr : m_openList.pop().node;
    }
    finish();
    return true;
}

void TilePathSearch::expandCurrent()
{
    for (size_t i = 0; i < pathfind::kNeighbourSteps.size(); ++i) {
        Position neighbour;
        if (!pathfind::neighbourOf(m_currentNode->position, pathfind::kNeighbourSteps[i], neighbour))
            continue;
        Visit& visit = m_visits.at(neighbour);
        if (accepts(neighbour, squareOf(neighbour, visit)))
            relax(neighbour, visit, pathfind::stepDirection(i));
    }
}

const TilePathSearch::Square& TilePathSearch::squareOf(const Position& position, Visit& visit) const
{
    if (visit.readInRun != m_run) {
        visit.square = squareAt(position);
        visit.readInRun = m_run;
    }
    return visit.square;
}

TilePathSearch::Square TilePathSearch::squareAt(const Position& position) const
{
    Square square;
    if (m_map.isAwareOfPosition(position)) {
        const TilePtr& tile = m_map.getTile(position);
        if (!tile)
            return square;
        const bool ignoreCreatures = hasFlag(Crv::PathFindIgnoreCreatures);
        square.walkable = tile->isWalkable(ignoreCreatures);
        square.pathable = !tile->hasFlag(NotPathable);
        square.creatures = !ignoreCreatures && tile->hasCreatures();
        square.speed = tile->getGroundSpeed();
        return square;
    }
    const MinimapTile known = g_minimap.getTile(position);
    constexpr uint8_t kAnyFact = MinimapTile::kSeen | MinimapTile::kNotPathable | MinimapTile::kNotWalkable;
    square.seen = (known.flags & kAnyFact) != 0;
    square.pathable = (known.flags & MinimapTile::kNotPathable) == 0;
    square.walkable = (known.flags & MinimapTile::kNotWalkable) == 0;
    square.speed = known.speed * kMinimapSpeedScale;
    return square;
}

bool TilePathSearch::accepts(const Position& position, const Square& square) const
{
    if (!square.seen)
        return hasFlag(Crv::PathFindAllowNotSeenTiles);
    const bool walkable = hasFlag(Crv::PathFindAllowNonWalkable) || square.walkable;
    if (position == m_goal)
        return walkable;
    return (hasFlag(Crv::PathFindAllowCreatures) || !square.creatures) &&
           (hasFlag(Crv::PathFindAllowNonPathable) || square.pathable) && walkable;
}

void TilePathSearch::relax(const Position& position, Visit& visit, Crv::Direction direction)
{
    const float factor = pathfind::isDiagonal(direction) ? kDiagonalFactor : kStraightFactor;
    const float cost = float(visit.square.speed) * factor / kSpeedScale + m_currentNode->cost;
    SNode*& slot = visit.node;
    if (slot && slot->cost <= cost)
        return;
    if (!slot) {
        slot = &m_nodes.emplace_back();
        slot->position = position;
    }
    slot->cost = cost;
    slot->parent = m_currentNode;
    slot->direction = direction;
    slot->totalCost = float(double(cost) + estimate(position, m_goal));
    m_openList.push({slot, slot->totalCost});
}

void TilePathSearch::finish()
{
    m_currentNode = nullptr;
    if (!m_bestGoalNode)
        return;
    for (const SNode* node = m_bestGoalNode; node->parent; node = node->parent)
        m_directions.push_back(node->direction);
    std::reverse(m_directions.begin(), m_directions.end());
    m_status = Crv::PathFindResultOk;
}
