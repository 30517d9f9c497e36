// g_minimap: the explored map's save file and image import.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/map/minimap.h"
#include "game/session/game_value_casts.h"

namespace api {

// Gives scripts g_minimap, a table whose calls act on the one global Minimap. Beside clean, it
// offers a load and save pair for images and a separate pair for cvmm.
void bindMinimap()
{
    const std::string table = "g_minimap";
    Minimap* minimap = &g_minimap;
    registerSingleton(table);
    bindSingleton(table, "clean", &Minimap::clean, minimap);
    bindSingleton(table, "loadImage", &Minimap::loadImage, minimap);
    bindSingleton(table, "saveImage", &Minimap::saveImage, minimap);
    bindSingleton(table, "loadCvmm", &Minimap::loadCvmm, minimap);
    bindSingleton(table, "saveCvmm", &Minimap::saveCvmm, minimap);
}

} // namespace api
