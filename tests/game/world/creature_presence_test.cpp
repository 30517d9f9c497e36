// A creature on and off the map: its first appearance, the map's moves as
// steps or jumps, a disappearance completed on the dispatcher's next pass,
// and what the session's targets and the map's widgets make of it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "game/protocol/session/protocol_game.h"
#include "game/world/creature.h"
#include "game/world/creature_test_support.h"
#include "game/world/local_player.h"
#include "graphics/platform_window.h"
#include "ui/ui_widget.h"

namespace {

using testsupport::CreatureTest;
using testsupport::kLook;

// Drives a creature on and off the map through g_map.addThing and g_map.removeThing, then compares
// the log of script events, the combat targets and the messages sent. A removal only queues the
// disappearance: adding the creature again before g_dispatcher.poll() makes the pair a move, while
// polling first completes the departure. Reading events() also empties the log, so a bare call
// discards what set-up raised. The map, game, dispatcher and window are globals that outlive a
// test, so what a test leaves in them has to be taken out again. Steps and jumps are measured from
// this square.
const Position kStand(100, 100, 7);

// A session that can act, so that targets are taken and let go; it keeps
// the targets it told the server of.
class ConnectedProtocol : public ProtocolGame
{
public:
    bool isConnected() const override { return true; }
    // Letting a target go arrives here as id 0, so the log reads "attack 0" for a release and
    // "attack 9" for taking creature 9. The sequence number is left out of the log.
    void sendAttack(uint32_t creatureId, uint32_t /*sequence*/) override
    {
        sent.push_back("attack " + std::to_string(creatureId));
    }
    void sendFollow(uint32_t creatureId, uint32_t /*sequence*/) override
    {
        sent.push_back("follow " + std::to_string(creatureId));
    }

    std::vector<std::string> sent;
};

// Puts a creature with id 7 into an online session whose protocol only records. The base fixture
// supplies the creature, the event log and the script engine, so its SetUp runs first and its
// TearDown last.
class CreaturePresenceTest : public CreatureTest
{
protected:
    void SetUp() override
    {
        CreatureTest::SetUp();
        g_map.init();
        m_creature->setId(7);
        m_creature->setOutfit(look(kLook), false);
        // The player is a separate object from the creature under test, because combat refuses the
        // local player as its own target.
        g_game.setLocalPlayer(std::make_shared<LocalPlayer>());
        g_game.setProtocolGame(m_protocol);
        g_game.setOnline(true);
        watchTargets();
    }
    // The target events go into the events, naming whether they tell of the
    // creature.
    void watchTargets()
    {
        // Assigning a whole new g_game table also throws away handlers a test has wrapped around
        // these. The two flags compare with the test's creature only: taking it logs "attack true
        // false", losing it "attack false true", and another creature shows as false.
        testsupport::runLua(R"lua(
local function target(kind)
    return function(new, old)
        table.insert(events, kind .. ' ' .. tostring(new == creature) .. ' ' .. tostring(old == creature))
    end
end
g_game = {onAttackingCreatureChange = target('attack'), onFollowingCreatureChange = target('follow')}
)lua");
    }
    void TearDown() override
    {
        // Combat belongs to the global game, so a target left here would keep the creature alive
        // into the next test.
        g_game.combat().setAttackingCreature(nullptr);
        g_game.combat().setFollowingCreature(nullptr);
        g_game.setOnline(false);
        g_game.setProtocolGame(nullptr);
        g_game.setLocalPlayer(nullptr);
        g_map.clean();
        // Takes off the newest key listener, to match the g_map.init() in SetUp. Popping from the
        // back is right only while nothing else has registered a listener since.
        g_window.keyListeners.pop_back();
        // The disappearances, then what walking left pending.
        g_dispatcher.poll();
        // Moving the clock on makes the timed walk events due, so the second poll runs them now
        // and not in a later test.
        setClock(2'000'000);
        g_dispatcher.poll();
        testsupport::runLua("g_game = nil");
        CreatureTest::TearDown();
    }

    // Shared with g_game, so a test can read what was sent while the session uses the same object.
    // Each test gets a fresh one along with its fixture.
    std::shared_ptr<ConnectedProtocol> m_protocol = std::make_shared<ConnectedProtocol>();

