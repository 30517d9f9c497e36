// Class Npc: a character the server plays for trade and talk. It has no names of its own; its objects
// reach Creature's through the class chain.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/world/npc.h"

namespace api {

void bindNpc()
{
    registerClass<Npc, Creature>();
}

} // namespace api
