// The player state messages read through the dispatcher: the statistics and
// skills in the layouts of each generation, the condition states, the modes
// the server sets, the player's information, the equipment, the counts of
// what the player carries (compact counts, tiers, the cap, an oversized
// list), the goods an NPC may buy, the cooldowns and the world's light and
// time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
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

// Inventory counts are compact from this protocol version on. SetUp also names it as the last
// supported version, so that has to happen before a test selects it with use().
constexpr uint16_t kCompactProtocol = 1500;

// A test here selects a version and its features with use(), writes a message beginning with its
// opcode and passes it to parseLinedUp. The result is then read from the player's getters or from
// the recorded events that parseLinedUp returns as strings. Events returned by one call do not
// turn up again in the next, so two calls in a row can be judged separately.
class PlayerStateTest : public testsupport::PlayerMessagesTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because the lines below work on its player and on the
        // Lua state.
        PlayerMessagesTest::SetUp();
        g_gameConfig.setLastSupportedVersion(kCompactProtocol);
        // The player becomes a Lua global before the script line below runs, since that line looks
        // it up by this name. The name given to objectNames and recordObject is the prefix the
        // tests expect, as in "player.onVocationChange(4, 0)".
        g_lua.pushObject(m_player);
        g_lua.setGlobal("player");
        run("objectNames.player = player");
        m_events.recordObject("player", "player", {"onVocationChange", "onStatesChange"});
        // Not an "on" field: recorded by name.
        m_events.recordObject("g_game", "g_game", {"updateInventoryItems"});
    }

    void TearDown() override
    {
        // The map is global and outlives the test. A light left behind would become the old light
        // of a later test, and an equal light raises no event, so the default is put back.
        g_map.setLight(Light{});
        PlayerMessagesTest::TearDown();
    }
};

} // namespace

// At 1281 with wide health: no total capacity, no magic level, a store boost
// with a byte after it and two wide mana shields.
TEST_F(PlayerStateTest, StatsAt1281WithWideHealthCarryTheManaShields)
{
    // The health and mana values sent below are all above 65535, so they come out right only if
    // the wide health feature makes the four fields u32.
    use(1281, {Crv::kFeatureDoubleHealth});
    // Values set in advance tell a field that was not sent from one that was reset: the magic
    // level must still be 9 after the message, while the total capacity must drop from 777 to 0.
    m_player->setMagicLevel(9, 10);
    m_player->setTotalCapacity(777);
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
    // The capacity is sent in hundredths and the fraction is dropped: 12345 becomes 123.
    EXPECT_EQ(m_player->getFreeCapacity(), 123u);
    EXPECT_EQ(m_player->getTotalCapacity(), 0u);
    EXPECT_EQ(m_player->getExperience(), 1000u);
    EXPECT_EQ(m_player->getLevel(), 50);
    EXPECT_EQ(m_player->getMana(), 90000u);
    EXPECT_EQ(m_player->getMaxMana(), 91000u);
    EXPECT_EQ(m_player->getMagicLevel(), 9) << "no magic level above 1280";
    // The boost time is the u16 before the 0xEE byte. If that byte were not skipped, both mana
    // shields after it would be read one byte off.
    EXPECT_EQ(m_player->getStoreExpBoostTime(), 90);
    EXPECT_EQ(m_player->getManaShield(), 70u);
    EXPECT_EQ(m_player->getMaxManaShield(), 80u);
}

