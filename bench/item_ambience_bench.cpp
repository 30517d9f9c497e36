// The item ambience on OpenAL Soft's loopback device with 5,000 counted items
// in range of the listener, at scan distances of 8 and 30, with one ambience
// or with a second of a shorter reach sharing the items: a step of one tile,
// applied incrementally, beside a rebuild from scratch at the same place, the
// work the step saves. Then the debug snapshot of 256 playing sources of
// which 100 are item ambiences, beside copying the list of those sources with
// their names.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "sound/loopback_device.h"
#include "sound/protobuf/sounds.pb.h"
#include "sound/sound_manager.h"
#include "sound/sound_world.h"
#include "sound_bench_support.h"

namespace {

namespace sounds = corvanth::protobuf::sounds;

constexpr uint16_t kProtocolVersion = 1340;
constexpr SoundPosition kCenter{1000, 1000, 7};
constexpr int kCountedItems = 5000;
constexpr uint32_t kLoopingSound = 1;
// The near ambience of the step benchmarks reaches this far.
constexpr uint32_t kNearReach = 4;
constexpr int kSnapshotAmbiences = 100;
constexpr int kSnapshotSources = 256;
constexpr uint32_t kFirstSnapshotType = 100;

// Tiles of item type ids on the blocks they fall in, around a player that
// stands where the benchmark puts it.
class TileWorld : public SoundWorld
{
public:
    bool hasLocalPlayer() const override { return true; }
    std::optional<SoundPosition> getLocalPlayerPosition() const override { return player; }
    bool isMapPosition(const SoundPosition& position) const override
    {
        return position.x >= 0 && position.x < 65535 && position.y >= 0 && position.y < 65535 && position.z <= 15;
    }
    uint16_t getProtocolVersion() const override { return kProtocolVersion; }
    bool getTileItemTypeIds(const SoundPosition& position, std::vector<uint32_t>& ids) const override
    {
        const auto tile = m_tiles.find(position);
        if (tile == m_tiles.end()) {
            ids.clear();
            return false;
        }
        ids = tile->second;
        return true;
    }
    std::vector<SoundPosition> getMapBlockOrigins(uint8_t z) const override
    {
        std::vector<SoundPosition> blocks;
        for (const auto& [x, y] : m_blocks)
            blocks.push_back({x, y, z});
        return z == kCenter.z ? blocks : std::vector<SoundPosition>();
    }

    void addItem(const SoundPosition& position, uint32_t type)
    {
        m_tiles[position].push_back(type);
        constexpr int32_t kSide = kMapBlockSide;
        m_blocks.emplace(position.x / kSide * kSide, position.y / kSide * kSide);
    }

    SoundPosition player = kCenter;

private:
    std::unordered_map<SoundPosition, std::vector<uint32_t>, SoundPosition::Hasher> m_tiles;
    std::set<std::pair<int32_t, int32_t>> m_blocks;
};

// The positions within the distance of the centre, nearest rows first.
std::vector<SoundPosition> positionsWithin(double distance)
{
    std::vector<SoundPosition> positions;
    const auto reach = int32_t(distance);
    for (int32_t dx = -reach; dx <= reach; ++dx) {
        for (int32_t dy = -reach; dy <= reach; ++dy) {
            if (std::hypot(double(dx), double(dy)) <= distance)
                positions.push_back({kCenter.x + dx, kCenter.y + dy, kCenter.z});
        }
    }
    return positions;
}

void addAmbience(sounds::Sounds& file, uint32_t id, uint32_t reach, const std::vector<uint32_t>& types)
{
    auto* ambience = file.add_ambience_object_stream();
    ambience->set_id(id);
    ambience->set_max_sound_distance(reach);
    for (const uint32_t type : types)
        ambience->add_counted_appearance_types(type);
    auto* loop = ambience->add_sound_effects();
    loop->set_looping_sound_id(kLoopingSound);
    loop->set_count(1);
}

// The engine on the loopback device with the sounds file loaded and its tone
// cached, tracking the world's player.
class AmbienceEngine
{
public:
    explicit AmbienceEngine(const sounds::Sounds& file) : m_folder("item-ambience-bench")
    {
        m_folder.putSoundsFile(kProtocolVersion, file.SerializeAsString());
        startLoopbackEngine(m_sounds, world);
    }

    // The tick that does the rebuild the engine asks for after loading.
    void tick()
    {
        m_sounds.poll();
        if (m_sounds.isItemAmbienceRebuildRequested())
            std::abort();
    }
    ~AmbienceEngine() { stopLoopbackEngine(m_sounds); }

    SoundManager& sounds() { return m_sounds; }

