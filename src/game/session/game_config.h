#pragma once

#include <cstdint>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/color.h"
#include "core/base/size.h"

class BitmapFont;
class CVMLNode;
using BitmapFontPtr = std::shared_ptr<BitmapFont>;
using CVMLNodePtr = std::shared_ptr<CVMLNode>;

// A TrueType font descriptor "file|size[|stroke width[|stroke colour]]" as
// read: a size that is no number above 0 refuses it whole, a stroke width
// that is none counts as 0 and a stroke colour that is none as black.
struct FontDescriptor
{
    std::string file;
    int size = 0;
    int strokeWidth = 0;
    Color strokeColor = Color::black;
};
struct FontDescriptorRead
{
    // None for a refused descriptor.
    std::optional<FontDescriptor> descriptor;
    // The debug line for what was refused in it; empty when nothing was.
    std::string problem;
};
// Nothing for a value without "|" (a plain font name).
std::optional<FontDescriptorRead> readFontDescriptor(std::string_view value);

// The game configuration: built-in defaults that a data directory may change
// through its setup file ("/data/setup.cvml"), and the five fonts of the map
// and the game widgets.
//
// Integer keys are checked against their member's width: a value that does
// not fit (or a sprite size of 0, which would divide the map view by zero)
// logs a warning naming the key and keeps the value before it.
class GameConfig
{
public:
    // Reads the setup file over the defaults, then lets the font names of
    // "config.ini" win. A missing or malformed file logs one error line and
    // keeps what was read before the failure.
    void init();
    // Drops the loaded fonts.
    void terminate();

    // The setup file's top-level nodes, "game" and "font"; others are
    // ignored. What a value that does not convert throws stops the reading.
    void loadDocument(const CVMLNodePtr& document);
    // Each stores the keys of its node that it knows, in the node's order, so
    // a later key overrides an earlier one; unknown keys are ignored.
    void loadGameNode(const CVMLNodePtr& node);
    void loadMapNode(const CVMLNodePtr& node);
    void loadTileNode(const CVMLNodePtr& node);
    void loadCreatureNode(const CVMLNodePtr& node);
    void loadPlayerNode(const CVMLNodePtr& node);
    void loadRenderNode(const CVMLNodePtr& node);
    void loadFontNode(const CVMLNodePtr& node);

    // Resolves the five font values into fonts: a value with "|" is a
    // TrueType descriptor "file|size[|stroke width[|stroke colour]]" that is
    // imported and replaced by the imported font's name; every value is then
    // looked up as a font name. The widget font becomes the default widget
    // font.
    void loadFonts();

    // The side of a sprite tile in pixels.
    uint8_t getSpriteSize() const { return m_spriteSize; }
    void setSpriteSize(uint8_t size) { m_spriteSize = size; }

    uint16_t getLastSupportedVersion() const { return m_lastSupportedVersion; }
    // Scripts raise the newest client version the session accepts.
    void setLastSupportedVersion(uint16_t version) { m_lastSupportedVersion = version; }

    // Whether a creature that types shows the typing icon.
    bool isDrawingTyping() const { return m_drawTyping; }
    void setDrawTyping(bool draw) { m_drawTyping = draw; }
    // The image shown beside the name of a creature that types.
    const std::string& getTypingIcon() const { return m_typingIcon; }
    void setTypingIcon(std::string path) { m_typingIcon = std::move(path); }

    // Map: the squares seen west and north of the centre (the aware range
    // adds one east and south), the highest floor number, the lowest floor
    // above ground, the first floor below it and the floors seen around the
    // player underground.
    const Size& getMapViewPort() const { return m_mapViewPort; }
    void setMapViewPort(const Size& viewPort) { m_mapViewPort = viewPort; }
    uint8_t getMapMaxZ() const { return m_mapMaxZ; }
    void setMapMaxZ(uint8_t maxZ) { m_mapMaxZ = maxZ; }
    uint8_t getMapSeaFloor() const { return m_mapSeaFloor; }
    void setMapSeaFloor(uint8_t floor) { m_mapSeaFloor = floor; }
    uint8_t getMapUndergroundFloor() const { return m_mapUndergroundFloor; }
    void setMapUndergroundFloor(uint8_t floor) { m_mapUndergroundFloor = floor; }
    uint8_t getMapAwareUndergroundFloorRange() const { return m_mapAwareUndergroundFloorRange; }
    void setMapAwareUndergroundFloorRange(uint8_t range) { m_mapAwareUndergroundFloorRange = range; }
    // The game interface lays itself over a wider map view.
    bool isExtendedViewUI() const { return m_extendedViewUI; }
    void setExtendedViewUI(bool extended) { m_extendedViewUI = extended; }

