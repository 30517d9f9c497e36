// A session on loopback written to a packet record, and the record played
// back: the replay raises the same events, and the record never holds the
// login packet, whatever was sent before it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/fake_game_server.h"
#include "game/protocol/session/session_features.h"
#include "game/session_test_support.h"
#include "net/message_buffer.h"
#include "net/net_poll_support.h"
#include "net/net_test_support.h"

namespace {

using nettest::pollUntil;
using Bytes = testsupport::ServerMessageBuilder;
using Events = std::vector<std::string>;

class SessionRecordTest : public testsupport::GameLoginTest
{
protected:
    void SetUp() override
    {
        testsupport::GameLoginTest::SetUp();
        if (IsSkipped())
            return;
        m_clock.emplace();
        m_dir.emplace("corvanth-session-record");
    }

    void TearDown() override
    {
        g_game.processDisconnect();
        m_server.reset();
        pollUntil([] { return false; }, std::chrono::milliseconds(20));
        m_dir.reset();
        m_clock.reset();
        testsupport::GameLoginTest::TearDown();
    }

    // Logs in to a new fake server with the session recorded, and waits until online.
    void logInRecorded(const std::string& record)
    {
        m_server.emplace(testsupport::SessionRsaKey::get().file(), testsupport::SessionRsaKey::kSize);
        Bytes login;
        login.u8(0x17).u32(7).u16(50).u8(1).u8(0).u8(0);
        if (g_game.getClientVersion() > 1280)
            login.u8(0);
        m_server->loginAnswer = {login.bytes() + "\x0F"};
        g_game.loginWorld("12345", "secret", "Arden", "127.0.0.1", m_server->port(), "Knight", "", "", record);
        ASSERT_TRUE(pollUntil([] { return g_game.isOnline(); }));
    }

    static std::vector<std::string> recordLines(const std::string& name)
    {
        std::vector<std::string> lines;
        std::ifstream record(std::filesystem::path("records") / name);
        for (std::string line; std::getline(record, line);)
            lines.push_back(line);
        return lines;
    }

    std::optional<testsupport::GameClock> m_clock;
    std::optional<testsupport::TempCurrentDir> m_dir;
    std::optional<testsupport::FakeGameServer> m_server;
};

TEST_F(SessionRecordTest, AReplayRaisesTheRecordedEventsAndTheRecordHoldsNoLogin)
{
    struct Case
    {
        const char* name;
        uint16_t version;
        std::vector<Crv::GameFeature> features;
        // The first sent line of the record ("Arden\n" in hex) when one goes before the login.
        std::string firstSent;
    };
    const Case cases[] = {
        {"1098: the login is the first message sent",
         1098,
         {Crv::kFeatureProtocolChecksum, Crv::kFeatureXteaEncryption},
         ""},
        {"1281: the world-name line comes first",
         1281,
         {Crv::kFeatureXteaEncryption, Crv::kFeatureMessageSizeCheck},
         "417264656e0a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useFrameProfile({c.name, c.version, c.features});
        const std::string record = std::string("session") + std::to_string(c.version) + ".rec";

        ASSERT_NO_FATAL_FAILURE(logInRecorded(record));
        m_clock->advance(100);
        m_server->send(Bytes().u8(0x15).string("advice").u8(0x18).u8(4).bytes());
        ASSERT_TRUE(pollUntil([&] { return m_events.events().size() >= 5; }));
        g_game.forceLogout();
        const Events live = m_events.events();
        ASSERT_EQ(live.back(), "g_game.onGameEnd()");
        m_events.clear();

        const auto lines = recordLines(record);
        ASSERT_FALSE(lines.empty());
        for (const auto& line : lines) {
            const std::string payload = line.substr(line.rfind(' ') + 1);
            EXPECT_FALSE(line[0] == '>' && payload.rfind("0a", 0) == 0) << "a login line: " << line;
            EXPECT_EQ(line.find("736563726574"), std::string::npos) << "the password in: " << line;
        }
        if (!c.firstSent.empty()) {
            const auto first = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l[0] == '>'; });
            ASSERT_NE(first, lines.end());
            EXPECT_EQ(first->substr(first->rfind(' ') + 1), c.firstSent);
        }

        g_game.playRecord(record);
        EXPECT_EQ(g_game.getWorldName(), "Record");
        EXPECT_EQ(g_game.getCharacterName(), "Player");
        for (int step = 0; step < 40 && m_events.events().size() < live.size(); ++step) {
            m_clock->advance(50);
            pollUntil([&] { return m_events.events().size() >= live.size(); }, std::chrono::milliseconds(20));
        }
        EXPECT_EQ(m_events.events(), live);
        EXPECT_EQ(g_game.getProtocolGame(), nullptr) << "the end of the record ends the replay";
        m_events.clear();
    }
}

