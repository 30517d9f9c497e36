// The dispatcher reading crafted server messages: the game start without a
// pending-game step, the script hook and the read position, gates decided
// opcode by opcode, the small rows whose body the table holds, unknown
// opcodes, parse errors with "packet.log", and a session ended mid-message.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/app/stats.h"
#include "core/test_support.h"
#include "game/protocol/dispatch_test_support.h"
#include "game/protocol/session/session_features.h"
#include "game/world/local_player.h"

namespace {

using testsupport::DispatchProtocol;
using testsupport::LogWatch;
using testsupport::readFile;
using Bytes = testsupport::ServerMessageBuilder;
using Events = std::vector<std::string>;

// Hand-built message bytes go straight into the protocol's parseMessage, and the tests compare
// what comes out: events recorded on the Lua side, log lines, messages sent and the packet log.
// The fixture pairs a new protocol with a new player in startSession, and parse feeds one message
// to that pair. Game state, recorded events and files outlive a single case, so the tables of
// cases clear the events, restart the session or remove the log before each row as needed. Many
// rows close with a session end, whose event appears with the right reason only when the opcode
// before it read its exact length.
constexpr uint8_t kSessionEnd = 0x18;

// A session end closing a message shows that what came before was read
// exactly.
std::string endOf(uint8_t reason = 3)
{
    // Two bytes, so endOf(4) is 18 04. A parser that reads one byte too many swallows the 0x18,
    // and one that reads too few leaves a body byte to be taken as an opcode; either way the
    // expected event is missing.
    return Bytes().u8(kSessionEnd).u8(reason).bytes();
}

// The text the recorder writes for endOf with the same reason. Both default to 3, so a bare
// endOf() in the bytes pairs with a bare ended() in the expected events.
std::string ended(int reason = 3)
{
    return "g_game.onSessionEnd(" + std::to_string(reason) + ")";
}

// Owns one session at a time: the temporary directory, the protocol and the player. The protocol
// is shared with g_game and with a Lua global, so replacing it means letting go in all of these
// places, which startSession and TearDown do.
class DispatchTest : public testsupport::GameLoginTest
{
protected:
    void SetUp() override
    {
        GameLoginTest::SetUp();
        // A skip in the base set-up does not leave this function by itself. Returning here keeps
        // both pointers null, and TearDown checks for that.
        if (IsSkipped())
            return;
        // The script hook receives the message as an object, so its class and the readers the
        // hooks call have to be bound before a hook runs. getReadSize is what lets a hook report
        // the position it was offered.
        g_lua.registerClass<InputMessage>();
        g_lua.bindClassMemberFunction<InputMessage>("getU8", &InputMessage::getU8);
        g_lua.bindClassMemberFunction<InputMessage>("getU16", &InputMessage::getU16);
        g_lua.bindClassMemberFunction<InputMessage>("getReadSize", &InputMessage::getReadSize);
        // Registered with its base class, so a script that holds the protocol also reaches methods
        // bound for ProtocolGame, such as isGameInitialized in the game start test.
        g_lua.registerClass<DispatchProtocol, testsupport::SentMessages<ProtocolGame>>();
        // Lets an event handler written in Lua end the session while a message is still being
        // read.
        g_lua.bindGlobalFunction("nativeForceLogout", [] { g_game.forceLogout(); });
        // The pending step is on by default, so an opcode above 0x32 does not start the game and
        // add a start event and a sent message to tests about something else.
        startSession(860, {Crv::kFeatureLoginPending});
    }

    void TearDown() override
    {
        // The protocol is null after a skipped set-up and also after the logout test, which gives
        // up its own pointer.
        if (m_protocol) {
            run("protocol = nil player = nil objectNames = {}");
            // Drops the fields scripts stored on the object, such as an onOpcode hook, which could
            // otherwise keep references alive between Lua and C++.
            m_protocol->releaseLuaFieldsTable();
        }
        if (m_player)
            m_player->releaseLuaFieldsTable();
        // The base goes last because the steps above still run Lua code.
        GameLoginTest::TearDown();
    }

