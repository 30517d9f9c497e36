// Routes over tiles: the A* search's results and tie rules on small drawn
// maps, its costs against an independent Dijkstra on generated grids, and
// the deferred search's slices on a settable clock.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "core/app/event.h"
#include "core/app/event_dispatcher.h"
#include "game/map/map.h"
#include "game/map/path_open_list.h"
#include "game/map/path_test_support.h"
#include "game/map/tile.h"
#include "graphics/platform_window.h"

namespace {

using testsupport::DrawnMap;
using testsupport::stepped;
using Directions = std::vector<Crv::Direction>;
using enum Crv::Direction;

// Maps are drawn from their north-west corner: column 0 of row 0 lands on kOrigin, so column 5 of
// row 5 is kCentre.
constexpr Position kCentre{1000, 1000, 7};
constexpr Position kOrigin{995, 995, 7};
// The limit counts search nodes, not steps. This value lies far above the few hundred squares a
// drawn map holds, so these searches end by finding the goal or by running out of ways.
constexpr int kNoLimit = 100'000;

class PathTest : public testsupport::PathMapTest
{
protected:
    DrawnMap draw(const std::vector<std::string>& rows) { return testsupport::drawMap(m_map, kOrigin, rows); }
};

// One drawn map with the exact answer it must give. As the cases use them, S is the start, G the
// goal, # a wall, x a square without a tile, a comma slow ground, p ground that is not pathable, w
// a walk-through creature and c a blocking one.
struct RouteCase
{
    const char* name;
    std::vector<std::string> rows;
    int flags;
    Crv::PathFindResult status;
    Directions directions;
};

TEST_F(PathTest, RoutesOnDrawnMaps)
{
    using namespace Crv;
    // The expected detours follow from the costs: round the wall in "S#G", four straight steps
    // cost 4.0, while the two diagonals SouthEast and NorthEast would cost 6.0. In "S,G" the same
    // detour wins because the slow square costs more than the three extra steps. A goal is judged
    // by other rules than a square on the way: a goal that is not pathable is reached without a
    // flag, but a wall as the goal stays closed even with flag 8.
    const std::vector<RouteCase> cases = {
        {"straight", {"S.G"}, 0, PathFindResultOk, {East, East}},
        // Two straight steps (2.0) beat one diagonal (3.0); of the two
        // corners, the one whose node is taken first leads.
        {"corner", {"S.", ".G"}, 0, PathFindResultOk, {South, East}},
        {"wall detour", {"S#G", "..."}, 0, PathFindResultOk, {South, East, East, North}},
        {"wall crossed with flag 8", {"S#G", "..."}, PathFindAllowNonWalkable, PathFindResultOk, {East, East}},
        {"goal wall even with flag 8", {"S.#"}, PathFindAllowNonWalkable, PathFindResultNoWay, {}},
        {"goal without a tile", {"S.x"}, 0, PathFindResultNoWay, {}},
        {"slow ground avoided", {"S,G", "..."}, 0, PathFindResultOk, {South, East, East, North}},
        {"not pathable avoided", {"SpG", "..."}, 0, PathFindResultOk, {South, East, East, North}},
        {"not pathable crossed with flag 4", {"SpG", "..."}, PathFindAllowNonPathable, PathFindResultOk, {East, East}},
        {"not pathable goal", {"S.p"}, 0, PathFindResultOk, {East, East}},
        {"creature avoided", {"SwG", "..."}, 0, PathFindResultOk, {South, East, East, North}},
        {"creature crossed with flag 2", {"SwG", "..."}, PathFindAllowCreatures, PathFindResultOk, {East, East}},
        {"creature crossed with flag 16", {"ScG", "..."}, PathFindIgnoreCreatures, PathFindResultOk, {East, East}},
        {"blocking creature not crossed with flag 2", {"ScG", "xxx"}, PathFindAllowCreatures, PathFindResultNoWay, {}},
        {"walk-through creature on the goal", {"S.w"}, 0, PathFindResultOk, {East, East}},
        {"blocking creature on the goal", {"S.c"}, PathFindAllowCreatures, PathFindResultNoWay, {}},
        {"blocking creature on the goal, creatures ignored",
         {"S.c"},
         PathFindIgnoreCreatures,
         PathFindResultOk,
         {East, East}},
        {"walled in", {"S#.", "##G"}, 0, PathFindResultNoWay, {}},
    };
    for (const RouteCase& routeCase : cases) {
        SCOPED_TRACE(routeCase.name);
        // The cases share the fixture's map, and a small drawing does not cover all the squares of
        // a larger one before it, so leftover tiles could open or close a way.
        m_map.clean();
        DrawnMap drawn = draw(routeCase.rows);
        if (drawn.goal == Position()) // a goal drawn as a thing: the last square
            drawn.goal = drawn.at(int(routeCase.rows[0].size()) - 1, 0);
        const auto [directions, status] = m_map.findPath(drawn.start, drawn.goal, kNoLimit, routeCase.flags);
        EXPECT_EQ(status, routeCase.status);
        // Compared for failures too: a search without a way must hand back an empty route, not the
        // part it had explored.
        EXPECT_EQ(directions, routeCase.directions);
    }
}

// The checks have an order: the start as its own goal answers SamePosition even with a limit of 0,
// so that test comes before the node limit. Another floor is Impossible, whether the goal lies
// under the start or under a square that could be reached.
TEST_F(PathTest, SearchesDecidedBeforeTheyStart)
{
    const DrawnMap drawn = draw({"S.G"});
    const Position below(drawn.start.x, drawn.start.y, 8);
    const Position belowGoal(drawn.goal.x, drawn.goal.y, 8);
    struct Case
    {
        Position goal;
        int limit;
        Crv::PathFindResult status;
    };
    // A limit is exceeded only by a larger count: the row "S.G" needs three nodes, so 3 succeeds
    // and 2 fails. A limit of -1 does not mean unlimited; the first node already exceeds it.
    const std::vector<Case> cases = {
        {drawn.start, kNoLimit, Crv::PathFindResultSamePosition},
        {drawn.start, 0, Crv::PathFindResultSamePosition},
        {below, kNoLimit, Crv::PathFindResultImpossible},
        {belowGoal, kNoLimit, Crv::PathFindResultImpossible},
        // The start node alone exceeds a limit of 0; once the goal has a
        // node, the three nodes exceed a limit of 2 before it is taken.
        {drawn.goal, 0, Crv::PathFindResultTooFar},
        {drawn.goal, 2, Crv::PathFindResultTooFar},
        {drawn.goal, -1, Crv::PathFindResultTooFar},
        {drawn.goal, 3, Crv::PathFindResultOk},
    };
    for (const Case& decided : cases) {
        SCOPED_TRACE(decided.goal.toString() + " limit " + std::to_string(decided.limit));
        const auto [directions, status] = m_map.findPath(drawn.start, decided.goal, decided.limit, 0);
        EXPECT_EQ(status, decided.status);
        // Ties both results together: the route is empty exactly when the status is not Ok.
        EXPECT_EQ(directions.empty(), status != Crv::PathFindResultOk);
    }
}

TEST_F(PathTest, UnseenSquaresBeyondTheAwareAreaNeedTheirFlag)
{
    // Only two squares each way are aware; the goal lies beyond, where the
    // minimap knows nothing.
    m_map.setAwareRange({2, 2, 2, 2});
    // The drawing fills x and y from 998 to 1002, which is just the aware area two squares round
    // the centre. It has no S or G, so the test names start and goal itself.
    testsupport::drawMap(m_map, {998, 998, 7}, {".....", ".....", ".....", ".....", "....."});
    const Position goal(1005, 1000, 7);
    const auto [blocked, blockedStatus] = m_map.findPath(kCentre, goal, kNoLimit, 0);
    EXPECT_EQ(blockedStatus, Crv::PathFindResultNoWay);
    EXPECT_TRUE(blocked.empty());
    const auto [open, openStatus] = m_map.findPath(kCentre, goal, kNoLimit, Crv::PathFindAllowNotSeenTiles);
    EXPECT_EQ(openStatus, Crv::PathFindResultOk);
    // The five steps enter x 1001 to 1005: the first two squares have tiles, the last three are
    // known neither to the map nor to the minimap.
    EXPECT_EQ(open, Directions(5, East));
}

TEST_F(PathTest, NoStepLeavesTheMapWestOrNorth)
{
    // A wall across the aware area at x 0..17 leaves the unseen squares at
    // x = -1 and x = 18 as ways round it; only the eastern one is a map square.
    m_map.setCentralPosition({8, 6, 7});
    // With the centre at (8, 6) the reset range begins at column 0, so the map's western edge is
    // also the edge of the aware area. This is what puts the unseen column -1 right beside the
    // start.
    m_map.resetAwareRange();
    std::vector<std::string> rows(5, std::string(18, '.'));
    // Row 2 of a drawing that starts at y 4 is y 6, between the start at y 5 and the goal at y 7.
    rows[2] = std::string(18, '#');
    testsupport::drawMap(m_map, {0, 4, 7}, rows);
    const Position start(0, 5, 7);
    const Position goal(0, 7, 7);
    const auto [directions, status] = m_map.findPath(start, goal, kNoLimit, Crv::PathFindAllowNotSeenTiles);
    // The walk below only means something for a found route, so any other status ends the test
    // here.
    ASSERT_EQ(status, Crv::PathFindResultOk);
    Position at = start;
    for (const Crv::Direction direction : directions) {
        // Replays the route one square at a time, so a step to column -1 is caught at once even if
        // a later step comes back onto the map.
        at = stepped(at, direction);
        ASSERT_GE(at.x, 0);
        ASSERT_GE(at.y, 0);
    }
    EXPECT_EQ(at, goal);
    // Going east means reaching column 18 and returning to column 0, at least 18 + 18 = 36 steps
    // even with diagonals. A way through column -1 would need only two, SouthWest and SouthEast.
    EXPECT_GT(directions.size(), 30u) << "the way round is east of the wall";
}

// The open list decides between equally cheap routes: an entry moves up only
// past a strictly greater key, and a removal pulls up the right child on a tie.
TEST(PathOpenListTest, EqualKeysLeaveInTheOrderOfTheTieRules)
{
    struct Entry
    {
        int key;
        char name;
    };
    // Tells the list which value to order by; the entry with the smallest key leaves first.
    struct KeyOf
    {
        int operator()(const Entry& entry) const { return entry.key; }
    };
    struct Case
    {
        std::vector<Entry> pushed;
        std::string order;
    };
    // In the first case all keys are equal, so no entry moves up when pushed. When a leaves, the
    // right child c rises and the last entry e fills c's place; e then rises past b in the same
    // way and d takes its place, which leaves b and then d. In the second case b moves up past a,
    // whose key is greater, while c stays below b because their keys are equal.
    const std::vector<Case> cases = {
        {{{1, 'a'}, {1, 'b'}, {1, 'c'}, {1, 'd'}, {1, 'e'}}, "acebd"},
        {{{2, 'a'}, {1, 'b'}, {1, 'c'}, {2, 'd'}}, "bcad"},
        {{{3, 'a'}, {2, 'b'}, {1, 'c'}}, "cba"},
    };
    for (const Case& heapCase : cases) {
        SCOPED_TRACE(heapCase.order);
        PathOpenList<Entry, KeyOf> list;
        // The order of the pushes is part of the case: among equal keys it settles where each
        // entry sits in the heap.
        for (const Entry& entry : heapCase.pushed)
            list.push(entry);
        std::string order;
        while (!list.empty())
            order += list.pop().name;
        EXPECT_EQ(order, heapCase.order);
    }
}

// ---- property: costs equal an independent Dijkstra ---------------------------

struct Grid
{
    static constexpr int kSide = 14;
    // Divided by 100 these are the straight step costs 1.0, 1.5, 2.0 and 3.0; the diagonal ones
    // are three times as much.
    static constexpr int kSpeeds[] = {100, 150, 200, 300};
    std::vector<int> speed = std::vector<int>(kSide * kSide, 0); // 0: wall

