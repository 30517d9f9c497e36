// The local player's state as the server reports it: statistics, skills,
// inventory, balances and combat figures, each setter raising its event on a
// change.

#include "game/world/local_player.h"

#include "core/app/event.h"
#include "core/app/logger.h"
#include "core/base/clock.h"
#include "game/map/map.h"
#include "game/session/container.h"
#include "game/session/game_features.h"
#include "game/world/item.h"
#include "script/lua_interface.h"
#include "script/lua_object_templates.h"

namespace {

// The level percent arrives in hundredths.
constexpr Crv::GameFeature kFeaturePreciseLevelPercent = 131;
// Walking re-times itself while this state bit is set.
constexpr uint64_t kStateRetimesWalk = 1ULL << 5;
constexpr Crv::ResourceTypes_t kBankBalance = 0;
constexpr Crv::ResourceTypes_t kGoldEquipped = 1;
// How long a dead player stays unable to walk.
constexpr uint16_t kDeathWalkLock = 250;

// Used by the setters, which index the skill array with the value. A bad skill is logged and the
// update dropped.
bool validSkill(Crv::Skill skill)
{
    if (skill < Crv::kSkillCount)
        return true;
    g_logger.traceError("invalid skill");
    return false;
}

} // namespace

LocalPlayer::LocalPlayer() = default;

LocalPlayer::~LocalPlayer()
{
    // A scheduled event can outlast the object that asked for it, so the ones kept in members are
    // called off here.
    cancelEvent(m_adjustInvalidPosEvent);
    cancelEvent(m_autoWalkRouteWaitEvent);
    cancelEvent(m_autoWalkWatchdogEvent);
}

void LocalPlayer::setExperience(uint64_t experience)
{
    uint64_t old = 0;
    // replace stores the new value, hands back the one before it and tells whether they differ.
    // The old value is therefore read only after it returned true.
    if (replace(m_experience, experience, old))
        callLuaField("onExperienceChange", experience, old);
}

void LocalPlayer::setLevel(uint16_t level, uint16_t percent)
{
    // Level and percent travel as a pair: a change in either raises one event with both new and
    // both old values.
    if (level == m_level && percent == m_levelPercent)
        return;
    // The fields are updated before the script is called, so a handler that asks the player for
    // its level gets the new one.
    const uint16_t oldLevel = std::exchange(m_level, level);
    const uint16_t oldPercent = std::exchange(m_levelPercent, percent);
    callLuaField("onLevelChange", level, percent, oldLevel, oldPercent);
}

uint16_t LocalPlayer::getLevelPercent() const
{
    // With the feature on, a stored 5075 answers 50. The level event carries the stored value
    // undivided.
    return gameFeatures().getFeature(kFeaturePreciseLevelPercent) ? m_levelPercent / 100 : m_levelPercent;
}

void LocalPlayer::setHealth(uint32_t health, uint32_t maxHealth)
{
    // Besides sparing scripts, this keeps a repeated report of the same health from locking the
    // walk again.
    if (health == m_health && maxHealth == m_maxHealth)
        return;
    const uint32_t oldHealth = std::exchange(m_health, health);
    const uint32_t oldMax = std::exchange(m_maxHealth, maxHealth);
    callLuaField("onHealthChange", health, maxHealth, oldHealth, oldMax);
    // Death is handled after the event, so scripts hear of the new health before the walk is
    // stopped and locked.
    if (!isDead())
        return;
    // A step begun ahead of the server is stopped first, then the lock keeps new ones from
    // starting for a while.
    if (isPreWalking())
        stopWalk();
    lockWalk(kDeathWalkLock);
}

void LocalPlayer::setMana(uint32_t mana, uint32_t maxMana)
{
    // A change of the maximum alone also raises the event, with the current mana given as both new
    // and old.
    if (mana == m_mana && maxMana == m_maxMana)
        return;
    const uint32_t oldMana = std::exchange(m_mana, mana);
    const uint32_t oldMax = std::exchange(m_maxMana, maxMana);
    callLuaField("onManaChange", mana, maxMana, oldMana, oldMax);
}

