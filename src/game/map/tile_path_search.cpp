/*
 * Finds a path by repeatedly expanding the current node and taking the next from the open list,
 * until no open node can beat the best goal node. The constructor either settles the outcome or
 * sets the start as current node; run() then does the work, and finish() turns the parent chain
 * into directions. Each position's visit record links it to its one node and holds its square as
 * last read. Those readings carry the number of the run() call that made them, so a resumed search
 * reads the map afresh but keeps its nodes and costs. Status and directions are final once run()
 * has returned true.
 */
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

// The floor plays no part, since the constructor turns away goals on another floor. An offset of 3
// and 4 gives 5.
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
    // The status stays PathFindResultNoWay and no current node is set, so run() ends at once. An
    // unseen minimap square has no not-walkable flag and passes here; accepts() judges it later.
    if (!squareAt(m_goal).walkable)
        return;
    // Nodes live in a deque because adding at its end leaves pointers to existing nodes valid, and
    // visits, parents and open entries all hold such pointers.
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
    // A new number makes every square and tile block read in an earlier slice count as unread.
    ++m_run;
    while (m_currentNode) {
        // Yields before the current node is handled, so the next call resumes with that same node.
        // The pass count carries over between slices.
        if (timed && ++m_passes % kPassesPerClockRead == 0 && g_clock.realMicros() - begin >= kSliceMicros)
            return false;
        // The limit is on nodes created, not expanded. If a goal node is already known, finish()
        // replaces this status with PathFindResultOk.
        if (int64_t(m_nodes.size()) > int64_t(m_maxComplexity)) {
            m_status = Crv::PathFindResultTooFar;
            break;
        }
        if (m_currentNode->position == m_goal && (!m_bestGoalNode || m_bestGoalNode->cost > m_currentNode->cost))
            m_bestGoalNode = m_currentNode;
        // At the goal the estimate is 0, so its total equals its cost and the search ends in the
        // pass that takes it.
        if (m_bestGoalNode && m_bestGoalNode->cost <= m_currentNode->totalCost)
            break;
        if (m_currentNode->expandedInRun != m_run)
            expandCurrent();
        m_currentNode = m_openList.empty() ? nullptr : m_openList.pop().node;
    }
    finish();
    return true;
}

void TilePathSearch::expandCurrent()
{
    m_currentNode->expandedInRun = m_run;
    std::array<Neighbour, pathfind::kNeighbourSteps.size()> neighbours;
    size_t count = 0;
    Visit* centre = m_visits.interiorAt(m_currentNode->position);
    for (size_t i = 0; i < pathfind::kNeighbourSteps.size(); ++i) {
        Neighbour& neighbour = neighbours[count];
        const std::array<int, 2>& step = pathfind::kNeighbourSteps[i];
        if (!pathfind::neighbourOf(m_currentNode->position, step, neighbour.position))
            continue;
        neighbour.step = i;
        // With a centre the neighbour's visit is found by offset: a step of {1, -1} lies one row
        // back and one column on. Without one, it is looked up by position.
        neighbour.visit = centre ? centre + step[1] * ptrdiff_t(kVisitRow) + step[0] : &m_visits.at(neighbour.position);
        if (neighbour.visit->readInRun != m_run)
            locate(neighbour);
        ++count;
    }
    // Uses the same unread test as the loop above, so a neighbour that reaches read() has been
    // through locate(). Only read() stamps the visit.
    for (size_t i = 0; i < count; ++i) {
        if (neighbours[i].visit->readInRun != m_run)
            read(neighbours[i]);
        if (neighbours[i].visit->accepted)
            relax(neighbours[i]);
    }
}

void TilePathSearch::read(const Neighbour& neighbour)
{
    const Square square = neighbour.aware ? tileSquare(neighbour.tile) : minimapSquare(neighbour.position);
    Visit& visit = *neighbour.visit;
    visit.readInRun = m_run;
    visit.accepted = accepts(neighbour.position, square);
    // Both costs are kept because the square may be reached straight from one node and diagonally
    // from another. A speed of 150 gives 1.5 and 4.5.
    visit.stepCost = {float(square.speed) * kStraightFactor / kSpeedScale,
                      float(square.speed) * kDiagonalFactor / kSpeedScale};
}

