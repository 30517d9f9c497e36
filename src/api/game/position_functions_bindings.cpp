// The global functions of positions: the angle and the direction between two.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/map/position.h"
#include "game/session/game_value_casts.h"

namespace api {

void bindPositionFunctions()
{
    bindGlobal("getAngleFromPos", &Position::getAngleFromPositions);
    bindGlobal("getDirectionFromPos", &Position::getDirectionFromPositions);
}

} // namespace api
