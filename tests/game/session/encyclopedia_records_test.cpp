// The script forms of the character encyclopedia's records on a real Lua
// state: every key of each page bound to its own member, 64-bit and 32-bit
// values kept whole, numbers that stay numbers, fractional values where the
// page holds them, texts byte for byte, and empty lists present as empty
// tables (the recent kills and deaths as bare arrays).

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/session/encyclopedia_records.h"
#include "game/session/game_value_casts.h"
#include "script/lua_test_support.h"

namespace {

using testsupport::evalBool;
using testsupport::evalString;

// Adds nothing to LuaValueTest; the name only groups the tests. They share one pattern:
// describePushed pushes a record, returns it as text with the keys in sorted order, and leaves the
// table under the script name `pushed`. evalBool and describeExpression then read that name, so
// they see the record of the latest describePushed call, and a new record has to be pushed before
// it is queried.
class EncyclopediaRecordsTest : public testsupport::LuaValueTest
{
};

// Each scalar member holds a value of its own, so a key bound to the wrong
// member shows as a wrong value under that key.
EncyclopediaCharacterGeneralStats generalStats()
{
    EncyclopediaCharacterGeneralStats s;
    // Above 4294967295, the largest unsigned 32-bit value, so a conversion through 32 bits would
    // print another number.
    s.xperiencee = 6000000000;
    s.level = 400;
    s.levelPercent = 55;
    s.baseExpGain = 150;
    s.lowLevelExpBonus = 0;
    s.XpBoostPercent = 50;
    s.staminaExpBonus = 150;
    s.XpBoostBonusRemainingTime = 3600;
    s.canBuyXpBoost = 1;
    // Fits 32 unsigned bits but lies above 2147483647, so a signed 32-bit conversion would show it
    // as negative. The maximum on the next line differs by one, which tells the two keys apart and
    // also exposes a conversion that rounds to single precision.
    s.health = 4000000000;
    s.maxHealth = 4000000001;
    s.mana = 70000;
    s.maxMana = 70001;
    s.soul = 200;
    s.staminaMinutes = 2520;
    s.regenerationCondition = 1200;
    s.offlineTrainingTime = 720;
    s.speed = 700;
    s.baseSpeed = 650;
    // The same signed 32-bit trap as the health pair, again with neighbours one apart.
    s.capacity = 3000000000;
    s.baseCapacity = 3000000001;
    s.freeCapacity = 12345;
    s.magicLevel = 120;
    s.baseMagicLevel = 110;
    s.loyaltyMagicLevel = 5;
    s.magicLevelPercent = 99;
    return s;
}

// The values number the assignments: the first is 1.5, the 28th is 1028, the 51st is 51.5, so a
// wrong value in a failure points at the member it came from. Fractions end in .5, which binary
// floating point holds exactly, so their text is exact too. A member added in the middle breaks
// the numbering unless it takes an unused value. The list members stay empty here, and the
// expected text shows them as {}.
EncyclopediaCharacterOffenceStats offenceStats()
{
    EncyclopediaCharacterOffenceStats s;
    s.critChanceTotal = 1.5;
    s.critChanceFlat = 2.5;
    s.critChanceEquipament = 3.5;
    s.critChanceImbuement = 4.5;
    s.critChanceWheel = 5.5;
    s.critChanceConcoction = 6.5;
    s.critDamageTotal = 7.5;
    s.critDamageFlat = 8.5;
    s.critDamageEquipament = 9.5;
    s.critDamageImbuement = 10.5;
    s.critDamageWheel = 11.5;
    s.critDamageConcoction = 12.5;
    s.lifeLeechTotal = 13.5;
    s.lifeLeechEquipament = 14.5;
    s.lifeLeechImbuement = 15.5;
    s.lifeLeechWheel = 16.5;
    s.lifeLeechEventBonus = 17.5;
    s.manaLeechTotal = 18.5;
    s.manaLeechEquipament = 19.5;
    s.manaLeechImbuement = 20.5;
    s.manaLeechWheel = 21.5;
    s.manaLeechEventBonus = 22.5;
    s.onslaught = 23.5;
    s.onslaughtBase = 24.5;
    s.onslaughtBonus = 25.5;
    s.onslaughtEventBonus = 26.5;
    s.cleavePercent = 27.5;
    // Whole-number members mostly carry their position plus 1000. That takes them past 255, so a
    // value cut to one byte would show: 1028 would become 4.
    s.flatDamage = 1028;
    s.flatDamageBase = 1029;
    s.flatDamageWheel = 1030;
    s.weaponAttack = 1031;
    s.weaponFlatModifier = 1032;
    s.weaponDamage = 1033;
    // Position 34 without the added 1000, as for the 37 and 39 of the element members below: these
    // three stay within one byte.
    s.weaponSkillType = 34;
    s.weaponSkillLevel = 1035;
    s.weaponSkillModifier = 1036;
    s.weaponElement = 37;
    s.weaponElementDamage = 38.5;
    s.weaponElementType = 39;
    s.damagePowerfulFoes = 40.5;
    s.offensiveRuneDamage = 41.5;
    s.autoAttackDamage = 42.5;
    s.critDamageOffensiveRunes = 43.5;
    s.critDamageAutoAttack = 44.5;
    s.lifeGainHit = 1045;
    s.manaGainHit = 1046;
    s.lifeGainKill = 1047;
    s.manaGainKill = 1048;
    s.damageHighHp = 49.5;
    s.damageLowHp = 50.5;
    s.armorPenetration = 51.5;
    return s;
}

// Numbered by position like the offence page, from 1.5 for the first member to 20.5 for the
// twentieth; the resistances list is left empty.
EncyclopediaCharacterDefenceStats defenceStats()
{
    EncyclopediaCharacterDefenceStats s;
    s.dodgeTotal = 1.5;
    s.dodgeBase = 2.5;
    s.dodgeBonus = 3.5;
    s.dodgeWheel = 4.5;
    // Position 5 on top of 4000000000, so the number still names its place while lying beyond the
    // signed 32-bit range.
    s.magicShieldCapacity = 4000000005;
    s.magicShieldCapacityFlat = 1006;
    s.magicShieldCapacityPercent = 7.5;
    s.reflectPhysical = 1008;
    s.armor = 1009;
    s.defense = 1010;
    s.defenseEquipment = 1011;
    s.defenseSkillType = 12;
    s.shieldingSkill = 1013;
    s.defenseWheel = 1014;
    s.mitigation = 15.5;
    s.mitigationBase = 16.5;
    s.mitigationEquipment = 17.5;
    s.mitigationShield = 18.5;
    s.mitigationWheel = 19.5;
    s.mitigationCombatTactics = 20.5;
    return s;
}

// Numbered by position again: eleven fractions, then the two blessing counts as the whole numbers
// 12 and 13. The lists of this page are left empty and must still appear as keys.
EncyclopediaCharacterMiscStats miscStats()
{
    EncyclopediaCharacterMiscStats s;
    s.momentumTotal = 1.5;
    s.momentumBase = 2.5;
    s.momentumBonus = 3.5;
    s.momentumWheel = 4.5;
    s.dodgeTotal = 5.5;
    s.dodgeBase = 6.5;
    s.dodgeBonus = 7.5;
    s.dodgeWheel = 8.5;
    s.damageReflectionTotal = 9.5;
    s.damageReflectionBase = 10.5;
    s.damageReflectionBonus = 11.5;
    s.haveBlesses = 12;
    s.totalBlesses = 13;
    return s;
}

} // namespace

