// The local player's steps ahead of the server on a settable clock: the
// pre-walk queue and its limits, the server's confirmations and corrections,
// the timer that drops unconfirmed steps, the walk lock and refused steps.

#include <vector>

#include "game/protocol/world/world_messages.h"
#include "game/server_message_builder.h"
#include "game/world/local_player_test_support.h"

namespace {

using testsupport::LocalPlayerWalkTest;
using testsupport::runLua;

// Plays both sides of a walk: preWalk queues a square the client guesses, the clock is moved by
// hand, and serverMove, a parsed move message or processWalkCancel then gives the server's answer.
// The results are read from the pre-walk queue, the position, the walk lock and the events
// recorded by the script handlers. Timer limits are mostly probed one millisecond early and again
// on the mark. A step lasts 700 ms at the fixture's pace, so waits are written as kStep plus or
// minus a little.
TEST_F(LocalPlayerWalkTest, ThreeStepsMayWaitForConfirmation)
{
    g_game.setWalkMaxSteps(3);
    for (int step = 1; step <= 3; ++step) {
        ASSERT_TRUE(m_player->canWalk()) << "step " << step;
        m_player->preWalk(Crv::East);
        EXPECT_FALSE(m_player->canWalk()) << "the step is still animating";
        // Moved on in 10 ms slices so that the walk updates run during the step. After 700 ms it
        // has been animated and no longer holds back the next one.
        advanceInSteps(kStep);
    }
    EXPECT_EQ(m_player->getPosition(), east(3)) << "everyone sees the pre-walked position";
    // The third step ends 2100 ms after the first began. An unconfirmed step is dropped after 800
    // ms at this pace, so the queue can hold three only if each new step restarts the timer.
    EXPECT_EQ(m_player->getPreWalks().size(), 3u);
    EXPECT_FALSE(m_player->isWalking());
    // With the animation over, the full queue is what refuses a fourth step.
    EXPECT_FALSE(m_player->canWalk()) << "three steps wait for the server";

    // Confirms the oldest guess only: east(2) and east(3) stay queued, two of the three allowed,
    // so there is room for another step.
    serverMove(kStart, east(1));
    EXPECT_EQ(m_player->getPreWalks().front(), east(2));
    EXPECT_TRUE(m_player->canWalk());
}

TEST_F(LocalPlayerWalkTest, WithoutALimitOneStepWaitsAtATime)
{
    // No limit is set here, and TearDown leaves it at 0 between tests. That value still lets one
    // step go ahead of the server.
    m_player->preWalk(Crv::South);
    advanceInSteps(kStep);
    EXPECT_FALSE(m_player->isWalking());
    EXPECT_FALSE(m_player->canWalk()) << "the queued square is not where the server has the player";
    // The server names the very square that was queued, so the queue empties and walking is free
    // again.
    serverMove(kStart, Position(kStart.x, kStart.y + 1, 7));
    EXPECT_FALSE(m_player->isPreWalking());
    EXPECT_TRUE(m_player->canWalk());
}

TEST_F(LocalPlayerWalkTest, DeadOrLockedPlayersDoNotWalk)
{
    EXPECT_TRUE(m_player->canWalk());
    m_player->lockWalk(500);
    advance(200);
    // The first lock ends at 500 ms and this one would end at 200 + 100 = 300 ms. A shorter lock
    // must not cut a longer one short: at 200 + 299 = 499 ms the player is still locked, at 500 ms
    // free.
    m_player->lockWalk(100);
    EXPECT_TRUE(m_player->isWalkLocked());
    EXPECT_FALSE(m_player->canWalk());
    EXPECT_TRUE(m_player->canWalk(true)) << "the lock can be ignored";
    advance(299);
    EXPECT_TRUE(m_player->isWalkLocked()) << "the later lock is kept";
    advance(1);
    EXPECT_FALSE(m_player->isWalkLocked());
    m_player->lockWalk(1000);
    // Lifts the 1000 ms lock without any time passing.
    m_player->unlockWalk();
    EXPECT_FALSE(m_player->isWalkLocked());

    m_player->setHealthPercent(0);
    // Asked with the lock ignored, so the refusal comes from the zero health and not from a lock.
    EXPECT_FALSE(m_player->canWalk(true));
}

TEST_F(LocalPlayerWalkTest, HealthAtDeathStopsTheStepAndLocksWalking)
{
    m_player->preWalk(Crv::East);
    m_player->setHealthPercent(0);
    m_player->setHealth(0, 150);
    EXPECT_FALSE(m_player->isWalking());
    EXPECT_EQ(events(), "onWalkFinish");
    EXPECT_TRUE(m_player->isWalkLocked());
    // The lock set at death is a short one: it has run out 250 ms later.
    advance(250);
    EXPECT_FALSE(m_player->isWalkLocked());
}

TEST_F(LocalPlayerWalkTest, AServerMoveConfirmsTheOldestStepOrReplacesTheGuess)
{
    m_player->preWalk(Crv::East);
    EXPECT_EQ(m_player->getLastStepToPosition(), east(1));
    advance(100);
    serverMove(kStart, east(1));
    EXPECT_FALSE(m_player->isPreWalking());
    EXPECT_FALSE(m_player->isServerWalking()) << "confirmed, not animated again";
    // A confirmation leaves the walk timer running from the pre-walk 100 ms ago. Starting it again
    // would make the step jump back to its beginning.
    EXPECT_GE(m_player->getWalkTicksElapsed(), 100);

    // Lets the confirmed step finish, so that the next guess starts from a player standing on
    // east(1).
    advanceInSteps(kStep);
    m_player->preWalk(Crv::East);
    const Position south(kStart.x + 1, kStart.y + 1, 7);
    // The guess was east(2), but the server moves the player from east(1) to the square south of
    // it. The guess is dropped and a walk to the server's square starts from zero.
    serverMove(east(1), south);
    EXPECT_FALSE(m_player->isPreWalking());
    EXPECT_TRUE(m_player->isServerWalking());
    EXPECT_EQ(m_player->getLastStepToPosition(), south);
    EXPECT_EQ(m_player->getPosition(), south);
    EXPECT_EQ(m_player->getWalkTicksElapsed(), 0) << "the server's step is animated";
}

// The server's move message, through the map as the protocol moves a
// creature: the player taken off its square and put on the new one. The
// confirmation of a pre-walked step dequeues it at once, so the next step is
// not held back until the drop timer fires.
TEST_F(LocalPlayerWalkTest, TheServersMoveMessageConfirmsTheOldestStepOrReplacesTheGuess)
{
    const Position south(kStart.x, kStart.y + 1, 7);
    const struct
    {
        const char* name;
        // The limit given to setWalkMaxSteps. Both 0 and 1 are tried, as each lets a single step
        // wait.
        uint8_t maxSteps;
        int guessedSteps;
        Position moved;
        // The guesses that must still be waiting after the message, oldest first.
        std::vector<Position> queued;
        bool serverWalking;
    } cases[] = {
        {"the one step allowed, confirmed", 1, 1, east(1), {}, false},
        {"one step at a time, confirmed", 0, 1, east(1), {}, false},
        {"the older of two, confirmed", 2, 2, east(1), {east(2)}, false},
        {"another square than the guess", 1, 1, south, {}, true},
    };
    // The message names the player by id and not by its old square, so the map has to know the
    // creature by that id.
    g_map.addCreature(m_player);
    m_protocol->setLocalPlayer(m_player);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_game.setWalkMaxSteps(c.maxSteps);
        for (int step = 0; step < c.guessedSteps; ++step) {
            m_player->preWalk(Crv::East);
            advanceInSteps(kStep);
        }
        const InputMessagePtr msg =
            testsupport::ServerMessageBuilder().u16(0xFFFF).u32(m_player->getId()).position(c.moved).message();
        gameprotocol::parseCreatureMove(*m_protocol, msg);
        // The parser has to consume the message to its last byte, or whatever followed it in a
        // packet would be read from the wrong place.
        EXPECT_EQ(msg->getUnreadSize(), 0);

        // The qualified call reads the square stored in the base class, which is the server's. The
        // plain getPosition gives the last queued guess instead. In the case with two guesses the
        // first is east(1) while the second is still east(2).
        EXPECT_EQ(m_player->Thing::getPosition(), c.moved);
        EXPECT_EQ(std::vector<Position>(m_player->getPreWalks().begin(), m_player->getPreWalks().end()), c.queued);
        EXPECT_EQ(m_player->isServerWalking(), c.serverWalking);
        EXPECT_EQ(m_player->getPosition(), c.queued.empty() ? c.moved : c.queued.back());
        // The guessed steps have been animated: a confirmed one holds nothing
        // back, the server's own step runs first.
        EXPECT_EQ(m_player->canWalk(), !c.serverWalking);
        advanceInSteps(kStep);
        EXPECT_TRUE(m_player->canWalk()) << "the next step may start";

        // Back to the start for the next case, once the drop timer has
        // emptied the queue.
        advance(1000);
        // The player is put back by hand, because each case moved it on the map and the next one
        // again guesses from kStart.
        m_player->stopWalk();
        g_map.removeThing(m_player);
        g_map.addThing(m_player, kStart);
        advance(kStep);
        // Fatal, since a leftover guess or a wrong square would make the following cases fail for
        // reasons of their own.
        ASSERT_FALSE(m_player->isPreWalking());
        ASSERT_EQ(m_player->getPosition(), kStart);
    }
}

