// Creature steps on a settable clock: step durations and their cache, the
// walk offset and walking tile through a step, turning, the walking
// animation and walking in place.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/app/event_dispatcher.h"
#include "game/map/tile.h"
#include "game/map_test_support.h"
#include "game/world/creature.h"
#include "game/world/player.h"
#include "graphics/platform_window.h"
#include "script/lua_test_support.h"

namespace {

using testsupport::TypeBuilder;

constexpr uint16_t kGround = 1;
constexpr uint16_t kNoSpeedGround = 2;
constexpr uint16_t kLook = 128;
constexpr uint16_t kThreePhaseLook = 129;
const Position kOrigin(100, 100, 7);

class CreatureWalkTest : public ::testing::Test, protected testsupport::FreshWorld
{
protected:
    void SetUp() override
    {
        startFreshWorld();
        m_engine.start();
        testsupport::registerCreatureClasses();
        TypeBuilder(ThingCategoryItem, kGround).attr(ThingAttrGround).groundSpeed(150);
        TypeBuilder(ThingCategoryItem, kNoSpeedGround).attr(ThingAttrGround);
        TypeBuilder(ThingCategoryCreature, kLook).type()->setAnimationPhasesCount(2);
        TypeBuilder(ThingCategoryCreature, kThreePhaseLook).type()->setAnimationPhasesCount(3);
        g_gameConfig.setLastSupportedVersion(1100);
        g_game.setClientVersion(860);
        g_map.init();
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy)
                g_map.addThing(testsupport::makeThing<Item>(kGround), Position(kOrigin.x + dx, kOrigin.y + dy, 7));
        }
        m_creature = dressed(std::make_shared<Creature>(), kLook);
    }
    void TearDown() override
    {
        m_creature->stopWalk();
        m_creature->setStaticWalking(0);
        g_map.clean();
        g_window.keyListeners.pop_back();
        // Pending step events hold their creature until they run.
        advance(1000);
        g_game.setServerBeat(50);
        Creature::setSpeedFormula(0, 0, 0);
        m_creature.reset();
        m_engine.stop();
        stopFreshWorld();
    }

    static CreaturePtr dressed(const CreaturePtr& creature, uint16_t look)
    {
        Outfit outfit;
        outfit.setId(look);
        creature->setId(5);
        creature->setOutfit(outfit, false);
        creature->setSpeed(220);
        return creature;
    }

    // Moves the clock on and runs what has come due.
    void advance(int millis)
    {
        m_now += millis;
        setClock(m_now);
        g_dispatcher.poll();
    }

    // The creature placed at a new square, as the server's move leaves it,
    // and its step from the old one started.
    void step(const Position& from, const Position& to)
    {
        m_creature->setPosition(to);
        m_creature->walk(from, to);
    }

    testsupport::LuaEngineSession m_engine;
    int64_t m_now = 1'000'000;
    CreaturePtr m_creature;
};

} // namespace

TEST_F(CreatureWalkTest, StepDurationsFollowVersionSwitchAndGround)
{
    const struct
    {
        uint16_t version;
        bool force;
        uint32_t straight;
        uint32_t diagonal;
    } cases[] = {
        {860, true, 700, 2100},
        {860, false, 700, 2100},
        {800, false, 681, 1362},
        {800, true, 700, 2100},
    };
    for (const auto& c : cases) {
        g_game.setClientVersion(c.version);
        g_gameConfig.setForceNewWalkingFormula(c.force);
        const auto creature = dressed(std::make_shared<Creature>(), kLook);
        creature->setPosition(kOrigin);
        creature->walk(Position(99, 101, 7), kOrigin);
        EXPECT_EQ(creature->getStepDuration(true), c.straight) << c.version << " " << c.force;
        EXPECT_EQ(creature->getStepDuration(), c.diagonal) << c.version << " " << c.force;
        creature->stopWalk();
    }

    // No tile, or a ground without a speed of its own, counts as 150.
    g_gameConfig.setForceNewWalkingFormula(false);
    g_game.setClientVersion(800);
    m_creature->setPosition(Position(300, 300, 7));
    EXPECT_EQ(m_creature->getStepDuration(true, Crv::North), 681u);
    g_map.addThing(testsupport::makeThing<Item>(kNoSpeedGround), Position(300, 299, 7));
    m_creature->setSpeed(200);
    EXPECT_EQ(m_creature->getStepDuration(true, Crv::North), 750u);
}