// Compares the text of the whole table, so a missing key, an extra key and a wrong value all fail.
// A key added to a page has to be added to its expected text at its sorted place, where capitals
// come before small letters: XpBoostPercent stands ahead of baseCapacity.
TEST_F(EncyclopediaRecordsTest, EveryStatisticsPageKeyHoldsItsOwnMember)
{
    // Each case holds a function rather than a finished text, so the record is built and pushed
    // inside the loop, where the trace already names the page.
    const struct
    {
        const char* page;
        std::function<std::string()> describe;
        std::string expected;
    } cases[] = {
        {"general", [] { return describePushed(generalStats()); },
         "{XpBoostBonusRemainingTime=3600,XpBoostPercent=50,baseCapacity=3000000001,baseExpGain=150,"
         "baseMagicLevel=110,baseSpeed=650,canBuyXpBoost=1,capacity=3000000000,freeCapacity=12345,"
         "health=4000000000,level=400,levelPercent=55,lowLevelExpBonus=0,loyaltyMagicLevel=5,"
         "magicLevel=120,magicLevelPercent=99,mana=70000,maxHealth=4000000001,maxMana=70001,"
         "offlineTrainingTime=720,regenerationCondition=1200,soul=200,speed=700,staminaExpBonus=150,"
         "staminaMinutes=2520,xperiencee=6000000000}"},
        {"combat",
         [] {
             // Filled by position, so the order of the members matters: weaponElement 3,
             // weaponMaxHitChance 65535, weaponElementDamage 40, weaponElementType 4, defense
             // 1200, armor 1300, haveBlessings 5. Reordering the struct would move these values to
             // other keys. 65535 is the top of the unsigned 16-bit range and would turn into -1 in
             // a signed one.
             return describePushed(EncyclopediaCharacterCombatStats{3, 65535, 40, 4, 1200, 1300, 5});
         },
         "{armor=1300,defense=1200,haveBlessings=5,weaponElement=3,weaponElementDamage=40,weaponElementType=4,"
         "weaponMaxHitChance=65535}"},
        {"offence", [] { return describePushed(offenceStats()); },
         "{armorPenetration=51.5,autoAttackDamage=42.5,cleavePercent=27.5,critChanceConcoction=6.5,"
         "critChanceEquipament=3.5,critChanceFlat=2.5,critChanceImbuement=4.5,critChanceTotal=1.5,"
         "critChanceWheel=5.5,critDamageAutoAttack=44.5,critDamageConcoction=12.5,critDamageElements={},"
         "critDamageEquipament=9.5,critDamageFlat=8.5,critDamageImbuement=10.5,"
         "critDamageOffensiveRunes=43.5,critDamageTotal=7.5,critDamageWheel=11.5,damageElements={},"
         "damageHighHp=49.5,damageLowHp=50.5,damagePowerfulFoes=40.5,damageSpecificTargets={},"
         "elementalPierce={},extraDamageSkills={},extraDamageSpells={},extraHealingSpells={},"
         "flatDamage=1028,flatDamageBase=1029,flatDamageWheel=1030,lifeGainHit=1045,lifeGainKill=1047,"
         "lifeLeechEquipament=14.5,lifeLeechEventBonus=17.5,lifeLeechImbuement=15.5,lifeLeechTotal=13.5,"
         "lifeLeechWheel=16.5,manaGainHit=1046,manaGainKill=1048,manaLeechEquipament=19.5,"
         "manaLeechEventBonus=22.5,manaLeechImbuement=20.5,manaLeechTotal=18.5,manaLeechWheel=21.5,"
         "offensiveRuneDamage=41.5,onslaught=23.5,onslaughtBase=24.5,onslaughtBonus=25.5,"
         "onslaughtEventBonus=26.5,perfectShotDamage={},weaponAccuracy={},weaponAttack=1031,"
         "weaponDamage=1033,weaponElement=37,weaponElementDamage=38.5,weaponElementType=39,"
         "weaponFlatModifier=1032,weaponSkillLevel=1035,weaponSkillModifier=1036,weaponSkillType=34}"},
        {"defence", [] { return describePushed(defenceStats()); },
         "{armor=1009,defense=1010,defenseEquipment=1011,defenseSkillType=12,defenseWheel=1014,"
         "dodgeBase=2.5,dodgeBonus=3.5,dodgeTotal=1.5,dodgeWheel=4.5,magicShieldCapacity=4000000005,"
         "magicShieldCapacityFlat=1006,magicShieldCapacityPercent=7.5,mitigation=15.5,mitigationBase=16.5,"
         "mitigationCombatTactics=20.5,mitigationEquipment=17.5,mitigationShield=18.5,"
         "mitigationWheel=19.5,reflectPhysical=1008,resistances={},shieldingSkill=1013}"},
        {"misc", [] { return describePushed(miscStats()); },
         "{activeFoods={},concoctions={},damageReflectionBase=10.5,damageReflectionBonus=11.5,"
         "damageReflectionTotal=9.5,dodgeBase=6.5,dodgeBonus=7.5,dodgeTotal=5.5,dodgeWheel=8.5,"
         "equippedAugments={},haveBlesses=12,momentumBase=2.5,momentumBonus=3.5,momentumTotal=1.5,"
         "momentumWheel=4.5,totalBlesses=13,weaponProficiencyAugments={},wheelAugments={}}"},
    };
    for (const auto& c : cases) {
        // All pages share the one comparison below, so without the trace a failure would not say
        // which page it belongs to.
        SCOPED_TRACE(c.page);
        // EXPECT rather than ASSERT lets the remaining pages run after one has failed.
        EXPECT_EQ(c.describe(), c.expected);
    }
}

