// The protocol sounds' options read from the settings document.

#include <gtest/gtest.h>

#include <string>

#include "core/settings/config_manager.h"
#include "sound/sound_manager.h"

namespace {

class SoundSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { g_configs.init(); }
    void TearDown() override { g_configs.terminate(); }

    // Usable only between init and terminate of the configs, since it writes straight into the
    // settings document.
    static void set(const std::string& key, const std::string& value) { g_configs.getSettings()->setValue(key, value); }
};

// Blanks around the number are skipped and reading stops at the first character that is no digit,
// so "80abc" gives 80. Without a digit after at most one sign, the default is returned. A number
// too large for an int also gives the default and is not clamped: 2147483647 is read, 2147483648
// becomes 100.
TEST_F(SoundSettingsTest, IntegerTexts)
{
    const std::pair<const char*, int> cases[] = {
        {" 80 ", 80},
        {"\t80\n", 80},
        {"80abc", 80},
        {"-5", -5},
        {"+7", 7},
        {"abc", 100},
        {"", 100},
        {"123456789012", 100},
        {"-", 100},
        {"+-5", 100},
        {"  ", 100},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 100},
    };
    for (const auto& [text, expected] : cases) {
        set("soundItems", text);
        EXPECT_EQ(SoundManager::getIntSetting("soundItems", 100), expected) << '"' << text << '"';
    }
    EXPECT_EQ(SoundManager::getIntSetting("neverWritten", 100), 100);
}

// Texts are compared without case and surrounding blanks, not as numbers: "0" is false, but "01"
// is unknown and gives the default. With a default of true, this table proves which texts read as
// false; the check after it tells an unknown text from a true one.
TEST_F(SoundSettingsTest, SwitchTexts)
{
    const std::pair<const char*, bool> cases[] = {
        {"TRUE", true}, {" true", true}, {" 1 ", true}, {"1", true}, {"False", false},
        {"0", false},   {"01", true},    {"yes", true}, {"", true},  {"truee", true},
    };
    for (const auto& [text, expected] : cases) {
        set("soundMoveItem", text);
        EXPECT_EQ(SoundManager::getBooleanSetting("soundMoveItem", true), expected) << '"' << text << '"';
    }
    set("soundMoveItem", "yes");
    EXPECT_FALSE(SoundManager::getBooleanSetting("soundMoveItem", false)) << "an unknown text gives the default";
}

TEST_F(SoundSettingsTest, WithoutASettingsDocumentEveryValueIsTheDefault)
{
    g_configs.terminate();
    EXPECT_EQ(SoundManager::getSettingValue("soundItems"), "");
    EXPECT_EQ(SoundManager::getIntSetting("soundItems", 100), 100);
    EXPECT_TRUE(SoundManager::getBooleanSetting("soundMoveItem", true));
    // TearDown terminates the configs once more, so they are set up again to keep the calls
    // paired.
    g_configs.init();
}

TEST_F(SoundSettingsTest, RefreshCopiesEveryKeyIntoItsMember)
{
    SoundManager sounds;
    const ProtocolSoundSettings defaults;
    // Two defaults checked by value, because the comparisons below would also hold if both sides
    // were wrong in the same way.
    EXPECT_EQ(defaults.ownBattleVolume, 100);
    EXPECT_TRUE(defaults.notificationSystemAnnouncements);
    EXPECT_EQ(sounds.getProtocolSoundSettings(), defaults) << "the defaults hold until the first refresh";
    sounds.refreshProtocolSoundSettings();
    EXPECT_EQ(sounds.getProtocolSoundSettings(), defaults) << "no key set reads every default";

    set("battleSoundOwnBattle", "10");
    set("battleSoundOtherPlayers", "20");
    set("battleSoundCreature", "30");
    set("soundItems", "40");
    set("soundEventVolume", "50");
    set("soundUI", "60");
    set("soundAmbience", "70");
    set("battleSoundOwnBattleSoundSubChannelsWeapons", "false");
    set("battleSoundCreatureSubChannelsNoisesDeath", "0");
    set("soundUIsubChannelsVipLoginLogout", "FALSE");
    set("soundNotificationsubChannelsSystemAnnouncements", "false");
    // Each volume was given a different number, so a key copied into the wrong member shows up.
    // Switches whose keys were not written must stay at their default of true.
    sounds.refreshProtocolSoundSettings();

    const ProtocolSoundSettings& read = sounds.getProtocolSoundSettings();
    EXPECT_EQ(read.ownBattleVolume, 10);
    EXPECT_EQ(read.otherPlayersVolume, 20);
    EXPECT_EQ(read.creatureVolume, 30);
    EXPECT_EQ(read.itemsVolume, 40);
    EXPECT_EQ(read.eventVolume, 50);
    EXPECT_EQ(read.interfaceVolume, 60);
    EXPECT_EQ(read.ambienceVolume, 70);
    EXPECT_FALSE(read.ownWeapons);
    EXPECT_FALSE(read.creatureDeaths);
    EXPECT_FALSE(read.vipLoginLogout);
    EXPECT_FALSE(read.notificationSystemAnnouncements);
    EXPECT_TRUE(read.ownAttack);
    EXPECT_TRUE(read.notificationParty);
}

// The interactions switch serves as the default for the console switch. An empty or unknown
// console text therefore follows it: "false" with "yes" gives false. A recognised text wins over
// it: "false" with "true" gives true, "true" with "0" gives false.
TEST_F(SoundSettingsTest, ConsoleMessagesDefaultToTheInterfaceInteractions)
{
    struct Case
    {
        const char* interactions;
        const char* console;
        bool expected;
    };
    const Case cases[] = {
        {"false", "", false}, {"true", "", true},      {"false", "true", true},
        {"true", "0", false}, {"false", "yes", false},
    };
    SoundManager sounds;
    // Both keys are written in every round, so no case inherits a text from the one before.
    for (const Case& test : cases) {
        set("soundNotificationUIInteractions", test.interactions);
        set("soundNotificationConsoleMessages", test.console);
        sounds.refreshProtocolSoundSettings();
        EXPECT_EQ(sounds.getProtocolSoundSettings().notificationConsoleMessages, test.expected)
            << test.interactions << " / \"" << test.console << '"';
    }
}

} // namespace