TEST_F(PlayerStateTest, StatsOfTheOlderLayouts)
{
    // 772 keeps the free capacity as sent, 773 on takes hundredths.
    for (const uint16_t version : {772, 773, 860}) {
        SCOPED_TRACE(version);
        use(version);
        // The same bytes serve the three versions, so a difference in the result comes from how
        // the version interprets them: 4200 stays 4200 at 772 and becomes 42 at 773 and 860.
        parseLinedUp(
            Bytes().u8(0xA0).u16(150).u16(200).u16(4200).u32(5000).u8(8).u8(30).u16(60).u16(70).u8(4).u8(55).bytes());
        EXPECT_EQ(m_player->getHealth(), 150u);
        EXPECT_EQ(m_player->getFreeCapacity(), version == 772 ? 4200u : 42u);
        EXPECT_EQ(m_player->getLevel(), 8);
        EXPECT_EQ(m_player->getMana(), 60u);
        EXPECT_EQ(m_player->getMagicLevel(), 4);
        EXPECT_EQ(m_player->getMagicLevelPercent(), 55);
        EXPECT_EQ(m_player->getBaseMagicLevel(), 4) << "the magic level stands in for the base";
        // The soul feature is not enabled in these runs, so the message has no soul byte and the
        // getter gives 0.
        EXPECT_EQ(m_player->getSoul(), 0);
    }

    // 1098 with every optional field.
    use(1098,
        {Crv::kFeatureFreeCapacityU32, Crv::kFeatureExperienceU64, Crv::kFeatureTotalCapacity, Crv::kFeatureBaseSkills,
         Crv::kFeatureRegenerationTime, Crv::kFeatureOfflineTrainingTime, Crv::kFeatureStamina,
         Crv::kFeatureExperienceRates, Crv::kFeatureLevelU16, Crv::kFeatureSoul, Crv::kFeatureLevelPercentU16});
    // The optional fields sit between the fixed ones, so their order matters: total capacity
    // follows free capacity, the five rates come between the level's percent and the mana, the
    // base magic level follows the magic level, and soul, stamina, speed, regeneration, offline
    // training and store boost close the message.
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
    EXPECT_EQ(m_player->getFreeCapacity(), 2500u);
    EXPECT_EQ(m_player->getTotalCapacity(), 4000u);
    // Five billion does not fit in a u32, whose largest value is 4294967295, so this fails if the
    // experience is cut to 32 bits anywhere on its way.
    EXPECT_EQ(m_player->getExperience(), 5000000000ull);
    EXPECT_EQ(m_player->getLevel(), 300);
    // The index of a rate is its place on the wire: 100, 50, 150, 200 and 250 are rates 0 to 4.
    EXPECT_EQ(m_player->getExperienceRate(0), 100);
    EXPECT_EQ(m_player->getExperienceRate(1), 50);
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
    // decimal(155, 2) is 155 with two decimal places, a factor of 1.55, which is stored as the
    // percentage 155. It takes the place of the five separate rates used at 1098.
    parseLinedUp(
        Bytes().u8(0xA0).u16(1).u16(1).u16(0).u32(0).u8(1).u8(0).decimal(155, 2).u16(1).u16(1).u8(0).u8(0).bytes());
    EXPECT_EQ(m_player->getExperienceRate(0), 155);

    // A factor outside what a rate holds is kept at its bounds.
    for (const auto& [scaled, rate] : {std::pair{-5, 0}, std::pair{2000000000, 65535}}) {
        // Without decimal places the factors are -5 and 2000000000, or -500 and 200000000000
        // percent. They must end at 0 and 65535, the bounds of a u16, instead of wrapping to some
        // value between.
        SCOPED_TRACE(scaled);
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

TEST_F(PlayerStateTest, SkillsWithTheCombatBlock)
{
    use(1412, {Crv::kFeatureBaseSkills, Crv::kFeatureSkillsU16, Crv::kFeatureBaseSkillsU16,
               Crv::kFeatureAdditionalSkills, Crv::kFeatureAdditionalSkillsFull, Crv::kFeatureSkillsTrailingByte,
               Crv::kFeatureForgeSkills, Crv::kFeatureCombatBlock, Crv::kFeatureHarmony});
    Bytes out;
    // The magic level comes first, as level, base, a further u16 and the percentage in hundredths,
    // so 4550 is read as 45.
    out.u8(0xA1).u16(80).u16(75).u16(0).u16(4550);
    // Skills 0 to 6 use the same four fields. Skill 2 is sent as 102, 92, 0 and 2099, and its
    // percentage comes out as 20 because the fraction is dropped.
    for (uint16_t skill = 0; skill <= 6; ++skill)
        out.u16(100 + skill).u16(90 + skill).u16(0).u16(skill * 1000 + 99);
    // Skills 7 to 12 carry just a level and a base, with no percentage: skill 10 is sent as 100
    // and 10.
    for (uint16_t skill = 7; skill <= 12; ++skill)
        out.u16(skill * 10).u16(skill);
    // This is the byte of the trailing byte feature. It stands between the additional and the
    // forge skills, not at the end of the message.
    out.u8(0xCC);
    for (uint16_t skill = 13; skill <= 16; ++skill)
        out.u16(skill * 10).u16(skill);
    // A first total capacity of 123, in whole units. The combat block below sends 500000
    // hundredths, and the 5000 expected at the end shows that the later value replaces this one.
    out.u32(123).u32(0);
    // The combat block.
    out.u32(500000).u32(450000).u16(11).u16(66).u8(3).decimal(25, 1).u8(4);
    for (int i = 1; i <= 5; ++i)
        out.decimal(i, 0);
    // The six defence values in order. The fifth is negative, -5 with one decimal place or -0.5,
    // so the sign has to survive the reading.
    out.u16(1).u16(2).u16(3).decimal(45, 1).decimal(-5, 1).u16(6);
    // Three pairs of element and percentage follow the count. Element 1 appears twice, with 10 and
    // then 30, so the map ends with two entries and 30 under element 1.
    out.u8(3).u8(1).decimal(10, 0).u8(2).decimal(20, 0).u8(1).decimal(30, 0);
    out.decimal(7, 0).decimal(8, 0).decimal(9, 0);
    parseLinedUp(out.bytes());

    EXPECT_EQ(m_player->getMagicLevel(), 80);
    EXPECT_EQ(m_player->getBaseMagicLevel(), 75);
    EXPECT_EQ(m_player->getMagicLevelPercent(), 45);
    EXPECT_EQ(m_player->getSkillLevel(2), 102);
    EXPECT_EQ(m_player->getSkillBaseLevel(2), 92);
    EXPECT_EQ(m_player->getSkillLevelPercent(2), 20);
    EXPECT_EQ(m_player->getSkillLevel(10), 100);
    EXPECT_EQ(m_player->getSkillBaseLevel(12), 12);
    EXPECT_EQ(m_player->getSkillLevel(16), 160);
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
    // Each case builds the message its feature calls for: the plain skills alone, with the
    // additional skills, or with the forge skills and a capacity.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        use(c.version, c.features);
        // Skills 10 and 16 are not in any of these messages. The level 1 given here must still be
        // there afterwards, which shows that the reader neither touches them nor assigns them a
        // neighbour's value.
        m_player->setSkill(10, 1, 0);
        m_player->setSkill(16, 1, 0);
        Bytes out;
        out.u8(0xA1);
        // Here a plain skill is two bytes, level and percentage: skill 3 is sent as 13 and 3. No
        // base is sent, so 13 is expected for the base as well.
        for (uint8_t skill = 0; skill <= 6; ++skill)
            out.u8(10 + skill).u8(skill);
        // The check for an empty list must come first, because the plain 860 case has no
        // features[0] to look at.
        const bool additional = !c.features.empty() && c.features[0] == Crv::kFeatureAdditionalSkills;
        if (additional) {
            // Skill 11 directly follows 9 on the wire. A reader that counted straight on would
            // store its 110 under skill 10, which is expected to stay at 1.
            for (const uint16_t skill : {7, 8, 9, 11})
                out.u16(skill * 10).u16(skill);
        }
        const bool forge = !c.features.empty() && c.features[0] == Crv::kFeatureForgeSkills;
        if (forge) {
            for (const uint16_t skill : {13, 14, 15})
                out.u16(skill * 10).u16(skill);
            // The capacity after the forge skills is in whole units: 321 is expected back as 321,
            // not divided by a hundred.
            out.u32(321).u32(0);
        }
        parseLinedUp(out.bytes());
        EXPECT_EQ(m_player->getSkillLevel(3), 13);
        EXPECT_EQ(m_player->getSkillBaseLevel(3), 13);
        EXPECT_EQ(m_player->getSkillLevelPercent(3), 3);
        EXPECT_EQ(m_player->getSkillLevel(10), 1);
        EXPECT_EQ(m_player->getSkillLevel(16), 1);
        if (additional)
            EXPECT_EQ(m_player->getSkillLevel(11), 110);
        if (forge) {
            EXPECT_EQ(m_player->getSkillLevel(15), 150);
            EXPECT_EQ(m_player->getTotalCapacity(), 321u);
        }
    }
}

TEST_F(PlayerStateTest, StatesTakeTheWidthOfTheirGeneration)
{
    // The wider values set a bit near the top of their field, 0x8001 for u16 and 0x80000001 for
    // u32, so that a narrower read or a sign extension would show. The field grows to u64 between
    // 1404 and 1405, where 0x100000001 needs the 33rd bit. The 0xFF of the trailing byte case must
    // be read without entering the states.
    const struct
    {
        uint16_t version;
        F features;
        std::string bytes;
        uint64_t states;
    } cases[] = {
        {860, {}, Bytes().u8(0x81).bytes(), 0x81},
        {860, {Crv::kFeaturePlayerStatesU16}, Bytes().u16(0x8001).bytes(), 0x8001},
        {1281, {}, Bytes().u32(0x80000001).bytes(), 0x80000001},
        {1281, {Crv::kFeaturePlayerStatesTrailingByte}, Bytes().u32(7).u8(0xFF).bytes(), 7},
        {1404, {}, Bytes().u32(9).bytes(), 9},
        {1405, {}, Bytes().u64(0x100000001ull).bytes(), 0x100000001ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        use(c.version, c.features);
        parseLinedUp(Bytes().u8(0xA2).raw(c.bytes).bytes());
        EXPECT_EQ(m_player->getStates(), c.states);
    }
}

TEST_F(PlayerStateTest, TheServersModesGoThroughTheSession)
{
    // On the wire the order is fight, chase, safe fight and then PVP mode, each one byte. The
    // first case sends no PVP byte and still expects its event with 0. The last sends no fight
    // byte, so its 1, 0 and 3 are chase, safe fight and PVP.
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
    for (const auto& profile : testsupport::kVersionProfiles) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(profile.name) + " " + testsupport::hexOf(c.bytes));
            use(profile, c.features);
            // A known starting point for each case: the fight mode 2 set here is what the case
            // without a fight byte expects back. Some cases send a mode equal to the one set here
            // and still expect its event, so the events do not depend on a change.
            g_game.processPlayerModes(2, 0, true, 0);
            // Setting the starting modes may itself record events, and these must not mix with
            // those of the message.
            m_events.clear();
            EXPECT_EQ(parseLinedUp(Bytes().u8(0xA7).raw(c.bytes).bytes()), c.events);
        }
    }
}

