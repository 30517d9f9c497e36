#pragma once

// The records that the game protocol fills for the scripts. Each is a plain
// value; its members are named by the keys of its script form (see
// game_value_casts.h), spelled as the scripts read them.

#include <cstdint>
#include <string>
#include <vector>

#include "game/assets/thing_type_manager.h"
#include "game/world/outfit.h"

// One button of the NPC chat window.
struct NpcButton
{
    uint16_t id = 0;
    std::string text;

    bool operator==(const NpcButton&) const = default;
};

// The NPC chat window: the creature ids of the NPCs and the buttons, in the
// server's order.
struct NpcChatWindowData
{
    std::vector<uint32_t> npcIds;
    std::vector<NpcButton> buttons;

    bool operator==(const NpcChatWindowData&) const = default;
};

// The unjustified-kill counters, in the server's order.
struct UnjustifiedPoints
{
    uint8_t killsDay = 0;
    uint8_t killsDayRemaining = 0;
    uint8_t killsWeek = 0;
    uint8_t killsWeekRemaining = 0;
    uint8_t killsMonth = 0;
    uint8_t killsMonthRemaining = 0;
    uint8_t skullTime = 0;

    bool operator==(const UnjustifiedPoints&) const = default;
};

// One member of the party analyser, with the party's running totals.
struct PartyMemberData
{
    uint32_t memberID = 0;
    uint8_t highlight = 0;
    uint64_t loot = 0;
    uint64_t supply = 0;
    uint64_t damage = 0;
    uint64_t healing = 0;

    bool operator==(const PartyMemberData&) const = default;
};

// The name of one member of the party analyser.
struct PartyMemberName
{
    uint32_t memberID = 0;
    std::string memberName;

    bool operator==(const PartyMemberName&) const = default;
};

// One revealed gem of the skill wheel; the values pass through as the server
// sends them.
struct GemData
{
    uint16_t gemID = 0;
    uint8_t locked = 0;
    uint8_t gemDomain = 0;
    uint8_t gemType = 0;
    uint8_t lesserBonus = 0;
    uint8_t regularBonus = 0;
    uint8_t supremeBonus = 0;

    bool operator==(const GemData&) const = default;
};

// How long until a boss of the boss catalogue can be fought again.
struct BossCooldownData
{
    uint32_t bossRaceId = 0;
    uint64_t cooldownTime = 0;

    bool operator==(const BossCooldownData&) const = default;
};

// One hunting-task entry of the task board, built from a race.
struct TaskBoardVaelsignEntryData
{
    std::string name;
    uint16_t raceId = 0;
    uint16_t vaelsignPoints = 0;
    uint8_t category = 0;
    bool done = false;
    Outfit outfit;
};

// One monster the prey window offers. It has no table form: the prey events
// pass the name and the outfit as separate arguments.
struct PreyMonster
{
    std::string name;
    Outfit outfit;
};

// The outfit a race of the static data is drawn with: its look over reset
// clothes, so that it carries the default shader as a creature's does.
Outfit outfitOfRace(const RaceOutfit& look);
