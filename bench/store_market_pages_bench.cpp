// A market browse answer of 3,500 offers (about all that one message holds)
// and a store page of 1,000 offers
// read through the game protocol's dispatcher, each beside a loop that reads
// the same fields with the message's getters alone. The parsers add what
// handing the offers on costs: the offer records, one script event per
// browse offer and the page's script form.

#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "game/protocol/session/protocol_game.h"
#include "game/server_message_builder.h"
#include "game/session/game.h"
#include "game_session_bench.h"
#include "net/input_message.h"

namespace {

// As many offers as one message holds: each takes 18 bytes of the 64 KiB.
constexpr uint32_t kBrowseOffers = 3'500;
constexpr uint16_t kPageOffers = 1'000;
constexpr uint16_t kVersion = 1412;
// An item id that names the browsed item, not one of the player's lists.
constexpr uint16_t kItem = 3031;

using benchsupport::QuietProtocol;

using Bytes = testsupport::ServerMessageBuilder;

// The offers of one item, half to buy and half to sell, their players'
// names left empty so that the most offers fit.
std::string browseAnswer()
{
    Bytes bytes;
    bytes.u8(0xF9).u8(3).u16(kItem);
    for (const uint32_t count : {kBrowseOffers / 2, kBrowseOffers - kBrowseOffers / 2}) {
        bytes.u32(count);
        for (uint32_t i = 0; i < count; ++i)
            bytes.u32(1'700'000'000 + i).u16(uint16_t(i)).u16(uint16_t(1 + i % 100)).u64(1000 + i).string("");
    }
    return bytes.bytes();
}

// A category's page: offers of an icon with one sub-offer each.
std::string storePage()
{
    Bytes bytes;
    bytes.u8(0xFC).string("Mounts").u32(0).u8(0).u8(0).u16(0).u16(0).u16(kPageOffers);
    for (uint16_t i = 0; i < kPageOffers; ++i) {
        bytes.string("Offer").u8(1).u32(i).u16(1).u32(250).u8(0).u8(0).u8(0);
        bytes.u8(0).string("icon.png").u8(0).u16(1).u16(i).u32(0).u8(0).u16(0);
    }
    return bytes.bytes();
}

void dispatch(benchmark::State& state, const std::string& bytes)
{
    benchsupport::startGameSession(kVersion);
    const auto protocol = std::make_shared<QuietProtocol>();
    auto message = std::make_shared<InputMessage>();
    for (auto _ : state) {
        message->setBuffer(bytes);
        protocol->parseMessage(message);
    }
    benchmark::DoNotOptimize(message->getReadSize());
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}

void BM_DispatchBrowseAnswer(benchmark::State& state)
{
    dispatch(state, browseAnswer());
}

void BM_DispatchStorePage(benchmark::State& state)
{
    dispatch(state, storePage());
}

// The references: the same fields read with the getters, nothing handed on.
void BM_ReadBrowseAnswerOnly(benchmark::State& state)
{
    const std::string bytes = browseAnswer();
    auto message = std::make_shared<InputMessage>();
    uint64_t sum = 0;
    for (auto _ : state) {
        message->setBuffer(bytes);
        sum += message->getU8() + message->getU8() + message->getU16();
        for (int list = 0; list < 2; ++list) {
            for (uint32_t n = message->getU32(); n > 0; --n)
                sum += message->getU32() + message->getU16() + message->getU16() + message->getU64() +
                       message->getString().size();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}

void BM_ReadStorePageOnly(benchmark::State& state)
{
    const std::string bytes = storePage();
    auto message = std::make_shared<InputMessage>();
    uint64_t sum = 0;
    for (auto _ : state) {
        message->setBuffer(bytes);
        sum += message->getU8() + message->getString().size() + message->getU32() + message->getU8();
        sum += message->getU8() + message->getU16() + message->getU16();
        for (uint16_t n = message->getU16(); n > 0; --n) {
            sum += message->getString().size() + message->getU8();
            sum += message->getU32() + message->getU16() + message->getU32() + message->getU8() + message->getU8() +
                   message->getU8();
            sum += message->getU8() + message->getString().size() + message->getU8() + message->getU16() +
                   message->getU16() + message->getU32() + message->getU8() + message->getU16();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}

BENCHMARK(BM_DispatchBrowseAnswer);
BENCHMARK(BM_ReadBrowseAnswerOnly);
BENCHMARK(BM_DispatchStorePage);
BENCHMARK(BM_ReadStorePageOnly);

} // namespace
BENCHMARK_MAIN();
