// g_textures: the texture cache.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "graphics/texture_manager.h"

namespace api {

// Binds the g_textures table to the one global TextureManager. All the names are direct member
// pointers; unlike g_shaders.clear, none is wrapped here to wait for the main dispatcher.
void bindTextureManager()
{
    const std::string table = "g_textures";
    TextureManager* textures = &g_textures;
    registerSingleton(table);
    bindSingleton(table, "setVideoEnabled", &TextureManager::setVideoEnabled, textures);
    bindSingleton(table, "getVideoDecodedFrames", &TextureManager::getVideoDecodedFrames, textures);
    bindSingleton(table, "preload", &TextureManager::preload, textures);
    bindSingleton(table, "clearCache", &TextureManager::clearCache, textures);
    bindSingleton(table, "liveReload", &TextureManager::liveReload, textures);
}

} // namespace api
