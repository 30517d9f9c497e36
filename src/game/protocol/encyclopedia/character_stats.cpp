// The offence, defence and miscellaneous statistics pages of the character
// encyclopedia. Newer clients carry more of the offence page: the flat
// critical values and two more perfect-shot values after 1509, the damage
// bonuses against targets, elements and skills after it, and the high and low
// health damage with the elemental pierce after 1520.

#include <cstdint>
#include <utility>
#include <vector>

#include "game/protocol/encyclopedia/encyclopedia_pages.h"
#include "game/protocol/world/world_reading.h"

namespace {

// The offence page grows after these client versions.
constexpr uint16_t kLastShortOffenceVersion = 1509;
// Versions 1510 to 1520 read the target bonuses and stop there; the high and low health damage and
// the elemental pierce start at 1521.
constexpr uint16_t kLastOffenceWithoutPierceVersion = 1520;
// The perfect-shot values, by layout.
constexpr int kShortPerfectShotCount = 5;
// These are two-byte values, so the count decides where the weapon block starts: 14 bytes on here
// against 10 in the short layout.
constexpr int kPerfectShotCount = 7;
// The only resistance entry that carries an element and a value.
constexpr uint8_t kResistanceWithValue = 4;

// Reads a count byte, then that many pairs of element byte and double. The offence page uses it
// for three lists, which differ in their place on the page and not in their shape.
std::vector<EncyclopediaElementValue> readElementValues(InputMessage& msg)
{
    std::vector<EncyclopediaElementValue> values;
    // The count is read once and tested before it is lowered, so a count of 0 gives an empty list
    // without wrapping, and 255 is the longest list possible.
    for (uint8_t count = msg.getU8(); count > 0; --count) {
        EncyclopediaElementValue entry;
        entry.element = msg.getU8();
        entry.value = msg.getDouble();
        values.push_back(entry);
    }
    return values;
}

// Like the element lists, but an entry has two doubles after its id byte. Dropping either one
// would put the next entry's id in the middle of a double.
std::vector<EncyclopediaSkillBonus> readSkillBonuses(InputMessage& msg)
{
    std::vector<EncyclopediaSkillBonus> bonuses;
    for (uint8_t count = msg.getU8(); count > 0; --count) {
        EncyclopediaSkillBonus entry;
        entry.skillId = msg.getU8();
        entry.valueA = msg.getDouble();
        entry.valueB = msg.getDouble();
        bonuses.push_back(entry);
    }
    return bonuses;
}

// A concoction or food: its id, two bytes not kept, and its duration.
std::vector<EncyclopediaActiveEffect> readActiveEffects(InputMessage& msg)
{
    constexpr int kUnusedBytes = 2;
    std::vector<EncyclopediaActiveEffect> effects;
    for (uint8_t count = msg.getU8(); count > 0; --count) {
        EncyclopediaActiveEffect entry;
        entry.id = msg.getU16();
        // The skip must stay between the id and the duration: an entry is 2 + 2 + 4 bytes, and
        // without it the duration would start two bytes early.
        worldreading::skipField(msg, kUnusedBytes);
        entry.duration = msg.getU32();
        effects.push_back(entry);
    }
    return effects;
}

// Serves the three augment lists that end the miscellaneous page. The spell id is two bytes here,
// unlike the one-byte ids of the skill bonuses.
std::vector<EncyclopediaAugment> readAugments(InputMessage& msg)
{
    std::vector<EncyclopediaAugment> augments;
    for (uint8_t count = msg.getU8(); count > 0; --count) {
        EncyclopediaAugment entry;
        entry.spellId = msg.getU16();
        entry.type = msg.getU8();
        entry.value = msg.getDouble();
        augments.push_back(entry);
    }
    return augments;
}

// The critical chance or damage: total and equipment, the flat part on newer
// clients, then imbuement, wheel and concoction.
void readCriticalParts(InputMessage& msg, bool withFlat, double& total, double& flat, double& equipment,
                       double& imbuement, double& wheel, double& concoction)
{
    total = msg.getDouble();
    // The stream has equipment before flat, while the parameters name flat before equipment. The
    // order of these reads is the layout, so they must not be rearranged to match the signature.
    equipment = msg.getDouble();
    // Without the flat part nothing is read or written here, and the caller's field keeps the
    // value it was constructed with.
    if (withFlat)
        flat = msg.getDouble();
    imbuement = msg.getDouble();
    wheel = msg.getDouble();
    concoction = msg.getDouble();
}

// Fifteen doubles in a row with no count or version check: five for life leech, five for mana
// leech, four for onslaught and one for cleave. Since they share one type, a swapped pair would
// still read cleanly and merely show wrong figures.
void readLeechAndOnslaught(InputMessage& msg, EncyclopediaCharacterOffenceStats& stats)
{
    stats.lifeLeechTotal = msg.getDouble();
    stats.lifeLeechEquipament = msg.getDouble();
    stats.lifeLeechImbuement = msg.getDouble();
    stats.lifeLeechWheel = msg.getDouble();
    stats.lifeLeechEventBonus = msg.getDouble();
    stats.manaLeechTotal = msg.getDouble();
    stats.manaLeechEquipament = msg.getDouble();
    stats.manaLeechImbuement = msg.getDouble();
    stats.manaLeechWheel = msg.getDouble();
    stats.manaLeechEventBonus = msg.getDouble();
    stats.onslaught = msg.getDouble();
    stats.onslaughtBase = msg.getDouble();
    stats.onslaughtBonus = msg.getDouble();
    stats.onslaughtEventBonus = msg.getDouble();
    stats.cleavePercent = msg.getDouble();
}

// The same on both sides of the version checks. Field widths change often within this block, so a
// read of the wrong width shifts what follows, including the accuracy count at its end.
void readWeapon(InputMessage& msg, EncyclopediaCharacterOffenceStats& stats)
{
    stats.flatDamage = msg.getU16();
    stats.flatDamageBase = msg.getU16();
    stats.flatDamageWheel = msg.getU16();
    stats.weaponAttack = msg.getU16();
    stats.weaponFlatModifier = msg.getU16();
    stats.weaponDamage = msg.getU16();
    stats.weaponSkillType = msg.getU8();
    stats.weaponSkillLevel = msg.getU16();
    stats.weaponSkillModifier = msg.getU16();
    stats.weaponElement = msg.getU8();
    stats.weaponElementDamage = msg.getDouble();
    stats.weaponElementType = msg.getU8();
    // A count byte, then a range byte and a double for each accuracy entry, added to the list in
    // the order received.
    for (uint8_t count = msg.getU8(); count > 0; --count) {
        EncyclopediaWeaponAccuracy entry;
        entry.range = msg.getU8();
        entry.chance = msg.getDouble();
        stats.weaponAccuracy.push_back(entry);
    }
}

// What clients after 1509 carry after the weapon accuracy.
void readTargetBonuses(InputMessage& msg, EncyclopediaCharacterOffenceStats& stats)
{
    stats.damagePowerfulFoes = msg.getDouble();
    // This count is two bytes wide, unlike the one-byte counts of the other lists on the page.
    for (uint16_t count = msg.getU16(); count > 0; --count) {
        EncyclopediaNamedValue entry;
        entry.name = msg.getString();
        entry.value = msg.getDouble();
        // The entry is built anew on each turn, so its name can be moved out instead of copied.
        stats.damageSpecificTargets.push_back(std::move(entry));
    }
    stats.damageElements = readElementValues(msg);
    stats.offensiveRuneDamage = msg.getDouble();
    stats.autoAttackDamage = msg.getDouble();
    stats.critDamageElements = readElementValues(msg);
    stats.critDamageOffensiveRunes = msg.getDouble();
    stats.critDamageAutoAttack = msg.getDouble();
    stats.lifeGainHit = msg.getU16();
    stats.manaGainHit = msg.getU16();
    stats.lifeGainKill = msg.getU16();
    stats.manaGainKill = msg.getU16();
    // Three lists of one shape follow each other and are told apart by their order alone: skill
    // damage, spell damage, then spell healing.
    stats.extraDamageSkills = readSkillBonuses(msg);
    stats.extraDamageSpells = readSkillBonuses(msg);
    stats.extraHealingSpells = readSkillBonuses(msg);
}

// Ends the offence page for clients above 1520. It must run after the target bonuses, as its
// values follow them in the stream.
void readPierce(InputMessage& msg, EncyclopediaCharacterOffenceStats& stats)
{
    stats.damageHighHp = msg.getDouble();
    stats.damageLowHp = msg.getDouble();
    stats.armorPenetration = msg.getDouble();
    stats.elementalPierce = readElementValues(msg);
}

} // namespace

