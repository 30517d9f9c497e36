#pragma once

// What the tests of the effect and player state messages share: the world
// session of protocol_world_test_support.h read through the dispatcher, with
// a closing world-time message after the bytes under test that shows they
// were read exactly, and the warning and error lines logged meanwhile.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/logger.h"
#include "core/test_support.h"
#include "game/protocol/player/player_state_features.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol_world_test_support.h"

namespace testsupport {

// The world of the player message tests and their reads, for their fixtures
// (PlayerMessagesTest, ItemAmbienceTest) to start and stop.
class PlayerMessageReads : protected ProtocolWorld
{
protected:
    static constexpr uint8_t kClosingHour = 23;
    static constexpr uint8_t kClosingMinute = 59;

    // The profile with the extra features, without a game start on the
    // first message; the events and logs recorded from here on.
    void use(const VersionProfile& profile, const std::vector<Crv::GameFeature>& extra = {})
    {
        useProfile(profile, extra);
        g_game.enableFeature(Crv::kFeatureLoginPending);
        m_events.clear();
        m_before = warnings();
    }
    void use(uint16_t version, const std::vector<Crv::GameFeature>& features = {})
    {
        use(VersionProfile{"version", version, version, {}}, features);
    }

    // Runs the bytes and the closing message through the dispatcher; the
    // events before the closing one are the result.
    std::vector<std::string> parseLinedUp(const std::string& bytes)
    {
        const InputMessagePtr msg =
            ServerMessageBuilder().raw(bytes).u8(0xEF).u8(kClosingHour).u8(kClosingMinute).message();
        m_protocol->parseMessage(msg);
        EXPECT_EQ(msg->getUnreadSize(), 0);
        EXPECT_FALSE(std::filesystem::exists(m_currentDir / "packet.log")) << "a parse error";
        std::vector<std::string> events = m_events.events();
        const std::string closing = "g_game.onChangeWorldTime(23, 59)";
        if (events.empty() || events.back() != closing) {
            ADD_FAILURE() << "the closing message did not line up";
            return events;
        }
        events.pop_back();
        m_events.clear();
        return events;
    }

    // How many warning or error lines equal to `line` were logged since use().
    size_t loggedCount(const std::string& line) const { return countIn(warnings(), line) - countIn(m_before, line); }

    TempCurrentDir m_currentDir;
    std::vector<std::string> m_before;

private:
    static std::vector<std::string> warnings()
    {
        std::vector<std::string> lines;
        for (const auto& message : g_logger.getHistory()) {
            if (message.level >= Fw::LogWarning)
                lines.push_back(message.message);
        }
        return lines;
    }
    static size_t countIn(const std::vector<std::string>& lines, const std::string& line)
    {
        return size_t(std::count(lines.begin(), lines.end(), line));
    }
};

class PlayerMessagesTest : public ::testing::Test, protected PlayerMessageReads
{
protected:
    void SetUp() override { startWorld(); }
    void TearDown() override { stopWorld(); }
};

} // namespace testsupport