TEST_F(EncyclopediaRecordsTest, WideValuesStayWholeAndSmallFlagsStayNumbers)
{
    // canBuyXpBoost is not assigned in this test, so the check for 0 below also relies on the
    // record starting with that member at zero.
    EncyclopediaCharacterGeneralStats general;
    general.xperiencee = 6000000000ull;
    // The largest unsigned 32-bit value; read as signed it would be -1.
    general.health = 4294967295u;
    describePushed(general);
    // The comparison runs inside Lua on the number itself, so it does not depend on how
    // describePushed formats large values.
    EXPECT_TRUE(evalBool("pushed.xperiencee == 6000000000 and pushed.health == 4294967295"));
    // The type matters to scripts: in Lua 0 counts as true in a condition while false does not,
    // and 0 == false does not hold. A script has to compare this flag with a number.
    EXPECT_TRUE(evalBool("type(pushed.canBuyXpBoost) == 'number' and pushed.canBuyXpBoost == 0"));
    // This is 2^53, the end of the range in which a double holds every integer. Its low 32 bits
    // are all zero, so a value cut to 32 bits would arrive as 0.
    general.xperiencee = 9007199254740992ull;
    describePushed(general);
    EXPECT_TRUE(evalBool("pushed.xperiencee == 2^53 and pushed.xperiencee - 1 == 2^53 - 1"));

    // The combat page holds the element's share as an integer, the offence
    // page as a fraction.
    describePushed(EncyclopediaCharacterCombatStats{0, 0, 255, 0, 0, 0, 0});
    // 255 has to arrive unscaled, not as a fraction of one.
    EXPECT_TRUE(evalBool("pushed.weaponElementDamage == 255 and type(pushed.haveBlessings) == 'number'"));
    EncyclopediaCharacterOffenceStats offence;
    // One eighth is exact in binary, so the equality in Lua is reliable, and a conversion to an
    // integer would give 0.
    offence.weaponElementDamage = 0.125;
    describePushed(offence);
    EXPECT_TRUE(evalBool("pushed.weaponElementDamage == 0.125"));

    EncyclopediaCharacterMiscStats misc;
    // Zero out of eight is the telling case: pushed as a boolean, the count would become false and
    // fail the type check.
    misc.haveBlesses = 0;
    misc.totalBlesses = 8;
    describePushed(misc);
    EXPECT_TRUE(evalBool("type(pushed.haveBlesses) == 'number' and pushed.haveBlesses == 0"));
}

