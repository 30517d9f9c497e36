// The local player's auto-walk on a settable clock, with route searches the
// test answers itself: planning, sending, progress along the route, the
// watchdog, waiting for a route, the recovery window and stale answers; and
// the session's rules for sending a route.

#include <functional>

#include "core/app/application.h"
#include "core/app/thread_pool.h"
#include "core/test_support.h"
#include "game/world/local_player_test_support.h"

namespace {

using testsupport::LocalPlayerWalkTest;
using testsupport::runLua;

// The statuses an answer can carry. A status that ends the walk comes back as the number in
// onAutoWalkFail, so the event strings expected below, such as "onAutoWalkFail 2" and
// "onAutoWalkFail 4", have to change together with these values.
constexpr uint8_t kFound = 0;
constexpr uint8_t kSamePosition = 1;
constexpr uint8_t kNeverWalkable = 2;
constexpr uint8_t kNoWay = 4;
// Ping unknown: 2 steps of 700 ms and 200.
constexpr int kWatchdog = 1600;

// Replaces the player's route search with a list. A search that the player starts stays open until
// the test answers it, so a test can answer late, answer twice, answer out of order or not answer
// at all, while the clock moves only through advance().
class AutoWalkTest : public LocalPlayerWalkTest
{
protected:
    // One search as the player asked for it. The handler is the way back into the player and stays
    // callable after a newer request or a stop, which is what the tests of stale answers rely on.
    struct Request
    {
        Position start;
        Position destination;
        LocalPlayer::PathHandler handler;
    };

    void SetUp() override
    {
        LocalPlayerWalkTest::SetUp();
        // The function only stores the request and never calls the handler, so autoWalk() returns
        // before any route is known. Expectations placed between autoWalk() and answer() therefore
        // see a player who is auto-walking without a route.
        m_player->setPathSearch(
            [this](const Position& start, const Position& destination, LocalPlayer::PathHandler handler) {
                m_requests.push_back({start, destination, std::move(handler)});
            });
        // The steps' own ends are not what these tests follow.
        runLua("player.onWalkFinish = nil events = {}");
    }

    void TearDown() override
    {
        m_requests.clear();
        // The function set in SetUp captures this fixture, so the player must lose it before the
        // fixture is gone.
        m_player->setPathSearch(nullptr);
        LocalPlayerWalkTest::TearDown();
    }

    // Answers a request as the search would, from where it was asked.
    void answer(size_t index, uint8_t status, std::vector<Crv::Direction> path)
    {
        // The request is copied, not referenced: the handler may start another search at once, as
        // it does for an answer from an old start. That search appends to m_requests and can move
        // the vector's elements while the handler is still running. An index out of range throws
        // in at() and fails the test.
        const Request request = m_requests.at(index);
        request.handler(AutoWalkPath{status, std::move(path), request.start, request.destination});
    }
    void answerLast(uint8_t status, std::vector<Crv::Direction> path)
    {
        // With no request at all the index wraps round to the largest size_t, and at() throws
        // instead of reading outside the list.
        answer(m_requests.size() - 1, status, std::move(path));
    }

    // A walk to three squares east with its route of three steps sent.
    void walkingEastRoute()
    {
        // Adds one entry to m_requests and leaves it there. Tests that count later searches
        // therefore take the size after this call and compare against that, not against zero.
        m_player->autoWalk(east(3));
        // A server step runs, so the route's first step is not pre-walked.
        m_player->walk(Position(kStart.x - 1, kStart.y, 7), kStart);
        answerLast(kFound, {Crv::East, Crv::East, Crv::East});
        // Messages and events of the start are dropped, so a test sees only what follows. The
        // player's own count is not reset: getRoutesSent() is 1 from here on.
        m_protocol->sent.clear();
        runLua("events = {}");
    }

    std::string sent() const
    {
        // The messages are joined in the order they were sent, so one comparison checks their
        // content, number and order. An empty string means that nothing went out.
        std::string text;
        for (const std::string& message : m_protocol->sent)
            text += (text.empty() ? "" : ", ") + message;
        return text;
    }

