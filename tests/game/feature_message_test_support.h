#pragma once

// What the tests of the feature-window messages share: a world session whose
// game counts as started, one message read whole through the dispatcher with
// its events, and every shorter cut of a message failing with one parse
// error that names its opcode. The dispatcher writes "packet.log" to the
// current directory: the fixture keeps a testsupport::TempCurrentDir.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/protocol_world_test_support.h"

namespace testsupport {

class FeatureMessageTest : public ProtocolWorldTest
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

    // The events of one message read whole through the dispatcher.
    Events parse(const std::string& bytes)
    {
        std::filesystem::remove(m_currentDir / "packet.log");
        m_events.clear();
        const InputMessagePtr msg = ServerMessageBuilder().raw(bytes).message();
        m_protocol->parseMessage(msg);
        EXPECT_EQ(msg->getUnreadSize(), 0);
        EXPECT_FALSE(std::filesystem::exists(m_currentDir / "packet.log")) << "a parse error";
        return m_events.events();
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
    }

    TempCurrentDir m_currentDir;
};

} // namespace testsupport