    // Placed where it stood before and settled, its events forgotten.
    void standAt(const Position& position)
    {
        // The poll comes before the log is emptied, so events raised by anything still queued are
        // discarded too.
        g_map.addThing(m_creature, position);
        g_dispatcher.poll();
        events();
    }
};

} // namespace

TEST_F(CreaturePresenceTest, TheFirstAppearanceRaisesOnAppear)
{
    // A creature that has never been placed already counts as removed, which is why its first
    // placing raises onAppear with nil as the old position.
    EXPECT_TRUE(m_creature->isRemoved());
    g_map.addThing(m_creature, kStand);
    EXPECT_EQ(events(), "onPositionChange 100:100:7 nil,onAppear");
    EXPECT_FALSE(m_creature->isRemoved());
    // Nothing may be left over for the dispatcher: the appearance is raised in full inside
    // addThing.
    g_dispatcher.poll();
    EXPECT_EQ(events(), "");
}

TEST_F(CreaturePresenceTest, AMoveWalksOneMarkedStepAndJumpsOtherwise)
{
    m_creature->setSpeed(220);
    // A walk needs both the mark and a neighbouring square on the same floor. From (100, 100, 7),
    // the marked (101, 101, 7) is a diagonal step, but unmarked it is a jump; (102, 100, 7) is two
    // squares away and (100, 100, 6) is on another floor, so both jump in spite of the mark.
    const struct
    {
        Position to;
        bool step;
        std::string raised;
        bool walking;
    } cases[] = {
        {Position(101, 101, 7), true, "onPositionChange 101:101:7 100:100:7,onWalk 100:100:7 101:101:7", true},
        {Position(100, 99, 7), true, "onPositionChange 100:99:7 100:100:7,onWalk 100:100:7 100:99:7", true},
        {Position(101, 101, 7), false, "onPositionChange 101:101:7 100:100:7,onDisappear,onAppear", false},
        {Position(102, 100, 7), true, "onPositionChange 102:100:7 100:100:7,onDisappear,onAppear", false},
        {Position(100, 100, 6), true, "onPositionChange 100:100:6 100:100:7,onDisappear,onAppear", false},
    };
    for (const auto& [to, step, raised, walking] : cases) {
        SCOPED_TRACE(to.toString() + (step ? " marked" : ""));
        standAt(kStand);
        // There is no poll between the removal and the adding below, so the creature still knows
        // its old square and the two calls read as one move.
        g_map.removeThing(m_creature);
        m_creature->setStepOnReappearance(step);
        g_map.addThing(m_creature, to);
        EXPECT_EQ(events(), raised);
        EXPECT_EQ(m_creature->isWalking(), walking);
        // The move cancelled the disappearance.
        g_dispatcher.poll();
        EXPECT_EQ(events(), "");
        EXPECT_FALSE(m_creature->isRemoved());

        // The mark is taken back and the creature fully removed, so the next case's standAt places
        // it as a first appearance with no step left running.
        m_creature->setStepOnReappearance(false);
        m_creature->stopWalk();
        g_map.removeThing(m_creature);
        g_dispatcher.poll();
        events();
    }
}

TEST_F(CreaturePresenceTest, PutBackWhereItWasRaisesNothing)
{
    standAt(kStand);
    g_map.removeThing(m_creature);
    // Unlike an unmarked move to another square, which raises onDisappear and onAppear, a return
    // to the same square only cancels the queued disappearance. The poll then shows that nothing
    // was left waiting.
    g_map.addThing(m_creature, kStand);
    g_dispatcher.poll();
    EXPECT_EQ(events(), "");
    EXPECT_FALSE(m_creature->isRemoved());
    EXPECT_EQ(m_creature->getPosition(), kStand);
}

