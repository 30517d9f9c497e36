// Which of the player's sound settings govern a protocol sound: the volume
// that scales it and the switch that may mute it, by the sound's category
// and, for the battle categories, by who caused it.

#include "sound/sound_manager.h"

namespace {

// Who caused a sound, as the server tells it.
namespace source_kind {
// The two lookups treat this value differently: battleVolume scales such a sound like the player's
// own, while battleSwitch has no case for it and lets it through whatever the player's own battle
// switches say.
constexpr uint8_t kNone = 0;
constexpr uint8_t kOwn = 1;
constexpr uint8_t kOtherPlayer = 2;
constexpr uint8_t kCreature = 3;
} // namespace source_kind

using S = ProtocolSoundSettings;

// The battle categories' volume, by who caused the sound.
int battleVolume(const S& settings, uint8_t kind)
{
    switch (kind) {
        case source_kind::kNone:
        case source_kind::kOwn:
            return settings.ownBattleVolume;
        case source_kind::kOtherPlayer:
            return settings.otherPlayersVolume;
        case source_kind::kCreature:
            return settings.creatureVolume;
        // A kind outside 0 to 3, such as 4, still gets a usable volume here, and battleSwitch
        // likewise leaves it on, so an unknown cause does not silence a sound.
        default:
            return S::kDefaultVolume;
    }
}

// Picks the switch for a battle sound the player caused. A creature attack counts as a weapon
// attack here. Creature noises and deaths have no switch of the player's own, so they reach the
// default and stay on.
bool ownBattleSwitch(const S& settings, ClientSoundType type)
{
    switch (type) {
        case NUMERIC_SOUND_TYPE_SPELL_ATTACK:
            return settings.ownAttack;
        case NUMERIC_SOUND_TYPE_SPELL_HEALING:
            return settings.ownHealing;
        case NUMERIC_SOUND_TYPE_SPELL_SUPPORT:
            return settings.ownSupport;
        case NUMERIC_SOUND_TYPE_WEAPON_ATTACK:
        case NUMERIC_SOUND_TYPE_CREATURE_ATTACK:
            return settings.ownWeapons;
        default:
            return true;
    }
}

// The noises and deaths of creatures and of other players share a switch.
bool creatureNoiseSwitch(const S& settings, ClientSoundType type)
{
    // Anything that is not a noise is taken for a death, so callers must pass only these two
    // types. Both do: otherPlayersSwitch has handled the other five battle types before it calls,
    // and creatureSwitch tests for the two first.
    return type == NUMERIC_SOUND_TYPE_CREATURE_NOISE ? settings.creatureNoises : settings.creatureDeaths;
}

bool otherPlayersSwitch(const S& settings, ClientSoundType type)
{
    switch (type) {
        case NUMERIC_SOUND_TYPE_SPELL_ATTACK:
            return settings.otherPlayersAttack;
        case NUMERIC_SOUND_TYPE_SPELL_HEALING:
            return settings.otherPlayersHealing;
        case NUMERIC_SOUND_TYPE_SPELL_SUPPORT:
            return settings.otherPlayersSupport;
        case NUMERIC_SOUND_TYPE_WEAPON_ATTACK:
        case NUMERIC_SOUND_TYPE_CREATURE_ATTACK:
            return settings.otherPlayersWeapons;
        default:
            // Of the types battleSwitch is called with, only creature noise and creature death get
            // this far. A death with kind 2 is therefore muted by creatureDeaths, though its
            // volume is still otherPlayersVolume.
            return creatureNoiseSwitch(settings, type);
    }
}

bool creatureSwitch(const S& settings, ClientSoundType type)
{
    if (type == NUMERIC_SOUND_TYPE_CREATURE_NOISE || type == NUMERIC_SOUND_TYPE_CREATURE_DEATH)
        return creatureNoiseSwitch(settings, type);
    // The remaining five battle types share one switch when a creature caused them, unlike the
    // separate attack, healing, support and weapon switches for players.
    return settings.creatureAttacksAndSpells;
}

// The battle categories, 1 to 7, by who caused the sound.
bool battleSwitch(const S& settings, uint8_t kind, ClientSoundType type)
{
    switch (kind) {
        case source_kind::kOwn:
            return ownBattleSwitch(settings, type);
        case source_kind::kOtherPlayer:
            return otherPlayersSwitch(settings, type);
        case source_kind::kCreature:
            return creatureSwitch(settings, type);
        default:
            return true;
    }
}

// The console messages' switch and the category's own must both be on.
bool notificationSwitch(const S& settings, bool own)
{
    // With the console switch off the result is false even if the category's own switch is on.
    return settings.notificationConsoleMessages && own;
}

} // namespace