TEST_F(PlayerStateTest, CancelWalkTurnsThePlayerAndPlayerInfoSetsVocationAndSpells)
{
    use(860);
    parseLinedUp(Bytes().u8(0xB5).u8(Crv::West).bytes());
    EXPECT_EQ(m_player->getDirection(), Crv::West);

    use(1281, {Crv::kFeaturePlayerInfoU32, Crv::kFeaturePlayerInfoByte, Crv::kFeatureSpellsU16});
    // The zeros are fields that the 860 layout further down does not have. The rest is premium,
    // vocation 4, the number of spells and two u16 spells; 300 would not fit in the one byte a
    // spell takes without the feature.
    const std::string info = Bytes().u8(0x9F).u8(1).u32(0).u8(4).u8(0).u16(2).u16(300).u16(7).u8(0).bytes();
    // The message is sent twice in one go. The second copy raises no event as the vocation is
    // already 4, and the spells are still 300 and 7 afterwards, so a new list replaces the old one
    // instead of extending it.
    EXPECT_EQ(parseLinedUp(info + info), std::vector<std::string>{"player.onVocationChange(4, 0)"})
        << "only a change of vocation is raised";
    EXPECT_TRUE(m_player->isPremium());
    EXPECT_EQ(m_player->getSpells(), (std::vector<uint16_t>{300, 7}));

    use(860);
    // At 860 a spell is a single byte, while the number of spells remains a u16.
    parseLinedUp(Bytes().u8(0x9F).u8(0).u8(4).u16(1).u8(9).bytes());
    EXPECT_FALSE(m_player->isPremium());
    EXPECT_EQ(m_player->getSpells(), std::vector<uint16_t>{9});
}

