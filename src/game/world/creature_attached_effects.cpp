// A creature's reactions to its attached effects: effects that stop its walk
// animation, effects that face where it faces, and effects that lend it their
// look while attached.

#include "game/assets/thing_type_manager.h"
#include "game/world/attached_effect.h"
#include "game/world/creature.h"

namespace {

// The type an effect shows, when it shows one that exists.
ThingType* shownType(const AttachedEffect& effect)
{
    if (!g_things.isValidDatId(effect.getThingId(), effect.getThingCategory()))
        return nullptr;
    return g_things.getRawThingType(effect.getThingId(), effect.getThingCategory());
}

} // namespace

void Creature::onStartAttachEffect(const AttachedEffectPtr& effect)
{
    if (effect->isDisablingWalkAnimation())
        setDisableWalkAnimation(true);
    const ThingType* type = shownType(*effect);
    if (type && (type->getCategory() == ThingCategoryCreature || type->getCategory() == ThingCategoryMissile))
        effect->setDirection(Crv::Direction(m_patternX)); // the drawn direction, as turns pass it
}

void Creature::onDispatcherAttachEffect(const AttachedEffectPtr& effect)
{
    if (!effect->isTransform() || m_outfit.isTemp())
        return;
    const ThingType* type = shownType(*effect);
    if (!type)
        return;
    Outfit saved = m_outfit;
    saved.setTemp(false);
    effect->setOwnerOutfit(saved);
    Outfit look = m_outfit;
    look.setTemp(true);
    look.setCategory(type->getCategory());
    if (type->getCategory() == ThingCategoryCreature)
        look.setId(type->getId());
    else
        look.setAuxId(type->getId());
    setOutfit(look, true);
}

void Creature::onStartDetachEffect(const AttachedEffectPtr& effect)
{
    if (effect->isDisablingWalkAnimation())
        setDisableWalkAnimation(false);
    if (effect->isTransform() && effect->getOwnerOutfit().getCategory() != ThingInvalidCategory)
        setOutfit(effect->getOwnerOutfit(), true);
}
