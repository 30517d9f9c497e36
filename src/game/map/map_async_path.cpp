// Long routes for auto-walk: a snapshot of one floor's walking costs taken on
// the logic thread, searched on a pool worker, the result posted back.

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

#include <absl/container/flat_hash_map.h>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/thread_pool.h"
#include "game/map/map.h"
#include "game/map/minimap.h"
#include "game/map/path_open_list.h"
#include "game/map/path_snapshot.h"
#include "game/map/tile.h"
#include "game/session/game_config.h"
#include "game/session/game_features.h"
#include "game/world/creature.h"

namespace {

// A creature on the way makes its square this much dearer.
constexpr float kCreatureSurcharge = 2000.0f;
// The outfit that marks a creature which never stands in the way.
constexpr uint16_t kPassableOutfitId = 13;
// Taken nodes before the search gives up.
constexpr int kNodeBudget = 50'000;
// How far beyond the start's distance a node may lie and still be expanded.
constexpr double kDetourReach = 10'000.0;
// Unseen squares cost this much to enter; a run of more than kMaxUnseenRun
// of them is not followed further.
constexpr float kUnseenCost = 2000.0f;
constexpr int kMaxUnseenRun = 50;
constexpr float kMinimapSpeedScale = 10.0f;
// The relaxation's weights: the distance term, its floor, and the margin
// by which a new route must be better.
constexpr float kDistanceWeight = 50.0f;
constexpr float kMinDistance = 5.0f;
constexpr float kImprovementMargin = 50.0f;
// Not pathable, not walkable, and the bit above them: such a square is never
// entered unless it is the destination.
constexpr uint8_t kBlockingMinimapFlags = MinimapTile::kNotPathable | MinimapTile::kNotWalkable | 8;

// The worker's read of a square beyond the snapshot, through the lock.
MinimapTile threadReadMinimap(const Position& position)
{
    return g_minimap.threadGetTile(position).second;
}

bool isExemptCreature(const Creature& creature)
{
    if (creature.isLocalPlayer())
        return true;
    const Outfit& outfit = creature.getOutfit();
    return !creature.isPlayer() && outfit.getCategory() == ThingCategoryEffect && outfit.getId() == kPassableOutfitId;
}

float creatureSurcharge(const Tile& tile)
{
    for (const CreaturePtr& creature : tile.getCreatures()) {
        if (!isExemptCreature(*creature))
            return kCreatureSurcharge;
    }
    return 0.0f;
}

PathNode snapshotNode(const Tile& tile, const Position& destination)
{
    const bool isDestination = tile.getPosition() == destination;
    const bool walkable = tile.isWalkable(false);
    float speed = float(tile.getGroundSpeed());
    if (walkable && tile.hasCreatures() && !isDestination)
        speed += creatureSurcharge(tile);
    PathNode node;
    node.cost = speed;
    node.position = tile.getPosition();
    const bool passable = (walkable && !tile.hasFlag(NotPathable)) || isDestination;
    node.total = passable ? PathNode::kUnreached : PathNode::kBlocked;
    return node;
}

float distanceTo(const Position& from, const Position& to)
{
    return float(from.distance(to));
}

// The worker's search over a snapshot.
class AsyncPathSearch
{
public:
    AsyncPathSearch(const std::shared_ptr<PathSnapshot>& snapshot, const Position& destination) :
        m_snapshot(snapshot), m_destination(destination)
    {
    }

    int run(const Position& start, PathFindResult& result);

private:
    struct TotalOf
    {
        float operator()(const PathNode* node) const { return node->total; }
    };

    PathNode* entryAt(const Position& position, PathNode& from);
    void relax(PathNode& current, PathNode& neighbour, bool diagonal);
    void expand(PathNode& current);
    std::vector<Crv::Direction> routeTo(const PathNode& goal) const;