    // A fresh session protocol that took a fresh local player on connect.
    void startSession(uint16_t version, std::initializer_list<Crv::GameFeature> features)
    {
        // The two pointers are set together below, so this one check covers the player as well.
        // The old objects lose their Lua references before new ones take over the same global
        // names.
        if (m_protocol) {
            run("protocol = nil player = nil objectNames = {}");
            m_protocol->releaseLuaFieldsTable();
            m_player->releaseLuaFieldsTable();
        }
        // Versions are reset before the profile is applied, so a row does not start from the
        // version or features the row before it chose.
        testsupport::resetVersions(g_game);
        useProfile(version, features);
        m_player = std::make_shared<LocalPlayer>();
        // The player has to be in the game before onConnect, since that is the moment the protocol
        // takes it.
        g_game.setLocalPlayer(m_player);
        m_protocol = std::make_shared<DispatchProtocol>();
        g_game.setProtocolGame(m_protocol);
        // The challenge feature is forced on for the onConnect call alone. Its former value is
        // kept and put back, so the session continues with exactly the features the caller asked
        // for.
        const bool challenge = g_game.getFeature(Crv::kFeatureChallengeOnLogin);
        g_game.enableFeature(Crv::kFeatureChallengeOnLogin);
        m_protocol->onConnect();
        g_game.setFeature(Crv::kFeatureChallengeOnLogin, challenge);
        // Whatever connecting sent is dropped, so sentHex reports only what the parsed messages
        // caused.
        m_protocol->clearSent();
        g_lua.pushObject(m_protocol);
        g_lua.setGlobal("protocol");
        g_lua.pushObject(m_player);
        g_lua.setGlobal("player");
        run("objectNames.protocol = protocol objectNames.player = player");
        // These callbacks live on the protocol and the player rather than on g_game, so they are
        // recorded per object, and again for each new session because the objects are new.
        m_events.recordObject("protocol", "protocol", {"onExtendedOpcode"});
        m_events.recordObject("player", "player", {"onMultiOfflineTrainingDialog", "onCancelWalk"});
        // Comes last, so events raised while the session was being set up do not count for the
        // test.
        m_events.clear();
    }

    // Returns the message after parsing, so a test can ask how much of it was left unread.
    InputMessagePtr parse(const std::string& bytes)
    {
        auto message = Bytes().raw(bytes).message();
        m_protocol->parseMessage(message);
        return message;
    }

    // Messages as spaced hex text, in the order they were sent, so that a failed comparison prints
    // readable bytes.
    std::vector<std::string> sentHex() const
    {
        std::vector<std::string> sent;
        for (const auto& message : m_protocol->sent())
            sent.push_back(testsupport::hexOf(message));
        return sent;
    }

