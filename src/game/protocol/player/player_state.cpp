// The local player's own state as the server keeps it: statistics, skills and
// combat values, condition states, combat modes and the player's premium,
// vocation and spells, the resting area and the monk's harmony. The fields
// each message carries follow the client version and the game features; a
// value the message does not carry is passed on as 0.

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "game/protocol/player/player_messages.h"
#include "game/protocol/player/player_state_features.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game.h"
#include "game/world/local_player.h"
#include "script/lua_interface.h"

namespace {

using worldreading::feature;
using worldreading::readU16Or8;

// Free capacity comes in hundredths above this version.
constexpr uint16_t kLastWholeCapacityVersion = 772;
// The experience rates are u16 values above it, one double up to it; the
// store experience boost starts above it too.
constexpr uint16_t kLastDoubleRateVersion = 1096;
// The last version of the old layouts: magic level in the statistics, skill
// percents in one byte, player states of at most 16 bits.
constexpr uint16_t kLastClassicVersion = 1280;
// Skill 16 comes above this version.
constexpr uint16_t kLastVersionWithoutSkill16 = 1331;
// From client version 1281 up to this one the player states come as a u32, and above it as a u64.
constexpr uint16_t kLastVersionWithU32States = 1404;
// Serves both directions: a factor is multiplied by it, and a value sent in hundredths is divided
// by it. The integer division drops the remainder, so 4550 gives 45.
constexpr uint16_t kHundredths = 100;

namespace rate {
constexpr Crv::ExperienceRate_t kBase = 0;
// Comes on the wire only for client versions 1097 to 1280. For other versions nothing is read or
// set for this kind.
constexpr Crv::ExperienceRate_t kLow = 1;
constexpr Crv::ExperienceRate_t kLast = 4;
} // namespace rate

constexpr Crv::Skill kLastClassicSkill = 6;
// Both ends of this range are inclusive, and it directly follows the classic skills 0 to 6.
constexpr Crv::Skill kFirstAdditionalSkill = 7;
constexpr Crv::Skill kLastAdditionalSkill = 12;
// Among the additional skills, these two need one feature more.
constexpr Crv::Skill kOptionalSkillA = 10;
constexpr Crv::Skill kOptionalSkillB = 12;
constexpr Crv::Skill kFirstForgeSkill = 13;
constexpr Crv::Skill kLastForgeSkill = 16;
// Changing this count also means changing the setImbuements call, which names each index by hand.
constexpr int kImbuementValues = 5;

// The comparison is strict, so a client whose version equals one of the constants above still gets
// the older layout.
bool versionAbove(uint16_t version)
{
    return g_game.getClientVersion() > version;
}

// The feature must match what the server writes: a wrong width takes two bytes too many or too few
// and shifts every later read of the message.
uint32_t readWide(const InputMessagePtr& msg, Crv::GameFeature wide)
{
    return feature(wide) ? msg->getU32() : msg->getU16();
}

// A rate the server sends as a factor: in hundredths, kept inside a u16.
uint16_t rateOfFactor(double factor)
{
    // A factor of 1.5 becomes 150. The clamp comes before the cast because converting a double
    // outside the u16 range is undefined; 700.0 gives 70000 and is held at 65535.
    const double hundredths = std::trunc(factor * kHundredths);
    return uint16_t(std::clamp(hundredths, 0.0, double(UINT16_MAX)));
}

void readExperienceRates(const InputMessagePtr& msg, LocalPlayer* player)
{
    // The value is an argument, so it is read from the message before the player is tested. The
    // bytes are therefore consumed even when there is no player to receive them.
    auto set = [player](Crv::ExperienceRate_t kind, uint16_t value) {
        if (player)
            player->setExperienceRate(kind, value);
    };
    // Up to version 1096 the double is the only rate in the message, so the kinds 1 to 4 are left
    // untouched.
    if (!versionAbove(kLastDoubleRateVersion)) {
        set(rate::kBase, rateOfFactor(msg->getDouble()));
        return;
    }
    set(rate::kBase, msg->getU16());
    if (!versionAbove(kLastClassicVersion))
        set(rate::kLow, msg->getU16());
    // Three u16 values in stream order, for the kinds 2, 3 and 4.
    for (Crv::ExperienceRate_t kind = rate::kLow + 1; kind <= rate::kLast; ++kind)
        set(kind, msg->getU16());
}

// The statistics, as read before they are applied.
struct StatFields
{
    // The zero defaults matter: a reader that skips a field leaves it alone, and applyStats still
    // passes every field on.
    uint32_t health = 0, maxHealth = 0;
    uint32_t freeCapacity = 0, totalCapacity = 0;
    uint64_t experience = 0;
    uint16_t level = 0, levelPercent = 0;
    uint32_t mana = 0, maxMana = 0;
    uint32_t manaShield = 0, maxManaShield = 0;
    uint8_t soul = 0;
    uint16_t stamina = 0, baseSpeed = 0, regeneration = 0, training = 0;
};

void readCapacityAndProgress(const InputMessagePtr& msg, StatFields& stats)
{
    stats.freeCapacity = readWide(msg, Crv::kFeatureFreeCapacityU32);
    // Only above version 772 does 40000 on the wire mean a capacity of 400; older clients take the
    // number as it is.
    if (versionAbove(kLastWholeCapacityVersion))
        stats.freeCapacity /= kHundredths;
    // Needs both the feature and a version up to 1280. Otherwise no bytes are read and the total
    // stays 0.
    if (feature(Crv::kFeatureTotalCapacity) && !versionAbove(kLastClassicVersion))
        stats.totalCapacity = msg->getU32() / kHundredths;
    stats.experience = feature(Crv::kFeatureExperienceU64) ? msg->getU64() : msg->getU32();
    stats.level = readU16Or8(msg, Crv::kFeatureLevelU16);
    stats.levelPercent = readU16Or8(msg, Crv::kFeatureLevelPercentU16);
}

// Used up to version 1280 only; above it parsePlayerSkills reads the magic level instead.
void readClassicMagicLevel(const InputMessagePtr& msg, LocalPlayer* player)
{
    const uint8_t level = msg->getU8();
    // Without the base skills feature no byte is sent here, and the base is taken to equal the
    // level.
    const uint8_t base = feature(Crv::kFeatureBaseSkills) ? msg->getU8() : level;
    const uint8_t percent = msg->getU8();
    if (player) {
        player->setMagicLevel(level, percent);
        player->setBaseMagicLevel(base);
    }
}

// The order of the reads is the order on the wire, and each missing feature removes its field
// without leaving a gap.
void readConditions(const InputMessagePtr& msg, StatFields& stats, LocalPlayer* player)
{
    stats.soul = feature(Crv::kFeatureSoul) ? msg->getU8() : 0;
    stats.stamina = feature(Crv::kFeatureStamina) ? msg->getU16() : 0;
    stats.baseSpeed = feature(Crv::kFeatureBaseSkills) ? msg->getU16() : 0;
    stats.regeneration = feature(Crv::kFeatureRegenerationTime) ? msg->getU16() : 0;
    stats.training = feature(Crv::kFeatureOfflineTrainingTime) ? msg->getU16() : 0;
    // Up to version 1096 the message ends here, with both mana shield values still 0.
    if (!versionAbove(kLastDoubleRateVersion))
        return;
    const uint16_t boost = msg->getU16();
    if (player)
        player->setStoreExpBoostTime(boost);
    // The value is not used, but it has to be read so that the mana shield values behind it are
    // found at the right place.
    msg->getU8();
    if (versionAbove(kLastClassicVersion)) {
        stats.manaShield = readWide(msg, Crv::kFeatureDoubleHealth);
        stats.maxManaShield = readWide(msg, Crv::kFeatureDoubleHealth);
    }
}

// Runs once the whole message has been read. It takes a reference, so the caller has to rule out a
// missing player first.
void applyStats(const StatFields& stats, LocalPlayer& player)
{
    player.setHealth(stats.health, stats.maxHealth);
    player.setFreeCapacity(stats.freeCapacity);
    player.setTotalCapacity(stats.totalCapacity);
    player.setExperience(stats.experience);
    player.setLevel(stats.level, stats.levelPercent);
    player.setMana(stats.mana, stats.maxMana);
    player.setManaShield(stats.manaShield, stats.maxManaShield);
    player.setStamina(stats.stamina);
    player.setSoul(stats.soul);
    player.setBaseSpeed(stats.baseSpeed);
    player.setRegenerationTime(stats.regeneration);
    player.setOfflineTrainingTime(stats.training);
}

// The null test sits here so that the skill readers can go through their part of the message in
// the same way with or without a player.
void setSkill(LocalPlayer* player, Crv::Skill skill, uint16_t level, uint16_t base, uint16_t percent)
{
    if (!player)
        return;
    player->setSkill(skill, level, percent);
    player->setBaseSkill(skill, base);
}

// Reads the skills 0 to 6 for every client version, not just the old ones; only the form of the
// percent differs.
void readClassicSkills(const InputMessagePtr& msg, LocalPlayer* player)
{
    for (Crv::Skill skill = 0; skill <= kLastClassicSkill; ++skill) {
        const uint16_t level = readU16Or8(msg, Crv::kFeatureSkillsU16);
        const uint16_t base = feature(Crv::kFeatureBaseSkills) ? readU16Or8(msg, Crv::kFeatureBaseSkillsU16) : level;
        uint16_t percent = 0;
        if (versionAbove(kLastClassicVersion)) {
            // Above version 1280 another u16 stands between the base and the percent. It is
            // dropped, and the percent follows in hundredths, so 4550 gives 45.
            msg->getU16();
            percent = msg->getU16() / kHundredths;
        } else {
            percent = msg->getU8();
        }
        setSkill(player, skill, level, base, percent);
    }
}

// Skills of a level and a base, without a percent.
void readPlainSkill(const InputMessagePtr& msg, LocalPlayer* player, Crv::Skill skill)
{
    // Level and base are read in separate statements because C++ does not fix the order in which
    // function arguments are evaluated.
    const uint16_t level = msg->getU16();
    const uint16_t base = msg->getU16();
    setSkill(player, skill, level, base, 0);
}

void readLaterSkills(const InputMessagePtr& msg, LocalPlayer* player)
{
    if (feature(Crv::kFeatureAdditionalSkills)) {
        for (Crv::Skill skill = kFirstAdditionalSkill; skill <= kLastAdditionalSkill; ++skill) {
            // Without the full feature the skills 10 and 12 are not on the wire, so 7, 8, 9 and 11
            // are read and the other two keep the values they had.
            const bool optional = skill == kOptionalSkillA || skill == kOptionalSkillB;
            if (!optional || feature(Crv::kFeatureAdditionalSkillsFull))
                readPlainSkill(msg, player, skill);
        }
    }
    if (feature(Crv::kFeatureSkillsTrailingByte))
        msg->getU8();
    if (!feature(Crv::kFeatureForgeSkills))
        return;
    // Gives skills 13 to 15 up to version 1331 and 13 to 16 from 1332 on.
    const Crv::Skill last = versionAbove(kLastVersionWithoutSkill16) ? kLastForgeSkill : kLastForgeSkill - 1;
    for (Crv::Skill skill = kFirstForgeSkill; skill <= last; ++skill)
        readPlainSkill(msg, player, skill);
    const uint32_t totalCapacity = msg->getU32();
    msg->getU32();
    if (player)
        player->setTotalCapacity(totalCapacity);
}

void readDefenseAndAbsorbs(const InputMessagePtr& msg, LocalPlayer* player)
{
    const uint16_t first = msg->getU16();
    const uint16_t second = msg->getU16();
    // Sits between the second value and the doubles only with the harmony feature. Without it
    // nothing is read and 0 is passed on.
    const uint16_t third = feature(Crv::kFeatureHarmony) ? msg->getU16() : 0;
    const double fourth = msg->getDouble();
    const double fifth = msg->getDouble();
    const uint16_t sixth = msg->getU16();
    // Built anew for each message. If an element is listed twice, its later value replaces the
    // earlier one.
    std::map<uint8_t, double> absorbs;
    for (uint8_t count = msg->getU8(); count > 0; --count) {
        const uint8_t element = msg->getU8();
        absorbs[element] = msg->getDouble();
    }
    if (player) {
        player->setDefenseInfo(first, second, third, fourth, fifth, sixth);
        player->setCombatAbsorbValues(absorbs);
    }
}

void readCombatBlock(const InputMessagePtr& msg, LocalPlayer* player)
{
    // The total comes before the base on the wire, although the base is applied first below.
    const uint32_t total = msg->getU32();
    const uint32_t base = msg->getU32();
    const uint16_t flat = msg->getU16();
    const uint16_t attack = msg->getU16();
    const uint8_t attackElement = msg->getU8();
    const double converted = msg->getDouble();
    const uint8_t convertedElement = msg->getU8();
    double imbuements[kImbuementValues];
    for (double& value : imbuements)
        value = msg->getDouble();
    if (player) {
        player->setBaseCapacity(base / kHundredths);
        player->setTotalCapacity(total / kHundredths);
        player->setFlatDamageHealing(flat);
        player->setAttackInfo(attack, attackElement);
        player->setConvertedDamage(converted, convertedElement);
        player->setImbuements(imbuements[0], imbuements[1], imbuements[2], imbuements[3], imbuements[4]);
    }
    // This part lies between the imbuement values and the last three doubles, so the call cannot
    // be moved.
    readDefenseAndAbsorbs(msg, player);
    const double a = msg->getDouble();
    const double b = msg->getDouble();
    const double c = msg->getDouble();
    if (player)
        player->setForgeBonuses(a, b, c);
}

// The values are those of the first byte of the message, which selects what follows it.
enum MonkDataKind : uint8_t {
    MonkHarmony = 0,
    MonkSerene = 1,
    MonkVirtues = 2,
};

} // namespace

