// The sounds of an effect list, read by the game protocol and played by the
// sound engine on the loopback device from the catalogue of the session's
// protocol version, around the session's local player.

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "core/test_support.h"
#include "game/client.h"
#include "game/player_messages_test_support.h"
#include "game/sound/game_sound_world.h"
#include "game/sound/loopback_sounds_test_support.h"
#include "sound/protobuf/sounds.pb.h"
#include "sound/sound_manager.h"
#include "sound/sound_test_support.h"
#include "ui/ui_sound_player.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
namespace pb = corvanth::protobuf::sounds;

constexpr Position kSquare{1000, 1000, 7};
// Two tiles west of the square: the sounds are heard a quarter to the right.
constexpr Position kListener{998, 1000, 7};
constexpr uint16_t kAttackSound = 700;
constexpr uint16_t kBellSound = 701;
constexpr uint32_t kAttackFile = 1;
constexpr uint32_t kBellFile = 2;

pb::Sounds catalogue()
{
    pb::Sounds file;
    for (const auto& [id, name] : {std::pair{kAttackFile, "attack.ogg"}, std::pair{kBellFile, "bell.ogg"}}) {
        auto* sound = file.add_sound();
        sound->set_id(id);
        sound->set_filename(name);
    }
    auto add = [&file](uint32_t id, pb::ENumericSoundType type, uint32_t audio) {
        auto* effect = file.add_numeric_sound_effect();
        effect->set_id(id);
        effect->set_numeric_sound_type(type);
        effect->mutable_simple_sound_effect()->set_sound_id(audio);
    };
    add(kAttackSound, pb::NUMERIC_SOUND_TYPE_CREATURE_ATTACK, kAttackFile);
    add(kBellSound, pb::NUMERIC_SOUND_TYPE_EVENT, kBellFile);
    return file;
}

class ProtocolSoundMessagesTest : public testsupport::PlayerMessagesTest
{
protected:
    void SetUp() override
    {
        PlayerMessagesTest::SetUp();
        m_sounds.start(catalogue());
        m_player->setPosition(kListener);
    }

    void TearDown() override
    {
        m_sounds.stop();
        PlayerMessagesTest::TearDown();
    }

    // The audio files of the version, preloaded so that they play at once.
    void putSoundFiles(uint16_t protocolVersion)
    {
        m_sounds.putAudioFiles(protocolVersion, {"attack.ogg", "bell.ogg"});
    }

    // The playing ones: stopped sources stay listed until the engine's tick.
    static std::vector<SoundSourcePtr> sourcesOn(int channel)
    {
        std::vector<SoundSourcePtr> found;
        for (const SoundSourcePtr& source : g_sounds.getSources()) {
            if (source->getChannel() == channel && source->isPlaying())
                found.push_back(source);
        }
        return found;
    }

    testsupport::LoopbackSounds m_sounds{"protocol-sounds"};
};

} // namespace

TEST_F(ProtocolSoundMessagesTest, TheSoundEntriesOfAnEffectListPlayOnTheirChannels)
{
    for (const testsupport::VersionProfile& profile : testsupport::kVersionProfiles) {
        if (profile.protocolVersion < 1203)
            continue;
        SCOPED_TRACE(profile.name);
        use(profile, {Crv::kFeatureEffectSourceKind});
        g_sounds.stopAll();
        putSoundFiles(profile.protocolVersion);
        const std::string folder = "/sounds/" + std::to_string(profile.protocolVersion) + "/";

        Bytes list;
        list.u8(0x83).position(kSquare);
        list.u8(6).u8(3).u16(kAttackSound);
        // The first byte of a secondary sound does not count; the second is its source kind.
        list.u8(7).u8(9).u8(2).u16(kBellSound);
        list.u8(0);
        EXPECT_TRUE(parseLinedUp(list.bytes()).empty());

        const std::vector<SoundSourcePtr> main = sourcesOn(SoundManager::kProtocolMainChannel);
        const std::vector<SoundSourcePtr> secondary = sourcesOn(SoundManager::kProtocolSecondaryChannel);
        ASSERT_EQ(main.size(), 1u);
        ASSERT_EQ(secondary.size(), 1u);
        EXPECT_EQ(main[0]->getName(), folder + "attack.ogg");
        EXPECT_EQ(secondary[0]->getName(), folder + "bell.ogg");
        for (const SoundSourcePtr& source : {main[0], secondary[0]}) {
            EXPECT_FALSE(source->getKind() == SoundSource::kStreamed) << "a preloaded file plays from its buffer";
            EXPECT_TRUE(source->isPlaying());
            EXPECT_FLOAT_EQ(source->getGain(), 0.75f);
        }

        const auto& events = g_sounds.getProtocolDebugEvents();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].soundEffectId, kAttackSound);
        EXPECT_EQ(events[0].soundSource, 3);
        EXPECT_FALSE(events[0].secondary);
        EXPECT_EQ(events[1].soundEffectId, kBellSound);
        EXPECT_EQ(events[1].soundSource, 2);
        EXPECT_TRUE(events[1].secondary);
        EXPECT_EQ(events[1].position, (SoundDebugMapPosition{kSquare.x, kSquare.y, kSquare.z}));
        EXPECT_FLOAT_EQ(events[1].distance, 2.0f);
    }
}

// The same list again within a second only takes the bytes: both sounds are
// cooling down.
TEST_F(ProtocolSoundMessagesTest, ARepeatedListIsReadButNotPlayedAgain)
{
    use(testsupport::kNewestProfileVersion, {Crv::kFeatureEffectSourceKind});
    putSoundFiles(testsupport::kNewestProfileVersion);
    Bytes list;
    list.u8(0x83).position(kSquare).u8(6).u8(3).u16(kAttackSound).u8(7).u8(0).u8(3).u16(kAttackSound).u8(0);
    EXPECT_TRUE(parseLinedUp(list.bytes()).empty());
    EXPECT_TRUE(parseLinedUp(list.bytes()).empty());
    EXPECT_EQ(sourcesOn(SoundManager::kProtocolMainChannel).size(), 1u);
    EXPECT_TRUE(sourcesOn(SoundManager::kProtocolSecondaryChannel).empty());
}

// The widgets' interface sounds reach the catalogue through the player the
// game layer registers at its start, and are silent again after its stop.
TEST_F(ProtocolSoundMessagesTest, TheGameLayerPlaysTheWidgetsInterfaceSounds)
{
    use(testsupport::kNewestProfileVersion);
    putSoundFiles(testsupport::kNewestProfileVersion);
    auto runStep = [](ClientSteps& steps, const std::string& name) {
        const auto step = std::find_if(steps.begin(), steps.end(), [&](const ClientStep& s) { return s.name == name; });
        ASSERT_NE(step, steps.end()) << name;
        step->run();
    };
    runStep(g_client.initSteps(), "setUISoundPlayer");
    uiSoundPlayer().playUiSoundById(int(kBellFile));
    const std::vector<SoundSourcePtr> played = sourcesOn(SoundManager::kUiChannel);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0]->getName(), "/sounds/" + std::to_string(testsupport::kNewestProfileVersion) + "/bell.ogg");

    runStep(g_client.terminateSteps(), "setUISoundPlayer");
    uiSoundPlayer().playUiSoundById(int(kBellFile));
    EXPECT_EQ(sourcesOn(SoundManager::kUiChannel).size(), 1u);
}