TEST_F(LocalPlayerWalkTest, UnconfirmedStepsAreDroppedAfterTheStepOrThePing)
{
    struct Case
    {
        uint16_t speed;
        int ping;
        int delay;
    };
    // Speed 75 gives 2000 ms steps.
    const Case cases[] = {{kSpeed, -1, kStep + 100}, {kSpeed, 850, 950}, {kSpeed, 4000, 1000}, {75, -1, 1000}};
    for (const Case& c : cases) {
        m_player->setSpeed(c.speed);
        g_game.setPing(c.ping);
        // Long enough for the previous case's timers to run out, even after the 2000 ms steps.
        advance(3000);
        ASSERT_TRUE(m_player->canWalk()) << c.speed;
        m_player->preWalk(Crv::North);
        advance(c.delay - 1);
        EXPECT_TRUE(m_player->isPreWalking()) << c.speed << " ping " << c.ping;
        advance(1);
        EXPECT_FALSE(m_player->isPreWalking()) << c.speed << " ping " << c.ping;
        EXPECT_EQ(m_player->getPosition(), kStart);
        // At speed 75 the step outlives its place in the queue, so the animation is ended by hand.
        m_player->stopWalk();
    }
}

TEST_F(LocalPlayerWalkTest, ASpeedChangeRestartsTheDropTimer)
{
    m_player->preWalk(Crv::North);
    advance(500);
    // Speed 230 gives 150000 / 230, about 652 ms, which the 50 ms beat rounds up to 700 again, so
    // kStep still holds. The drop now comes at 500 + 800 = 1300 ms. Without the restart it would
    // come at 800 ms, well inside the next wait.
    m_player->setSpeed(kSpeed + 10);
    advance(kStep + 99);
    EXPECT_TRUE(m_player->isPreWalking()) << "timed again from the speed change";
    advance(1);
    EXPECT_FALSE(m_player->isPreWalking());
}