void gameprotocol::parsePlayerStats(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    // May be null. The readers are still called then, so that the message is consumed in full.
    LocalPlayer* player = protocol.getLocalPlayer().get();
    StatFields stats;
    stats.health = readWide(msg, Crv::kFeatureDoubleHealth);
    stats.maxHealth = readWide(msg, Crv::kFeatureDoubleHealth);
    readCapacityAndProgress(msg, stats);
    // These rates go to the player as they are read, while the other statistics wait in the struct
    // until the end.
    if (feature(Crv::kFeatureExperienceRates))
        readExperienceRates(msg, player);
    stats.mana = readWide(msg, Crv::kFeatureDoubleHealth);
    stats.maxMana = readWide(msg, Crv::kFeatureDoubleHealth);
    if (!versionAbove(kLastClassicVersion))
        readClassicMagicLevel(msg, player);
    readConditions(msg, stats, player);
    if (player)
        applyStats(stats, *player);
}

void gameprotocol::parsePlayerSkills(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    LocalPlayer* player = protocol.getLocalPlayer().get();
    // Above version 1280 the magic level opens this message, with an unused u16 between its base
    // and its percent.
    if (versionAbove(kLastClassicVersion)) {
        const uint16_t level = msg->getU16();
        const uint16_t base = msg->getU16();
        msg->getU16();
        const uint16_t percent = msg->getU16() / kHundredths;
        if (player) {
            player->setMagicLevel(level, percent);
            player->setBaseMagicLevel(base);
        }
    }
    readClassicSkills(msg, player);
    readLaterSkills(msg, player);
    if (feature(Crv::kFeatureCombatBlock))
        readCombatBlock(msg, player);
}

