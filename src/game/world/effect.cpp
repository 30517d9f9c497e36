#include "game/world/effect.h"

#include "game/assets/thing_type_manager.h"

ThingType* Effect::getThingType() const
{
    return g_things.getRawThingType(m_id, ThingCategoryEffect);
}