// Scripts set the diagonal factor: a diagonal step that is no number of
// milliseconds takes none, one past the 32 bits takes the longest they hold.
TEST_F(CreatureWalkTest, ADiagonalFactorOutsideTheDurationsRangeIsHeldToIt)
{
    g_game.setClientVersion(860);
    const double factor = g_gameConfig.getCreatureDiagonalWalkSpeed();
    const struct
    {
        double factor;
        uint32_t diagonal;
    } cases[] = {
        {1.5, 1050},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-2.0, 0},
        {1e30, std::numeric_limits<uint32_t>::max()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<uint32_t>::max()},
    };
    for (const auto& c : cases) {
        g_gameConfig.setCreatureDiagonalWalkSpeed(c.factor);
        const auto creature = dressed(std::make_shared<Creature>(), kLook);
        creature->setPosition(kOrigin);
        creature->walk(Position(99, 101, 7), kOrigin);
        EXPECT_EQ(creature->getStepDuration(true), 700u) << c.factor;
        EXPECT_EQ(creature->getStepDuration(), c.diagonal) << c.factor;
        creature->stopWalk();
    }
    g_gameConfig.setCreatureDiagonalWalkSpeed(factor);
}

TEST_F(CreatureWalkTest, TheCacheHoldsUntilSpeedOrGroundChanges)
{
    m_creature->setPosition(kOrigin);
    EXPECT_EQ(m_creature->getStepDuration(true, Crv::East), 700u);
    g_game.setServerBeat(300);
    EXPECT_EQ(m_creature->getStepDuration(true, Crv::East), 700u);
    m_creature->setSpeed(221);
    EXPECT_EQ(m_creature->getStepDuration(true, Crv::East), 900u);

    // A beat of 0 from the server counts as 1.
    g_game.setServerBeat(0);
    m_creature->setSpeed(220);
    EXPECT_EQ(m_creature->getStepDuration(true, Crv::East), 681u);

    // Without a speed a step has no duration and ends at once instead of
    // never.
    m_creature->setSpeed(0);
    EXPECT_EQ(m_creature->getStepDuration(), 0u);
    step(kOrigin, Position(101, 100, 7));
    EXPECT_FALSE(m_creature->isWalking());
    EXPECT_EQ(m_creature->getWalkOffset(), Point(0, 0));
}

TEST_F(CreatureWalkTest, AnUncomputedFormulaSpeedCountsAsOneAndLongStepsDoNotWrap)
{
    g_game.enableFeature(36);
    Creature::setSpeedFormula(857.36, 261.29, -4795.01);
    // The speed was set before the formula was known.
    m_creature->setPosition(kOrigin);
    EXPECT_EQ(m_creature->getFormulaSpeed(), 0);
    m_creature->walk(Position(99, 99, 7), kOrigin);
    EXPECT_EQ(m_creature->getStepDuration(true), 150000u);
    EXPECT_EQ(m_creature->getStepDuration(), 450000u);
}

TEST_F(CreatureWalkTest, AStepMovesTheOffsetAndTheWalkingTile)
{
    const Position east(101, 100, 7);
    step(kOrigin, east);
    EXPECT_TRUE(m_creature->isWalking());
    EXPECT_EQ(m_creature->getDirection(), Crv::East);
    EXPECT_EQ(m_creature->getWalkOffset(), Point(-32, 0));
    EXPECT_EQ(m_creature->getWalkingTile(), g_map.getTile(kOrigin));
    // Stepping east it belongs to the new square from the first pixel on.
    advance(22);
    EXPECT_EQ(m_creature->getWalkOffset(), Point(-31, 0));
    EXPECT_EQ(m_creature->getWalkingTile(), g_map.getTile(east));

    advance(328);
    EXPECT_EQ(m_creature->getWalkOffset(), Point(-16, 0));
    EXPECT_NEAR(m_creature->getStepProgress(), 0.5f, 1e-6f);
    advance(350);
    EXPECT_FALSE(m_creature->isWalking());
    EXPECT_EQ(m_creature->getWalkOffset(), Point(0, 0));
    EXPECT_EQ(m_creature->getWalkingTile(), nullptr);
    EXPECT_TRUE(g_map.getTile(east)->getWalkingCreatures().empty());

    // Stepping west it stays on the old square until the step ends.
    step(east, kOrigin);
    EXPECT_EQ(m_creature->getWalkOffset(), Point(32, 0));
    EXPECT_EQ(m_creature->getWalkingTile(), g_map.getTile(east));
}

