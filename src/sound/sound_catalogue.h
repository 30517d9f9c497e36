#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// The category of a sound effect, numbered as the sounds files number it. A
// number outside the named ones that a file carries is kept as it is.
enum ClientSoundType : uint32_t {
    NUMERIC_SOUND_TYPE_UNKNOWN = 0,
    NUMERIC_SOUND_TYPE_SPELL_ATTACK = 1,
    NUMERIC_SOUND_TYPE_SPELL_HEALING = 2,
    NUMERIC_SOUND_TYPE_SPELL_SUPPORT = 3,
    NUMERIC_SOUND_TYPE_WEAPON_ATTACK = 4,
    NUMERIC_SOUND_TYPE_CREATURE_NOISE = 5,
    NUMERIC_SOUND_TYPE_CREATURE_DEATH = 6,
    NUMERIC_SOUND_TYPE_CREATURE_ATTACK = 7,
    NUMERIC_SOUND_TYPE_AMBIENCE_STREAM = 8,
    NUMERIC_SOUND_TYPE_FOOD_AND_DRINK = 9,
    NUMERIC_SOUND_TYPE_ITEM_MOVEMENT = 10,
    NUMERIC_SOUND_TYPE_EVENT = 11,
    NUMERIC_SOUND_TYPE_UI = 12,
    NUMERIC_SOUND_TYPE_WHISPER_WITHOUT_OPEN_CHAT = 13,
    NUMERIC_SOUND_TYPE_CHAT_MESSAGE = 14,
    NUMERIC_SOUND_TYPE_PARTY = 15,
    NUMERIC_SOUND_TYPE_VIP_LIST = 16,
    NUMERIC_SOUND_TYPE_RAID_ANNOUNCEMENT = 17,
    NUMERIC_SOUND_TYPE_SERVER_MESSAGE = 18,
    NUMERIC_SOUND_TYPE_SPELL_GENERIC = 19,
};

// A range the file gives for a sound's pitch or volume; (0, 0) when it gives none.
struct ClientSoundRange
{
    float min = 0.0f;
    float max = 0.0f;
};

// A sound the server announces by id, and the audio files it may play.
struct ClientSoundEffect
{
    uint32_t clientId = 0;
    ClientSoundType type = NUMERIC_SOUND_TYPE_UNKNOWN;
    ClientSoundRange randomPitch;
    ClientSoundRange randomVolume;
    // 0 when the effect has no single sound.
    uint32_t soundId = 0;
    // Audio file ids in file order; empty when the effect has no random choice.
    std::vector<uint32_t> randomSoundId;
};

struct ClientDelayedSoundEffect
{
    uint32_t numericSoundEffectId = 0;
    uint32_t delaySeconds = 0;
};

// The looping sound of a place, with the effects it plays after delays.
struct ClientLocationAmbient
{
    uint32_t id = 0;
    uint32_t loopingSoundId = 0;
    std::vector<ClientDelayedSoundEffect> delayedEffects;
};

// A looping sound and the number of counted items from which it plays.
struct ClientItemAmbientEffect
{
    uint32_t loopingSoundId = 0;
    uint32_t count = 0;
};

// The looping ambience that items of the counted types make near the player.
struct ClientItemAmbient
{
    // The reach, in tiles, of an item whose file gives no reach.
    static constexpr uint32_t kDefaultMaxSoundDistance = 8;

    uint32_t id = 0;
    std::vector<uint32_t> countedTypes;
    uint32_t maxSoundDistance = kDefaultMaxSoundDistance;
    std::vector<ClientItemAmbientEffect> soundEffects;

    // The reach of its items: the default where none is set.
    uint32_t reach() const { return maxSoundDistance == 0 ? kDefaultMaxSoundDistance : maxSoundDistance; }
};

struct ClientMusic
{
    uint32_t id = 0;
    uint32_t soundId = 0;
    uint32_t musicType = 0;
};