// Covers what the empty lists of the page test cannot: the keys within an entry, the order of the
// entries, and Lua's numbering from 1. Entries are filled by position, while the expected text
// sorts their keys, so {1, 0.5} in weaponAccuracy reads {chance=0.5,range=1}.
TEST_F(EncyclopediaRecordsTest, StatisticsListsAreArraysOfSmallTables)
{
    EncyclopediaCharacterOffenceStats offence;
    // The one list here whose entries are plain numbers rather than tables. The closing 0 must
    // stay as a third element, not be dropped as if it were absent.
    offence.perfectShotDamage = {10, 65535, 0};
    offence.weaponAccuracy = {{1, 0.5}, {7, 99.75}};
    // The name of a target keeps every byte, an embedded zero and UTF-8 among them.
    offence.damageSpecificTargets = {{std::string("dra\0gon \xc3\xa9", 10), 12.5}};
    offence.damageElements = {{1, 2.5}};
    offence.critDamageElements = {{2, 3.5}, {3, 4.5}};
    offence.extraDamageSkills = {{4, 1.5, 2.25}};
    offence.extraDamageSpells = {{5, 0.5, 0}};
    offence.extraHealingSpells = {{6, 8, 9}};
    offence.elementalPierce = {{7, 0.75}};
    describePushed(offence);
    EXPECT_EQ(describeExpression("pushed.perfectShotDamage"), "{[1]=10,[2]=65535,[3]=0}");
    EXPECT_EQ(describeExpression("pushed.weaponAccuracy"), "{[1]={chance=0.5,range=1},[2]={chance=99.75,range=7}}");
    // The raw string leaves the escapes to Lua, so no zero byte has to pass through the script
    // source. \195\169 is the decimal form of the bytes c3 a9. The name is built with an explicit
    // length of 10, since a plain literal would end at the embedded zero, after "dra".
    EXPECT_TRUE(evalBool(R"(pushed.damageSpecificTargets[1].name == "dra\0gon \195\169")"));
    EXPECT_TRUE(evalBool("pushed.damageSpecificTargets[1].value == 12.5 and #pushed.damageSpecificTargets == 1"));
    EXPECT_EQ(describeExpression("pushed.damageElements"), "{[1]={element=1,value=2.5}}");
    EXPECT_EQ(describeExpression("pushed.critDamageElements"), "{[1]={element=2,value=3.5},[2]={element=3,value=4.5}}");
    // The three lists share one entry shape, so they are gathered in a table and compared at once;
    // the outer index tells them apart, and the skillIds 4, 5 and 6 reveal a swap.
    EXPECT_EQ(describeExpression("{pushed.extraDamageSkills, pushed.extraDamageSpells, pushed.extraHealingSpells}"),
              "{[1]={[1]={skillId=4,valueA=1.5,valueB=2.25}},[2]={[1]={skillId=5,valueA=0.5,valueB=0}},"
              "[3]={[1]={skillId=6,valueA=8,valueB=9}}}");
    EXPECT_EQ(describeExpression("pushed.elementalPierce"), "{[1]={element=7,value=0.75}}");

    EncyclopediaCharacterDefenceStats defence;
    // Element 1 comes before element 0 on purpose of the check: entries keep the order of the list
    // and are not sorted by element. The negative share must keep its sign.
    defence.resistances = {{1, 10.5}, {0, -3.25}};
    describePushed(defence);
    EXPECT_EQ(describeExpression("pushed.resistances"), "{[1]={element=1,value=10.5},[2]={element=0,value=-3.25}}");

    EncyclopediaCharacterMiscStats misc;
    misc.concoctions = {{36723, 4000000000u}};
    // A food with a duration of 0 stays in the array as its second entry.
    misc.activeFoods = {{9079, 600}, {9080, 0}};
    misc.weaponProficiencyAugments = {{65535, 1, 0.5}};
    misc.wheelAugments = {{2, 3, 4.25}};
    misc.equippedAugments = {{5, 6, 7}};
    describePushed(misc);
    EXPECT_EQ(describeExpression("pushed.concoctions"), "{[1]={duration=4000000000,id=36723}}");
    EXPECT_EQ(describeExpression("pushed.activeFoods"), "{[1]={duration=600,id=9079},[2]={duration=0,id=9080}}");
    // Three more lists of one shape, spellId, type and value, compared together. Each uses its own
    // numbers, so lists bound to each other's keys would show.
    EXPECT_EQ(describeExpression("{pushed.weaponProficiencyAugments, pushed.wheelAugments, pushed.equippedAugments}"),
              "{[1]={[1]={spellId=65535,type=1,value=0.5}},[2]={[1]={spellId=2,type=3,value=4.25}},"
              "[3]={[1]={spellId=5,type=6,value=7}}}");
}

