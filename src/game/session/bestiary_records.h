#pragma once

// The records of the bestiary (race classes, the races of a class, the page
// of one race and the charm window) and of the boss catalogue (its entries
// and its slot window). Each is a plain value named by the keys of its script
// form (see game_value_casts.h), misspellings included, because the scripts
// read them by these names. Race ids keep the width the server sends them
// in: a class position is 16 bits, so that a list of more than 255 classes
// keeps counting, and the finished races of the charm window hold whole
// 32-bit ids.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One race class of the bestiary.
struct EncyclopediaBestiaryRace
{
    // The class's position in the server's list, counted from 0.
    uint16_t race = 0;
    std::string bestClass;
    uint16_t count = 0;
    uint16_t unlockedCount = 0;

    bool operator==(const EncyclopediaBestiaryRace&) const = default;
};

// One race in the list of a class or of a search.
struct BestiaryOverviewMonsters
{
    uint16_t id = 0;
    uint8_t currentLevel = 0;
    uint8_t occurrence = 0;
    uint16_t creatureSpiritMasteryBonus = 0;

    bool operator==(const BestiaryOverviewMonsters&) const = default;
};

// One loot entry of a race; specialEvent stays a number.
struct LootItem
{
    uint16_t itemId = 0;
    uint8_t diffculty = 0;
    uint8_t specialEvent = 0;
    std::string name;
    uint8_t amount = 0;

    bool operator==(const LootItem&) const = default;
};

// The page of one race. Its unlock stage decides what the scripts are shown:
// the statistics from stage 2, the elements and the location from stage 3.
struct BestiaryMonsterData
{
    static constexpr uint8_t kStatisticsLevel = 2;
    static constexpr uint8_t kElementsLevel = 3;

    uint16_t id = 0;
    // The key "class".
    std::string className;
    uint8_t currentLevel = 0;
    uint16_t SpiritMasteryBonus = 0;
    uint16_t SpiritMasteryPoints = 0;
    uint32_t killCounter = 0;
    uint16_t thirdDifficulty = 0;
    uint16_t secondUnlock = 0;
    uint16_t lastProgressKillCount = 0;
    uint8_t difficulty = 0;
    uint8_t ocorrence = 0;
    std::vector<LootItem> loot;
    uint16_t charmValue = 0;
    uint8_t attackMode = 0;
    uint32_t maxHealth = 0;
    uint32_t experience = 0;
    uint16_t speed = 0;
    uint16_t armor = 0;
    double mitigation = 0;
    // Element id to its value; the scripts index it by element id plus 1.
    std::map<uint8_t, uint16_t> combat;
    std::string location;

    bool operator==(const BestiaryMonsterData&) const = default;
};

// One charm rune; unlocked and asignedStatus are booleans for the scripts.
struct CharmData
{
    uint8_t id = 0;
    std::string name;
    std::string description;
    uint16_t unlockPrice = 0;
    bool unlocked = false;
    bool asignedStatus = false;
    uint16_t raceId = 0;
    uint32_t removeRuneCost = 0;
    uint8_t availableCharmSlots = 0;
    uint8_t tier = 0;

    bool operator==(const CharmData&) const = default;
};

// The charm window.
struct BestiaryCharmsData
{
    uint64_t resetAllCharmsCost = 0;
    uint8_t availableCharmSlots = 0;
    uint32_t points = 0;
    std::vector<CharmData> charms;
    // The races whose bestiary is complete, as the server numbers them.
    std::vector<uint32_t> finishedMonsters;

    bool operator==(const BestiaryCharmsData&) const = default;
};

// One boss of the boss catalogue; isTrackerActived stays the number 0 or 1.
struct WarlordexData
{
    uint32_t raceId = 0;
    uint8_t category = 0;
    uint32_t kills = 0;
    uint8_t isTrackerActived = 0;

    bool operator==(const WarlordexData&) const = default;
};

// The contents of one boss slot, all numbers.
struct WarlordexSlot
{
    uint8_t bossRace = 0;
    uint32_t killCount = 0;
    uint16_t lootBonus = 0;
    uint8_t killBonus = 0;
    uint8_t bossRaceRepeat = 0;
    uint32_t removePrice = 0;
    uint8_t inactive = 0;

    bool operator==(const WarlordexSlot&) const = default;
};

// A boss that may be put into a slot.
struct BossUnlocked
{
    uint32_t bossId = 0;
    uint8_t bossRace = 0;

    bool operator==(const BossUnlocked&) const = default;
};

// The boss slot window: two slots the player fills and today's boosted boss,
// each with contents only when it is unlocked and holds a boss.
struct WarlordexSlotsData
{
    uint32_t playerPoints = 0;
    uint32_t totalPointsNextBonus = 0;
    uint16_t currentBonus = 0;
    uint16_t nextBonus = 0;
    bool isSlotOneUnlocked = false;
    uint32_t bossIdSlotOne = 0;
    std::optional<WarlordexSlot> slotOneData;
    bool isSlotTwoUnlocked = false;
    uint32_t bossIdSlotTwo = 0;
    std::optional<WarlordexSlot> slotTwoData;
    bool isTodaySlotUnlocked = false;
    uint32_t boostedBossId = 0;
    std::optional<WarlordexSlot> todaySlotData;
    bool bossesUnlocked = false;
    std::vector<BossUnlocked> bossesUnlockedData;

    bool operator==(const WarlordexSlotsData&) const = default;
};