void TilePathSearch::locate(Neighbour& neighbour)
{
    neighbour.aware = m_map.isAwareOfPosition(neighbour.position);
    neighbour.tile = neighbour.aware ? tileAt(neighbour.position) : nullptr;
    // The tiles of a node's unread neighbours are far apart in memory: they
    // are asked for together before the first is read.
    if (neighbour.tile)
        __builtin_prefetch(neighbour.tile);
}

const Tile* TilePathSearch::tileAt(const Position& position)
{
    if (!position.isMapPosition())
        return nullptr;
    const uint32_t key = TileBlock::keyOf(position);
    // The run is compared as well as the key, since a block pointer may not be carried into a
    // later slice. A missing block is remembered too, so it is not looked up again for the next
    // square.
    if (m_tileBlockRun != m_run || m_tileBlockKey != key) {
        m_tileBlock = m_map.getTileBlock(position);
        m_tileBlockKey = key;
        m_tileBlockRun = m_run;
    }
    return m_tileBlock ? m_tileBlock->get(position).get() : nullptr;
}

TilePathSearch::Square TilePathSearch::squareAt(const Position& position) const
{
    if (m_map.isAwareOfPosition(position))
        return tileSquare(m_map.getTile(position).get());
    return minimapSquare(position);
}

TilePathSearch::Square TilePathSearch::tileSquare(const Tile* tile) const
{
    Square square;
    // A missing tile counts as seen but neither walkable nor pathable, so accepts() refuses it
    // unless the flags waive what it lacks.
    if (!tile)
        return square;
    const bool ignoreCreatures = hasFlag(Crv::PathFindIgnoreCreatures);
    const Tile::StepFacts facts = tile->getStepFacts(ignoreCreatures);
    square.walkable = facts.walkable;
    square.pathable = !tile->hasFlag(NotPathable);
    square.creatures = !ignoreCreatures && tile->hasCreatures();
    square.speed = facts.groundSpeed;
    return square;
}

TilePathSearch::Square TilePathSearch::minimapSquare(const Position& position)
{
    Square square;
    const MinimapTile known = g_minimap.getTile(position);
    constexpr uint8_t kAnyFact = MinimapTile::kSeen | MinimapTile::kNotPathable | MinimapTile::kNotWalkable;
    square.seen = (known.flags & kAnyFact) != 0;
    square.pathable = (known.flags & MinimapTile::kNotPathable) == 0;
    square.walkable = (known.flags & MinimapTile::kNotWalkable) == 0;
    square.speed = known.speed * kMinimapSpeedScale;
    return square;
}

// An unseen square is decided by its flag alone, even at the goal. A seen goal needs just
// walkability: creatures listed on it and a not-pathable mark do not rule it out.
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

void TilePathSearch::relax(const Neighbour& neighbour)
{
    const Crv::Direction direction = pathfind::stepDirection(neighbour.step);
    Visit& visit = *neighbour.visit;
    const float cost = visit.stepCost[pathfind::isDiagonal(direction) ? 1 : 0] + m_currentNode->cost;
    // On equal cost the earlier parent stays. From a node at cost 2, a diagonal step at speed 100
    // makes 5: a visit at 5 is kept, one at 5.5 is replaced.
    if (visit.node && visit.cost <= cost)
        return;
    if (!visit.node) {
        visit.node = &m_nodes.emplace_back();
        visit.node->position = neighbour.position;
    }
    SNode& node = *visit.node;
    visit.cost = cost;
    node.cost = cost;
    node.parent = m_currentNode;
    node.direction = direction;
    // Lets a node that became cheaper be expanded again in this run, so that the saving reaches
    // its neighbours. Its older open entries stay in the list.
    node.expandedInRun = 0;
    node.totalCost = float(double(cost) + estimate(neighbour.position, m_goal));
    m_openList.push({&node, node.totalCost});
}

void TilePathSearch::finish()
{
    m_currentNode = nullptr;
    if (!m_bestGoalNode)
        return;
    // The start is the one node without a parent, so the walk ends there with its own unset
    // direction left out.
    for (const SNode* node = m_bestGoalNode; node->parent; node = node->parent)
        m_directions.push_back(node->direction);
    std::reverse(m_directions.begin(), m_directions.end());
    m_status = Crv::PathFindResultOk;
}