void LocalPlayer::setManaShield(uint32_t shield, uint32_t maxShield)
{
    if (shield == m_manaShield && maxShield == m_maxManaShield)
        return;
    const uint32_t oldShield = std::exchange(m_manaShield, shield);
    const uint32_t oldMax = std::exchange(m_maxManaShield, maxShield);
    callLuaField("onManaShieldChange", shield, maxShield, oldShield, oldMax);
}

void LocalPlayer::setMagicLevel(uint16_t level, uint16_t percent)
{
    if (level == m_magicLevel && percent == m_magicLevelPercent)
        return;
    const uint16_t oldLevel = std::exchange(m_magicLevel, level);
    const uint16_t oldPercent = std::exchange(m_magicLevelPercent, percent);
    callLuaField("onMagicLevelChange", level, percent, oldLevel, oldPercent);
}

void LocalPlayer::setBaseMagicLevel(uint16_t level)
{
    uint16_t old = 0;
    // The base level is kept apart from the level and percent above and has an event of its own,
    // so neither setter touches the other's fields.
    if (replace(m_baseMagicLevel, level, old))
        callLuaField("onBaseMagicLevelChange", level, old);
}

void LocalPlayer::setSkill(Crv::Skill skill, uint16_t level, uint16_t percent)
{
    if (!validSkill(skill))
        return;
    // A reference into the array, so the exchanges below write to the stored skill itself. It is
    // taken only after the index has been checked.
    Skill& stored = m_skills[skill];
    if (level == stored.level && percent == stored.percent)
        return;
    const uint16_t oldLevel = std::exchange(stored.level, level);
    const uint16_t oldPercent = std::exchange(stored.percent, percent);
    callLuaField("onSkillChange", skill, level, percent, oldLevel, oldPercent);
}

void LocalPlayer::setBaseSkill(Crv::Skill skill, uint16_t level)
{
    if (!validSkill(skill))
        return;
    uint16_t old = 0;
    // Only the base level of the entry changes here; level and percent wait for setSkill.
    if (replace(m_skills[skill].baseLevel, level, old))
        callLuaField("onBaseSkillChange", skill, level, old);
}

uint16_t LocalPlayer::getSkillLevel(Crv::Skill skill) const
{
    // The getters answer 0 for a skill out of range and, unlike the setters, log nothing.
    return skill < Crv::kSkillCount ? m_skills[skill].level : 0;
}

uint16_t LocalPlayer::getSkillBaseLevel(Crv::Skill skill) const
{
    return skill < Crv::kSkillCount ? m_skills[skill].baseLevel : 0;
}

uint16_t LocalPlayer::getSkillLevelPercent(Crv::Skill skill) const
{
    return skill < Crv::kSkillCount ? m_skills[skill].percent : 0;
}

void LocalPlayer::setTotalCapacity(uint32_t capacity)
{
    uint32_t old = 0;
    if (replace(m_totalCapacity, capacity, old))
        callLuaField("onTotalCapacityChange", capacity, old);
}

void LocalPlayer::setFreeCapacity(uint32_t capacity)
{
    uint32_t old = 0;
    if (replace(m_freeCapacity, capacity, old))
        callLuaField("onFreeCapacityChange", capacity, old);
}

void LocalPlayer::setBaseCapacity(uint32_t capacity)
{
    uint32_t old = 0;
    // This event passes the new value alone, while those for total and free capacity pass the old
    // one too.
    if (replace(m_baseCapacity, capacity, old))
        callLuaField("onBaseCapacityChange", capacity);
}

void LocalPlayer::setSoul(uint8_t soul)
{
    uint8_t old = 0;
    if (replace(m_soul, soul, old))
        callLuaField("onSoulChange", soul, old);
}

void LocalPlayer::setStamina(uint16_t stamina)
{
    uint16_t old = 0;
    if (replace(m_stamina, stamina, old))
        callLuaField("onStaminaChange", stamina, old);
}

