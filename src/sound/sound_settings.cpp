// The protocol sounds' options, read from the settings document.

#include <charconv>
#include <string_view>

#include "core/settings/config_manager.h"
#include "core/stdext/string.h"
#include "sound/sound_manager.h"

namespace {

// Fills m_protocolSoundSettings from the text values of the settings document. The tables pair a
// key with a pointer to the member it fills, and refreshProtocolSoundSettings walks them, calling
// the integer or the boolean getter for each entry. Both getters fetch their text through
// getSettingValue, trim it and return the caller's default when it cannot be read. The order
// matters at one point: the console messages switch takes its default from a member that the table
// before it has to fill first.
struct IntKey
{
    const char* key;
    int32_t ProtocolSoundSettings::*member;
};

struct SwitchKey
{
    const char* key;
    bool ProtocolSoundSettings::*member;
};

using S = ProtocolSoundSettings;

// In reading order.
constexpr IntKey kVolumeKeys[] = {
    {"battleSoundOwnBattle", &S::ownBattleVolume}, {"battleSoundOtherPlayers", &S::otherPlayersVolume},
    {"battleSoundCreature", &S::creatureVolume},   {"soundItems", &S::itemsVolume},
    {"soundEventVolume", &S::eventVolume},         {"soundUI", &S::interfaceVolume},
    {"soundAmbience", &S::ambienceVolume},
};

constexpr SwitchKey kSwitchesBeforeConsole[] = {
    {"battleSoundOwnBattleSubChannelsAttack", &S::ownAttack},
    {"battleSoundOwnBattleSoundSubChannelsHealing", &S::ownHealing},
    {"battleSoundOwnBattleSoundSubChannelsSupport", &S::ownSupport},
    {"battleSoundOwnBattleSoundSubChannelsWeapons", &S::ownWeapons},
    {"battleSoundOtherPlayersSubChannelsAttack", &S::otherPlayersAttack},
    {"battleSoundOtherPlayersSubChannelsHealing", &S::otherPlayersHealing},
    {"battleSoundOtherPlayersSubChannelsSupport", &S::otherPlayersSupport},
    {"battleSoundOtherPlayersSubChannelsWeapons", &S::otherPlayersWeapons},
    {"battleSoundCreatureSubChannelsNoises", &S::creatureNoises},
    {"battleSoundCreatureSubChannelsNoisesDeath", &S::creatureDeaths},
    {"battleSoundCreatureSubChannelsAttacksAndSpells", &S::creatureAttacksAndSpells},
    {"soundFoodAndBeverages", &S::foodAndBeverages},
    {"soundMoveItem", &S::moveItem},
    {"soundUIsubChannelsInteractions", &S::interfaceInteractions},
    {"soundUIsubChannelsVipLoginLogout", &S::vipLoginLogout},
    {"soundNotificationUIInteractions", &S::notificationInterfaceInteractions},
};

// Its default is the value just read for the interface interactions.
constexpr SwitchKey kConsoleMessages = {"soundNotificationConsoleMessages", &S::notificationConsoleMessages};

constexpr SwitchKey kSwitchesAfterConsole[] = {
    {"soundNotificationsubChannelsParty", &S::notificationParty},
    {"soundNotificationsubChannelsLocalChat", &S::notificationLocalChat},
    {"soundNotificationsubChannelsPrivateMessages", &S::notificationPrivateMessages},
    {"soundNotificationsubChannelsRaidAnnouncements", &S::notificationRaidAnnouncements},
    {"soundNotificationsubChannelsSystemAnnouncements", &S::notificationSystemAnnouncements},
};

} // namespace

// Without a settings document the result is an empty string, which both getters below answer with
// their default.
std::string SoundManager::getSettingValue(const std::string& key)
{
    const ConfigPtr settings = g_configs.getSettings();
    return settings ? settings->getValue(key) : std::string();
}

int SoundManager::getIntSetting(const std::string& key, int defaultValue)
{
    std::string value = getSettingValue(key);
    stdext::trim(value);
    // A leading plus is dropped from the view, not from the string, so "+5" reads as 5. "+-5"
    // keeps its plus, fails to parse and gives the default.
    std::string_view text = value;
    // from_chars takes a minus sign but not a plus sign.
    if (text.starts_with('+') && !text.substr(1).starts_with('-'))
        text.remove_prefix(1);
    int32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The error code alone decides: "75abc" gives 75, while empty text, "abc" or a number too
    // large for 32 bits gives the default.
    if (error != std::errc())
        return defaultValue;
    return number;
}

bool SoundManager::getBooleanSetting(const std::string& key, bool defaultValue)
{
    std::string text = getSettingValue(key);
    stdext::trim(text);
    // Lower-casing first lets "True" and "FALSE" match below; other words, such as "yes", end in
    // the default.
    stdext::tolower(text);
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    return defaultValue;
}

// Each call writes the members named in the tables anew, so a key that has gone from the document
// puts its member back to the default instead of leaving the earlier value.
void SoundManager::refreshProtocolSoundSettings()
{
    for (const IntKey& volume : kVolumeKeys)
        m_protocolSoundSettings.*volume.member = getIntSetting(volume.key, ProtocolSoundSettings::kDefaultVolume);
    for (const SwitchKey& toggle : kSwitchesBeforeConsole)
        m_protocolSoundSettings.*toggle.member = getBooleanSetting(toggle.key, true);
    // With the interface interactions read as false and no console key present, this becomes false
    // too, not true as for the other switches.
    m_protocolSoundSettings.*kConsoleMessages.member =
        getBooleanSetting(kConsoleMessages.key, m_protocolSoundSettings.notificationInterfaceInteractions);
    for (const SwitchKey& toggle : kSwitchesAfterConsole)
        m_protocolSoundSettings.*toggle.member = getBooleanSetting(toggle.key, true);
}
