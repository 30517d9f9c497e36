// g_sprites: the legacy sprite file.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/assets/sprite_manager.h"

namespace api {

// Exposes the global SpriteManager as g_sprites, so scripts can load and unload the sprite file,
// ask whether it is loaded, and read its signature and sprite count.
void bindSpriteManager()
{
    const std::string table = "g_sprites";
    SpriteManager* sprites = &g_sprites;
    registerSingleton(table);
    bindSingleton(table, "loadSpr", &SpriteManager::loadSpr, sprites);
    bindSingleton(table, "unload", &SpriteManager::unload, sprites);
    bindSingleton(table, "isLoaded", &SpriteManager::isLoaded, sprites);
    // Scripts say getSprSignature where the C++ member is plain getSignature.
    bindSingleton(table, "getSprSignature", &SpriteManager::getSignature, sprites);
    bindSingleton(table, "getSpritesCount", &SpriteManager::getSpritesCount, sprites);
}

} // namespace api