void gameprotocol::parsePlayerState(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    uint64_t states = 0;
    if (!versionAbove(kLastClassicVersion)) {
        states = readU16Or8(msg, Crv::kFeaturePlayerStatesU16);
    } else {
        // Version 1404 still reads a u32 and 1405 a u64; the trailing byte is looked for only in
        // this newer branch.
        states = versionAbove(kLastVersionWithU32States) ? msg->getU64() : msg->getU32();
        if (feature(Crv::kFeaturePlayerStatesTrailingByte))
            msg->getU8();
    }
    if (const LocalPlayerPtr& player = protocol.getLocalPlayer())
        player->setStates(states);
}

void gameprotocol::parsePlayerModes(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    // Starts from the current mode, so a message without a fight mode hands the same one back
    // below instead of changing it.
    uint8_t fightMode = g_game.combat().getFightMode();
    if (!feature(Crv::kFeatureFightModesWithoutAttack))
        fightMode = msg->getU8();
    const uint8_t chaseMode = msg->getU8();
    const bool safeFight = msg->getU8() != 0;
    uint8_t pvpMode = 0;
    // Either feature is enough for this byte to be present; without both the mode is passed on as
    // 0.
    if (feature(Crv::kFeatureFightModesWithoutAttack) || feature(Crv::kFeaturePvpMode))
        pvpMode = msg->getU8();
    g_game.combat().processPlayerModes(fightMode, chaseMode, safeFight, pvpMode);
}

