#pragma once

// What the game protocol benchmarks share: a session protocol that sends
// nothing, and a script engine on this thread that knows the protocol's
// classes, with the session at one version and its game counted as started
// (so that no opcode starts it).

#include <cstdint>
#include <string>

#include "core/app/application.h"
#include "core/app/logger.h"
#include "core/stdext/thread.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "net/input_message.h"
#include "net/output_message.h"
#include "script/lua_interface.h"

namespace benchsupport {

class QuietProtocol : public ProtocolGame
{
public:
    void send(const OutputMessagePtr& message, bool /*raw*/) override { message->reset(); }
};

// The script classes of the session protocol and of the quiet one.
inline void registerSessionProtocolClasses()
{
    g_lua.registerClass<InputMessage>();
    g_lua.registerClass<Protocol>();
    g_lua.registerClass<ProtocolGame, Protocol>();
    g_lua.registerClass<QuietProtocol, ProtocolGame>();
}

// The engine starts once, with `gameTable` as the script that makes g_game;
// every call sets the version again.
inline void startGameSession(uint16_t version, const std::string& gameTable = "g_game = {}")
{
    static bool started = false;
    if (!started) {
        started = true;
        g_logger.setLevel(Fw::LogError);
        g_luaThreadId = stdext::getThreadId();
        g_lua.init();
        registerSessionProtocolClasses();
        g_lua.runBuffer(gameTable, "bench setup");
        g_gameConfig.setLastSupportedVersion(version);
    }
    g_game.setClientVersion(version);
    g_game.setProtocolVersion(version);
    g_game.enableFeature(Crv::kFeatureLoginPending);
}

} // namespace benchsupport
