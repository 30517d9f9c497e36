#pragma once

// g_sounds for the game's tests: the engine running on OpenAL Soft's loopback
// device with the game registered as the sound system's world, a temporary
// directory mounted at the root of the virtual file system, a sounds file
// written there and loaded as the catalogue, and audio files of a protocol
// version written and preloaded so that they play at once.

#include <gtest/gtest.h>

#include <physfs.h>

#include <initializer_list>
#include <string>

#include "core/test_support.h"
#include "game/sound/game_sound_world.h"
#include "sound/protobuf/sounds.pb.h"
#include "sound/sound_manager.h"
#include "sound/sound_test_support.h"

namespace testsupport {

class LoopbackSounds
{
public:
    explicit LoopbackSounds(const std::string& dirName) : m_files(dirName) {}

    void start(const corvanth::protobuf::sounds::Sounds& catalogue)
    {
        if (!PHYSFS_isInit()) {
            ASSERT_NE(PHYSFS_init(nullptr), 0);
            m_physFsInitialised = true;
        }
        ASSERT_NE(PHYSFS_mount(m_files.path().c_str(), nullptr, 0), 0);
        m_openAl->alcOpenDevice = [](const ALCchar*) { return alcLoopbackOpenDeviceSOFT(nullptr); };
        m_openAl->alcCreateContext = [](ALCdevice* device, const ALCint*) {
            return ::alcCreateContext(device, soundtest::LoopbackDevice::attributes());
        };
        g_sounds.init();
        ASSERT_TRUE(g_sounds.isAudioEnabled());
        setSoundWorld(&g_gameSoundWorld);
        writeFileMakingParents(m_files.path() / "assets/sounds.dat", catalogue.SerializeAsString());
        ASSERT_TRUE(g_sounds.loadFromProtobuf("/assets/", "sounds.dat"));
    }

    void stop()
    {
        setSoundWorld(nullptr);
        g_sounds.terminate();
        g_sounds.setAudioEnabled(true);
        EXPECT_NE(PHYSFS_unmount(m_files.path().c_str()), 0);
        if (m_physFsInitialised)
            PHYSFS_deinit();
    }

    // A quarter second of a tone under each name in the folder of the version.
    void putAudioFiles(uint16_t protocolVersion, std::initializer_list<const char*> names)
    {
        static const std::string s_tone = soundtest::encodeVorbis(
            1, soundtest::LoopbackDevice::kRate,
            soundtest::tone(1, soundtest::LoopbackDevice::kRate, soundtest::LoopbackDevice::kRate / 4));
        for (const char* name : names) {
            const std::string path = "sounds/" + std::to_string(protocolVersion) + "/" + name;
            writeFileMakingParents(m_files.path() / path, s_tone);
            g_sounds.preload("/" + path);
        }
    }

private:
    TempDir m_files;
    bool m_physFsInitialised = false;
    soundtest::ScopedOpenAl m_openAl;
};

} // namespace testsupport
