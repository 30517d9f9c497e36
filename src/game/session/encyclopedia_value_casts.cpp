// The script forms of the character encyclopedia's records.

#include <tuple>
#include <vector>

#include "game/session/game_value_casts.h"
#include "game/session/record_table_keys.h"
#include "game/world/item.h"

using recordtable::Key;
using recordtable::pushKeyed;
using recordtable::setField;

namespace {

// Equals the number of setField calls made on a row in setDescriptions, "key" and "value"; change
// it together with them.
constexpr int kDescriptionKeyCount = 2;

// Description lines as {key, value} tables, in their order.
void setDescriptions(const char* key, const std::vector<InspectionDescription>& lines)
{
    // At most two tables of this function are on the stack together, the list and the row being
    // filled, however many lines there are: storing a row takes it off before the next one is
    // made.
    g_lua.checkStack(2, "a description list");
    // Made even when there are no lines, so the field then holds an empty table instead of nil and
    // a script can loop over it without a check. The lines go to the array part, hence the size in
    // the first argument.
    g_lua.createTable(int(lines.size()), 0);
    // Lua sequences start at 1, so the index is raised before it is used: with two lines the rows
    // land at 1 and 2.
    int index = 0;
    for (const auto& [label, text] : lines) {
        // An InspectionDescription is only an alias of a pair of strings, so a push_luavalue
        // overload for it would apply to any such pair. The row is therefore built by hand here,
        // with the field names written out.
        luavalue::newFieldTable(kDescriptionKeyCount);
        setField("key", label);
        setField("value", text);
        // The row is on top and the list just below it, hence -2. Storing pops the row and leaves
        // the list on top for the next round.
        g_lua.rawSeti(++index, -2);
    }
    // Takes the finished list off the stack and stores it in the table below it. The caller must
    // therefore have its own table on top when it calls this function, and finds it on top again
    // afterwards.
    g_lua.setField(key);
}

// A tuple, not an array, because the member pointers differ in type: range is a uint8_t and chance
// a double. The distance is a field of the row, so a script reads it there and not from the row's
// place in weaponAccuracy.
const auto kWeaponAccuracyKeys =
    std::tuple{Key{"range", &EncyclopediaWeaponAccuracy::range}, Key{"chance", &EncyclopediaWeaponAccuracy::chance}};
// Row form of damageSpecificTargets in the offence statistics. The target is known by its name
// alone; no id goes with it.
const auto kNamedValueKeys =
    std::tuple{Key{"name", &EncyclopediaNamedValue::name}, Key{"value", &EncyclopediaNamedValue::value}};
// Shared by damageElements, critDamageElements, elementalPierce and resistances, so renaming a key
// here changes the rows of four lists. To find one element a script has to compare the element
// field, since the list index does not tell it.
const auto kElementValueKeys =
    std::tuple{Key{"element", &EncyclopediaElementValue::element}, Key{"value", &EncyclopediaElementValue::value}};
// Spells use this row too: extraDamageSpells and extraHealingSpells carry their id under
// "skillId", just as extraDamageSkills does. Only the list a row came from tells a script which
// kind of id it holds.
const auto kSkillBonusKeys = std::tuple{
    Key{"skillId", &EncyclopediaSkillBonus::skillId},
    Key{"valueA", &EncyclopediaSkillBonus::valueA},
    Key{"valueB", &EncyclopediaSkillBonus::valueB},
};
// Concoctions and foods share this form, so the list tells them apart. The duration is the value
// held when the record is pushed; the script's copy does not count down by itself.
const auto kActiveEffectKeys =
    std::tuple{Key{"id", &EncyclopediaActiveEffect::id}, Key{"duration", &EncyclopediaActiveEffect::duration}};
// The three augment lists of the misc statistics use this row, which does not name its source. A
// script that merges the lists has to note the source itself.
const auto kAugmentKeys = std::tuple{
    Key{"spellId", &EncyclopediaAugment::spellId},
    Key{"type", &EncyclopediaAugment::type},
    Key{"value", &EncyclopediaAugment::value},
};

using General = EncyclopediaCharacterGeneralStats;
// The strings are what scripts look up, and Lua keys are case-sensitive: "xperiencee" and the
// capital X of "XpBoostPercent" must stay as they are, because a changed key gives the scripts nil
// without an error. A member added to the struct reaches them only once it has an entry here.
// canBuyXpBoost is a number, and 0 counts as true in Lua, so scripts have to compare it with 0.
const auto kGeneralStatsKeys = std::tuple{
    Key{"xperiencee", &General::xperiencee},
    Key{"level", &General::level},
    Key{"levelPercent", &General::levelPercent},
    Key{"baseExpGain", &General::baseExpGain},
    Key{"lowLevelExpBonus", &General::lowLevelExpBonus},
    Key{"XpBoostPercent", &General::XpBoostPercent},
    Key{"staminaExpBonus", &General::staminaExpBonus},
    Key{"XpBoostBonusRemainingTime", &General::XpBoostBonusRemainingTime},
    Key{"canBuyXpBoost", &General::canBuyXpBoost},
    Key{"health", &General::health},
    Key{"maxHealth", &General::maxHealth},
    Key{"mana", &General::mana},
    Key{"maxMana", &General::maxMana},
    Key{"soul", &General::soul},
    Key{"staminaMinutes", &General::staminaMinutes},
    Key{"regenerationCondition", &General::regenerationCondition},
    Key{"offlineTrainingTime", &General::offlineTrainingTime},
    Key{"speed", &General::speed},
    Key{"baseSpeed", &General::baseSpeed},
    Key{"capacity", &General::capacity},
    Key{"baseCapacity", &General::baseCapacity},
    Key{"freeCapacity", &General::freeCapacity},
    Key{"magicLevel", &General::magicLevel},
    Key{"baseMagicLevel", &General::baseMagicLevel},
    Key{"loyaltyMagicLevel", &General::loyaltyMagicLevel},
    Key{"magicLevelPercent", &General::magicLevelPercent},
};

using Combat = EncyclopediaCharacterCombatStats;
// Some keys recur in other records with another type or spelling. weaponElementDamage is a whole
// uint8_t here but a double in the offence statistics, and the blessings field is "haveBlessings"
// here but "haveBlesses" in the misc statistics. A script cannot read one record with the keys of
// the other.
const auto kCombatStatsKeys = std::tuple{
    Key{"weaponElement", &Combat::weaponElement},
    Key{"weaponMaxHitChance", &Combat::weaponMaxHitChance},
    Key{"weaponElementDamage", &Combat::weaponElementDamage},
    Key{"weaponElementType", &Combat::weaponElementType},
    Key{"defense", &Combat::defense},
    Key{"armor", &Combat::armor},
    Key{"haveBlessings", &Combat::haveBlessings},
};

using Offence = EncyclopediaCharacterOffenceStats;
// The equipment shares of the critical chance and damage come before the
// flat ones.
const auto kOffenceStatsKeys = std::tuple{
    Key{"critChanceTotal", &Offence::critChanceTotal},
    Key{"critChanceEquipament", &Offence::critChanceEquipament},
    Key{"critChanceFlat", &Offence::critChanceFlat},
    Key{"critChanceImbuement", &Offence::critChanceImbuement},
    Key{"critChanceWheel", &Offence::critChanceWheel},
    Key{"critChanceConcoction", &Offence::critChanceConcoction},
    Key{"critDamageTotal", &Offence::critDamageTotal},
    Key{"critDamageEquipament", &Offence::critDamageEquipament},
    Key{"critDamageFlat", &Offence::critDamageFlat},
    Key{"critDamageImbuement", &Offence::critDamageImbuement},
    Key{"critDamageWheel", &Offence::critDamageWheel},
    Key{"critDamageConcoction", &Offence::critDamageConcoction},
    Key{"lifeLeechTotal", &Offence::lifeLeechTotal},
    Key{"lifeLeechEquipament", &Offence::lifeLeechEquipament},
    Key{"lifeLeechImbuement", &Offence::lifeLeechImbuement},
    Key{"lifeLeechWheel", &Offence::lifeLeechWheel},
    Key{"lifeLeechEventBonus", &Offence::lifeLeechEventBonus},
    Key{"manaLeechTotal", &Offence::manaLeechTotal},
    Key{"manaLeechEquipament", &Offence::manaLeechEquipament},
    Key{"manaLeechImbuement", &Offence::manaLeechImbuement},
    Key{"manaLeechWheel", &Offence::manaLeechWheel},
    Key{"manaLeechEventBonus", &Offence::manaLeechEventBonus},
    Key{"onslaught", &Offence::onslaught},
    Key{"onslaughtBase", &Offence::onslaughtBase},
    Key{"onslaughtBonus", &Offence::onslaughtBonus},
    Key{"onslaughtEventBonus", &Offence::onslaughtEventBonus},
    Key{"cleavePercent", &Offence::cleavePercent},
    Key{"perfectShotDamage", &Offence::perfectShotDamage},
    Key{"flatDamage", &Offence::flatDamage},
    Key{"flatDamageBase", &Offence::flatDamageBase},
    Key{"flatDamageWheel", &Offence::flatDamageWheel},
    Key{"weaponAttack", &Offence::weaponAttack},
    Key{"weaponFlatModifier", &Offence::weaponFlatModifier},
    Key{"weaponDamage", &Offence::weaponDamage},
    Key{"weaponSkillType", &Offence::weaponSkillType},
    Key{"weaponSkillLevel", &Offence::weaponSkillLevel},
    Key{"weaponSkillModifier", &Offence::weaponSkillModifier},
    Key{"weaponElement", &Offence::weaponElement},
    Key{"weaponElementDamage", &Offence::weaponElementDamage},
    Key{"weaponElementType", &Offence::weaponElementType},
    Key{"weaponAccuracy", &Offence::weaponAccuracy},
    Key{"damagePowerfulFoes", &Offence::damagePowerfulFoes},
    Key{"damageSpecificTargets", &Offence::damageSpecificTargets},
    Key{"damageElements", &Offence::damageElements},
    Key{"offensiveRuneDamage", &Offence::offensiveRuneDamage},
    Key{"autoAttackDamage", &Offence::autoAttackDamage},
    Key{"critDamageElements", &Offence::critDamageElements},
    Key{"critDamageOffensiveRunes", &Offence::critDamageOffensiveRunes},
    Key{"critDamageAutoAttack", &Offence::critDamageAutoAttack},
    Key{"lifeGainHit", &Offence::lifeGainHit},
    Key{"manaGainHit", &Offence::manaGainHit},
    Key{"lifeGainKill", &Offence::lifeGainKill},
    Key{"manaGainKill", &Offence::manaGainKill},
    Key{"extraDamageSkills", &Offence::extraDamageSkills},
    Key{"extraDamageSpells", &Offence::extraDamageSpells},
    Key{"extraHealingSpells", &Offence::extraHealingSpells},
    Key{"damageHighHp", &Offence::damageHighHp},
    Key{"damageLowHp", &Offence::damageLowHp},
    Key{"armorPenetration", &Offence::armorPenetration},
    Key{"elementalPierce", &Offence::elementalPierce},
};

using Defence = EncyclopediaCharacterDefenceStats;
// armor and defense also appear in the combat statistics, and the four dodge values in the misc
// statistics. They are separate members, filled separately, and nothing here makes the copies
// agree.
const auto kDefenceStatsKeys = std::tuple{
    Key{"dodgeTotal", &Defence::dodgeTotal},
    Key{"dodgeBase", &Defence::dodgeBase},
    Key{"dodgeBonus", &Defence::dodgeBonus},
    Key{"dodgeWheel", &Defence::dodgeWheel},
    Key{"magicShieldCapacity", &Defence::magicShieldCapacity},
    Key{"magicShieldCapacityFlat", &Defence::magicShieldCapacityFlat},
    Key{"magicShieldCapacityPercent", &Defence::magicShieldCapacityPercent},
    Key{"reflectPhysical", &Defence::reflectPhysical},
    Key{"armor", &Defence::armor},
    Key{"defense", &Defence::defense},
    Key{"defenseEquipment", &Defence::defenseEquipment},
    Key{"defenseSkillType", &Defence::defenseSkillType},
    Key{"shieldingSkill", &Defence::shieldingSkill},
    Key{"defenseWheel", &Defence::defenseWheel},
    Key{"mitigation", &Defence::mitigation},
    Key{"mitigationBase", &Defence::mitigationBase},
    Key{"mitigationEquipment", &Defence::mitigationEquipment},
    Key{"mitigationShield", &Defence::mitigationShield},
    Key{"mitigationWheel", &Defence::mitigationWheel},
    Key{"mitigationCombatTactics", &Defence::mitigationCombatTactics},
    Key{"resistances", &Defence::resistances},
};

using Misc = EncyclopediaCharacterMiscStats;
// The last five entries are lists of records, whose rows take the forms of kActiveEffectKeys and
// kAugmentKeys; the others are plain numbers.
const auto kMiscStatsKeys = std::tuple{
    Key{"momentumTotal", &Misc::momentumTotal},
    Key{"momentumBase", &Misc::momentumBase},
    Key{"momentumBonus", &Misc::momentumBonus},
    Key{"momentumWheel", &Misc::momentumWheel},
    Key{"dodgeTotal", &Misc::dodgeTotal},
    Key{"dodgeBase", &Misc::dodgeBase},
    Key{"dodgeBonus", &Misc::dodgeBonus},
    Key{"dodgeWheel", &Misc::dodgeWheel},
    Key{"damageReflectionTotal", &Misc::damageReflectionTotal},
    Key{"damageReflectionBase", &Misc::damageReflectionBase},
    Key{"damageReflectionBonus", &Misc::damageReflectionBonus},
    Key{"haveBlesses", &Misc::haveBlesses},
    Key{"totalBlesses", &Misc::totalBlesses},
    Key{"concoctions", &Misc::concoctions},
    Key{"activeFoods", &Misc::activeFoods},
    Key{"weaponProficiencyAugments", &Misc::weaponProficiencyAugments},
    Key{"wheelAugments", &Misc::wheelAugments},
    Key{"equippedAugments", &Misc::equippedAugments},
};

// The tier is part of what a row describes, so one itemId can stand in several rows, for example
// once with tier 0 and once with tier 2. Nothing here merges them.
const auto kItemSummaryKeys = std::tuple{
    Key{"itemId", &ItemSummary::itemId},
    Key{"tier", &ItemSummary::tier},
    Key{"amount", &ItemSummary::amount},
};
// The place is given by the key of the list and not repeated in its rows. An item kind held in
// both depot and stash has a row in each, and a total over the places is left to the script.
const auto kCharacterItemSummaryKeys = std::tuple{
    Key{"inventory", &EncyclopediaCharacterItemSummary::inventory},
    Key{"store", &EncyclopediaCharacterItemSummary::store},
    Key{"stash", &EncyclopediaCharacterItemSummary::stash},
    Key{"depot", &EncyclopediaCharacterItemSummary::depot},
    Key{"inbox", &EncyclopediaCharacterItemSummary::inbox},
};
// The timestamp and the status go out as raw numbers; turning them into a date or a label is up to
// the script.
const auto kRecentPvPKillKeys = std::tuple{
    Key{"timestamp", &RecentPvPKillEntry::timestamp},
    Key{"description", &RecentPvPKillEntry::description},
    Key{"status", &RecentPvPKillEntry::status},
};
// Unlike a kill, a death has no status, and its text is under "cause" instead of "description", so
// one script routine for both has to tell them apart.
const auto kRecentDeathKeys =
    std::tuple{Key{"timestamp", &RecentDeathEntry::timestamp}, Key{"cause", &RecentDeathEntry::cause}};
// The colours are the stored byte values, not RGB. The mount's four have keys of their own, so
// both sets fit in one flat table.
const auto kOutfitColorKeys = std::tuple{
    Key{"lookHead", &OutfitColorStruct::lookHead},           Key{"lookBody", &OutfitColorStruct::lookBody},
    Key{"lookLegs", &OutfitColorStruct::lookLegs},           Key{"lookFeet", &OutfitColorStruct::lookFeet},
    Key{"lookMountHead", &OutfitColorStruct::lookMountHead}, Key{"lookMountBody", &OutfitColorStruct::lookMountBody},
    Key{"lookMountLegs", &OutfitColorStruct::lookMountLegs}, Key{"lookMountFeet", &OutfitColorStruct::lookMountFeet},
};
// isCurrent reaches Lua as a number, and 0 is true there: a script must test isCurrent ~= 0, or it
// takes every outfit for the one in use. The same holds for mounts and familiars.
const auto kCharacterOutfitKeys = std::tuple{
    Key{"lookType", &CharacterInfoOutfits::lookType},   Key{"name", &CharacterInfoOutfits::name},
    Key{"addons", &CharacterInfoOutfits::addons},       Key{"type", &CharacterInfoOutfits::type},
    Key{"isCurrent", &CharacterInfoOutfits::isCurrent},
};
// A mount is identified by "mountId", where outfits and familiars have "lookType", and it has no
// addons.
const auto kCharacterMountKeys = std::tuple{
    Key{"mountId", &CharacterInfoMounts::mountId},
    Key{"name", &CharacterInfoMounts::name},
    Key{"type", &CharacterInfoMounts::type},
    Key{"isCurrent", &CharacterInfoMounts::isCurrent},
};
// The same keys as an outfit except for addons, which a script reading both gets as nil here.
const auto kCharacterFamiliarKeys = std::tuple{
    Key{"lookType", &CharacterInfoFamiliar::lookType},
    Key{"name", &CharacterInfoFamiliar::name},
    Key{"type", &CharacterInfoFamiliar::type},
    Key{"isCurrent", &CharacterInfoFamiliar::isCurrent},
};

// These three counts belong to the records with description lines, which are written field by
// field because those lines need setDescriptions. A setDescriptions call counts as one field,
// since it adds a single list: slot, name, item, imbuements and descriptions make 5. Adding a
// field below means raising the count too.
constexpr int kInventoryItemKeyCount = 5;
constexpr int kCharacterInspectionKeyCount = 6;
constexpr int kItemInspectionKeyCount = 6;

} // namespace

