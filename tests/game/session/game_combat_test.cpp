// The player's attack and follow targets with the sequence numbers of both
// protocol generations, the server ending an attack (directly and as server
// message 0xA3), cancelling both targets, and the combat modes set by the
// player and by the server. What is sent and what scripts are told share one
// timeline, so their order is checked too.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "core/test_support.h"
#include "game/game_test_support.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session_test_support.h"
#include "game/world/local_player.h"

namespace {

using Timeline = std::vector<std::string>;
using Bytes = testsupport::ServerMessageBuilder;

// Small ids that are easy to spot in a sent message. Numbers go out with the low byte first, so
// kIdA reads "11 00 00 00" and kIdB "22 00 00 00".
constexpr uint32_t kIdA = 0x11;
constexpr uint32_t kIdB = 0x22;

// Two sources write into m_timeline: the protocol built on it adds each sent message as hex bytes,
// and the Lua function timeline adds the events. A test calls startAt, acts through
// g_game.combat(), and compares what take returns. Because both sources share the list, a message
// that moves to the other side of its event fails the comparison.
class GameCombatTest : public testsupport::GameSessionTest
{
protected:
    // The base fixture comes first because the steps after it need its Lua state. The event
    // recorders need the function timeline, which is bound just before them.
    void SetUp() override
    {
        GameSessionTest::SetUp();
        testsupport::registerSessionClasses();
        g_lua.registerClass<testsupport::ConnectedProtocol, testsupport::SentMessages<ProtocolGame>>();
        g_gameConfig.setLastSupportedVersion(1412);
        // The function captures this fixture, so it may be called only while the fixture is alive.
        g_lua.bindGlobalFunction("timeline", [this](const std::string& text) { m_timeline.push_back(text); });
        g_lua.bindGlobalFunction("nativeForceLogout", [] { g_game.forceLogout(); });
        recordCombatEvents();
        m_a = creature("A", kIdA);
        m_b = creature("B", kIdB);
    }

    // Undoes SetUp in reverse: the game drops its state and its protocol, the Lua globals let go
    // of the creatures, and the base fixture goes last because run still needs its Lua state.
    void TearDown() override
    {
        g_game.resetGameStates();
        g_game.setProtocolGame(nullptr);
        run("A = nil B = nil objectNames = {}");
        GameSessionTest::TearDown();
    }

    // Every combat event goes into the timeline with its arguments.
    void recordCombatEvents()
    {
        // select('#', ...) counts nil arguments too, so a cleared target is written as nil instead
        // of shortening the list. The extra parentheses around select(i, ...) keep just its first
        // value. An event without arguments gives an empty pair, as in
        // "onCancelAttackAndFollow()".
        run(R"lua(
for _, name in ipairs({'onAttackingCreatureChange', 'onFollowingCreatureChange', 'onCancelAttackAndFollow',
                       'onFightModeChange', 'onChaseModeChange', 'onSafeFightChange', 'onPVPModeChange',
                       'onOpenPvpSituationsChange', 'onUnjustifiedPointsChange'}) do
    g_game[name] = function(...)
        local args = {}
        for i = 1, select('#', ...) do args[i] = describe((select(i, ...))) end
        timeline(name .. '(' .. table.concat(args, ', ') .. ')')
    end
end
)lua");
    }

    // Online at the version with the features, nothing recorded yet.
    void startAt(uint16_t version, std::initializer_list<Crv::GameFeature> features = {})
    {
        // Tests call this once per case, so each case begins with a restarted game, a new protocol
        // and a new player. The creatures A and B stay the same objects for the whole test.
        testsupport::restartAt(g_game, version, version, features);
        m_protocol = std::make_shared<testsupport::ConnectedProtocol>(m_timeline);
        m_player = testsupport::goOnline(m_protocol);
        // Going online may record entries of its own. They are dropped here so the first take of a
        // test holds just what the test caused.
        m_timeline.clear();
    }

