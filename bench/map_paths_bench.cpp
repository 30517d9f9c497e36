// Route searches on a generated 512 × 512 floor (walls on about 15% of the
// squares, ground speeds 100 to 200): tiles inside the aware area around the
// start, minimap squares beyond it. Searches of about 10, 100 and 1,000
// squares by the tile search at once and by the pool search end to end
// (snapshot, worker, result posted back), beside two references over the
// same grid, costs and straight-line estimate: a hand-written grid A* with a
// binary heap (dense arrays that no search clears; the one to compare with)
// and Boost.Graph's astar_search (which sets up all 262,144 vertices in
// every search).

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/thread_pool.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/map.h"
#include "game/map/minimap.h"
#include "game/map/tile.h"
#include "game/thing_type_builder.h"
#include "game/world/item.h"

namespace {

constexpr int kSide = 512;
constexpr Position kOrigin{1000, 1000, 7};
constexpr int kStartOffset = 6;
constexpr uint8_t kAwareReach = 60;
constexpr int kWallPercent = 15;
constexpr int kSpeeds[] = {100, 150, 200};
constexpr uint16_t kWallId = 1;
constexpr float kDiagonalFactor = 3.0f;

// Walls and speeds of every square, row-major; speed 0 is a wall.
struct Floor
{
    std::vector<int> speed = std::vector<int>(size_t(kSide) * kSide);

    int at(int x, int y) const { return speed[size_t(y) * kSide + size_t(x)]; }
    int& at(int x, int y) { return speed[size_t(y) * kSide + size_t(x)]; }
};

Floor generateFloor()
{
    Floor floor;
    std::mt19937 random(512);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> speed(0, 2);
    for (int& square : floor.speed)
        square = percent(random) < kWallPercent ? 0 : kSpeeds[speed(random)];
    return floor;
}

Position squareAt(int x, int y)
{
    return {kOrigin.x + x, kOrigin.y + y, kOrigin.z};
}

// A search from near the floor's north-west corner to a goal that many
// straight steps away (half east, half south), both kept open.
struct Route
{
    int startX = kStartOffset;
    int startY = kStartOffset;
    int goalX;
    int goalY;
};

Route routeOf(int squares)
{
    return {kStartOffset, kStartOffset, kStartOffset + squares / 2, kStartOffset + squares / 2};
}

class PathFixture
{
public:
    PathFixture()
    {
        g_things.init();
        testsupport::TypeBuilder(ThingCategoryItem, kWallId).attr(ThingAttrNotWalkable);
        for (const int speed : kSpeeds)
            testsupport::TypeBuilder(ThingCategoryItem, uint16_t(speed))
                .attr(ThingAttrGround)
                .groundSpeed(uint16_t(speed));
        g_minimap.init();
        g_map.init();
        const Position start = squareAt(kStartOffset, kStartOffset);
        g_map.setCentralPosition(start);
        g_map.setAwareRange({kAwareReach, kAwareReach, kAwareReach, kAwareReach});
        for (const int squares : {10, 100, 1000}) {
            const Route route = routeOf(squares);
            m_floor.at(route.startX, route.startY) = kSpeeds[0];
            m_floor.at(route.goalX, route.goalY) = kSpeeds[0];
        }
        fill();
        g_asyncDispatcher = std::make_unique<ThreadPool>(2);
    }

    ~PathFixture()
    {
        g_asyncDispatcher.reset();
        g_map.clean();
        g_minimap.clean();
        g_dispatcher.poll();
        g_textDispatcher.poll();
        g_things.terminate();
    }

    const Floor& floor() const { return m_floor; }

private:
    void fill()
    {
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const Position position = squareAt(x, y);
                const int speed = m_floor.at(x, y);
                if (g_map.isAwareOfPosition(position)) {
                    g_map.addThing(item(uint16_t(speed == 0 ? kSpeeds[0] : speed)), position);
                    if (speed == 0)
                        g_map.addThing(item(kWallId), position);
                    continue;
                }
                const uint8_t flags = MinimapTile::kSeen | (speed == 0 ? MinimapTile::kNotWalkable : 0);
                g_minimap.updateTile(position, MinimapTile{flags, 0, uint8_t((speed == 0 ? 100 : speed) / 10)});
            }
        }
    }

    static ThingPtr item(uint16_t id)
    {
        auto thing = std::make_shared<Item>();
        thing->setId(id);
        return thing;
    }

    Floor m_floor = generateFloor();
};