TEST_F(PlayerStateTest, EquipmentSlotsTakeAndLoseTheirItems)
{
    use(860);
    parseLinedUp(Bytes().u8(0x78).u8(Crv::InventorySlot(1)).u16(ids::kCommon).bytes());
    // This has to stop the test on failure, because the next line dereferences the item.
    ASSERT_NE(m_player->getInventoryItem(1), nullptr);
    EXPECT_EQ(m_player->getInventoryItem(1)->getId(), ids::kCommon);
    parseLinedUp(Bytes().u8(0x79).u8(1).bytes());
    EXPECT_EQ(m_player->getInventoryItem(1), nullptr);
}

TEST_F(PlayerStateTest, CompactCountsTakeOneTwoOrFourBytes)
{
    // The first byte decides the length. Below 64 it is the count itself. From 64 it starts a
    // two-byte count with its low six bits on top: 64 and 5 give 0 * 256 + 5 = 5, and 127 and 255
    // give 63 * 256 + 255 = 16383. From 128 three more bytes follow, highest first: 1, 0, 0 is
    // 0x010000 = 65536.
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
        // The list has one entry, made of item id, tier and count. The expected string is the call
        // the reader makes on g_game once the counts are in.
        EXPECT_EQ(parseLinedUp(Bytes().u8(0xF5).u16(1).u16(ids::kCommon).u8(0).raw(c.bytes).bytes()),
                  std::vector<std::string>{"g_game.updateInventoryItems()"});
        EXPECT_EQ(m_player->getInventoryCount(ids::kCommon, 0), c.count);
    }
    // Up to protocol 1499 counts are plain u16 values.
    use(1412);
    parseLinedUp(Bytes().u8(0xF5).u16(1).u16(ids::kCommon).u8(0).u16(300).bytes());
    EXPECT_EQ(m_player->getInventoryCount(ids::kCommon, 0), 300u);
}