// The result is the number of Lua values left on the stack. Here and in the other overloads built
// on a key tuple it comes from pushKeyed, and a record counts as one table however many keys it
// has.
int push_luavalue(const EncyclopediaWeaponAccuracy& accuracy)
{
    return pushKeyed(accuracy, kWeaponAccuracyKeys);
}

int push_luavalue(const EncyclopediaNamedValue& value)
{
    return pushKeyed(value, kNamedValueKeys);
}

int push_luavalue(const EncyclopediaElementValue& value)
{
    return pushKeyed(value, kElementValueKeys);
}

int push_luavalue(const EncyclopediaSkillBonus& bonus)
{
    return pushKeyed(bonus, kSkillBonusKeys);
}

int push_luavalue(const EncyclopediaActiveEffect& effect)
{
    return pushKeyed(effect, kActiveEffectKeys);
}

int push_luavalue(const EncyclopediaAugment& augment)
{
    return pushKeyed(augment, kAugmentKeys);
}

int push_luavalue(const EncyclopediaCharacterGeneralStats& stats)
{
    return pushKeyed(stats, kGeneralStatsKeys);
}

int push_luavalue(const EncyclopediaCharacterCombatStats& stats)
{
    return pushKeyed(stats, kCombatStatsKeys);
}

// The nested lists depend on the overloads above for accuracies, named values, element values and
// skill bonuses; changing one of those row forms changes this table as well.
int push_luavalue(const EncyclopediaCharacterOffenceStats& stats)
{
    return pushKeyed(stats, kOffenceStatsKeys);
}

