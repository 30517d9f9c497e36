// The player state messages read through the dispatcher: the statistics and
// skills in the layouts of each generation, the condition states, the modes
// the server sets, the player's information, the equipment, the counts of
// what the player carries (compact counts, tiers, the cap, an oversized
// list), the goods an NPC may buy, the cooldowns and the world's light and
// time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/player_messages_test_support.h"
#include "game/world/item.h"
#include "game/world/local_player.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
using F = std::vector<Crv::GameFeature>;
namespace ids = testsupport::ids;

// The lowest protocol used here whose inventory counts are compact: 1499 still reads plain u16
// counts. SetUp also passes it as the last supported version, so raise the two together if a test
// needs a higher protocol.
constexpr uint16_t kCompactProtocol = 1500;

// Makes the inherited player visible to Lua as "player" and records its callbacks, so that a test
// can compare the events a message raises as strings such as "player.onVocationChange(4, 0)".
// Values that raise nothing of interest are read back from m_player instead.
class PlayerStateTest : public testsupport::PlayerMessagesTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the lines below use the player and the event
        // recorder it provides.
        PlayerMessagesTest::SetUp();
        g_gameConfig.setLastSupportedVersion(kCompactProtocol);
        g_lua.pushObject(m_player);
        g_lua.setGlobal("player");
        run("objectNames.player = player");
        m_events.recordObject("player", "player", {"onVocationChange", "onStatesChange"});
        // Not an "on" field: recorded by name.
        m_events.recordObject("g_game", "g_game", {"updateInventoryItems"});
    }

    void TearDown() override
    {
        // The map is global and outlives the fixture. A light left behind would make an equal
        // light message in a later test raise no event.
        g_map.setLight(Light{});
        PlayerMessagesTest::TearDown();
    }
};

} // namespace

// At 1281 with wide health: no total capacity, no magic level, a store boost
// with a byte after it and two wide mana shields.
TEST_F(PlayerStateTest, StatsAt1281WithWideHealthCarryTheManaShields)
{
    // The layout depends on the version and the features together, so both are chosen before a
    // message is parsed.
    use(1281, {Crv::kFeatureDoubleHealth});
    // The two planted values check opposite things: magic level 9 has to survive, because this
    // message carries none, while total capacity 777 has to be overwritten.
    m_player->setMagicLevel(9, 10);
    m_player->setTotalCapacity(777);
    // After the message type 0xA0 come health, maximum health, free capacity, experience, level,
    // its percent, mana, maximum mana and the store boost. The byte 0xEE is read and dropped; were
    // it not, both shields behind it would be read one byte off.
    parseLinedUp(Bytes()
                     .u8(0xA0)
                     .u32(70000)
                     .u32(80000)
                     .u16(12345)
                     .u32(1000)
                     .u8(50)
                     .u8(40)
                     .u32(90000)
                     .u32(91000)
                     .u16(90)
                     .u8(0xEE)
                     .u32(70)
                     .u32(80)
                     .bytes());
    EXPECT_EQ(m_player->getHealth(), 70000u);
    EXPECT_EQ(m_player->getMaxHealth(), 80000u);
    // The capacity arrives in hundredths and the fraction is cut: 12345 becomes 123.
    EXPECT_EQ(m_player->getFreeCapacity(), 123u);
    // A message without a total capacity does not leave the old value alone but sets 0, which is
    // why 777 is gone.
    EXPECT_EQ(m_player->getTotalCapacity(), 0u);
    EXPECT_EQ(m_player->getExperience(), 1000u);
    EXPECT_EQ(m_player->getLevel(), 50);
    EXPECT_EQ(m_player->getMana(), 90000u);
    EXPECT_EQ(m_player->getMaxMana(), 91000u);
    EXPECT_EQ(m_player->getMagicLevel(), 9) << "no magic level above 1280";
    EXPECT_EQ(m_player->getStoreExpBoostTime(), 90);
    EXPECT_EQ(m_player->getManaShield(), 70u);
    EXPECT_EQ(m_player->getMaxManaShield(), 80u);
}

// Three layouts in turn: the plain message with features off, a 1098 message with many optional
// fields in one go, and the single experience factor used up to 1096.
TEST_F(PlayerStateTest, StatsOfTheOlderLayouts)
{
    // 772 keeps the free capacity as sent, 773 on takes hundredths.
    for (const uint16_t version : {772, 773, 860}) {
        SCOPED_TRACE(version);
        use(version);
        // The three versions read the same bytes, so any difference comes from the version alone:
        // the 4200 sent is held as 4200 at 772 and as 42 from 773 on.
        parseLinedUp(
            Bytes().u8(0xA0).u16(150).u16(200).u16(4200).u32(5000).u8(8).u8(30).u16(60).u16(70).u8(4).u8(55).bytes());
        EXPECT_EQ(m_player->getHealth(), 150u);
        EXPECT_EQ(m_player->getFreeCapacity(), version == 772 ? 4200u : 42u);
        EXPECT_EQ(m_player->getLevel(), 8);
        EXPECT_EQ(m_player->getMana(), 60u);
        EXPECT_EQ(m_player->getMagicLevel(), 4);
        EXPECT_EQ(m_player->getMagicLevelPercent(), 55);
        EXPECT_EQ(m_player->getBaseMagicLevel(), 4) << "the magic level stands in for the base";
        // Without the soul feature the message carries no soul, and the player holds 0.
        EXPECT_EQ(m_player->getSoul(), 0);
    }

    // 1098 with every optional field.
    use(1098,
        {Crv::kFeatureFreeCapacityU32, Crv::kFeatureExperienceU64, Crv::kFeatureTotalCapacity, Crv::kFeatureBaseSkills,
         Crv::kFeatureRegenerationTime, Crv::kFeatureOfflineTrainingTime, Crv::kFeatureStamina,
         Crv::kFeatureExperienceRates, Crv::kFeatureLevelU16, Crv::kFeatureSoul, Crv::kFeatureLevelPercentU16});
    // The order on the wire is fixed whatever the order of the features. After the u16 level
    // percent 99 come five rates (100 to 250), mana 60 and 70, then magic level 12, its base 10
    // and its percent 33. Soul, stamina, base speed, regeneration and training follow, and the
    // store boost 30 ends the message with one dropped byte.
    parseLinedUp(Bytes()
                     .u8(0xA0)
                     .u16(150)
                     .u16(200)
                     .u32(250000)
                     .u32(400000)
                     .u64(5000000000ull)
                     .u16(300)
                     .u16(99)
                     .u16(100)
                     .u16(50)
                     .u16(150)
                     .u16(200)
                     .u16(250)
                     .u16(60)
                     .u16(70)
                     .u8(12)
                     .u8(10)
                     .u8(33)
                     .u8(100)
                     .u16(2520)
                     .u16(220)
                     .u16(600)
                     .u16(700)
                     .u16(30)
                     .u8(0)
                     .bytes());
    // With the u32 feature the free capacity is still in hundredths, as the total capacity is:
    // 250000 gives 2500 and 400000 gives 4000.
    EXPECT_EQ(m_player->getFreeCapacity(), 2500u);
    EXPECT_EQ(m_player->getTotalCapacity(), 4000u);
    // The value is past the u32 maximum of 4294967295, so reading or storing it in 32 bits would
    // show here.
    EXPECT_EQ(m_player->getExperience(), 5000000000ull);
    EXPECT_EQ(m_player->getLevel(), 300);
    EXPECT_EQ(m_player->getExperienceRate(0), 100);
    EXPECT_EQ(m_player->getExperienceRate(1), 50);
    // The rate type is the position on the wire at this version, so type 4 is the fifth value,
    // 250.
    EXPECT_EQ(m_player->getExperienceRate(4), 250);
    EXPECT_EQ(m_player->getMagicLevel(), 12);
    EXPECT_EQ(m_player->getBaseMagicLevel(), 10);
    EXPECT_EQ(m_player->getSoul(), 100);
    EXPECT_EQ(m_player->getStamina(), 2520);
    EXPECT_EQ(m_player->getBaseSpeed(), 220);
    EXPECT_EQ(m_player->getRegenerationTime(), 600);
    EXPECT_EQ(m_player->getOfflineTrainingTime(), 700);
    EXPECT_EQ(m_player->getStoreExpBoostTime(), 30);

    // Up to 1096 the rate is one factor.
    use(1096, {Crv::kFeatureExperienceRates});
    // The factor is sent as a decimal with two places, 1.55, and held as a percentage in rate 0:
    // 155. It sits between the level percent and the mana.
    parseLinedUp(
        Bytes().u8(0xA0).u16(1).u16(1).u16(0).u32(0).u8(1).u8(0).decimal(155, 2).u16(1).u16(1).u8(0).u8(0).bytes());
    EXPECT_EQ(m_player->getExperienceRate(0), 155);

    // A factor outside what a rate holds is kept at its bounds.
    for (const auto& [scaled, rate] : {std::pair{-5, 0}, std::pair{2000000000, 65535}}) {
        SCOPED_TRACE(scaled);
        // The version and features chosen before the loop still apply. A factor of -5 would be
        // -500 percent and is held as 0; 2000000000 would be 200000000000 percent and is held as
        // 65535, the most a u16 can take, instead of wrapping.
        parseLinedUp(Bytes()
                         .u8(0xA0)
                         .u16(1)
                         .u16(1)
                         .u16(0)
                         .u32(0)
                         .u8(1)
                         .u8(0)
                         .decimal(scaled, 0)
                         .u16(1)
                         .u16(1)
                         .u8(0)
                         .u8(0)
                         .bytes());
        EXPECT_EQ(m_player->getExperienceRate(0), rate);
    }
}

