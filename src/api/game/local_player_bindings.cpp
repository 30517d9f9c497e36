// Class LocalPlayer: the player of this client, its skills, states,
// inventory and walking controls.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/session/game_value_casts.h"
#include "game/world/item.h"
#include "game/world/local_player.h"

namespace api {

// Makes the player's C++ object scriptable as class LocalPlayer, with walking control, stats,
// inventory and resource balances in a single table. Player is its registered base and adds no
// names, so a name missing here goes on to Creature's. Setters and getters work on the same
// object, so a script can write many of the values as well as read them. No create is bound here.
void bindLocalPlayer()
{
    using T = LocalPlayer;
    registerClass<LocalPlayer, Player>();
    // A pointer such as &T::getVocation has the type of the class that declares the member, so T
    // is given outright to bind the name to LocalPlayer even when the member is inherited.
    bindMethod<T>("unlockWalk", &T::unlockWalk);
    bindMethod<T>("lockWalk", &T::lockWalk);
    bindMethod<T>("isWalkLocked", &T::isWalkLocked);
    bindMethod<T>("canWalk", &T::canWalk);
    bindMethod<T>("setStates", &T::setStates);
    // There is no single getSkill to match this setter; scripts read a skill through
    // getSkillLevel, getSkillBaseLevel and getSkillLevelPercent.
    bindMethod<T>("setSkill", &T::setSkill);
    bindMethod<T>("setHealth", &T::setHealth);
    bindMethod<T>("setTotalCapacity", &T::setTotalCapacity);
    bindMethod<T>("setFreeCapacity", &T::setFreeCapacity);
    bindMethod<T>("setExperience", &T::setExperience);
    bindMethod<T>("setLevel", &T::setLevel);
    bindMethod<T>("setMana", &T::setMana);
    bindMethod<T>("setManaShield", &T::setManaShield);
    bindMethod<T>("setMagicLevel", &T::setMagicLevel);
    bindMethod<T>("setSoul", &T::setSoul);
    bindMethod<T>("setStamina", &T::setStamina);
    bindMethod<T>("setKnown", &T::setKnown);
    bindMethod<T>("setInventoryItem", &T::setInventoryItem);
    bindMethod<T>("getStates", &T::getStates);
    bindMethod<T>("getSkillLevel", &T::getSkillLevel);
    bindMethod<T>("getSkillBaseLevel", &T::getSkillBaseLevel);
    bindMethod<T>("getSkillLevelPercent", &T::getSkillLevelPercent);
    bindMethod<T>("getHealth", &T::getHealth);
    bindMethod<T>("getMaxHealth", &T::getMaxHealth);
    bindMethod<T>("getFreeCapacity", &T::getFreeCapacity);
    bindMethod<T>("getExperience", &T::getExperience);
    bindMethod<T>("getLevel", &T::getLevel);
    bindMethod<T>("getLevelPercent", &T::getLevelPercent);
    bindMethod<T>("getMana", &T::getMana);
    bindMethod<T>("getMaxMana", &T::getMaxMana);
    bindMethod<T>("getManaShield", &T::getManaShield);
    bindMethod<T>("getMaxManaShield", &T::getMaxManaShield);
    bindMethod<T>("getMagicLevel", &T::getMagicLevel);
    bindMethod<T>("getMagicLevelPercent", &T::getMagicLevelPercent);
    bindMethod<T>("getSoul", &T::getSoul);
    bindMethod<T>("getStamina", &T::getStamina);
    // This time and the two after it have no setter in this table, so scripts can read them here
    // but not write them, unlike stamina, which has both.
    bindMethod<T>("getOfflineTrainingTime", &T::getOfflineTrainingTime);
    bindMethod<T>("getStoreExpBoostTime", &T::getStoreExpBoostTime);
    bindMethod<T>("getRegenerationTime", &T::getRegenerationTime);
    bindMethod<T>("getBaseMagicLevel", &T::getBaseMagicLevel);
    bindMethod<T>("getTotalCapacity", &T::getTotalCapacity);
    bindMethod<T>("getBaseCapacity", &T::getBaseCapacity);
    bindMethod<T>("getInventoryItem", &T::getInventoryItem);
    bindMethod<T>("hasEquippedItemId", &T::hasEquippedItemId);
    bindMethod<T>("getInventoryCount", &T::getInventoryCount);
    // Player's member, found here before Creature's.
    bindMethod<T>("getVocation", &Player::getVocation);
    bindMethod<T>("getBlessings", &T::getBlessings);
    bindMethod<T>("isPremium", &T::isPremium);
    bindMethod<T>("isKnown", &T::isKnown);
    bindMethod<T>("preWalk", &T::preWalk);
    bindMethod<T>("hasSight", &T::hasSight);
    bindMethod<T>("isAutoWalking", &T::isAutoWalking);
    bindMethod<T>("stopAutoWalk", &T::stopAutoWalk);
    bindMethod<T>("isServerWalking", &T::isServerWalking);
    bindMethod<T>("isPreWalking", &T::isPreWalking);
    bindMethod<T>("isSupplyStashAvailable", &T::isSupplyStashAvailable);
    bindMethod<T>("autoWalk", &T::autoWalk);
    bindMethod<T>("getResourceBalance", &T::getResourceBalance);
    bindMethod<T>("setResourceBalance", &T::setResourceBalance);
    // The balance above has a getter and a setter, while the total has a getter alone.
    bindMethod<T>("getTotalMoney", &T::getTotalMoney);
    bindMethod<T>("getHarmony", &T::getHarmony);
    bindMethod<T>("isSerene", &T::isSerene);
}

} // namespace api
