#pragma once

// What the game protocol's fuzz targets share: the script engine they run on
// and a fresh session before each input.

#include <cstdint>

#include "core/app/logger.h"
#include "core/stdext/thread.h"
#include "fuzz_check.h"
#include "game/protocol/protocol_game.h"
#include "game/session/game.h"
#include "game/world_classes_test_support.h"
#include "script/lua_interface.h"

namespace fuzz {

// Quiet logging, a scratch current directory for the files a session writes,
// and a Lua state on this thread that knows the protocol's classes and every
// world object's.
inline void startProtocolScripts()
{
    g_logger.setLevel(Fw::LogFatal);
    useTempCurrentDir();
    g_luaThreadId = stdext::getThreadId();
    g_lua.init();
    g_lua.registerClass<Protocol>();
    g_lua.registerClass<ProtocolGame, Protocol>();
    testsupport::registerWorldClasses();
}

// The last session ended and reset, then the version set on a new one with
// every feature clear.
inline void restartGameSession(uint16_t version)
{
    g_game.processDisconnect();
    g_game.resetGameStates();
    g_game.setClientVersion(version);
    g_game.setProtocolVersion(version);
    for (size_t i = 0; i < Crv::kGameFeatureCount; ++i)
        g_game.disableFeature(Crv::GameFeature(i));
}

} // namespace fuzz
