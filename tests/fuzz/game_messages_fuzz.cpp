// The game protocol's dispatcher reading arbitrary received messages. The
// first byte's low nibble picks a client version, the second and third bytes
// switch the features that gate the opcode table and the login-phase reads
// (bit i of the two, low byte first, the i-th of kFeatures; a feature added to
// the list takes the next bit); the rest is one message. Whatever it holds, reading it never throws out of the
// dispatcher and never moves the read position past the message's end; and
// the message is read to its end (an unknown opcode skips the rest), or it
// ends with exactly one "packet.log" entry that names where the reading
// stopped and lists the bytes left there, or a handler ended the session.
// The first byte's top bit reads the message a second time with an
// "onOpcode" hook that reads up to seven bytes (bits 4 to 6) of each opcode
// and declines it: the events, the final read position and "packet.log" are
// then those of the run without the hook.
// A lone server 0xA3 is also read by a session that can act and attacks a
// creature: a whole message ends the attack exactly when its sequence number
// is 0 or the last one sent (none is read without game feature 32), a cut one
// ends nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/application.h"
#include "event_text_oracle.h"
#include "fuzz_check.h"
#include "game/map/map.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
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
    Crv::kFeatureIngameStore, Crv::kFeatureChallengeOnLogin,   Crv::kFeatureAttackSequence,
};
constexpr size_t kFeatureBytes = 2;
static_assert(std::size(kFeatures) <= kFeatureBytes * 8);
constexpr size_t kHeaderBytes = 1 + kFeatureBytes;
// In the first byte, above the version's nibble.
constexpr uint8_t kVersionBits = 0x0F;
constexpr uint8_t kHookBit = 0x80;
constexpr int kHookReadsShift = 4;
constexpr uint8_t kHookReadsMask = 0x07;
constexpr uint8_t kAttackCancelOpcode = 0xA3;
constexpr uint32_t kTargetId = 0x11;

// The script events of one run, each with its arguments described (objects
// by their kind).
std::vector<std::string> s_events;

using fuzz::QuietProtocol;

void setFeatures(uint16_t features)
{
    for (size_t i = 0; i < std::size(kFeatures); ++i)
        g_game.setFeature(kFeatures[i], (features >> i) & 1);
}

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts();
    g_lua.bindClassMemberFunction<InputMessage>("getU8", &InputMessage::getU8);
    g_lua.registerClass<QuietProtocol, ProtocolGame>();
    fuzz::noteGameEvents(s_events);
}

// What one reading of the message left behind.
struct Outcome
{
    std::vector<std::string> events;
    int readSize = 0;
    std::string packetLog;

    bool operator==(const Outcome&) const = default;
};

// The hook reads `reads` bytes of every opcode offered to it (failing at the
// message's end) and declines it.
void installHook(const std::shared_ptr<QuietProtocol>& protocol, int reads)
{
    g_lua.pushObject(protocol);
    g_lua.setGlobal("protocol");
    g_lua.runBuffer(fmt::format("function protocol:onOpcode(opcode, msg)"
                                " for i = 1, {} do msg:getU8() end return false end"
                                " protocol = nil",
                                reads),
                    "fuzz hook");
}

// One reading of the body by a fresh session, with the single-run checks;
// with `hookReads`, under the declining hook.
Outcome readOnce(uint16_t version, uint16_t features, std::string_view body, std::optional<int> hookReads)
{
    fuzz::restartGameSession(version);
    // The map's tiles, centre and world light outlive a session; each
    // reading starts from none.
    g_map.clean();
    g_map.setCentralPosition(Position());
    g_map.setLight(Light());
    const auto protocol = std::make_shared<QuietProtocol>();
    g_game.setProtocolGame(protocol);
    g_game.setLocalPlayer(std::make_shared<LocalPlayer>());
    // With the login challenge on, a connect sends nothing and starts no read.
    g_game.enableFeature(Crv::kFeatureChallengeOnLogin);
    protocol->onConnect();
    setFeatures(features);
    if (hookReads)
        installHook(protocol, *hookReads);

    s_events.clear();
    auto message = std::make_shared<InputMessage>();
    message->setBuffer(body);
    const fuzz::DispatchedMessage read =
        fuzz::readThroughDispatcher(*protocol, message, body, [&] { return protocol->isDisconnected(); });
    Outcome outcome{s_events, message->getReadSize(), read.packetLog};
    g_game.processDisconnect();
    g_game.setLocalPlayer(nullptr);
    protocol->releaseLuaFieldsTable();
    return outcome;
}

// The lone 0xA3 of the body, whole or cut, read while attacking a creature
// that stands on the map.
void checkLoneAttackCancel(uint16_t version, uint16_t features, std::string_view body)
{
    fuzz::restartGameSession(version);
    g_map.clean();
    g_map.setCentralPosition(Position());
    const auto protocol = std::make_shared<QuietProtocol>(true);
    g_game.setProtocolGame(protocol);
    const auto player = std::make_shared<LocalPlayer>();
    player->setId(1);
    g_game.setLocalPlayer(player);
    setFeatures(features);
    g_game.setOnline(true);
    const auto target = std::make_shared<Creature>();
    target->setId(kTargetId);
    target->onAppear();
    g_game.combat().attack(target);
    fuzz::check(g_game.combat().getAttackingCreature() == target, "the session did not take the attack");
    const uint32_t sent = g_game.combat().getSequenceNumber();
    const bool withSequence = g_game.getFeature(Crv::kFeatureAttackSequence);

    auto message = std::make_shared<InputMessage>();
    message->setBuffer(body);
    fuzz::readThroughDispatcher(*protocol, message, body, [&] { return protocol->isDisconnected(); });
    const size_t whole = withSequence ? 5 : 1;
    bool ends = false;
    if (body.size() == whole) {
        uint32_t sequence = 0;
        for (size_t i = 1; i < whole; ++i)
            sequence |= uint32_t(uint8_t(body[i])) << (8 * (i - 1));
        ends = sequence == 0 || sequence == sent;
    }
    fuzz::check((g_game.combat().getAttackingCreature() == nullptr) == ends,
                ends ? "a whole 0xA3 of the last sequence kept the attack" : "a cut or stale 0xA3 ended the attack");
    g_game.processDisconnect();
    g_game.resetGameStates();
    g_game.setProtocolGame(nullptr);
    protocol->releaseLuaFieldsTable();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    const uint16_t version = kVersions[(data[0] & kVersionBits) % std::size(kVersions)];
    const std::string_view body(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);
    const uint16_t features = uint16_t(data[1] | (data[2] << 8));
    const Outcome plain = readOnce(version, features, body, std::nullopt);
    if (data[0] & kHookBit) {
        const int reads = (data[0] >> kHookReadsShift) & kHookReadsMask;
        fuzz::check(readOnce(version, features, body, reads) == plain,
                    "a declining onOpcode hook changed the events, the read position or packet.log");
    }
    if (!body.empty() && uint8_t(body[0]) == kAttackCancelOpcode && body.size() <= 5)
        checkLoneAttackCancel(version, features, body);
    return 0;
}
