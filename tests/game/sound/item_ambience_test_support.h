#pragma once

// What the tests of the item ambience's game side share: the world session of
// player_messages_test_support.h with g_sounds on the loopback device, and a
// sounds file whose one item ambience counts the common item type within two
// tiles of the local player: one item plays the fire, two or more the
// bonfire, both from the files of the session's protocol version.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/player_messages_test_support.h"
#include "game/sound/loopback_sounds_test_support.h"
#include "sound/protobuf/sounds.pb.h"
#include "sound/sound_manager.h"

namespace testsupport {

class ItemAmbienceTest : public ::testing::Test, protected PlayerMessageReads
{
protected:
    static constexpr uint32_t kAmbience = 40;
    static constexpr uint32_t kReach = 2;
    static constexpr uint32_t kFireFile = 1;
    static constexpr uint32_t kBonfireFile = 2;
    static constexpr int kAmbientChannel = 2;
    static constexpr uint16_t kCounted = ids::kCommon;
    static constexpr uint32_t kPlayerId = 0x10000001;

    void SetUp() override
    {
        startWorld();
        m_sounds.start(catalogue());
        m_player->setId(kPlayerId);
    }

    void TearDown() override
    {
        m_player->stopWalk();
        m_clock.advance(1000);
        m_sounds.stop();
        stopWorld();
    }

    static corvanth::protobuf::sounds::Sounds catalogue()
    {
        corvanth::protobuf::sounds::Sounds file;
        for (const auto& [id, name] :
             {std::pair{kFireFile, "ambience/fire.ogg"}, std::pair{kBonfireFile, "ambience/bonfire.ogg"}}) {
            auto* sound = file.add_sound();
            sound->set_id(id);
            sound->set_filename(name);
        }
        auto* ambience = file.add_ambience_object_stream();
        ambience->set_id(kAmbience);
        ambience->set_max_sound_distance(kReach);
        ambience->add_counted_appearance_types(kCounted);
        for (const auto& [sound, count] : {std::pair{kFireFile, 1u}, std::pair{kBonfireFile, 2u}}) {
            auto* loop = ambience->add_sound_effects();
            loop->set_looping_sound_id(sound);
            loop->set_count(count);
        }
        return file;
    }

    void putAmbienceFiles(uint16_t protocolVersion)
    {
        m_sounds.putAudioFiles(protocolVersion, {"ambience/fire.ogg", "ambience/bonfire.ogg"});
    }

    // The next tick of the sound engine.
    void tick()
    {
        m_clock.advance(SoundManager::kUpdateInterval);
        g_sounds.poll();
    }

    static std::vector<SoundDebugItemState> itemRows() { return g_sounds.getDebugSnapshot().items; }
    static std::vector<SoundDebugSourceState> ambienceSources()
    {
        std::vector<SoundDebugSourceState> found;
        for (const SoundDebugSourceState& source : g_sounds.getDebugSnapshot().sources) {
            if (source.kind == "item-ambient")
                found.push_back(source);
        }
        return found;
    }

    // g_sounds keeps the time of its last tick from test to test: each test
    // starts its clock a day past the previous one's start.
    static int64_t nextClockStart()
    {
        static int64_t s_start = 1'000'000;
        s_start += 24 * 60 * 60 * 1000;
        return s_start;
    }

    GameClock m_clock{nextClockStart()};
    LoopbackSounds m_sounds{"item-ambience"};
};

} // namespace testsupport
