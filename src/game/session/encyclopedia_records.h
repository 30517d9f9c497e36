#pragma once

// The records of the character encyclopedia that the protocol fills for the
// scripts: the statistics pages, the item summary, the recent kills and
// deaths, the owned appearances and the inspection of a character or of one
// item. Each is a plain value whose members are named by the keys of its
// script form (see game_value_casts.h), spelled as the scripts read them.
// Values the client does not interpret pass through as the server sends them.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/session/record_declarations.h"

#include "game/world/outfit.h"

class Item;

// ---- small entries of the statistics pages ----------------------------------

// The chance to hit at one distance.
struct EncyclopediaWeaponAccuracy
{
    uint8_t range = 0;
    double chance = 0;

    bool operator==(const EncyclopediaWeaponAccuracy&) const = default;
};

// A bonus against one named kind of target.
struct EncyclopediaNamedValue
{
    std::string name;
    double value = 0;

    bool operator==(const EncyclopediaNamedValue&) const = default;
};

// A value for one element.
struct EncyclopediaElementValue
{
    uint8_t element = 0;
    double value = 0;

    bool operator==(const EncyclopediaElementValue&) const = default;
};

// A bonus of one skill or spell, in the server's two values.
struct EncyclopediaSkillBonus
{
    uint8_t skillId = 0;
    double valueA = 0;
    double valueB = 0;

    bool operator==(const EncyclopediaSkillBonus&) const = default;
};

// An active concoction or food and how long it still lasts.
struct EncyclopediaActiveEffect
{
    uint16_t id = 0;
    uint32_t duration = 0;

    bool operator==(const EncyclopediaActiveEffect&) const = default;
};

// An augment of one spell.
struct EncyclopediaAugment
{
    uint16_t spellId = 0;
    uint8_t type = 0;
    double value = 0;

    bool operator==(const EncyclopediaAugment&) const = default;
};

// ---- the statistics pages ---------------------------------------------------

struct EncyclopediaCharacterGeneralStats
{
    uint64_t xperiencee = 0;
    uint16_t level = 0;
    uint16_t levelPercent = 0;
    uint16_t baseExpGain = 0;
    uint16_t lowLevelExpBonus = 0;
    uint16_t XpBoostPercent = 0;
    uint16_t staminaExpBonus = 0;
    uint16_t XpBoostBonusRemainingTime = 0;
    uint8_t canBuyXpBoost = 0;
    uint32_t health = 0;
    uint32_t maxHealth = 0;
    uint32_t mana = 0;
    uint32_t maxMana = 0;
    uint8_t soul = 0;
    uint16_t staminaMinutes = 0;
    uint16_t regenerationCondition = 0;
    uint16_t offlineTrainingTime = 0;
    uint16_t speed = 0;
    uint16_t baseSpeed = 0;
    uint32_t capacity = 0;
    uint32_t baseCapacity = 0;
    uint32_t freeCapacity = 0;
    uint16_t magicLevel = 0;
    uint16_t baseMagicLevel = 0;
    uint16_t loyaltyMagicLevel = 0;
    uint16_t magicLevelPercent = 0;

    bool operator==(const EncyclopediaCharacterGeneralStats&) const = default;
};

struct EncyclopediaCharacterCombatStats
{
    uint8_t weaponElement = 0;
    uint16_t weaponMaxHitChance = 0;
    uint8_t weaponElementDamage = 0;
    uint8_t weaponElementType = 0;
    uint16_t defense = 0;
    uint16_t armor = 0;
    uint8_t haveBlessings = 0;

    bool operator==(const EncyclopediaCharacterCombatStats&) const = default;
};

