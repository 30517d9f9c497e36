#pragma once

// The engine on the loopback device with a catalogue of protocol sounds, real
// Ogg files under the folder of the world's protocol version, the player's
// settings in a settings document and a world whose local player stands
// where a test puts it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/settings/config_manager.h"
#include "core/test_support.h"
#include "sound/protobuf/sounds.pb.h"
#include "sound/sound_engine_fixture.h"
#include "sound/sound_world.h"

namespace soundtest {

constexpr uint16_t kProtocolVersion = 1340;
constexpr SoundPosition kPlayer{1000, 1000, 7};

// A position around the player, in tiles and floors.
constexpr SoundPosition around(int dx, int dy, int dz = 0)
{
    return {kPlayer.x + dx, kPlayer.y + dy, uint8_t(kPlayer.z + dz)};
}

// A local player that stands where the test says, on a map of the game's size.
class ListenerWorld : public SoundWorld
{
public:
    bool hasLocalPlayer() const override { return player.has_value(); }
    std::optional<SoundPosition> getLocalPlayerPosition() const override { return player; }
    bool isMapPosition(const SoundPosition& position) const override
    {
        return position.x >= 0 && position.x < 65535 && position.y >= 0 && position.y < 65535 && position.z <= 15;
    }
    uint16_t getProtocolVersion() const override { return kProtocolVersion; }

    std::optional<SoundPosition> player = kPlayer;
};

// The sounds of the catalogue the tests load.
namespace sound_ids {
constexpr uint16_t kCreatureAttack = 100;
constexpr uint16_t kFood = 101;
constexpr uint16_t kSpell = 102;
// A single file and a list of three: only the list is used.
constexpr uint16_t kRandom = 103;
constexpr uint16_t kWithoutFile = 104;
constexpr uint16_t kUnnamedFile = 105;
constexpr uint16_t kCreatureNoise = 106;
constexpr uint16_t kUiList = 107;
constexpr uint16_t kUiSingle = 108;
// Forty events with a file each, from this id on.
constexpr uint16_t kFirstEvent = 200;
constexpr uint16_t kEventCount = 40;
} // namespace sound_ids

// Audio file ids and their names.
namespace audio_ids {
constexpr uint32_t kAttack = 1;
constexpr uint32_t kFood = 2;
constexpr uint32_t kSpell = 3;
constexpr uint32_t kSingle = 4;
constexpr uint32_t kFirstRandom = 5;
constexpr uint32_t kNoise = 8;
constexpr uint32_t kUiFirst = 9;
constexpr uint32_t kUiSecond = 10;
constexpr uint32_t kUiSingle = 11;
constexpr uint32_t kEvent = 12;
constexpr uint32_t kUnnamed = 99;
} // namespace audio_ids

inline std::string audioName(uint32_t id)
{
    return "effects/sound" + std::to_string(id) + ".ogg";
}

// The path the engine plays a catalogue's file from: the folder of the
// world's protocol version.
inline std::string versionedSoundPath(const std::string& name)
{
    return "/sounds/" + std::to_string(kProtocolVersion) + "/" + name;
}

// The path the engine plays an audio file from.
inline std::string playedPath(uint32_t id)
{
    return versionedSoundPath(audioName(id));
}

inline corvanth::protobuf::sounds::Sounds protocolSoundsFile()
{
    namespace pb = corvanth::protobuf::sounds;
    pb::Sounds file;
    for (uint32_t id = audio_ids::kAttack; id <= audio_ids::kEvent; ++id) {
        auto* sound = file.add_sound();
        sound->set_id(id);
        sound->set_filename(audioName(id));
    }
    auto add = [&file](uint32_t id, pb::ENumericSoundType type) {
        auto* effect = file.add_numeric_sound_effect();
        effect->set_id(id);
        effect->set_numeric_sound_type(type);
        return effect;
    };
    auto single = [&add](uint32_t id, pb::ENumericSoundType type, uint32_t audio) {
        add(id, type)->mutable_simple_sound_effect()->set_sound_id(audio);
    };
    single(sound_ids::kCreatureAttack, pb::NUMERIC_SOUND_TYPE_CREATURE_ATTACK, audio_ids::kAttack);
    single(sound_ids::kFood, pb::NUMERIC_SOUND_TYPE_FOOD_AND_DRINK, audio_ids::kFood);
    single(sound_ids::kSpell, pb::NUMERIC_SOUND_TYPE_SPELL_ATTACK, audio_ids::kSpell);
    single(sound_ids::kCreatureNoise, pb::NUMERIC_SOUND_TYPE_CREATURE_NOISE, audio_ids::kNoise);
    single(sound_ids::kUnnamedFile, pb::NUMERIC_SOUND_TYPE_SPELL_ATTACK, audio_ids::kUnnamed);
    single(sound_ids::kUiSingle, pb::NUMERIC_SOUND_TYPE_UI, audio_ids::kUiSingle);
    add(sound_ids::kWithoutFile, pb::NUMERIC_SOUND_TYPE_SPELL_ATTACK);
    auto* random = add(sound_ids::kRandom, pb::NUMERIC_SOUND_TYPE_EVENT);
    random->mutable_simple_sound_effect()->set_sound_id(audio_ids::kSingle);
    for (uint32_t id = audio_ids::kFirstRandom; id < audio_ids::kFirstRandom + 3; ++id)
        random->mutable_random_sound_effect()->add_random_sound_id(id);
    auto* ui = add(sound_ids::kUiList, pb::NUMERIC_SOUND_TYPE_UI);
    ui->mutable_random_sound_effect()->add_random_sound_id(audio_ids::kUiFirst);
    ui->mutable_random_sound_effect()->add_random_sound_id(audio_ids::kUiSecond);
    for (uint32_t id = sound_ids::kFirstEvent; id < sound_ids::kFirstEvent + sound_ids::kEventCount; ++id)
        single(id, pb::NUMERIC_SOUND_TYPE_EVENT, audio_ids::kEvent);
    return file;
}

class ProtocolSoundTest : public SoundEngineTest
{
protected:
    void SetUp() override
    {
        g_configs.init();
        SoundEngineTest::SetUp();
        setSoundWorld(&m_world);
        static const std::string s_tone = monoFile(LoopbackDevice::kRate / 2);
        for (uint32_t id = audio_ids::kAttack; id <= audio_ids::kEvent; ++id)
            testsupport::writeFileMakingParents(m_dir / playedPath(id).substr(1), s_tone);
        testsupport::writeFileMakingParents(m_dir / "assets/sounds.dat", protocolSoundsFile().SerializeAsString());
        ASSERT_TRUE(g_sounds.loadFromProtobuf("/assets/", "sounds.dat"));
    }

