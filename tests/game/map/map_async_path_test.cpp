// The pool search for auto-walk: its own status codes, the snapshot's
// costs, its budget, routes cut before unseen squares, and the result posted
// back to the logic thread through the real thread pool.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/thread_pool.h"
#include "game/map/map.h"
#include "game/map/path_test_support.h"
#include "game/map/tile.h"
#include "game/world/local_player.h"
#include "graphics/platform_window.h"

namespace {

using testsupport::DrawnMap;
using testsupport::stepped;
using Directions = std::vector<Crv::Direction>;
using enum Crv::Direction;

constexpr Position kCentre{1000, 1000, 7};
// Top left corner of the drawn maps: the character at column c of row r stands for the square (995
// + c, 995 + r) on floor 7.
constexpr Position kOrigin{995, 995, 7};
constexpr int kFullBudget = 50'000;
constexpr uint16_t kPassableOutfitId = 13;

class AsyncPathTest : public testsupport::PathMapTest
{
protected:
    void SetUp() override
    {
        PathMapTest::SetUp();
        g_asyncDispatcher = std::make_unique<ThreadPool>(2);
    }

    void TearDown() override
    {
        // The order matters: once the pool is idle no worker can post another result, and the poll
        // then delivers what is still queued before the base class tears down its part.
        g_asyncDispatcher->wait();
        g_asyncDispatcher.reset();
        g_dispatcher.poll();
        PathMapTest::TearDown();
    }

    DrawnMap draw(const std::vector<std::string>& rows) { return testsupport::drawMap(m_map, kOrigin, rows); }

    // Asks for a route, lets the pool finish and the logic thread poll; the
    // result the callback was given, which must run once, here.
    PathFindResultPtr search(const Position& start, const Position& destination)
    {
        int calls = 0;
        PathFindResultPtr delivered;
        std::thread::id ranOn;
        // The callback writes to locals of this function by reference, so it has to run before the
        // function returns; the poll below sees to that.
        m_map.findPathAsync(start, destination, [&](const PathFindResultPtr& result) {
            ++calls;
            delivered = result;
            ranOn = std::this_thread::get_id();
        });
        // Waiting for the pool finishes the search but does not deliver it, which separates the
        // worker's part from the logic thread's.
        g_asyncDispatcher->wait();
        EXPECT_EQ(calls, 0) << "the result waits for the logic thread's poll";
        g_dispatcher.poll();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        // After a failed delivery the callers still get an object they can read, so the test
        // reports failures instead of dereferencing null.
        if (!delivered)
            return std::make_shared<PathFindResult>();
        EXPECT_EQ(delivered->start, start);
        EXPECT_EQ(delivered->destination, destination);
        return delivered;
    }