void gameprotocol::parsePlayerInfo(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const bool premium = msg->getU8() != 0;
    if (feature(Crv::kFeaturePlayerInfoU32))
        msg->getU32();
    const uint8_t vocation = msg->getU8();
    if (feature(Crv::kFeaturePlayerInfoByte))
        msg->getU8();
    std::vector<uint16_t> spells;
    // The count is a u16 and the spells keep their wire order. A count of 0 gives an empty list,
    // which still goes to the player.
    for (uint16_t count = msg->getU16(); count > 0; --count)
        spells.push_back(readU16Or8(msg, Crv::kFeatureSpellsU16));
    if (versionAbove(kLastClassicVersion))
        msg->getU8();
    // Tested only after the last read, so a missing player does not cut the reading short.
    const LocalPlayerPtr& player = protocol.getLocalPlayer();
    if (!player)
        return;
    player->setPremium(premium);
    player->setVocation(vocation);
    player->setSpells(spells);
}

void gameprotocol::parseRestingAreaState(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t first = msg->getU8();
    const uint8_t second = msg->getU8();
    const std::string text = msg->getString();
    // Goes straight to the script callback and is not stored here, so it needs no local player.
    g_lua.callGlobalField("g_game", "onRestingAreaState", first, second, text);
}

void gameprotocol::parseMonkData(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    switch (msg->getU8()) {
        case MonkHarmony: {
            // Read outside the player test, so the byte is consumed in any case.
            const uint8_t harmony = msg->getU8();
            if (const LocalPlayerPtr& player = protocol.getLocalPlayer())
                player->setHarmony(harmony);
            break;
        }
        case MonkSerene: {
            const bool serene = msg->getU8() != 0;
            if (const LocalPlayerPtr& player = protocol.getLocalPlayer())
                player->setSerene(serene);
            break;
        }
        case MonkVirtues: {
            // The list is stepped over and not kept: a count of 3 skips three u16 values.
            const uint8_t count = msg->getU8();
            for (uint8_t i = 0; i < count; ++i)
                msg->getU16();
            break;
        }
        default:
            break;
    }
}
