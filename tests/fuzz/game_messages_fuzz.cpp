// The game protocol's dispatcher reading arbitrary received messages. The
// first byte picks a client version, the second switches the features that
// gate the opcode table and the login-phase reads; the rest is one message.
// Whatever it holds, reading it never throws out of the dispatcher and never
// moves the read position past the message's end; and the message is read to
// its end (an unknown opcode skips the rest), or it ends with exactly one
// "packet.log" entry that names where the reading stopped and lists the bytes
// left there, or a handler ended the session.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "core/app/application.h"
#include "core/app/logger.h"
#include "core/stdext/thread.h"
#include "fuzz_check.h"
#include "game/protocol/packet_log.h"
#include "game/protocol/protocol_game.h"
#include "game/protocol/session_features.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/world/local_player.h"
#include "game/world/player.h"
#include "game_session_fuzz.h"
#include "net/input_message.h"
#include "script/lua_interface.h"

namespace {

constexpr uint16_t kVersions[] = {860, 1098, 1281, 1340, 1412};
constexpr Crv::GameFeature kFeatures[] = {
    Crv::kFeatureClientPing,  Crv::kFeatureLoginPending,       Crv::kFeatureAnthemMessage,
    Crv::kFeatureDeathType,   Crv::kFeaturePreyRerollsDropped, Crv::kFeatureNewSpeedLaw,
    Crv::kFeatureIngameStore, Crv::kFeatureChallengeOnLogin,
};
constexpr size_t kHeaderBytes = 2;

// Sends nothing; a connect takes the session's local player.
class QuietProtocol : public ProtocolGame
{
public:
    void send(const OutputMessagePtr& message, bool /*raw*/) override { message->reset(); }
    using ProtocolGame::isDisconnected;
    using ProtocolGame::onConnect;
};

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    g_logger.setLevel(Fw::LogFatal);
    fuzz::useTempCurrentDir();
    g_luaThreadId = stdext::getThreadId();
    g_lua.init();
    g_lua.registerClass<InputMessage>();
    g_lua.registerClass<Protocol>();
    g_lua.registerClass<ProtocolGame, Protocol>();
    g_lua.registerClass<QuietProtocol, ProtocolGame>();
    g_lua.registerClass<AttachableObject>();
    g_lua.registerClass<Thing, AttachableObject>();
    g_lua.registerClass<Creature, Thing>();
    g_lua.registerClass<Player, Creature>();
    g_lua.registerClass<LocalPlayer, Player>();
    g_lua.runBuffer("g_game = {}", "fuzz setup");
    g_gameConfig.setLastSupportedVersion(1600);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    fuzz::restartGameSession(kVersions[data[0] % std::size(kVersions)]);
    const std::string_view body(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);

    const auto protocol = std::make_shared<QuietProtocol>();
    g_game.setProtocolGame(protocol);
    g_game.setLocalPlayer(std::make_shared<LocalPlayer>());
    // With the login challenge on, a connect sends nothing and starts no read.
    g_game.enableFeature(Crv::kFeatureChallengeOnLogin);
    protocol->onConnect();
    for (size_t i = 0; i < std::size(kFeatures); ++i)
        g_game.setFeature(kFeatures[i], (data[1] >> i) & 1);

    std::error_code ignored;
    std::filesystem::remove(packetlog::kFileName, ignored);
    auto message = std::make_shared<InputMessage>();
    message->setBuffer(body);
    try {
        protocol->parseMessage(message);
    } catch (...) {
        fuzz::fail("reading a message threw out of the dispatcher");
    }

    fuzz::check(message->getReadSize() <= int(body.size()), "read past the message");
    const std::string log = fuzz::readPacketLog();
    const size_t entries = fuzz::countPacketLogEntries(log);
    fuzz::check(entries <= 1, "more than one packet.log entry for one message");
    if (entries == 1)
        fuzz::checkPacketLogEntry(log, *message, body);
    else
        fuzz::check(message->eof() || protocol->isDisconnected(), "the message was left unread without an error");
    g_game.processDisconnect();
    g_game.setLocalPlayer(nullptr);
    return 0;
}