PathFixture& fixture()
{
    static PathFixture s_fixture;
    return s_fixture;
}

void BM_MapFindPath(benchmark::State& state)
{
    const Route route = routeOf(int(state.range(0)));
    const Position start = squareAt(route.startX, route.startY);
    const Position goal = squareAt(route.goalX, route.goalY);
    fixture();
    size_t steps = 0;
    for (auto _ : state) {
        auto [directions, status] = g_map.findPath(start, goal, 10'000'000, 0);
        if (status != Crv::PathFindResultOk)
            state.SkipWithError("no route");
        steps = directions.size();
        benchmark::DoNotOptimize(directions);
    }
    state.counters["steps"] = double(steps);
}
BENCHMARK(BM_MapFindPath)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_MapFindPathAsync(benchmark::State& state)
{
    const Route route = routeOf(int(state.range(0)));
    const Position start = squareAt(route.startX, route.startY);
    const Position goal = squareAt(route.goalX, route.goalY);
    fixture();
    PathFindResultPtr delivered;
    for (auto _ : state) {
        g_map.findPathAsync(start, goal, [&delivered](const PathFindResultPtr& result) { delivered = result; });
        g_asyncDispatcher->wait();
        g_dispatcher.poll();
    }
    // The pool search has a budget: a long route on a maze-like floor may
    // spend it (status 4, complexity 50,000).
    if (delivered) {
        state.counters["steps"] = double(delivered->path.size());
        state.counters["status"] = double(delivered->status);
        state.counters["complexity"] = double(delivered->complexity);
    }
}
BENCHMARK(BM_MapFindPathAsync)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// ---- the reference: Boost.Graph over the same grid ---------------------------

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;
using Vertex = Graph::vertex_descriptor;

size_t vertexOf(int x, int y)
{
    return size_t(y) * kSide + size_t(x);
}

// Entering a square costs its speed / 100, three times that diagonally.
Graph buildGraph(const Floor& floor)
{
    Graph graph(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (floor.at(x, y) == 0)
                continue;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= kSide || ny >= kSide || floor.at(nx, ny) == 0)
                        continue;
                    const float factor = dx != 0 && dy != 0 ? kDiagonalFactor : 1.0f;
                    boost::add_edge(vertexOf(x, y), vertexOf(nx, ny), float(floor.at(nx, ny)) * factor / 100.0f, graph);
                }
            }
        }
    }
    return graph;
}

class StraightLine : public boost::astar_heuristic<Graph, float>
{
public:
    explicit StraightLine(size_t goal) : m_goalX(int(goal % kSide)), m_goalY(int(goal / kSide)) {}
    float operator()(Vertex vertex) const
    {
        const double dx = double(m_goalX) - double(vertex % kSide);
        const double dy = double(m_goalY) - double(vertex / kSide);
        return float(std::sqrt(dx * dx + dy * dy));
    }

private:
    int m_goalX;
    int m_goalY;
};

struct GoalReached
{
};

class StopAtGoal : public boost::default_astar_visitor
{
public:
    explicit StopAtGoal(Vertex goal) : m_goal(goal) {}
    void examine_vertex(Vertex vertex, const Graph&) const
    {
        if (vertex == m_goal)
            throw GoalReached{};
    }

private:
    Vertex m_goal;
};