TEST_F(LocalPlayerWalkTest, ARefusedStepDropsTheQueueTurnsAndTells)
{
    m_player->preWalk(Crv::East);
    m_player->preWalk(Crv::East);
    g_game.processWalkCancel(Crv::West);
    EXPECT_FALSE(m_player->isPreWalking());
    EXPECT_FALSE(m_player->isWalking());
    EXPECT_EQ(m_player->getDirection(), Crv::West);
    // The stopped step reports its end before the cancel is told. The 3 is the direction handed to
    // the handler, here West.
    EXPECT_EQ(events(), "onWalkFinish, onCancelWalk 3");
    EXPECT_TRUE(m_player->isWalkLocked());
    advance(250);
    EXPECT_FALSE(m_player->isWalkLocked());

    // Called with no direction: the handler gets 8, and nothing was walking, so no second
    // onWalkFinish is recorded.
    m_player->cancelWalk();
    EXPECT_EQ(m_player->getDirection(), Crv::West) << "no direction keeps the facing";
    EXPECT_EQ(events(), "onWalkFinish, onCancelWalk 3, onCancelWalk 8");
}

// Hears the camera moves the map tells its views of.
class CameraListener : public MapView
{
public:
    void onCameraMove(const Point& offset) override { moves.push_back(offset); }