void LocalPlayer::setRegenerationTime(uint16_t time)
{
    uint16_t old = 0;
    if (replace(m_regenerationTime, time, old))
        callLuaField("onRegenerationChange", time, old);
}

void LocalPlayer::setOfflineTrainingTime(uint16_t time)
{
    uint16_t old = 0;
    if (replace(m_offlineTrainingTime, time, old))
        callLuaField("onOfflineTrainingChange", time, old);
}

void LocalPlayer::setPremium(bool premium)
{
    bool old = false;
    if (replace(m_premium, premium, old))
        callLuaField("onPremiumChange", premium);
}

void LocalPlayer::setSpells(const std::vector<uint16_t>& spells)
{
    std::vector<uint16_t> old;
    // Scripts get both complete lists and can work out for themselves which spells came or went.
    if (replace(m_spells, spells, old))
        callLuaField("onSpellsChange", spells, old);
}

void LocalPlayer::setBlessings(uint16_t blessings, uint8_t status)
{
    // A new status with the same blessings still raises the event, with equal new and old
    // blessings. The status comes last and has no old value beside it.
    if (blessings == m_blessings && status == m_blessingsStatus)
        return;
    const uint16_t old = std::exchange(m_blessings, blessings);
    m_blessingsStatus = status;
    callLuaField("onBlessingsChange", blessings, old, status);
}

void LocalPlayer::setStates(uint64_t states)
{
    uint64_t old = 0;
    if (!replace(m_states, states, old))
        return;
    // This looks at the new states as a whole, not at the bit that changed: going from 32 to 33
    // re-times the walk again, while clearing the bit does not. It needs a walk in progress that
    // the server has taken up, and runs before scripts are told.
    if ((states & kStateRetimesWalk) != 0 && m_walking && m_serverWalking)
        nextWalkUpdate();
    callLuaField("onStatesChange", states, old);
}

void LocalPlayer::setFlatDamageHealing(uint16_t value)
{
    uint16_t old = 0;
    if (replace(m_flatDamageHealing, value, old))
        callLuaField("onFlatDamageHealingChange", value);
}

void LocalPlayer::setAttackInfo(uint16_t attack, uint8_t element)
{
    // The value and its element form one report, so the same attack with another element counts as
    // a change.
    if (attack == m_attackValue && element == m_attackElement)
        return;
    m_attackValue = attack;
    m_attackElement = element;
    callLuaField("onAttackInfoChange", attack, element);
}

void LocalPlayer::setConvertedDamage(double percent, uint8_t element)
{
    // A value that is not a number never equals, so it always counts as new.
    if (percent == m_convertedDamagePercent && element == m_convertedDamageElement)
        return;
    m_convertedDamagePercent = percent;
    m_convertedDamageElement = element;
    callLuaField("onConvertedDamageChange", percent, element);
}

void LocalPlayer::setImbuements(double a, double b, double c, double d, double e)
{
    const std::array<double, 5> values{a, b, c, d, e};
    // All five values are compared exactly and sent together, so one tiny difference raises the
    // event for the whole set. As with converted damage, a value that is not a number always
    // counts as new.
    if (values == m_imbuements)
        return;
    m_imbuements = values;
    callLuaField("onImbuementsChange", a, b, c, d, e);
}

void LocalPlayer::setDefenseInfo(uint16_t a, uint16_t b, uint16_t c, double d, double e, uint16_t f)
{
    // This is a reference to the stored figures, not a copy, so the comparison has to come before
    // the assignment below overwrites them.
    const DefenseInfo& s = m_defenseInfo;
    if (a == s.first && b == s.second && c == s.third && d == s.fourth && e == s.fifth && f == s.sixth)
        return;
    m_defenseInfo = DefenseInfo{a, b, c, d, e, f};
    callLuaField("onDefenseInfoChange", a, b, c, d, e, f);
}