    // Squares are stored row by row, so (3, 2) is entry 2 * 14 + 3 = 31. Nothing is checked here:
    // x = -1 in row 1 would silently read the last square of row 0, so callers test the bounds
    // first.
    int at(int x, int y) const { return speed[size_t(y * kSide + x)]; }
};

// About a quarter of the squares become walls. The generator is passed by reference, so each round
// continues the sequence and gets another grid. A wall draws one number and open ground a second
// one for its speed, so a change to the share of walls shifts everything drawn afterwards.
Grid generateGrid(std::mt19937& random)
{
    Grid grid;
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> speedIndex(0, 3);
    for (int& speed : grid.speed)
        speed = percent(random) < 25 ? 0 : Grid::kSpeeds[speedIndex(random)];
    return grid;
}

// The cheapest cost from the start to every square under the same cost model
// (speed / 100 for a straight step, three times that for a diagonal one).
std::vector<double> dijkstra(const Grid& grid, int startX, int startY)
{
    // A square that keeps this value cannot be reached, which the caller tests with isinf. Walls
    // keep it too, unless one is the start, because no step enters them.
    const double kInfinity = std::numeric_limits<double>::infinity();
    std::vector<double> best(grid.speed.size(), kInfinity);
    using Item = std::pair<double, int>;
    // A priority_queue puts the largest item on top by default; std::greater turns this round so
    // that the cheapest square comes first. Pairs compare by cost and then by index.
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    // The start costs nothing and its own speed is not looked at, so a start drawn on a wall can
    // still be left.
    best[size_t(startY * Grid::kSide + startX)] = 0;
    queue.push({0, startY * Grid::kSide + startX});
    while (!queue.empty()) {
        const auto [cost, index] = queue.top();
        queue.pop();
        // A square that becomes cheaper is pushed again and its older entry stays in the queue.
        // That entry surfaces later with a cost above the best one and is dropped here.
        if (cost > best[size_t(index)])
            continue;
        const int x = index % Grid::kSide;
        const int y = index / Grid::kSide;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                // The bounds are tested before grid.at() in the same condition, so a neighbour
                // outside the grid is never read. Walls beside a diagonal step do not block it;
                // only the square entered counts.
                if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= Grid::kSide || ny >= Grid::kSide ||
                    grid.at(nx, ny) == 0)
                    continue;
                // The square entered sets the price: a step onto speed 150 costs 1.5 straight and
                // 4.5 diagonally.
                const double step = grid.at(nx, ny) / 100.0 * (dx != 0 && dy != 0 ? 3.0 : 1.0);
                const int next = ny * Grid::kSide + nx;
                if (cost + step < best[size_t(next)]) {
                    best[size_t(next)] = cost + step;
                    queue.push({cost + step, next});
                }
            }
        }
    }
    return best;
}