TEST_F(CreatureWalkTest, ADiagonalStepEndsAfterTheStraightDuration)
{
    const Position southEast(101, 101, 7);
    step(kOrigin, southEast);
    EXPECT_EQ(m_creature->getWalkOffset(), Point(-32, -32));
    // Past version 860 the origin keeps a south-east walker for half a step.
    EXPECT_EQ(m_creature->getWalkingTile(), g_map.getTile(kOrigin));
    advance(350);
    EXPECT_EQ(m_creature->getWalkingTile(), g_map.getTile(southEast));
    EXPECT_FLOAT_EQ(m_creature->getStepTicksLeft(), 2100.0f - 350.0f);
    advance(350);
    EXPECT_FALSE(m_creature->isWalking());
}

TEST_F(CreatureWalkTest, TurnsWaitForTheStepToEnd)
{
    step(kOrigin, Position(100, 99, 7));
    m_creature->turn(Crv::South);
    EXPECT_EQ(m_creature->getDirection(), Crv::North);
    advance(700);
    EXPECT_EQ(m_creature->getDirection(), Crv::South);

    step(Position(100, 99, 7), kOrigin);
    m_creature->turn(Crv::West);
    m_creature->turn(Crv::InvalidDirection);
    advance(700);
    EXPECT_EQ(m_creature->getDirection(), Crv::South);

    m_creature->turn(Crv::NorthEast);
    EXPECT_EQ(m_creature->getDirection(), Crv::NorthEast);
    EXPECT_EQ(m_creature->getPatternX(), int(Crv::East));
    m_creature->setDirection(Crv::InvalidDirection);
    EXPECT_EQ(m_creature->getDirection(), Crv::NorthEast);

    // The same square walks nowhere; another floor at the same x and y east.
    m_creature->walk(kOrigin, kOrigin);
    EXPECT_FALSE(m_creature->isWalking());
    m_creature->setPosition(Position(100, 100, 6));
    m_creature->walk(kOrigin, Position(100, 100, 6));
    EXPECT_EQ(m_creature->getDirection(), Crv::East);
}

TEST_F(CreatureWalkTest, WalkingPhasesCycleAndDropAfterABeat)
{
    m_creature = dressed(std::make_shared<Creature>(), kThreePhaseLook);
    // Three phases count as two, each 700 / 2 = 350 ms, at most 205.
    step(kOrigin, Position(101, 100, 7));
    std::string phases;
    for (int i = 0; i < 3; ++i) {
        advance(205);
        phases += std::to_string(m_creature->getWalkAnimationPhase());
    }
    EXPECT_EQ(phases, "121");
    advance(100);
    EXPECT_FALSE(m_creature->isWalking());
    EXPECT_EQ(m_creature->getWalkAnimationPhase(), 1);
    // One server beat after the step the creature stands.
    advance(50);
    EXPECT_EQ(m_creature->getWalkAnimationPhase(), 0);

    m_creature->setDisableWalkAnimation(false);
    EXPECT_FALSE(m_creature->isDisabledWalkAnimation());
    m_creature->setDisableWalkAnimation(true);
    EXPECT_TRUE(m_creature->isDisabledWalkAnimation());
}

TEST_F(CreatureWalkTest, WalkingInPlaceCyclesEvenAtTheSmallestPace)
{
    m_creature->setStaticWalking(10);
    advance(1);
    EXPECT_EQ(m_creature->getWalkAnimationPhase(), 0);
    advance(25);
    EXPECT_GT(m_creature->getWalkAnimationPhase(), 0);
    m_creature->setStaticWalking(0);
    EXPECT_EQ(m_creature->getWalkAnimationPhase(), 0);
}