// The source kind matters only for types that reach the default; the listed categories have one
// volume whoever caused the sound.
int SoundManager::getProtocolVolumeSetting(uint8_t sourceKind, ClientSoundType type) const
{
    const S& settings = m_protocolSoundSettings;
    switch (type) {
        case NUMERIC_SOUND_TYPE_AMBIENCE_STREAM:
            return settings.ambienceVolume;
        case NUMERIC_SOUND_TYPE_FOOD_AND_DRINK:
        case NUMERIC_SOUND_TYPE_ITEM_MOVEMENT:
            return settings.itemsVolume;
        case NUMERIC_SOUND_TYPE_EVENT:
            return settings.eventVolume;
        case NUMERIC_SOUND_TYPE_UI:
        case NUMERIC_SOUND_TYPE_WHISPER_WITHOUT_OPEN_CHAT:
        case NUMERIC_SOUND_TYPE_CHAT_MESSAGE:
        case NUMERIC_SOUND_TYPE_PARTY:
        case NUMERIC_SOUND_TYPE_VIP_LIST:
        case NUMERIC_SOUND_TYPE_RAID_ANNOUNCEMENT:
        case NUMERIC_SOUND_TYPE_SERVER_MESSAGE:
            return settings.interfaceVolume;
        // The seven battle types land here, and so does any type not listed above: a new category
        // that needs its own volume must get a case, or it is scaled by its cause.
        default:
            return battleVolume(settings, sourceKind);
    }
}

// Tells only whether the switches let the sound through; the volume is looked up separately, so a
// category added to one switch statement needs checking in the other.
bool SoundManager::isProtocolSubChannelEnabled(uint8_t sourceKind, ClientSoundType type) const
{
    const S& settings = m_protocolSoundSettings;
    switch (type) {
        case NUMERIC_SOUND_TYPE_SPELL_ATTACK:
        case NUMERIC_SOUND_TYPE_SPELL_HEALING:
        case NUMERIC_SOUND_TYPE_SPELL_SUPPORT:
        case NUMERIC_SOUND_TYPE_WEAPON_ATTACK:
        case NUMERIC_SOUND_TYPE_CREATURE_NOISE:
        case NUMERIC_SOUND_TYPE_CREATURE_DEATH:
        case NUMERIC_SOUND_TYPE_CREATURE_ATTACK:
            return battleSwitch(settings, sourceKind, type);
        case NUMERIC_SOUND_TYPE_FOOD_AND_DRINK:
            return settings.foodAndBeverages;
        case NUMERIC_SOUND_TYPE_ITEM_MOVEMENT:
            return settings.moveItem;
        case NUMERIC_SOUND_TYPE_UI:
            return settings.interfaceInteractions;
        case NUMERIC_SOUND_TYPE_WHISPER_WITHOUT_OPEN_CHAT:
            return notificationSwitch(settings, settings.notificationPrivateMessages);
        case NUMERIC_SOUND_TYPE_CHAT_MESSAGE:
            return notificationSwitch(settings, settings.notificationLocalChat);
        case NUMERIC_SOUND_TYPE_PARTY:
            return notificationSwitch(settings, settings.notificationParty);
        // Unlike the notifications around it, this one does not depend on the console messages'
        // switch.
        case NUMERIC_SOUND_TYPE_VIP_LIST:
            return settings.vipLoginLogout;
        case NUMERIC_SOUND_TYPE_RAID_ANNOUNCEMENT:
            return notificationSwitch(settings, settings.notificationRaidAnnouncements);
        case NUMERIC_SOUND_TYPE_SERVER_MESSAGE:
            return notificationSwitch(settings, settings.notificationSystemAnnouncements);
        // Ambience streams and events end here: they have a volume setting but no switch of their
        // own in this function.
        default:
            return true;
    }
}
