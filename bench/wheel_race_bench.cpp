// The vaelsign task board's merge of a race bank of 5,000 races with 2,000
// done ids (1,900 of them in the bank), beside the same merge with the done
// ids in a std::unordered_set and in a sorted plain vector; and skill wheel
// messages read through the dispatcher up to the script event, beside
// reading the same fields with the message's getters alone.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/assets/thing_type_manager.h"
#include "game/protocol/encyclopedia/hunting_task_races.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/server_message_builder.h"
#include "game/session/game.h"
#include "game_session_bench.h"
#include "net/input_message.h"
#include "script/lua_interface.h"

namespace {

constexpr size_t kBankRaces = 5'000;
constexpr size_t kDoneIds = 2'000;
constexpr size_t kDoneOutsideBank = 100;
constexpr uint16_t kVersion = 1510;

// Every tenth race a boss, every fifteenth without a category.
std::vector<RaceType> makeBank()
{
    std::vector<RaceType> bank(kBankRaces);
    for (size_t i = 0; i < bank.size(); ++i) {
        RaceType& race = bank[i];
        race.raceId = uint32_t(i + 1);
        race.name = "race " + std::to_string(i + 1);
        race.category = uint32_t(i % 40);
        race.hasCategory = i % 15 != 0;
        race.boss = i % 10 == 0;
        race.outfit.lookType = uint16_t(i % 500);
    }
    return bank;
}

// Ids spread over the bank, then some past its end, as the server sends them.
std::vector<uint16_t> makeDoneIds()
{
    std::vector<uint16_t> ids;
    for (size_t i = 0; i < kDoneIds - kDoneOutsideBank; ++i)
        ids.push_back(uint16_t((i * 37) % kBankRaces + 1));
    for (size_t i = 0; i < kDoneOutsideBank; ++i)
        ids.push_back(uint16_t(kBankRaces + 1 + i));
    return ids;
}

const RaceType& findRace(const std::vector<RaceType>& bank, uint32_t id)
{
    static const RaceType kNone;
    const auto at = std::find_if(bank.begin(), bank.end(), [id](const RaceType& race) { return race.raceId == id; });
    return at == bank.end() ? kNone : *at;
}

// The session's merge over the set of done ids it reads the message into
// (DoneRaceIds), and over the standard hash set.
template<typename IdSet>
void BM_VaelsignMerge(benchmark::State& state)
{
    const auto bank = makeBank();
    const auto ids = makeDoneIds();
    const RaceLookup lookup = [&bank](uint32_t id) -> const RaceType& { return findRace(bank, id); };
    for (auto _ : state) {
        IdSet done;
        done.reserve(ids.size());
        done.insert(ids.begin(), ids.end());
        auto entries = buildVaelsignEntries(bank, std::move(done), lookup);
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kBankRaces));
}

// The same merge with the ids sorted in a plain vector, found by binary
// search and marked as met.
void BM_VaelsignMergeSortedVector(benchmark::State& state)
{
    const auto bank = makeBank();
    const auto ids = makeDoneIds();
    for (auto _ : state) {
        std::vector<uint16_t> done(ids.begin(), ids.end());
        std::sort(done.begin(), done.end());
        done.erase(std::unique(done.begin(), done.end()), done.end());
        std::vector<bool> met(done.size());
        std::vector<TaskBoardVaelsignEntryData> entries;
        entries.reserve(bank.size());
        for (const RaceType& race : bank) {
            if (!isVaelsignTaskRace(race))
                continue;
            const auto id = uint16_t(race.raceId);
            const auto at = std::lower_bound(done.begin(), done.end(), id);
            const bool isDone = at != done.end() && *at == id && !met[size_t(at - done.begin())];
            if (isDone)
                met[size_t(at - done.begin())] = true;
            entries.push_back(makeTaskBoardVaelsignEntry(id, race, isDone));
        }
        for (size_t i = 0; i < done.size(); ++i)
            if (!met[i])
                entries.push_back(makeTaskBoardVaelsignEntry(done[i], findRace(bank, done[i]), true));
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kBankRaces));
}