// A single 0xA1 message with its optional parts switched on: magic level, skills 0 to 6 with
// bases, the additional skills, the forge skills and the combat block. The values differ from
// field to field, so that a shifted read lands on a wrong number.
TEST_F(PlayerStateTest, SkillsWithTheCombatBlock)
{
    use(1412, {Crv::kFeatureBaseSkills, Crv::kFeatureSkillsU16, Crv::kFeatureBaseSkillsU16,
               Crv::kFeatureAdditionalSkills, Crv::kFeatureAdditionalSkillsFull, Crv::kFeatureSkillsTrailingByte,
               Crv::kFeatureForgeSkills, Crv::kFeatureCombatBlock, Crv::kFeatureHarmony});
    Bytes out;
    // Above 1280 the magic level leads the skills: level 80, base 75, a u16 that no check here
    // looks at, and the percent in hundredths, 4550 for 45.
    out.u8(0xA1).u16(80).u16(75).u16(0).u16(4550);
    // Each skill has a level, a base, an unchecked u16 and a percent in hundredths. Skill 2 sends
    // 2 * 1000 + 99 = 2099, which is held as 20; the 99 shows that the fraction is cut and not
    // rounded up.
    for (uint16_t skill = 0; skill <= 6; ++skill)
        out.u16(100 + skill).u16(90 + skill).u16(0).u16(skill * 1000 + 99);
    // With the full additional skills the run from 7 to 12 has no gaps. These skills have a level
    // and a base but no percent.
    for (uint16_t skill = 7; skill <= 12; ++skill)
        out.u16(skill * 10).u16(skill);
    // The trailing byte feature puts one byte between the additional and the forge skills; it has
    // to be skipped before skill 13 is read.
    out.u8(0xCC);
    // At 1412 the forge skills run up to 16. Below 1332 they stop at 15.
    for (uint16_t skill = 13; skill <= 16; ++skill)
        out.u16(skill * 10).u16(skill);
    // The first u32 is a total capacity of its own, which the combat block replaces further on;
    // the second must be read to stay aligned.
    out.u32(123).u32(0);
    // The combat block.
    out.u32(500000).u32(450000).u16(11).u16(66).u8(3).decimal(25, 1).u8(4);
    // Five imbuement values in a row, without a count in front of them.
    for (int i = 1; i <= 5; ++i)
        out.decimal(i, 0);
    // The six defence values. The third, 3, is on the wire because of the harmony feature; the
    // fourth and fifth are decimals, 4.5 and -0.5, which also covers a negative one.
    out.u16(1).u16(2).u16(3).decimal(45, 1).decimal(-5, 1).u16(6);
    // A count of 3, then pairs of element and value. Element 1 comes twice, with 10 and then 30,
    // so three pairs leave two entries.
    out.u8(3).u8(1).decimal(10, 0).u8(2).decimal(20, 0).u8(1).decimal(30, 0);
    out.decimal(7, 0).decimal(8, 0).decimal(9, 0);
    parseLinedUp(out.bytes());

    EXPECT_EQ(m_player->getMagicLevel(), 80);
    EXPECT_EQ(m_player->getBaseMagicLevel(), 75);
    EXPECT_EQ(m_player->getMagicLevelPercent(), 45);
    EXPECT_EQ(m_player->getSkillLevel(2), 102);
    EXPECT_EQ(m_player->getSkillBaseLevel(2), 92);
    // Skill 2 sent 2099 hundredths, so 20 is held.
    EXPECT_EQ(m_player->getSkillLevelPercent(2), 20);
    EXPECT_EQ(m_player->getSkillLevel(10), 100);
    EXPECT_EQ(m_player->getSkillBaseLevel(12), 12);
    EXPECT_EQ(m_player->getSkillLevel(16), 160);
    // The capacity in front of the block was 123, the block itself says 500000 hundredths. Reading
    // them in the other order would leave 123.
    EXPECT_EQ(m_player->getTotalCapacity(), 5000u) << "the combat block's capacity comes last";
    EXPECT_EQ(m_player->getBaseCapacity(), 4500u);
    EXPECT_EQ(m_player->getFlatDamageHealing(), 11);
    EXPECT_EQ(m_player->getAttackValue(), 66);
    EXPECT_EQ(m_player->getAttackElement(), 3);
    EXPECT_DOUBLE_EQ(m_player->getConvertedDamagePercent(), 2.5);
    EXPECT_EQ(m_player->getConvertedDamageElement(), 4);
    EXPECT_EQ(m_player->getImbuements(), (std::array<double, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(m_player->getDefenseInfo().third, 3);
    EXPECT_DOUBLE_EQ(m_player->getDefenseInfo().fifth, -0.5);
    EXPECT_EQ(m_player->getDefenseInfo().sixth, 6);
    EXPECT_EQ(m_player->getCombatAbsorbValues(), (std::map<uint8_t, double>{{1, 30.0}, {2, 20.0}}))
        << "a repeated element keeps its last value";
    EXPECT_EQ(m_player->getForgeBonuses(), (std::array<double, 3>{7, 8, 9}));
}

// Each row writes only what its version and features put on the wire. Skills that are left out
// must keep the values they had, not fall to 0.
TEST_F(PlayerStateTest, SkillsOfTheOlderLayouts)
{
    // Without the base skills the level stands in for the base; without
    // feature 109 skills 10 and 12 are absent; below 1332 skill 16 is.
    const struct
    {
        uint16_t version;
        F features;
    } cases[] = {
        {860, {}},
        {1098, {Crv::kFeatureAdditionalSkills}},
        {1098, {Crv::kFeatureForgeSkills}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        use(c.version, c.features);
        // Level 1 is planted in skills 10 and 16, which no row sends, so that a parser that reads
        // or clears them is noticed.
        m_player->setSkill(10, 1, 0);
        m_player->setSkill(16, 1, 0);
        Bytes out;
        out.u8(0xA1);
        // In this layout a skill is two bytes, level and whole percent, with no base between them:
        // skill 3 sends 13 and 3.
        for (uint8_t skill = 0; skill <= 6; ++skill)
            out.u8(10 + skill).u8(skill);
        // The first feature of a row decides what is written after skill 6, so a new row has to
        // put its deciding feature first.
        const bool additional = !c.features.empty() && c.features[0] == Crv::kFeatureAdditionalSkills;
        if (additional) {
            // Skills 10 and 12 are missing from the list, so 11 follows 9 directly. A parser that
            // expected 10 there would give it the value 110 of skill 11.
            for (const uint16_t skill : {7, 8, 9, 11})
                out.u16(skill * 10).u16(skill);
        }
        const bool forge = !c.features.empty() && c.features[0] == Crv::kFeatureForgeSkills;
        if (forge) {
            // At 1098 the forge skills end with 15. Two u32 values follow them, the first of which
            // is the total capacity.
            for (const uint16_t skill : {13, 14, 15})
                out.u16(skill * 10).u16(skill);
            out.u32(321).u32(0);
        }
        parseLinedUp(out.bytes());
        EXPECT_EQ(m_player->getSkillLevel(3), 13);
        EXPECT_EQ(m_player->getSkillBaseLevel(3), 13);
        EXPECT_EQ(m_player->getSkillLevelPercent(3), 3);
        EXPECT_EQ(m_player->getSkillLevel(10), 1);
        EXPECT_EQ(m_player->getSkillLevel(16), 1);
        if (additional) {
            EXPECT_EQ(m_player->getSkillLevel(11), 110);
        }
        if (forge) {
            EXPECT_EQ(m_player->getSkillLevel(15), 150);
            // This capacity is held as sent, 321, and not divided by 100 as the capacities of the
            // statistics are.
            EXPECT_EQ(m_player->getTotalCapacity(), 321u);
        }
    }
}

// The states are a u8 up to 1280, or a u16 with the feature, a u32 from 1281 to 1404 and a u64
// from 1405. Most boundaries have a row on each side, and several values set the top bit of their
// width so that a narrower read would lose it.
TEST_F(PlayerStateTest, StatesTakeTheWidthOfTheirGeneration)
{
    const struct
    {
        uint16_t version;
        F features;
        std::string bytes;
        uint64_t states;
    } cases[] = {
        {860, {}, Bytes().u8(0x81).bytes(), 0x81},
        {860, {Crv::kFeaturePlayerStatesU16}, Bytes().u16(0x8001).bytes(), 0x8001},
        {1280, {}, Bytes().u8(0x81).bytes(), 0x81},
        {1280, {Crv::kFeaturePlayerStatesU16}, Bytes().u16(0x8001).bytes(), 0x8001},
        {1281, {}, Bytes().u32(0x80000001).bytes(), 0x80000001},
        {1281, {Crv::kFeaturePlayerStatesTrailingByte}, Bytes().u32(7).u8(0xFF).bytes(), 7},
        {1404, {}, Bytes().u32(9).bytes(), 9},
        {1405, {}, Bytes().u64(0x100000001ull).bytes(), 0x100000001ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        use(c.version, c.features);
        // The expected value is the whole mask. For 0x100000001 only bits 0 and 32 are set, so a
        // u32 read at 1405 would give 1.
        parseLinedUp(Bytes().u8(0xA2).raw(c.bytes).bytes());
        EXPECT_EQ(m_player->getStates(), c.states);
    }
}

// Four events are expected for each message, in the order fight, chase, safe fight and PVP, even
// where a mode keeps its value: the first row sends no PVP mode and still gets onPVPModeChange(0).
TEST_F(PlayerStateTest, TheServersModesGoThroughTheSession)
{
    const struct
    {
        F features;
        std::string bytes;
        std::vector<std::string> events;
    } cases[] = {
        {{},
         Bytes().u8(1).u8(1).u8(0).bytes(),
         {"g_game.onFightModeChange(1)", "g_game.onChaseModeChange(1)", "g_game.onSafeFightChange(false)",
          "g_game.onPVPModeChange(0)"}},
        {{Crv::kFeaturePvpMode},
         Bytes().u8(3).u8(0).u8(1).u8(2).bytes(),
         {"g_game.onFightModeChange(3)", "g_game.onChaseModeChange(0)", "g_game.onSafeFightChange(true)",
          "g_game.onPVPModeChange(2)"}},
        // Without the fight mode on the wire the session's stays.
        {{Crv::kFeatureFightModesWithoutAttack},
         Bytes().u8(1).u8(0).u8(3).bytes(),
         {"g_game.onFightModeChange(2)", "g_game.onChaseModeChange(1)", "g_game.onSafeFightChange(false)",
          "g_game.onPVPModeChange(3)"}},
    };
    // The layout of this message depends on features and not on the version, so every row is run
    // against every profile.
    for (const auto& profile : testsupport::kVersionProfiles) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(profile.name) + " " + testsupport::hexOf(c.bytes));
            use(profile, c.features);
            // Gives the session a known start: fight 2, chase 0, safe fight on, PVP 0. The last
            // row depends on it, since it sends no fight mode and expects the 2 to come back.
            g_game.combat().processPlayerModes(2, 0, true, 0);
            // Drops whatever the preset raised, so that the comparison sees only what the message
            // raises.
            m_events.clear();
            EXPECT_EQ(parseLinedUp(Bytes().u8(0xA7).raw(c.bytes).bytes()), c.events);
        }
    }
}

// Covers two messages: 0xB5, which carries a direction, and 0x9F in a wide and a narrow layout.
TEST_F(PlayerStateTest, CancelWalkTurnsThePlayerAndPlayerInfoSetsVocationAndSpells)
{
    use(860);
    parseLinedUp(Bytes().u8(0xB5).u8(Crv::West).bytes());
    EXPECT_EQ(m_player->getDirection(), Crv::West);

    use(1281, {Crv::kFeaturePlayerInfoU32, Crv::kFeaturePlayerInfoByte, Crv::kFeatureSpellsU16});
    // Premium 1, a u32, vocation 4, a byte of its own feature, then a u16 count of 2 with the u16
    // spells 300 and 7, and one last byte. 300 does not fit in a u8, so it needs the wide spells.
    const std::string info = Bytes().u8(0x9F).u8(1).u32(0).u8(4).u8(0).u16(2).u16(300).u16(7).u8(0).bytes();
    // The message is sent twice in one packet. The first changes the vocation from 0 to 4, which
    // gives the arguments new and old; the second finds 4 already held and adds no event.
    EXPECT_EQ(parseLinedUp(info + info), std::vector<std::string>{"player.onVocationChange(4, 0)"})
        << "only a change of vocation is raised";
    EXPECT_TRUE(m_player->isPremium());
    EXPECT_EQ(m_player->getSpells(), (std::vector<uint16_t>{300, 7}));

    use(860);
    // Without the features the u32 and the extra bytes are gone and a spell is a u8, while the
    // count stays a u16.
    parseLinedUp(Bytes().u8(0x9F).u8(0).u8(4).u16(1).u8(9).bytes());
    EXPECT_FALSE(m_player->isPremium());
    // The new list replaces the old one: 300 and 7 are gone, not joined by 9.
    EXPECT_EQ(m_player->getSpells(), std::vector<uint16_t>{9});
}

TEST_F(PlayerStateTest, EquipmentSlotsTakeAndLoseTheirItems)
{
    use(860);
    // 0x78 names a slot and the item put in it; 0x79 names only the slot and empties it.
    parseLinedUp(Bytes().u8(0x78).u8(Crv::InventorySlot(1)).u16(ids::kCommon).bytes());
    // An ASSERT and not an EXPECT, because the next line dereferences the item.
    ASSERT_NE(m_player->getInventoryItem(1), nullptr);
    EXPECT_EQ(m_player->getInventoryItem(1)->getId(), ids::kCommon);
    parseLinedUp(Bytes().u8(0x79).u8(1).bytes());
    EXPECT_EQ(m_player->getInventoryItem(1), nullptr);
}

// The first byte of a compact count tells its length: below 64 it is the count, from 64 to 127 one
// more byte follows, and 128 is followed by three. So 127 and 255 give 63 * 256 + 255 = 16383, and
// 128, 1, 0, 0 give 65536.
TEST_F(PlayerStateTest, CompactCountsTakeOneTwoOrFourBytes)
{
    const struct
    {
        std::string bytes;
        uint32_t count;
    } cases[] = {
        {Bytes().u8(63).bytes(), 63},
        {Bytes().u8(64).u8(5).bytes(), 5},
        {Bytes().u8(127).u8(255).bytes(), 16383},
        {Bytes().u8(128).u8(1).u8(0).u8(0).bytes(), 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testsupport::hexOf(c.bytes));
        use(kCompactProtocol);
        // After 0xF5 come a u16 number of entries and then, for each entry, the item id, a tier
        // byte and the count. The one event is raised for the list as a whole.
        EXPECT_EQ(parseLinedUp(Bytes().u8(0xF5).u16(1).u16(ids::kCommon).u8(0).raw(c.bytes).bytes()),
                  std::vector<std::string>{"g_game.updateInventoryItems()"});
        EXPECT_EQ(m_player->getInventoryCount(ids::kCommon, 0), c.count);
    }
    // Up to protocol 1499 counts are plain u16 values.
    for (const uint16_t version : {1412, 1499}) {
        SCOPED_TRACE(version);
        use(version);
        // 300 takes both bytes of the u16. Read as a compact count, its first byte alone would
        // decide the length and the result would differ.
        parseLinedUp(Bytes().u8(0xF5).u16(1).u16(ids::kCommon).u8(0).u16(300).bytes());
        EXPECT_EQ(m_player->getInventoryCount(ids::kCommon, 0), 300u);
    }
}

TEST_F(PlayerStateTest, InventoryCountsAddUpByItemAndTier)
{
    use(kCompactProtocol);
    Bytes out;
    // Counting only the last three bytes of each entry, 16777215, 257 entries come to 4311744255.
    // That is past the u32 maximum of 4294967295, so the sum has to stop at the maximum and not
    // wrap round to a small number.
    constexpr uint16_t kSaturating = 257;
    // The announced size has to equal the entries written below: four single ones and the 257 that
    // saturate.
    out.u8(0xF5).u16(4 + kSaturating);
    // A classified item keeps its tiers apart; an unclassified one does not.
    out.u16(ids::kClassified).u8(1).u8(10);
    out.u16(ids::kClassified).u8(1).u8(5);
    out.u16(ids::kCommon).u8(3).u8(7);
    out.u16(ids::kCommon).u8(5).u8(8);
    // 257 times the largest compact count passes a u32.
    for (uint16_t i = 0; i < kSaturating; ++i)
        out.u16(ids::kStackable).u8(0).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF);
    parseLinedUp(out.bytes());
    // The entries of 10 and 5 share item and tier, so they add up to 15 under tier 1 and leave
    // nothing under tier 0.
    EXPECT_EQ(m_player->getInventoryCount(ids::kClassified, 1), 15u);
    EXPECT_EQ(m_player->getInventoryCount(ids::kClassified, 0), 0u);
    // The entries came with tiers 3 and 5, but the item has no classification, so both are kept
    // under tier 0: 7 + 8 = 15.
    EXPECT_EQ(m_player->getInventoryCount(ids::kCommon, 0), 15u);
    EXPECT_EQ(m_player->getInventoryCount(ids::kStackable, 0), std::numeric_limits<uint32_t>::max());
}

