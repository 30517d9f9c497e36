#pragma once

// What the tests of the character encyclopedia's information message share:
// a complete message with the events it raises, the hand-worked decimals, a
// writer that fills a page's bytes and its record at once, the session
// fixture, and the statistics pages' fixtures at each client version.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game/protocol/encyclopedia/encyclopedia_pages.h"
#include "game/protocol/event_form_test_support.h"
#include "game/protocol/feature_message_test_support.h"
#include "game/protocol/feature_windows/feature_window_features.h"
#include "game/protocol/player/player_state_features.h"
#include "game/protocol/session/session_features.h"
#include "game/session/game_value_casts.h"
#include "script/lua_test_support.h"
#include "script/lua_value_casts.h"

namespace encyclopediatest {

using Bytes = testsupport::ServerMessageBuilder;
using Events = std::vector<std::string>;
using Features = std::vector<Crv::GameFeature>;
namespace ids = testsupport::ids;

constexpr uint8_t kOpcode = 0xDA;
// An id of the item table without a type of its own, and one beyond it.
constexpr uint16_t kTypelessItem = ids::kDecoKit + 1;
constexpr uint16_t kBeyondTable = 999;
// A quest log without quests: a message after the page that shows whether the
// dispatcher read on.
inline const std::string kQuestLogAfter = Bytes().u8(0xF0).u16(0).bytes();
inline const std::string kQuestLogEvent = "g_game.onQuestLog({})";

// One complete message: the session it is read in, its bytes and the events
// it raises, made in that session.
struct Fixture
{
    std::string name;
    uint16_t version;
    Features features;
    std::string bytes;
    std::function<Events()> events;
};

// A decimal on the wire and the value it stands for, worked out by hand as
// (raw - 2147483647) / 10^precision.
struct Decimal
{
    uint8_t precision;
    uint32_t raw;
    double value;
};
constexpr Decimal kTwelvePointThreeFour{2, 2147484881u, 12.34};
constexpr Decimal kMinusFive{1, 2147483597u, -5.0};
constexpr Decimal kOneThousandth{3, 2147483648u, 0.001};
constexpr Decimal kLowest{0, 0u, -2147483647.0};
constexpr Decimal kTwoAndAHalf{1, 2147483672u, 2.5};

// A whole decimal k: precision 0 and raw 2147483647 + k.
inline Decimal whole(uint32_t k)
{
    return {0, 2147483647u + k, double(k)};
}

// Writes a page's fields in wire order and hands back each value as the
// record keeps it, so that a fixture fills its bytes and its record at once.
class PageWriter
{
public:
    explicit PageWriter(uint8_t type) { m_out.u8(kOpcode).u8(type).u8(0); }

    double dec(const Decimal& d)
    {
        m_out.u8(d.precision).u32(d.raw);
        return d.value;
    }
    uint8_t u8(uint8_t value)
    {
        m_out.u8(value);
        return value;
    }
    uint16_t u16(uint16_t value)
    {
        m_out.u16(value);
        return value;
    }
    uint32_t u32(uint32_t value)
    {
        m_out.u32(value);
        return value;
    }
    std::string text(const std::string& value)
    {
        m_out.string(value);
        return value;
    }
    // A value the page carries and the client does not keep.
    PageWriter& drop(const std::string& bytes)
    {
        m_out.raw(bytes);
        return *this;
    }
    Bytes& out() { return m_out; }
    std::string bytes() const { return m_out.bytes(); }

private:
    Bytes m_out;
};

inline std::string head(uint8_t type, uint8_t status = 0)
{
    return Bytes().u8(kOpcode).u8(type).u8(status).bytes();
}

using testsupport::event;
using testsupport::form;

class EncyclopediaMessagesTest : public testsupport::FeatureMessageTest
{
protected:
    // The harness profile of the version, with exactly the features given.
    void use(uint16_t version, const Features& features = {}) { useHarnessProfile(version, features); }