TEST_F(PathTest, FoundRoutesCostWhatDijkstraFinds)
{
    // One ground type per speed, its id the speed itself.
    for (const int speed : Grid::kSpeeds)
        testsupport::TypeBuilder(ThingCategoryItem, uint16_t(speed)).attr(ThingAttrGround).groundSpeed(uint16_t(speed));
    // A fixed seed repeats the same grids on every run with the same standard library. The
    // distributions are not specified down to the number, so another library may build other grids
    // from it.
    std::mt19937 random(20261219);
    std::uniform_int_distribution<int> coordinate(0, Grid::kSide - 1);
    int found = 0;
    for (int round = 0; round < 40; ++round) {
        m_map.clean();
        const Grid grid = generateGrid(random);
        for (int y = 0; y < Grid::kSide; ++y) {
            for (int x = 0; x < Grid::kSide; ++x) {
                const Position position(kOrigin.x + x, kOrigin.y + y, kOrigin.z);
                const int speed = grid.at(x, y);
                // A wall square still gets ground below its wall, so it is closed by the wall
                // itself and not by the lack of a tile.
                m_map.addThing(
                    testsupport::makeThing<Item>(speed == 0 ? uint16_t(testsupport::kPathGround) : uint16_t(speed)),
                    position);
                if (speed == 0)
                    m_map.addThing(testsupport::makeThing<Item>(testsupport::kPathWall), position);
            }
        }
        // The four declarators are evaluated from left to right, so the order of the draws is
        // fixed and the sequence can be repeated.
        const int sx = coordinate(random), sy = coordinate(random), gx = coordinate(random), gy = coordinate(random);
        const Position start(kOrigin.x + sx, kOrigin.y + sy, kOrigin.z);
        const Position goal(kOrigin.x + gx, kOrigin.y + gy, kOrigin.z);
        // Equal squares would answer SamePosition, which has no cost to compare. Skipping comes
        // after the draws, so the following rounds are not affected.
        if (start == goal)
            continue;
        const double expected = dijkstra(grid, sx, sy)[size_t(gy * Grid::kSide + gx)];
        const auto [directions, status] = m_map.findPath(start, goal, kNoLimit, 0);
        SCOPED_TRACE("round " + std::to_string(round));
        // Both models must agree that there is no way; such a round is checked for its status but
        // does not count as found.
        if (grid.at(gx, gy) == 0 || std::isinf(expected)) {
            EXPECT_EQ(status, Crv::PathFindResultNoWay);
            continue;
        }
        ASSERT_EQ(status, Crv::PathFindResultOk);
        ++found;
        Position at = start;
        double cost = 0;
        for (const Crv::Direction direction : directions) {
            at = stepped(at, direction);
            const int x = at.x - kOrigin.x;
            const int y = at.y - kOrigin.y;
            // Asserted before the grid is read, since at() would return another square's speed for
            // a position outside it.
            ASSERT_TRUE(x >= 0 && y >= 0 && x < Grid::kSide && y < Grid::kSide) << at.toString();
            ASSERT_NE(grid.at(x, y), 0) << "a step onto a wall at " << at.toString();
            // Relies on the order of the enum: the four straight directions come before NorthEast
            // and the diagonal ones from there on.
            const bool diagonal = direction >= Crv::NorthEast;
            cost += grid.at(x, y) / 100.0 * (diagonal ? 3.0 : 1.0);
        }
        EXPECT_EQ(at, goal);
        // Costs are compared, not steps, because several routes may be equally cheap. Every step
        // costs a multiple of 0.5, so a dearer route is off by at least 0.5, far beyond the
        // tolerance.
        EXPECT_NEAR(cost, expected, 1e-3);
    }
    // Without this the test could pass with hardly a route compared, if most rounds ended in no
    // way or were skipped.
    EXPECT_GT(found, 15) << "the generated grids should mostly connect";
}

