// The login-phase messages as the server writes them, over profiles and
// features: what each raises, what the session keeps and what it answers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/protocol/dispatch_test_support.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session_test_support.h"
#include "net/net_test_support.h"

namespace {

using testsupport::HexIs;
using testsupport::SentMessages;
using Bytes = testsupport::ServerMessageBuilder;
using Events = std::vector<std::string>;

// Feeds built server messages to a real ProtocolGame. The tests then look at three things: the
// events recorded in m_events, the messages the protocol has sent, and the state left in g_game.
class LoginMessagesTest : public testsupport::GameLoginTest
{
protected:
    // Reads one message with a new protocol and returns that protocol for its sent messages. What
    // a protocol remembers, such as a login already sent, does not carry over to the next call,
    // while the state of g_game and the recorded events do.
    std::shared_ptr<SentMessages<ProtocolGame>> parse(const std::string& bytes)
    {
        auto protocol = std::make_shared<SentMessages<ProtocolGame>>();
        // Has to come before the parsing, so that an answer the game sends while the message is
        // read goes to this protocol and is found in sent().
        g_game.setProtocolGame(protocol);
        // The global exists only while the message is read. The recorder needs it to find the
        // object, and objectNames gives the name under which its callback shows up in the events,
        // as in "protocol.onExtendedOpcode(7, "xy")".
        g_lua.pushObject(protocol);
        g_lua.setGlobal("protocol");
        run("objectNames.protocol = protocol");
        m_events.recordObject("protocol", "protocol", {"onExtendedOpcode"});
        // Kept in a member and not in a local, so that a test can ask afterwards how much of the
        // message was left unread.
        m_lastMessage = Bytes().raw(bytes).message();
        protocol->parseMessage(m_lastMessage);
        // Takes back both globals, so that no script name still refers to this protocol when the
        // next one is made. A message parsed later on the returned protocol no longer has its
        // entry in objectNames.
        run("protocol = nil objectNames = {}");
        protocol->releaseLuaFieldsTable();
        return protocol;
    }

