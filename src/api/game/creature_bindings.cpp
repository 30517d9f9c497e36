// Class Creature: a living thing on the map, its look and its server state.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/map/tile.h"
#include "game/session/game_value_casts.h"
#include "game/world/creature.h"
#include "game/world/paperdoll.h"
#include "ui/ui_widget.h"

namespace api {

namespace {

// getStepDuration with the native defaults for what a script leaves out or
// passes as nil: the diagonal counts, and the step is the last one. Nil read
// as a plain argument would be false and direction 0 (north).
int stepDuration(LuaInterface* lua)
{
    // The creature counts as the first argument, followed by the diagonal flag and the direction.
    // The fixed indexes 1, 2 and 3 below hold only once the stack has exactly this many values.
    constexpr int kArguments = 3;
    int top = lua->getTop();
    // Surplus arguments lie on top, so popping them leaves the first three in place. With five
    // values, two are popped; top still reads 5, so the padding loop does not run.
    if (top > kArguments)
        lua->pop(top - kArguments);
    // A call with the creature alone starts at 1 and gets two nils, in slots 2 and 3. Left-out
    // arguments and explicit nils then look the same to the code below.
    for (; top < kArguments; ++top)
        lua->pushNil();
    // Read before the pop, while the argument is still on the stack. A nil here gives an empty
    // pointer, which is handled after the stack is cleaned.
    const auto creature = luabinder::cast_argument<CreaturePtr>(lua, 1);
    const bool ignoreDiagonal = !lua->isNil(2) && lua->castValue<bool>(2);
    // The nil test keeps "no direction" apart from direction 0: a script passing 0 asks for north,
    // and one passing nothing asks for the last step.
    const auto direction = lua->isNil(3) ? Crv::InvalidDirection : lua->castValue<Crv::Direction>(3);
    // Exactly three values are on the stack whatever the script passed, so one fixed pop removes
    // them all before the result is pushed. It comes before the null check so that both exits
    // share it.
    lua->pop(kArguments);
    // A call without a creature is logged and answered with 0, so the script still receives a
    // number.
    if (!creature) {
        luabinder::warnSkippedMemberCall();
        return push_luavalue(0u);
    }
    return push_luavalue(creature->getStepDuration(ignoreDiagonal, direction));
}

} // namespace

void bindCreature()
{
    using T = Creature;
    // Names Thing as the parent, which is why registerGameFunctions runs bindThing before this
    // function.
    registerClass<Creature, Thing>();
    // A lambda is needed because a constructor has no address to bind. The new creature is owned
    // by the shared pointer it returns.
    bindStatic("Creature", "create", [] { return std::make_shared<Creature>(); });
    bindMethod<T>("getId", &T::getId);
    bindMethod<T>("getMasterId", &T::getMasterId);
    bindMethod<T>("getName", &T::getName);
    bindMethod<T>("setShopName", &T::setShopName);
    bindMethod<T>("getHealthPercent", &T::getHealthPercent);
    bindMethod<T>("getManaPercent", &T::getManaPercent);
    bindMethod<T>("getSpeed", &T::getSpeed);
    bindMethod<T>("getBaseSpeed", &T::getBaseSpeed);
    bindMethod<T>("getSkull", &T::getSkull);
    bindMethod<T>("getShield", &T::getShield);
    bindMethod<T>("getEmblem", &T::getEmblem);
    bindMethod<T>("getType", &T::getType);
    bindMethod<T>("getIcon", &T::getIcon);
    bindMethod<T>("getIcons", &T::getIcons);
    bindMethod<T>("setOutfit", &T::setOutfit);
    bindMethod<T>("getOutfit", &T::getOutfit);
    bindMethod<T>("getDirection", &T::getDirection);
    // Bound through a function that reads the Lua stack itself, because default arguments are not
    // part of a member pointer's type and would be lost with bindMethod.
    bindMethodReading<T>("getStepDuration", stepDuration);
    bindMethod<T>("getStepProgress", &T::getStepProgress);
    bindMethod<T>("getWalkTicksElapsed", &T::getWalkTicksElapsed);
    bindMethod<T>("getStepTicksLeft", &T::getStepTicksLeft);
    bindMethod<T>("setDirection", &T::setDirection);
    bindMethod<T>("setSkullTexture", &T::setSkullTexture);
    bindMethod<T>("setShieldTexture", &T::setShieldTexture);
    bindMethod<T>("setEmblemTexture", &T::setEmblemTexture);
    bindMethod<T>("setTypeTexture", &T::setTypeTexture);
    bindMethod<T>("setIconTexture", &T::setIconTexture);
    bindMethod<T>("setIconsTexture", &T::setIconsTexture);
    bindMethod<T>("setStaticWalking", &T::setStaticWalking);
    bindMethod<T>("setManaPercent", &T::setManaPercent);
    bindMethod<T>("showStaticSquare", &T::showStaticSquare);
    bindMethod<T>("hideStaticSquare", &T::hideStaticSquare);
    bindMethod<T>("isWalking", &T::isWalking);
    bindMethod<T>("isInvisible", &T::isInvisible);
    bindMethod<T>("isDead", &T::isDead);
    bindMethod<T>("isRemoved", &T::isRemoved);
    bindMethod<T>("canBeSeen", &T::canBeSeen);
    bindMethod<T>("jump", &T::jump);
    bindMethod<T>("setMountShader", &T::setMountShader);
    // A nil creature has no name shader: nothing changes, it reads empty, and
    // the skip is logged as for every other method.
    bindMethodAdapter<T>("setNameShader", [](const CreaturePtr& creature, const std::string& name) {
        if (!creature)
            return luabinder::warnSkippedMemberCall();
        creature->setNameShader(name);
    });
    bindMethodAdapter<T>("getNameShader", [](const CreaturePtr& creature) {
        if (!creature) {
            luabinder::warnSkippedMemberCall();
            // Spelled as a full std::string because every return in a lambda without a stated type
            // must deduce the same one; a plain "" would not compile beside the return below.
            return std::string();
        }
        return creature->getNameShader();
    });
    bindMethod<T>("setDrawOutfitColor", &T::setDrawOutfitColor);
    bindMethod<T>("setDisableWalkAnimation", &T::setDisableWalkAnimation);
    bindMethod<T>("isDisabledWalkAnimation", &T::isDisabledWalkAnimation);
    bindMethod<T>("isTimedSquareVisible", &T::isTimedSquareVisible);
    bindMethod<T>("getTimedSquareColor", &T::getTimedSquareColor);
    bindMethod<T>("isStaticSquareVisible", &T::isStaticSquareVisible);
    bindMethod<T>("getStaticSquareColor", &T::getStaticSquareColor);
    bindMethod<T>("setBounce", &T::setBounce);
    bindMethod<T>("setTyping", &T::setTyping);
    bindMethod<T>("getTyping", &T::getTyping);
    bindMethod<T>("sendTyping", &T::sendTyping);
    bindMethod<T>("setTypingIconTexture", &T::setTypingIconTexture);
    bindMethod<T>("getWidgetInformation", &T::getWidgetInformation);
    bindMethod<T>("setWidgetInformation", &T::setWidgetInformation);
    bindMethod<T>("isFullHealth", &T::isFullHealth);
    bindMethod<T>("isCovered", &T::isCovered);
    bindMethod<T>("getPaperdolls", &T::getPaperdolls);
    // Paperdolls are attached as objects but detached and looked up by id.
    bindMethod<T>("attachPaperdoll", &T::attachPaperdoll);
    bindMethod<T>("detachPaperdollById", &T::detachPaperdollById);
    bindMethod<T>("getPaperdollById", &T::getPaperdollById);
    bindMethod<T>("clearPaperdolls", &T::clearPaperdolls);
    bindMethod<T>("setText", &T::setText);
    bindMethod<T>("getText", &T::getText);
    bindMethod<T>("clearText", &T::clearText);
    bindMethod<T>("canShoot", &T::canShoot);
    bindMethod<T>("setVocation", &T::setVocation);
    bindMethod<T>("getVocation", &T::getVocation);
}

} // namespace api