void LocalPlayer::setCombatAbsorbValues(const std::map<uint8_t, double>& values)
{
    std::map<uint8_t, double> old;
    // The whole map is replaced, so an element missing from the new values is dropped rather than
    // kept from the previous report.
    if (replace(m_combatAbsorbValues, values, old))
        callLuaField("onCombatAbsorbValuesChange", values);
}

void LocalPlayer::setForgeBonuses(double a, double b, double c)
{
    const std::array<double, 3> values{a, b, c};
    // Compared as a set, like the imbuements: one changed bonus sends all three.
    if (values == m_forgeBonuses)
        return;
    m_forgeBonuses = values;
    callLuaField("onForgeBonusesChange", a, b, c);
}

void LocalPlayer::setExperienceRate(Crv::ExperienceRate_t kind, uint16_t value)
{
    // A new kind is entered with 0 first, so setting it to 0 is no change.
    uint16_t old = 0;
    if (replace(m_experienceRates[kind], value, old))
        callLuaField("onExperienceRateChange", kind, value);
}

uint16_t LocalPlayer::getExperienceRate(Crv::ExperienceRate_t kind) const
{
    // Looking the kind up with find keeps a read from adding an entry; a kind never reported
    // answers 0.
    const auto it = m_experienceRates.find(kind);
    return it == m_experienceRates.end() ? 0 : it->second;
}

void LocalPlayer::setSerene(bool serene)
{
    // There is no comparison here: the event is raised on every call, even when the old and new
    // values are equal, so handlers must cope with repeats.
    const bool old = std::exchange(m_serene, serene);
    callLuaField("onSereneChange", serene, old);
}

void LocalPlayer::setHarmony(uint8_t harmony)
{
    // Like setSerene, this raises its event on every call, changed or not.
    const uint8_t old = std::exchange(m_harmony, harmony);
    callLuaField("onHarmonyChange", harmony, old);
}

void LocalPlayer::setResourceBalance(Crv::ResourceTypes_t kind, uint64_t balance)
{
    // A kind not yet known counts as 0, so a first report of 0 neither adds an entry nor raises an
    // event.
    const uint64_t old = getResourceBalance(kind);
    if (old == balance)
        return;
    m_resourceBalances[kind] = balance;
    // Raised on the global g_game table rather than on the player, with the new balance first,
    // then the old one, then the kind.
    g_lua.callGlobalField("g_game", "onResourcesBalanceChange", balance, old, kind);
}

uint64_t LocalPlayer::getResourceBalance(Crv::ResourceTypes_t kind) const
{
    const auto it = m_resourceBalances.find(kind);
    return it == m_resourceBalances.end() ? 0 : it->second;
}

uint64_t LocalPlayer::getTotalMoney() const
{
    // Other resource kinds are left out. A balance not reported yet adds 0, so 5000 in the bank
    // and no report of equipped gold give 5000.
    return getResourceBalance(kBankBalance) + getResourceBalance(kGoldEquipped);
}

void LocalPlayer::takeScreenshot(uint8_t type)
{
    // Nothing is stored here; the request is only passed on to the scripts, and repeats are passed
    // on as well.
    callLuaField("onTakeScreenshot", type);
}

void LocalPlayer::openMultiOfflineTrainingDialog()
{
    callLuaField("onMultiOfflineTrainingDialog");
}

bool LocalPlayer::hasSight(const Position& position) const
{
    const Position& own = m_position;
    // Another floor is never in sight, however near the square is.
    if (position.z != own.z)
        return false;
    const AwareRange& range = g_map.getAwareRange();
    // Sight ends one square inside the aware range: with a left range of 8, squares up to 7 away
    // are seen. The left and top ranges serve for both directions, so the area is symmetric around
    // the player. Widening before subtracting keeps the difference from overflowing.
    return std::abs(int64_t(position.x) - own.x) <= int64_t(range.left) - 1 &&
           std::abs(int64_t(position.y) - own.y) <= int64_t(range.top) - 1;
}