// Checks whole records by their text, as the statistics pages are checked, but for records made of
// lists or of a few plain fields. Most are filled by position, so these cases also depend on the
// order of the struct members.
TEST_F(EncyclopediaRecordsTest, ListRecordsKeepTheirEntriesAndEmptyListsStayPresent)
{
    const struct
    {
        const char* record;
        std::function<std::string()> describe;
        std::string expected;
    } cases[] = {
        {"empty item summary", [] { return describePushed(EncyclopediaCharacterItemSummary{}); },
         "{depot={},inbox={},inventory={},stash={},store={}}"},
        {"item summary",
         [] {
             EncyclopediaCharacterItemSummary summary;
             // An entry is itemId, tier, amount. Every list gets item ids of its own, so a list
             // pushed under another's key shows at once, and the amount of 4000000000 needs the
             // full unsigned 32 bits.
             summary.inventory = {{3031, 0, 4000000000u}};
             summary.store = {{100, 1, 2}};
             summary.stash = {{200, 2, 3}, {201, 0, 4}};
             summary.depot = {{300, 3, 5}};
             summary.inbox = {{400, 4, 6}};
             return describePushed(summary);
         },
         "{depot={[1]={amount=5,itemId=300,tier=3}},inbox={[1]={amount=6,itemId=400,tier=4}},"
         "inventory={[1]={amount=4000000000,itemId=3031,tier=0}},stash={[1]={amount=3,itemId=200,tier=2},"
         "[2]={amount=4,itemId=201,tier=0}},store={[1]={amount=2,itemId=100,tier=1}}}"},
        // The recent kills and deaths are arrays themselves, with no keys.
        {"no recent deaths", [] { return describePushed(EncyclopediaCharacterRecentDeaths{}); }, "{}"},
        {"no recent kills", [] { return describePushed(EncyclopediaCharacterRecentPvPKills{}); }, "{}"},
        {"recent deaths",
         [] {
             return describePushed(EncyclopediaCharacterRecentDeaths{{4000000000u, "Killed by a dragon."}, {1, ""}});
         },
         "{[1]={cause=\"Killed by a dragon.\",timestamp=4000000000},[2]={cause=\"\",timestamp=1}}"},
        {"recent kills",
         [] {
             // The order is timestamp, description, status. The outer braces hold the list and the
             // inner ones its single entry, which is why the expected text has an index [1] and no
             // key around it.
             return describePushed(EncyclopediaCharacterRecentPvPKills{{3000000000u, "Killed Some One.", 2}});
         },
         "{[1]={description=\"Killed Some One.\",status=2,timestamp=3000000000}}"},
        {"colours",
         [] {
             // Head, body, legs and feet come first, then the same four for the mount. The
             // expected text is sorted by key, so lookBody=2 stands ahead of lookHead=1. The last
             // value is 255, the top of one byte.
             return describePushed(OutfitColorStruct{1, 2, 3, 4, 5, 6, 7, 255});
         },
         "{lookBody=2,lookFeet=4,lookHead=1,lookLegs=3,lookMountBody=6,lookMountFeet=255,lookMountHead=5,"
         "lookMountLegs=7}"},
        {"outfit in use",
         [] {
             // The order is lookType, name, addons, type, isCurrent. The large isCurrent shows
             // that the member is passed on as a whole number and not reduced to 0 or 1.
             return describePushed(CharacterInfoOutfits{65535, "Citizen", 3, 1, 4000000000u});
         },
         "{addons=3,isCurrent=4000000000,lookType=65535,name=\"Citizen\",type=1}"},
        {"mount",
         [] {
             // Unlike the outfit, a mount has no addons, so type follows the name directly: 2 is
             // the type and 1 is isCurrent.
             return describePushed(CharacterInfoMounts{368, "Widow Queen", 2, 1});
         },
         "{isCurrent=1,mountId=368,name=\"Widow Queen\",type=2}"},
        {"familiar",
         [] {
             return describePushed(CharacterInfoFamiliar{992, "Skullfrost", 0, 0});
         },
         "{isCurrent=0,lookType=992,name=\"Skullfrost\",type=0}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(c.describe(), c.expected);
    }

    // An outfit not in use says 0, a number, not false.
    describePushed(CharacterInfoOutfits{128, "Citizen", 0, 0, 0});
    EXPECT_TRUE(evalBool("type(pushed.isCurrent) == 'number' and pushed.isCurrent == 0"));
}