    // The searches asked for, oldest first. Answering one does not remove it, so a growing size
    // means a new search and nothing else.
    std::vector<Request> m_requests;
};

// A route from a standing player's square is not predicted; a step the
// player takes on it may follow while the previous one still animates.
TEST_F(AutoWalkTest, AFoundRouteIsSentAndItsFirstStepPreWalked)
{
    EXPECT_TRUE(m_player->autoWalk(east(3)));
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].start, kStart);
    EXPECT_EQ(m_requests[0].destination, east(3));
    EXPECT_TRUE(m_player->isAutoWalking());
    EXPECT_TRUE(m_player->isWalkLocked()) << "a new request holds the keys back";

    answer(0, kFound, {Crv::East, Crv::East, Crv::East});
    EXPECT_EQ(sent(), "route 3");
    EXPECT_EQ(events(), "onAutoWalk 3");
    EXPECT_EQ(m_player->getPosition(), kStart) << "no unconfirmed step to continue";
    EXPECT_EQ(m_player->getRoutesSent(), 1);
    m_player->preWalk(Crv::East);
    EXPECT_EQ(m_player->getPosition(), east(1)) << "the first step is pre-walked";
    EXPECT_FALSE(m_player->canWalk(true)) << "one unconfirmed step at a time";
    // With room for three unconfirmed steps the one pending step no longer refuses the next. What
    // is left to decide is the step's animation, which still runs because the clock has not moved
    // since preWalk().
    g_game.setWalkMaxSteps(3);
    EXPECT_TRUE(m_player->canWalk(true)) << "an auto-walking player may step while animating";
    // Only the auto-walk ends here; the pending step and its animation stay as they were. The
    // change of canWalk(true) from true to false therefore comes from the auto-walk alone.
    m_player->stopAutoWalk();
    EXPECT_FALSE(m_player->canWalk(true)) << "others wait for the step's end";
}

