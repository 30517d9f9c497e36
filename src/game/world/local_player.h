#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "game/map/path_find.h"
#include "game/world/player.h"

class Item;
class LocalPlayer;
using ItemPtr = std::shared_ptr<Item>;
using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;

namespace Crv {
// Skill numbers as the server sends them.
using Skill = uint8_t;
inline constexpr size_t kSkillCount = 17;
// Equipment slot numbers.
using InventorySlot = uint8_t;
inline constexpr size_t kInventorySlotCount = 16;
using ResourceTypes_t = uint8_t;
using ExperienceRate_t = uint8_t;
} // namespace Crv

// What a route search answers auto-walk: a status (the asynchronous
// search's: 0 a path was found, 4 no way, other numbers other reasons), the
// steps, and the start and the destination that were searched.
struct AutoWalkPath
{
    static constexpr uint8_t kFound = Crv::AsyncPathFound;
    static constexpr uint8_t kNoWay = Crv::AsyncPathNoWay;

    uint8_t status = kNoWay;
    std::vector<Crv::Direction> path;
    Position start;
    Position destination;
};

// The player this client plays: everything the server tells of the user's
// own character, and the walking that runs ahead of the server's
// confirmation (pre-walk) or follows a route by itself (auto-walk).
class LocalPlayer : public Player
{
public:
    // Why a route is asked for.
    enum AutoWalkReason : uint8_t {
        AutoWalkNewRequest = 0,
        // The server refused a step.
        AutoWalkRetry = 1,
        // A route wait, the watchdog or a position change.
        AutoWalkReplan = 2,
    };

    using PathHandler = std::function<void(const AutoWalkPath&)>;
    // Searches a route and calls the handler later on the logic thread,
    // exactly once.
    using PathSearch = std::function<void(const Position& start, const Position& destination, PathHandler handler)>;

    LocalPlayer();
    ~LocalPlayer() override;

    Position getPosition() const override;
    bool isLocalPlayer() const override { return true; }
    void onPositionChange(const Position& newPos, const Position& oldPos) override;
    void walk(const Position& oldPosition, const Position& newPosition) override;
    void terminateWalk() override;
    void onWalking() override;

    // ---- the server's state; each setter raises its event on a change ----
    void setExperience(uint64_t experience);
    void setLevel(uint16_t level, uint16_t percent);
    void setHealth(uint32_t health, uint32_t maxHealth);
    void setMana(uint32_t mana, uint32_t maxMana);
    void setManaShield(uint32_t shield, uint32_t maxShield);
    void setMagicLevel(uint16_t level, uint16_t percent);
    void setBaseMagicLevel(uint16_t level);
    void setSkill(Crv::Skill skill, uint16_t level, uint16_t percent);
    void setBaseSkill(Crv::Skill skill, uint16_t level);
    void setTotalCapacity(uint32_t capacity);
    void setFreeCapacity(uint32_t capacity);
    void setBaseCapacity(uint32_t capacity);
    void setSoul(uint8_t soul);
    void setStamina(uint16_t stamina);
    void setRegenerationTime(uint16_t time);
    void setOfflineTrainingTime(uint16_t time);
    void setPremium(bool premium);
    void setSpells(const std::vector<uint16_t>& spells);
    void setBlessings(uint16_t blessings, uint8_t status);
    void setStates(uint64_t states);
    void setFlatDamageHealing(uint16_t value);
    void setAttackInfo(uint16_t attack, uint8_t element);
    void setConvertedDamage(double percent, uint8_t element);
    void setImbuements(double a, double b, double c, double d, double e);
    void setDefenseInfo(uint16_t a, uint16_t b, uint16_t c, double d, double e, uint16_t f);
    void setCombatAbsorbValues(const std::map<uint8_t, double>& values);
    void setForgeBonuses(double a, double b, double c);
    void setExperienceRate(Crv::ExperienceRate_t kind, uint16_t value);
    void setSerene(bool serene);
    void setHarmony(uint8_t harmony);
    void setResourceBalance(Crv::ResourceTypes_t kind, uint64_t balance);
    void setInventoryItem(Crv::InventorySlot slot, const ItemPtr& item);
    // Stored without an event.
    void setKnown(bool known) { m_known = known; }
    void setStoreExpBoostTime(uint16_t time) { m_storeExpBoostTime = time; }
    void setSupplyStashAvailable(bool available) { m_supplyStashAvailable = available; }
    // Raise their events only.
    void takeScreenshot(uint8_t type);
    void openMultiOfflineTrainingDialog();