int push_luavalue(const EncyclopediaCharacterDefenceStats& stats)
{
    return pushKeyed(stats, kDefenceStatsKeys);
}

int push_luavalue(const EncyclopediaCharacterMiscStats& stats)
{
    return pushKeyed(stats, kMiscStatsKeys);
}

int push_luavalue(const ItemSummary& summary)
{
    return pushKeyed(summary, kItemSummaryKeys);
}

int push_luavalue(const EncyclopediaCharacterItemSummary& summary)
{
    return pushKeyed(summary, kCharacterItemSummaryKeys);
}

int push_luavalue(const RecentPvPKillEntry& kill)
{
    return pushKeyed(kill, kRecentPvPKillKeys);
}

// The list itself is the one value returned, not its entries, so the result is 1 for any number of
// kills. The entries keep the order of the record.
int push_luavalue(const EncyclopediaCharacterRecentPvPKills& kills)
{
    luavalue::pushSequence(kills);
    return 1;
}

int push_luavalue(const RecentDeathEntry& death)
{
    return pushKeyed(death, kRecentDeathKeys);
}

// Works as the kills do, with rows in the form of kRecentDeathKeys.
int push_luavalue(const EncyclopediaCharacterRecentDeaths& deaths)
{
    luavalue::pushSequence(deaths);
    return 1;
}

