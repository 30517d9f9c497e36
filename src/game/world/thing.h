#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/color.h"
#include "core/base/point.h"
#include "core/base/size.h"
#include "core/base/timer.h"
#include "game/assets/thing_type.h"
#include "game/map/position.h"
#include "game/world/attachable_object.h"

class Container;
class LightView;
class PainterShaderProgram;
class Thing;
class Tile;
using ContainerPtr = std::shared_ptr<Container>;
using PainterShaderProgramPtr = std::shared_ptr<PainterShaderProgram>;
using ThingPtr = std::shared_ptr<Thing>;
using TilePtr = std::shared_ptr<Tile>;

// What every object on a map square shares: its position and place in the
// tile's stack, the id of its type, its sprite pattern, its marks and
// highlight, an optional shader and a timed scale. What depends on the kind
// of object goes through the virtual operations; what depends on the type's
// description is read from the type the subclass returns.
class Thing : public AttachableObject
{
public:
    // The order class of the tile stack.
    enum StackPriority : uint8_t {
        kGroundPriority = 0,
        kGroundBorderPriority = 1,
        kOnBottomPriority = 2,
        kOnTopPriority = 3,
        kCreaturePriority = 4,
        kCommonItemPriority = 5,
    };

    Thing();
    ~Thing() override;

    std::shared_ptr<LuaObject> attachedObjectToLuaObject() override { return shared_from_this(); }
    bool isThing() const override { return true; }

