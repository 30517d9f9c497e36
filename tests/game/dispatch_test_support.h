#pragma once

// What the dispatcher tests share: a temporary current directory (the
// dispatcher writes "packet.log" there), and a session protocol that has taken
// the session's local player the way a connect does, with its script events
// and those of the player recorded.

#include <filesystem>
#include <memory>
#include <string>

#include "core/test_support.h"
#include "game/protocol/protocol_game.h"
#include "game/session_test_support.h"
#include "game/world/local_player.h"
#include "net/input_message.h"

namespace testsupport {

// The current directory is a fresh temporary one while it lives.
class TempCurrentDir
{
public:
    TempCurrentDir() : m_dir("corvanth-dispatch"), m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(m_dir.path());
    }
    ~TempCurrentDir() { std::filesystem::current_path(m_previous); }
    TempCurrentDir(const TempCurrentDir&) = delete;
    TempCurrentDir& operator=(const TempCurrentDir&) = delete;

    std::filesystem::path operator/(const std::filesystem::path& name) const { return m_dir / name; }

private:
    TempDir m_dir;
    std::filesystem::path m_previous;
};

// The session protocol with its connect step reachable: with the login
// challenge on, a connect takes the local player and sends nothing.
class DispatchProtocol : public SentMessages<ProtocolGame>
{
public:
    using ProtocolGame::onConnect;
};

} // namespace testsupport