    // Tile: the largest drawn elevation in pixels, the highest stack index a
    // tile keeps, and how far from the camera, in squares, a see-through
    // upper floor is nearly invisible.
    uint8_t getTileMaxElevation() const { return m_tileMaxElevation; }
    void setTileMaxElevation(uint8_t elevation) { m_tileMaxElevation = elevation; }
    uint8_t getTileMaxThings() const { return m_tileMaxThings; }
    void setTileMaxThings(uint8_t maxThings) { m_tileMaxThings = maxThings; }
    uint8_t getTransparentFloorViewRange() const { return m_transparentFloorViewRange; }
    void setTransparentFloorViewRange(uint8_t range) { m_transparentFloorViewRange = range; }

    // The creature information: a widget in place of the drawn rows, and
    // the name lifted by the creature's cropped size.
    bool isDrawingInformationByWidget() const { return m_drawInformationByWidget; }
    void setDrawInformationByWidget(bool byWidget) { m_drawInformationByWidget = byWidget; }
    // Walking: the switch that forces the newer step timing, and the factor
    // of a diagonal step's duration for other creatures and for players.
    bool isForcingNewWalkingFormula() const { return m_forceNewWalkingFormula; }
    void setForceNewWalkingFormula(bool force) { m_forceNewWalkingFormula = force; }
    bool isAdjustCreatureInformationBasedCropSize() const { return m_adjustCreatureInformationBasedCropSize; }
    void setAdjustCreatureInformationBasedCropSize(bool adjust) { m_adjustCreatureInformationBasedCropSize = adjust; }
    // Creatures drawn in widgets measure by their cropped size alone.
    bool isUseCropSizeForUIDraw() const { return m_useCropSizeForUIDraw; }
    void setUseCropSizeForUIDraw(bool use) { m_useCropSizeForUIDraw = use; }
    // How long a blinking shield shows, and then hides, in ms.
    uint16_t getShieldBlinkTicks() const { return m_shieldBlinkTicks; }
    void setShieldBlinkTicks(uint16_t ticks) { m_shieldBlinkTicks = ticks; }
    // How long a timed square around a creature shows, in ms.
    uint16_t getVolatileSquareDuration() const { return m_volatileSquareDuration; }
    void setVolatileSquareDuration(uint16_t duration) { m_volatileSquareDuration = duration; }
    double getCreatureDiagonalWalkSpeed() const { return m_creatureDiagonalWalkSpeed; }
    void setCreatureDiagonalWalkSpeed(double factor) { m_creatureDiagonalWalkSpeed = factor; }
    double getPlayerDiagonalWalkSpeed() const { return m_playerDiagonalWalkSpeed; }
    void setPlayerDiagonalWalkSpeed(double factor) { m_playerDiagonalWalkSpeed = factor; }

    // Timing in milliseconds: the frame length of an invisible creature's
    // look, of items, effects and missiles, the life of a floating text, and
    // a speech line's display time per byte and at the least.
    uint16_t getInvisibleTicksPerFrame() const { return m_invisibleTicksPerFrame; }
    void setInvisibleTicksPerFrame(uint16_t ticks) { m_invisibleTicksPerFrame = ticks; }
    uint16_t getItemTicksPerFrame() const { return m_itemTicksPerFrame; }
    void setItemTicksPerFrame(uint16_t ticks) { m_itemTicksPerFrame = ticks; }
    uint16_t getEffectTicksPerFrame() const { return m_effectTicksPerFrame; }
    void setEffectTicksPerFrame(uint16_t ticks) { m_effectTicksPerFrame = ticks; }
    uint16_t getMissileTicksPerFrame() const { return m_missileTicksPerFrame; }
    void setMissileTicksPerFrame(uint16_t ticks) { m_missileTicksPerFrame = ticks; }
    uint16_t getAnimatedTextDuration() const { return m_animatedTextDuration; }
    void setAnimatedTextDuration(uint16_t duration) { m_animatedTextDuration = duration; }
    uint16_t getStaticDurationPerCharacter() const { return m_staticDurationPerCharacter; }
    void setStaticDurationPerCharacter(uint16_t duration) { m_staticDurationPerCharacter = duration; }
    uint16_t getMinStaticTextDuration() const { return m_minStaticTextDuration; }
    void setMinStaticTextDuration(uint16_t duration) { m_minStaticTextDuration = duration; }