int push_luavalue(const OutfitColorStruct& colors)
{
    return pushKeyed(colors, kOutfitColorKeys);
}

int push_luavalue(const CharacterInfoOutfits& outfit)
{
    return pushKeyed(outfit, kCharacterOutfitKeys);
}

int push_luavalue(const CharacterInfoMounts& mount)
{
    return pushKeyed(mount, kCharacterMountKeys);
}

int push_luavalue(const CharacterInfoFamiliar& familiar)
{
    return pushKeyed(familiar, kCharacterFamiliarKeys);
}

// The new table has to come first, because the setField calls write into the table on top of the
// stack. Each call leaves that table on top again, so it is the single value returned.
int push_luavalue(const InspectionInventoryItem& item)
{
    luavalue::newFieldTable(kInventoryItemKeyCount);
    setField("slot", item.slot);
    // The name is the record's own string and is not read from the item object, so the two can
    // differ.
    setField("name", item.name);
    setField("item", item.item);
    setField("imbuements", item.imbuements);
    setDescriptions("descriptions", item.descriptions);
    return 1;
}

int push_luavalue(const EncyclopediaCharacterInspection& inspection)
{
    luavalue::newFieldTable(kCharacterInspectionKeyCount);
    setField("inspectionType", inspection.inspectionType);
    setField("creatureId", inspection.creatureId);
    // Each entry goes through the InspectionInventoryItem overload above. Its place in the list is
    // not the equipment slot; a script has to read the slot field.
    setField("inventoryItems", inspection.inventoryItems);
    setField("playerName", inspection.playerName);
    setField("outfit", inspection.outfit);
    // The key differs from the "descriptions" of the items: these lines are about the character,
    // while those of its equipment stay inside the inventoryItems entries.
    setDescriptions("playerDescriptions", inspection.playerDescriptions);
    return 1;
}

// Close to an entry of inventoryItems, but with inspectionType and creatureId in place of the
// slot. A script can show both with the same code as long as it does not need the slot.
int push_luavalue(const ItemInspectionData& data)
{
    luavalue::newFieldTable(kItemInspectionKeyCount);
    setField("inspectionType", data.inspectionType);
    setField("creatureId", data.creatureId);
    setField("name", data.name);
    setField("item", data.item);
    setField("imbuements", data.imbuements);
    setDescriptions("descriptions", data.descriptions);
    return 1;
}