TEST_F(CreatureWalkTest, AJumpPeaksHalfwayAndEndsFlat)
{
    m_creature->jump(32, 1000);
    float highest = 0;
    int64_t peakAt = 0;
    for (int t = 1; t <= 1000; ++t) {
        advance(1);
        if (m_creature->getJumpOffset().y > highest) {
            highest = m_creature->getJumpOffset().y;
            peakAt = t;
        }
        // A second jump while one runs is ignored.
        if (t == 250)
            m_creature->jump(100, 100);
    }
    EXPECT_FLOAT_EQ(highest, 32.0f);
    EXPECT_EQ(peakAt, 500);
    EXPECT_EQ(m_creature->getJumpOffset(), PointF(0, 0));

    // A flat jump ends at once.
    m_creature->jump(0, 1000);
    EXPECT_EQ(m_creature->getJumpOffset(), PointF(0, 0));
}

TEST_F(CreatureWalkTest, DrawingReadsDisplacementPhaseSizeAndElevation)
{
    TypeBuilder(ThingCategoryCreature, 140).type()->setDisplacement(Point(5, 6));
    TypeBuilder(ThingCategoryCreature, 141).type()->setDisplacement(Point(3, 4));
    Outfit mounted;
    mounted.setId(140);
    m_creature->setOutfit(mounted, false);
    EXPECT_EQ(m_creature->getDisplacementX(), 5);
    mounted.setMount(141);
    m_creature->setOutfit(mounted, false);
    EXPECT_EQ(m_creature->getDisplacementX() * 10 + m_creature->getDisplacementY(), 34);
    EXPECT_EQ(m_creature->getDisplacement(), Point(5, 6));
    EXPECT_EQ(m_creature->getExactSize(), 32);

    // Walking phases draw unless the walking animation is held.
    m_creature = dressed(std::make_shared<Creature>(), kLook);
    step(kOrigin, Position(101, 100, 7));
    advance(205);
    EXPECT_EQ(m_creature->getCurrentAnimationPhase(false), 1);
    EXPECT_EQ(m_creature->getCurrentAnimationPhase(true), 0);
    m_creature->setDisableWalkAnimation(true);
    EXPECT_EQ(m_creature->getCurrentAnimationPhase(false), 0);
    m_creature->setAnimate(false);
    m_creature->setDisableWalkAnimation(false);
    EXPECT_EQ(m_creature->getCurrentAnimationPhase(false), 0);
}

TEST_F(CreatureWalkTest, ElevationBlendsAcrossAStepWhenSmoothed)
{
    TypeBuilder(ThingCategoryItem, 50).elevation(16);
    g_map.addThing(testsupport::makeThing<Item>(50), Position(100, 101, 7));
    const Position south(100, 101, 7);
    step(kOrigin, south);
    advance(350);
    EXPECT_EQ(m_creature->getDrawElevation(), 16);
    g_game.enableFeature(115);
    EXPECT_EQ(m_creature->getDrawElevation(), 8);
    advance(400);
    EXPECT_EQ(m_creature->getDrawElevation(), 16);
}

// ---- a creature the camera follows ------------------------------------------------

// Counts its step updates and asks for time of its own on followed steps. At
// namespace scope: its script class is its plain name.
class CountingWalker : public Creature
{
public:
    void onWalking() override
    {
        if (++updates == unfollowedAfter)
            setCameraFollowing(false);
    }
    int updates = 0;
    // The update after which the camera lets the walker go (0: never).
    int unfollowedAfter = 0;

protected:
    uint32_t cameraStepAllowance() const override { return 30; }
};

namespace {

// Hears what the map tells its views of a followed creature.
class ListeningView : public MapView
{
public:
    void onCameraMove(const Point& offset) override { cameraMoves.push_back(offset); }
    void onTileUpdate(const Position& position, const ThingPtr& /*thing*/, Crv::Operation operation) override
    {
        if (operation == Crv::OperationClean)
            cleanedTiles.push_back(position);
    }

    std::vector<Point> cameraMoves;
    std::vector<Position> cleanedTiles;
};

class FollowedCreatureTest : public CreatureWalkTest
{
protected:
    void SetUp() override
    {
        CreatureWalkTest::SetUp();
        g_lua.registerClass<CountingWalker, Creature>();
        g_map.addMapView(m_view);
        m_creature = dressed(m_walker, kLook);
    }
    void TearDown() override
    {
        g_map.removeMapView(m_view);
        CreatureWalkTest::TearDown();
    }