// With the cipher on, a message that fits its buffer while it is written but
// not with the padding its frame appends is refused whole, with an error
// naming the builder: the server never sees it, the record never holds it,
// and the next message goes as usual.
TEST_F(SessionRecordTest, AMessageWithNoRoomForItsFrameIsNeitherSentNorRecorded)
{
    struct Builder
    {
        const char* name;
        // The bytes of the message beside its last text.
        size_t fields;
        std::function<void(ProtocolGame&, const std::string&)> send;
        // The record's line of the message with "t" as its text.
        const char* small;
    };
    const Builder builders[] = {
        {"sendExtendedOpcode", 4,
         [](ProtocolGame& protocol, const std::string& text) { protocol.sendExtendedOpcode(5, text); }, "3205010074"},
        {"sendDebugReport", 9,
         [](ProtocolGame& protocol, const std::string& text) { protocol.sendDebugReport("", "", "", text); },
         "e8000000000000010074"},
    };
    for (const auto& profile : testsupport::kFrameProfiles) {
        for (const Builder& builder : builders) {
            SCOPED_TRACE(testing::Message() << profile.name << ", " << builder.name);
            useFrameProfile(profile);
            const std::string record = std::string(builder.name) + std::to_string(profile.version) + ".rec";
            ASSERT_NO_FATAL_FAILURE(logInRecorded(record));
            m_server->send(Bytes().u8(0x32).u8(0).string("").bytes());
            ASSERT_TRUE(pollUntil([] { return g_game.getProtocolGame()->isExtendedOpcodesEnabled(); }));
            ProtocolGame& protocol = *g_game.getProtocolGame();
            ASSERT_TRUE(pollUntil([&] { return !m_server->received().empty(); })) << "the fight modes";
            const size_t before = m_server->received().size();

            // One byte of the buffer is left behind the text; the frame needs more.
            const size_t room = 1;
            const std::string text(
                netmsg::kBufferSize - netmsg::headerReserveFor(profile.version) - builder.fields - room, 't');
            nettest::LogCapture log;
            builder.send(protocol, text);
            EXPECT_TRUE(log.hasError(std::string(builder.name) + ": a message of "));
            builder.send(protocol, "t");
            ASSERT_TRUE(pollUntil([&] { return m_server->received().size() > before; }));
            EXPECT_THAT(m_server->received().back(), testsupport::HexIs(builder.small));
            EXPECT_TRUE(g_game.isOnline());
            g_game.forceLogout();

            std::vector<std::string> sent;
            for (const auto& line : recordLines(record)) {
                const std::string payload = line.substr(line.rfind(' ') + 1);
                if (line[0] == '>' && payload.size() > 100)
                    sent.push_back(payload.substr(0, 8) + "...");
                else if (line[0] == '>' && payload == builder.small)
                    sent.push_back(payload);
            }
            EXPECT_EQ(sent, std::vector<std::string>{builder.small});
            m_server.reset();
            m_events.clear();
        }
    }
}

} // namespace