// ---- the deferred search -----------------------------------------------------

// A clock that moves a step at every reading, so a slice sees time pass.
class SteppingTimeSource final : public stdext::TimeSource
{
public:
    // Both values are microseconds: a step of 1000 moves the clock a millisecond per reading, and
    // a step of 0 freezes it between calls to advanceMillis().
    SteppingTimeSource(int64_t start, int64_t step) : m_micros(start), m_step(step) {}
    // fetch_add returns the value before the addition, so the first reading gives the start value
    // itself and the next one is a step later.
    int64_t micros() const override { return m_micros.fetch_add(m_step); }
    void advanceMillis(int64_t millis) { m_micros.fetch_add(millis * 1000); }

private:
    // Mutable because reading the time, a const call, moves it on; atomic so that two threads
    // reading at once each get a step of their own.
    mutable std::atomic<int64_t> m_micros;
    int64_t m_step;
};

// What the callback delivered and how often it ran. The status starts as Ok, so it means nothing
// while calls is 0.
struct DeferredOutcome
{
    int calls = 0;
    Directions directions;
    Crv::PathFindResult status = Crv::PathFindResultOk;
};

class DeferredPathTest : public PathTest
{
protected:
    // Polls a millisecond apart until the callback ran; the polls it took.
    int pollUntilCalled(SteppingTimeSource& clock, const DeferredOutcome& outcome, int maxPolls = 1000)
    {
        // The bound keeps a search that never answers from hanging the test: the loop then ends
        // with maxPolls and calls still at 0, for the caller's expectations to report.
        int polls = 0;
        while (outcome.calls == 0 && polls < maxPolls) {
            // The order matters: the test clock moves first, g_clock takes the new time over, and
            // only then can the poll find an event due a millisecond later.
            clock.advanceMillis(1);
            g_clock.update();
            g_dispatcher.poll();
            ++polls;
        }
        return polls;
    }