    // The packet log is written relative to the current directory, so each test gets its own. As
    // the first member it is destroyed after the protocol and the player.
    testsupport::TempCurrentDir m_currentDir;
    std::shared_ptr<DispatchProtocol> m_protocol;
    std::shared_ptr<LocalPlayer> m_player;
};

TEST_F(DispatchTest, UnknownOpcodesWarnWithAtMost32BytesAndSkipTheRest)
{
    // Eight bytes more than the warning shows: all 40 are counted as unread, but only the first 32
    // may be printed, which is the text built in the loop below.
    const std::string forty(40, '\x5A');
    std::string shown;
    for (int i = 0; i < 32; ++i)
        shown += "5A ";
    const struct
    {
        // In the first row 01 AB 18 03 follow the opcode, which makes 4 unread bytes. They contain
        // a valid session end, yet no event is expected: the length of an unknown opcode's body
        // cannot be known, so nothing after it can be trusted to start at an opcode.
        const char* name;
        std::string bytes;
        Events events;
        std::string warning;
    } cases[] = {
        {"a first byte 0x00",
         Bytes().u8(0x00).u8(1).u8(0xAB).raw(endOf()).bytes(),
         {},
         "[860] Unhandled opcode 0x00 (0) with 4 unread bytes; previous opcode: none; next bytes: 01 AB 18 03 "},
        {"40 unread bytes after a session end",
         endOf() + Bytes().u8(0x02).raw(forty).bytes(),
         {ended()},
         "[860] Unhandled opcode 0x02 (2) with 40 unread bytes; previous opcode: 0x18 (24); next bytes: " + shown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_events.clear();
        const LogWatch log;
        const auto message = parse(c.bytes);
        EXPECT_EQ(m_events.events(), c.events);
        EXPECT_EQ(log.count(c.warning), 1) << testing::PrintToString(log.messages());
        // The rest is skipped by moving to the end of the message, not merely left unread.
        EXPECT_EQ(message->getUnreadSize(), 0);
        EXPECT_FALSE(std::filesystem::exists(m_currentDir / "packet.log")) << "unknown opcodes are no errors";
    }
}

TEST_F(DispatchTest, TheScriptHookTakesAnOpcodeOnlyWithALastValueThatIsNeitherNilNorFalse)
{
    // The hook reads the reason of the first session end and answers for it
    // alone; the second session end always goes on to the table.
    const struct
    {
        // The message is 18 03 18 04. The first opcode is offered at position 1 and the second at
        // 3. When the hook takes the first one, its reason stays read and only reason 4 reaches
        // the game. When it does not, the position goes back from 2 to 1 and the table reads
        // reason 3 itself.
        const char* name;
        const char* returns;
        Events events;
    } cases[] = {
        {"true: taken, position kept", "true", {"hook(24, 1)", "hook(24, 3)", "g_game.onSessionEnd(4)"}},
        {"nil then true: taken", "nil, true", {"hook(24, 1)", "hook(24, 3)", "g_game.onSessionEnd(4)"}},
        {"false: read again from after the opcode",
         "false",
         {"hook(24, 1)", ended(3), "hook(24, 3)", "g_game.onSessionEnd(4)"}},
        {"nothing: read again", "", {"hook(24, 1)", ended(3), "hook(24, 3)", "g_game.onSessionEnd(4)"}},
        {"true then nil: read again", "true, nil", {"hook(24, 1)", ended(3), "hook(24, 3)", "g_game.onSessionEnd(4)"}},
        {"a script error: read again",
         "error('hook failed')",
         {"hook(24, 1)", ended(3), "hook(24, 3)", "g_game.onSessionEnd(4)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook reads a byte before it answers, so a position that was not put back would show:
        // the table would then take the second 0x18 as the reason. For the second session end the
        // function returns nothing at all.
        run(std::string("function protocol:onOpcode(opcode, msg)"
                        "  local position = msg:getReadSize()"
                        "  msg:getU8()"
                        "  recordedEvents[#recordedEvents + 1] = 'hook(' .. opcode .. ', ' .. position .. ')'"
                        "  if position == 1 then return ") +
            c.returns + " end end");
        m_events.clear();
        const auto message = parse(endOf(3) + endOf(4));
        EXPECT_EQ(m_events.events(), c.events);
        EXPECT_EQ(message->getUnreadSize(), 0);
    }
}

// The hook takes 0x64 over its parser; the opcode after it names the session
// end before it as the previous one, in the unknown opcode's warning and in a
// parse error's log line and "packet.log" entry alike.
TEST_F(DispatchTest, AnOpcodeTheHookTookLeavesThePreviousOpcodeAsItWas)
{
    const struct
    {
        // The message starts 18 03 64 09 00, and the last opcode stands at position 5. In the
        // parse error row a text claims one byte and none is left, so reading stops at 5 + 1 + 2 =
        // 8 with 0 bytes unread.
        const char* name;
        std::string after;
        std::string logged;
        std::string packetLog;
    } cases[] = {
        {"an unknown opcode", Bytes().u8(0x02).bytes(),
         "Unhandled opcode 0x02 (2) with 0 unread bytes; previous opcode: 0x18 (24)", ""},
        {"a parse error", Bytes().u8(0x14).u16(1).bytes(),
         "last opcode: 0x14 (20), prev opcode: 0x18 (24), protocol: 860)",
         "[EXCEPTION] 0 unread bytes at pos: 8, protocol: 860, current: 0x14 (20), prev: 0x18 (24), "
         "error: InputMessage eof reached\nBytes: \n"},
    };
    // A taken opcode is not handed to its own parser, so the hook has to read the whole body, here
    // a u16. Otherwise the next opcode would be read from the middle of it.
    run("function protocol:onOpcode(opcode, msg) if opcode == 0x64 then msg:getU16() return true end end");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Entries are appended, so one from an earlier run would spoil the comparison. The row
        // without a parse error expects empty text, which is what a missing file reads as.
        std::filesystem::remove(m_currentDir / "packet.log");
        m_events.clear();
        const LogWatch log;
        parse(endOf() + Bytes().u8(0x64).u16(9).bytes() + c.after);
        EXPECT_EQ(m_events.events(), Events{ended()});
        EXPECT_EQ(log.count(c.logged), 1) << testing::PrintToString(log.messages());
        EXPECT_EQ(readFile(m_currentDir / "packet.log"), c.packetLog);
    }
}

// The hook notes whether the game had started when it was offered each
// opcode: the start comes before the hook and before the opcode's own
// handling.
TEST_F(DispatchTest, WithoutThePendingStepTheFirstOpcodeAbove0x32StartsTheGame)
{
    const std::string start = "g_game.onGameStart()";
    const struct
    {
        // The hook prints opcodes in decimal: 0x39 is 57, 0x89 is 137, 0x32 is 50. The limit
        // itself, 0x32, does not start the game. In the last row 0x0F enters and starts it, so
        // 0x63, though above the limit, must not raise a second start.
        const char* name;
        bool pendingStep;
        std::string bytes;
        Events events;
    } cases[] = {
        {"0x39 first starts the game before its unknown branch",
         false,
         Bytes().u8(0x39).u8(1).bytes(),
         {start, "hook(57, true)"}},
        {"0x89 first starts the game before its handler",
         false,
         Bytes().u8(0x89).bytes(),
         {start, "hook(137, true)", "g_game.onCloseForgeCloseWindows()"}},
        {"0x32 first does not", false, Bytes().u8(0x32).u8(0).string("").bytes(), {"hook(50, false)"}},
        {"the pending step keeps 0x39 from starting it", true, Bytes().u8(0x39).u8(1).bytes(), {"hook(57, false)"}},
        {"a started game is not started again",
         false,
         Bytes().u8(0x0F).u8(0x63).u32(0).bytes(),
         {"hook(15, false)", "g_game.onEnterGame()", start, "hook(99, true)"}},
    };
    // Bound for this test so the hook can ask the protocol whether the game has started.
    g_lua.bindClassMemberFunction<ProtocolGame>("isGameInitialized", &ProtocolGame::isGameInitialized);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the game the row before may have started; its events are cleared by startSession.
        g_game.processDisconnect();
        startSession(860, {});
        // Set after the session is made, because the feature is read while the opcodes are parsed.
        g_game.setFeature(Crv::kFeatureLoginPending, c.pendingStep);
        run("function protocol:onOpcode(opcode)"
            "  recordedEvents[#recordedEvents + 1] = 'hook(' .. opcode .. ', ' .. tostring(self:isGameInitialized()) "
            ".. ')'"
            " end");
        const LogWatch log;
        parse(c.bytes);
        EXPECT_EQ(m_events.events(), c.events);
        // The expectation is taken from the event list: exactly one start event means the game
        // must be initialized and must have sent its one start message, and no start event means
        // neither.
        const bool started = std::count(c.events.begin(), c.events.end(), start) == 1;
        EXPECT_EQ(m_protocol->isGameInitialized(), started);
        EXPECT_EQ(sentHex(), started ? std::vector<std::string>{"a0 02 00 01"} : std::vector<std::string>{});
    }
}

TEST_F(DispatchTest, SmallRowsReadExactlyTheirFieldsAndRaiseTheirEvents)
{
    const struct
    {
        // Rows without events still prove their length through the session end added below. Values
        // are chosen so that byte order shows: 0x0102 must arrive as 258 and 0x0304 as 772. A
        // direction byte of 200 is not passed on as it is but reported as 8.
        const char* name;
        uint16_t version;
        // Enabled on top of the profile for the version and the pending step that each row gets.
        std::vector<Crv::GameFeature> features;
        std::string bytes;
        Events events;
    } cases[] = {
        {"0x19 drops two bytes", 860, {}, Bytes().u8(0x19).u8(1).u8(2).bytes(), {}},
        {"0x1B opens the offline-training dialog",
         860,
         {},
         Bytes().u8(0x1B).bytes(),
         {"player.onMultiOfflineTrainingDialog()"}},
        {"0x85 with feature 95, kind 2 carries a u16",
         860,
         {Crv::kFeatureAnthemMessage},
         Bytes().u8(0x85).u8(2).u16(7).bytes(),
         {}},
        {"0x85 with feature 95, kind 3 carries nothing more",
         860,
         {Crv::kFeatureAnthemMessage},
         Bytes().u8(0x85).u8(3).bytes(),
         {}},
        {"0x89 closes the forge windows", 860, {}, Bytes().u8(0x89).bytes(), {"g_game.onCloseForgeCloseWindows()"}},
        {"0x8A at 1280 reads nothing", 1280, {}, Bytes().u8(0x8A).bytes(), {}},
        {"0x98 drops a u32 and a u8", 860, {}, Bytes().u8(0x98).u32(1).u8(2).bytes(), {}},
        {"0x9A reads nothing", 860, {}, Bytes().u8(0x9A).bytes(), {}},
        {"0x9D drops a u32", 860, {}, Bytes().u8(0x9D).u32(1).bytes(), {}},
        {"0xA8 drops a u8", 860, {}, Bytes().u8(0xA8).u8(1).bytes(), {}},
        {"0xAF above 1199 drops two 64-bit values", 1200, {}, Bytes().u8(0xAF).u64(1).u64(2).bytes(), {}},
        {"0xB1 at 1309 is the rule-violation lock",
         1309,
         {},
         Bytes().u8(0xB1).bytes(),
         {"g_game.onRuleViolationLock()"}},
        {"0xB5 cancels the walk", 860, {}, Bytes().u8(0xB5).u8(2).bytes(), {"player.onCancelWalk(2)"}},
        {"0xB5 with a direction the client does not know",
         860,
         {},
         Bytes().u8(0xB5).u8(200).bytes(),
         {"player.onCancelWalk(8)"}},
        {"0xB6 locks the walk", 860, {}, Bytes().u8(0xB6).u16(500).bytes(), {}},
        {"0xC3 kind 1 carries one byte more", 860, {}, Bytes().u8(0xC3).u32(1).u8(1).u8(5).u8(6).bytes(), {}},
        {"0xC3 kind 0", 860, {}, Bytes().u8(0xC3).u32(1).u8(0).u8(6).bytes(), {}},
        {"0xD9 drops a u16", 860, {}, Bytes().u8(0xD9).u16(1).bytes(), {}},
        {"0xE1 drops a u32 and a u8", 860, {}, Bytes().u8(0xE1).u32(1).u8(2).bytes(), {}},
        {"0xE6 with feature 97 drops a u32",
         860,
         {Crv::kFeaturePreyRerollsDropped},
         Bytes().u8(0xE6).u32(1).bytes(),
         {}},
        {"0xEC closes the imbuement window", 860, {}, Bytes().u8(0xEC).bytes(), {"g_game.onCloseImbuementWindow()"}},
        {"0x7C closes the NPC trade", 860, {}, Bytes().u8(0x7C).bytes(), {"g_game.onCloseNpcTrade()"}},
        {"0x7F closes the trade", 860, {}, Bytes().u8(0x7F).bytes(), {"g_game.onCloseTrade()"}},
        {"0xAE opens a rule-violation channel",
         860,
         {},
         Bytes().u8(0xAE).u16(0x0102).bytes(),
         {"g_game.onRuleViolationChannel(258)"}},
        {"0xB3 closes a channel", 860, {}, Bytes().u8(0xB3).u16(0x0304).bytes(), {"g_game.onCloseChannel(772)"}},
        {"0xDC shows a tutorial hint", 860, {}, Bytes().u8(0xDC).u8(9).bytes(), {"g_game.onTutorialHint(9)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a new session, since the version and features differ and an earlier row
        // may have changed the game.
        g_game.processDisconnect();
        startSession(c.version, {Crv::kFeatureLoginPending});
        for (const auto feature : c.features)
            g_game.enableFeature(feature);
        const LogWatch log;
        const auto message = parse(c.bytes + endOf());
        Events expected = c.events;
        // The added session end must raise its event last, after the row's own events.
        expected.push_back(ended());
        EXPECT_EQ(m_events.events(), expected);
        // Needed beside the unread size: an unknown opcode also skips to the end, so 0 unread
        // bytes alone would not show that the row was handled.
        EXPECT_EQ(log.count("Unhandled opcode"), 0);
        EXPECT_EQ(message->getUnreadSize(), 0);
    }
}

TEST_F(DispatchTest, SmallRowsChangeTheSession)
{
    // Sent with 1 and then with 0, so the flag is seen to follow the byte in both directions
    // rather than just being set once.
    parse(Bytes().u8(0x1A).u8(1).bytes());
    EXPECT_TRUE(g_game.canReportBugs());
    parse(Bytes().u8(0x1A).u8(0).bytes());
    EXPECT_FALSE(g_game.canReportBugs());
    // Created before the lock is received, so the lock's start and its end are measured on the
    // same test clock.
    testsupport::GameClock clock;
    parse(Bytes().u8(0xB6).u16(500).bytes());
    EXPECT_TRUE(m_player->isWalkLocked());
    // The clock lands exactly on the end of the 500 ms lock, where the walk is already free again.
    clock.advance(500);
    EXPECT_FALSE(m_player->isWalkLocked());
}

TEST_F(DispatchTest, GatesFollowTheVersionAndTheFeaturesAsEachOpcodeIsRead)
{
    const struct
    {
        // A gate cannot be settled once per message: 0x43 carries a count, a feature number and an
        // on flag, and the opcode right after it in the same message must already follow the new
        // setting. The version rows sit on both sides of a limit, with 0x8A at 1280 and 1281, and
        // 0xB1 at 1310 against 1309 in the table of small rows.
        const char* name;
        uint16_t version;
        // For the fusion, the bytes after 0x8A are 1 + 1 + 1 + 2 + 1 + 2 + 1 + 1 = 10. Reading
        // them as if 0x8A were empty would take the first 01 as an opcode.
        std::string bytes;
        Events events;
        int unknown;
    } cases[] = {
        {"0x8A at 1280 consumes only its opcode", 1280, Bytes().u8(0x8A).raw(endOf()).bytes(), {ended()}, 0},
        {"0x8A at 1281 is the forge result, ten bytes for a fusion",
         1281,
         Bytes().u8(0x8A).u8(1).u8(1).u8(1).u16(3).u8(1).u16(4).u8(2).u8(9).raw(endOf()).bytes(),
         {ended()},
         0},
        {"0xB1 at 1310 is the highscores, ended by a non-zero leading byte",
         1310,
         Bytes().u8(0xB1).u8(1).raw(endOf()).bytes(),
         {ended()},
         0},
        {"feature 24 switched on by 0x43 swaps 0x1D to the server's ping",
         860,
         Bytes().u8(0x43).u16(1).u8(Crv::kFeatureClientPing).u8(1).u8(0x1D).bytes(),
         {"g_game.onPing()"},
         0},
        {"feature 95 switched on by 0x43 turns 0x85 into the anthem",
         860,
         Bytes().u8(0x43).u16(1).u8(Crv::kFeatureAnthemMessage).u8(1).u8(0x85).u8(3).raw(endOf()).bytes(),
         {ended()},
         0},
        {"0x85 without feature 95 is the missile",
         860,
         Bytes().u8(0x85).position({100, 100, 7}).position({101, 100, 7}).u8(3).raw(endOf()).bytes(),
         {ended()},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_game.processDisconnect();
        startSession(c.version, {Crv::kFeatureLoginPending});
        const LogWatch log;
        parse(c.bytes);
        EXPECT_EQ(m_events.events(), c.events);
        // Reading with the wrong side of a gate tends to run into a byte that is no opcode, which
        // would be logged here.
        EXPECT_EQ(log.count("Unhandled opcode"), c.unknown);
    }
}

// Both sides of the rows gated by a feature, by what they do: the server's
// ping raises "onPing" and is answered, a ping answer with no ping of ours
// outstanding is only logged, the login keeps the player's id and the
// pending game asks to enter.
TEST_F(DispatchTest, GatedRowsRunTheHandlerOfTheirSide)
{
    using F = std::vector<Crv::GameFeature>;
    // Counted in the log because a ping answer raises no event and sends nothing, so there is no
    // other trace of its handler.
    const std::string invalidPing = "Got an invalid ping from server";
    const struct
    {
        const char* name;
        F features;
        std::string bytes;
        Events events;
        // The server's ping must be answered with the single byte 1e under either opcode, and the
        // pending game sends 0f.
        std::vector<std::string> sent;
        int invalidPings;
        uint32_t playerId;
    } cases[] = {
        {"0x1D without feature 24 is the ping answer", {}, Bytes().u8(0x1D).bytes(), {ended()}, {}, 1, 0},
        {"0x1D with feature 24 is the server's ping",
         {Crv::kFeatureClientPing},
         Bytes().u8(0x1D).bytes(),
         {"g_game.onPing()", ended()},
         {"1e"},
         0,
         0},
        {"0x1E without feature 24 is the server's ping",
         {},
         Bytes().u8(0x1E).bytes(),
         {"g_game.onPing()", ended()},
         {"1e"},
         0,
         0},
        {"0x1E with feature 24 is the ping answer",
         {Crv::kFeatureClientPing},
         Bytes().u8(0x1E).bytes(),
         {ended()},
         {},
         1,
         0},
        {"0x0A without feature 35 is the login",
         {},
         Bytes().u8(0x0A).u32(77).u16(50).u8(1).bytes(),
         {"g_game.onLogin()", ended()},
         {},
         0,
         77},
        {"0x0A with feature 35 is the pending game",
         {Crv::kFeatureLoginPending},
         Bytes().u8(0x0A).bytes(),
         {"g_game.onPendingGame()", ended()},
         {"0f"},
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_game.processDisconnect();
        // Started without the pending step so that the row alone decides it. The game does not
        // start by itself here, since the opcodes used are all below 0x32.
        startSession(860, {});
        for (const auto feature : c.features)
            g_game.enableFeature(feature);
        const LogWatch log;
        const auto message = parse(c.bytes + endOf());
        EXPECT_EQ(m_events.events(), c.events);
        EXPECT_EQ(sentHex(), c.sent);
        EXPECT_EQ(log.count(invalidPing), c.invalidPings);
        // The player is new for each row, so the id is 0 unless the login row's 77 was stored.
        EXPECT_EQ(m_player->getId(), c.playerId);
        EXPECT_EQ(message->getUnreadSize(), 0);
    }
}

// A login error whose text claims ten bytes and has three, after a session
// end or as the message's first opcode, which has no previous one.
TEST_F(DispatchTest, AParseErrorEndsOnlyItsMessageAndIsWrittenToThePacketLog)
{
    // The bytes are 14 0A 00 61 62 63 18 04. After the opcode and the length, 5 bytes remain where
    // 10 are claimed, so reading fails at position 3, or at 5 behind a session end. The 18 04 at
    // the end must raise no event.
    const std::string failing = Bytes().u8(0x14).u16(10).raw("abc").raw(endOf(4)).bytes();
    const struct
    {
        const char* name;
        std::string bytes;
        Events events;
        std::string logged;
        std::string packetLog;
    } cases[] = {
        {"after a session end",
         endOf() + failing,
         {ended()},
         "ProtocolGame parse message exception (10 bytes, 5 unread at pos 5, last opcode: 0x14 (20), "
         "prev opcode: 0x18 (24), protocol: 860): InputMessage eof reached\nNext unread bytes: 61 62 63 18 04 \n",
         "[EXCEPTION] 5 unread bytes at pos: 5, protocol: 860, current: 0x14 (20), prev: 0x18 (24), "
         "error: InputMessage eof reached\nBytes: 61 62 63 18 04 \n"},
        {"the first opcode",
         failing,
         {},
         "ProtocolGame parse message exception (8 bytes, 5 unread at pos 3, last opcode: 0x14 (20), "
         "prev opcode: none, protocol: 860): InputMessage eof reached\nNext unread bytes: 61 62 63 18 04 \n",
         "[EXCEPTION] 5 unread bytes at pos: 3, protocol: 860, current: 0x14 (20), prev: none, "
         "error: InputMessage eof reached\nBytes: 61 62 63 18 04 \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_currentDir / "packet.log");
        m_events.clear();
        const LogWatch log;
        parse(c.bytes);
        EXPECT_EQ(m_events.events(), c.events) << "the rest of the message is dropped";
        EXPECT_EQ(log.count(c.logged), 1) << testing::PrintToString(log.messages());
        EXPECT_EQ(readFile(m_currentDir / "packet.log"), c.packetLog);
        // Cleared so that the check after the next message sees that message's event alone.
        m_events.clear();
        parse(endOf(5));
        EXPECT_EQ(m_events.events(), Events{ended(5)}) << "the next message is read as usual";
    }
}

TEST_F(DispatchTest, ThePacketLogKeepsOneOlderCopyAndNeverPasses1MiB)
{
    constexpr size_t kCap = size_t(1) << 20;
    const std::string truncated = Bytes().u8(0x14).u16(1).bytes();
    // The same message gives the same entry each time, so this first one supplies both the text
    // and the size that the rows below are worked out from.
    parse(truncated);
    const std::string entry = readFile(m_currentDir / "packet.log");
    // The sizes below are meaningless without a real entry, so the test stops here if none was
    // written.
    ASSERT_EQ(entry.rfind("[EXCEPTION] ", 0), 0u);
    const struct
    {
        const char* name;
        // With an entry of n bytes, a file of 1 MiB - n ends at exactly 1 MiB and is kept, while
        // one byte more would end at 1 MiB + 1 and must not be appended to.
        size_t size;
        // A directory under the older copy's name blocks the move. The cap still holds then: the
        // current log is overwritten and its old text is lost.
        bool olderIsADirectory;
        bool setAside;
        bool startedAgain;
    } cases[] = {
        {"an entry that fills it to 1 MiB exactly is appended", kCap - entry.size(), false, false, false},
        {"an entry that would pass 1 MiB by one byte goes to a new file", kCap - entry.size() + 1, false, true, true},
        {"a file of 1 MiB is set aside", kCap, false, true, true},
        {"a file that cannot be set aside is started again", kCap - entry.size() + 1, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the older copy whether it is a file or a directory, so each row starts from its
        // own layout.
        std::filesystem::remove_all(m_currentDir / "packet.log.1");
        const std::string old(c.size, 'o');
        testsupport::writeFile(m_currentDir / "packet.log", old);
        if (c.olderIsADirectory)
            std::filesystem::create_directory(m_currentDir / "packet.log.1");
        else
            testsupport::writeFile(m_currentDir / "packet.log.1", "older");
        parse(truncated);
        const std::string current = readFile(m_currentDir / "packet.log");
        // Compared whole but reported by size: the texts run to 1 MiB.
        const std::string expected = c.startedAgain ? entry : old + entry;
        EXPECT_LE(current.size(), kCap);
        EXPECT_EQ(current.size(), expected.size());
        EXPECT_TRUE(current == expected);
        if (c.olderIsADirectory) {
            EXPECT_TRUE(std::filesystem::is_directory(m_currentDir / "packet.log.1"));
        } else {
            const std::string older = readFile(m_currentDir / "packet.log.1");
            // When the log was set aside, it replaced the earlier copy. Otherwise that copy still
            // holds its own 5 letters.
            EXPECT_EQ(older.size(), c.setAside ? old.size() : 5u);
            EXPECT_TRUE(older == (c.setAside ? old : "older"));
        }
    }
}

TEST_F(DispatchTest, APacketLogThatCannotBeOpenedIsSkipped)
{
    // A directory of that name makes opening the file for writing fail. The exception line must
    // still be logged, and the failure must not escape from the parser.
    std::filesystem::create_directory(m_currentDir / "packet.log");
    const LogWatch log;
    parse(Bytes().u8(0x14).u16(1).bytes());
    EXPECT_EQ(log.count("ProtocolGame parse message exception"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(m_currentDir / "packet.log"));
}

// Each opcode is one timed section of the packet-parsing statistics, named
// by the opcode in decimal and hexadecimal, whether the table handled it,
// found it unknown or failed in it, or the hook took it. The hook spends 2 ms
// of the test clock on every opcode and takes 0x19 (0x0C has no row).
TEST_F(DispatchTest, EachOpcodeIsTimedUnderItsNumberAlsoWhenItFails)
{
    testsupport::GameClock clock;
    g_lua.bindGlobalFunction("spend", [&clock](int millis) { clock.advance(millis); });
    run("function protocol:onOpcode(opcode, msg) spend(2) if opcode == 0x19 then msg:getU16() return true end end");
    g_stats.clear(StatType::kGameMessages);
    // The first message covers a handled opcode and a failing one; the next covers one taken by
    // the hook and one unknown. They are split because the failure ends its message.
    parse(endOf() + Bytes().u8(0x14).u16(1).bytes());
    parse(Bytes().u8(0x19).u16(1).u8(0x0C).u8(1).bytes());
    const std::string report = g_stats.get(StatType::kGameMessages, 10, false);
    // Each row is a name, a call count and a time in microseconds, so 2 ms shows as 2000. The line
    // breaks on both sides make it match a whole row and not part of one.
    for (const char* row :
         {"\n24 (0x18)|1|2000\n", "\n20 (0x14)|1|2000\n", "\n25 (0x19)|1|2000\n", "\n12 (0x0C)|1|2000\n"})
        EXPECT_NE(report.find(row), std::string::npos) << row << " in " << report;

    g_stats.clear(StatType::kGameMessages);
    // The hook is still in place and spends its 2 ms, so there is time that would be recorded if
    // pausing had no effect.
    g_stats.pause();
    parse(endOf());
    g_stats.resume();
    clock.advance(1);
    EXPECT_EQ(g_stats.get(StatType::kGameMessages, 10, false), "") << "nothing is timed while paused";
}

// The opcodes of one message share their clock reads: an opcode timed after
// one that ran while the statistics were paused starts its own time afresh.
// The hook takes 0x19 to 0x1B, spending 2, 3 and 5 ms; it pauses the
// statistics in 0x19 and resumes them in 0x1A.
TEST_F(DispatchTest, AnOpcodeAfterAPausedOneIsTimedFromItsOwnStart)
{
    testsupport::GameClock clock;
    // Captures the clock by reference, so the function may be called only while this test's clock
    // exists.
    g_lua.bindGlobalFunction("spend", [&clock](int millis) { clock.advance(millis); });
    g_lua.bindGlobalFunction("pauseStats", [] { g_stats.pause(); });
    g_lua.bindGlobalFunction("resumeStats", [] { g_stats.resume(); });
    run("function protocol:onOpcode(opcode, msg) msg:getU16() "
        "if opcode == 0x19 then spend(2) pauseStats() elseif opcode == 0x1A then spend(3) resumeStats() "
        "else spend(5) end return true end");
    parse(endOf());
    g_stats.clear(StatType::kGameMessages);
    parse(Bytes().u8(0x19).u16(1).u8(0x1A).u16(1).u8(0x1B).u16(1).bytes());
    const std::string report = g_stats.get(StatType::kGameMessages, 10, false);
    // 0x1B must show its own 5 ms as 5000. A start carried over from before 0x1A would add that
    // opcode's 3 ms and give at least 8000.
    EXPECT_NE(report.find("\n27 (0x1B)|1|5000\n"), std::string::npos) << report;
    // 0x19 was running when the pause began and 0x1A started during it, so neither has a complete
    // time and neither gets a row.
    EXPECT_EQ(report.find("(0x19)"), std::string::npos) << report;
    EXPECT_EQ(report.find("(0x1A)"), std::string::npos) << report;
}

TEST_F(DispatchTest, ALogoutFromAnEventStopsTheMessageWithTheProtocolAlive)
{
    // Without the pending step, 0x0F enters and starts the game at once, so the logout later in
    // the same message has a running game to end.
    g_game.disableFeature(Crv::kFeatureLoginPending);
    run("g_game.onSessionEnd = function() nativeForceLogout() end");
    // Watches the protocol's lifetime without prolonging it. The next lines give up the Lua names,
    // the fields table and the fixture's pointer, so that the logout can really release it.
    const std::weak_ptr<ProtocolGame> weak = m_protocol;
    run("protocol = nil objectNames = {}");
    m_protocol->releaseLuaFieldsTable();
    m_protocol.reset();
    // The message is 0F 18 03 18 04. The handler for reason 3 logs out, so reading must stop
    // before the last two bytes.
    const auto message = Bytes().u8(0x0F).raw(endOf(3)).raw(endOf(4)).message();
    // Called through the session's own pointer, which the logout clears.
    g_game.getProtocolGame()->parseMessage(message);
    // Lua lets go of objects it was handed only when it collects them, so a collection is forced
    // before the weak pointer is checked.
    run("collectgarbage()");
    EXPECT_EQ(m_events.events(),
              (Events{"g_game.onEnterGame()", "g_game.onGameStart()", ended(3), "g_game.onGameEnd()"}));
    EXPECT_EQ(g_game.getProtocolGame(), nullptr);
    EXPECT_EQ(message->getUnreadSize(), 2) << "the second session end is not read";
    // The protocol had to survive until parseMessage returned, but nothing may hold it afterwards.
    EXPECT_TRUE(weak.expired());
}

} // namespace