TEST_F(CreaturePresenceTest, ADisappearanceCompletesOnTheNextPassAndEndsTheTarget)
{
    struct Target
    {
        const char* kind;
        void (GameCombat::*take)(const CreaturePtr&);
    };
    // The member pointers let one body check both kinds of target, and the kind is also the prefix
    // of the logged event.
    const Target targets[] = {{"attack", &GameCombat::attack}, {"follow", &GameCombat::follow}};
    for (const auto& [kind, take] : targets) {
        SCOPED_TRACE(kind);
        standAt(kStand);
        (g_game.combat().*take)(m_creature);
        EXPECT_EQ(events(), std::string(kind) + " true false");

        g_map.removeThing(m_creature);
        // Until the poll the creature is off the map but not yet removed, and its target still
        // stands. The pass then raises onDisappear, the change to no position and the end of the
        // target, in that order.
        EXPECT_EQ(events(), "");
        EXPECT_FALSE(m_creature->isRemoved());
        g_dispatcher.poll();
        EXPECT_EQ(events(), std::string("onDisappear,onPositionChange nil 100:100:7,") + kind + " false true");
        EXPECT_TRUE(m_creature->isRemoved());
        EXPECT_FALSE(m_creature->getPosition().isValid());
        EXPECT_EQ(g_game.combat().getAttackingCreature(), nullptr);
        EXPECT_EQ(g_game.combat().getFollowingCreature(), nullptr);
    }
}

TEST_F(CreaturePresenceTest, AVanishedTargetGoesUnlessAHandlerChoseAnother)
{
    const auto other = std::make_shared<Creature>();
    other->setId(9);
    struct Target
    {
        const char* kind;
        void (GameCombat::*take)(const CreaturePtr&);
        const CreaturePtr& (GameCombat::*current)() const;
        const char* event;
    };
    const Target targets[] = {
        {"attack", &GameCombat::attack, &GameCombat::getAttackingCreature, "onAttackingCreatureChange"},
        {"follow", &GameCombat::follow, &GameCombat::getFollowingCreature, "onFollowingCreatureChange"}};
    for (const auto& target : targets) {
        const char* kind = target.kind;
        const auto take = target.take;
        const auto current = target.current;
        for (const bool retargets : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (retargets ? " with a handler that takes another" : ""));
            g_map.addThing(other, Position(101, 100, 7));
            standAt(kStand);
            (g_game.combat().*take)(m_creature);
            // Taking the creature has already sent a message of its own, which must not count
            // towards the single one expected below.
            m_protocol->sent.clear();
            // The handler of the target's end takes the other creature.
            g_lua.bindGlobalFunction("retarget", [take, &other] { (g_game.combat().*take)(other); });
            testsupport::runLua(std::string("retargets = ") + (retargets ? "true" : "false") + " event = '" +
                                target.event + "'");
            // The wrapper acts only when the new target is nil. Losing the creature calls it with
            // nil, retarget() takes the other, and the event for that has a non-nil new target, so
            // the handler does not call itself endlessly.
            testsupport::runLua(R"lua(
local record = g_game[event]
g_game[event] = function(new, old)
    record(new, old)
    if new == nil and retargets then retarget() end
end
)lua");
            g_map.removeThing(m_creature);
            g_dispatcher.poll();
            // Without a retarget the server hears only "attack 0". With one it hears only "attack
            // 9", with no "attack 0" before it, so the message must reflect the target left after
            // the handler has run.
            const std::string id = retargets ? "9" : "0";
            EXPECT_EQ(m_protocol->sent, std::vector<std::string>{std::string(kind) + " " + id})
                << "one message, for the target chosen last";
            EXPECT_EQ((g_game.combat().*current)(), retargets ? other : nullptr);
            EXPECT_TRUE(m_creature->isRemoved());

            // The globals go before the targets are cleared, so the wrapper, still installed,
            // cannot take the other creature again. The bound function also refers to the local
            // variable other and must not outlive it.
            testsupport::runLua("retarget = nil retargets = nil event = nil");
            g_game.combat().setAttackingCreature(nullptr);
            g_game.combat().setFollowingCreature(nullptr);
            g_map.removeThing(other);
            g_dispatcher.poll();
            events();
            // Installs plain handlers again; otherwise the next round would wrap this round's
            // wrapper.
            watchTargets();
        }
    }
}