    // The callback keeps a reference to the outcome, so the outcome must outlive the search or its
    // cancellation. The route is copied, so it can still be read after the callback returns.
    Map::PathCallback recorder(DeferredOutcome& outcome)
    {
        return [&outcome](const Directions& directions, Crv::PathFindResult status) {
            ++outcome.calls;
            outcome.directions = directions;
            outcome.status = status;
        };
    }

    // A deferred search whose map changes between its first slice and the
    // rest, run to its answer.
    DeferredOutcome searchChangedAfterTheFirstSlice(const DrawnMap& drawn, const std::function<void()>& change)
    {
        SteppingTimeSource clock(5'000'000, 1000);
        // Declared after the clock and so destroyed before it, which takes the clock out of use
        // while it still exists.
        const stdext::ScopedTimeSource scope(clock);
        g_clock.update();
        DeferredOutcome outcome;
        m_map.findPathDeferred(drawn.start, drawn.goal, kNoLimit, 0, recorder(outcome));
        clock.advanceMillis(1);
        g_clock.update();
        g_dispatcher.poll();
        // An EXPECT rather than an ASSERT, because gtest's fatal assertions need a function
        // returning void. If the search were already over, the change would come too late and the
        // test would prove nothing.
        EXPECT_EQ(outcome.calls, 0) << "the first slice did not finish the search";
        change();
        pollUntilCalled(clock, outcome);
        return outcome;
    }

