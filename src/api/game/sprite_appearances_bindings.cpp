// g_spriteAppearances: the sprite sheets of the appearances.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/assets/sprite_appearances.h"

namespace api {

// Lets scripts write sprites to files through g_spriteAppearances: saveSpriteToFile for one
// sprite, saveSheetToFileBySprite for a sheet picked by sprite. Both act on the global
// SpriteAppearances.
void bindSpriteAppearances()
{
    const std::string table = "g_spriteAppearances";
    SpriteAppearances* appearances = &g_spriteAppearances;
    registerSingleton(table);
    bindSingleton(table, "saveSpriteToFile", &SpriteAppearances::saveSpriteToFile, appearances);
    bindSingleton(table, "saveSheetToFileBySprite", &SpriteAppearances::saveSheetToFileBySprite, appearances);
}

} // namespace api
