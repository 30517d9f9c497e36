// The setup file's nodes and the checks of their integer keys.

#include "game/session/game_config.h"

#include <limits>
#include <string_view>

#include "core/app/logger.h"
#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_node.h"
#include "core/resources/resource_manager.h"
#include "core/settings/config_manager.h"

namespace {

// Lays the values of a CVML setup file over those the members already hold. The root node goes
// from init to loadDocument, which hands its "game" and "font" children to the node loaders;
// loadGameNode passes nested nodes on to the map, tile, creature, player and render loaders.
// Integers are range-checked on the way into their member, while other types are stored as
// converted, and an exception from a conversion travels up to init and ends the reading there.
// Fonts are handled here as plain strings, so init has to run before loadFonts for the configured
// ones to take effect.
constexpr std::string_view kSetupFile = "/data/setup";

// Stores an integer key in its member when it fits the member's width and is
// at least `lowest`; otherwise warns and keeps the member's value.
template<typename T>
void readInteger(const CVMLNodePtr& node, T& member, int lowest = 0)
{
    // Read as a full int before narrowing, so that an oversized value is still visible: 300 for a
    // uint8_t member is refused as 300 instead of wrapping to 44.
    const int value = node->value<int>();
    // The limit is 255 for uint8_t and 65535 for uint16_t. T must have a maximum that fits an int:
    // for uint32_t the cast would give -1 and every value would be refused.
    const int highest = int(std::numeric_limits<T>::max());
    if (value < lowest || value > highest) {
        g_logger.warning("Setup key '{}': {} is out of its range {} to {}; keeping {}", node->tag(), value, lowest,
                         highest, int(member));
        return;
    }
    member = T(value);
}

// For booleans, doubles, strings and sizes, which get no range check. The member is assigned only
// once the conversion has returned, so a throw leaves its old value in place.
template<typename T>
void readValue(const CVMLNodePtr& node, T& member)
{
    member = node->value<T>();
}

// A font value of "config.ini" wins over the setup file's, unless empty.
void overrideFont(std::string& font, const std::string& configured)
{
    if (!configured.empty())
        font = configured;
}

} // namespace

void GameConfig::init()
{
    const std::string fileName = ResourceManager::guessFilePath(std::string(kSetupFile), "cvml");
    // One try block spans parsing and loading, so a single bad value skips the rest of the
    // document. If a key under "map" throws, a sprite size read earlier stays, but a "font" node
    // further down is never reached.
    try {
        loadDocument(CVMLDocument::parse(fileName));
    } catch (const std::exception& e) {
        g_logger.error("Failed to read config cvml '{}': {}'", fileName, e.what());
    }
    // Placed after the catch so that these names apply even when the setup file failed. The
    // resulting precedence is "config.ini", then the setup file, then the built-in default.
    overrideFont(m_widgetTextFont, g_configs.getWidgetFont());
    overrideFont(m_staticTextFont, g_configs.getStaticTextFont());
    overrideFont(m_animatedTextFont, g_configs.getAnimatedTextFont());
    overrideFont(m_creatureNameFont, g_configs.getCreatureTextFont());
    overrideFont(m_itemCountFont, g_configs.getItemCountFont());
}

void GameConfig::loadDocument(const CVMLNodePtr& document)
{
    // Nodes are applied in document order, so a second "game" or "font" node adds to the first and
    // wins where both set the same key. The document pointer is used unchecked and must not be
    // null.
    for (const auto& child : document->children()) {
        if (child->tag() == "game")
            loadGameNode(child);
        else if (child->tag() == "font")
            loadFontNode(child);
    }
}

void GameConfig::loadGameNode(const CVMLNodePtr& node)
{
    // A sprite size of 0 would leave the map view nothing to divide by.
    constexpr int kSmallestSpriteSize = 1;
    for (const auto& child : node->children()) {
        const std::string& tag = child->tag();
        // The one integer key with a lower bound above zero: 1 to 255 are stored, while 0 and 256
        // are warned about and leave the size as it was.
        if (tag == "sprite-size")
            readInteger(child, m_spriteSize, kSmallestSpriteSize);
        else if (tag == "draw-typing")
            readValue(child, m_drawTyping);
        else if (tag == "typing-icon")
            readValue(child, m_typingIcon);
        else if (tag == "map")
            loadMapNode(child);
        else if (tag == "tile")
            loadTileNode(child);
        else if (tag == "creature")
            loadCreatureNode(child);
        else if (tag == "player")
            loadPlayerNode(child);
        else if (tag == "render")
            loadRenderNode(child);
    }
}

