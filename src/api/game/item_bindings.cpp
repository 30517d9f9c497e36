// Class Item: a thing of the item category, with its count, decay and tier.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/session/game_value_casts.h"
#include "game/world/item.h"

namespace api {

namespace {

// Gives scripts the Item class by tying each script name to a C++ member of Item. bindItem
// registers the class under Thing, then fills it from two helpers, one for the state of a single
// item and one for the data of its type. Names left out here, such as setId, are found in Thing's
// table through the class chain.
void bindItemState()
{
    using T = Item;
    // The class is given as text here, so the compiler can't check it against Item as it does for
    // bindMethod<T>.
    bindStatic("Item", "create", &Item::create);
    bindMethod<T>("clone", &T::clone);
    bindMethod<T>("setCount", &T::setCount);
    bindMethod<T>("setTooltip", &T::setTooltip);
    bindMethod<T>("setTier", &T::setTier);
    bindMethod<T>("getCount", &T::getCount);
    bindMethod<T>("getSubType", &T::getSubType);
    bindMethod<T>("getCountOrSubType", &T::getCountOrSubType);
    bindMethod<T>("getId", &T::getId);
    bindMethod<T>("getTooltip", &T::getTooltip);
    bindMethod<T>("getDurationTime", &T::getDurationTime);
    bindMethod<T>("getTier", &T::getTier);
    bindMethod<T>("getCharges", &T::getCharges);
}

void bindItemTypeData()
{
    using T = Item;
    // Thing binds isStackable too; an Item finds this entry first, because its own class comes
    // before its base in the chain.
    bindMethod<T>("isStackable", &T::isStackable);
    bindMethod<T>("isMarketable", &T::isMarketable);
    bindMethod<T>("isFluidContainer", &T::isFluidContainer);
    bindMethod<T>("getMarketData", &T::getMarketData);
    bindMethod<T>("getNpcSaleData", &T::getNpcSaleData);
    bindMethod<T>("getMeanPrice", &T::getMeanPrice);
    bindMethod<T>("getClothSlot", &T::getClothSlot);
    bindMethod<T>("hasWearOut", &T::hasWearOut);
    bindMethod<T>("hasClockExpire", &T::hasClockExpire);
    bindMethod<T>("hasExpire", &T::hasExpire);
    bindMethod<T>("hasExpireStop", &T::hasExpireStop);
    bindMethod<T>("getEncyclopediaType", &T::getEncyclopediaType);
    bindMethod<T>("getProficiencyId", &T::getProficiencyId);
    bindMethod<T>("getWeaponType", &T::getWeaponType);
    bindMethod<T>("getMinimumLevel", &T::getMinimumLevel);
    bindMethod<T>("getImbueSlots", &T::getImbueSlots);
    bindMethod<T>("getRestrictVocation", &T::getRestrictVocation);
    bindMethod<T>("isDualWield", &T::isDualWield);
}

} // namespace

void bindItem()
{
    registerClass<Item, Thing>();
    bindItemState();
    bindItemTypeData();
}

} // namespace api