    uint64_t getExperience() const { return m_experience; }
    uint16_t getLevel() const { return m_level; }
    // As sent; in hundredths of a percent with the precise-level feature.
    uint16_t getLevelPercent() const;
    uint32_t getHealth() const { return m_health; }
    uint32_t getMaxHealth() const { return m_maxHealth; }
    uint32_t getMana() const { return m_mana; }
    uint32_t getMaxMana() const { return m_maxMana; }
    uint32_t getManaShield() const { return m_manaShield; }
    uint32_t getMaxManaShield() const { return m_maxManaShield; }
    uint16_t getMagicLevel() const { return m_magicLevel; }
    uint16_t getMagicLevelPercent() const { return m_magicLevelPercent; }
    uint16_t getBaseMagicLevel() const { return m_baseMagicLevel; }
    // Skills outside the known ones answer 0.
    uint16_t getSkillLevel(Crv::Skill skill) const;
    uint16_t getSkillBaseLevel(Crv::Skill skill) const;
    uint16_t getSkillLevelPercent(Crv::Skill skill) const;
    uint32_t getTotalCapacity() const { return m_totalCapacity; }
    uint32_t getFreeCapacity() const { return m_freeCapacity; }
    uint32_t getBaseCapacity() const { return m_baseCapacity; }
    uint8_t getSoul() const { return m_soul; }
    uint16_t getStamina() const { return m_stamina; }
    uint16_t getRegenerationTime() const { return m_regenerationTime; }
    uint16_t getOfflineTrainingTime() const { return m_offlineTrainingTime; }
    uint16_t getStoreExpBoostTime() const { return m_storeExpBoostTime; }
    bool isPremium() const { return m_premium; }
    uint16_t getBlessings() const { return m_blessings; }
    uint8_t getBlessingsStatus() const { return m_blessingsStatus; }
    uint64_t getStates() const { return m_states; }
    bool isSerene() const { return m_serene; }
    uint8_t getHarmony() const { return m_harmony; }
    bool isKnown() const { return m_known; }
    bool isSupplyStashAvailable() const { return m_supplyStashAvailable; }
    const std::vector<uint16_t>& getSpells() const { return m_spells; }
    // Slots outside the equipment answer none.
    ItemPtr getInventoryItem(Crv::InventorySlot slot) const;
    uint64_t getResourceBalance(Crv::ResourceTypes_t kind) const;
    uint16_t getExperienceRate(Crv::ExperienceRate_t kind) const;
    bool hasExperienceRate(Crv::ExperienceRate_t kind) const { return m_experienceRates.contains(kind); }
    uint16_t getFlatDamageHealing() const { return m_flatDamageHealing; }
    uint16_t getAttackValue() const { return m_attackValue; }
    uint8_t getAttackElement() const { return m_attackElement; }
    double getConvertedDamagePercent() const { return m_convertedDamagePercent; }
    uint8_t getConvertedDamageElement() const { return m_convertedDamageElement; }
    const std::array<double, 5>& getImbuements() const { return m_imbuements; }
    const std::array<double, 3>& getForgeBonuses() const { return m_forgeBonuses; }
    const std::map<uint8_t, double>& getCombatAbsorbValues() const { return m_combatAbsorbValues; }

    // The defence figures of the skills message, all six as sent.
    struct DefenseInfo
    {
        uint16_t first = 0;
        uint16_t second = 0;
        uint16_t third = 0;
        double fourth = 0;
        double fifth = 0;
        uint16_t sixth = 0;
    };
    const DefenseInfo& getDefenseInfo() const { return m_defenseInfo; }

    // ---- counting what the player carries ----------------------------------
    // (item id, tier) → count.
    using InventoryCountCache = std::map<std::pair<uint16_t, uint8_t>, uint32_t>;
    uint32_t getInventoryCount(uint16_t itemId, uint8_t tier) const;
    // Takes the map over; the argument is left empty.
    void setInventoryCountCache(InventoryCountCache& cache);
    bool hasEquippedItemId(uint16_t itemId, uint8_t tier) const;
    uint64_t getTotalMoney() const;
    // Whether a position lies inside the aware area around the player's
    // confirmed position, a square short of its edge, on its floor.
    bool hasSight(const Position& position) const;

    // ---- pre-walk -------------------------------------------------------------
    bool canWalk(bool ignoreLock = false);
    // Steps locally at once; callers ask canWalk first. No direction (above
    // 7) is refused with an error.
    void preWalk(Crv::Direction direction);
    bool isPreWalking() const { return !m_preWalks.empty(); }
    bool isServerWalking() const { return m_serverWalking; }
    // Oldest first.
    const std::deque<Position>& getPreWalks() const { return m_preWalks; }
    // The server placed the player on a tile: its guesses are void.
    void clearPreWalks() { m_preWalks.clear(); }
    // The server refused a step.
    void cancelWalk(Crv::Direction direction = Crv::InvalidDirection);
    // Never shortens a lock.
    void lockWalk(uint16_t millis = 250);
    void unlockWalk() { m_walkLockExpiration = 0; }
    bool isWalkLocked() const;
    void registerAdjustInvalidPosEvent();
    void cancelAdjustInvalidPosEvent();

