// Which of the player's settings govern a sound the server announces: the
// volume that scales it and the switches that may mute it, for every
// category and every kind of source, read from the settings document.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/settings/config_manager.h"
#include "sound/sound_manager.h"

namespace {

// Battle sounds of kinds 1, 2 and 3 have volumes of their own in the rows below. Kind 0 reads the
// volume of kind 1, while 4 and 200 fall outside the known kinds.
const std::vector<uint8_t> kAnyKind = {0, 1, 2, 3, 4, 200};
// Kind 0 belongs here although it shares a volume with kind 1: the switches of kind 1 do not mute
// it.
const std::vector<uint8_t> kNeitherPlayerNorCreature = {0, 4, 200};
const std::vector<uint32_t> kBattleTypes = {1, 2, 3, 4, 5, 6, 7};
// Types 8 to 18 are left out because their volume is the same for every kind tried. For the types
// listed here the source kind alone decides.
const std::vector<uint32_t> kTypesWithoutVolume = {0, 1, 2, 3, 4, 5, 6, 7, 19, 20, 1000};

// The order matters: the volume test gives each key a number by its place, so an inserted or moved
// key shifts the numbers its rows expect. "soundItems" is fourth and gets 14.
const char* const kVolumeKeys[] = {"battleSoundOwnBattle", "battleSoundOtherPlayers", "battleSoundCreature",
                                   "soundItems",           "soundEventVolume",        "soundUI",
                                   "soundAmbience"};

// Every key named in a row of the switch test has to be listed here too, or it would never be
// turned off and its row would not be proven. The spelling is uneven between groups
// ("BattleSubChannels", "BattleSoundSubChannels"), so copy a key exactly.
const char* const kSwitchKeys[] = {
    "battleSoundOwnBattleSubChannelsAttack",
    "battleSoundOwnBattleSoundSubChannelsHealing",
    "battleSoundOwnBattleSoundSubChannelsSupport",
    "battleSoundOwnBattleSoundSubChannelsWeapons",
    "battleSoundOtherPlayersSubChannelsAttack",
    "battleSoundOtherPlayersSubChannelsHealing",
    "battleSoundOtherPlayersSubChannelsSupport",
    "battleSoundOtherPlayersSubChannelsWeapons",
    "battleSoundCreatureSubChannelsNoises",
    "battleSoundCreatureSubChannelsNoisesDeath",
    "battleSoundCreatureSubChannelsAttacksAndSpells",
    "soundFoodAndBeverages",
    "soundMoveItem",
    "soundUIsubChannelsInteractions",
    "soundUIsubChannelsVipLoginLogout",
    "soundNotificationUIInteractions",
    "soundNotificationConsoleMessages",
    "soundNotificationsubChannelsParty",
    "soundNotificationsubChannelsLocalChat",
    "soundNotificationsubChannelsPrivateMessages",
    "soundNotificationsubChannelsRaidAnnouncements",
    "soundNotificationsubChannelsSystemAnnouncements",
};

// Shared by five message types, each of which also has a switch of its own; either one turned off
// is enough to mute the type.
constexpr const char* kConsole = "soundNotificationConsoleMessages";

class ProtocolSoundRulesTest : public ::testing::Test
{
protected:
    void SetUp() override { g_configs.init(); }
    void TearDown() override { g_configs.terminate(); }

    // Writes only to the settings document. Callers refresh m_sounds after their last write,
    // before they ask it anything.
    static void set(const std::string& key, const std::string& value) { g_configs.getSettings()->setValue(key, value); }

    // Every switch on but the one named, which is off.
    void onlyOff(const std::string& off)
    {
        // Every key is written on each call, so the switch turned off in the round before comes
        // back on. Since off is a std::string, the comparison is by content and not by pointer.
        for (const char* key : kSwitchKeys)
            set(key, key == off ? "false" : "true");
        m_sounds.refreshProtocolSoundSettings();
    }

    bool enabled(uint8_t kind, uint32_t type) const
    {
        return m_sounds.isProtocolSubChannelEnabled(kind, ClientSoundType(type));
    }

    // Built before SetUp opens the settings, as gtest constructs the fixture first, so a test has
    // to refresh it after writing its settings.
    SoundManager m_sounds;
};

// A row stands for every pairing of its kinds with its types, all expected to give the same
// volume.
struct VolumeRow
{
    std::vector<uint8_t> kinds;
    std::vector<uint32_t> types;
    int volume;
};

struct SwitchRow
{
    std::vector<uint8_t> kinds;
    std::vector<uint32_t> types;
    // Each of these alone mutes the row; none: nothing mutes it.
    std::vector<std::string> keys;
};

} // namespace