    // A 20 x 20 room whose far corner is walled off: the search explores
    // every square of the room before it gives up.
    DrawnMap drawRoom()
    {
        std::vector<std::string> rows(20, std::string(20, '.'));
        rows[0][0] = 'S';
        // A corner square has three neighbours, so three walls close it. The one at (18, 18) is
        // needed as well, since a SouthEast step would otherwise slip in between the other two.
        rows[18][18] = rows[18][19] = rows[19][18] = '#';
        rows[19][19] = 'G';
        return testsupport::drawMap(m_map, {985, 985, 7}, rows);
    }
};

TEST_F(DeferredPathTest, RunsInSlicesWhenTheClockMoves)
{
    const DrawnMap room = drawRoom();
    // The immediate search gives the answer that the sliced one must repeat on the same map.
    const auto [syncDirections, syncStatus] = m_map.findPath(room.start, room.goal, kNoLimit, 0);
    ASSERT_EQ(syncStatus, Crv::PathFindResultNoWay);

    // Every reading moves a millisecond: a slice yields after 64 passes.
    SteppingTimeSource clock(5'000'000, 1000);
    const stdext::ScopedTimeSource scope(clock);
    g_clock.update();
    DeferredOutcome outcome;
    // The call returns before the search is done; the handle is what tells whether it has finished
    // and what can cancel it.
    const EventPtr handle = m_map.findPathDeferred(room.start, room.goal, kNoLimit, 0, recorder(outcome));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->getName(), "Event");
    EXPECT_FALSE(handle->isExecuted());
    const int polls = pollUntilCalled(clock, outcome);
    // The room has 400 squares less three walls and the closed corner, so 396 to explore; at 64 a
    // slice that takes seven slices.
    EXPECT_GT(polls, 3) << "about 400 passes take several slices";
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.status, syncStatus);
    EXPECT_TRUE(handle->isExecuted());

    // Keeps time and the dispatcher running after the answer, so a slice left scheduled by mistake
    // would show up as a second call.
    for (int i = 0; i < 5; ++i) {
        clock.advanceMillis(5);
        g_clock.update();
        g_dispatcher.poll();
    }
    EXPECT_EQ(outcome.calls, 1) << "the callback runs once";
    handle->cancel();
    EXPECT_TRUE(handle->isExecuted()) << "cancelling afterwards changes nothing";
}

TEST_F(DeferredPathTest, AFrozenClockFinishesInOneSlice)
{
    const DrawnMap room = drawRoom();
    // With a step of 0 readings do not move the time, so a slice never sees its share used up and
    // goes on to the end.
    SteppingTimeSource clock(5'000'000, 0);
    const stdext::ScopedTimeSource scope(clock);
    g_clock.update();
    DeferredOutcome outcome;
    m_map.findPathDeferred(room.start, room.goal, kNoLimit, 0, recorder(outcome));
    g_dispatcher.poll();
    EXPECT_EQ(outcome.calls, 0) << "the first slice waits a millisecond";
    // One millisecond makes the search due, and that single poll explores the whole room.
    EXPECT_EQ(pollUntilCalled(clock, outcome), 1);
    EXPECT_EQ(outcome.status, Crv::PathFindResultNoWay);
}

TEST_F(DeferredPathTest, AFoundRouteMatchesTheImmediateSearch)
{
    // The cheapest way is South, East, East for 3.0; starting with the diagonal would cost 3.0 +
    // 1.0.
    const DrawnMap drawn = draw({"S#.", "..G"});
    SteppingTimeSource clock(5'000'000, 1000);
    const stdext::ScopedTimeSource scope(clock);
    g_clock.update();
    DeferredOutcome outcome;
    m_map.findPathDeferred(drawn.start, drawn.goal, kNoLimit, 0, recorder(outcome));
    pollUntilCalled(clock, outcome);
    const auto [directions, status] = m_map.findPath(drawn.start, drawn.goal, kNoLimit, 0);
    EXPECT_EQ(outcome.status, Crv::PathFindResultOk);
    EXPECT_EQ(outcome.status, status);
    EXPECT_EQ(outcome.directions, directions);
}