// An oversized list is read past and dropped: the counts held stay, and the
// next message of the same packet is read.
TEST_F(PlayerStateTest, AnOversizedInventoryListIsReadPastAndKeepsTheCounts)
{
    use(kCompactProtocol);
    // Gives the item a count of 42 first. The oversized list names the same item, so taking even
    // one of its entries would change that count.
    parseLinedUp(Bytes().u8(0xF5).u16(1).u16(ids::kCommon).u8(0).u8(42).bytes());
    // One more than the maximum of 10000, the smallest size that is refused.
    constexpr uint16_t kOversized = 10001;
    Bytes out;
    out.u8(0xF5).u16(kOversized);
    // Four bytes per entry, 40004 in all. They are all written, because the parser has to read
    // them past: if it stopped at the size, the rest would be taken for further messages.
    for (uint16_t i = 0; i < kOversized; ++i)
        out.u16(ids::kCommon).u8(0).u8(1);
    // No updateInventoryItems here, since nothing was taken over.
    EXPECT_THAT(parseLinedUp(out.bytes()), testing::IsEmpty());
    EXPECT_EQ(m_player->getInventoryCount(ids::kCommon, 0), 42u);
    EXPECT_EQ(loggedCount("[game_actionBar][parsePlayerInventory]: inventory size 10001 exceeds maximum allowed 10000"),
              1u);
}