struct EncyclopediaCharacterOffenceStats
{
    double critChanceTotal = 0;
    double critChanceFlat = 0;
    double critChanceEquipament = 0;
    double critChanceImbuement = 0;
    double critChanceWheel = 0;
    double critChanceConcoction = 0;
    double critDamageTotal = 0;
    double critDamageFlat = 0;
    double critDamageEquipament = 0;
    double critDamageImbuement = 0;
    double critDamageWheel = 0;
    double critDamageConcoction = 0;
    double lifeLeechTotal = 0;
    double lifeLeechEquipament = 0;
    double lifeLeechImbuement = 0;
    double lifeLeechWheel = 0;
    double lifeLeechEventBonus = 0;
    double manaLeechTotal = 0;
    double manaLeechEquipament = 0;
    double manaLeechImbuement = 0;
    double manaLeechWheel = 0;
    double manaLeechEventBonus = 0;
    double onslaught = 0;
    double onslaughtBase = 0;
    double onslaughtBonus = 0;
    double onslaughtEventBonus = 0;
    double cleavePercent = 0;
    std::vector<uint16_t> perfectShotDamage;
    uint16_t flatDamage = 0;
    uint16_t flatDamageBase = 0;
    uint16_t flatDamageWheel = 0;
    uint16_t weaponAttack = 0;
    uint16_t weaponFlatModifier = 0;
    uint16_t weaponDamage = 0;
    uint8_t weaponSkillType = 0;
    uint16_t weaponSkillLevel = 0;
    uint16_t weaponSkillModifier = 0;
    uint8_t weaponElement = 0;
    double weaponElementDamage = 0;
    uint8_t weaponElementType = 0;
    std::vector<EncyclopediaWeaponAccuracy> weaponAccuracy;
    double damagePowerfulFoes = 0;
    std::vector<EncyclopediaNamedValue> damageSpecificTargets;
    std::vector<EncyclopediaElementValue> damageElements;
    double offensiveRuneDamage = 0;
    double autoAttackDamage = 0;
    std::vector<EncyclopediaElementValue> critDamageElements;
    double critDamageOffensiveRunes = 0;
    double critDamageAutoAttack = 0;
    uint16_t lifeGainHit = 0;
    uint16_t manaGainHit = 0;
    uint16_t lifeGainKill = 0;
    uint16_t manaGainKill = 0;
    std::vector<EncyclopediaSkillBonus> extraDamageSkills;
    std::vector<EncyclopediaSkillBonus> extraDamageSpells;
    std::vector<EncyclopediaSkillBonus> extraHealingSpells;
    double damageHighHp = 0;
    double damageLowHp = 0;
    double armorPenetration = 0;
    std::vector<EncyclopediaElementValue> elementalPierce;

    bool operator==(const EncyclopediaCharacterOffenceStats&) const = default;
};

struct EncyclopediaCharacterDefenceStats
{
    double dodgeTotal = 0;
    double dodgeBase = 0;
    double dodgeBonus = 0;
    double dodgeWheel = 0;
    uint32_t magicShieldCapacity = 0;
    uint16_t magicShieldCapacityFlat = 0;
    double magicShieldCapacityPercent = 0;
    uint16_t reflectPhysical = 0;
    uint16_t armor = 0;
    uint16_t defense = 0;
    uint16_t defenseEquipment = 0;
    uint8_t defenseSkillType = 0;
    uint16_t shieldingSkill = 0;
    uint16_t defenseWheel = 0;
    double mitigation = 0;
    double mitigationBase = 0;
    double mitigationEquipment = 0;
    double mitigationShield = 0;
    double mitigationWheel = 0;
    double mitigationCombatTactics = 0;
    std::vector<EncyclopediaElementValue> resistances;

    bool operator==(const EncyclopediaCharacterDefenceStats&) const = default;
};

struct EncyclopediaCharacterMiscStats
{
    double momentumTotal = 0;
    double momentumBase = 0;
    double momentumBonus = 0;
    double momentumWheel = 0;
    double dodgeTotal = 0;
    double dodgeBase = 0;
    double dodgeBonus = 0;
    double dodgeWheel = 0;
    double damageReflectionTotal = 0;
    double damageReflectionBase = 0;
    double damageReflectionBonus = 0;
    uint8_t haveBlesses = 0;
    uint8_t totalBlesses = 0;
    std::vector<EncyclopediaActiveEffect> concoctions;
    std::vector<EncyclopediaActiveEffect> activeFoods;
    std::vector<EncyclopediaAugment> weaponProficiencyAugments;
    std::vector<EncyclopediaAugment> wheelAugments;
    std::vector<EncyclopediaAugment> equippedAugments;