    void expectFixtures(const std::vector<Fixture>& fixtures)
    {
        for (const Fixture& f : fixtures) {
            SCOPED_TRACE(f.name + " at " + std::to_string(f.version));
            use(f.version, f.features);
            EXPECT_EQ(parse(f.bytes), f.events());
        }
    }
};
// ---- page 13: offence statistics ------------------------------------------------------------

// Offence statistics at the version: the flat critical parts, seven
// perfect-shot values and the target bonuses after 1509, the pierce after
// 1520. The record holds what the page carries; the rest stays 0 or empty.
inline std::pair<std::string, EncyclopediaCharacterOffenceStats> offenceStats(uint16_t version)
{
    const bool extended = version > 1509;
    PageWriter w(13);
    EncyclopediaCharacterOffenceStats s;
    s.critChanceTotal = w.dec(kTwelvePointThreeFour);
    s.critChanceEquipament = w.dec(whole(2));
    if (extended)
        s.critChanceFlat = w.dec(whole(3));
    s.critChanceImbuement = w.dec(whole(4));
    s.critChanceWheel = w.dec(whole(5));
    s.critChanceConcoction = w.dec(whole(6));
    s.critDamageTotal = w.dec(whole(7));
    s.critDamageEquipament = w.dec(whole(8));
    if (extended)
        s.critDamageFlat = w.dec(whole(9));
    s.critDamageImbuement = w.dec(whole(10));
    s.critDamageWheel = w.dec(whole(11));
    s.critDamageConcoction = w.dec(whole(12));
    uint32_t next = 13;
    for (double* leech :
         {&s.lifeLeechTotal, &s.lifeLeechEquipament, &s.lifeLeechImbuement, &s.lifeLeechWheel, &s.lifeLeechEventBonus,
          &s.manaLeechTotal, &s.manaLeechEquipament, &s.manaLeechImbuement, &s.manaLeechWheel, &s.manaLeechEventBonus})
        *leech = w.dec(whole(next++));
    s.onslaught = w.dec(kOneThousandth);
    s.onslaughtBase = w.dec(kLowest);
    s.onslaughtBonus = w.dec(whole(25));
    s.onslaughtEventBonus = w.dec(whole(26));
    s.cleavePercent = w.dec(kMinusFive);
    const std::vector<uint16_t> shots =
        extended ? std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7} : std::vector<uint16_t>{1, 2, 3, 4, 5};
    for (const uint16_t shot : shots)
        s.perfectShotDamage.push_back(w.u16(shot));
    s.flatDamage = w.u16(100);
    s.flatDamageBase = w.u16(101);
    s.flatDamageWheel = w.u16(102);
    s.weaponAttack = w.u16(103);
    s.weaponFlatModifier = w.u16(104);
    s.weaponDamage = w.u16(105);
    s.weaponSkillType = w.u8(6);
    s.weaponSkillLevel = w.u16(107);
    s.weaponSkillModifier = w.u16(108);
    s.weaponElement = w.u8(9);
    s.weaponElementDamage = w.dec(kTwoAndAHalf);
    s.weaponElementType = w.u8(10);
    w.u8(2);
    s.weaponAccuracy.push_back({w.u8(1), w.dec(whole(90))});
    s.weaponAccuracy.push_back({w.u8(7), w.dec(whole(40))});
    if (extended) {
        s.damagePowerfulFoes = w.dec(whole(27));
        w.u16(1);
        const std::string name = w.text("Dragon Lord");
        s.damageSpecificTargets.push_back({name, w.dec(whole(28))});
        w.u8(1);
        s.damageElements.push_back({w.u8(2), w.dec(whole(29))});
        s.offensiveRuneDamage = w.dec(whole(30));
        s.autoAttackDamage = w.dec(whole(31));
        w.u8(0);
        s.critDamageOffensiveRunes = w.dec(whole(32));
        s.critDamageAutoAttack = w.dec(whole(33));
        s.lifeGainHit = w.u16(201);
        s.manaGainHit = w.u16(202);
        s.lifeGainKill = w.u16(203);
        s.manaGainKill = w.u16(204);
        w.u8(1);
        s.extraDamageSkills.push_back({w.u8(3), w.dec(whole(34)), w.dec(whole(35))});
        w.u8(0);
        w.u8(1);
        s.extraHealingSpells.push_back({w.u8(4), w.dec(whole(36)), w.dec(kMinusFive)});
    }
    if (version > 1520) {
        s.damageHighHp = w.dec(whole(37));
        s.damageLowHp = w.dec(whole(38));
        s.armorPenetration = w.dec(whole(39));
        w.u8(1);
        s.elementalPierce.push_back({w.u8(5), w.dec(whole(40))});
    }
    return {w.bytes(), s};
}

// ---- page 14: defence statistics --------------------------------------------------------------

