// 100,000 sounds announced by the server and judged by the sound engine on
// OpenAL Soft's loopback device, each refused at one of its steps: a muting
// volume, the one-second cooldown, an id the catalogue does not know, or a
// distance beyond the reach. Beside it, a bare hash-map lookup loop over the
// same ids: the cost of the judgement against the one lookup it cannot avoid.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>

#include <benchmark/benchmark.h>

#include "core/base/clock.h"
#include "core/settings/config_manager.h"
#include "core/stdext/time.h"
#include "sound/loopback_device.h"
#include "sound/protobuf/sounds.pb.h"
#include "sound/sound_manager.h"
#include "sound/sound_world.h"
#include "sound_bench_support.h"

namespace {

namespace sounds = corvanth::protobuf::sounds;

constexpr int kAnnouncements = 100'000;
constexpr uint32_t kEffects = 1000;
// Ids up to this one played once before the loop and are cooling down.
constexpr uint16_t kCoolingDown = 100;
// Ids cycle up to twice the catalogue: half of them are unknown to it.
constexpr uint16_t kIdCycle = 2 * kEffects;
constexpr uint16_t kProtocolVersion = 1340;
constexpr SoundPosition kPlayer{1000, 1000, 7};
// Beyond the reach of eight tiles.
constexpr SoundPosition kFarAway{1020, 1000, 7};

class BenchWorld : public SoundWorld
{
public:
    bool hasLocalPlayer() const override { return true; }
    std::optional<SoundPosition> getLocalPlayerPosition() const override { return kPlayer; }
    bool isMapPosition(const SoundPosition& position) const override { return position.z <= 15; }
    uint16_t getProtocolVersion() const override { return kProtocolVersion; }
};

std::string catalogueBytes()
{
    sounds::Sounds file;
    auto* sound = file.add_sound();
    sound->set_id(1);
    sound->set_filename("tone.ogg");
    for (uint32_t id = 1; id <= kEffects; ++id) {
        auto* effect = file.add_numeric_sound_effect();
        effect->set_id(id);
        effect->set_numeric_sound_type(sounds::ENumericSoundType(id % 20));
        effect->mutable_simple_sound_effect()->set_sound_id(1);
    }
    return file.SerializeAsString();
}

// The catalogue and its one audio file in a mounted temporary folder.
class BenchFolder : public SoundBenchFolder
{
public:
    BenchFolder() : SoundBenchFolder("protocol-sound-bench") { putSoundsFile(kProtocolVersion, catalogueBytes()); }
};

// The engine on the loopback device with the catalogue loaded, creature
// sounds muted, and the first ids cooling down.
class JudgingEngine
{
public:
    JudgingEngine()
    {
        startLoopbackEngine(m_sounds, m_world);
        g_configs.init();
        g_configs.getSettings()->setValue("battleSoundCreature", "1");
        m_sounds.refreshProtocolSoundSettings();
        for (uint16_t id = 1; id <= kCoolingDown; ++id)
            m_sounds.playProtocolSoundMain(1, id, kPlayer);
        if (m_sounds.getProtocolCooldownCount() != kCoolingDown)
            std::abort();
    }
    ~JudgingEngine()
    {
        g_configs.terminate();
        stopLoopbackEngine(m_sounds);
    }

    SoundManager& sounds() { return m_sounds; }

private:
    BenchWorld m_world;
    SoundManager m_sounds;
};

uint16_t idOf(int i)
{
    return uint16_t(1 + i % kIdCycle);
}

void BM_ProtocolSoundJudgement(benchmark::State& state)
{
    stdext::ManualTimeSource time(1'000'000);
    stdext::ScopedTimeSource useTime(time);
    BenchFolder folder;
    JudgingEngine engine;
    SoundManager& sounds = engine.sounds();
    const size_t sourcesBefore = sounds.getSources().size();
    for (auto _ : state) {
        for (int i = 0; i < kAnnouncements; ++i) {
            // Kind 3 is muted; kinds 1 and 2 meet the cooldown, an unknown
            // id, or the reach.
            const auto kind = uint8_t(1 + i % 3);
            const uint16_t id = idOf(i);
            sounds.playProtocolSoundMain(kind, id, id <= kCoolingDown ? kPlayer : kFarAway);
        }
    }
    if (sounds.getSources().size() != sourcesBefore)
        state.SkipWithError("an announcement played");
    state.SetItemsProcessed(state.iterations() * kAnnouncements);
}
BENCHMARK(BM_ProtocolSoundJudgement)->Unit(benchmark::kMicrosecond);

void BM_ReferenceHashMapLookups(benchmark::State& state)
{
    std::unordered_map<uint16_t, int64_t> stamps;
    for (uint16_t id = 1; id <= kCoolingDown; ++id)
        stamps.emplace(id, 1'000'000);
    for (auto _ : state) {
        int64_t found = 0;
        for (int i = 0; i < kAnnouncements; ++i) {
            const auto stamp = stamps.find(idOf(i));
            if (stamp != stamps.end())
                found += stamp->second;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kAnnouncements);
}
BENCHMARK(BM_ReferenceHashMapLookups)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runSoundBenchmarks(argc, argv);
}
