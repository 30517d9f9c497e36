// Class ThingType: the shared description of an item, creature, effect or
// missile type, as g_things hands it out.

#include <memory>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/assets/thing_type.h"
#include "game/session/game_value_casts.h"

namespace api {

namespace {

// Gives scripts the ThingType class, the description behind things and not a thing on the map.
// bindThingType registers the class and its create, then three helpers add names to the same
// table: sizes, patterns and other figures first, then mostly yes-or-no flags, then wear, weapon
// and further details. The split is only for reading; a script sees a single flat class. Apart
// from create and setPathable, the names ask about the type and do not set anything.
void bindTypeShape()
{
    using T = ThingType;
    bindMethod<T>("getId", &T::getId);
    bindMethod<T>("getClothSlot", &T::getClothSlot);
    bindMethod<T>("getCategory", &T::getCategory);
    bindMethod<T>("getSize", &T::getSize);
    bindMethod<T>("getWidth", &T::getWidth);
    bindMethod<T>("getHeight", &T::getHeight);
    bindMethod<T>("getDisplacement", &T::getDisplacement);
    bindMethod<T>("getDisplacementX", &T::getDisplacementX);
    bindMethod<T>("getDisplacementY", &T::getDisplacementY);
    bindMethod<T>("getRealSize", &T::getRealSize);
    bindMethod<T>("getLayers", &T::getLayers);
    bindMethod<T>("getNumPatternX", &T::getNumPatternX);
    bindMethod<T>("getNumPatternY", &T::getNumPatternY);
    bindMethod<T>("getNumPatternZ", &T::getNumPatternZ);
    bindMethod<T>("getAnimationPhases", &T::getAnimationPhases);
    bindMethod<T>("getGroundSpeed", &T::getGroundSpeed);
    bindMethod<T>("getMaxTextLength", &T::getMaxTextLength);
    bindMethod<T>("getLight", &T::getLight);
    bindMethod<T>("getMinimapColor", &T::getMinimapColor);
    bindMethod<T>("getLensHelp", &T::getLensHelp);
    bindMethod<T>("getElevation", &T::getElevation);
}

// Many of these names also exist on Thing, but ThingType is not registered under Thing, so nothing
// comes from there and each name has to be bound here itself. A flag added to one table does not
// appear in the other.
void bindTypeFlags()
{
    using T = ThingType;
    bindMethod<T>("isGround", &T::isGround);
    bindMethod<T>("isGroundBorder", &T::isGroundBorder);
    bindMethod<T>("isOnBottom", &T::isOnBottom);
    bindMethod<T>("isOnTop", &T::isOnTop);
    bindMethod<T>("isContainer", &T::isContainer);
    bindMethod<T>("isStackable", &T::isStackable);
    bindMethod<T>("isForceUse", &T::isForceUse);
    bindMethod<T>("isMultiUse", &T::isMultiUse);
    bindMethod<T>("isWritable", &T::isWritable);
    bindMethod<T>("isChargeable", &T::isChargeable);
    bindMethod<T>("isWritableOnce", &T::isWritableOnce);
    bindMethod<T>("isFluidContainer", &T::isFluidContainer);
    bindMethod<T>("isSplash", &T::isSplash);
    bindMethod<T>("isNotWalkable", &T::isNotWalkable);
    bindMethod<T>("isNotMoveable", &T::isNotMoveable);
    bindMethod<T>("blockProjectile", &T::blockProjectile);
    bindMethod<T>("isNotPathable", &T::isNotPathable);
    // A type is shared, so a change made through setPathable is not limited to one object; it
    // holds for whatever uses this same ThingType.
    bindMethod<T>("setPathable", &T::setPathable);
    bindMethod<T>("isPickupable", &T::isPickupable);
    bindMethod<T>("isHangable", &T::isHangable);
    bindMethod<T>("isHookSouth", &T::isHookSouth);
    bindMethod<T>("isHookEast", &T::isHookEast);
    bindMethod<T>("isRotateable", &T::isRotateable);
    bindMethod<T>("hasLight", &T::hasLight);
    bindMethod<T>("isDontHide", &T::isDontHide);
    bindMethod<T>("isTranslucent", &T::isTranslucent);
    bindMethod<T>("hasDisplacement", &T::hasDisplacement);
    bindMethod<T>("hasElevation", &T::hasElevation);
    bindMethod<T>("hasFloorChange", &T::hasFloorChange);
    bindMethod<T>("isLyingCorpse", &T::isLyingCorpse);
    bindMethod<T>("isAnimateAlways", &T::isAnimateAlways);
    bindMethod<T>("hasMiniMapColor", &T::hasMiniMapColor);
    bindMethod<T>("hasLensHelp", &T::hasLensHelp);
    bindMethod<T>("isFullGround", &T::isFullGround);
    bindMethod<T>("isIgnoreLook", &T::isIgnoreLook);
    bindMethod<T>("isCloth", &T::isCloth);
    bindMethod<T>("isMarketable", &T::isMarketable);
    // This getter and the two after it return data, not a flag. Thing and Item bind the same three
    // names, so a script can ask either the object or its type.
    bindMethod<T>("getMarketData", &T::getMarketData);
    bindMethod<T>("getNpcSaleData", &T::getNpcSaleData);
    bindMethod<T>("getMeanPrice", &T::getMeanPrice);
    bindMethod<T>("isUsable", &T::isUsable);
}

void bindTypeDetails()
{
    using T = ThingType;
    bindMethod<T>("isWrapable", &T::isWrapable);
    bindMethod<T>("isUnwrapable", &T::isUnwrapable);
    bindMethod<T>("isTopEffect", &T::isTopEffect);
    bindMethod<T>("getSprites", &T::getSprites);
    // Scripts say hasAttribute where C++ says hasAttr. They depend on the string alone, so
    // renaming the member leaves them working.
    bindMethod<T>("hasAttribute", &T::hasAttr);
    bindMethod<T>("getClassification", &T::getClassification);
    bindMethod<T>("hasWearOut", &T::hasWearOut);
    bindMethod<T>("hasClockExpire", &T::hasClockExpire);
    bindMethod<T>("hasExpire", &T::hasExpire);
    bindMethod<T>("hasExpireStop", &T::hasExpireStop);
    bindMethod<T>("isPodium", &T::isPodium);
    bindMethod<T>("getDefaultAction", &T::getDefaultAction);
    bindMethod<T>("getName", &T::getName);
    bindMethod<T>("getDescription", &T::getDescription);
    bindMethod<T>("isAmmo", &T::isAmmo);
    bindMethod<T>("isDualWield", &T::isDualWield);
    bindMethod<T>("hasSkillWheelGem", &T::hasSkillWheelGem);
    bindMethod<T>("getSkillWheelGemQualityId", &T::getSkillWheelGemQualityId);
    bindMethod<T>("getSkillWheelGemVocationId", &T::getSkillWheelGemVocationId);
    bindMethod<T>("getEncyclopediaType", &T::getEncyclopediaType);
    bindMethod<T>("getProficiencyId", &T::getProficiencyId);
    // Item binds this name and the three after it as well; Thing's own table has none of the four.
    bindMethod<T>("getWeaponType", &T::getWeaponType);
    bindMethod<T>("getMinimumLevel", &T::getMinimumLevel);
    bindMethod<T>("getImbueSlots", &T::getImbueSlots);
    bindMethod<T>("getRestrictVocation", &T::getRestrictVocation);
}

} // namespace

void bindThingType()
{
    registerClass<ThingType>();
    // The new type is held by a shared_ptr, so it lives as long as something still holds it. It
    // starts in the state its default constructor gives, and this table binds nothing to load it
    // from a file.
    bindStatic("ThingType", "create", [] { return std::make_shared<ThingType>(); });
    bindTypeShape();
    bindTypeFlags();
    bindTypeDetails();
}

} // namespace api