TEST_F(PlayerStateTest, InventoryCountsAddUpByItemAndTier)
{
    use(kCompactProtocol);
    Bytes out;
    constexpr uint16_t kSaturating = 257;
    // The length announced must match the entries written below: four single ones and the 257 of
    // the stackable item, 261 together.
    out.u8(0xF5).u16(4 + kSaturating);
    // A classified item keeps its tiers apart; an unclassified one does not.
    out.u16(ids::kClassified).u8(1).u8(10);
    // A second entry with the same item and tier is added to the first, 10 + 5 = 15, and nothing
    // may land under tier 0.
    out.u16(ids::kClassified).u8(1).u8(5);
    // The tiers 3 and 5 are ignored for this item, so 7 + 8 = 15 is found under tier 0.
    out.u16(ids::kCommon).u8(3).u8(7);
    out.u16(ids::kCommon).u8(5).u8(8);
    // 257 times the largest compact count passes a u32.
    for (uint16_t i = 0; i < kSaturating; ++i)
        out.u16(ids::kStackable).u8(0).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF);
    parseLinedUp(out.bytes());
    EXPECT_EQ(m_player->getInventoryCount(ids::kClassified, 1), 15u);
    EXPECT_EQ(m_player->getInventoryCount(ids::kClassified, 0), 0u);
    EXPECT_EQ(m_player->getInventoryCount(ids::kCommon, 0), 15u);
    // The sum must stop at the largest u32. Wrapping around would leave a small count for an item
    // the player has in huge numbers.
    EXPECT_EQ(m_player->getInventoryCount(ids::kStackable, 0), std::numeric_limits<uint32_t>::max());
}

