// The global function of outfits: the palette colour of a colour index.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/world/outfit.h"

namespace api {

void bindOutfitFunctions()
{
    bindGlobal("getOutfitColor", &Outfit::getColor);
}

} // namespace api