    void TearDown() override
    {
        if (g_sounds.isDebugMode())
            g_sounds.toggleDebugMode();
        setSoundWorld(nullptr);
        SoundEngineTest::TearDown();
        g_configs.terminate();
    }

    static void setting(const std::string& key, const std::string& value)
    {
        g_configs.getSettings()->setValue(key, value);
        g_sounds.refreshProtocolSoundSettings();
    }

    void later(int64_t millis)
    {
        m_time.advanceMillis(millis);
        g_clock.update();
    }

    // The source the announcement started, or null.
    static SoundSourcePtr announce(uint8_t kind, uint16_t soundId, const SoundPosition& position,
                                   bool secondary = false)
    {
        const size_t before = g_sounds.getSources().size();
        if (secondary)
            g_sounds.playProtocolSoundSecondary(0, kind, soundId, position);
        else
            g_sounds.playProtocolSoundMain(kind, soundId, position);
        const auto& sources = g_sounds.getSources();
        EXPECT_LE(sources.size(), before + 1);
        return sources.size() > before ? sources.back() : nullptr;
    }

    // The position of the source's OpenAL source.
    static std::vector<float> openAlPosition(const SoundSource& source)
    {
        std::vector<float> position(3, -100.0f);
        alGetSource3f(source.getSourceId(), AL_POSITION, &position[0], &position[1], &position[2]);
        return position;
    }

    // The root mean square of the left and the right channel of the frames
    // rendered now.
    static std::pair<float, float> renderStereo(int frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        alcRenderSamplesSOFT(s_device, out.data(), frames);
        double left = 0;
        double right = 0;
        for (size_t i = 0; i < size_t(frames); ++i) {
            left += double(out[i * 2]) * double(out[i * 2]);
            right += double(out[i * 2 + 1]) * double(out[i * 2 + 1]);
        }
        return {float(std::sqrt(left / frames)), float(std::sqrt(right / frames))};
    }

    ListenerWorld m_world;
};

} // namespace soundtest