// Each good reaches Lua as a pair of item and count. The items print as userdata, so this table
// does not check which item came; AnUnknownGoodsItemComesAsItemZero looks at the ids.
TEST_F(PlayerStateTest, GoodsCarryTheMoneyUpTo1280AndTheBalancesAbove)
{
    const struct
    {
        uint16_t version;
        F features;
        std::string bytes;
        std::string event;
    } cases[] = {
        {1280,
         {},
         Bytes().u32(5000).u8(1).u16(ids::kCommon).u8(3).bytes(),
         "g_game.onPlayerGoods(5000, {[1]={[1]=userdata,[2]=3}})"},
        {1280,
         {Crv::kFeatureMoneyU64, Crv::kFeatureGoodsCountU16},
         Bytes().u64(6000000000ull).u8(1).u16(ids::kCommon).u16(700).bytes(),
         "g_game.onPlayerGoods(6000000000, {[1]={[1]=userdata,[2]=700}})"},
        {1281,
         {},
         Bytes().u8(2).u16(ids::kCommon).u8(1).u16(ids::kStackable).u8(2).bytes(),
         "g_game.onPlayerGoods(350, {[1]={[1]=userdata,[2]=1},[2]={[1]=userdata,[2]=2}})"},
        // Below 1334 the goods are counted in a u8, from it on in a u16.
        {1333,
         {},
         Bytes().u8(1).u16(ids::kCommon).u8(4).bytes(),
         "g_game.onPlayerGoods(350, {[1]={[1]=userdata,[2]=4}})"},
        {1334,
         {},
         Bytes().u16(1).u16(ids::kCommon).u8(4).bytes(),
         "g_game.onPlayerGoods(350, {[1]={[1]=userdata,[2]=4}})"},
        {1340, {}, Bytes().u16(0).bytes(), "g_game.onPlayerGoods(350, {})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        use(c.version, c.features);
        // Above 1280 the message has no money and the event gives the sum of these two balances,
        // 300 + 50 = 350. At 1280 they must play no part, since the event there shows the money
        // sent, 5000 or 6000000000.
        m_player->setResourceBalance(0, 300);
        m_player->setResourceBalance(1, 50);
        // Clears the events that setting the balances may have raised.
        m_events.clear();
        EXPECT_EQ(parseLinedUp(Bytes().u8(0x7B).raw(c.bytes).bytes()), std::vector<std::string>{c.event});
    }
}

// For 0x5E the byte after the first one selects the form: 0 brings two u32 values and a flag and
// raises onPassiveData, 1 brings two bytes and 2 brings nothing, and neither of these raises an
// event. Their rows make sure the bytes are still read.
TEST_F(PlayerStateTest, CooldownsAndTheWorldRaiseTheirEvents)
{
    const struct
    {
        F features;
        std::string bytes;
        std::vector<std::string> events;
    } cases[] = {
        {{}, Bytes().u8(0xA4).u8(12).u32(1500).bytes(), {"g_game.onSpellCooldown(12, 1500)"}},
        {{Crv::kFeatureSpellsU16}, Bytes().u8(0xA4).u16(300).u32(1).bytes(), {"g_game.onSpellCooldown(300, 1)"}},
        {{}, Bytes().u8(0xA5).u8(2).u32(4000).bytes(), {"g_game.onSpellGroupCooldown(2, 4000)"}},
        {{}, Bytes().u8(0xA6).u32(1000).bytes(), {"g_game.onMultiUseCooldown(1000)"}},
        {{}, Bytes().u8(0x5E).u8(9).u8(0).u32(5).u32(6).u8(1).bytes(), {"g_game.onPassiveData(5, 6, true)"}},
        {{}, Bytes().u8(0x5E).u8(9).u8(1).u8(5).u8(6).bytes(), {}},
        {{}, Bytes().u8(0x5E).u8(9).u8(2).bytes(), {}},
        {{},
         Bytes().u8(0x82).u8(6).u8(215).bytes(),
         {"g_game.onWorldLightChange({color=215,intensity=6}, "
          "{color=215,intensity=0})"}},
    };
    for (const auto& profile : testsupport::kVersionProfiles) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(profile.name) + " " + testsupport::hexOf(c.bytes));
            use(profile, c.features);
            // Puts back the default light before each row. The light event carries the new and the
            // old light, and it is not raised when both are equal, so the result must not depend
            // on the row or profile before.
            g_map.setLight(Light{});
            EXPECT_EQ(parseLinedUp(c.bytes), c.events);
        }
    }
    use(1412);
    // Intensity comes before colour on the wire: 6 is the intensity, 215 the colour.
    parseLinedUp(Bytes().u8(0x82).u8(6).u8(215).bytes());
    EXPECT_EQ(g_map.getLight().intensity, 6);
    EXPECT_THAT(parseLinedUp(Bytes().u8(0x82).u8(6).u8(215).bytes()), testing::IsEmpty())
        << "the same light again raises nothing";
}

