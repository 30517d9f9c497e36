// The session tests' harness against things known by other means: the
// builder against hand-written bytes and the framework's own reader, the
// send capture against a real protocol's send, the recorder against a chain
// of Lua handlers, and the clock against a scheduled event.

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/app/event_dispatcher.h"
#include "game/game_test_support.h"
#include "net/protocol.h"

namespace {

using testsupport::evalInt;
using testsupport::evalString;
using testsupport::HexIs;

TEST(ServerMessageBuilder, WritesLittleEndianFieldsAsTheServerDoes)
{
    testsupport::ServerMessageBuilder builder;
    builder.u8(0x17)
        .u16(0x1234)
        .u32(0xdeadbeef)
        .u64(0x0102030405060708)
        .string("Ab")
        .position(Position(0x100, 0x2ff, 7));
    EXPECT_THAT(builder.bytes(), HexIs("17 34 12 ef be ad de 08 07 06 05 04 03 02 01 02 00 41 62 00 01 ff 02 07"));
    EXPECT_THAT(testsupport::ServerMessageBuilder().decimal(-15, 1).bytes(), HexIs("01 f0 ff ff 7f"));
}

// What the builder writes, the framework's reader reads back.
TEST(ServerMessageBuilder, ItsMessagesReadBackThroughTheInputMessage)
{
    const auto message = testsupport::ServerMessageBuilder()
                             .u8(200)
                             .u16(65000)
                             .u32(4'000'000'000u)
                             .u64(1ull << 40)
                             .string("hello")
                             .decimal(12345, 2)
                             .decimal(-7, 0)
                             .message();
    EXPECT_EQ(message->getU8(), 200);
    EXPECT_EQ(message->getU16(), 65000);
    EXPECT_EQ(message->getU32(), 4'000'000'000u);
    EXPECT_EQ(message->getU64(), 1ull << 40);
    EXPECT_EQ(message->getString(), "hello");
    EXPECT_DOUBLE_EQ(message->getDouble(), 123.45);
    EXPECT_DOUBLE_EQ(message->getDouble(), -7.0);
    EXPECT_TRUE(message->eof());
}

TEST(HexMatcher, NamesBothSidesOnAMismatch)
{
    EXPECT_THAT(std::string("\x0a\xff", 2), HexIs("0a ff"));
    EXPECT_THAT(std::string("\x0a\xff", 2), ::testing::Not(HexIs("0a fe")));
    ::testing::StringMatchResultListener listener;
    EXPECT_FALSE(::testing::ExplainMatchResult(HexIs("0a"), std::string("\x0b", 1), &listener));
    EXPECT_EQ(listener.str(), "is 0b");
    EXPECT_EQ(::testing::DescribeMatcher<std::string>(HexIs("0A  0b")), "is 0a 0b");
}

// Anything but hex digits and the spacing between bytes fails the test that
// wrote it, instead of reading as some other byte.
TEST(HexMatcher, BytesOfRefusesWhatIsNoHexDigit)
{
    EXPECT_EQ(testsupport::bytesOf("0A 1b\nff"), std::string("\x0a\x1b\xff", 3));
    for (const char* hex : {"1g", "0x12", "ff -1", "0a\t1b"}) {
        ::testing::TestPartResultArray failures;
        {
            const ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            testsupport::bytesOf(hex);
        }
        ASSERT_EQ(failures.size(), 1) << hex;
        EXPECT_THAT(failures.GetTestPartResult(0).message(), ::testing::HasSubstr("is no hex digit in ")) << hex;
    }
}

// A profile sets exactly its own features, also on a session that already
// has its client version and other features on.
TEST(VersionProfiles, ApplyingAProfileLeavesExactlyItsFeatures)
{
    for (const auto& profile : testsupport::kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        testsupport::applyProfile(g_game, profile);
        g_game.enableFeature(64);
        g_game.enableFeature(137);
        testsupport::applyProfile(g_game, profile);
        for (size_t feature = 0; feature < Crv::kGameFeatureCount; ++feature) {
            const bool inProfile =
                std::find(profile.features.begin(), profile.features.end(), feature) != profile.features.end();
            EXPECT_EQ(g_game.getFeature(Crv::GameFeature(feature)), inProfile) << "feature " << feature;
        }
    }
    testsupport::resetVersions(g_game);
    g_gameConfig = GameConfig{};
}

// A builder fills a message and sends it; the capture keeps the body and
// leaves the message empty for the next one, as the real send does.
TEST(SentMessages, KeepsTheBodyAndResetsTheMessage)
{
    const auto protocol = std::make_shared<testsupport::SentMessages<Protocol>>();
    const auto message = std::make_shared<OutputMessage>();
    const uint32_t emptyWritePos = message->getWritePos();
    message->addU8(0x14);
    message->addString("go");
    protocol->send(message);
    EXPECT_EQ(message->getMessageSize(), 0u);
    EXPECT_EQ(message->getWritePos(), emptyWritePos);
    message->addU8(0x1e);
    protocol->send(message);
    ASSERT_EQ(protocol->sent().size(), 2u);
    EXPECT_THAT(protocol->sent()[0], HexIs("14 02 00 67 6f"));
    EXPECT_THAT(protocol->sent()[1], HexIs("1e"));
}

class EventRecorderTest : public testsupport::LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        m_events.start();
    }

    testsupport::EventRecorder m_events;
};

// Handlers set before and after the recording both still run, after the
// record and with the same arguments; fields that are not events stay plain.
TEST_F(EventRecorderTest, RecordsInOrderInFrontOfTheHandlers)
{
    run("g_game = { seen = {} }\n"
        "function g_game.onLogin() table.insert(g_game.seen, 'first handler') end\n"
        "g_game.limit = 3");
    m_events.record("g_game", "g_game");
    run("g_game.onLoginWait = function(text, seconds) table.insert(g_game.seen, text .. seconds) end");
    g_lua.callGlobalField("g_game", "onLogin");
    g_lua.callGlobalField("g_game", "onLoginWait", std::string("wait"), 5);
    g_lua.callGlobalField("g_game", "onGameEnd");
    EXPECT_EQ(m_events.events(),
              (std::vector<std::string>{"g_game.onLogin()", "g_game.onLoginWait(\"wait\", 5)", "g_game.onGameEnd()"}));
    EXPECT_EQ(evalString("table.concat(g_game.seen, ',')"), "first handler,wait5");
    EXPECT_EQ(evalInt("g_game.limit"), 3);
    m_events.clear();
    EXPECT_TRUE(m_events.events().empty());
}

// Connected handlers (a table of them) run in turn behind the record, and
// one that returns true stops those after it, as the native call does.
TEST_F(EventRecorderTest, CallsConnectedHandlersInTurnUntilOneReturnsTrue)
{
    run("seen = {}\n"
        "g_game = { onLogin = { function(n) table.insert(seen, 'a' .. n) end,\n"
        "                       function(n) table.insert(seen, 'b' .. n) end } }\n");
    m_events.record("g_game", "g_game");
    run("g_game.onGameEnd = { function() table.insert(seen, 'stop') return true end,\n"
        "                     function() table.insert(seen, 'never') end }");
    g_lua.callGlobalField("g_game", "onLogin", 1);
    g_lua.callGlobalField("g_game", "onGameEnd");
    EXPECT_EQ(m_events.events(), (std::vector<std::string>{"g_game.onLogin(1)", "g_game.onGameEnd()"}));
    EXPECT_EQ(evalString("table.concat(seen, ',')"), "a1,b1,stop");
}

class Window : public LuaObject
{
};

TEST_F(EventRecorderTest, RecordsAnObjectsEventsWithoutTheObject)
{
    g_lua.registerClass<Window>();
    const auto window = std::make_shared<Window>();
    g_lua.pushObject(window);
    g_lua.setGlobal("window");
    run("window.opened = 0\n"
        "window.onOpen = function(self, n) self.opened = self.opened + n end\n"
        "objectNames.window = window");
    m_events.recordObject("window", "container", {"onOpen", "onClose"});
    window->callLuaField("onOpen", 2);
    window->callLuaField("onClose", window);
    EXPECT_EQ(m_events.events(), (std::vector<std::string>{"container.onOpen(2)", "container.onClose(window)"}));
    EXPECT_EQ(evalInt("window.opened"), 2);
    run("window = nil objectNames = {}");
    window->releaseLuaFieldsTable();
}

// The clock runs a scheduled event when its time comes and dates move with it.
TEST(GameClock, DrivesTheDispatchersTimersAndTheDate)
{
    testsupport::GameClock clock;
    clock.setDate(1'800'000'000);
    int runs = 0;
    g_dispatcher.scheduleEvent([&] { ++runs; }, 250);
    clock.advance(249);
    EXPECT_EQ(runs, 0);
    clock.advance(1);
    EXPECT_EQ(runs, 1);
    clock.advance(10'000);
    EXPECT_EQ(runs, 1) << "once only";
    EXPECT_EQ(stdext::time(), 1'800'000'010);
}

// However far one call advances, a cycle event fires once per period.
TEST(GameClock, ACycleEventFiresOncePerPeriod)
{
    testsupport::GameClock clock;
    const struct
    {
        int64_t advance;
        int totalRuns;
    } steps[] = {{999, 0}, {1, 1}, {5000, 6}, {1500, 7}, {500, 8}};
    int runs = 0;
    const auto event = g_dispatcher.cycleEvent([&] { ++runs; }, 1000);
    for (const auto& step : steps) {
        clock.advance(step.advance);
        EXPECT_EQ(runs, step.totalRuns) << "after " << step.advance;
    }
    event->cancel();
}

// Once the clock ends, g_clock reads the clock installed before it.
TEST(GameClock, GivesGClockBackToThePreviousClock)
{
    constexpr int64_t kStart = 1'000'000'000;
    {
        testsupport::GameClock clock(kStart);
        clock.advance(2);
        EXPECT_EQ(g_clock.millis(), kStart + 2);
    }
    EXPECT_LT(g_clock.millis(), kStart);
}

} // namespace
