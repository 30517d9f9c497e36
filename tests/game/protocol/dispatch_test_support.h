#pragma once

// What the dispatcher tests share: a session protocol that has taken the
// session's local player the way a connect does, with its script events and
// those of the player recorded. The dispatcher writes "packet.log" to the
// current directory: the tests keep a testsupport::TempCurrentDir.

#include <filesystem>
#include <memory>
#include <string>

#include "core/test_support.h"
#include "game/protocol/session/protocol_game.h"
#include "game/session_test_support.h"
#include "game/world/local_player.h"
#include "net/input_message.h"

namespace testsupport {

// The session protocol with its connect step reachable: with the login
// challenge on, a connect takes the local player and sends nothing.
class DispatchProtocol : public SentMessages<ProtocolGame>
{
public:
    using ProtocolGame::onConnect;
};

// The number of entries in a "packet.log" text: one per failed message.
inline size_t packetLogEntryCount(const std::string& log)
{
    size_t count = 0;
    for (size_t at = log.find("[EXCEPTION] "); at != std::string::npos; at = log.find("[EXCEPTION] ", at + 1))
        ++count;
    return count;
}

} // namespace testsupport