namespace {

// Every statistic a message may carry, by name, as the player holds it.
using Values = std::map<std::string, uint64_t>;

// Gathers the getters into one map, so that a single comparison covers them and a failure names
// the statistic. Rate 3 is not among them: a wrong value there goes unnoticed by the tests that
// use this map.
Values statsOf(const LocalPlayer& player)
{
    return {
        {"health", player.getHealth()},
        {"maxHealth", player.getMaxHealth()},
        {"freeCapacity", player.getFreeCapacity()},
        {"totalCapacity", player.getTotalCapacity()},
        {"experience", player.getExperience()},
        {"level", player.getLevel()},
        {"levelPercent", player.getLevelPercent()},
        {"rate0", player.getExperienceRate(0)},
        {"rate1", player.getExperienceRate(1)},
        {"rate2", player.getExperienceRate(2)},
        {"rate4", player.getExperienceRate(4)},
        {"mana", player.getMana()},
        {"maxMana", player.getMaxMana()},
        {"magicLevel", player.getMagicLevel()},
        {"baseMagicLevel", player.getBaseMagicLevel()},
        {"magicLevelPercent", player.getMagicLevelPercent()},
        {"soul", player.getSoul()},
        {"stamina", player.getStamina()},
        {"baseSpeed", player.getBaseSpeed()},
        {"regeneration", player.getRegenerationTime()},
        {"training", player.getOfflineTrainingTime()},
        {"boost", player.getStoreExpBoostTime()},
        {"manaShield", player.getManaShield()},
        {"maxManaShield", player.getMaxManaShield()},
    };
}

// The values held before each message, apart from any the message sets.
void holdKnownStats(LocalPlayer& player)
{
    // 777 has to be replaced in each row, with the capacity sent or with 0.
    player.setTotalCapacity(777);
    // Level 9 with 10 percent differs from the 4 and 55 that the messages carry, which tells a
    // magic level that was kept from one that was read.
    player.setMagicLevel(9, 10);
    player.setBaseMagicLevel(9);
    // 11 marks a rate that the message did not touch; the rows without rates expect it back.
    for (Crv::ExperienceRate_t kind = 0; kind <= 4; ++kind)
        player.setExperienceRate(kind, 11);
    player.setStoreExpBoostTime(5);
    // Up to 1280 the message has no mana shields and both are set to 0, so these values must not
    // survive there.
    player.setManaShield(1, 2);
}

// The statistics of 860 without features, field by field; a row of the
// table below widens or adds the fields of one feature.
struct StatsFields
{
    std::string health = Bytes().u16(150).u16(200).bytes();
    std::string freeCapacity = Bytes().u16(4200).bytes();
    // Empty means that the field is not on the wire. A row fills it in to add the field.
    std::string totalCapacity;
    std::string experience = Bytes().u32(5000).bytes();
    std::string level = Bytes().u8(8).bytes();
    std::string levelPercent = Bytes().u8(30).bytes();
    std::string rates;
    std::string mana = Bytes().u16(60).u16(70).bytes();
    std::string magicLevel = Bytes().u8(4).u8(55).bytes();
    // Holds soul, stamina, base speed, regeneration or training, whichever the row's feature adds.
    // It takes one of them at a time; a row with two such features would have to write them in
    // wire order itself.
    std::string conditions;

