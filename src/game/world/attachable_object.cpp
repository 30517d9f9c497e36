#include "game/world/attachable_object.h"

const std::vector<AttachedEffectPtr> AttachableObject::EMPTY_ATTACHED_EFFECTS;
const std::vector<UIWidgetPtr> AttachableObject::EMPTY_ATTACHED_WIDGETS;

AttachableObject::~AttachableObject()
{
    clearAttachedWidgets(false);
}

void AttachableObject::clearAttachedWidgets(bool /*callEvent*/)
{
    // Widgets are attached only by the attachment operations, which also
    // detach them; until then there is nothing to take down.
}
