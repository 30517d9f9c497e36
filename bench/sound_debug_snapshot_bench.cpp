// The sound engine's debug snapshot with 256 playing sources on OpenAL Soft's
// loopback device, spread over every channel kind with a few equal gains.
// Beside it, the same sources' list copied with each source's name: the
// copying that the snapshot's rows cannot avoid.

#include <cstdlib>

#include <benchmark/benchmark.h>

#include "core/base/clock.h"
#include "sound/loopback_device.h"
#include "sound/sound_manager.h"
#include "sound_bench_support.h"

namespace {

constexpr int kSources = 256;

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
        addPlainSources(m_sounds, kSources);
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
    measureDebugSnapshot<SnapshotEngine>(
        state, kSources, [](const SoundDebugSnapshot& snapshot) { return snapshot.totalSources == kSources; },
        "a source had no row");
}
BENCHMARK(BM_DebugSnapshot)->Unit(benchmark::kMicrosecond);

void BM_ReferenceCopySourceList(benchmark::State& state)
{
    measureCopySourceList<SnapshotEngine>(state, kSources);
}
BENCHMARK(BM_ReferenceCopySourceList)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runSoundBenchmarks(argc, argv);
}