    // Joins the parts in the order the parser reads them. Empty parts add no bytes, so a row need
    // not know where its field belongs.
    std::string bytes() const
    {
        return Bytes().u8(0xA0).bytes() + health + freeCapacity + totalCapacity + experience + level + levelPercent +
               rates + mana + magicLevel + conditions;
    }
};

// What the player holds after holdKnownStats and the plain 860 message. The rates of 11 and the
// boost of 5 were planted and stay; the planted 777 and the shields 1 and 2 become 0; the free
// capacity is 4200 hundredths, hence 42.
const Values kBaselineStats = {
    {"health", 150},      {"maxHealth", 200}, {"freeCapacity", 42},  {"totalCapacity", 0},
    {"experience", 5000}, {"level", 8},       {"levelPercent", 30},  {"rate0", 11},
    {"rate1", 11},        {"rate2", 11},      {"rate4", 11},         {"mana", 60},
    {"maxMana", 70},      {"magicLevel", 4},  {"baseMagicLevel", 4}, {"magicLevelPercent", 55},
    {"soul", 0},          {"stamina", 0},     {"baseSpeed", 0},      {"regeneration", 0},
    {"training", 0},      {"boost", 5},       {"manaShield", 0},     {"maxManaShield", 0},
};

// Takes the first map by value, so the shared baseline stays as it is. A misspelt name in the
// changes adds a new entry, and the comparison with statsOf then fails instead of passing
// unnoticed.
Values with(Values values, const Values& changed)
{
    for (const auto& [name, value] : changed)
        values[name] = value;
    return values;
}

} // namespace

// One feature at a time against the baseline: each widens or adds only its
// own fields, and every other statistic keeps the baseline's value.
TEST_F(PlayerStateTest, EachStatisticsFeatureShapesOnlyItsOwnFields)
{
    const struct
    {
        F features;
        // A plain function pointer, so the lambdas in the rows cannot capture anything; all they
        // change is the StatsFields they are given.
        void (*shape)(StatsFields&);
        // Only the statistics that differ from the baseline. The rest is compared as well, which
        // is how a feature that disturbs a neighbouring field is found.
        Values changed;
    } rows[] = {
        {{}, [](StatsFields&) {}, {}},
        {{Crv::kFeatureFreeCapacityU32},
         [](StatsFields& s) { s.freeCapacity = Bytes().u32(250000).bytes(); },
         {{"freeCapacity", 2500}}},
        {{Crv::kFeatureExperienceU64},
         [](StatsFields& s) { s.experience = Bytes().u64(5000000000ull).bytes(); },
         {{"experience", 5000000000ull}}},
        {{Crv::kFeatureTotalCapacity},
         [](StatsFields& s) { s.totalCapacity = Bytes().u32(400000).bytes(); },
         {{"totalCapacity", 4000}}},
        {{Crv::kFeatureLevelU16}, [](StatsFields& s) { s.level = Bytes().u16(300).bytes(); }, {{"level", 300}}},
        // The wide level percent is kept in hundredths.
        {{Crv::kFeatureLevelPercentU16},
         [](StatsFields& s) { s.levelPercent = Bytes().u16(9950).bytes(); },
         {{"levelPercent", 99}}},
        {{Crv::kFeatureExperienceRates},
         [](StatsFields& s) { s.rates = Bytes().decimal(155, 2).bytes(); },
         {{"rate0", 155}}},
        {{Crv::kFeatureDoubleHealth},
         [](StatsFields& s) {
             s.health = Bytes().u32(70000).u32(80000).bytes();
             // The same feature widens the mana, not just the health, so both parts have to change
             // together.
             s.mana = Bytes().u32(90000).u32(91000).bytes();
         },
         {{"health", 70000}, {"maxHealth", 80000}, {"mana", 90000}, {"maxMana", 91000}}},
        {{Crv::kFeatureBaseSkills},
         [](StatsFields& s) {
             // The base of the magic level stands between the level and the percent: 4, 3, 55.
             s.magicLevel = Bytes().u8(4).u8(3).u8(55).bytes();
             // The base speed belongs to the base skills feature too, but comes much later in the
             // message.
             s.conditions = Bytes().u16(220).bytes();
         },
         {{"baseMagicLevel", 3}, {"baseSpeed", 220}}},
        {{Crv::kFeatureSoul}, [](StatsFields& s) { s.conditions = Bytes().u8(100).bytes(); }, {{"soul", 100}}},
        {{Crv::kFeatureStamina}, [](StatsFields& s) { s.conditions = Bytes().u16(2520).bytes(); }, {{"stamina", 2520}}},
        {{Crv::kFeatureRegenerationTime},
         [](StatsFields& s) { s.conditions = Bytes().u16(600).bytes(); },
         {{"regeneration", 600}}},
        {{Crv::kFeatureOfflineTrainingTime},
         [](StatsFields& s) { s.conditions = Bytes().u16(700).bytes(); },
         {{"training", 700}}},
    };
    for (const auto& row : rows) {
        // The trace shows the number of the row's feature, or 0 for the row without any.
        SCOPED_TRACE(row.features.empty() ? 0 : row.features[0]);
        use(860, row.features);
        // Planted anew for each row, because the message of the row before has overwritten some of
        // these values.
        holdKnownStats(*m_player);
        StatsFields fields;
        row.shape(fields);
        parseLinedUp(fields.bytes());
        EXPECT_EQ(statsOf(*m_player), with(kBaselineStats, row.changed));
    }
}