void BM_ReferenceBoostAStar(benchmark::State& state)
{
    const Route route = routeOf(int(state.range(0)));
    static const Graph s_graph = buildGraph(fixture().floor());
    const Vertex start = vertexOf(route.startX, route.startY);
    const Vertex goal = vertexOf(route.goalX, route.goalY);
    std::vector<Vertex> predecessors(boost::num_vertices(s_graph));
    std::vector<float> distances(boost::num_vertices(s_graph));
    size_t steps = 0;
    for (auto _ : state) {
        bool reached = false;
        try {
            boost::astar_search(
                s_graph, start, StraightLine(goal),
                boost::predecessor_map(predecessors.data()).distance_map(distances.data()).visitor(StopAtGoal(goal)));
        } catch (const GoalReached&) {
            reached = true;
        }
        if (!reached)
            state.SkipWithError("no route");
        steps = 0;
        for (Vertex at = goal; at != start; at = predecessors[at])
            ++steps;
    }
    state.counters["steps"] = double(steps);
}
BENCHMARK(BM_ReferenceBoostAStar)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// ---- the reference: a hand-written grid A* ----------------------------------

// The textbook A* written for this grid alone: the costs, parents and closed
// marks in dense arrays by square, stamped with the search's number so that
// no search clears them, and a binary heap (std::priority_queue) of
// (estimate, square) with stale entries skipped when they come up. The same
// step costs and straight-line estimate as the map's search.
class GridAStar
{
public:
    explicit GridAStar(const Floor& floor) : m_floor(floor) {}

    // The number of steps of the route found, or 0 when there is none.
    size_t search(int startX, int startY, int goalX, int goalY)
    {
        ++m_search;
        m_heap = {};
        const size_t start = vertexOf(startX, startY);
        const size_t goal = vertexOf(goalX, goalY);
        open(start, start, 0.0f, goalX, goalY);
        while (!m_heap.empty()) {
            const size_t at = m_heap.top().second;
            m_heap.pop();
            if (m_closed[at] == m_search)
                continue;
            m_closed[at] = m_search;
            if (at == goal)
                return stepsTo(start, goal);
            expand(at, goalX, goalY);
        }
        return 0;
    }

private:
    using Entry = std::pair<float, size_t>;

    void expand(size_t at, int goalX, int goalY)
    {
        const int x = int(at % kSide);
        const int y = int(at / kSide);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= kSide || ny >= kSide)
                    continue;
                const int speed = m_floor.at(nx, ny);
                if (speed == 0)
                    continue;
                const float factor = dx != 0 && dy != 0 ? kDiagonalFactor : 1.0f;
                open(vertexOf(nx, ny), at, m_cost[at] + float(speed) * factor / 100.0f, goalX, goalY);
            }
        }
    }

    void open(size_t square, size_t parent, float cost, int goalX, int goalY)
    {
        if (m_stamp[square] == m_search && m_cost[square] <= cost)
            return;
        m_stamp[square] = m_search;
        m_cost[square] = cost;
        m_parent[square] = parent;
        const double dx = double(goalX) - double(square % kSide);
        const double dy = double(goalY) - double(square / kSide);
        m_heap.push({cost + float(std::sqrt(dx * dx + dy * dy)), square});
    }

    size_t stepsTo(size_t start, size_t goal) const
    {
        size_t steps = 0;
        for (size_t at = goal; at != start; at = m_parent[at])
            ++steps;
        return steps;
    }

    static constexpr size_t kSquares = size_t(kSide) * kSide;
    const Floor& m_floor;
    uint32_t m_search = 0;
    std::vector<float> m_cost = std::vector<float>(kSquares);
    std::vector<size_t> m_parent = std::vector<size_t>(kSquares);
    std::vector<uint32_t> m_stamp = std::vector<uint32_t>(kSquares);
    std::vector<uint32_t> m_closed = std::vector<uint32_t>(kSquares);
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> m_heap;
};

void BM_ReferenceGridAStar(benchmark::State& state)
{
    const Route route = routeOf(int(state.range(0)));
    static GridAStar s_search(fixture().floor());
    size_t steps = 0;
    for (auto _ : state) {
        steps = s_search.search(route.startX, route.startY, route.goalX, route.goalY);
        if (steps == 0)
            state.SkipWithError("no route");
        benchmark::DoNotOptimize(steps);
    }
    state.counters["steps"] = double(steps);
}
BENCHMARK(BM_ReferenceGridAStar)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
