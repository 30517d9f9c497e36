// g_sounds' catalogue and settings names: a catalogue the test writes into
// the work directory, loaded and looked up from a script.

#include <gtest/gtest.h>

#include <string>

#include "api/api_test_support.h"
#include "core/settings/config_manager.h"
#include "core/test_support.h"
#include "sound/protobuf/sounds.pb.h"
#include "sound/sound_manager.h"

namespace {

namespace sounds = corvanth::protobuf::sounds;

using testsupport::evalString;

// The settings store is started after the base fixture and ended before it, so it is up for the
// whole of each test body.
class SoundCatalogueBindingsTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        g_configs.init();
    }

    void TearDown() override
    {
        g_configs.terminate();
        ApiTest::TearDown();
    }
};

TEST_F(SoundCatalogueBindingsTest, ScriptsLoadTheCatalogueAndLookItUp)
{
    // The catalogue is built in memory and serialized: sound 31 with a file name, and effect 40,
    // which picks at random from two sound ids.
    sounds::Sounds file;
    auto* sound = file.add_sound();
    sound->set_id(31);
    sound->set_filename("ui/click.ogg");
    auto* effect = file.add_numeric_sound_effect();
    effect->set_id(40);
    effect->set_numeric_sound_type(sounds::NUMERIC_SOUND_TYPE_VIP_LIST);
    effect->mutable_random_sound_effect()->add_random_sound_id(31);
    // This id is above 2147483647, the signed 32-bit limit, so it shows that ids reach Lua
    // unsigned. No sound in the file has it, and the effect lists it all the same.
    effect->mutable_random_sound_effect()->add_random_sound_id(4000000000u);
    testsupport::writeFileMakingParents(m_workDir / "things" / "sounds.dat", file.SerializeAsString());
    // loadClientFiles is given the directory and finds the sound file through this index.
    testsupport::writeFile(m_workDir / "things" / "catalog-sound.json",
                           R"([{"type": "sounds", "file": "sounds.dat"}])");

    EXPECT_EQ(evalString("tostring(g_sounds.loadClientFiles('/things/'))"), "true");
    // The failed load leaves the earlier catalogue in place, as the lookups below still find sound
    // 31.
    EXPECT_EQ(evalString("tostring(g_sounds.loadClientFiles('/nowhere/'))"), "false");
    EXPECT_EQ(evalString("g_sounds.getAudioFileNameById(31)"), "ui/click.ogg");
    EXPECT_EQ(evalString("g_sounds.getAudioFileNameById(32)"), "");
    EXPECT_EQ(evalString("table.concat(g_sounds.getRandomSoundIds(40), ',')"), "31,4000000000");
    EXPECT_EQ(evalString("tostring(#g_sounds.getRandomSoundIds(41))"), "0");
    // 16 is the number of NUMERIC_SOUND_TYPE_VIP_LIST, set above; an unknown effect answers 0.
    EXPECT_EQ(evalString("tostring(g_sounds.getSoundEffectType(40))"), "16");
    EXPECT_EQ(evalString("tostring(g_sounds.getSoundEffectType(41))"), "0");
}

TEST_F(SoundCatalogueBindingsTest, ScriptsRefreshTheSettingsCopy)
{
    // Settings are stored as text, and the refresh turns them into the number and the flag of the
    // engine's copy.
    g_configs.getSettings()->setValue("soundUI", "35");
    g_configs.getSettings()->setValue("soundMoveItem", "false");
    run("g_sounds.refreshProtocolSoundSettings()");
    EXPECT_EQ(g_sounds.getProtocolSoundSettings().interfaceVolume, 35);
    EXPECT_FALSE(g_sounds.getProtocolSoundSettings().moveItem);
    g_configs.getSettings()->setValue("soundUI", "");
    g_configs.getSettings()->setValue("soundMoveItem", "");
    // The engine outlives this test, so the second refresh also takes the 35 out of its copy
    // again.
    run("g_sounds.refreshProtocolSoundSettings()");
    EXPECT_EQ(g_sounds.getProtocolSoundSettings().interfaceVolume, 100);
}

} // namespace
