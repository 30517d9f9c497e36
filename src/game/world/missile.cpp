#include "game/world/missile.h"

#include "game/assets/thing_type_manager.h"

ThingType* Missile::getThingType() const
{
    return g_things.getRawThingType(m_id, ThingCategoryMissile);
}