TEST_F(ProtocolSoundRulesTest, EachCategoryAndSourceKindReadsItsVolume)
{
    // Each volume key a value of its own: 11 to 17, in the order of kVolumeKeys.
    int value = 11;
    for (const char* key : kVolumeKeys)
        set(key, std::to_string(value++));
    m_sounds.refreshProtocolSoundSettings();
    // Type 9 from kind 3 gives 14, the item volume, and not the creature volume 13: the category
    // goes before the kind. Type 0 from kind 3 has no such category and gives 13.
    const VolumeRow rows[] = {
        {kAnyKind, {8}, 17},
        {kAnyKind, {9, 10}, 14},
        {kAnyKind, {11}, 15},
        {kAnyKind, {12, 13, 14, 15, 16, 17, 18}, 16},
        {{0, 1}, kTypesWithoutVolume, 11},
        {{2}, kTypesWithoutVolume, 12},
        {{3}, kTypesWithoutVolume, 13},
        // No volume governs: the full one.
        {{4, 200, 255}, kTypesWithoutVolume, 100},
    };
    for (const VolumeRow& row : rows) {
        for (const uint8_t kind : row.kinds) {
            for (const uint32_t type : row.types) {
                EXPECT_EQ(m_sounds.getProtocolVolumeSetting(kind, ClientSoundType(type)), row.volume)
                    << "kind " << int(kind) << " type " << type;
            }
        }
    }
}

// Every switch is turned off alone in turn: exactly the switches of a row
// mute it, and a row without switches stays on whatever is turned off.
TEST_F(ProtocolSoundRulesTest, EachCategoryAndSourceKindIsMutedByExactlyItsSwitches)
{
    const SwitchRow rows[] = {
        {kAnyKind, {0, 8, 11, 19, 20, 1000}, {}},
        {kAnyKind, {9}, {"soundFoodAndBeverages"}},
        {kAnyKind, {10}, {"soundMoveItem"}},
        {kAnyKind, {12}, {"soundUIsubChannelsInteractions"}},
        {kAnyKind, {13}, {"soundNotificationsubChannelsPrivateMessages", kConsole}},
        {kAnyKind, {14}, {"soundNotificationsubChannelsLocalChat", kConsole}},
        {kAnyKind, {15}, {"soundNotificationsubChannelsParty", kConsole}},
        {kAnyKind, {16}, {"soundUIsubChannelsVipLoginLogout"}},
        {kAnyKind, {17}, {"soundNotificationsubChannelsRaidAnnouncements", kConsole}},
        {kAnyKind, {18}, {"soundNotificationsubChannelsSystemAnnouncements", kConsole}},
        {{1}, {1}, {"battleSoundOwnBattleSubChannelsAttack"}},
        {{1}, {2}, {"battleSoundOwnBattleSoundSubChannelsHealing"}},
        {{1}, {3}, {"battleSoundOwnBattleSoundSubChannelsSupport"}},
        {{1}, {4, 7}, {"battleSoundOwnBattleSoundSubChannelsWeapons"}},
        {{1}, {5, 6}, {}},
        {{2}, {1}, {"battleSoundOtherPlayersSubChannelsAttack"}},
        {{2}, {2}, {"battleSoundOtherPlayersSubChannelsHealing"}},
        {{2}, {3}, {"battleSoundOtherPlayersSubChannelsSupport"}},
        {{2}, {4, 7}, {"battleSoundOtherPlayersSubChannelsWeapons"}},
        {{2, 3}, {5}, {"battleSoundCreatureSubChannelsNoises"}},
        {{2, 3}, {6}, {"battleSoundCreatureSubChannelsNoisesDeath"}},
        {{3}, {1, 2, 3, 4, 7}, {"battleSoundCreatureSubChannelsAttacksAndSpells"}},
        {kNeitherPlayerNorCreature, kBattleTypes, {}},
    };
    // "soundNotificationUIInteractions" is in no row, so its round expects nothing to be muted.
    // That holds because onlyOff has also written the console switch as on.
    for (const char* off : kSwitchKeys) {
        onlyOff(off);
        for (const SwitchRow& row : rows) {
            const bool muted = std::find(row.keys.begin(), row.keys.end(), off) != row.keys.end();
            for (const uint8_t kind : row.kinds) {
                for (const uint32_t type : row.types)
                    EXPECT_EQ(enabled(kind, type), !muted) << off << " off, kind " << int(kind) << " type " << type;
            }
        }
    }
}

// Depends on a console switch that nobody has written yet, which is why the first part sets a
// single key and does not use onlyOff: that would write them all.
TEST_F(ProtocolSoundRulesTest, ConsoleMessagesFollowTheInterfaceNotificationsUnlessSetThemselves)
{
    set("soundNotificationUIInteractions", "false");
    m_sounds.refreshProtocolSoundSettings();
    for (const uint32_t type : {13u, 14u, 15u, 17u, 18u})
        EXPECT_FALSE(enabled(1, type)) << type;
    // Type 16 is the one left out of the loops, between the message types 13 to 15 and 17 to 18.
    EXPECT_TRUE(enabled(1, 16)) << "the login sounds of the list have no console switch";

    set(kConsole, "true");
    m_sounds.refreshProtocolSoundSettings();
    for (const uint32_t type : {13u, 14u, 15u, 17u, 18u})
        EXPECT_TRUE(enabled(1, type)) << type;
}