TEST_F(CreaturePresenceTest, AnOnDisappearHandlerThatPutsTheCreatureBackLeavesItOnTheMap)
{
    g_lua.bindGlobalFunction("putBack", [this] { g_map.addThing(m_creature, kStand); });
    standAt(kStand);
    g_game.combat().attack(m_creature);
    // The original handler is kept in a global so that the same test can restore it later. The new
    // one records first, then puts the creature back while its disappearance is still being
    // completed.
    testsupport::runLua(R"lua(
recordDisappearance = creature.onDisappear
creature.onDisappear = function(self)
    recordDisappearance(self)
    putBack()
end
)lua");
    events();
    g_map.removeThing(m_creature);
    g_dispatcher.poll();
    // No position change and no target event appear: the handler put the creature back on its old
    // square, so the rest of the departure was dropped.
    EXPECT_EQ(events(), "onDisappear,onAppear");
    EXPECT_FALSE(m_creature->isRemoved());
    EXPECT_EQ(m_creature->getPosition(), kStand);
    // Comparing the whole list also catches the creature being entered on the tile twice.
    EXPECT_EQ(g_map.getTile(kStand)->getCreatures(), std::vector<CreaturePtr>{m_creature});
    EXPECT_EQ(g_game.combat().getAttackingCreature(), m_creature) << "the target came back";

    // Taken off again with no handler that brings it back: it goes.
    testsupport::runLua("creature.onDisappear = recordDisappearance putBack = nil recordDisappearance = nil");
    g_map.removeThing(m_creature);
    g_dispatcher.poll();
    // The attack ends only here, which shows that it lasted through the first, undone
    // disappearance.
    EXPECT_EQ(events(), "onDisappear,onPositionChange nil 100:100:7,attack false true");
    EXPECT_TRUE(m_creature->isRemoved());
}

TEST_F(CreaturePresenceTest, ARunningStepStopsWhenTheCreatureJumpsOrItsDisappearanceCompletes)
{
    m_creature->setSpeed(220);
    const struct
    {
        const char* ending;
        bool jumps;
    } cases[] = {{"a jump", true}, {"a disappearance", false}};
    for (const auto& [ending, jumps] : cases) {
        SCOPED_TRACE(ending);
        standAt(kStand);
        // A step under way, as the server's move to the next square left it.
        g_map.removeThing(m_creature);
        m_creature->setStepOnReappearance(true);
        g_map.addThing(m_creature, Position(101, 100, 7));
        // These two must hold first, or the checks after the ending would pass without a step ever
        // having run.
        ASSERT_TRUE(m_creature->isWalking());
        ASSERT_NE(m_creature->getWalkingTile(), nullptr);

        g_map.removeThing(m_creature);
        // The step mark is still set, but (105, 100, 7) is four squares from (101, 100, 7), so the
        // creature jumps. In the other case the poll completes the removal instead.
        if (jumps)
            g_map.addThing(m_creature, Position(105, 100, 7));
        else
            g_dispatcher.poll();
        EXPECT_FALSE(m_creature->isWalking());
        EXPECT_EQ(m_creature->getWalkOffset(), Point());
        EXPECT_EQ(m_creature->getWalkingTile(), nullptr);

        // Needed after the jump; after a disappearance the creature is already off the map and
        // this call repeats the removal.
        g_map.removeThing(m_creature);
        g_dispatcher.poll();
        events();
    }
}

TEST_F(CreaturePresenceTest, ARemovedTargetIsKeptButNotAttacked)
{
    const auto other = std::make_shared<Creature>();
    standAt(kStand);
    g_game.combat().attack(m_creature);
    g_map.removeThing(m_creature);
    EXPECT_TRUE(g_game.combat().isAttacking());
    // Another creature's disappearance leaves the target alone.
    g_map.addThing(other, Position(101, 100, 7));
    g_map.removeThing(other);
    // Both removals are still queued, so this one pass completes them together. The target is let
    // go because the attacked creature's own disappearance is among them.
    g_dispatcher.poll();
    EXPECT_EQ(g_game.combat().getAttackingCreature(), nullptr);
    // Following now ends the attack; attacking again ends following.
    standAt(kStand);
    g_game.combat().attack(m_creature);
    g_game.combat().follow(m_creature);
    // The two targets exclude each other, and the old one is reported as ended before the new one
    // is reported as taken.
    EXPECT_EQ(events(), "attack true false,attack false true,follow true false");
    g_game.combat().follow(m_creature);
    EXPECT_EQ(events(), "follow false true") << "following the followed again stops";
}

