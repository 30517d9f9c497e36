// g_atlas: the texture atlases of the draw pools.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "graphics/draw_pool_manager.h"

namespace api {

void bindDrawPoolManager()
{
    const std::string table = "g_atlas";
    registerSingleton(table);
    bindSingleton(table, "getStats", &DrawPoolManager::getAtlasStats, &g_drawPool);
}

} // namespace api