// ---- skill wheel messages -----------------------------------------------------

using benchsupport::QuietProtocol;
using Bytes = testsupport::ServerMessageBuilder;

constexpr uint8_t kScrolls = 5;
constexpr uint8_t kActiveGems = 4;
constexpr uint16_t kRevealedGems = 12;
constexpr uint8_t kUpgrades = 6;

// A full wheel: 36 slots, scrolls with their points, gems of every type,
// upgrades and the achievement byte.
std::string wheelMessage()
{
    Bytes out;
    out.u8(0x5F).u32(0x10000001).u8(1).u8(0).u8(4).u16(50).u16(3);
    for (uint16_t slot = 0; slot < 36; ++slot)
        out.u16(slot % 7);
    out.u16(kScrolls);
    for (uint16_t i = 0; i < kScrolls; ++i)
        out.u16(i + 1).u8(2);
    out.u8(kActiveGems);
    for (uint16_t i = 0; i < kActiveGems; ++i)
        out.u16(i);
    out.u16(kRevealedGems);
    for (uint16_t i = 0; i < kRevealedGems; ++i) {
        const uint8_t type = uint8_t(i % 3);
        out.u16(i).u8(0).u8(uint8_t(i % 4)).u8(type).u8(1);
        if (type >= 1)
            out.u8(2);
        if (type >= 2)
            out.u8(3);
    }
    for (int map = 0; map < 2; ++map) {
        out.u8(kUpgrades);
        for (uint8_t i = 0; i < kUpgrades; ++i)
            out.u8(i).u8(i + 1);
    }
    out.u8(7);
    return out.bytes();
}

void BM_SkillWheelMessages(benchmark::State& state)
{
    // A handler, so that the event's tables are built and handed over.
    benchsupport::startGameSession(kVersion, "g_game = {onSkillWheel = function() end}");
    const std::string bytes = wheelMessage();
    const auto protocol = std::make_shared<QuietProtocol>();
    g_game.setProtocolGame(protocol);
    auto message = std::make_shared<InputMessage>();
    for (auto _ : state) {
        message->setBuffer(bytes);
        protocol->parseMessage(message);
    }
    benchmark::DoNotOptimize(message->getReadSize());
    g_game.setProtocolGame(nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}

// The reference: the same fields read with the getters, nothing kept.
void BM_SkillWheelFieldsOnly(benchmark::State& state)
{
    const std::string bytes = wheelMessage();
    auto message = std::make_shared<InputMessage>();
    uint64_t sum = 0;
    for (auto _ : state) {
        message->setBuffer(bytes);
        sum += message->getU8() + message->getU32() + message->getU8() + message->getU8() + message->getU8();
        sum += message->getU16() + message->getU16();
        for (int slot = 0; slot < 36; ++slot)
            sum += message->getU16();
        for (uint16_t n = message->getU16(); n > 0; --n)
            sum += message->getU16() + message->getU8();
        for (uint8_t n = message->getU8(); n > 0; --n)
            sum += message->getU16();
        for (uint16_t n = message->getU16(); n > 0; --n) {
            sum += message->getU16() + message->getU8() + message->getU8();
            const uint8_t type = message->getU8();
            sum += message->getU8() + (type >= 1 ? message->getU8() : 0) + (type >= 2 ? message->getU8() : 0);
        }
        for (int map = 0; map < 2; ++map)
            for (uint8_t n = message->getU8(); n > 0; --n)
                sum += message->getU8() + message->getU8();
        sum += message->getU8();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}

BENCHMARK_TEMPLATE(BM_VaelsignMerge, DoneRaceIds);
BENCHMARK_TEMPLATE(BM_VaelsignMerge, std::unordered_set<uint16_t>);
BENCHMARK(BM_VaelsignMergeSortedVector);
BENCHMARK(BM_SkillWheelMessages);
BENCHMARK(BM_SkillWheelFieldsOnly);

} // namespace
BENCHMARK_MAIN();
