#pragma once

#include <cstdint>

// The player's options for the sounds the server announces, copied from the
// settings so that each announcement is judged without a settings lookup.
// Volumes are percentages; a switch that is off mutes its group.
struct ProtocolSoundSettings
{
    static constexpr int32_t kDefaultVolume = 100;

    int32_t ownBattleVolume = kDefaultVolume;
    int32_t otherPlayersVolume = kDefaultVolume;
    int32_t creatureVolume = kDefaultVolume;
    int32_t itemsVolume = kDefaultVolume;
    int32_t eventVolume = kDefaultVolume;
    int32_t interfaceVolume = kDefaultVolume;
    int32_t ambienceVolume = kDefaultVolume;

    bool ownAttack = true;
    bool ownHealing = true;
    bool ownSupport = true;
    bool ownWeapons = true;
    bool otherPlayersAttack = true;
    bool otherPlayersHealing = true;
    bool otherPlayersSupport = true;
    bool otherPlayersWeapons = true;
    bool creatureNoises = true;
    bool creatureDeaths = true;
    bool creatureAttacksAndSpells = true;
    bool foodAndBeverages = true;
    bool moveItem = true;
    bool interfaceInteractions = true;
    bool vipLoginLogout = true;
    bool notificationInterfaceInteractions = true;
    bool notificationConsoleMessages = true;
    bool notificationParty = true;
    bool notificationLocalChat = true;
    bool notificationPrivateMessages = true;
    bool notificationRaidAnnouncements = true;
    bool notificationSystemAnnouncements = true;

    bool operator==(const ProtocolSoundSettings&) const = default;
};
