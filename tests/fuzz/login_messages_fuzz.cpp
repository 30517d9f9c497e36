// The game protocol's login-phase messages. The first byte picks a client
// version, the next three switch the features these messages read; the rest
// is one received message. Whatever it holds, reading it never throws out of
// the protocol, and what it does is what its bytes can ask for: no more
// than two events a byte (entering the game also starts it); only the session's own answers are sent (the login
// after a challenge, entering after a pending game, the ping answer and the
// fight modes at game start), each only when the bytes hold its trigger;
// features change only through a features message, extended opcodes open
// only through extended opcode 0, and the game starts only on enter game or,
// without the pending-game step (off from the start, or possibly switched off
// by a features message), on an opcode above 0x32.
// The header's last bit sends the message in as the session's first: a
// leading byte or size word that does not match handles no opcode and ends
// the session with exactly one "onConnectionError".

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/application.h"
#include "event_text_oracle.h"
#include "fuzz_check.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game.h"
#include "game_session_fuzz.h"
#include "net/input_message.h"
#include "script/lua_interface.h"

namespace {

constexpr uint16_t kVersions[] = {860, 1098, 1200, 1281, 1405, 1523};
constexpr Crv::GameFeature kFeatures[] = {
    Crv::kFeatureAccountNames,
    Crv::kFeatureChallengeOnLogin,
    Crv::kFeatureDeathPenalty,
    Crv::kFeatureClientPing,
    Crv::kFeatureExtendedClientPing,
    Crv::kFeatureLoginPending,
    Crv::kFeatureNewSpeedLaw,
    Crv::kFeaturePvpMode,
    Crv::kFeatureMessageSizeCheck,
    Crv::kFeatureSessionKey,
    Crv::kFeatureDeathType,
    Crv::kFeatureIngameStore,
    Crv::kFeatureTournamentLogin,
    Crv::kFeatureNoBugReportFlag,
    Crv::kFeatureFightModesWithoutAttack,
    Crv::kFeatureAuthenticator,
    Crv::kFeatureClientVersion,
    Crv::kFeatureContentRevision,
    Crv::kFeatureProtocolChecksum,
    Crv::kFeatureSequencedPackets,
    Crv::kFeatureLoginPacketEncryption,
};
constexpr size_t kHeaderBytes = 4;
// In the header's last byte, above the feature bits.
constexpr uint8_t kFirstMessageBit = 0x80;
constexpr uint16_t kFirstMessageByteVersion = 1405;

// The script events of one message, each with its arguments described.
std::vector<std::string> s_events;

size_t connectionErrors()
{
    return size_t(std::count_if(s_events.begin(), s_events.end(),
                                [](const std::string& event) { return event.starts_with("onConnectionError("); }));
}

// Keeps the first byte of what the session sends.
class CapturingProtocol : public ProtocolGame
{
public:
    void send(const OutputMessagePtr& message, bool /*raw*/) override
    {
        if (message->getMessageSize() > 0)
            sent.push_back(message->getDataBuffer()[0]);
        message->reset();
    }
    // The way a received message comes in, with its first-message rule.
    using ProtocolGame::onRecv;
    std::vector<uint8_t> sent;
};

// Whether the first message's leading byte or size word fails its rule,
// read from the bytes as the server would have written them.
bool firstMessageMismatches(std::string_view body)
{
    if (g_game.getClientVersion() >= kFirstMessageByteVersion)
        return body.empty();
    if (!g_game.getFeature(Crv::kFeatureMessageSizeCheck))
        return false;
    if (body.size() < 2)
        return true;
    return size_t(uint8_t(body[0]) | uint8_t(body[1]) << 8) != body.size() - 2;
}

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::startProtocolScripts();
    g_lua.registerClass<CapturingProtocol, ProtocolGame>();
    fuzz::noteGameEvents(s_events);
}

bool holds(std::string_view bytes, std::string_view part)
{
    return bytes.find(part) != std::string_view::npos;
}

