// Class UIMissile: the widget that shows a missile and its direction.

#include <memory>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/ui/ui_missile.h"

namespace api {

// Registers the script class UIMissile on top of UIWidget. A script makes the widget with create,
// picks the missile by id or as an object, turns it with setDirection, and can read each of these
// back.
void bindUIMissile()
{
    using W = UIMissile;
    registerClass<UIMissile, UIWidget>();
    // The widget is built without arguments and returned as a shared pointer.
    bindStatic("UIMissile", "create", [] { return std::make_shared<UIMissile>(); });
    bindMethod<W>("setMissileId", &W::setMissileId);
    bindMethod<W>("setMissileVisible", &W::setMissileVisible);
    bindMethod<W>("setMissile", &W::setMissile);
    bindMethod<W>("setVirtual", &W::setVirtual);
    bindMethod<W>("clearMissile", &W::clearMissile);
    bindMethod<W>("getMissileId", &W::getMissileId);
    bindMethod<W>("getMissile", &W::getMissile);
    bindMethod<W>("isVirtual", &W::isVirtual);
    bindMethod<W>("isMissileVisible", &W::isMissileVisible);
    bindMethod<W>("setDirection", &W::setDirection);
    bindMethod<W>("getDirection", &W::getDirection);
}

} // namespace api