    // Parse errors write "packet.log" here.
    testsupport::TempCurrentDir m_currentDir;
    // Replaced by each call of parse(), so it belongs to the latest one only.
    InputMessagePtr m_lastMessage;
};

// The cases share g_game, so the loop brings it back to a fresh state before each of them.
TEST_F(LoginMessagesTest, EachMessageRaisesItsEventAndIsReadToItsEnd)
{
    // The events and the sent messages are full lists in order. An empty one states that nothing
    // was raised or answered.
    struct Case
    {
        const char* name;
        uint16_t version;
        std::vector<Crv::GameFeature> features;
        std::string bytes;
        Events events;
        std::vector<std::string> sent;
    };
    // A session end behind a message shows that the message was read exactly.
    const std::string end = Bytes().u8(0x18).u8(3).bytes();
    const std::string ended = "g_game.onSessionEnd(3)";
    // The login at 1098 shows how the trailing session end works: with one of its two extra bytes
    // left unread, the next opcode would be 0 and not 0x18, and onSessionEnd(3) would be missing.
    // The truncated login wait lacks its last byte and raises no event at all, not even one with
    // the text alone. The fight mode answers differ by one byte each: "a0 02 00 01" is the plain
    // form, feature 50 appends a 00, and feature 136 takes the 02 out.
    const std::vector<Case> cases = {
        {"login at 1098 reads two bytes more than at 1053",
         1098,
         {},
         Bytes().u8(0x17).u32(0x10).u16(75).u8(1).u8(0).u8(0).bytes() + end,
         {"g_game.onLogin()", ended},
         {}},
        {"login at 1053",
         1053,
         {},
         Bytes().u8(0x17).u32(0x10).u16(75).u8(1).bytes() + end,
         {"g_game.onLogin()", ended},
         {}},
        {"login with the store and the speed law at 1281",
         1281,
         {Crv::kFeatureIngameStore, Crv::kFeatureNewSpeedLaw, Crv::kFeatureTournamentLogin},
         Bytes().u8(0x17)
                 .u32(0x10)
                 .u16(75)
                 .decimal(857, 2)
                 .decimal(261, 0)
                 .decimal(-4795, 2)
                 .u8(0)
                 .u8(0)
                 .u8(0)
                 .string("url")
                 .u16(25)
                 .u8(1)
                 .u8(0)
                 .bytes() +
             end,
         {"g_game.onStoreInit(\"url\", 25)", "g_game.onLogin()", ended},
         {}},
        {"0x0A is the login without feature 35",
         860,
         {Crv::kFeatureNoBugReportFlag},
         Bytes().u8(0x0A).u32(1).u16(50).bytes() + end,
         {"g_game.onLogin()", ended},
         {}},
        {"0x0A is the pending game with feature 35",
         860,
         {Crv::kFeatureLoginPending},
         Bytes().u8(0x0A).bytes() + end,
         {"g_game.onPendingGame()", ended},
         {"0f"}},
        {"enter game twice starts the game once",
         860,
         {},
         Bytes().u8(0x0F).u8(0x0F).bytes(),
         {"g_game.onEnterGame()", "g_game.onGameStart()", "g_game.onEnterGame()"},
         {"a0 02 00 01"}},
        {"the fight modes with feature 136 leave the fight mode out",
         860,
         {Crv::kFeatureFightModesWithoutAttack, Crv::kFeaturePvpMode},
         Bytes().u8(0x0F).bytes(),
         {"g_game.onEnterGame()", "g_game.onGameStart()"},
         {"a0 00 01 00"}},
        {"the fight modes with feature 50 add the PvP mode",
         860,
         {Crv::kFeaturePvpMode},
         Bytes().u8(0x0F).bytes(),
         {"g_game.onEnterGame()", "g_game.onGameStart()"},
         {"a0 02 00 01 00"}},
        {"update needed",
         860,
         {},
         Bytes().u8(0x11).string("sig").bytes() + end,
         {"g_game.onUpdateNeeded(\"sig\")", ended},
         {}},
        {"login error at 1523 drops a trailing byte",
         1523,
         {},
         Bytes().u8(0x14).string("bad").u8(7).bytes(),
         {"g_game.onLoginError(\"bad\")"},
         {}},
        {"login error at 1523 without the byte",
         1523,
         {},
         Bytes().u8(0x14).string("bad").bytes(),
         {"g_game.onLoginError(\"bad\")"},
         {}},
        {"login advice",
         860,
         {},
         Bytes().u8(0x15).string("hi").bytes() + end,
         {"g_game.onLoginAdvice(\"hi\")", ended},
         {}},
        {"login wait",
         860,
         {},
         Bytes().u8(0x16).string("full").u8(9).bytes() + end,
         {"g_game.onLoginWait(\"full\", 9)", ended},
         {}},
        {"death without features: type 0, penalty 100",
         860,
         {},
         Bytes().u8(0x28).bytes() + end,
         {"g_game.onDeath(0, 100)", ended},
         {}},
        {"death with its type and penalty",
         860,
         {Crv::kFeatureDeathType, Crv::kFeatureDeathPenalty},
         Bytes().u8(0x28).u8(0).u8(50).bytes() + end,
         {"g_game.onDeath(0, 50)", ended},
         {}},
        {"a death of another type has no penalty byte; 1281 adds one",
         1281,
         {Crv::kFeatureDeathType, Crv::kFeatureDeathPenalty},
         Bytes().u8(0x28).u8(1).u8(9).bytes() + end,
         {"g_game.onDeath(1, 100)", ended},
         {}},
        {"GM actions at 1200 are one dropped text", 1200, {}, Bytes().u8(0x0B).string("x").bytes() + end, {ended}, {}},
        // The pending step (feature 35) keeps the opcodes above 0x32 from
        // starting the game.
        {"client check drops its bytes",
         860,
         {Crv::kFeatureLoginPending},
         Bytes().u8(0x63).u32(3).raw("abc").bytes() + end,
         {ended},
         {}},
        {"server error",
         860,
         {Crv::kFeatureLoginPending},
         Bytes().u8(0xED).u8(3).string("oops").bytes() + end,
         {"g_game.onServerError(3, \"oops\")", ended},
         {}},
        {"server ping without feature 24 is 0x1E", 860, {}, Bytes().u8(0x1E).bytes(), {"g_game.onPing()"}, {"1e"}},
        {"server ping with feature 24 is 0x1D",
         860,
         {Crv::kFeatureClientPing},
         Bytes().u8(0x1D).bytes(),
         {"g_game.onPing()"},
         {"1e"}},
        {"other extended opcodes go to the protocol's script",
         860,
         {},
         Bytes().u8(0x32).u8(7).string("xy").bytes() + end,
         {"protocol.onExtendedOpcode(7, \"xy\")", ended},
         {}},
        {"a truncated message raises nothing", 860, {}, Bytes().u8(0x16).string("full").bytes(), {}, {}},
        {"an unknown opcode drops the rest", 860, {}, Bytes().u8(0x02).bytes() + end, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have started the game, and "enter game" raises onGameStart only for
        // a game not yet started. The disconnect and the resets come before the new version is
        // set, which would otherwise be reset too.
        g_game.processDisconnect();
        g_game.resetGameStates();
        testsupport::resetVersions(g_game);
        useProfile(c.version, {});
        // Switched on after the version, on top of what the profile has set up.
        for (const auto feature : c.features)
            g_game.enableFeature(feature);
        // Cleared after the resets and the setup, so that an event raised by them does not count
        // for the case.
        m_events.clear();
        const auto protocol = parse(c.bytes);
        // Compares the whole list, so a missing, an additional or a misplaced event fails.
        EXPECT_EQ(m_events.events(), c.events);
        std::vector<std::string> sent;
        for (const auto& message : protocol->sent())
            sent.push_back(testsupport::hexOf(message));
        EXPECT_EQ(sent, c.sent);
    }
}

TEST_F(LoginMessagesTest, TheLoginKeepsWhatItCarries)
{
    // The speed law feature puts three decimals between the beat and the flags. The store feature
    // is not given, so the message has no url and no package size.
    useProfile(1281, {Crv::kFeatureNewSpeedLaw});
    g_game.setLocalPlayer(std::make_shared<LocalPlayer>());
    // The u16 of 75 is the beat. The first and the last of the four flag bytes are 1, and the two
    // in between stay 0.
    parse(Bytes()
              .u8(0x17)
              .u32(0x10)
              .u16(75)
              .decimal(857, 2)
              .decimal(261, 0)
              .decimal(-4795, 2)
              .u8(1)
              .u8(0)
              .u8(0)
              .u8(1)
              .bytes());
    EXPECT_EQ(g_game.getServerBeat(), 75);
    EXPECT_TRUE(g_game.canReportBugs());
    EXPECT_TRUE(g_game.canSondralOptions());
    // The same login with both flags at 0. It shows that a login also takes the permissions back
    // and does not only grant them.
    parse(Bytes()
              .u8(0x17)
              .u32(0x10)
              .u16(50)
              .decimal(857, 2)
              .decimal(261, 0)
              .decimal(-4795, 2)
              .u8(0)
              .u8(0)
              .u8(0)
              .u8(0)
              .bytes());
    EXPECT_FALSE(g_game.canReportBugs());
    EXPECT_FALSE(g_game.canSondralOptions());
}

TEST_F(LoginMessagesTest, GMActionsCountByVersion)
{
    const struct
    {
        uint16_t version;
        size_t count;
    } cases[] = {{839, 32}, {840, 23}, {849, 23}, {850, 20}, {1199, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        testsupport::resetVersions(g_game);
        useProfile(c.version, {});
        // The session end marks where the actions must stop. One byte read too few leaves a 0x01
        // to be taken as an opcode, and one too many swallows the 0x18.
        parse(Bytes().u8(0x0B).raw(std::string(c.count, '\x01')).u8(0x18).u8(3).bytes());
        EXPECT_EQ(g_game.getGMActions(), std::vector<uint8_t>(c.count, 1));
        EXPECT_TRUE(g_game.isGM());
        // Looks at the last event only, so the test does not depend on what else the message
        // raises before it.
        EXPECT_EQ(m_events.events().back(), "g_game.onSessionEnd(3)");
        // Without this the session end of one version could satisfy the check for the next.
        m_events.clear();
    }
}

TEST_F(LoginMessagesTest, FeaturesSetUntilAnOutOfRangeNumber)
{
    // The checksum feature starts switched on so that the second message can be seen to switch it
    // off. The pending login keeps 0x43 from starting the game, which would add events to the list
    // that must be empty at the end.
    useProfile(860, {Crv::kFeatureProtocolChecksum, Crv::kFeatureLoginPending});
    parse(Bytes().u8(0x43).u16(0).bytes());
    EXPECT_TRUE(g_game.getFeature(Crv::kFeatureProtocolChecksum)) << "no pairs change nothing";
    // Begins after the message without pairs, so the error found below comes from the second
    // message.
    nettest::LogCapture log;
    // Three pairs of number and state: 5 on, 1 off, 200 on. The first two take effect and stay in
    // effect when 200 turns out to be out of range. The session end behind them is not reached.
    parse(Bytes().u8(0x43).u16(3).u8(5).u8(1).u8(1).u8(0).u8(200).u8(1).u8(0x18).u8(3).bytes());
    EXPECT_TRUE(g_game.getFeature(5));
    EXPECT_FALSE(g_game.getFeature(Crv::kFeatureProtocolChecksum));
    EXPECT_TRUE(log.hasError("ProtocolGame parse message exception"));
    EXPECT_TRUE(m_events.events().empty()) << "the rest of the message is dropped";
}

TEST_F(LoginMessagesTest, ExtendedOpcodesNeedTheServersLeave)
{
    useProfile(860, {});
    nettest::LogCapture log;
    // An empty message gives a protocol that has heard nothing from the server yet.
    auto protocol = parse("");
    protocol->sendExtendedOpcode(5, "x");
    EXPECT_TRUE(protocol->sent().empty());
    EXPECT_TRUE(log.hasError("Unable to send extended opcode 5, extended opcodes are not enabled"));
    // This is a new protocol, so the permission seen below comes from this message alone. Opcode 0
    // grants it, and its text is read but not passed on.
    protocol = parse(Bytes().u8(0x32).u8(0).string("ignored").bytes());
    EXPECT_TRUE(protocol->isExtendedOpcodesEnabled());
    EXPECT_TRUE(m_events.events().empty()) << "opcode 0 reaches no script";
    protocol->sendExtendedOpcode(5, "x");
    ASSERT_EQ(protocol->sent().size(), 1u);
    // The opcode 0x32, the extended opcode 5, the length 1 as two bytes with the low one first,
    // and the letter x.
    EXPECT_THAT(protocol->sent()[0], HexIs("32 05 01 00 78"));
}

TEST_F(LoginMessagesTest, AChallengeAnswersWithTheLoginAndSkipsAByteAbove1404)
{
    const std::string end = Bytes().u8(0x18).u8(3).bytes();
    const struct
    {
        const char* name;
        uint16_t version;
        std::string after;
        // At 1405 the byte behind the random one is 0x99, an opcode without a row. If it were not
        // skipped it would be taken as an unknown opcode, and the session end would be dropped
        // with the rest.
        Events events;
    } cases[] = {
        {"1404 has no byte after the random one", 1404, end, {"g_game.onSessionEnd(3)"}},
        {"1405 skips the byte after the random one", 1405, Bytes().u8(0x99).bytes() + end, {"g_game.onSessionEnd(3)"}},
        {"1412 ending right after the random byte is read without an error", 1412, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::resetVersions(g_game);
        useProfile(c.version, {Crv::kFeatureChallengeOnLogin});
        m_events.clear();
        // Made anew in the loop, so an error of one case is not counted against the next.
        nettest::LogCapture log;
        const auto protocol = parse(Bytes().u8(0x1F).u32(0x0A0B0C0D).u8(0x42).bytes() + c.after);
        // ASSERT, because the first message is read right below.
        ASSERT_EQ(protocol->sent().size(), 1u);
        const std::string& packet = protocol->sent()[0];
        EXPECT_EQ(uint8_t(packet[0]), 0x0A);
        // The login gives the challenge back: the four bytes of the number directly followed by
        // the random byte, in the order in which they came. Where in the packet they stand is left
        // open.
        EXPECT_NE(packet.find(Bytes().u32(0x0A0B0C0D).u8(0x42).bytes()), std::string::npos);
        EXPECT_EQ(m_events.events(), c.events);
        // An error while parsing would leave two traces, the log line and packet.log, and neither
        // may be there. This matters most for the case at 1412, where the byte to skip does not
        // exist.
        EXPECT_FALSE(log.hasError("ProtocolGame parse message exception"));
        EXPECT_FALSE(std::filesystem::exists(m_currentDir / "packet.log"));
        EXPECT_EQ(m_lastMessage->getUnreadSize(), 0) << "read to its end and not past it";
    }
}

// Once the login has gone a further challenge is ignored: a second login
// would carry wiped credentials and change the key under the cipher.
TEST_F(LoginMessagesTest, AChallengeAfterTheLoginIsIgnored)
{
    // With the encryption feature on, the login brings a key into use, which gives the test
    // something to compare after the second challenge.
    useProfile(1098, {Crv::kFeatureChallengeOnLogin, Crv::kFeatureXteaEncryption});
    const auto protocol = parse(Bytes().u8(0x1F).u32(1).u8(2).bytes());
    ASSERT_EQ(protocol->sent().size(), 1u);
    // Starts after the first challenge, so the message about an ignored one can only come from the
    // second.
    nettest::LogCapture log;
    const auto key = protocol->getXteaKey();
    // Goes straight to the same protocol. parse() would make a new one, for which this would be
    // the first challenge and would be answered.
    protocol->parseMessage(Bytes().u8(0x1F).u32(3).u8(4).u8(0x18).u8(1).message());
    EXPECT_EQ(protocol->sent().size(), 1u) << "no second login";
    EXPECT_EQ(protocol->getXteaKey(), key);
    EXPECT_TRUE(log.hasError("Ignored a login challenge after the login"));
    // The ignored challenge still has its five bytes read. Otherwise the reader would not arrive
    // at the 0x18 and the session end with reason 1.
    EXPECT_EQ(m_events.events(), Events{"g_game.onSessionEnd(1)"}) << "the rest of the message is read";
}

} // namespace