    virtual void draw(const Point& /*dest*/, bool /*drawThings*/, LightView* /*lightView*/) {}
    virtual void drawLight(const Point& /*dest*/, LightView* /*lightView*/) {}
    virtual void setId(uint32_t /*id*/) {}
    // Stores the position, then tells onPositionChange; the same position
    // does nothing.
    virtual void setPosition(const Position& position, uint8_t stackPos = 0);
    virtual uint32_t getId() const { return m_id; }
    virtual Position getPosition() const { return m_position; }
    virtual bool isItem() const { return false; }
    virtual bool isEffect() const { return false; }
    virtual bool isMissile() const { return false; }
    virtual bool isCreature() const { return false; }
    virtual bool isNpc() const { return false; }
    virtual bool isMonster() const { return false; }
    virtual bool isPlayer() const { return false; }
    virtual bool isLocalPlayer() const { return false; }
    virtual Point getDisplacement() const;
    virtual int getDisplacementX() const;
    virtual int getDisplacementY() const;
    virtual int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0,
                             int animationPhase = 0);
    virtual const Light& getLight() const;
    virtual bool hasLight() const { return hasTypeFlag(ThingFlagAttrHasLight); }
    virtual bool isContainer() const { return hasTypeFlag(ThingFlagAttrContainer); }
    virtual void onPositionChange(const Position& /*newPos*/, const Position& /*oldPos*/) {}
    virtual void onAppear() {}
    virtual void onDisappear() {}
    // The type this thing is drawn and described by, or none.
    virtual ThingType* getThingType() const = 0;

    // ---- identity, position and place ------------------------------------
    // The map's tile at this thing's position, or none.
    TilePtr getTile() const;
    // The stack index (the slot for an item in a container or the
    // inventory); a negative stored index is logged and gives -1.
    int getStackPos() const;
    void setStackPos(int8_t stackPos) { m_stackPos = stackPos; }
    int getStackPriority() const;
    // None of ground, ground border, on-bottom, on-top or creature.
    bool isCommon() const;
    ContainerPtr getParentContainer() const;
    // The sprite pattern the thing is drawn with.
    int getPatternX() const { return m_patternX; }
    int getPatternY() const { return m_patternY; }
    int getPatternZ() const { return m_patternZ; }
    bool canAnimate() const { return m_canAnimate; }
    void setAnimate(bool animate) { m_canAnimate = animate; }
    bool isDrawable() const { return m_drawable; }
    void setDrawable(bool drawable) { m_drawable = drawable; }

    // ---- marks, highlight, shader and scale ------------------------------
    // Any text form of a colour; "white" clears the mark.
    void lua_setMarked(std::string_view color);
    void setMarkedColor(const Color& color) { m_markedColor = color; }
    bool isMarked() const { return m_markedColor.rgba() != Color::white.rgba(); }
    // The colour with its alpha at this moment's pulse; white when not marked.
    // Reads the pass's clock and writes nothing, so any pass may ask.
    Color getMarkedColor() const;
    void lua_setHighlight(std::string_view color);
    bool isHighlighted() const { return m_highlightColor.rgba() != Color::white.rgba(); }
    Color getHighlightColor() const;
    // The pulse of marks and highlights at a clock reading: 0.6 down to 0.1
    // and back once a second.
    static float pulseAt(int64_t millis);
    void setShader(const std::string& name);
    PainterShaderProgramPtr getShader() const;
    uint8_t getShaderId() const { return m_shaderId; }
    void setScaleFactor(float scale, uint16_t durationMillis);
    float getScaleFactor() const;
    void setAttachedEffectDirection(Crv::Direction direction);
    bool canDraw(const Color& color = Color::white) const;

    // ---- type data (0, false or empty without a type) ---------------------
    Size getSize() const;
    int getWidth() const;
    int getHeight() const;
    int getRealSize() const;
    int getLayers() const;
    int getNumPatternX() const;
    int getNumPatternY() const;
    int getNumPatternZ() const;
    int getAnimationPhases() const;
    bool hasAnimationPhases() const { return getAnimationPhases() > 1; }
    Animator* getAnimator() const;
    Animator* getIdleAnimator() const;
    uint16_t getGroundSpeed() const;
    uint16_t getMaxTextLength() const;
    uint8_t getMinimapColor() const;
    uint8_t getLensHelp() const;
    uint8_t getElevation() const;
    uint8_t getClothSlot() const;
    uint8_t getDefaultAction() const;
    uint16_t getClassification() const;
    uint32_t getEncyclopediaType() const;
    uint32_t getProficiencyId() const;
    uint32_t getWeaponType() const;
    uint32_t getMinimumLevel() const;
    uint32_t getImbueSlots() const;
    std::vector<uint32_t> getRestrictVocation() const;
    const MarketData& getMarketData() const;
    const std::vector<NPCData>& getNpcSaleData() const;
    int getMeanPrice() const;
    bool isOpaque() const;
    bool isLoading() const;
    bool isSingleDimension() const;
    bool isTall(bool useRealSize = false) const;
    bool blockProjectile() const { return hasTypeFlag(ThingFlagAttrBlockProjectile); }

    // ---- type flags ------------------------------------------------------
    bool isGround() const { return !isCreature() && hasTypeFlag(ThingFlagAttrGround); }
    bool isGroundBorder() const { return !isCreature() && hasTypeFlag(ThingFlagAttrGroundBorder); }
    bool isOnBottom() const { return !isCreature() && hasTypeFlag(ThingFlagAttrOnBottom); }
    bool isOnTop() const { return !isCreature() && hasTypeFlag(ThingFlagAttrOnTop); }
    bool isStackable() const { return hasTypeFlag(ThingFlagAttrStackable); }
    bool isForceUse() const { return hasTypeFlag(ThingFlagAttrForceUse); }
    bool isMultiUse() const { return hasTypeFlag(ThingFlagAttrMultiUse); }
    bool isWritable() const { return hasTypeFlag(ThingFlagAttrWritable); }
    bool isChargeable() const { return hasTypeFlag(ThingFlagAttrChargeable); }
    bool isWritableOnce() const { return hasTypeFlag(ThingFlagAttrWritableOnce); }
    bool isFluidContainer() const { return hasTypeFlag(ThingFlagAttrFluidContainer); }
    bool isSplash() const { return hasTypeFlag(ThingFlagAttrSplash); }
    bool isNotWalkable() const { return hasTypeFlag(ThingFlagAttrNotWalkable); }
    bool isNotMoveable() const { return hasTypeFlag(ThingFlagAttrNotMoveable); }
    bool isMoveable() const { return getThingType() && !isNotMoveable(); }
    bool isNotPathable() const { return hasTypeFlag(ThingFlagAttrNotPathable); }
    bool isPickupable() const { return hasTypeFlag(ThingFlagAttrPickupable); }
    bool isHangable() const { return hasTypeFlag(ThingFlagAttrHangable); }
    bool isHookSouth() const { return hasTypeFlag(ThingFlagAttrHookSouth); }
    bool isHookEast() const { return hasTypeFlag(ThingFlagAttrHookEast); }
    bool isRotateable() const { return hasTypeFlag(ThingFlagAttrRotateable); }
    bool isDontHide() const { return hasTypeFlag(ThingFlagAttrDontHide); }
    bool isTranslucent() const { return hasTypeFlag(ThingFlagAttrTranslucent); }
    bool hasDisplacement() const { return hasTypeFlag(ThingFlagAttrHasDisplacement); }
    bool hasElevation() const { return hasTypeFlag(ThingFlagAttrHasElevation); }
    bool isLyingCorpse() const { return hasTypeFlag(ThingFlagAttrLyingCorpse); }
    bool isAnimateAlways() const { return hasTypeFlag(ThingFlagAttrAnimateAlways); }
    bool hasMiniMapColor() const { return hasTypeFlag(ThingFlagAttrMinimapColor); }
    bool hasLensHelp() const { return hasTypeFlag(ThingFlagAttrLensHelp); }
    bool isFullGround() const { return hasTypeFlag(ThingFlagAttrFullGround); }
    bool isIgnoreLook() const { return hasTypeFlag(ThingFlagAttrIgnoreLook); }
    bool isCloth() const { return hasTypeFlag(ThingFlagAttrCloth); }
    bool isMarketable() const { return hasTypeFlag(ThingFlagAttrMarket); }
    bool isUsable() const { return hasTypeFlag(ThingFlagAttrUsable); }
    bool isWrapable() const { return hasTypeFlag(ThingFlagAttrWrapable); }
    bool isUnwrapable() const { return hasTypeFlag(ThingFlagAttrUnwrapable); }
    bool hasWearOut() const { return hasTypeFlag(ThingFlagAttrWearOut); }
    bool hasClockExpire() const { return hasTypeFlag(ThingFlagAttrClockExpire); }
    bool hasExpire() const { return hasTypeFlag(ThingFlagAttrExpire); }
    bool hasExpireStop() const { return hasTypeFlag(ThingFlagAttrExpireStop); }
    bool isPodium() const { return hasTypeFlag(ThingFlagAttrPodium); }
    bool isTopEffect() const { return hasTypeFlag(ThingFlagAttrTopEffect); }
    bool hasAction() const { return hasTypeFlag(ThingFlagAttrDefaultAction); }
    bool isDecoKit() const { return hasTypeFlag(ThingFlagAttrDecoKit); }
    bool isAmmo() const { return hasTypeFlag(ThingFlagAttrAmmo); }
    bool hasFloorChange() const { return hasTypeFlag(ThingFlagAttrFloorChange); }
    bool isDualWield() const { return hasTypeFlag(ThingFlagAttrDualWield); }

    // Ground tests by the type's size (false for creatures).
    bool isTopGround() const { return isGround() && sizeSum() == 4; }
    bool isTopGroundBorder() const { return isGroundBorder() && sizeSum() == 4; }
    bool isSingleGround() const { return isGround() && isSingleDimension(); }
    bool isSingleGroundBorder() const { return isGroundBorder() && isSingleDimension(); }

protected:
    bool hasTypeFlag(uint64_t flag) const
    {
        const ThingType* type = getThingType();
        return type && (type->getFlags() & flag) != 0;
    }
    int sizeSum() const { return getWidth() + getHeight(); }

    Color m_markedColor = Color::white;
    Color m_highlightColor = Color::white;
    float m_highlightAlpha = 1.0f;
    Timer m_scaleTimer;
    uint16_t m_scaleDuration = 0;
    uint16_t m_scalePercent = 100;
    Position m_position;
    uint16_t m_id = 0;
    int8_t m_stackPos = -1;
    uint8_t m_patternX = 0;
    uint8_t m_patternY = 0;
    uint8_t m_patternZ = 0;
    uint8_t m_shaderId = 0;
    bool m_drawable = true;
    bool m_canAnimate = true;
};
