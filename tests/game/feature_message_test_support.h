#pragma once

// What the feature-window message tests share: one message read whole
// through the dispatcher with the events it raised, and every shorter cut of
// a message raising nothing and leaving one parse error that names its
// opcode. The dispatcher writes "packet.log" to the current directory, which
// the fixture keeps as a temporary one.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/protocol_world_test_support.h"

namespace testsupport {

class FeatureMessageTest : public ProtocolWorldTest
{
protected:
    using Events = std::vector<std::string>;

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
    // and logs one parse error naming the opcode.
    void expectEveryCutFails(const std::string& bytes)
    {
        const uint8_t opcode = uint8_t(bytes[0]);
        const std::string named = fmt::format("last opcode: 0x{:02X} ({})", opcode, opcode);
        for (size_t length = 1; length < bytes.size(); ++length) {
            SCOPED_TRACE(length);
            std::filesystem::remove(m_currentDir / "packet.log");
            const LogWatch log;
            m_events.clear();
            m_protocol->parseMessage(ServerMessageBuilder().raw(bytes.substr(0, length)).message());
            EXPECT_EQ(m_events.events(), Events{});
            EXPECT_EQ(log.count("InputMessage eof reached"), 1);
            EXPECT_EQ(log.count(named), 1);
        }
    }

    TempCurrentDir m_currentDir;
};

} // namespace testsupport
