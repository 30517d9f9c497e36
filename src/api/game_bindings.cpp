// The game layer's script table.

#include "api/game_bindings.h"

#include "api/bindings.h"

namespace api {

void registerGameFunctions()
{
    bindMap();
    bindPositionFunctions();
    bindAttachableObject();
    bindThing();
    bindTile();
    bindUIProgressRect();
    bindUIGraph();
}

} // namespace api