inline std::pair<std::string, EncyclopediaCharacterDefenceStats> defenceStats(bool harmony)
{
    PageWriter w(14);
    EncyclopediaCharacterDefenceStats s;
    s.dodgeTotal = w.dec(whole(1));
    s.dodgeBase = w.dec(whole(2));
    s.dodgeBonus = w.dec(whole(3));
    w.dec(whole(99));
    s.dodgeWheel = w.dec(kTwelvePointThreeFour);
    s.magicShieldCapacity = w.u32(100000);
    s.magicShieldCapacityFlat = w.u16(500);
    s.magicShieldCapacityPercent = w.dec(kOneThousandth);
    s.reflectPhysical = w.u16(7);
    s.armor = w.u16(80);
    if (harmony)
        w.u16(0xABCD);
    s.defense = w.u16(40);
    s.defenseEquipment = w.u16(35);
    s.defenseSkillType = w.u8(5);
    s.shieldingSkill = w.u16(110);
    s.defenseWheel = w.u16(3);
    w.u16(0x5555);
    s.mitigation = w.dec(whole(4));
    s.mitigationBase = w.dec(whole(5));
    s.mitigationEquipment = w.dec(whole(6));
    s.mitigationShield = w.dec(whole(7));
    s.mitigationWheel = w.dec(whole(8));
    s.mitigationCombatTactics = w.dec(kMinusFive);
    // Three resistance entries in 10 bytes: tag 1; tag 4, element 2, a
    // decimal; tag 0.
    w.drop(Bytes().u8(3).u8(1).u8(4).u8(2).u8(kTwoAndAHalf.precision).u32(kTwoAndAHalf.raw).u8(0).bytes());
    s.resistances = {{2, 2.5}};
    return {w.bytes(), s};
}

// ---- page 15: miscellaneous statistics ----------------------------------------------------------

inline std::pair<std::string, EncyclopediaCharacterMiscStats> miscStats()
{
    PageWriter w(15);
    EncyclopediaCharacterMiscStats s;
    s.momentumTotal = w.dec(whole(1));
    s.momentumBase = w.dec(whole(2));
    s.momentumBonus = w.dec(whole(3));
    s.momentumWheel = w.dec(kMinusFive);
    w.dec(whole(99));
    s.dodgeTotal = w.dec(whole(4));
    s.dodgeBase = w.dec(whole(5));
    s.dodgeBonus = w.dec(whole(6));
    s.dodgeWheel = w.dec(whole(7));
    s.damageReflectionTotal = w.dec(whole(8));
    s.damageReflectionBase = w.dec(kOneThousandth);
    s.damageReflectionBonus = w.dec(whole(9));
    s.haveBlesses = w.u8(5);
    s.totalBlesses = w.u8(8);
    // A concoction or food keeps its id and its duration only.
    const auto effect = [&w](uint16_t id, uint8_t first, uint8_t second, uint32_t duration) {
        EncyclopediaActiveEffect kept;
        kept.id = w.u16(id);
        w.u8(first);
        w.u8(second);
        kept.duration = w.u32(duration);
        return kept;
    };
    w.u8(2);
    s.concoctions.push_back(effect(36723, 1, 2, 3600));
    s.concoctions.push_back(effect(1, 255, 255, 0xFFFFFFFF));
    w.u8(1);
    s.activeFoods.push_back(effect(3725, 3, 4, 600));
    w.u8(1);
    s.weaponProficiencyAugments.push_back({w.u16(65535), w.u8(1), w.dec(kTwelvePointThreeFour)});
    w.u8(0);
    w.u8(2);
    s.equippedAugments.push_back({w.u16(10), w.u8(2), w.dec(whole(10))});
    s.equippedAugments.push_back({w.u16(11), w.u8(3), w.dec(kLowest)});
    return {w.bytes(), s};
}

constexpr uint16_t kStatisticsVersions[] = {1509, 1510, 1520, 1521};

inline std::vector<Fixture> statisticsFixtures()
{
    std::vector<Fixture> fixtures;
    for (const uint16_t version : kStatisticsVersions) {
        const auto [bytes, offence] = offenceStats(version);
        fixtures.push_back({"offence statistics", version, {}, bytes, [offence = offence] {
                                return Events{event("onEncyclopediaCharacterOffenceStats", offence)};
                            }});
        for (const bool harmony : {false, true}) {
            const auto [defenceBytes, defence] = defenceStats(harmony);
            fixtures.push_back(
                {harmony ? "defence statistics with feature 130" : "defence statistics", version,
                 harmony ? Features{Crv::kFeatureHarmony} : Features{}, defenceBytes,
                 [defence = defence] { return Events{event("onEncyclopediaCharacterDefenceStats", defence)}; }});
        }
        const auto [miscBytes, misc] = miscStats();
        fixtures.push_back({"miscellaneous statistics", version, {}, miscBytes, [misc = misc] {
                                return Events{event("onEncyclopediaCharacterMiscStats", misc)};
                            }});
    }
    return fixtures;
}

} // namespace encyclopediatest
