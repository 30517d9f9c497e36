// Class Player: a creature played by a person. It has no names of its own; its objects
// reach Creature's through the class chain.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/world/player.h"

namespace api {

void bindPlayer()
{
    registerClass<Player, Creature>();
}

} // namespace api