TEST_F(CreaturePresenceTest, TheLocalPlayerKeepsItsPositionWhenItDisappears)
{
    // The player raises script events too, so its classes are registered, base class first.
    g_lua.registerClass<Player, Creature>();
    g_lua.registerClass<LocalPlayer, Player>();
    const auto player = std::make_shared<LocalPlayer>();
    g_game.setLocalPlayer(player);
    g_game.combat().attack(player);
    g_game.combat().follow(player);
    EXPECT_EQ(g_game.combat().getAttackingCreature(), nullptr) << "the player never targets itself";
    EXPECT_EQ(g_game.combat().getFollowingCreature(), nullptr);
    g_map.addThing(player, kStand);
    g_map.removeThing(player);
    g_dispatcher.poll();
    EXPECT_TRUE(player->isRemoved());
    // Other creatures lose their position once the disappearance completes; the local player is
    // removed but keeps its last square.
    EXPECT_EQ(player->getPosition(), kStand);
}

// Without a script engine (a program or test that never starts one) every
// event is raised into nothing.
TEST(CreatureWithoutScriptsTest, ChangesAndMovesRaiseIntoNothing)
{
    // With no fixture, the test sets up the item types and the map itself and has to undo both at
    // its end.
    g_things.init();
    g_map.init();
    const auto creature = std::make_shared<Creature>();
    creature->setHealthPercent(0);
    creature->setName("Rat");
    creature->setIcons({{1, 2, 3}});
    g_map.addThing(creature, kStand);
    g_map.removeThing(creature);
    // Added again before any poll, so this takes the path of a move, and the last removal with its
    // poll takes that of a disappearance.
    g_map.addThing(creature, Position(101, 100, 7));
    g_map.removeThing(creature);
    g_dispatcher.poll();
    EXPECT_TRUE(creature->isRemoved());
    EXPECT_TRUE(creature->isDead());
    g_map.clean();
    g_window.keyListeners.pop_back();
    g_things.terminate();
}

TEST_F(CreaturePresenceTest, AnInformationWidgetIsAttachedUntilReplaced)
{
    g_lua.registerClass<UIWidget>();
    const auto first = std::make_shared<UIWidget>();
    const auto second = std::make_shared<UIWidget>();
    // Switched on beforehand so that the check below proves attaching turns dragging off.
    first->setDraggable(true);
    m_creature->setWidgetInformation(first);
    // Setting the same widget again must not be treated as a replacement, which would detach and
    // destroy the widget being set.
    m_creature->setWidgetInformation(first);
    EXPECT_TRUE(g_map.isWidgetAttached(first));
    EXPECT_FALSE(first->isDraggable());

    m_creature->setWidgetInformation(second);
    EXPECT_EQ(m_creature->getWidgetInformation(), second);
    EXPECT_FALSE(g_map.isWidgetAttached(first));
    EXPECT_TRUE(first->isDestroyed());
    EXPECT_TRUE(g_map.isWidgetAttached(second));

    m_creature->setWidgetInformation(nullptr);
    EXPECT_TRUE(second->isDestroyed());
    EXPECT_FALSE(g_map.isWidgetAttached(second));

    // The map holds what its widgets follow, until the widget goes.
    auto held = std::make_shared<Creature>();
    const std::weak_ptr<Creature> weak = held;
    const auto third = std::make_shared<UIWidget>();
    held->setWidgetInformation(third);
    held.reset();
    ASSERT_FALSE(weak.expired());
    // The pointer from lock() keeps the creature alive until the end of this statement. With the
    // map's hold gone as well, it ends there, so the weak pointer has expired two lines later.
    weak.lock()->setWidgetInformation(nullptr);
    EXPECT_TRUE(third->isDestroyed());
    EXPECT_TRUE(weak.expired());
}

TEST_F(CreaturePresenceTest, ACreatureOnlyItsWidgetHoldsEndsCleanlyWhenTheWidgetGoes)
{
    // The map's table is the creature's last owner: erasing the entry ends
    // the creature in the middle of the erase, as destroying the table does
    // at the program's end.
    g_lua.registerClass<UIWidget>();
    auto held = std::make_shared<Creature>();
    const std::weak_ptr<Creature> weak = held;
    const auto widget = std::make_shared<UIWidget>();
    held->setWidgetInformation(widget);
    held.reset();
    // Called through the map, not the creature, so no temporary pointer keeps the creature alive
    // during the call. The test's own pointer to the widget lets its state be checked afterwards.
    EXPECT_TRUE(g_map.removeAttachedWidgetFromObject(widget));
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(widget->isDestroyed());
    EXPECT_FALSE(g_map.isWidgetAttached(widget));
}