namespace encyclopedia {

// Runs the section readers in stream order, each starting where the one before stopped. The
// version is taken once, so both layout checks agree.
EncyclopediaCharacterOffenceStats readOffenceStats(InputMessage& msg)
{
    const uint16_t version = worldreading::clientVersion();
    const bool extended = version > kLastShortOffenceVersion;
    EncyclopediaCharacterOffenceStats stats;
    readCriticalParts(msg, extended, stats.critChanceTotal, stats.critChanceFlat, stats.critChanceEquipament,
                      stats.critChanceImbuement, stats.critChanceWheel, stats.critChanceConcoction);
    readCriticalParts(msg, extended, stats.critDamageTotal, stats.critDamageFlat, stats.critDamageEquipament,
                      stats.critDamageImbuement, stats.critDamageWheel, stats.critDamageConcoction);
    readLeechAndOnslaught(msg, stats);
    // Five values up to version 1509, seven after it. The number is not in the stream, so it has
    // to come from the version.
    const int perfectShots = extended ? kPerfectShotCount : kShortPerfectShotCount;
    for (int i = 0; i < perfectShots; ++i)
        stats.perfectShotDamage.push_back(msg.getU16());
    readWeapon(msg, stats);
    // Up to version 1509 the page ends with the weapon accuracy; reading on would consume bytes
    // that are not part of it.
    if (!extended)
        return stats;
    readTargetBonuses(msg, stats);
    if (version > kLastOffenceWithoutPierceVersion)
        readPierce(msg, stats);
    return stats;
}

EncyclopediaCharacterDefenceStats readDefenceStats(InputMessage& msg)
{
    EncyclopediaCharacterDefenceStats stats;
    stats.dodgeTotal = msg.getDouble();
    stats.dodgeBase = msg.getDouble();
    stats.dodgeBonus = msg.getDouble();
    // A double between the bonus and wheel shares of dodge that is not kept. It still has to be
    // read, or the wheel share would take its value.
    msg.getDouble();
    stats.dodgeWheel = msg.getDouble();
    stats.magicShieldCapacity = msg.getU32();
    stats.magicShieldCapacityFlat = msg.getU16();
    stats.magicShieldCapacityPercent = msg.getDouble();
    stats.reflectPhysical = msg.getU16();
    stats.armor = msg.getU16();
    // This extra two-byte value depends on a session feature and not on the client version, unlike
    // the optional parts of the offence page.
    if (worldreading::feature(Crv::kFeatureHarmony))
        msg.getU16();
    stats.defense = msg.getU16();
    stats.defenseEquipment = msg.getU16();
    stats.defenseSkillType = msg.getU8();
    stats.shieldingSkill = msg.getU16();
    stats.defenseWheel = msg.getU16();
    msg.getU16();
    stats.mitigation = msg.getDouble();
    stats.mitigationBase = msg.getDouble();
    stats.mitigationEquipment = msg.getDouble();
    stats.mitigationShield = msg.getDouble();
    stats.mitigationWheel = msg.getDouble();
    stats.mitigationCombatTactics = msg.getDouble();
    // Entries of other tags are their tag byte alone.
    for (uint8_t count = msg.getU8(); count > 0; --count) {
        // The tag byte is consumed by the test itself, and a skipped entry still counts. With a
        // count of 3 and tags 4, 1, 4, two resistances are stored, so the list can be shorter than
        // the count.
        if (msg.getU8() != kResistanceWithValue)
            continue;
        EncyclopediaElementValue entry;
        entry.element = msg.getU8();
        entry.value = msg.getDouble();
        stats.resistances.push_back(entry);
    }
    return stats;
}

EncyclopediaCharacterMiscStats readMiscStats(InputMessage& msg)
{
    EncyclopediaCharacterMiscStats stats;
    stats.momentumTotal = msg.getDouble();
    stats.momentumBase = msg.getDouble();
    stats.momentumBonus = msg.getDouble();
    stats.momentumWheel = msg.getDouble();
    // The dropped double comes after the wheel share of momentum here, whereas the defence page
    // has its dropped one before the wheel share of dodge. The dodge values below have none.
    msg.getDouble();
    stats.dodgeTotal = msg.getDouble();
    stats.dodgeBase = msg.getDouble();
    stats.dodgeBonus = msg.getDouble();
    stats.dodgeWheel = msg.getDouble();
    stats.damageReflectionTotal = msg.getDouble();
    stats.damageReflectionBase = msg.getDouble();
    stats.damageReflectionBonus = msg.getDouble();
    stats.haveBlesses = msg.getU8();
    stats.totalBlesses = msg.getU8();
    // Two effect lists, then three augment lists, with nothing in the stream to name them: the
    // order of these calls decides which field gets which list.
    stats.concoctions = readActiveEffects(msg);
    stats.activeFoods = readActiveEffects(msg);
    stats.weaponProficiencyAugments = readAugments(msg);
    stats.wheelAugments = readAugments(msg);
    stats.equippedAugments = readAugments(msg);
    return stats;
}

} // namespace encyclopedia
