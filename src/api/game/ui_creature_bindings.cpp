// Class UICreature: the widget that shows a creature or an outfit.

#include <memory>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/session/game_value_casts.h"
#include "game/ui/ui_creature.h"

namespace api {

// Registers the script class UICreature on top of UIWidget, with a static create call and methods
// that set and read the creature, its size, its direction and its centring.
void bindUICreature()
{
    using W = UICreature;
    registerClass<UICreature, UIWidget>();
    // The new widget is returned as a shared pointer; no parent is given to it here.
    bindStatic("UICreature", "create", [] { return std::make_shared<UICreature>(); });
    bindMethod<W>("setCreature", &W::setCreature);
    bindMethod<W>("setOutfit", &W::setOutfit);
    bindMethod<W>("setCreatureSize", &W::setCreatureSize);
    bindMethod<W>("getCreature", &W::getCreature);
    bindMethod<W>("getCreatureSize", &W::getCreatureSize);
    bindMethod<W>("getDirection", &W::getDirection);
    bindMethod<W>("setDirection", &W::setDirection);
    bindMethod<W>("setCenter", &W::setCenter);
    bindMethod<W>("isCentered", &W::isCentered);
}

} // namespace api