    std::shared_ptr<ListeningView> m_view = std::make_shared<ListeningView>();
    std::shared_ptr<CountingWalker> m_walker = std::make_shared<CountingWalker>();
};

} // namespace

TEST_F(FollowedCreatureTest, AFollowedStepMovesTheCameraOnEveryPass)
{
    const Position east(101, 100, 7);
    m_walker->setCameraFollowing(true);
    step(kOrigin, east);
    EXPECT_EQ(m_view->cameraMoves, std::vector<Point>{Point(-32, 0)});
    EXPECT_EQ(m_walker->updates, 1);
    // Updated on each pass, though no time went by: the camera moves only
    // when the offset does.
    g_dispatcher.poll();
    g_dispatcher.poll();
    EXPECT_EQ(m_walker->updates, 3);
    EXPECT_EQ(m_view->cameraMoves.size(), 1u);
    // The walker's allowance makes the step 730 ms long.
    advance(22);
    EXPECT_EQ(m_view->cameraMoves.size(), 1u);
    advance(1);
    advance(706);
    EXPECT_TRUE(m_walker->isWalking());
    advance(1);
    EXPECT_FALSE(m_walker->isWalking());
    EXPECT_EQ(m_view->cameraMoves, (std::vector<Point>{Point(-32, 0), Point(-31, 0), Point(-1, 0), Point(0, 0)}));
    EXPECT_EQ(m_view->cleanedTiles, (std::vector<Position>{kOrigin, east}));
}

TEST_F(FollowedCreatureTest, AnUnfollowedStepTellsTheViewsNothing)
{
    step(kOrigin, Position(101, 100, 7));
    g_dispatcher.poll();
    EXPECT_EQ(m_walker->updates, 1) << "the next update waits for its interval";
    advance(16);
    EXPECT_EQ(m_walker->updates, 2);
    advance(700);
    m_walker->jump(10, 100);
    advance(100);
    EXPECT_TRUE(m_view->cameraMoves.empty());
    EXPECT_TRUE(m_view->cleanedTiles.empty());
}

TEST_F(FollowedCreatureTest, AFollowedJumpAndAppearanceMoveTheCamera)
{
    m_walker->setCameraFollowing(true);
    m_walker->jump(10, 100);
    EXPECT_EQ(m_view->cameraMoves.size(), 1u);
    for (int t = 0; t < 100; ++t)
        advance(1);
    EXPECT_GT(m_view->cameraMoves.size(), 2u);
    EXPECT_EQ(m_walker->getJumpOffset(), PointF(0, 0));

    // Placed on the map, and put back where it was.
    m_view->cameraMoves.clear();
    g_map.addThing(m_walker, Position(200, 200, 7));
    EXPECT_EQ(m_view->cameraMoves, std::vector<Point>{Point(0, 0)});
    g_map.removeThing(m_walker);
    g_map.addThing(m_walker, Position(200, 200, 7));
    EXPECT_EQ(m_view->cameraMoves.size(), 1u);
}

TEST_F(FollowedCreatureTest, AFollowedStepTakesTheWalkersAllowance)
{
    m_walker->setPosition(kOrigin);
    EXPECT_EQ(m_walker->getStepDuration(true, Crv::East), 700u);
    m_walker->setCameraFollowing(true);
    EXPECT_EQ(m_walker->getStepDuration(true, Crv::East), 730u);
    m_walker->setSpeed(0);
    EXPECT_EQ(m_walker->getStepDuration(true, Crv::East), 0u) << "no pace, no step";
}

// The program's end shuts the dispatcher down, which drains its plain events
// until none is posted; a followed step posts one on every pass. In a child
// process: a dispatcher shut down stays so.
using FollowedCreatureDeathTest = FollowedCreatureTest;

TEST_F(FollowedCreatureDeathTest, AFollowedStepLetsTheDispatcherShutDown)
{
    EXPECT_EXIT(
        {
            m_walker->setCameraFollowing(true);
            // A step that went on posting ends its following after a bound
            // number of passes, so that the fault fails the test instead
            // of hanging it.
            m_walker->unfollowedAfter = 100;
            step(kOrigin, Position(101, 100, 7));
            g_dispatcher.shutdown();
            std::fprintf(stderr, "shut down after %d updates\n", m_walker->updates);
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "shut down after 2 updates");
}