// Each floor key is checked only against its own width, not against the others. Setting
// "sea-floor" to 6 alone leaves the underground floor at 8, so a file that moves one must set both
// to keep them adjacent.
void GameConfig::loadMapNode(const CVMLNodePtr& node)
{
    for (const auto& child : node->children()) {
        const std::string& tag = child->tag();
        if (tag == "viewport")
            readValue(child, m_mapViewPort);
        else if (tag == "max-z")
            readInteger(child, m_mapMaxZ);
        else if (tag == "sea-floor")
            readInteger(child, m_mapSeaFloor);
        else if (tag == "underground-floor")
            readInteger(child, m_mapUndergroundFloor);
        else if (tag == "aware-underground-floor-range")
            readInteger(child, m_mapAwareUndergroundFloorRange);
        else if (tag == "extended-view-ui")
            readValue(child, m_extendedViewUI);
    }
}

// All three members are 8 bits wide, so 0 to 255 is accepted, zero included.
void GameConfig::loadTileNode(const CVMLNodePtr& node)
{
    for (const auto& child : node->children()) {
        const std::string& tag = child->tag();
        if (tag == "max-elevation")
            readInteger(child, m_tileMaxElevation);
        else if (tag == "max-things")
            readInteger(child, m_tileMaxThings);
        else if (tag == "transparent-floor-view-range")
            readInteger(child, m_transparentFloorViewRange);
    }
}

void GameConfig::loadCreatureNode(const CVMLNodePtr& node)
{
    for (const auto& child : node->children()) {
        const std::string& tag = child->tag();
        // The key carries a "-beta" suffix that the member lacks. Tags are matched exactly and
        // unknown ones pass without a warning, so renaming a key here makes existing setup files
        // lose that setting silently.
        if (tag == "draw-information-by-widget-beta")
            readValue(child, m_drawInformationByWidget);
        else if (tag == "force-new-walking-formula")
            readValue(child, m_forceNewWalkingFormula);
        else if (tag == "adjust-creature-information-based-crop-size")
            readValue(child, m_adjustCreatureInformationBasedCropSize);
        else if (tag == "use-crop-size-for-ui-draw")
            readValue(child, m_useCropSizeForUIDraw);
        else if (tag == "shield-blink-ticks")
            readInteger(child, m_shieldBlinkTicks);
        else if (tag == "volatile-square-duration")
            readInteger(child, m_volatileSquareDuration);
        else if (tag == "diagonal-walk-speed")
            readValue(child, m_creatureDiagonalWalkSpeed);
    }
}

// The same key name as in the creature node, but a separate member: a factor given for creatures
// does not carry over to players.
void GameConfig::loadPlayerNode(const CVMLNodePtr& node)
{
    for (const auto& child : node->children()) {
        if (child->tag() == "diagonal-walk-speed")
            readValue(child, m_playerDiagonalWalkSpeed);
    }
}

// These are 16-bit members: 70000 is refused and the previous value kept, while 0 passes, as no
// key here asks for a higher minimum.
void GameConfig::loadRenderNode(const CVMLNodePtr& node)
{
    for (const auto& child : node->children()) {
        const std::string& tag = child->tag();
        if (tag == "invisible-ticks-per-frame")
            readInteger(child, m_invisibleTicksPerFrame);
        else if (tag == "item-ticks-per-frame")
            readInteger(child, m_itemTicksPerFrame);
        else if (tag == "effect-ticks-per-frame")
            readInteger(child, m_effectTicksPerFrame);
        else if (tag == "missile-ticks-per-frame")
            readInteger(child, m_missileTicksPerFrame);
        else if (tag == "animated-text-duration")
            readInteger(child, m_animatedTextDuration);
        else if (tag == "static-duration-per-character")
            readInteger(child, m_staticDurationPerCharacter);
        else if (tag == "min-static-text-duration")
            readInteger(child, m_minStaticTextDuration);
    }
}

// Values are stored unparsed, so a descriptor with "|" stays intact until loadFonts reads it.
// Unlike the "config.ini" names, an empty string here does replace the default.
void GameConfig::loadFontNode(const CVMLNodePtr& node)
{
    for (const auto& child : node->children()) {
        const std::string& tag = child->tag();
        if (tag == "creature-text")
            readValue(child, m_creatureNameFont);
        else if (tag == "animated-text")
            readValue(child, m_animatedTextFont);
        else if (tag == "static-text")
            readValue(child, m_staticTextFont);
        else if (tag == "widget")
            readValue(child, m_widgetTextFont);
        else if (tag == "item-count")
            readValue(child, m_itemCountFont);
    }
}