    TileWorld world;

private:
    SoundBenchFolder m_folder;
    SoundManager m_sounds;
};

// An ambience that reaches the scan distance counts the items. With a
// second one of four tiles that counts half of them, each of their tiles
// has two reaches, and a step rescans the tiles between the two.
sounds::Sounds stepFile(uint32_t distance, bool nearAmbience)
{
    sounds::Sounds file;
    auto* sound = file.add_sound();
    sound->set_id(kLoopingSound);
    sound->set_filename("tone.ogg");
    addAmbience(file, 1, distance, {1, 2});
    if (nearAmbience)
        addAmbience(file, 2, kNearReach, {2});
    return file;
}

// 5,000 items of both types spread over the tiles that stay in range while
// the listener steps one tile east and back.
void fillStepWorld(TileWorld& world, uint32_t distance)
{
    const std::vector<SoundPosition> positions = positionsWithin(double(distance) - 1.0);
    for (int i = 0; i < kCountedItems; ++i)
        world.addItem(positions[size_t(i) % positions.size()], uint32_t(1 + i % 2));
}

// The step benchmarks' engine on a settable clock, its file and world made
// for the scan distance and the near ambience the arguments choose.
struct StepBench
{
    explicit StepBench(const benchmark::State& state) :
        distance(uint32_t(state.range(0))), engine(stepFile(distance, state.range(1) != 0))
    {
        fillStepWorld(engine.world, distance);
    }

    const uint32_t distance;
    stdext::ManualTimeSource time{1'000'000};
    stdext::ScopedTimeSource useTime{time};
    AmbienceEngine engine;
};

void BM_ItemAmbienceStep(benchmark::State& state)
{
    StepBench bench(state);
    AmbienceEngine& engine = bench.engine;
    engine.tick();
    SoundManager& sounds = engine.sounds();
    const SoundPosition east{kCenter.x + 1, kCenter.y, kCenter.z};
    bool atCenter = true;
    for (auto _ : state) {
        const SoundPosition from = atCenter ? kCenter : east;
        const SoundPosition to = atCenter ? east : kCenter;
        engine.world.player = to;
        sounds.onListenerPositionChanged(to, from);
        atCenter = !atCenter;
    }
    const auto& states = sounds.getItemAmbienceTables().effectStates;
    if (sounds.isItemAmbienceRebuildRequested() || !states.contains(1) || states.at(1).itemCount != kCountedItems)
        state.SkipWithError("the steps were not applied incrementally");
    state.SetItemsProcessed(state.iterations() * kCountedItems);
}
BENCHMARK(BM_ItemAmbienceStep)->ArgsProduct({{8, 30}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_ReferenceItemAmbienceRebuild(benchmark::State& state)
{
    StepBench bench(state);
    SoundManager& sounds = bench.engine.sounds();
    for (auto _ : state)
        sounds.rebuildItemAmbience();
    const auto& states = sounds.getItemAmbienceTables().effectStates;
    if (!states.contains(1) || states.at(1).itemCount != kCountedItems)
        state.SkipWithError("the rebuild missed items");
    state.SetItemsProcessed(state.iterations() * kCountedItems);
}
BENCHMARK(BM_ReferenceItemAmbienceRebuild)->ArgsProduct({{8, 30}, {0, 1}})->Unit(benchmark::kMicrosecond);

// A hundred ambiences of one item type each, every one sounding, and plain
// sources up to 256 in all.
class SnapshotEngine : public AmbienceEngine
{
public:
    SnapshotEngine() : AmbienceEngine(snapshotFile())
    {
        const std::vector<SoundPosition> positions = positionsWithin(ClientItemAmbient::kDefaultMaxSoundDistance);
        for (int i = 0; i < kSnapshotAmbiences; ++i)
            world.addItem(positions[size_t(i * 7) % positions.size()], kFirstSnapshotType + uint32_t(i));
        tick();
        addPlainSources(sounds(), kSnapshotSources);
    }

private:
    static sounds::Sounds snapshotFile()
    {
        sounds::Sounds file;
        auto* sound = file.add_sound();
        sound->set_id(kLoopingSound);
        sound->set_filename("tone.ogg");
        for (int i = 0; i < kSnapshotAmbiences; ++i)
            addAmbience(file, uint32_t(1 + i), 0, {kFirstSnapshotType + uint32_t(i)});
        return file;
    }
};

void BM_DebugSnapshotWithItemAmbiences(benchmark::State& state)
{
    measureDebugSnapshot<SnapshotEngine>(
        state, kSnapshotSources,
        [](const SoundDebugSnapshot& snapshot) {
            return snapshot.totalSources == kSnapshotSources && snapshot.items.size() == kSnapshotAmbiences;
        },
        "a source or an ambience had no row");
}
BENCHMARK(BM_DebugSnapshotWithItemAmbiences)->Unit(benchmark::kMicrosecond);

void BM_ReferenceCopyAmbienceSourceList(benchmark::State& state)
{
    measureCopySourceList<SnapshotEngine>(state, kSnapshotSources);
}
BENCHMARK(BM_ReferenceCopyAmbienceSourceList)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runSoundBenchmarks(argc, argv);
}