    bool operator==(const EncyclopediaCharacterMiscStats&) const = default;
};

// ---- lists and appearances --------------------------------------------------

// One item kind and how many the character has of it in one place.
struct ItemSummary
{
    uint16_t itemId = 0;
    uint8_t tier = 0;
    uint32_t amount = 0;

    bool operator==(const ItemSummary&) const = default;
};

// Where the character's items are, one list per place.
struct EncyclopediaCharacterItemSummary
{
    std::vector<ItemSummary> inventory;
    std::vector<ItemSummary> store;
    std::vector<ItemSummary> stash;
    std::vector<ItemSummary> depot;
    std::vector<ItemSummary> inbox;

    bool operator==(const EncyclopediaCharacterItemSummary&) const = default;
};

struct RecentPvPKillEntry
{
    uint32_t timestamp = 0;
    std::string description;
    uint8_t status = 0;

    bool operator==(const RecentPvPKillEntry&) const = default;
};

struct RecentDeathEntry
{
    uint32_t timestamp = 0;
    std::string cause;

    bool operator==(const RecentDeathEntry&) const = default;
};

// The colours the character currently wears, and those of its mount.
struct OutfitColorStruct
{
    uint8_t lookHead = 0;
    uint8_t lookBody = 0;
    uint8_t lookLegs = 0;
    uint8_t lookFeet = 0;
    uint8_t lookMountHead = 0;
    uint8_t lookMountBody = 0;
    uint8_t lookMountLegs = 0;
    uint8_t lookMountFeet = 0;

    bool operator==(const OutfitColorStruct&) const = default;
};

// One owned outfit; isCurrent is non-zero for the one in use.
struct CharacterInfoOutfits
{
    uint16_t lookType = 0;
    std::string name;
    uint8_t addons = 0;
    uint8_t type = 0;
    uint32_t isCurrent = 0;

    bool operator==(const CharacterInfoOutfits&) const = default;
};

struct CharacterInfoMounts
{
    uint16_t mountId = 0;
    std::string name;
    uint8_t type = 0;
    uint32_t isCurrent = 0;

    bool operator==(const CharacterInfoMounts&) const = default;
};

struct CharacterInfoFamiliar
{
    uint16_t lookType = 0;
    std::string name;
    uint8_t type = 0;
    uint32_t isCurrent = 0;

    bool operator==(const CharacterInfoFamiliar&) const = default;
};

// ---- inspection -------------------------------------------------------------

// A description line of an inspection: its label and its text. Each reaches
// the scripts as {key = label, value = text}.
using InspectionDescription = std::pair<std::string, std::string>;

// One equipped item of an inspected character. The record keeps the item
// alive and hands the same object to the scripts.
struct InspectionInventoryItem
{
    uint8_t slot = 0;
    std::string name;
    std::shared_ptr<Item> item;
    std::vector<uint16_t> imbuements;
    std::vector<InspectionDescription> descriptions;

    bool operator==(const InspectionInventoryItem&) const = default;
};

struct EncyclopediaCharacterInspection
{
    uint8_t inspectionType = 0;
    uint32_t creatureId = 0;
    std::vector<InspectionInventoryItem> inventoryItems;
    std::string playerName;
    Outfit outfit;
    std::vector<InspectionDescription> playerDescriptions;
};

// The inspection of a single item.
struct ItemInspectionData
{
    uint8_t inspectionType = 0;
    uint32_t creatureId = 0;
    std::string name;
    std::shared_ptr<Item> item;
    std::vector<uint16_t> imbuements;
    std::vector<InspectionDescription> descriptions;

    bool operator==(const ItemInspectionData&) const = default;
};
