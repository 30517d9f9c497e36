// g_gameConfig: the game configuration's fonts, drawing options and the
// newest client version the session accepts.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "api/game/game_number_arguments.h"
#include "game/session/game_config.h"

namespace api {

// Publishes the global game configuration as one script table. Most entries bind a GameConfig
// member directly to the address of g_gameConfig; the version setter goes through a lambda that
// checks the number first.
void bindGameConfig()
{
    const std::string table = "g_gameConfig";
    GameConfig* config = &g_gameConfig;
    registerSingleton(table);
    bindSingleton(table, "loadFonts", &GameConfig::loadFonts, config);
    bindSingleton(table, "getSpriteSize", &GameConfig::getSpriteSize, config);
    bindSingleton(table, "isDrawingInformationByWidget", &GameConfig::isDrawingInformationByWidget, config);
    bindSingleton(table, "isAdjustCreatureInformationBasedCropSize",
                  &GameConfig::isAdjustCreatureInformationBasedCropSize, config);
    bindSingleton(table, "isUseCropSizeForUIDraw", &GameConfig::isUseCropSizeForUIDraw, config);
    bindSingleton(table, "isExtendedViewUI", &GameConfig::isExtendedViewUI, config);
    bindSingleton(table, "getShieldBlinkTicks", &GameConfig::getShieldBlinkTicks, config);
    bindSingleton(table, "getCreatureNameFontName", &GameConfig::getCreatureNameFontName, config);
    bindSingleton(table, "getAnimatedTextFontName", &GameConfig::getAnimatedTextFontName, config);
    bindSingleton(table, "getStaticTextFontName", &GameConfig::getStaticTextFontName, config);
    bindSingleton(table, "getWidgetTextFontName", &GameConfig::getWidgetTextFontName, config);
    // Takes a double so the range is checked before narrowing to 16 bits: 65535 passes, while
    // 65536 and -1 throw instead of wrapping. A fraction is cut off, so 100.7 becomes 100. The
    // pointer is captured by value because the local variable is gone when scripts call this.
    bindStatic(table, "setLastSupportedVersion", [config](double version) {
        config->setLastSupportedVersion(
            uintArgument<uint16_t>(version, "Last supported version {} is out of the range 0 to 65535"));
    });
}

} // namespace api
