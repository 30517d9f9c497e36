#pragma once

#include <cstdint>

#include <string>

#include "core/base/size.h"

// The game configuration: built-in defaults that a data directory may change.
class GameConfig
{
public:
    // The side of a sprite tile in pixels.
    uint8_t getSpriteSize() const { return m_spriteSize; }
    void setSpriteSize(uint8_t size) { m_spriteSize = size; }

    uint16_t getLastSupportedVersion() const { return m_lastSupportedVersion; }
    // Scripts raise the newest client version the session accepts.
    void setLastSupportedVersion(uint16_t version) { m_lastSupportedVersion = version; }

    // Map: the squares seen west and north of the centre (the aware range
    // adds one east and south), the highest floor number, the lowest floor
    // above ground and the floors seen around the player underground.
    const Size& getMapViewPort() const { return m_mapViewPort; }
    void setMapViewPort(const Size& viewPort) { m_mapViewPort = viewPort; }
    uint8_t getMapMaxZ() const { return m_mapMaxZ; }
    void setMapMaxZ(uint8_t maxZ) { m_mapMaxZ = maxZ; }
    uint8_t getMapSeaFloor() const { return m_mapSeaFloor; }
    void setMapSeaFloor(uint8_t floor) { m_mapSeaFloor = floor; }
    uint8_t getMapUndergroundFloor() const { return m_mapSeaFloor + 1; }
    uint8_t getMapAwareUndergroundFloorRange() const { return m_mapAwareUndergroundFloorRange; }
    void setMapAwareUndergroundFloorRange(uint8_t range) { m_mapAwareUndergroundFloorRange = range; }

    // How far from the camera, in squares, a see-through upper floor is
    // nearly invisible.
    uint8_t getTransparentFloorViewRange() const { return m_transparentFloorViewRange; }
    void setTransparentFloorViewRange(uint8_t range) { m_transparentFloorViewRange = range; }

    // Tile: the highest stack index a tile keeps, and the largest drawn
    // elevation in pixels.
    uint8_t getTileMaxThings() const { return m_tileMaxThings; }
    void setTileMaxThings(uint8_t maxThings) { m_tileMaxThings = maxThings; }
    uint8_t getTileMaxElevation() const { return m_tileMaxElevation; }
    void setTileMaxElevation(uint8_t elevation) { m_tileMaxElevation = elevation; }

    // Timing in milliseconds: the length of one animation frame of items,
    // effects and missiles, the life of a floating text, and a speech line's
    // display time per byte and at the least.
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

    // How long a timed square around a creature shows, in ms.
    uint16_t getVolatileSquareDuration() const { return m_volatileSquareDuration; }
    void setVolatileSquareDuration(uint16_t duration) { m_volatileSquareDuration = duration; }

    // How long a blinking shield shows, and then hides, in ms.
    uint16_t getShieldBlinkTicks() const { return m_shieldBlinkTicks; }
    void setShieldBlinkTicks(uint16_t ticks) { m_shieldBlinkTicks = ticks; }
    // The image shown beside the name of a creature that types.
    const std::string& getTypingIcon() const { return m_typingIcon; }
    void setTypingIcon(std::string path) { m_typingIcon = std::move(path); }

    // Walking: the factor of a diagonal step's duration for players and for
    // other creatures, and the switch that forces the newer step timing.
    double getPlayerDiagonalWalkSpeed() const { return m_playerDiagonalWalkSpeed; }
    void setPlayerDiagonalWalkSpeed(double factor) { m_playerDiagonalWalkSpeed = factor; }
    double getCreatureDiagonalWalkSpeed() const { return m_creatureDiagonalWalkSpeed; }
    void setCreatureDiagonalWalkSpeed(double factor) { m_creatureDiagonalWalkSpeed = factor; }
    bool isForcingNewWalkingFormula() const { return m_forceNewWalkingFormula; }
    void setForceNewWalkingFormula(bool force) { m_forceNewWalkingFormula = force; }

    // The font names of speech bubbles and floating texts; empty names take
    // the default font.
    const std::string& getStaticTextFont() const { return m_staticTextFont; }
    void setStaticTextFont(std::string font) { m_staticTextFont = std::move(font); }
    const std::string& getAnimatedTextFont() const { return m_animatedTextFont; }
    void setAnimatedTextFont(std::string font) { m_animatedTextFont = std::move(font); }
    // The font of the item widgets' texts; empty takes the widget's own font.
    const std::string& getItemCountFont() const { return m_itemCountFont; }
    void setItemCountFont(std::string font) { m_itemCountFont = std::move(font); }

    // The frame length of an invisible creature's look, in ms.
    uint16_t getInvisibleTicksPerFrame() const { return m_invisibleTicksPerFrame; }
    void setInvisibleTicksPerFrame(uint16_t ticks) { m_invisibleTicksPerFrame = ticks; }
    // Creatures drawn in widgets measure by their cropped size alone.
    bool isUseCropSizeForUIDraw() const { return m_useCropSizeForUIDraw; }
    void setUseCropSizeForUIDraw(bool use) { m_useCropSizeForUIDraw = use; }
    // The creature information: a widget in place of the drawn rows, the
    // name lifted by the creature's cropped size, and the typing icon.
    bool isDrawingInformationByWidget() const { return m_drawInformationByWidget; }
    void setDrawInformationByWidget(bool byWidget) { m_drawInformationByWidget = byWidget; }
    bool isAdjustCreatureInformationBasedCropSize() const { return m_adjustCreatureInformationBasedCropSize; }
    void setAdjustCreatureInformationBasedCropSize(bool adjust) { m_adjustCreatureInformationBasedCropSize = adjust; }
    bool isDrawingTyping() const { return m_drawTyping; }
    void setDrawTyping(bool draw) { m_drawTyping = draw; }

private:
    std::string m_staticTextFont;
    std::string m_animatedTextFont;
    std::string m_itemCountFont;
    std::string m_typingIcon = "/images/game/console/typing";
    Size m_mapViewPort{8, 6};
    double m_playerDiagonalWalkSpeed = 3.0;
    double m_creatureDiagonalWalkSpeed = 3.0;
    bool m_forceNewWalkingFormula = true;
    uint16_t m_volatileSquareDuration = 1000;
    uint16_t m_shieldBlinkTicks = 500;
    uint16_t m_invisibleTicksPerFrame = 500;
    bool m_useCropSizeForUIDraw = true;
    bool m_drawInformationByWidget = false;
    bool m_adjustCreatureInformationBasedCropSize = false;
    bool m_drawTyping = false;
    uint8_t m_spriteSize = 32;
    uint8_t m_mapMaxZ = 15;
    uint8_t m_mapSeaFloor = 7;
    uint8_t m_mapAwareUndergroundFloorRange = 2;
    uint8_t m_transparentFloorViewRange = 2;
    uint8_t m_tileMaxThings = 10;
    uint8_t m_tileMaxElevation = 24;
    uint16_t m_lastSupportedVersion = 740;
    uint16_t m_itemTicksPerFrame = 500;
    uint16_t m_effectTicksPerFrame = 75;
    uint16_t m_missileTicksPerFrame = 75;
    uint16_t m_animatedTextDuration = 1000;
    uint16_t m_staticDurationPerCharacter = 60;
    uint16_t m_minStaticTextDuration = 3000;
};

extern GameConfig g_gameConfig;
