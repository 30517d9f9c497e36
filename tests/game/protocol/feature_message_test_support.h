#pragma once

// What the tests of the feature-window messages share: a world session whose
// game counts as started, one message read whole through the dispatcher with
// its events, and every shorter cut of a message failing with one parse
// error that names its opcode; a suite's MessageChecks add a message behind
// each read, unknown opcodes and the whole message after its cuts. The
// dispatcher writes "packet.log" to the current directory: the fixture keeps
// a testsupport::TempCurrentDir.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/protocol_world_test_support.h"

namespace testsupport {

// The reads of the feature-window message tests, for their fixtures to start
// and stop as a ProtocolWorld; FeatureMessageTest does only that.
class FeatureMessageReads : protected ProtocolWorld
{
protected:
    using Events = std::vector<std::string>;

    void use(const VersionProfile& profile, const std::vector<Crv::GameFeature>& more = {})
    {
        useProfile(profile, more);
        g_game.enableFeature(Crv::kFeatureLoginPending);
        m_events.clear();
    }

    void use(uint16_t version, const std::vector<Crv::GameFeature>& features = {})
    {
        use({"", version, version, {}}, features);
    }

    // What a suite checks beyond the shared reads; set once in its fixture.
    struct MessageChecks
    {
        // A message sent behind each one parse reads, and the event it
        // raises: it arrives only when the message was read to its last byte
        // and not beyond. Its event is expected last and left out.
        std::string behind;
        std::string behindEvent;
        // parse also expects none of the bytes taken as an unknown opcode.
        bool noUnknownOpcode = false;
        // expectEveryCutFails also reads the whole message without an error.
        bool wholeAfterCuts = false;
    };

    // The events of one message read whole through the dispatcher.
    Events parse(const std::string& bytes)
    {
        std::filesystem::remove(m_currentDir / "packet.log");
        m_events.clear();
        std::optional<LogWatch> log;
        if (m_checks.noUnknownOpcode)
            log.emplace();
        const InputMessagePtr msg = ServerMessageBuilder().raw(bytes + m_checks.behind).message();
        m_protocol->parseMessage(msg);
        EXPECT_EQ(msg->getUnreadSize(), 0) << "unread bytes after the message";
        EXPECT_FALSE(std::filesystem::exists(m_currentDir / "packet.log")) << "a parse error";
        if (log) {
            EXPECT_EQ(log->count("Unhandled opcode"), 0);
        }
        Events events = m_events.events();
        if (m_checks.behind.empty())
            return events;
        EXPECT_FALSE(events.empty() || events.back() != m_checks.behindEvent) << "the message was not read to its end";
        if (!events.empty() && events.back() == m_checks.behindEvent)
            events.pop_back();
        return events;
    }

    // Every shorter cut of the message (at least its opcode) raises nothing
    // and logs one parse error naming the opcode, except the cuts listed as
    // ending where only fields read while bytes remain follow: those read
    // whole and raise one event.
    void expectEveryCutFails(const std::string& bytes, const std::set<size_t>& wholeCuts = {})
    {
        const uint8_t opcode = uint8_t(bytes[0]);
        const std::string named = fmt::format("last opcode: 0x{:02X} ({})", opcode, opcode);
        for (size_t length = 1; length < bytes.size(); ++length) {
            SCOPED_TRACE(length);
            std::filesystem::remove(m_currentDir / "packet.log");
            const LogWatch log;
            m_events.clear();
            m_protocol->parseMessage(ServerMessageBuilder().raw(bytes.substr(0, length)).message());
            if (wholeCuts.count(length) != 0) {
                EXPECT_EQ(m_events.events().size(), 1u);
                EXPECT_EQ(log.count("InputMessage eof reached"), 0);
                continue;
            }
            EXPECT_EQ(m_events.events(), Events{});
            EXPECT_EQ(log.count("InputMessage eof reached"), 1);
            EXPECT_EQ(log.count(named), 1);
        }
        if (m_checks.wholeAfterCuts) {
            std::filesystem::remove(m_currentDir / "packet.log");
            const InputMessagePtr whole = ServerMessageBuilder().raw(bytes).message();
            m_protocol->parseMessage(whole);
            EXPECT_EQ(whole->getUnreadSize(), 0);
            EXPECT_FALSE(std::filesystem::exists(m_currentDir / "packet.log"));
        }
    }

    // Each case (its name, bytes and one event) read whole in every usual
    // profile, and every shorter cut of it failing in the cut version.
    template<typename Cases>
    void expectCasesReadAndCut(const Cases& cases, uint16_t cutVersion)
    {
        for (const auto& profile : kVersionProfiles) {
            use(profile);
            for (const auto& c : cases) {
                SCOPED_TRACE(profile.name + std::string(" ") + c.name);
                EXPECT_EQ(parse(c.bytes), Events{c.event});
            }
        }
        use(cutVersion);
        for (const auto& c : cases)
            expectEveryCutFails(c.bytes);
    }

    MessageChecks m_checks;
    TempCurrentDir m_currentDir;
};

class FeatureMessageTest : public ::testing::Test, protected FeatureMessageReads
{
protected:
    void SetUp() override { startWorld(); }
    void TearDown() override { stopWorld(); }
};

} // namespace testsupport
