#include "game/world/item.h"

#include "game/assets/thing_type_manager.h"

ThingType* Item::getThingType() const
{
    return g_things.getRawThingType(m_id, ThingCategoryItem);
}
