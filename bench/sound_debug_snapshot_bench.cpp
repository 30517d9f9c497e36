// The sound engine's debug snapshot with 256 playing sources on OpenAL Soft's
// loopback device, spread over every channel kind with a few equal gains.
// Beside it, the same sources' list copied with each source's name: the
// copying that the snapshot's rows cannot avoid.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "sound/loopback_device.h"
#include "sound/sound_manager.h"
#include "sound_bench_support.h"

namespace {

constexpr int kSources = 256;
constexpr int kChannelCycle = 14;
constexpr int kGainSteps = 8;

class SnapshotEngine
{
public:
    SnapshotEngine()
    {
        soundtest::openLoopbackInEngine(openAl());
        g_clock.update();
        m_sounds.init();
        if (!m_sounds.isAudioEnabled())
            std::abort();
        for (int i = 0; i < kSources; ++i) {
            auto source = std::make_shared<SoundSource>();
            source->setName("/sounds/source" + std::to_string(i) + ".ogg");
            source->setChannel(uint8_t(i % kChannelCycle));
            source->setGain(float(i % kGainSteps) / kGainSteps);
            m_sounds.addSource(source);
        }
    }
    ~SnapshotEngine()
    {
        m_sounds.terminate();
        resetOpenAl();
    }

    SoundManager& sounds() { return m_sounds; }

private:
    SoundManager m_sounds;
};

void BM_DebugSnapshot(benchmark::State& state)
{
    stdext::ManualTimeSource time(1'000'000);
    stdext::ScopedTimeSource useTime(time);
    SnapshotEngine engine;
    for (auto _ : state) {
        SoundDebugSnapshot snapshot = engine.sounds().getDebugSnapshot();
        if (snapshot.totalSources != kSources)
            state.SkipWithError("a source had no row");
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetItemsProcessed(state.iterations() * kSources);
}
BENCHMARK(BM_DebugSnapshot)->Unit(benchmark::kMicrosecond);

void BM_ReferenceCopySourceList(benchmark::State& state)
{
    stdext::ManualTimeSource time(1'000'000);
    stdext::ScopedTimeSource useTime(time);
    SnapshotEngine engine;
    for (auto _ : state) {
        copySourceList(engine.sounds());
    }
    state.SetItemsProcessed(state.iterations() * kSources);
}
BENCHMARK(BM_ReferenceCopySourceList)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runSoundBenchmarks(argc, argv);
}
