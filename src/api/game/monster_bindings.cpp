// Class Monster: a creature the server plays to fight. It has no names of its own; its objects
// reach Creature's through the class chain.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/world/monster.h"

namespace api {

void bindMonster()
{
    registerClass<Monster, Creature>();
}

} // namespace api
