#pragma once

// What the sound benchmarks share: a mounted folder for their files, the
// reference step of copying the engine's source list with the names, and
// the programs' main.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <physfs.h>

#include "sound/loopback_device.h"
#include "sound/ogg_encoder.h"
#include "sound/sound_manager.h"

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

    // A tenth of a second of a mono tone at the loopback device's rate.
    static std::string toneFile()
    {
        const int rate = soundtest::LoopbackDevice::kRate;
        return soundtest::encodeVorbis(1, rate, soundtest::tone(1, rate, rate / 10));
    }

private:
    std::filesystem::path m_path;
};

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