    std::vector<Point> moves;
};

TEST_F(LocalPlayerWalkTest, ARefusedStepTellsTheCameraTheWalkOffset)
{
    const auto view = std::make_shared<CameraListener>();
    g_map.addMapView(view);

    // A pre-walked step is stopped: the creature stands on its square again.
    m_player->preWalk(Crv::East);
    advanceInSteps(kStep / 2);
    // The offset must be non-zero before the refusal, or the zero offset expected afterwards would
    // prove nothing.
    ASSERT_NE(m_player->getWalkOffset(), Point());
    ASSERT_TRUE(view->moves.empty()) << "a camera that does not follow hears no steps";
    g_game.processWalkCancel(Crv::West);
    // Exactly one move is told, and with the offset after the stop: the refusal ends the step
    // first and informs the camera second.
    EXPECT_EQ(view->moves, std::vector<Point>{Point()});

    // The server's own step goes on: the camera is told where it has come.
    advance(250);
    view->moves.clear();
    serverMove(kStart, east(1));
    advanceInSteps(kStep / 2);
    // Read before the refusal, because the camera must be told this same offset while the step
    // continues.
    const Point halfway = m_player->getWalkOffset();
    ASSERT_NE(halfway, Point());
    g_game.processWalkCancel(Crv::West);
    EXPECT_TRUE(m_player->isWalking());
    EXPECT_EQ(view->moves, std::vector<Point>{halfway});
    g_map.removeMapView(view);
}

TEST_F(LocalPlayerWalkTest, ACreatureInTheWayOfTheQueuedSquareCancelsTheStep)
{
    const auto blocker = std::make_shared<testsupport::TestCreature>(9);
    g_map.addThing(blocker, east(1));
    // The blocker is entered among the tile's walking creatures as well as placed on it, and that
    // entry is taken out again at the end of the test.
    g_map.getTile(east(1))->addWalkingCreature(blocker);
    // The drop timer armed by the pace set up has run by now.
    advance(kStep);
    // Recorded in this test only, to show that a refused guess never announces a change of
    // position.
    runLua("player.onPositionChange = function() table.insert(events, 'onPositionChange') end");
    m_player->preWalk(Crv::East);
    EXPECT_FALSE(m_player->isWalking());
    // Refused by the step's first update, before its drop timer was armed.
    EXPECT_FALSE(m_player->isPreWalking()) << "the refused step is not left queued";
    EXPECT_EQ(m_player->getPosition(), kStart);
    EXPECT_EQ(events(), "onWalkFinish, onCancelWalk 8") << "the refused move is not announced";
    runLua("player.onPositionChange = nil");

    blocker->setPassable(true);
    m_player->preWalk(Crv::East);
    EXPECT_TRUE(m_player->isPreWalking()) << "a passable creature is no obstacle";
    g_map.getTile(east(1))->removeWalkingCreature(blocker);
}

TEST_F(LocalPlayerWalkTest, AFollowingCameraAddsTenMillisecondsPerQueuedStep)
{
    EXPECT_EQ(m_player->getStepDuration(), uint32_t(kStep));
    m_player->setCameraFollowing(true);
    // The surcharge is 10 ms for each queued step and at least 10 ms: 710 with none or one queued,
    // 730 with three.
    EXPECT_EQ(m_player->getStepDuration(), uint32_t(kStep + 10)) << "an empty queue counts as one";
    m_player->preWalk(Crv::East);
    EXPECT_EQ(m_player->getStepDuration(), uint32_t(kStep + 10));
    g_game.setWalkMaxSteps(3);
    m_player->preWalk(Crv::East);
    m_player->preWalk(Crv::East);
    EXPECT_EQ(m_player->getStepDuration(), uint32_t(kStep + 30));
    m_player->setCameraFollowing(false);
    // The three steps are still queued, yet the extra time goes as soon as the camera stops
    // following.
    EXPECT_EQ(m_player->getStepDuration(), uint32_t(kStep));
}

} // namespace
