// The game protocol's dispatcher on a recorded session of 10,000 small
// messages (store indicators, purchase data, features, extended opcodes and
// pings, one to four opcodes each), beside a loop that only reads the same
// opcodes and fields with the message's getters. The dispatcher adds what
// every opcode costs: its timed section, the offer to the script hook and
// the table look-up with its gates.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/server_message_builder.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game_session_bench.h"
#include "net/input_message.h"
#include "script/lua_interface.h"

namespace {

constexpr size_t kMessages = 10'000;
constexpr uint16_t kVersion = 1098;

using benchsupport::QuietProtocol;
using Bytes = testsupport::ServerMessageBuilder;

// One server message of the session.
void addOpcode(Bytes& bytes, size_t kind)
{
    switch (kind % 6) {
        case 0: // store button indicators
            bytes.u8(0x19).u8(1).u8(0);
            break;
        case 1: // purchase data
            bytes.u8(0x98).u32(7).u8(1);
            break;
        case 2: // the same reads under 0xE1
            bytes.u8(0xE1).u32(9).u8(0);
            break;
        case 3: // one feature switched on again
            bytes.u8(0x43).u16(1).u8(uint8_t(Crv::kFeatureLoginPending)).u8(1);
            break;
        case 4: // an extended opcode for the scripts
            bytes.u8(0x32).u8(0x07).string("ab");
            break;
        default: // the server's ping
            bytes.u8(0x1E);
            break;
    }
}

std::vector<std::string> recordSession()
{
    std::vector<std::string> messages;
    messages.reserve(kMessages);
    for (size_t i = 0; i < kMessages; ++i) {
        Bytes bytes;
        for (size_t opcode = 0; opcode <= i % 4; ++opcode)
            addOpcode(bytes, i * 5 + opcode);
        messages.push_back(bytes.bytes());
    }
    return messages;
}

uint64_t totalBytes(const std::vector<std::string>& messages)
{
    uint64_t total = 0;
    for (const auto& message : messages)
        total += message.size();
    return total;
}

void BM_DispatchSession(benchmark::State& state)
{
    benchsupport::startGameSession(kVersion);
    const auto messages = recordSession();
    const auto protocol = std::make_shared<QuietProtocol>();
    g_game.setProtocolGame(protocol);
    auto message = std::make_shared<InputMessage>();
    for (auto _ : state) {
        for (const auto& bytes : messages) {
            message->setBuffer(bytes);
            protocol->parseMessage(message);
        }
    }
    benchmark::DoNotOptimize(message->getReadSize());
    g_game.setProtocolGame(nullptr);
    state.SetItemsProcessed(int64_t(state.iterations() * kMessages));
    state.SetBytesProcessed(int64_t(state.iterations() * totalBytes(messages)));
}

// The reference: the same fields read with the getters, nothing handed on.
void BM_ReadSessionOnly(benchmark::State& state)
{
    const auto messages = recordSession();
    auto message = std::make_shared<InputMessage>();
    uint64_t sum = 0;
    for (auto _ : state) {
        for (const auto& bytes : messages) {
            message->setBuffer(bytes);
            while (!message->eof()) {
                switch (message->getU8()) {
                    case 0x19:
                        sum += message->getU8() + message->getU8();
                        break;
                    case 0x98:
                    case 0xE1:
                        sum += message->getU32() + message->getU8();
                        break;
                    case 0x43:
                        for (uint16_t n = message->getU16(); n > 0; --n)
                            sum += message->getU8() + message->getU8();
                        break;
                    case 0x32:
                        sum += message->getU8() + message->getString().size();
                        break;
                    default:
                        ++sum;
                        break;
                }
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations() * kMessages));
    state.SetBytesProcessed(int64_t(state.iterations() * totalBytes(messages)));
}

BENCHMARK(BM_DispatchSession);
BENCHMARK(BM_ReadSessionOnly);

} // namespace
BENCHMARK_MAIN();