TEST_F(AutoWalkTest, AHandlerThatStopsTheWalkLeavesTheAnnouncedRouteWhole)
{
    // The Lua handler below calls this on the player it is given, while the route is still being
    // announced. The stop ends the walk, yet the message must carry the three steps that the event
    // named, so it may not depend on what the player still keeps after the event.
    g_lua.bindClassMemberFunction<LocalPlayer>("stopAutoWalk", &LocalPlayer::stopAutoWalk);
    runLua(R"lua(
g_game.onAutoWalk = function(p, path)
    table.insert(events, 'onAutoWalk ' .. #path)
    p:stopAutoWalk()
end
)lua");
    m_player->autoWalk(east(3));
    answerLast(kFound, {Crv::East, Crv::East, Crv::East});
    EXPECT_EQ(events(), "onAutoWalk 3");
    EXPECT_EQ(sent(), "route 3") << "the route the scripts were told of";
    EXPECT_FALSE(m_player->isAutoWalking());
}

TEST_F(AutoWalkTest, ScriptsAskingForNoDirectionOrNoSquareAreRefused)
{
    g_lua.bindClassMemberFunction<LocalPlayer>("preWalk", &LocalPlayer::preWalk);
    g_lua.bindClassMemberFunction<LocalPlayer>("autoWalk", &LocalPlayer::autoWalk);
    struct Case
    {
        const char* script;
        const char* error;
    };
    // The preWalk scripts are judged by the log and by the player's state. The autoWalk ones also
    // assert in Lua that the call answered false. In the last case x and y are ordinary values, so
    // the floor alone must get the position refused.
    const Case cases[] = {
        {"player:preWalk(8)", "preWalk: 8 is no direction"},
        {"player:preWalk(200)", "preWalk: 200 is no direction"},
        {"assert(player:autoWalk({x = 65535, y = 65535, z = 255}) == false)",
         "autoWalk: 65535,65535,255 is no map position"},
        {"assert(player:autoWalk({x = 101, y = 100, z = 16}) == false)", "autoWalk: 101,100,16 is no map position"},
    };
    // A walk under way, which a refused request leaves alone.
    walkingEastRoute();
    const size_t asked = m_requests.size();
    for (const Case& c : cases) {
        // A new watch for each case, so that the count of 1 belongs to this script and not to the
        // ones before it.
        const testsupport::LogWatch log;
        runLua(c.script);
        EXPECT_EQ(log.count(c.error), 1) << c.script;
        EXPECT_FALSE(m_player->isPreWalking()) << c.script;
        EXPECT_EQ(m_player->getPosition(), kStart) << c.script;
        EXPECT_EQ(m_player->getAutoWalkDestination(), east(3)) << c.script;
        // A refused request must return before it touches the walk: the destination stays east(3),
        // no search is added, and the check after the loop finds that neither a route nor a stop
        // was sent.
        EXPECT_EQ(m_requests.size(), asked) << c.script;
    }
    EXPECT_EQ(sent(), "");
}

TEST_F(AutoWalkTest, AWalkToTheOwnSquareOnlyStops)
{
    m_player->autoWalk(east(3));
    // The answer is true although no walk is under way afterwards. A caller can't read the result
    // as "the player is now walking"; isAutoWalking() tells that.
    EXPECT_TRUE(m_player->autoWalk(kStart));
    EXPECT_FALSE(m_player->isAutoWalking());
    EXPECT_EQ(m_requests.size(), 1u) << "nothing is planned";
    // The answer is a usable route of one step from the square the player still stands on. Nothing
    // but the stop can be the reason why it is dropped.
    answer(0, kFound, {Crv::East});
    EXPECT_EQ(sent(), "") << "the first request is stale";
}

TEST_F(AutoWalkTest, ALongRouteIsCutTo127Steps)
{
    m_player->autoWalk(Position(kStart.x + 200, kStart.y, 7));
    // The cut has to come before the session's own check: a route of 128 steps handed to the
    // session is refused whole, so 200 uncut steps would send nothing at all.
    answerLast(kFound, std::vector<Crv::Direction>(200, Crv::East));
    EXPECT_EQ(sent(), "route 127");
    // The route the player keeps is cut as well. With 200 steps kept and 127 sent, the player
    // would go on expecting steps that the server was never told of.
    EXPECT_EQ(m_player->getAutoWalkRoute().size(), 127u);
}

TEST_F(AutoWalkTest, StaleAnswersAreIgnored)
{
    m_player->autoWalk(east(3));
    m_player->autoWalk(east(2));
    answer(0, kFound, {Crv::East, Crv::East, Crv::East});
    EXPECT_EQ(sent(), "") << "a newer request replaced it";
    m_player->stopAutoWalk();
    // Request 1 was the current one until the stop, unlike request 0, which a newer request had
    // replaced. The two ways of becoming stale are checked apart, and neither answer may raise an
    // event.
    answer(1, kFound, {Crv::East, Crv::East});
    EXPECT_EQ(sent(), "") << "stopped";
    EXPECT_EQ(events(), "");
}

TEST_F(AutoWalkTest, AnAnswerFromAnOldStartIsAskedAgain)
{
    m_player->autoWalk(east(3));
    serverMove(kStart, east(1));
    // The route was planned from kStart, but the player now stands one square further east. Sent
    // as it is, its three steps would end on east(4), past the destination, so the same walk is
    // planned again from east(1).
    answer(0, kFound, {Crv::East, Crv::East, Crv::East});
    EXPECT_EQ(sent(), "");
    ASSERT_EQ(m_requests.size(), 2u);
    EXPECT_EQ(m_requests[1].start, east(1));
}

TEST_F(AutoWalkTest, UnusableAnswersToANewRequest)
{
    struct Case
    {
        uint8_t status;
        std::vector<Crv::Direction> path;
        const char* events;
        bool waits;
    };
    // For a request that has sent no route yet, only kNoWay is worth waiting for; the others end
    // the walk at once. A found route without steps counts as a failure too, so onAutoWalkFail can
    // carry 0, the status that otherwise means success.
    const Case cases[] = {
        {kNeverWalkable, {}, "onAutoWalkFail 2", false},
        {1, {}, "onAutoWalkFail 1", false},
        {kFound, {}, "onAutoWalkFail 0", false},
        {kNoWay, {}, "", true},
    };
    for (const Case& c : cases) {
        runLua("events = {}");
        // Emptied so that each case starts with exactly one search and the sizes below can be
        // compared with 1 and 2.
        m_requests.clear();
        m_player->autoWalk(east(3));
        answerLast(c.status, c.path);
        EXPECT_EQ(events(), c.events) << int(c.status);
        EXPECT_EQ(m_player->isAutoWalking(), c.waits) << int(c.status);
        // 249 ms and then 1 ms pin the wait to exactly 250 ms. For the cases that failed, the same
        // time shows that no timer was left behind.
        advance(249);
        EXPECT_EQ(m_requests.size(), 1u) << int(c.status);
        advance(1);
        EXPECT_EQ(m_requests.size(), c.waits ? 2u : 1u) << "plans again after 250 ms";
        m_player->stopAutoWalk();
    }
}

TEST_F(AutoWalkTest, ProgressCountsTheRouteAndReplansAtItsEnd)
{
    m_player->autoWalk(Position(kStart.x + 5, kStart.y, 7));
    m_player->walk(Position(kStart.x - 1, kStart.y, 7), kStart);
    // The route has two steps although the destination is five squares away. The first server step
    // uses one and asks for nothing; the second uses up the route three squares short, so a search
    // from east(2) follows at once, without waiting for the watchdog.
    answerLast(kFound, {Crv::East, Crv::East});
    const size_t asked = m_requests.size();
    serverMove(kStart, east(1));
    EXPECT_EQ(m_requests.size(), asked);
    serverMove(east(1), east(2));
    EXPECT_EQ(m_requests.size(), asked + 1) << "route used up short of the destination";
    EXPECT_EQ(m_requests.back().start, east(2));
}

TEST_F(AutoWalkTest, TheServersAnswerToAPreWalkedStepCountsForTheRoute)
{
    struct Case
    {
        const char* name;
        Position destination;
        std::vector<Crv::Direction> route;
        // Where the server puts the player after the first step was pre-walked.
        Position serverStep;
    };
    const Position southEast(kStart.x + 1, kStart.y + 1, 7);
    // In the second case the player predicts east(1), but the server puts it on the diagonal
    // square, which is the destination. No single step of the route leads there, so arrival has to
    // be judged by the position and not by the steps counted.
    const Case cases[] = {
        {"confirmed", east(1), {Crv::East}, east(1)},
        {"moved elsewhere", southEast, {Crv::East, Crv::South}, southEast},
    };
    for (const Case& c : cases) {
        runLua("events = {}");
        m_protocol->sent.clear();
        m_player->autoWalk(c.destination);
        answerLast(kFound, c.route);
        // The player's own first step on the route.
        m_player->preWalk(c.route.front());
        ASSERT_TRUE(m_player->isPreWalking()) << c.name;
        size_t answered = m_requests.size();
        serverMove(kStart, c.serverStep);
        EXPECT_FALSE(m_player->isAutoWalking()) << c.name << ": arrived";
        // Any later search starts on the destination and answers as the map's would.
        for (int waited = 0; waited < 8000; waited += 250) {
            // The loop covers 8 s, more than the 1600 ms watchdog and the 5 s recovery window
            // together. A walk that had not really ended would replan within that time and have
            // its failure recorded in the events.
            advance(250);
            // An answer may add another request, so the size is read again on each round. The
            // index is raised before the handler runs, which keeps a request from being answered
            // twice.
            while (answered < m_requests.size())
                answer(answered++, kSamePosition, {});
        }
        const std::string announced = "route " + std::to_string(c.route.size());
        EXPECT_EQ(events(), "onAutoWalk " + std::to_string(c.route.size())) << c.name << ": no failure later";
        EXPECT_EQ(sent(), announced) << c.name;
        // Back to the start for the next case.
        m_player->stopWalk();
        serverMove(c.serverStep, kStart);
        // Lets the step back to the start run out. With a step still animating, the next case
        // would not begin with a standing player.
        advance(kStep);
    }
}

TEST_F(AutoWalkTest, APreWalkedFirstStepIsCountedAlongAMixedRoute)
{
    const Position turned(kStart.x + 1, kStart.y + 1, 7);
    m_player->autoWalk(Position(kStart.x + 4, kStart.y + 1, 7));
    // A route that ends short of the destination (the rest unseen).
    answerLast(kFound, {Crv::East, Crv::South});
    m_player->preWalk(Crv::East);
    ASSERT_TRUE(m_player->isPreWalking());
    const size_t asked = m_requests.size();
    serverMove(kStart, east(1));
    // The confirmation counts as one step, not as a second one beside the pre-walk. Counted twice,
    // the route of two steps would be used up here, and a search from east(1) would already have
    // been added.
    EXPECT_EQ(m_requests.size(), asked);
    serverMove(east(1), turned);
    ASSERT_EQ(m_requests.size(), asked + 1) << "both steps made: the route is used up";
    EXPECT_EQ(m_requests.back().start, turned);
}

TEST_F(AutoWalkTest, AStepOffTheRouteOnlyRearmsTheWatchdog)
{
    walkingEastRoute();
    const size_t asked = m_requests.size();
    // The step south comes at 1500 ms, 100 ms before the watchdog would fire. The next 1599 ms
    // bring the total to 3099 ms without a search, so the full 1600 ms must have started again
    // with that step, although it was not the expected one.
    advance(kWatchdog - 100);
    serverMove(kStart, Position(kStart.x, kStart.y + 1, 7));
    advance(kWatchdog - 1);
    EXPECT_EQ(m_requests.size(), asked) << "the step re-armed it";
    advance(1);
    EXPECT_EQ(m_requests.size(), asked + 1) << "no expected step for that long";
}

TEST_F(AutoWalkTest, ArrivingOrChangingFloorEndsSilently)
{
    walkingEastRoute();
    serverMove(kStart, east(1));
    serverMove(east(1), east(2));
    serverMove(east(2), east(3));
    EXPECT_FALSE(m_player->isAutoWalking()) << "arrived";

    walkingEastRoute();
    m_player->setPosition(Position(kStart.x, kStart.y, 6));
    EXPECT_FALSE(m_player->isAutoWalking());
    EXPECT_EQ(events(), "");
}

TEST_F(AutoWalkTest, AJumpReplans)
{
    walkingEastRoute();
    const size_t asked = m_requests.size();
    // The floor is the same, but three squares each way is more than one step can cover. The
    // search comes at once, while a single step off the route leaves the walk to the watchdog.
    m_player->setPosition(Position(kStart.x + 3, kStart.y + 3, 7));
    EXPECT_EQ(m_requests.size(), asked + 1);
}

TEST_F(AutoWalkTest, ARetryWithTheSameRouteResendsNothing)
{
    walkingEastRoute();
    g_game.processWalkCancel(Crv::East);
    EXPECT_EQ(events(), "") << "auto-walking: no cancel event";
    // The cancel started a search, and this answers it with the route already under way. Since
    // nothing is sent, getRoutesSent() stays at 1, so repeated refusals with an unchanged route do
    // not use up the number of routes a walk may send.
    answerLast(kFound, {Crv::East, Crv::East, Crv::East});
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(m_player->getRoutesSent(), 1);

    EXPECT_TRUE(m_player->retryAutoWalk());
    answerLast(kFound, {Crv::East, Crv::SouthEast});
    EXPECT_EQ(sent(), "route 2") << "another route is sent";
    EXPECT_EQ(m_player->getRoutesSent(), 2);
}

TEST_F(AutoWalkTest, ACancelAfterTheRecoveryWindowFailsWithNoWay)
{
    walkingEastRoute();
    g_game.processWalkCancel(Crv::East);
    answerLast(kFound, {Crv::East, Crv::East, Crv::East});
    advance(4999);
    m_player->unlockWalk();
    // The first cancel opened the window at 0 ms; this one comes at 4999 ms and must not open it
    // anew. If it did, the cancel 1 ms later would find a fresh window and the walk would go on
    // instead of failing at 5000 ms.
    g_game.processWalkCancel(Crv::East);
    EXPECT_TRUE(m_player->isAutoWalking()) << "the window is still open";
    advance(1);
    g_game.processWalkCancel(Crv::East);
    EXPECT_FALSE(m_player->isAutoWalking());
    EXPECT_EQ(events(), "onAutoWalkFail 4");
}

TEST_F(AutoWalkTest, AServerMoveClosesTheRecoveryWindow)
{
    walkingEastRoute();
    g_game.processWalkCancel(Crv::East);
    advance(4000);
    serverMove(kStart, east(1));
    // The second cancel comes 6000 ms after the first, beyond the 5000 ms of the first window. The
    // walk survives only because the server's step at 4000 ms closed that window.
    advance(2000);
    g_game.processWalkCancel(Crv::East);
    EXPECT_TRUE(m_player->isAutoWalking()) << "a new window opened";
    EXPECT_EQ(events(), "");
}

TEST_F(AutoWalkTest, AWaitStopsTheSentRouteAndFailsOnceTheWindowIsOver)
{
    walkingEastRoute();
    advance(kWatchdog);
    // The same status ends a new request at once. Here a route is already on its way, so the
    // player stops it on the server and waits for a better answer.
    answerLast(kNeverWalkable, {});
    EXPECT_EQ(sent(), "stop") << "the route on its way is stopped";
    EXPECT_TRUE(m_player->isAutoWalking());
    int waits = 0;
    // The limit of 40 rounds, twice the 20 expected, keeps a walk that never gives up from hanging
    // the test.
    while (m_player->isAutoWalking() && waits < 40) {
        advance(250);
        answerLast(kNeverWalkable, {});
        ++waits;
    }
    EXPECT_EQ(events(), "onAutoWalkFail 2") << "the status of the wait";
    EXPECT_EQ(waits, 20) << "5 s of 250 ms waits";
    EXPECT_EQ(sent(), "stop") << "nothing more to stop";
}

TEST_F(AutoWalkTest, MoreThanFourReplannedRoutesFail)
{
    walkingEastRoute();
    // Jumps re-plan at once, well inside the recovery window, and are no
    // server steps that would reset the count.
    for (int route = 2; route <= 6; ++route) {
        const size_t asked = m_requests.size();
        // The jumps alternate between two squares south and two squares north of the start, so
        // each one is again further than a step: two squares the first time and four from then on.
        m_player->setPosition(Position(kStart.x, kStart.y + (route % 2 == 0 ? 2 : -2), 7));
        ASSERT_EQ(m_requests.size(), asked + 1);
        // Each route is one step longer than the one before, because a route equal to the last
        // would not be sent or counted. The walk's first route is number 1, so routes 2 to 5 are
        // the four replans allowed, and the sixth ends the walk without being announced.
        answerLast(kFound, std::vector<Crv::Direction>(size_t(route), Crv::East));
        if (route <= 5) {
            ASSERT_EQ(m_player->getRoutesSent(), route);
        }
    }
    EXPECT_FALSE(m_player->isAutoWalking());
    EXPECT_EQ(events(), "onAutoWalk 2, onAutoWalk 3, onAutoWalk 4, onAutoWalk 5, onAutoWalkFail 4");
}

TEST_F(AutoWalkTest, FollowingOrAttackingEndsIt)
{
    const auto target = std::make_shared<testsupport::TestCreature>(40);
    // Only a creature on the map is followed.
    g_map.addThing(target, Position(kStart.x, kStart.y + 2, kStart.z));
    walkingEastRoute();
    g_game.combat().follow(target);
    EXPECT_FALSE(m_player->isAutoWalking());
    EXPECT_TRUE(g_game.combat().isFollowing());

    m_player->autoWalk(east(3));
    EXPECT_FALSE(g_game.combat().isFollowing()) << "a walk to a square unfollows";
    EXPECT_TRUE(m_player->isAutoWalking());
    g_game.combat().attack(target);
    EXPECT_FALSE(m_player->isAutoWalking());
    // The search started by the second autoWalk() is never answered, so no route appears.
    // Unfollowing goes out as a follow of id 0. No "stop" is sent when following or attacking ends
    // the walk.
    EXPECT_EQ(sent(), "follow 40, follow 0, attack 40");
    // g_game is global and outlives this test, so the attack on the local target is dropped here.
    g_game.combat().attack(nullptr);
}

TEST_F(AutoWalkTest, AReplacedPlayerPlansNoMore)
{
    struct Case
    {
        const char* name;
        std::function<void()> start;
    };
    const Case cases[] = {
        {"walking a route", [this] { walkingEastRoute(); }},
        {"waiting for a route",
         [this] {
             m_player->autoWalk(east(3));
             answerLast(kNoWay, {});
         }},
    };
    for (const Case& c : cases) {
        c.start();
        ASSERT_TRUE(m_player->isAutoWalking()) << c.name;
        const size_t asked = m_requests.size();
        // The fixture still holds the old player, so its timers do not vanish with the object:
        // being replaced has to end its walk.
        g_game.setLocalPlayer(std::make_shared<LocalPlayer>());
        EXPECT_FALSE(m_player->isAutoWalking()) << c.name;
        // 1600 ms is enough for both cases, the watchdog of a sent route and the 250 ms wait for a
        // new one.
        advance(kWatchdog);
        EXPECT_EQ(m_requests.size(), asked) << c.name << ": its timers are gone";
        EXPECT_EQ(events(), "") << c.name;
        g_game.setLocalPlayer(m_player);
        m_player->stopWalk();
        advance(kStep);
    }
}

TEST_F(AutoWalkTest, TheSessionSendsRoutesOnlyWhenItMay)
{
    struct Case
    {
        const char* name;
        bool online;
        bool connected;
        size_t steps;
        const char* sent;
    };
    // Being online and being connected are separate conditions, and lacking either keeps the route
    // back. 127 and 128 steps stand on both sides of the length limit. The last case leaves both
    // flags true.
    const Case cases[] = {
        {"offline", false, true, 3, ""},   {"disconnected", true, false, 3, ""},      {"empty", true, true, 0, ""},
        {"too long", true, true, 128, ""}, {"longest", true, true, 127, "route 127"},
    };
    for (const Case& c : cases) {
        m_protocol->sent.clear();
        g_game.setOnline(c.online);
        m_protocol->connected = c.connected;
        // Called on the session directly, because a route from the player would already be cut to
        // 127 steps and could never reach the refusal.
        g_game.autoWalk(std::vector<Crv::Direction>(c.steps, Crv::East), kStart);
        EXPECT_EQ(sent(), c.sent) << c.name;
        m_player->stopWalk();
        m_player->cancelAdjustInvalidPosEvent();
    }
}

// The session predicts a route's first step only when the route continues
// the player's own unconfirmed steps, onto a free square, while no step runs
// and the player may step regardless of the walk lock.
TEST_F(AutoWalkTest, TheSessionPreWalksTheFirstStepOnlyFromTheStart)
{
    g_lua.bindClassMemberFunction<LocalPlayer>("isPreWalking", &LocalPlayer::isPreWalking);
    // Writes the script's notes into the list that also takes the sent messages. Their order in
    // one string then shows that the event is raised before the route goes out.
    g_lua.bindGlobalFunction("note", [this](const std::string& text) { m_protocol->sent.push_back(text); });
    const auto blocker = std::make_shared<testsupport::TestCreature>(9);
    const auto followed = std::make_shared<testsupport::TestCreature>(40);
    struct Case
    {
        const char* name;
        // Prepares the player; the route of one step east starts at the
        // returned position.
        std::function<Position()> prepare;
        // Queued positions after the route was handed over.
        std::vector<Position> preWalks;
        const char* sent;
    };
    // One step east pre-walked by the player and its animation over.
    const auto stepped = [this] {
        g_game.setWalkMaxSteps(3);
        m_player->preWalk(Crv::East);
        // The animation ends but the server has confirmed nothing, so the step stays queued. Each
        // case built on this starts with a queue of just east(1) and no step running.
        advance(kStep);
    };
    const Case cases[] = {
        {"a standing player at the start", [this] { return kStart; }, {}, "onAutoWalk 1 false, route 1"},
        {"a standing player, the route starting elsewhere",
         [this] { return east(1); },
         {},
         "onAutoWalk 1 false, route 1"},
        {"the queue ends at the start",
         [&] {
             stepped();
             return east(1);
         },
         {east(1), east(2)},
         "onAutoWalk 1 true, route 1"},
        {"the queue ends elsewhere",
         [&] {
             stepped();
             return kStart;
         },
         {east(1)},
         "onAutoWalk 1 true, route 1"},
        {"no tile ahead",
         [&] {
             stepped();
             g_map.cleanTile(east(2));
             return east(1);
         },
         {east(1)},
         "onAutoWalk 1 true, route 1"},
        {"a creature ahead",
         [&] {
             stepped();
             g_map.addThing(blocker, east(2));
             return east(1);
         },
         {east(1)},
         "onAutoWalk 1 true, route 1"},
        // Auto-walking, the player could step while its step runs.
        {"the player's step still runs",
         [this] {
             g_game.setWalkMaxSteps(3);
             // Auto-walking lets the player step while animating, so canWalk(true) would not
             // refuse here. What must hold the prediction back is the running step itself, and for
             // that reason the clock is not advanced.
             m_player->autoWalk(east(5));
             m_player->preWalk(Crv::East);
             return east(1);
         },
         {east(1)},
         "onAutoWalk 1 true, route 1"},
        {"the queue is full",
         [&] {
             stepped();
             // One step is already queued, so lowering the limit to 1 fills the queue without
             // another step.
             g_game.setWalkMaxSteps(1);
             return east(1);
         },
         {east(1)},
         "onAutoWalk 1 true, route 1"},
        {"the walk lock is not asked",
         [&] {
             stepped();
             m_player->lockWalk(5000);
             return east(1);
         },
         {east(1), east(2)},
         "onAutoWalk 1 true, route 1"},
        // Following ends first; the step is predicted before the scripts hear of it.
        {"while following",
         [&] {
             g_map.addThing(followed, Position(kStart.x, kStart.y + 2, kStart.z));
             g_game.combat().follow(followed);
             stepped();
             return east(1);
         },
         {east(1), east(2)},
         "follow 40, follow 0, onAutoWalk 1 true, route 1"},
    };
    for (const Case& c : cases) {
        runLua(R"lua(
g_game.onAutoWalk = function(p, path) note('onAutoWalk ' .. #path .. ' ' .. tostring(p:isPreWalking())) end
)lua");
        m_protocol->sent.clear();
        const Position start = c.prepare();
        g_game.autoWalk({Crv::East}, start);
        // The queue is what tells the cases apart. The "true" in the event text only says that
        // some step is unconfirmed, and the step made by the preparation is enough for that.
        EXPECT_EQ(std::vector<Position>(m_player->getPreWalks().begin(), m_player->getPreWalks().end()), c.preWalks)
            << c.name;
        EXPECT_EQ(sent(), c.sent) << c.name;
        // Back to a standing player at the start on an unchanged row.
        m_player->stopAutoWalk();
        m_player->stopWalk();
        m_player->unlockWalk();
        advance(1000);
        advance(kStep);
        ASSERT_FALSE(m_player->isPreWalking()) << c.name;
        g_game.setWalkMaxSteps(0);
        g_map.removeThing(blocker);
        g_map.removeThing(followed);
        g_game.combat().setFollowingCreature(nullptr);
        // Only the case without a tile ahead took the ground away. The check keeps the other cases
        // from getting a second ground item on that square.
        if (!g_map.getTile(east(2)))
            g_map.addThing(testsupport::makeThing<Item>(kGround), east(2));
    }
}

} // namespace

namespace {

// The map's own search on the real pool.
class AutoWalkMapSearchTest : public testsupport::LocalPlayerWalkTest
{
protected:
    void SetUp() override
    {
        LocalPlayerWalkTest::SetUp();
        g_map.setCentralPosition(kStart);
        // No search function is set in this fixture, so the player falls back on the map's search,
        // which runs on these two threads.
        g_asyncDispatcher = std::make_unique<ThreadPool>(2);
        testsupport::runLua("player.onWalkFinish = nil events = {}");
    }

    void TearDown() override
    {
        // The order matters: the searches finish, then the pool goes, and only then are the events
        // they left in the dispatcher run. Polling earlier could miss an answer that is still
        // being worked out.
        g_asyncDispatcher->wait();
        g_asyncDispatcher.reset();
        g_dispatcher.poll();
        g_map.setCentralPosition({});
        LocalPlayerWalkTest::TearDown();
    }

    void searchesEnd()
    {
        // Waiting only ends the work on the pool's threads. The answer reaches the player in the
        // poll that follows, on the test's own thread, so the two calls can't be swapped.
        g_asyncDispatcher->wait();
        g_dispatcher.poll();
    }
};

TEST_F(AutoWalkMapSearchTest, TheMapsRouteIsSent)
{
    m_player->autoWalk(east(3));
    searchesEnd();
    EXPECT_EQ(testsupport::evalString("table.concat(events, ', ')"), "onAutoWalk 3");
    ASSERT_EQ(m_protocol->sent.size(), 1u);
    EXPECT_EQ(m_protocol->sent[0], "route 3");
    EXPECT_EQ(m_player->getAutoWalkRoute(), std::vector<Crv::Direction>(3, Crv::East));
}

TEST_F(AutoWalkMapSearchTest, ADestinationWithoutGroundFailsAtOnce)
{
    // The map's search itself has to report a square without ground with the status that the other
    // fixture calls kNeverWalkable, and a new request then fails without waiting.
    m_player->autoWalk(Position(kStart.x, kStart.y + 5, 7));
    searchesEnd();
    EXPECT_EQ(testsupport::evalString("table.concat(events, ', ')"), "onAutoWalkFail 2");
    EXPECT_FALSE(m_player->isAutoWalking());
}

} // namespace