TEST_F(DeferredPathTest, EachSliceReadsTheTilesAgain)
{
    // An open room crossed corner to corner takes several slices; the map
    // emptied after the first leaves the rest of the way without tiles.
    std::vector<std::string> rows(20, std::string(20, '.'));
    rows[0][0] = 'S';
    rows[19][19] = 'G';
    const DrawnMap room = testsupport::drawMap(m_map, {985, 985, 7}, rows);
    // Shows that the untouched room has a way, so the later NoWay can only come from emptying the
    // map.
    const auto [directions, status] = m_map.findPath(room.start, room.goal, kNoLimit, 0);
    ASSERT_EQ(status, Crv::PathFindResultOk);

    const DeferredOutcome outcome = searchChangedAfterTheFirstSlice(room, [this] { m_map.clean(); });
    EXPECT_EQ(outcome.status, Crv::PathFindResultNoWay);
    EXPECT_TRUE(outcome.directions.empty());
}

TEST_F(DeferredPathTest, ASquareReadInOneSliceIsReadAgainInTheNext)
{
    // The door to the goal is a wall when the first slice reads it from the
    // start; opened then, it is found again from the far side of the start's
    // wall, which the search reaches slices later by the gap on the left.
    const std::string open(28, '.');
    // The start is at column 27 of row 2 and the door at column 28 of row 3, one diagonal step
    // away. The goal at column 29 touches only walls, missing tiles and the door. Once the start
    // has found the door closed, the search has to go west to the gap at column 0 and back east
    // along row 4, where (27, 4) touches the door again.
    const std::vector<std::string> rows = {
        open + "#x", open + "#x", std::string(27, '.') + "S#x", "." + std::string(27, '#') + "#G", open + "#x",
        open + "#x", open + "#x",
    };
    const DrawnMap drawn = testsupport::drawMap(m_map, {985, 990, 7}, rows);
    const Position door = drawn.at(28, 3);

    const DeferredOutcome outcome = searchChangedAfterTheFirstSlice(drawn, [this, door] {
        // Emptying the tile first removes the wall together with its ground; the new ground alone
        // makes an open square.
        m_map.cleanTile(door);
        m_map.addThing(testsupport::makeThing<Item>(testsupport::kPathGround), door);
    });
    EXPECT_EQ(outcome.status, Crv::PathFindResultOk);
    ASSERT_FALSE(outcome.directions.empty());
    EXPECT_EQ(outcome.directions.back(), Crv::East) << "through the door";
}

TEST_F(DeferredPathTest, ANodeTakenAgainInALaterSliceReadsItsNeighboursAgain)
{
    // The square south of the door is reached diagonally, then for less by
    // a straight step; its cheaper entry expands it in the first slice,
    // while the door is a wall. Its older entry, taken in the next slice
    // after the door opened, expands it again and reads the door anew: the
    // route turns north through the door instead of stepping past it.
    const std::vector<std::string> rows = {
        "..,..#.,.,.G", "...#.....#.#", "...,#.#...,.", "S..#.,..,..#", "#.#...,.....", "....##......",
    };
    const DrawnMap drawn = draw(rows);
    const Position door = drawn.at(9, 1);
    // The route with the door still a wall, kept to show at the end that opening it changed the
    // answer.
    const auto [before, beforeStatus] = m_map.findPath(drawn.start, drawn.goal, kNoLimit, 0);
    ASSERT_EQ(beforeStatus, Crv::PathFindResultOk);

    const DeferredOutcome outcome = searchChangedAfterTheFirstSlice(drawn, [this, door] {
        m_map.cleanTile(door);
        m_map.addThing(testsupport::makeThing<Item>(testsupport::kPathGround), door);
    });
    EXPECT_EQ(outcome.status, Crv::PathFindResultOk);
    // From the start at (0, 3) the first ten steps lead to (9, 2), south of the door. North enters
    // the door at (9, 1), then East, North, East reach the goal at (11, 0). With the door closed,
    // (9, 2) can only be left towards (10, 1) by a diagonal.
    const Directions throughTheDoor = {East,  East, SouthEast, East,  East, NorthEast, East,
                                       North, East, East,      North, East, North,     East};
    EXPECT_EQ(outcome.directions, throughTheDoor);
    EXPECT_NE(outcome.directions, before) << "with the door a wall the route steps past it";
}