    // The font values as configured: font names or TrueType descriptors.
    const std::string& getCreatureNameFontValue() const { return m_creatureNameFont; }
    void setCreatureNameFontValue(std::string font) { m_creatureNameFont = std::move(font); }
    const std::string& getAnimatedTextFontValue() const { return m_animatedTextFont; }
    void setAnimatedTextFontValue(std::string font) { m_animatedTextFont = std::move(font); }
    const std::string& getStaticTextFontValue() const { return m_staticTextFont; }
    void setStaticTextFontValue(std::string font) { m_staticTextFont = std::move(font); }
    const std::string& getWidgetTextFontValue() const { return m_widgetTextFont; }
    void setWidgetTextFontValue(std::string font) { m_widgetTextFont = std::move(font); }
    const std::string& getItemCountFontValue() const { return m_itemCountFont; }
    void setItemCountFontValue(std::string font) { m_itemCountFont = std::move(font); }

    // The fonts of each role that loadFonts resolved; before it, and after
    // terminate, the default font of the font manager (the item-count font
    // alone stays empty, so item widgets keep their own font).
    BitmapFontPtr getCreatureNameFont() const;
    BitmapFontPtr getAnimatedTextFont() const;
    BitmapFontPtr getStaticTextFont() const;
    BitmapFontPtr getWidgetTextFont() const;
    BitmapFontPtr getItemCountFont() const;
    // The names of the loaded fonts; empty before loadFonts.
    std::string getCreatureNameFontName() const;
    std::string getAnimatedTextFontName() const;
    std::string getStaticTextFontName() const;
    std::string getWidgetTextFontName() const;

private:
    uint8_t m_spriteSize = 32;
    uint16_t m_lastSupportedVersion = 740;
    bool m_drawTyping = false;
    std::string m_typingIcon = "/images/game/console/typing";

    Size m_mapViewPort{8, 6};
    uint8_t m_mapMaxZ = 15;
    uint8_t m_mapSeaFloor = 7;
    // The sea floor plus one: a floor change below it reads the floors the
    // server sends for an underground view.
    uint8_t m_mapUndergroundFloor = 8;
    uint8_t m_mapAwareUndergroundFloorRange = 2;
    bool m_extendedViewUI = false;

    uint8_t m_tileMaxElevation = 24;
    uint8_t m_tileMaxThings = 10;
    uint8_t m_transparentFloorViewRange = 2;

    bool m_drawInformationByWidget = false;
    bool m_forceNewWalkingFormula = true;
    bool m_adjustCreatureInformationBasedCropSize = false;
    bool m_useCropSizeForUIDraw = true;
    uint16_t m_shieldBlinkTicks = 500;
    uint16_t m_volatileSquareDuration = 1000;
    double m_creatureDiagonalWalkSpeed = 3.0;
    double m_playerDiagonalWalkSpeed = 3.0;

    uint16_t m_invisibleTicksPerFrame = 500;
    uint16_t m_itemTicksPerFrame = 500;
    uint16_t m_effectTicksPerFrame = 75;
    uint16_t m_missileTicksPerFrame = 75;
    uint16_t m_animatedTextDuration = 1000;
    uint16_t m_staticDurationPerCharacter = 60;
    uint16_t m_minStaticTextDuration = 3000;

    std::string m_creatureNameFont = "sans-11px-rounded";
    std::string m_animatedTextFont = "sans-11px-rounded";
    std::string m_staticTextFont = "sans-11px-rounded";
    std::string m_widgetTextFont = "sans-11px-smooth";
    std::string m_itemCountFont = "sans-8px-rounded";

    BitmapFontPtr m_creatureNameFontLoaded;
    BitmapFontPtr m_animatedTextFontLoaded;
    BitmapFontPtr m_staticTextFontLoaded;
    BitmapFontPtr m_widgetTextFontLoaded;
    BitmapFontPtr m_itemCountFontLoaded;
};

extern GameConfig g_gameConfig;