// An oversized list is read past and dropped: the counts held stay, and the
// next message of the same packet is read.
TEST_F(PlayerStateTest, AnOversizedInventoryListIsReadPastAndKeepsTheCounts)
{
    use(kCompactProtocol);
    // A count held from an earlier, valid message, which the oversized list must not change.
    parseLinedUp(Bytes().u8(0xF5).u16(1).u16(ids::kCommon).u8(0).u8(42).bytes());
    // One more than the 10000 entries the reader accepts, so the limit itself is tested. The
    // entries are written in full because the reader still has to step over each of them.
    constexpr uint16_t kOversized = 10001;
    Bytes out;
    out.u8(0xF5).u16(kOversized);
    for (uint16_t i = 0; i < kOversized; ++i)
        out.u16(ids::kCommon).u8(0).u8(1);
    // Dropping the list also means no updateInventoryItems call. Had the entries been applied, the
    // count below would be 10001 instead of 42.
    EXPECT_THAT(parseLinedUp(out.bytes()), testing::IsEmpty());
    EXPECT_EQ(m_player->getInventoryCount(ids::kCommon, 0), 42u);
    EXPECT_EQ(loggedCount("[game_actionBar][parsePlayerInventory]: inventory size 10001 exceeds maximum allowed 10000"),
              1u);
}

TEST_F(PlayerStateTest, GoodsCarryTheMoneyUpTo1280AndTheBalancesAbove)
{
    // Up to 1280 the event's first argument is the money from the message. At 1281 and 1340 no
    // money is sent and the event gives 350, the sum of the balances 300 and 50 set below. The
    // number of goods is one byte at 1281 and a u16 at 1340, where an empty list still raises the
    // event.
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
        {1340, {}, Bytes().u16(0).bytes(), "g_game.onPlayerGoods(350, {})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        use(c.version, c.features);
        // The balances are set for the 1280 cases too, where the expected 5000 and 6000000000 show
        // that the money sent takes precedence over them.
        m_player->setResourceBalance(0, 300);
        m_player->setResourceBalance(1, 50);
        m_events.clear();
        EXPECT_EQ(parseLinedUp(Bytes().u8(0x7B).raw(c.bytes).bytes()), std::vector<std::string>{c.event});
    }
}

TEST_F(PlayerStateTest, CooldownsAndTheWorldRaiseTheirEvents)
{
    // The passive data message (0x5E) has a kind after its first byte. Kind 0 carries two u32
    // values and a flag and raises an event; kinds 1 and 2 have other lengths and are read without
    // one. The light event gets the new light followed by the old one, here the default with
    // colour 215 and intensity 0.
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
            // The cases are repeated for each version profile. Without this reset the light case
            // would find its own light from the previous profile and raise nothing.
            g_map.setLight(Light{});
            EXPECT_EQ(parseLinedUp(c.bytes), c.events);
        }
    }
    use(1412);
    parseLinedUp(Bytes().u8(0x82).u8(6).u8(215).bytes());
    EXPECT_EQ(g_map.getLight().intensity, 6);
    EXPECT_THAT(parseLinedUp(Bytes().u8(0x82).u8(6).u8(215).bytes()), testing::IsEmpty())
        << "the same light again raises nothing";
}