// Whether the bytes can start the game: enter game, or any opcode above the
// login phase while the server has no pending-game step, that is when the
// step was off at the start or a features message may switch it off on the
// way.
bool canStartGame(std::string_view bytes, bool pendingStepAtStart)
{
    constexpr uint8_t kLastLoginPhaseOpcode = 0x32;
    const bool pendingStepCanBeOff = !pendingStepAtStart || holds(bytes, "\x43");
    return holds(bytes, "\x0F") || (pendingStepCanBeOff && std::any_of(bytes.begin(), bytes.end(), [](char c) {
                                        return uint8_t(c) > kLastLoginPhaseOpcode;
                                    }));
}

std::vector<bool> featureBits()
{
    std::vector<bool> bits(Crv::kGameFeatureCount);
    for (size_t i = 0; i < Crv::kGameFeatureCount; ++i)
        bits[i] = g_game.getFeature(Crv::GameFeature(i));
    return bits;
}

void checkSent(const CapturingProtocol& protocol, std::string_view body, bool pendingStepAtStart)
{
    for (const uint8_t opcode : protocol.sent) {
        switch (opcode) {
            case 0x0A:
                fuzz::check(holds(body, "\x1F"), "a login without a challenge");
                break;
            case 0x0F:
                fuzz::check(holds(body, "\x0A"), "entering without a pending game");
                break;
            case 0x1E:
                fuzz::check(holds(body, "\x1D") || holds(body, "\x1E"), "a ping answer without a ping");
                break;
            case 0xA0:
                fuzz::check(canStartGame(body, pendingStepAtStart), "fight modes without a game start");
                break;
            default:
                fuzz::fail("the session sent an opcode of its own accord");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    if (size < kHeaderBytes)
        return 0;
    fuzz::restartGameSessionFromHeader(data, kVersions, kFeatures);
    const std::string_view body(reinterpret_cast<const char*>(data) + kHeaderBytes, size - kHeaderBytes);
    const auto featuresBefore = featureBits();
    const bool pendingStepAtStart = featuresBefore[Crv::kFeatureLoginPending];

    const auto protocol = std::make_shared<CapturingProtocol>();
    g_game.setProtocolGame(protocol);
    auto message = std::make_shared<InputMessage>();
    message->setBuffer(body);
    s_events.clear();
    const bool first = data[kHeaderBytes - 1] & kFirstMessageBit;
    // Decided before the message runs: a features message in it may switch
    // the size word's feature.
    const bool mismatched = first && firstMessageMismatches(body);
    try {
        if (first)
            protocol->onRecv(message);
        else
            protocol->parseMessage(message);
    } catch (...) {
        fuzz::fail("reading a message threw out of the protocol");
    }
    if (mismatched) {
        fuzz::check(s_events.size() == 1 && connectionErrors() == 1,
                    "a mismatched first message did not end with one error");
        fuzz::check(protocol->sent.empty(), "a mismatched first message handled an opcode");
        fuzz::check(g_game.getProtocolGame() == nullptr, "a mismatched first message left the session");
        return 0;
    }

    // Enter game raises its own event and the game start's.
    constexpr size_t kMostEventsPerByte = 2;
    fuzz::check(s_events.size() <= kMostEventsPerByte * body.size(), "more than two events a byte");
    fuzz::check(message->getReadSize() <= int(body.size()), "read past the message");
    checkSent(*protocol, body, pendingStepAtStart);
    fuzz::check(featureBits() == featuresBefore || holds(body, "\x43"), "features changed without a features message");
    fuzz::check(!protocol->isExtendedOpcodesEnabled() || holds(body, std::string_view("\x32\x00", 2)),
                "extended opcodes opened without opcode 0");
    fuzz::check(!protocol->isGameInitialized() || canStartGame(body, pendingStepAtStart),
                "a game start without its trigger");
    fuzz::check(!g_game.isOnline() || protocol->isGameInitialized(), "online without a game start");
    g_game.processDisconnect();
    return 0;
}