    std::shared_ptr<PathSnapshot> m_snapshot;
    Position m_destination;
    std::deque<PathNode> m_nodes;
    absl::flat_hash_map<Position, PathNode*, pathfind::PositionHash> m_entries;
    PathOpenList<PathNode*, TotalOf> m_openList;
};

int AsyncPathSearch::run(const Position& start, PathFindResult& result)
{
    for (PathNode& node : m_snapshot->nodes)
        m_entries.try_emplace(node.position, &node);
    PathNode& first = m_nodes.emplace_back();
    first.cost = 1.0f;
    first.total = 0.0f;
    first.position = start;
    m_entries[start] = &first;
    const double reach = start.distance(m_destination) + kDetourReach;
    m_openList.push(&first);
    int budget = kNodeBudget - 1;
    while (true) {
        PathNode* current = m_openList.pop();
        if (current->position == m_destination) {
            result.path = routeTo(*current);
            result.status = Crv::AsyncPathFound;
            break;
        }
        if (current->position.distance(m_destination) <= reach)
            expand(*current);
        if (m_openList.empty())
            break;
        if (budget == 1) {
            budget = 0;
            break;
        }
        --budget;
    }
    return kNodeBudget - budget;
}

void AsyncPathSearch::expand(PathNode& current)
{
    for (const auto& step : pathfind::kNeighbourSteps) {
        Position position;
        if (!pathfind::neighbourOf(current.position, step, position))
            continue;
        PathNode* neighbour = entryAt(position, current);
        if (!neighbour || neighbour->unseen > kMaxUnseenRun)
            continue;
        relax(current, *neighbour, step[0] != 0 && step[1] != 0);
    }
}

PathNode* AsyncPathSearch::entryAt(const Position& position, PathNode& from)
{
    const auto [it, added] = m_entries.try_emplace(position, nullptr);
    if (!added)
        return it->second;
    const MinimapTile square = threadReadMinimap(position);
    if ((square.flags & kBlockingMinimapFlags) != 0 && position != m_destination)
        return nullptr;
    PathNode& node = m_nodes.emplace_back();
    node.unseen = (square.flags & MinimapTile::kSeen) == 0 ? 1 : 0;
    node.cost = node.unseen ? kUnseenCost : float(square.speed) * kMinimapSpeedScale;
    node.position = position;
    node.previous = &from;
    node.distance = from.distance + 1;
    it->second = &node;
    return &node;
}

void AsyncPathSearch::relax(PathNode& current, PathNode& neighbour, bool diagonal)
{
    const float factor = diagonal ? m_snapshot->diagonalFactor : 1.0f;
    const float distance = distanceTo(neighbour.position, m_destination);
    const float candidate =
        std::max(distance, kMinDistance) * kDistanceWeight * factor + factor * neighbour.cost + current.total;
    if (!(neighbour.total > candidate + kImprovementMargin))
        return;
    neighbour.previous = &current;
    neighbour.total = candidate;
    if (neighbour.unseen != 0)
        neighbour.unseen = current.unseen + 1;
    neighbour.distance = current.distance + 1;
    m_openList.push(&neighbour);
}

std::vector<Crv::Direction> AsyncPathSearch::routeTo(const PathNode& goal) const
{
    // Read backwards: a square the minimap has not seen drops the steps after
    // it, so the route ends before the first such square.
    std::vector<Crv::Direction> path;
    for (const PathNode* node = &goal; node->previous; node = node->previous) {
        if (node->unseen != 0) {
            path.clear();
            continue;
        }
        path.push_back(Position::getDirectionFromPositions(node->previous->position, node->position));
    }
    std::reverse(path.begin(), path.end());
    return path;
}

// The destination test; false ends the search with the status set.
bool destinationAdmits(const PathSnapshot& snapshot, const Position& destination, PathFindResult& result)
{
    if (snapshot.destinationAware) {
        if (!snapshot.destinationWalkableIgnoringCreatures) {
            result.status = Crv::AsyncPathNeverWalkable;
            return false;
        }
        return snapshot.destinationWalkable;
    }
    if ((threadReadMinimap(destination).flags & MinimapTile::kNotWalkable) != 0) {
        result.status = Crv::AsyncPathNeverWalkable;
        return false;
    }
    return true;
}

} // namespace

std::shared_ptr<PathSnapshot> Map::takePathSnapshot(const Position& start, const Position& destination)
{
    auto snapshot = std::make_shared<PathSnapshot>();
    snapshot->diagonalFactor = float(g_gameConfig.getPlayerDiagonalWalkSpeed());
    snapshot->destinationAware = isAwareOfPosition(destination);
    if (const TilePtr& tile = getTile(destination)) {
        snapshot->destinationWalkableIgnoringCreatures = tile->isWalkable(true);
        snapshot->destinationWalkable = tile->isWalkable(false);
    }
    if (!hasFloor(start.z))
        return snapshot;
    for (auto& [key, block] : m_floors[start.z].blocks) {
        for (const TilePtr& tile : block.getTiles()) {
            if (tile && tile->getPosition() != start)
                snapshot->nodes.push_back(snapshotNode(*tile, destination));
        }
    }
    return snapshot;
}

void Map::findPathAsync(const Position& start, const Position& destination, AsyncPathCallback callback)
{
    auto task = [start, destination, snapshot = takePathSnapshot(start, destination),
                 callback = std::move(callback)]() mutable {
        PathFindResultPtr result = newFindPath(start, destination, snapshot);
        // The callback goes with the result: what it holds belongs to the
        // logic thread and must not be let go of here.
        g_dispatcher.addEvent([callback = std::exchange(callback, nullptr), result] {
            if (callback)
                callback(result);
        });
    };
    // Without a pool (a headless tool) the search runs here; the callback
    // still comes from the dispatcher.
    if (g_asyncDispatcher)
        g_asyncDispatcher->detach(std::move(task));
    else
        task();
}

PathFindResultPtr Map::newFindPath(const Position& start, const Position& destination,
                                   const std::shared_ptr<PathSnapshot>& snapshot)
{
    auto result = std::make_shared<PathFindResult>();
    result->start = start;
    result->destination = destination;
    if (start.x == destination.x && start.y == destination.y) {
        if (start.z == destination.z)
            result->status = Crv::AsyncPathSamePosition;
        return result;
    }
    if (start.z != destination.z || !destinationAdmits(*snapshot, destination, *result))
        return result;
    result->complexity = AsyncPathSearch(snapshot, destination).run(start, *result);
    return result;
}
