// g_fonts: the font registry.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "graphics/text/font_manager.h"

namespace api {

void bindFontManager()
{
    const std::string table = "g_fonts";
    FontManager* fonts = &g_fonts;
    registerSingleton(table);
    bindSingleton(table, "clearFonts", &FontManager::clearFonts, fonts);
    // importFont is overloaded, so the cast has to choose one; a bare pointer would leave the
    // template's types undeducible.
    bindSingleton(table, "importFont", static_cast<bool (FontManager::*)(const std::string&)>(&FontManager::importFont),
                  fonts);
    // The overload with a size gets its own script name, so scripts choose by name, not by
    // argument count.
    bindSingleton(table, "importFontWithSize",
                  static_cast<bool (FontManager::*)(const std::string&, int)>(&FontManager::importFont), fonts);
    bindSingleton(table, "fontExists", &FontManager::fontExists, fonts);
}

} // namespace api