    // A creature standing on the map, named in the timeline.
    CreaturePtr creature(const std::string& name, uint32_t id)
    {
        auto made = std::make_shared<Creature>();
        made->setId(id);
        // Puts the creature on the map. The server can end an attack only on a target that is
        // there, which the test of attack cancels relies on.
        made->onAppear();
        g_lua.pushObject(made);
        g_lua.setGlobal(name);
        // objectNames is where describe finds the name of an object, so the timeline says A
        // instead of something that changes from run to run. The name is pasted into Lua code and
        // must therefore be a valid Lua identifier.
        run("objectNames." + name + " = " + name);
        return made;
    }

    // Returns the entries and leaves the list empty, so the next call sees only what came later.
    // Tests also call it just to drop the entries of their preparation.
    Timeline take() { return std::exchange(m_timeline, {}); }

    // The protocol writes into this list. Members are destroyed in reverse order, so m_protocol,
    // declared last, lets go of its protocol before the list is gone.
    Timeline m_timeline;
    CreaturePtr m_a;
    CreaturePtr m_b;
    // Set by startAt, as is the protocol below; both are null until then.
    std::shared_ptr<LocalPlayer> m_player;
    std::shared_ptr<testsupport::ConnectedProtocol> m_protocol;
};

// Walks through one session at version 860, where a target message is the opcode and a four-byte
// id: a1 for attack and a2 for follow, with id 0 for none. Each step relies on the target the step
// before it left behind.
TEST_F(GameCombatTest, TargetsReplaceAndCancelEachOtherInOrder)
{
    startAt(860);
    g_game.combat().attack(m_a);
    g_game.combat().attack(m_a);
    EXPECT_EQ(take(), (Timeline{"onAttackingCreatureChange(A, nil)", "a1 11 00 00 00",
                                "onAttackingCreatureChange(nil, A)", "a1 00 00 00 00"}))
        << "attacking the target again ends the attack";

    // Attacking while following first ends the follow completely, with its event and its message,
    // and only then sets the new target. The follow below does the same to the attack.
    g_game.combat().follow(m_b);
    g_game.combat().attack(m_a);
    EXPECT_EQ(take(),
              (Timeline{"onFollowingCreatureChange(B, nil)", "a2 22 00 00 00", "onFollowingCreatureChange(nil, B)",
                        "a2 00 00 00 00", "onAttackingCreatureChange(A, nil)", "a1 11 00 00 00"}));
    g_game.combat().follow(m_b);
    EXPECT_EQ(take(), (Timeline{"onAttackingCreatureChange(nil, A)", "a1 00 00 00 00",
                                "onFollowingCreatureChange(B, nil)", "a2 22 00 00 00"}));
    EXPECT_EQ(g_game.combat().getAttackingCreature(), nullptr);
    EXPECT_EQ(g_game.combat().getFollowingCreature(), m_b);

    // A is no longer attacked and B is followed at this point. Naming the player itself must not
    // end that follow either.
    g_game.combat().attack(m_player);
    g_game.combat().follow(m_player);
    EXPECT_EQ(take(), Timeline{}) << "the player does not target itself";
    EXPECT_EQ(g_game.combat().getFollowingCreature(), m_b);

    // Going offline this way keeps the stored target. The three calls after it return without a
    // message, an event or a change, so B is still followed.
    g_game.setOnline(false);
    g_game.combat().attack(m_a);
    g_game.combat().cancelFollow();
    g_game.combat().cancelAttackAndFollow();
    EXPECT_EQ(take(), Timeline{}) << "nothing at all while the session cannot act";
    EXPECT_EQ(g_game.combat().getFollowingCreature(), m_b);
}

// The scripts hear of a new target before the server does, so a handler can choose another target
// in the middle of the call. The outer call must then notice that its target was replaced and
// leave out its own message.
TEST_F(GameCombatTest, AHandlerThatTakesAnotherTargetIsTheLastWord)
{
    const struct
    {
        const char* name;
        std::function<void()> before;
        // This event's handler takes B once it tells of `when` as the new
        // target ("A" or "nil").
        const char* event;
        const char* when;
        // Name of the bound Lua function that the handler calls, either nativeAttackB or
        // nativeFollowB.
        const char* retarget;
        std::function<void()> act;
        Timeline after;
        CreaturePtr attacking;
        CreaturePtr following;
    } cases[] = {
        {"attack",
         [] {},
         "onAttackingCreatureChange",
         "A",
         "nativeAttackB",
         [this] { g_game.combat().attack(m_a); },
         {"onAttackingCreatureChange(A, nil)", "onAttackingCreatureChange(B, A)", "a1 22 00 00 00 22 00 00 00"},
         m_b,
         nullptr},
        {"follow",
         [] {},
         "onFollowingCreatureChange",
         "A",
         "nativeFollowB",
         [this] { g_game.combat().follow(m_a); },
         {"onFollowingCreatureChange(A, nil)", "onFollowingCreatureChange(B, A)", "a2 22 00 00 00 22 00 00 00"},
         nullptr,
         m_b},
        {"cancelAttack",
         [this] { g_game.combat().attack(m_a); },
         "onAttackingCreatureChange",
         "nil",
         "nativeAttackB",
         [] { g_game.combat().cancelAttack(); },
         {"onAttackingCreatureChange(nil, A)", "onAttackingCreatureChange(B, nil)", "a1 22 00 00 00 22 00 00 00"},
         m_b,
         nullptr},
        {"cancelFollow",
         [this] { g_game.combat().follow(m_a); },
         "onFollowingCreatureChange",
         "nil",
         "nativeFollowB",
         [] { g_game.combat().cancelFollow(); },
         {"onFollowingCreatureChange(nil, A)", "onFollowingCreatureChange(B, nil)", "a2 22 00 00 00 22 00 00 00"},
         nullptr,
         m_b},
    };
    // These call back into the combat code while an outer attack, follow or cancel is still
    // running, which is the situation under test.
    g_lua.bindGlobalFunction("nativeAttackB", [this] { g_game.combat().attack(m_b); });
    g_lua.bindGlobalFunction("nativeFollowB", [this] { g_game.combat().follow(m_b); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startAt(1098, {Crv::kFeatureAttackSequence});
        c.before();
        // Drops the entries from taking A in the two cancel cases. At this point the normal
        // recorders are still in place.
        take();
        // Replaces one recorder with a handler that writes the same text first and then takes B.
        // The check on the new target stops the recursion: the inner call tells of B, which is
        // neither "A" nor "nil".
        run(std::string("g_game.") + c.event + " = function(new, old)\n    timeline('" + c.event +
            "(' .. describe(new) .. ', ' .. describe(old) .. ')')\n    if describe(new) == '" + c.when + "' then " +
            c.retarget + "() end\nend");
        c.act();
        // With attack(A) the events are (A, nil) and then (B, A), followed by one message for B. A
        // message for A after it would leave the server with a different target than the client.
        EXPECT_EQ(take(), c.after) << "the server is told of the target kept, once";
        EXPECT_EQ(g_game.combat().getAttackingCreature(), c.attacking);
        EXPECT_EQ(g_game.combat().getFollowingCreature(), c.following);
        // At this version the number is the id of the last target named, so it must be B's in all
        // four cases, the cancels included.
        EXPECT_EQ(g_game.combat().getSequenceNumber(), kIdB);
        // The next case needs the recorder that was replaced in this one.
        recordCombatEvents();
    }
}

// Runs the same five actions under three setups and compares only the messages. With the feature,
// a message carries a second four-byte number after the target id.
TEST_F(GameCombatTest, SequenceNumbersCountUpTo962AndNameTheTargetAbove)
{
    const struct
    {
        const char* name;
        uint16_t version;
        std::vector<Crv::GameFeature> features;
        Timeline sent;
        // The number the game holds after the last action, whether or not it was ever sent.
        uint32_t sequence;
    } cases[] = {
        {"962 counts the messages",
         962,
         {Crv::kFeatureAttackSequence},
         {"a1 11 00 00 00 01 00 00 00", "a1 22 00 00 00 02 00 00 00", "a1 00 00 00 00 03 00 00 00",
          "a2 11 00 00 00 04 00 00 00", "a2 00 00 00 00 05 00 00 00"},
         5},
        {"963 names the last target",
         963,
         {Crv::kFeatureAttackSequence},
         {"a1 11 00 00 00 11 00 00 00", "a1 22 00 00 00 22 00 00 00", "a1 00 00 00 00 22 00 00 00",
          "a2 11 00 00 00 11 00 00 00", "a2 00 00 00 00 11 00 00 00"},
         kIdA},
        {"860 counts without sending it",
         860,
         {},
         {"a1 11 00 00 00", "a1 22 00 00 00", "a1 00 00 00 00", "a2 11 00 00 00", "a2 00 00 00 00"},
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // startAt takes an initializer list, which cannot be made from a vector, so the features
        // of the case are switched on one by one after it.
        startAt(c.version, {});
        for (const auto feature : c.features)
            g_game.enableFeature(feature);
        // At 962 these five calls send the numbers 1 to 5, the cancels counting too. At 963 a
        // cancel has no target of its own and repeats the last id: cancelAttack sends 0x22 after
        // B, and cancelFollow sends 0x11 after A. Going from A to B takes one message, with no
        // cancel between them.
        g_game.combat().attack(m_a);
        g_game.combat().attack(m_b);
        g_game.combat().cancelAttack();
        g_game.combat().follow(m_a);
        g_game.combat().cancelFollow();
        Timeline sent;
        for (const auto& entry : take()) {
            // rfind with position 0 tests for a prefix. Event names start with "on", while
            // messages are hex digits and cannot, so this keeps the messages alone.
            if (entry.rfind("on", 0) != 0)
                sent.push_back(entry);
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(g_game.combat().getSequenceNumber(), c.sequence);
        g_game.resetGameStates();
        EXPECT_EQ(g_game.combat().getSequenceNumber(), 0u) << "the session reset starts the count again";
    }
}

// An attack cancel from the server is obeyed when its sequence is 0 or equals the current number,
// and when the target is still on the map. Otherwise nothing is sent, no event is raised and the
// target stays.
TEST_F(GameCombatTest, TheServerEndsOnlyALiveAttackOfItsSequence)
{
    // A creature that stood on the map and left it, its leaving completed.
    const CreaturePtr gone = creature("Gone", 0x33);
    gone->onDisappear();
    // The removal is completed by work waiting in the dispatcher; the assertion below makes sure
    // it really happened before the cases depend on it.
    g_dispatcher.poll();
    ASSERT_TRUE(gone->isRemoved());
    const struct
    {
        const char* name;
        uint16_t version;
        bool removedTarget;
        uint32_t sequence;
        // What the end of the attack sends; none when it is not ended.
        std::string cancel;
    } cases[] = {
        {"sequence 0", 1098, false, 0, "a1 00 00 00 00 11 00 00 00"},
        {"the sequence sent", 1098, false, kIdA, "a1 00 00 00 00 11 00 00 00"},
        {"a stale sequence", 1098, false, kIdB, ""},
        {"a target off the map", 1098, true, 0, ""},
        {"962: sequence 0", 962, false, 0, "a1 00 00 00 00 02 00 00 00"},
        {"962: the sequence sent", 962, false, 1, "a1 00 00 00 00 02 00 00 00"},
        {"962: the target's id is a stale sequence", 962, false, kIdA, ""},
        {"962: a target off the map", 962, true, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startAt(c.version, {Crv::kFeatureAttackSequence});
        const CreaturePtr target = c.removedTarget ? gone : m_a;
        // After this the current number is 0x11 at version 1098 and 1 at version 962. That is why
        // kIdA matches in the first group but is stale in the second, where 17 is compared with 1.
        g_game.combat().attack(target);
        take();
        // An accepted cancel goes through the normal end of an attack, so it is answered with a
        // message of its own. At 962 that message takes the next number, 2; at 1098 it repeats A's
        // id.
        g_game.combat().processAttackCancel(c.sequence);
        if (!c.cancel.empty()) {
            EXPECT_EQ(take(), (Timeline{"onAttackingCreatureChange(nil, A)", c.cancel}));
            EXPECT_EQ(g_game.combat().getAttackingCreature(), nullptr);
        } else {
            EXPECT_EQ(take(), Timeline{});
            EXPECT_EQ(g_game.combat().getAttackingCreature(), target);
        }
    }
    // TearDown clears A and B by name but does not know this global, which would keep the creature
    // referenced from Lua.
    run("Gone = nil");
}

// Feeds the message through the protocol's parser instead of calling the combat code directly. The
// body of each case matches its feature: empty without it, four bytes with it.
TEST_F(GameCombatTest, ServerMessageA3ReadsTheSequenceOnlyWithItsFeature)
{
    // The first message of a session sends the fight modes once.
    const std::string start = "a0 02 00 01";
    // The bytes after a0 are fight mode 2, chase mode 0 and safe fight on, the modes a new session
    // starts with.
    const struct
    {
        const char* name;
        std::vector<Crv::GameFeature> features;
        std::string body;
        Timeline after;
    } cases[] = {
        {"no sequence before feature 32", {}, "", {start, "onAttackingCreatureChange(nil, A)", "a1 00 00 00 00"}},
        {"the sequence sent",
         {Crv::kFeatureAttackSequence},
         Bytes().u32(kIdA).bytes(),
         {start, "onAttackingCreatureChange(nil, A)", "a1 00 00 00 00 11 00 00 00"}},
        {"a stale sequence", {Crv::kFeatureAttackSequence}, Bytes().u32(7).bytes(), {start}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startAt(1098, {});
        for (const auto feature : c.features)
            g_game.enableFeature(feature);
        g_game.combat().attack(m_a);
        take();
        const auto message = Bytes().u8(0xA3).raw(c.body).message();
        m_protocol->parseMessage(message);
        // Nothing may be left over, also when the sequence is stale: the number has to be read
        // before it can be rejected, or the parser would take its bytes for the next message.
        EXPECT_EQ(message->getUnreadSize(), 0);
        EXPECT_EQ(take(), c.after);
        // An expected timeline with a single entry holds just the fight modes, which means the
        // attack was not ended.
        EXPECT_EQ(g_game.combat().getAttackingCreature(), c.after.size() == 1 ? m_a : nullptr);
    }
}

// The reader needs four bytes and finds two. The cut number must not be used: neither its bytes 11
// 00, which look like the start of the right sequence, nor a 0 in their place may end the attack.
TEST_F(GameCombatTest, ACutServerMessageA3KeepsTheAttackAndLogsOnce)
{
    // packet.log is looked up in the current directory, so the test moves to a temporary one and
    // counts only its own entries.
    const testsupport::TempCurrentDir currentDir;
    startAt(1098, {Crv::kFeatureAttackSequence});
    g_game.combat().attack(m_a);
    take();
    // Two of the sequence number's four bytes, the first two of A's id.
    m_protocol->parseMessage(Bytes().u8(0xA3).u16(kIdA).message());
    const std::string log = testsupport::readFile(currentDir / "packet.log");
    size_t entries = 0;
    // Each search starts one character after the last hit, and the loop ends when nothing more is
    // found.
    for (size_t at = log.find("[EXCEPTION]"); at != std::string::npos; at = log.find("[EXCEPTION]", at + 1))
        ++entries;
    EXPECT_EQ(entries, 1u) << log;
    EXPECT_EQ(take(), Timeline{"a0 02 00 01"}) << "the first message's fight modes only";
    EXPECT_EQ(g_game.combat().getAttackingCreature(), m_a);
}

// The message be has no body and goes out even when there is nothing to cancel. With a target, the
// clearing event comes first, and no a2 message with id 0 is sent because be covers both targets.
TEST_F(GameCombatTest, CancellingBothSendsAndRaisesEvenWithoutTargets)
{
    startAt(1098);
    g_game.combat().cancelAttackAndFollow();
    EXPECT_EQ(take(), (Timeline{"be", "onCancelAttackAndFollow()"}));

    g_game.combat().follow(m_b);
    take();
    g_game.combat().cancelAttackAndFollow();
    EXPECT_EQ(take(), (Timeline{"onFollowingCreatureChange(nil, B)", "be", "onCancelAttackAndFollow()"}));
    EXPECT_EQ(g_game.combat().getFollowingCreature(), nullptr);
}

// A handler may log out while an action is half done. Whatever the action had left to do must then
// be dropped: no message may follow the logout, and no target may be set in the ended session.
TEST_F(GameCombatTest, AHandlerThatEndsTheSessionEndsTheAction)
{
    const struct
    {
        const char* name;
        // Logs out from the handler of this event once it tells of a target
        // set to none.
        const char* event;
        // False logs out at the first call of the handler. True waits for a call with nil, because
        // these cases set a target before the step they are about, and that earlier event must
        // pass.
        bool onClearing;
        std::function<void()> act;
    } cases[] = {
        {"attack", "onAttackingCreatureChange", false, [this] { g_game.combat().attack(m_a); }},
        {"the unfollow of an attack", "onFollowingCreatureChange", true,
         [this] {
             g_game.combat().follow(m_b);
             g_game.combat().attack(m_a);
         }},
        {"cancelling both", "onAttackingCreatureChange", true,
         [this] {
             g_game.combat().attack(m_a);
             g_game.combat().cancelAttackAndFollow();
         }},
        {"the unattack of a follow", "onAttackingCreatureChange", true,
         [this] {
             g_game.combat().attack(m_a);
             g_game.combat().follow(m_b);
         }},
        {"cancelAttack", "onAttackingCreatureChange", true,
         [this] {
             g_game.combat().attack(m_a);
             g_game.combat().cancelAttack();
         }},
        {"cancelFollow", "onFollowingCreatureChange", true,
         [this] {
             g_game.combat().follow(m_b);
             g_game.combat().cancelFollow();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startAt(1098);
        // The flag is written into the Lua text as a constant. With true the condition comes down
        // to new == nil, and with false it always holds.
        run(std::string("g_game.") + c.event + " = function(new) if new == nil or not " +
            (c.onClearing ? "true" : "false") + " then nativeForceLogout() end end");
        c.act();
        const Timeline sent = take();
        // Stops the test before back() is called on an empty list.
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), "14") << "the logout is the last message";
        EXPECT_FALSE(g_game.isOnline());
        EXPECT_EQ(g_game.combat().getAttackingCreature(), nullptr);
        EXPECT_EQ(g_game.combat().getFollowingCreature(), nullptr);
        // Takes the handler away, so setting up the next case cannot log out again. The recorder
        // is not put back, since these cases look only at the end of the timeline and the final
        // state.
        run(std::string("g_game.") + c.event + " = nil");
    }
}

// A change sends the modes together in one a0 message: fight, chase, safe fight as 1 or 0, and the
// PvP mode as a last byte when its feature is on. Here the message goes out before the event, the
// reverse of the target changes.
TEST_F(GameCombatTest, ModeSettersSendAllFourOnAChange)
{
    startAt(1098);
    // These are the values a new session already has, so the setters have nothing to tell.
    g_game.combat().setFightMode(2);
    g_game.combat().setChaseMode(0);
    g_game.combat().setSafeFight(true);
    g_game.combat().setPVPMode(1);
    EXPECT_EQ(take(), Timeline{}) << "unchanged values, and the PvP mode without feature 50";

    // Each message carries the changes made before it: a0 01 00 01, then 01 01 01, then 01 01 00.
    g_game.combat().setFightMode(1);
    g_game.combat().setChaseMode(1);
    g_game.combat().setSafeFight(false);
    EXPECT_EQ(take(), (Timeline{"a0 01 00 01", "onFightModeChange(1)", "a0 01 01 01", "onChaseModeChange(1)",
                                "a0 01 01 00", "onSafeFightChange(false)"}));

    // The PvP mode travels with its feature only.
    g_game.enableFeature(Crv::kFeaturePvpMode);
    g_game.combat().setPVPMode(3);
    EXPECT_EQ(take(), (Timeline{"a0 01 01 00 03", "onPVPModeChange(3)"}));

    // The setter is refused as a whole, so the stored mode stays 1 and does not run ahead of what
    // the server was told.
    g_game.setOnline(false);
    g_game.combat().setFightMode(3);
    EXPECT_EQ(take(), Timeline{});
    EXPECT_EQ(g_game.combat().getFightMode(), 1);
}

// Modes that come from the server are stored and announced without the check for a change that the
// setters make. No a0 message appears in the timeline, so the values are not sent back.
TEST_F(GameCombatTest, TheServersModesRaiseAllFourEventsEveryTime)
{
    startAt(1098);
    // The PvP event is part of the set even though this session was started without the PvP mode
    // feature.
    const Timeline defaults{"onFightModeChange(2)", "onChaseModeChange(0)", "onSafeFightChange(true)",
                            "onPVPModeChange(0)"};
    g_game.combat().processPlayerModes(2, 0, true, 0);
    EXPECT_EQ(take(), defaults) << "values equal to the stored ones";
    g_game.combat().processPlayerModes(3, 1, false, 2);
    EXPECT_EQ(take(), (Timeline{"onFightModeChange(3)", "onChaseModeChange(1)", "onSafeFightChange(false)",
                                "onPVPModeChange(2)"}));
    EXPECT_EQ(g_game.combat().getFightMode(), 3);
    EXPECT_EQ(g_game.combat().getChaseMode(), 1);
    EXPECT_FALSE(g_game.combat().isSafeFight());
    EXPECT_EQ(g_game.combat().getPVPMode(), 2);
}

// Unlike the modes from the server, these counts stay silent when the new value equals the stored
// one. The first call with 0 shows this, as 0 is the starting value.
TEST_F(GameCombatTest, PvpCountsRaiseOnAChangeOnly)
{
    startAt(1098);
    g_game.combat().setOpenPvpSituations(0);
    g_game.combat().setOpenPvpSituations(2);
    UnjustifiedPoints points;
    points.killsWeek = 4;
    g_game.combat().setUnjustifiedPoints(points);
    EXPECT_EQ(take(), Timeline{"onOpenPvpSituationsChange(2)"}) << "the counters need feature 68";

    g_game.enableFeature(Crv::kFeatureUnjustifiedPoints);
    // The same points were passed before the feature was on. That they raise the event now shows
    // the earlier call did not store them, and the repeated call below is silent because they are
    // stored.
    g_game.combat().setUnjustifiedPoints(points);
    g_game.combat().setUnjustifiedPoints(points);
    EXPECT_EQ(take(), Timeline{"onUnjustifiedPointsChange({killsDay=0,killsDayRemaining=0,killsMonth=0,"
                               "killsMonthRemaining=0,killsWeek=4,killsWeekRemaining=0,skullTime=0})"});
    EXPECT_EQ(g_game.combat().getUnjustifiedPoints(), points);
    EXPECT_EQ(g_game.combat().getOpenPvpSituations(), 2);
    g_game.resetGameStates();
    EXPECT_EQ(g_game.combat().getUnjustifiedPoints(), UnjustifiedPoints{});
}

// The seven counters are compared and announced as one value. Both setters need a session that can
// act, but the reset at the end also works offline.
TEST_F(GameCombatTest, PvpCountsChangeAsAWholeOnlyWhileTheSessionCanAct)
{
    startAt(1098, {Crv::kFeatureUnjustifiedPoints});
    // By position these are day, day remaining, week, week remaining, month, month remaining and
    // skull time. Changing killsMonth turns the 5 into 9 and leaves the other six as they were.
    const UnjustifiedPoints full{1, 2, 3, 4, 5, 6, 7};
    g_game.combat().setOpenPvpSituations(3);
    g_game.combat().setUnjustifiedPoints(full);
    take();

    UnjustifiedPoints changed = full;
    changed.killsMonth = 9;
    g_game.combat().setUnjustifiedPoints(changed);
    EXPECT_EQ(take(), Timeline{"onUnjustifiedPointsChange({killsDay=1,killsDayRemaining=2,killsMonth=9,"
                               "killsMonthRemaining=6,killsWeek=3,killsWeekRemaining=4,skullTime=7})"})
        << "one changed counter sends all seven";
    EXPECT_EQ(g_game.combat().getUnjustifiedPoints(), changed);

    // Both calls pass values that differ from the stored ones, 5 against 3 and full against
    // changed, so the silence comes from being offline and not from an equal value.
    g_game.setOnline(false);
    g_game.combat().setOpenPvpSituations(5);
    g_game.combat().setUnjustifiedPoints(full);
    EXPECT_EQ(take(), Timeline{}) << "neither setter acts while the session cannot";
    EXPECT_EQ(g_game.combat().getOpenPvpSituations(), 3);
    EXPECT_EQ(g_game.combat().getUnjustifiedPoints(), changed);

    g_game.resetGameStates();
    EXPECT_EQ(g_game.combat().getOpenPvpSituations(), 0) << "the session reset clears both";
    EXPECT_EQ(g_game.combat().getUnjustifiedPoints(), UnjustifiedPoints{});
}

} // namespace
