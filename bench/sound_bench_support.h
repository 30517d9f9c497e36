#pragma once

// What the sound benchmarks share: a mounted folder for their files, the
// engine started on the loopback device with their sounds file, plain named
// sources, the debug snapshot's measure beside its reference step of
// copying the engine's source list with the names, and the programs' main.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <physfs.h>

#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "sound/loopback_device.h"
#include "sound/ogg_encoder.h"
#include "sound/sound_manager.h"
#include "sound/sound_world.h"

// A temporary folder mounted at the root of the virtual file system for a
// sound benchmark's files: its sounds file and the tone its sounds play.
// Removed, and the file system shut down, with the object.
class SoundBenchFolder
{
public:
    explicit SoundBenchFolder(const std::string& name)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
        PHYSFS_init(nullptr);
        PHYSFS_mount(m_path.c_str(), nullptr, 0);
    }
    ~SoundBenchFolder()
    {
        PHYSFS_unmount(m_path.c_str());
        PHYSFS_deinit();
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    SoundBenchFolder(const SoundBenchFolder&) = delete;
    SoundBenchFolder& operator=(const SoundBenchFolder&) = delete;

    // The bytes at the path below the folder, its folders made.
    void put(const std::filesystem::path& relative, const std::string& bytes)
    {
        const std::filesystem::path path = m_path / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // The sounds file at the folder's root, and the tone it names as
    // "tone.ogg" in the folder of the protocol version.
    void putSoundsFile(uint16_t protocolVersion, const std::string& bytes)
    {
        put(std::filesystem::path("sounds") / std::to_string(protocolVersion) / "tone.ogg", toneFile());
        put("sounds.dat", bytes);
    }

    // A tenth of a second of a mono tone at the loopback device's rate.
    static std::string toneFile()
    {
        const int rate = soundtest::LoopbackDevice::kRate;
        return soundtest::encodeVorbis(1, rate, soundtest::tone(1, rate, rate / 10));
    }

private:
    std::filesystem::path m_path;
};

// The engine on the loopback device, tracking the world, with the sounds
// file at the root of the file system loaded and its tone cached; a step
// that fails ends the program.
inline void startLoopbackEngine(SoundManager& sounds, SoundWorld& world)
{
    soundtest::openLoopbackInEngine(openAl());
    setSoundWorld(&world);
    g_clock.update();
    sounds.init();
    if (!sounds.isAudioEnabled() || !sounds.loadFromProtobuf("/", "sounds.dat"))
        std::abort();
    sounds.preload(sounds.buildProtocolSoundPath("tone.ogg"));
}

inline void stopLoopbackEngine(SoundManager& sounds)
{
    sounds.terminate();
    setSoundWorld(nullptr);
    resetOpenAl();
}

// The engine's source list copied with each source's name: the copying that
// a snapshot's rows cannot avoid.
inline void copySourceList(const SoundManager& sounds)
{
    std::vector<SoundSourcePtr> sources = sounds.getSources();
    std::vector<std::string> names;
    names.reserve(sources.size());
    for (const SoundSourcePtr& source : sources)
        names.push_back(source->getName());
    benchmark::DoNotOptimize(sources);
    benchmark::DoNotOptimize(names);
}

// Plain sources added until the engine has `total`, each named after its
// place, spread over every channel kind with a few equal gains.
inline void addPlainSources(SoundManager& sounds, size_t total)
{
    constexpr size_t kChannelCycle = 14;
    constexpr size_t kGainSteps = 8;
    for (size_t i = sounds.getSources().size(); i < total; ++i) {
        auto source = std::make_shared<SoundSource>();
        source->setName("/sounds/source" + std::to_string(i) + ".ogg");
        source->setChannel(uint8_t(i % kChannelCycle));
        source->setGain(float(i % kGainSteps) / kGainSteps);
        sounds.addSource(source);
    }
}

// The debug snapshot of an `Engine` (made on a settable clock, with a
// `sounds()` of `sources` sources); a snapshot that `complete` refuses stops
// the benchmark with `missing`.
template<class Engine, class Complete>
void measureDebugSnapshot(benchmark::State& state, int64_t sources, Complete complete, const char* missing)
{
    stdext::ManualTimeSource time(1'000'000);
    stdext::ScopedTimeSource useTime(time);
    Engine engine;
    for (auto _ : state) {
        SoundDebugSnapshot snapshot = engine.sounds().getDebugSnapshot();
        if (!complete(snapshot))
            state.SkipWithError(missing);
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetItemsProcessed(state.iterations() * sources);
}

// Reference: the same engine's source list copied with the names.
template<class Engine>
void measureCopySourceList(benchmark::State& state, int64_t sources)
{
    stdext::ManualTimeSource time(1'000'000);
    stdext::ScopedTimeSource useTime(time);
    Engine engine;
    for (auto _ : state) {
        copySourceList(engine.sounds());
    }
    state.SetItemsProcessed(state.iterations() * sources);
}

// A sound benchmark program's main: OpenAL Soft's own log stays quiet, and
// the loopback device needs no driver.
inline int runSoundBenchmarks(int argc, char** argv)
{
    setenv("ALSOFT_LOGLEVEL", "0", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
