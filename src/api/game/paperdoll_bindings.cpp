// Class Paperdoll: an outfit-coloured layer a creature wears. There is no
// create: paper dolls come from g_paperdolls or from clone.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/session/game_value_casts.h"
#include "game/world/outfit.h"
#include "game/world/paperdoll.h"

namespace api {

// Gives scripts the Paperdoll class, registered without naming a base, so the names it offers are
// the ones in this table. They go straight to members of Paperdoll except hasAddon, where an
// adapter catches a null doll and turns the answer into a number. Colours can be read back part by
// part, for head, body, legs and feet; setColor has no getter of its own.
void bindPaperdoll()
{
    using T = Paperdoll;
    registerClass<Paperdoll>();
    bindMethod<T>("clone", &T::clone);
    bindMethod<T>("getId", &T::getId);
    bindMethod<T>("getSpeed", &T::getSpeed);
    bindMethod<T>("setOnTop", &T::setOnTop);
    bindMethod<T>("setSpeed", &T::setSpeed);
    bindMethod<T>("setOpacity", &T::setOpacity);
    bindMethod<T>("setOffset", &T::setOffset);
    bindMethod<T>("setDirOffset", &T::setDirOffset);
    bindMethod<T>("setOnTopByDir", &T::setOnTopByDir);
    bindMethod<T>("setShader", &T::setShader);
    bindMethod<T>("setSizeFactor", &T::setSizeFactor);
    bindMethod<T>("setPriority", &T::setPriority);
    bindMethod<T>("canDrawOnUI", &T::canDrawOnUI);
    bindMethod<T>("setCanDrawOnUI", &T::setCanDrawOnUI);
    bindMethod<T>("setOnlyAddon", &T::setOnlyAddon);
    bindMethod<T>("setAddons", &T::setAddons);
    // Scripts read 1 or 0.
    bindMethodAdapter<T>("hasAddon", [](const PaperdollPtr& paperdoll, uint32_t addons) {
        // The lambda makes the member call itself, so a null doll has to be caught first. It gives
        // a warning and 0, the same number as for a missing addon.
        if (!paperdoll) {
            luabinder::warnSkippedMemberCall();
            return 0;
        }
        // Both returns are int, as the lambda's deduced return type requires. Lua counts 0 as
        // true, so scripts must compare the result with a number and not test it bare.
        return paperdoll->hasAddon(addons) ? 1 : 0;
    });
    bindMethod<T>("setAddon", &T::setAddon);
    bindMethod<T>("removeAddon", &T::removeAddon);
    bindMethod<T>("reset", &T::reset);
    bindMethod<T>("setColor", &T::setColor);
    bindMethod<T>("setHeadColor", &T::setHeadColor);
    bindMethod<T>("setBodyColor", &T::setBodyColor);
    bindMethod<T>("setLegsColor", &T::setLegsColor);
    bindMethod<T>("setFeetColor", &T::setFeetColor);
    bindMethod<T>("getHeadColor", &T::getHeadColor);
    bindMethod<T>("getBodyColor", &T::getBodyColor);
    bindMethod<T>("getLegsColor", &T::getLegsColor);
    bindMethod<T>("getFeetColor", &T::getFeetColor);
    bindMethod<T>("setColorByOutfit", &T::setColorByOutfit);
    bindMethod<T>("setMountOffset", &T::setMountOffset);
    bindMethod<T>("setMountOnTopByDir", &T::setMountOnTopByDir);
    bindMethod<T>("setMountDirOffset", &T::setMountDirOffset);
    bindMethod<T>("setUseMountPattern", &T::setUseMountPattern);
    bindMethod<T>("setShowOnMount", &T::setShowOnMount);
}

} // namespace api