TEST_F(DeferredPathTest, CancelledOrDecidedSearches)
{
    const DrawnMap room = drawRoom();
    SteppingTimeSource clock(5'000'000, 1000);
    const stdext::ScopedTimeSource scope(clock);
    g_clock.update();

    DeferredOutcome cancelled;
    const EventPtr early = m_map.findPathDeferred(room.start, room.goal, kNoLimit, 0, recorder(cancelled));
    // Cancelled before any poll, so not even its first slice runs.
    early->cancel();
    DeferredOutcome midway;
    const EventPtr late = m_map.findPathDeferred(room.start, room.goal, kNoLimit, 0, recorder(midway));
    // Two slices of 64 passes cover about a third of the room, so the second search is under way
    // but unfinished when it is cancelled.
    for (int i = 0; i < 2; ++i) {
        clock.advanceMillis(1);
        g_clock.update();
        g_dispatcher.poll();
    }
    late->cancel();
    DeferredOutcome same;
    m_map.findPathDeferred(room.start, room.start, kNoLimit, 0, recorder(same));
    pollUntilCalled(clock, same);
    // Leaves both cancelled searches ample time to finish, so their zero counts show that they
    // stopped and were not merely slow.
    for (int i = 0; i < 20; ++i) {
        clock.advanceMillis(5);
        g_clock.update();
        g_dispatcher.poll();
    }
    EXPECT_EQ(cancelled.calls, 0);
    // A cancelled event does not count as executed, while one that had already run stays executed
    // when cancelled.
    EXPECT_FALSE(early->isExecuted());
    EXPECT_EQ(midway.calls, 0) << "a search cancelled between slices stops";
    EXPECT_FALSE(late->isExecuted());
    EXPECT_EQ(same.calls, 1);
    EXPECT_EQ(same.status, Crv::PathFindResultSamePosition);
    EXPECT_TRUE(same.directions.empty());
}

} // namespace

namespace {

// One state of the minimap along the row y 1000, from just outside the aware area to the goal at x
// 1008.
struct MinimapCase
{
    const char* name;
    // Minimap flags of the row's squares 1003..1008 that differ from "seen".
    std::vector<std::pair<int, uint8_t>> marks;
    int flags;
    Crv::PathFindResult status;
};

TEST_F(PathTest, BeyondTheAwareAreaTheMinimapDecides)
{
    using namespace Crv;
    constexpr uint8_t kSeen = MinimapTile::kSeen;
    // The squares north and south of the row are not remembered, so beyond x 1002 there is no
    // detour and a single mark decides the result, unless unseen squares are allowed. As on drawn
    // maps, a goal that is not walkable stays closed even when walls may be crossed.
    const std::vector<MinimapCase> cases = {
        {"a seen row", {}, 0, PathFindResultOk},
        {"a wall in it", {{1005, kSeen | MinimapTile::kNotWalkable}}, 0, PathFindResultNoWay},
        {"a wall crossed", {{1005, kSeen | MinimapTile::kNotWalkable}}, PathFindAllowNonWalkable, PathFindResultOk},
        {"not pathable", {{1005, kSeen | MinimapTile::kNotPathable}}, 0, PathFindResultNoWay},
        {"not pathable crossed", {{1005, MinimapTile::kNotPathable}}, PathFindAllowNonPathable, PathFindResultOk},
        {"an unknown gap", {{1005, 0}}, 0, PathFindResultNoWay},
        {"an unknown gap crossed", {{1005, 0}}, PathFindAllowNotSeenTiles, PathFindResultOk},
        {"a goal not walkable",
         {{1008, kSeen | MinimapTile::kNotWalkable}},
         PathFindAllowNonWalkable,
         PathFindResultNoWay},
    };
    m_map.setAwareRange({2, 2, 2, 2});
    const std::vector<std::string> field(5, ".....");
    for (const MinimapCase& minimapCase : cases) {
        SCOPED_TRACE(minimapCase.name);
        m_map.clean();
        // The minimap is a global beside the map and holds what earlier cases remembered, so both
        // are emptied.
        g_minimap.clean();
        testsupport::drawMap(m_map, {998, 998, 7}, field);
        for (int x = 1003; x <= 1008; ++x)
            testsupport::rememberOnMinimap({x, 1000, 7}, kSeen);
        // Runs after the whole row was marked as seen and replaces single squares; a mark of 0
        // makes a square unknown again.
        for (const auto& [x, flags] : minimapCase.marks)
            testsupport::rememberOnMinimap({x, 1000, 7}, flags);
        const auto [directions, status] = m_map.findPath(kCentre, {1008, 1000, 7}, kNoLimit, minimapCase.flags);
        EXPECT_EQ(status, minimapCase.status);
        if (status == PathFindResultOk) {
            // Steps onto x 1001 to 1008: two on tiles of the aware area, then six on squares known
            // only to the minimap.
            EXPECT_EQ(directions, Directions(8, East));
        }
    }
}

} // namespace
