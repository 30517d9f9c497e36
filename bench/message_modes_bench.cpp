// The message-mode translations that every chat line and text message takes,
// on a stream of the modes a busy session sees, beside a plain 256-entry
// table doing the same mapping: the forward lookup (a hash look-up) and the
// reverse one (the table derived when the numbering is built).

#include <array>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/protocol/chat/message_modes.h"

namespace {

constexpr int kNewestVersion = 1412;
constexpr size_t kLines = 10'000;

// Says, yells, channel lines, NPC talk and damage texts, in a mix.
std::vector<uint8_t> chatModes()
{
    constexpr std::array<uint8_t, 8> kCommon = {1, 1, 3, 7, 10, 21, 22, 20};
    std::vector<uint8_t> modes(kLines);
    for (size_t i = 0; i < kLines; ++i)
        modes[i] = kCommon[(i * 5 + i / 7) % kCommon.size()];
    return modes;
}

// The reference: the same numbering in two arrays.
struct PlainTables
{
    std::array<int, 256> toServer{};
    std::array<uint8_t, 256> fromServer{};

    PlainTables()
    {
        toServer.fill(-1);
        fromServer.fill(Crv::MessageInvalid);
        for (int mode = 0; mode <= Crv::MessageLast; ++mode) {
            const int byte = Proto::translateMessageModeToServer(Crv::MessageMode(mode));
            toServer[size_t(mode)] = byte;
            if (byte >= 0)
                fromServer[size_t(byte)] = Proto::translateMessageModeFromServer(uint8_t(byte));
        }
    }
};

void BM_ModesToServer(benchmark::State& state)
{
    Proto::buildMessageModesMap(kNewestVersion);
    const auto modes = chatModes();
    for (auto _ : state) {
        int sum = 0;
        for (const uint8_t mode : modes)
            sum += Proto::translateMessageModeToServer(Crv::MessageMode(mode));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kLines));
}

void BM_ModesToServerPlainTable(benchmark::State& state)
{
    Proto::buildMessageModesMap(kNewestVersion);
    const PlainTables tables;
    const auto modes = chatModes();
    for (auto _ : state) {
        int sum = 0;
        for (const uint8_t mode : modes)
            sum += tables.toServer[mode];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kLines));
}

void BM_ModesFromServer(benchmark::State& state)
{
    Proto::buildMessageModesMap(kNewestVersion);
    const auto modes = chatModes();
    for (auto _ : state) {
        int sum = 0;
        for (const uint8_t byte : modes)
            sum += Proto::translateMessageModeFromServer(byte);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kLines));
}

void BM_ModesFromServerPlainTable(benchmark::State& state)
{
    Proto::buildMessageModesMap(kNewestVersion);
    const PlainTables tables;
    const auto modes = chatModes();
    for (auto _ : state) {
        int sum = 0;
        for (const uint8_t byte : modes)
            sum += tables.fromServer[byte];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kLines));
}

BENCHMARK(BM_ModesToServer);
BENCHMARK(BM_ModesToServerPlainTable);
BENCHMARK(BM_ModesFromServer);
BENCHMARK(BM_ModesFromServerPlainTable);

} // namespace

BENCHMARK_MAIN();
