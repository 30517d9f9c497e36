// The type data a thing answers from its type: 0, false or empty without one.

#include "game/world/thing.h"

namespace {

// Both stand at namespace scope because getMarketData and getNpcSaleData return references:
// without a type they need an object that outlives the call.
const MarketData kNoMarketData{};
const std::vector<NPCData> kNoNpcSaleData{};

// The value a member of the type gives, or a fallback without a type.
template<typename Value, typename Member>
Value fromType(const Thing& thing, Member member, Value fallback = {})
{
    // The member is a pointer to a ThingType getter, called through the type. Value(...) converts
    // the result to the type the Thing method returns, so both branches of the conditional agree;
    // a getter with a wider result would be narrowed here without a warning.
    const ThingType* type = thing.getThingType();
    return type ? Value((type->*member)()) : fallback;
}

} // namespace

Size Thing::getSize() const
{
    // The fallback is -1 x -1, while getWidth and getHeight fall back to 0. A caller that tests
    // for a missing type by size has to know which of these it asked.
    return fromType<Size>(*this, &ThingType::getSize, Size{-1, -1});
}

int Thing::getWidth() const
{
    return fromType<int>(*this, &ThingType::getWidth);
}

int Thing::getHeight() const
{
    return fromType<int>(*this, &ThingType::getHeight);
}

int Thing::getRealSize() const
{
    return fromType<int>(*this, &ThingType::getRealSize);
}

int Thing::getLayers() const
{
    return fromType<int>(*this, &ThingType::getLayers);
}

int Thing::getNumPatternX() const
{
    return fromType<int>(*this, &ThingType::getNumPatternX);
}

int Thing::getNumPatternY() const
{
    return fromType<int>(*this, &ThingType::getNumPatternY);
}

int Thing::getNumPatternZ() const
{
    return fromType<int>(*this, &ThingType::getNumPatternZ);
}

// An animator's phase count takes precedence over the count stored in the type, which serves only
// types without an animator. A thing without a type has 0 phases, so a caller that divides by the
// count or takes a remainder must check it first.
int Thing::getAnimationPhases() const
{
    const ThingType* type = getThingType();
    if (!type)
        return 0;
    if (const Animator* animator = type->getAnimator())
        return animator->getAnimationPhases();
    return type->getStoredAnimationPhases();
}

Animator* Thing::getAnimator() const
{
    // Null has two causes, no type or a type without an animator; getAnimationPhases handles both,
    // and callers have to as well.
    return fromType<Animator*>(*this, &ThingType::getAnimator);
}

Animator* Thing::getIdleAnimator() const
{
    return fromType<Animator*>(*this, &ThingType::getIdleAnimator);
}

uint16_t Thing::getGroundSpeed() const
{
    return fromType<uint16_t>(*this, &ThingType::getGroundSpeed);
}

uint16_t Thing::getMaxTextLength() const
{
    return fromType<uint16_t>(*this, &ThingType::getMaxTextLength);
}

uint8_t Thing::getMinimapColor() const
{
    return fromType<uint8_t>(*this, &ThingType::getMinimapColor);
}

uint8_t Thing::getLensHelp() const
{
    return fromType<uint8_t>(*this, &ThingType::getLensHelp);
}

uint8_t Thing::getElevation() const
{
    return fromType<uint8_t>(*this, &ThingType::getElevation);
}

uint8_t Thing::getClothSlot() const
{
    return fromType<uint8_t>(*this, &ThingType::getClothSlot);
}

uint8_t Thing::getDefaultAction() const
{
    return fromType<uint8_t>(*this, &ThingType::getDefaultAction);
}

uint16_t Thing::getClassification() const
{
    return fromType<uint16_t>(*this, &ThingType::getClassification);
}

uint32_t Thing::getEncyclopediaType() const
{
    return fromType<uint32_t>(*this, &ThingType::getEncyclopediaType);
}

uint32_t Thing::getProficiencyId() const
{
    return fromType<uint32_t>(*this, &ThingType::getProficiencyId);
}

uint32_t Thing::getWeaponType() const
{
    return fromType<uint32_t>(*this, &ThingType::getWeaponType);
}

uint32_t Thing::getMinimumLevel() const
{
    return fromType<uint32_t>(*this, &ThingType::getMinimumLevel);
}

uint32_t Thing::getImbueSlots() const
{
    return fromType<uint32_t>(*this, &ThingType::getImbueSlots);
}

// Returned by value, so the caller's vector stays valid whatever happens to the type.
std::vector<uint32_t> Thing::getRestrictVocation() const
{
    const ThingType* type = getThingType();
    return type ? type->getRestrictVocation() : std::vector<uint32_t>{};
}

const MarketData& Thing::getMarketData() const
{
    // The type is tested here and not through fromType, which returns by value: a reference to its
    // result would dangle as soon as this method returned.
    const ThingType* type = getThingType();
    return type ? type->getMarketData() : kNoMarketData;
}

const std::vector<NPCData>& Thing::getNpcSaleData() const
{
    const ThingType* type = getThingType();
    return type ? type->getNpcSaleData() : kNoNpcSaleData;
}

int Thing::getMeanPrice() const
{
    return fromType<int>(*this, &ThingType::getMeanPrice);
}

bool Thing::isOpaque() const
{
    const ThingType* type = getThingType();
    // Only the value 1 counts as opaque. Any other result of getOpaque, such as 0, 2 or -1, reads
    // as not opaque, just like a missing type.
    return type && type->getOpaque() == 1;
}

bool Thing::isLoading() const
{
    const ThingType* type = getThingType();
    // False also comes from a thing without a type, so it does not prove that a texture has been
    // loaded.
    return type && type->isTextureLoading();
}

bool Thing::isSingleDimension() const
{
    const ThingType* type = getThingType();
    // Exactly one square: a type whose size was never read is not.
    return type && type->getWidth() == 1 && type->getHeight() == 1;
}

bool Thing::isTall(bool useRealSize) const
{
    const ThingType* type = getThingType();
    // The type decides what tall means and which size to use; a thing without a type is not tall
    // in either mode.
    return type && type->isTall(useRealSize);
}
