#pragma once

// A temporary folder mounted at the root of the virtual file system for a
// sound benchmark's files: its sounds file and the tone its sounds play.
// Removed, and the file system shut down, with the object.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <physfs.h>

#include "sound/loopback_device.h"
#include "sound/ogg_encoder.h"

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