// Both sides of each version that changes the statistics' layout.
TEST_F(PlayerStateTest, StatisticsLayoutsChangeAtTheirVersions)
{
    // Writes the start that most rows share, up to the level percent. The builder is returned by
    // value, so each row goes on with its own copy. The row for the total capacity at 1280 spells
    // out its bytes, because that field falls between free capacity and experience, inside this
    // start.
    const auto head = [](bool wideHealth = false) {
        Bytes out;
        out.u8(0xA0);
        // Widens only the health. A row that asks for it has to write its mana as u32 values
        // itself.
        if (wideHealth)
            out.u32(70000).u32(80000);
        else
            out.u16(150).u16(200);
        return out.u16(4200).u32(5000).u8(8).u8(30);
    };
    const struct
    {
        const char* name;
        uint16_t version;
        F features;
        std::string bytes;
        // Rows above 1280 list magic level 9 and percent 10 as changes. Those are the planted
        // values, which stay because the message brings none, whereas the baseline has 4 and 55.
        Values changed;
    } rows[] = {
        // Above 1096 five u16 rates, a store boost and a byte after it.
        {"rates at 1097",
         1097,
         {Crv::kFeatureExperienceRates},
         head().u16(100).u16(50).u16(150).u16(200).u16(250).u16(60).u16(70).u8(4).u8(55).u16(30).u8(0).bytes(),
         {{"rate0", 100}, {"rate1", 50}, {"rate2", 150}, {"rate4", 250}, {"boost", 30}}},
        {"rates at 1280",
         1280,
         {Crv::kFeatureExperienceRates},
         head().u16(100).u16(50).u16(150).u16(200).u16(250).u16(60).u16(70).u8(4).u8(55).u16(30).u8(0).bytes(),
         {{"rate0", 100}, {"rate1", 50}, {"rate2", 150}, {"rate4", 250}, {"boost", 30}}},
        // Above 1280 no rate of type 1, no magic level, and mana shields.
        {"rates at 1281",
         1281,
         {Crv::kFeatureExperienceRates},
         head().u16(100).u16(150).u16(200).u16(250).u16(60).u16(70).u16(30).u8(0).u16(7).u16(8).bytes(),
         {{"rate0", 100},
          {"rate2", 150},
          {"rate4", 250},
          {"boost", 30},
          {"magicLevel", 9},
          {"baseMagicLevel", 9},
          {"magicLevelPercent", 10},
          {"manaShield", 7},
          {"maxManaShield", 8}}},
        {"total capacity at 1280",
         1280,
         {Crv::kFeatureTotalCapacity},
         Bytes()
             .u8(0xA0)
             .u16(150)
             .u16(200)
             .u16(4200)
             .u32(400000)
             .u32(5000)
             .u8(8)
             .u8(30)
             .u16(60)
             .u16(70)
             .u8(4)
             .u8(55)
             .u16(30)
             .u8(0)
             .bytes(),
         {{"totalCapacity", 4000}, {"boost", 30}}},
        // Above 1280 feature 8 carries no total capacity: 0 is passed on.
        {"total capacity at 1281",
         1281,
         {Crv::kFeatureTotalCapacity},
         head().u16(60).u16(70).u16(30).u8(0).u16(7).u16(8).bytes(),
         {{"boost", 30},
          {"magicLevel", 9},
          {"baseMagicLevel", 9},
          {"magicLevelPercent", 10},
          {"manaShield", 7},
          {"maxManaShield", 8}}},
        // Without feature 28 the mana shields are u16 values.
        {"narrow shields at 1281",
         1281,
         {},
         head().u16(60).u16(70).u16(30).u8(0).u16(65535).u16(65534).bytes(),
         {{"boost", 30},
          {"magicLevel", 9},
          {"baseMagicLevel", 9},
          {"magicLevelPercent", 10},
          {"manaShield", 65535},
          {"maxManaShield", 65534}}},
        {"wide shields at 1281",
         1281,
         {Crv::kFeatureDoubleHealth},
         head(true).u32(90000).u32(91000).u16(30).u8(0).u32(70000).u32(70001).bytes(),
         {{"health", 70000},
          {"maxHealth", 80000},
          {"mana", 90000},
          {"maxMana", 91000},
          {"boost", 30},
          {"magicLevel", 9},
          {"baseMagicLevel", 9},
          {"magicLevelPercent", 10},
          {"manaShield", 70000},
          {"maxManaShield", 70001}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        use(row.version, row.features);
        holdKnownStats(*m_player);
        parseLinedUp(row.bytes);
        // Compares the whole map, so a field read at the wrong width also shows in the statistics
        // behind it.
        EXPECT_EQ(statsOf(*m_player), with(kBaselineStats, row.changed));
    }
}

namespace {

// The combat block with the defence values 1, 2, (3,) 6 and no absorbs.
std::string combatBlock(bool withThird)
{
    Bytes out;
    // Total capacity 5000 and base capacity 4500, both sent in hundredths, flat value 11, attack
    // 66 of element 3, and 2.5 percent converted to element 4.
    out.u32(500000).u32(450000).u16(11).u16(66).u8(3).decimal(25, 1).u8(4);
    for (int i = 1; i <= 5; ++i)
        out.decimal(i, 0);
    out.u16(1).u16(2);
    // The third value stands in the middle of the defence values. If the parser and the message
    // disagree about it, everything after it is read two bytes off.
    if (withThird)
        out.u16(3);
    // The last byte is the number of absorbs, 0, so the three forge bonuses follow at once.
    out.decimal(45, 1).decimal(-5, 1).u16(6).u8(0);
    out.decimal(7, 0).decimal(8, 0).decimal(9, 0);
    return out.bytes();
}

} // namespace

// One feature at a time over the skills of 860: a swapped gate reads the
// wrong width or misses a field.
TEST_F(PlayerStateTest, EachSkillsFeatureShapesOnlyItsOwnFields)
{
    // How the base level of a skill is sent: not at all, as a u8 or as a u16.
    enum class Base { kNone, kNarrow, kWide };
    const struct
    {
        F features;
        bool wideLevel;
        Base base;
        // The bytes that follow skill 6, for the features that add something behind the skills.
        std::string after;
        // The third defence value to expect: 3 with the harmony feature, and 0 for a combat block
        // without it.
        int third; // -1: no combat block
    } rows[] = {
        {{}, false, Base::kNone, "", -1},
        {{Crv::kFeatureSkillsU16}, true, Base::kNone, "", -1},
        {{Crv::kFeatureBaseSkills}, false, Base::kNarrow, "", -1},
        {{Crv::kFeatureBaseSkills, Crv::kFeatureBaseSkillsU16}, false, Base::kWide, "", -1},
        // Without base skills the wide base has nothing to widen.
        {{Crv::kFeatureBaseSkillsU16}, false, Base::kNone, "", -1},
        {{Crv::kFeatureSkillsTrailingByte}, false, Base::kNone, Bytes().u8(0xCC).bytes(), -1},
        {{Crv::kFeatureCombatBlock}, false, Base::kNone, combatBlock(false), 0},
        {{Crv::kFeatureCombatBlock, Crv::kFeatureHarmony}, false, Base::kNone, combatBlock(true), 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.features));
        use(860, row.features);
        // The nines show what the message did. Without a combat block the first value is still 9;
        // with a block that lacks the third value, that one has to become 0 and not stay 9.
        m_player->setDefenseInfo(9, 9, 9, 0, 0, 9);
        Bytes out;
        out.u8(0xA1);
        for (uint16_t skill = 0; skill <= 6; ++skill) {
            // From 1000 on the level does not fit in a byte, so a u8 read gives a wrong level and
            // shifts the rest.
            if (row.wideLevel)
                out.u16(1000 + skill);
            else
                out.u8(uint8_t(10 + skill));
            if (row.base == Base::kNarrow)
                out.u8(uint8_t(20 + skill));
            else if (row.base == Base::kWide)
                out.u16(500 + skill);
            out.u8(uint8_t(skill));
        }
        parseLinedUp(out.bytes() + row.after);
        for (uint16_t skill = 0; skill <= 6; ++skill) {
            SCOPED_TRACE(skill);
            const int level = row.wideLevel ? 1000 + skill : 10 + skill;
            // Without a base on the wire the level takes its place. For skill 2 the base is 12 or
            // 1002 then, 22 as a u8 and 502 as a u16.
            const int base = row.base == Base::kNone ? level : row.base == Base::kNarrow ? 20 + skill : 500 + skill;
            EXPECT_EQ(m_player->getSkillLevel(skill), level);
            EXPECT_EQ(m_player->getSkillBaseLevel(skill), base);
            EXPECT_EQ(m_player->getSkillLevelPercent(skill), skill);
        }
        const auto& defense = m_player->getDefenseInfo();
        if (row.third < 0) {
            EXPECT_EQ(defense.first, 9) << "no combat block";
            // Goes on to the next row, since the remaining checks need a combat block.
            continue;
        }
        EXPECT_EQ(defense.first, 1);
        EXPECT_EQ(defense.second, 2);
        EXPECT_EQ(defense.third, row.third);
        EXPECT_EQ(defense.sixth, 6);
    }
}

// Both sides of 1280 (the magic level and hundredths percents) and of 1331
// (skill 16).
TEST_F(PlayerStateTest, SkillsLayoutsChangeAtTheirVersions)
{
    const struct
    {
        uint16_t version;
        F features;
        int forgeSkills; // -1: no forge skills
    } rows[] = {
        {1280, {}, -1},
        {1281, {}, -1},
        {1331, {Crv::kFeatureForgeSkills}, 3},
        {1332, {Crv::kFeatureForgeSkills}, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.version);
        use(row.version, row.features);
        // Up to 1280 the message has no magic level, so 9 and 10 must stay; above it they have to
        // be replaced by 80 and 45.
        m_player->setMagicLevel(9, 10);
        m_player->setSkill(16, 1, 0);
        const bool hundredths = row.version > 1280;
        Bytes out;
        out.u8(0xA1);
        // Above 1280 the magic level comes before the skills even without any feature set.
        if (hundredths)
            out.u16(80).u16(75).u16(0).u16(4550);
        for (uint16_t skill = 0; skill <= 6; ++skill) {
            out.u8(uint8_t(10 + skill));
            // The level is a u8 on both sides of 1280, but what follows changes: above it an extra
            // u16 and a percent in hundredths, so skill 3 sends 3099 for 30; up to it one byte, 3.
            if (hundredths)
                out.u16(0).u16(skill * 1000 + 99);
            else
                out.u8(uint8_t(skill));
        }
        // With -1 the bound is 12 and the loop does not run. With 3 it writes skills 13 to 15,
        // with 4 also 16.
        for (int skill = 13; skill < 13 + row.forgeSkills; ++skill)
            out.u16(uint16_t(skill * 10)).u16(uint16_t(skill));
        if (row.forgeSkills > 0)
            out.u32(321).u32(0);
        parseLinedUp(out.bytes());
        EXPECT_EQ(m_player->getMagicLevel(), hundredths ? 80 : 9);
        EXPECT_EQ(m_player->getMagicLevelPercent(), hundredths ? 45 : 10);
        EXPECT_EQ(m_player->getSkillLevel(3), 13);
        EXPECT_EQ(m_player->getSkillLevelPercent(3), hundredths ? 30 : 3);
        if (row.forgeSkills > 0) {
            EXPECT_EQ(m_player->getSkillLevel(15), 150);
        }
        // Only the 1332 row sends skill 16, as 160; in the others the planted 1 has to remain.
        EXPECT_EQ(m_player->getSkillLevel(16), row.forgeSkills == 4 ? 160 : 1);
    }
}

// An item id without a loaded type comes as an item of id 0.
TEST_F(PlayerStateTest, AnUnknownGoodsItemComesAsItemZero)
{
    // The Lua function below calls getId on the goods, so the method has to be bound first.
    g_lua.bindClassMemberFunction<Thing>("getId", &Thing::getId);
    // Replaces the g_game handler with one that keeps the id of each good in goodsIds, since the
    // recorded events show an item only as userdata.
    run("function g_game.onPlayerGoods(money, goods) "
        "goodsIds = {} for i, entry in ipairs(goods) do goodsIds[i] = entry[1]:getId() end end");
    use(860);
    // The first id lies just past the last loaded item. The known item after it shows that the
    // entry is neither left out nor read at a wrong length: two goods are sent and two ids come
    // out, the first of them 0.
    parseLinedUp(Bytes().u8(0x7B).u32(0).u8(2).u16(ids::kLastItem + 1).u8(1).u16(ids::kCommon).u8(2).bytes());
    EXPECT_EQ(testsupport::evalString("table.concat(goodsIds, ',')"), "0," + std::to_string(ids::kCommon));
}