    // ---- auto-walk --------------------------------------------------------------
    // True once under way (or already there); false, with an error and
    // nothing changed, for a destination that is no map position.
    bool autoWalk(const Position& destination, bool retry = false);
    void stopAutoWalk();
    bool isAutoWalking() const { return m_autoWalkDestination.isValid(); }
    bool retryAutoWalk();
    const Position& getAutoWalkDestination() const { return m_autoWalkDestination; }
    const std::vector<Crv::Direction>& getAutoWalkRoute() const { return m_autoWalkRoute; }
    uint8_t getRoutesSent() const { return m_routesSent; }
    // Where routes come from: the map's asynchronous search unless another
    // is set (none restores it).
    void setPathSearch(PathSearch search) { m_pathSearch = std::move(search); }

protected:
    // A queued step adds its share while the camera follows the player.
    uint32_t cameraStepAllowance() const override;
    // The drop timer of unconfirmed steps follows the new pace.
    void onSpeedStored() override { registerAdjustInvalidPosEvent(); }

private:
    // The position the pre-walk queue ends at: its newest, else the map's.
    Position preWalkEnd() const;
    void planAutoWalk(AutoWalkReason reason);
    void onAutoWalkPath(uint32_t requestId, AutoWalkReason reason, const AutoWalkPath& result);
    void sendAutoWalkRoute(const AutoWalkPath& result, AutoWalkReason reason);
    void waitForAutoWalkRoute(uint8_t result);
    void armAutoWalkWatchdog();
    bool autoWalkRecoveryExpired();
    void failAutoWalk(uint8_t result);
    // The position-change half of auto-walk.
    void followAutoWalkRoute(const Position& newPos, const Position& oldPos);
    void countRouteProgress(const Position& newPos, const Position& oldPos);
    void searchPath(const Position& start, const Position& destination, PathHandler handler);

    struct Skill
    {
        uint16_t level = 0;
        uint16_t baseLevel = 0;
        uint16_t percent = 0;
    };

    // Walking and auto-walk.
    std::deque<Position> m_preWalks;
    int64_t m_walkLockExpiration = 0;
    bool m_serverWalking = false;
    EventPtr m_adjustInvalidPosEvent;
    Position m_autoWalkDestination;
    std::vector<Crv::Direction> m_autoWalkRoute;
    Position m_autoWalkRouteStart;
    size_t m_autoWalkProgress = 0;
    bool m_autoWalkMoved = false;
    uint32_t m_autoWalkRequestId = 0;
    bool m_waitingForAutoWalkRoute = false;
    int64_t m_autoWalkRecoveryDeadline = 0;
    uint8_t m_routesSent = 0;
    EventPtr m_autoWalkRouteWaitEvent;
    EventPtr m_autoWalkWatchdogEvent;
    PathSearch m_pathSearch;

    // State.
    bool m_premium = false;
    bool m_known = false;
    bool m_serene = false;
    bool m_supplyStashAvailable = false;
    std::array<ItemPtr, Crv::kInventorySlotCount> m_inventoryItems;
    std::array<Skill, Crv::kSkillCount> m_skills;
    std::vector<uint16_t> m_spells;
    absl::flat_hash_map<Crv::ResourceTypes_t, uint64_t> m_resourceBalances;
    std::map<uint8_t, double> m_combatAbsorbValues;
    std::map<Crv::ExperienceRate_t, uint16_t> m_experienceRates;
    InventoryCountCache m_inventoryCountCache;
    uint64_t m_states = 0;
    uint16_t m_blessings = 0;
    uint8_t m_blessingsStatus = 0;
    uint32_t m_freeCapacity = 0;
    uint32_t m_totalCapacity = 0;
    uint32_t m_baseCapacity = 0;
    uint32_t m_health = 0;
    uint32_t m_maxHealth = 0;
    uint64_t m_experience = 0;
    uint16_t m_level = 0;
    uint16_t m_levelPercent = 0;
    uint32_t m_mana = 0;
    uint32_t m_maxMana = 0;
    uint32_t m_manaShield = 0;
    uint32_t m_maxManaShield = 0;
    uint16_t m_magicLevel = 0;
    uint16_t m_magicLevelPercent = 0;
    uint16_t m_baseMagicLevel = 0;
    uint8_t m_soul = 0;
    uint16_t m_stamina = 0;
    uint16_t m_regenerationTime = 0;
    uint16_t m_offlineTrainingTime = 0;
    uint16_t m_storeExpBoostTime = 0;
    uint8_t m_attackElement = 0;
    uint8_t m_convertedDamageElement = 0;
    uint8_t m_harmony = 0;
    uint16_t m_flatDamageHealing = 0;
    uint16_t m_attackValue = 0;
    DefenseInfo m_defenseInfo;
    double m_convertedDamagePercent = 0;
    std::array<double, 5> m_imbuements{};
    std::array<double, 3> m_forgeBonuses{};
};