    // Replays the steps from a start square, so a test can check where a route ends without fixing
    // which of several equal routes was chosen.
    static Position walk(Position from, const Directions& path)
    {
        for (const Crv::Direction direction : path)
            from = stepped(from, direction);
        return from;
    }
};

struct AsyncCase
{
    const char* name;
    std::vector<std::string> rows;
    Crv::AsyncPathFindStatus status;
    Directions path;
};

TEST_F(AsyncPathTest, StatusCodesOfThePoolSearch)
{
    using namespace Crv;
    const std::vector<AsyncCase> cases = {
        {"straight", {"S...G"}, AsyncPathFound, {East, East, East, East}},
        {"destination wall", {"S.#"}, AsyncPathNeverWalkable, {}},
        {"destination without a tile", {"S.x"}, AsyncPathNeverWalkable, {}},
        // Walkable once creatures are ignored: not never, only not now.
        {"creature on the destination", {"S.c"}, AsyncPathNoWay, {}},
    };
    for (const AsyncCase& asyncCase : cases) {
        SCOPED_TRACE(asyncCase.name);
        // The cases share one origin, so tiles left by the previous case would fill squares that
        // the next one needs empty.
        m_map.clean();
        const DrawnMap drawn = draw(asyncCase.rows);
        // The destination is the last character of the row whatever it is, because a wall, a gap
        // or a creature takes the place of the goal mark.
        const Position destination = drawn.at(int(asyncCase.rows[0].size()) - 1, 0);
        const PathFindResultPtr result = search(drawn.start, destination);
        EXPECT_EQ(result->status, asyncCase.status);
        EXPECT_EQ(result->path, asyncCase.path);
        // The failures here are answered with complexity 0, unlike a search that runs and finds
        // nothing, which reports its spent budget.
        EXPECT_EQ(result->complexity == 0, asyncCase.status != AsyncPathFound);
    }
}

TEST_F(AsyncPathTest, SameSquareAndOtherFloors)
{
    const DrawnMap drawn = draw({"S.G"});
    struct Case
    {
        Position destination;
        Crv::AsyncPathFindStatus status;
    };
    // All three are settled without a search, hence the complexity of 0. A floor above or below is
    // refused both for the start's own column and for another square.
    const std::vector<Case> cases = {
        {drawn.start, Crv::AsyncPathSamePosition},
        {Position(drawn.start.x, drawn.start.y, 8), Crv::AsyncPathNoWay},
        {Position(drawn.goal.x, drawn.goal.y, 6), Crv::AsyncPathNoWay},
    };
    for (const Case& decided : cases) {
        SCOPED_TRACE(decided.destination.toString());
        const PathFindResultPtr result = search(drawn.start, decided.destination);
        EXPECT_EQ(result->status, decided.status);
        EXPECT_TRUE(result->path.empty());
        EXPECT_EQ(result->complexity, 0);
    }
}

TEST_F(AsyncPathTest, CreaturesOnTheWayCostADetourUnlessExempt)
{
    // The creature's square costs 2000 more: a detour through the row below
    // is cheaper. The local player and a creature shown as the exempt effect
    // do not count.
    auto localPlayer = std::make_shared<LocalPlayer>();
    // Walk-through like the other two creatures, so the cases differ in the extra cost and not in
    // whether the square can be entered.
    localPlayer->setPassable(true);
    auto exempt = testsupport::pathCreature(7, true);
    Outfit effectLook;
    // The exemption needs the look of an effect together with the matching id, so both are set.
    effectLook.setCategory(ThingCategoryEffect);
    effectLook.setId(kPassableOutfitId);
    exempt->wear(effectLook);
    struct Case
    {
        const char* name;
        CreaturePtr creature;
        bool detour;
    };
    const std::vector<Case> cases = {
        {"a walk-through creature", testsupport::pathCreature(8, true), true},
        {"the local player", localPlayer, false},
        {"the exempt effect look", exempt, false},
    };
    for (const Case& creatureCase : cases) {
        SCOPED_TRACE(creatureCase.name);
        m_map.clean();
        const DrawnMap drawn = draw({"S.x.G", "....."});
        const Position middle = drawn.at(2, 0);
        // The x in the drawing leaves the middle square without a tile; it needs ground before the
        // creature can stand on a walkable square.
        m_map.addThing(testsupport::makeThing<Item>(testsupport::kPathGround), middle);
        m_map.addThing(creatureCase.creature, middle);
        const PathFindResultPtr result = search(drawn.start, drawn.goal);
        ASSERT_EQ(result->status, Crv::AsyncPathFound);
        EXPECT_EQ(walk(drawn.start, result->path), drawn.goal);
        bool crossed = false;
        Position at = drawn.start;
        // Follows the route and notes whether a step lands on the middle square. Once it has, the
        // short circuit stops moving the position, which is not read again.
        for (const Crv::Direction direction : result->path)
            crossed = crossed || (at = stepped(at, direction)) == middle;
        EXPECT_EQ(crossed, !creatureCase.detour);
        // Only the straight route has a single shape, four steps east. A detour may take several,
        // so for it just the end and the avoided square are checked.
        if (!creatureCase.detour) {
            EXPECT_EQ(result->path, Directions(4, East));
        }
    }
}

TEST_F(AsyncPathTest, RoutesStopBeforeTheFirstUnseenSquare)
{
    // Tiles reach five squares east; the destination lies beyond the aware
    // area, where the minimap has seen nothing.
    m_map.setAwareRange({6, 6, 6, 6});
    testsupport::drawMap(m_map, kCentre, {"S....."});
    const PathFindResultPtr result = search(kCentre, {1010, 1000, 7});
    // Found does not mean that the route reaches the destination: it ends at x = 1005, five
    // squares short of 1010, and the caller has to ask again from there.
    EXPECT_EQ(result->status, Crv::AsyncPathFound);
    EXPECT_EQ(result->path, Directions(5, East));
}

TEST_F(AsyncPathTest, SquaresTheMinimapHasSeenCarryTheRouteOn)
{
    m_map.setAwareRange({6, 6, 6, 6});
    testsupport::drawMap(m_map, kCentre, {"S....."});
    // These squares have no tiles, only a minimap record. With the five drawn ones they make an
    // unbroken line of ten steps to 1010.
    for (int x = 1006; x <= 1010; ++x)
        testsupport::rememberOnMinimap({x, 1000, 7}, MinimapTile::kSeen);
    const PathFindResultPtr seen = search(kCentre, {1010, 1000, 7});
    EXPECT_EQ(seen->status, Crv::AsyncPathFound);
    EXPECT_EQ(seen->path, Directions(10, East));

    // The seen flag has to stay set beside the wall flag: the destination is known to be blocked,
    // which rules it out before any search, whereas an unseen one is still worth walking towards.
    testsupport::rememberOnMinimap({1010, 1000, 7}, MinimapTile::kSeen | MinimapTile::kNotWalkable);
    const PathFindResultPtr wall = search(kCentre, {1010, 1000, 7});
    EXPECT_EQ(wall->status, Crv::AsyncPathNeverWalkable);
    EXPECT_EQ(wall->complexity, 0);
}

TEST_F(AsyncPathTest, AnUnreachableDestinationSpendsTheBudget)
{
    // The walls close all eight squares around the goal, so diagonal steps cannot slip in either.
    // The goal itself is walkable, so the early refusal does not apply and the search has to run.
    const DrawnMap drawn = draw({".....", ".###.", ".#G#.", ".###.", "S...."});
    const PathFindResultPtr result = search(drawn.start, drawn.goal);
    EXPECT_EQ(result->status, Crv::AsyncPathNoWay);
    EXPECT_EQ(result->complexity, kFullBudget);
    EXPECT_TRUE(result->path.empty());
}

TEST_F(AsyncPathTest, WithoutAPoolTheResultStillComesFromTheDispatcher)
{
    const DrawnMap drawn = draw({"S.G"});
    // The pool is idle before it is taken away. Moving it out leaves the global pointer null,
    // which is the state under test.
    g_asyncDispatcher->wait();
    std::unique_ptr<ThreadPool> pool = std::move(g_asyncDispatcher);
    int calls = 0;
    m_map.findPathAsync(drawn.start, drawn.goal, [&calls](const PathFindResultPtr& result) {
        ++calls;
        EXPECT_EQ(result->status, Crv::AsyncPathFound);
    });
    // Even without a pool the callback does not run inside findPathAsync, so a caller can finish
    // its own work first in both cases.
    EXPECT_EQ(calls, 0);
    g_dispatcher.poll();
    EXPECT_EQ(calls, 1);
    // Put back because TearDown calls wait through this pointer.
    g_asyncDispatcher = std::move(pool);
}

TEST_F(AsyncPathTest, DiagonalStepsFollowTheConfiguredFactor)
{
    struct Case
    {
        double factor;
        size_t steps;
    };
    // The goal is three columns and three rows away. At factor 1 a diagonal costs as much as a
    // straight step, so three diagonals win. At factor 3 they would cost 9 against 6 for six
    // straight steps.
    for (const Case& factorCase : {Case{1.0, 3}, Case{3.0, 6}}) {
        SCOPED_TRACE(factorCase.factor);
        m_map.clean();
        g_gameConfig.setPlayerDiagonalWalkSpeed(factorCase.factor);
        const DrawnMap drawn = draw({"S...", "....", "....", "...G"});
        const PathFindResultPtr result = search(drawn.start, drawn.goal);
        ASSERT_EQ(result->status, Crv::AsyncPathFound);
        EXPECT_EQ(result->path.size(), factorCase.steps);
        EXPECT_EQ(walk(drawn.start, result->path), drawn.goal);
    }
}

} // namespace
