#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/lua_object.h"
#include "core/app/seams/draw_pool_type.h"
#include "core/base/point.h"
#include "core/base/size.h"
#include "core/base/timer.h"
#include "game/assets/thing_type.h"
#include "game/map/position.h"
#include "game/world/hundredths.h"
#include "game/world/outfit.h"

class AttachedEffect;
class DrawPool;
class LightView;
class PainterShaderProgram;
class Texture;
enum class DrawOrder : uint8_t;
using AttachedEffectPtr = std::shared_ptr<AttachedEffect>;
using PainterShaderProgramPtr = std::shared_ptr<PainterShaderProgram>;
using TexturePtr = std::shared_ptr<Texture>;

// A decoration a thing or a tile carries: the animated sprite of a thing type
// of any category, or a still or animated image, with its own animation
// clock, loop count, offsets per direction, motions and light. Templates live
// in g_attachedEffects; every use draws a clone with clocks of its own.
//
// Threads: setters run on the logic thread between frames. The map pass
// (logic thread) advances the animation and stores the phase and movement it
// drew; the other passes (the light pass and the interface, on pool workers
// at the same time) only read those.
class AttachedEffect : public LuaObject
{
public:
    // A triangle-wave motion: bounce (pixels), pulse (hundredths of scale) or
    // fade (hundredths of opacity). Active only with a height and a speed.
    struct Bounce
    {
        uint8_t minHeight = 0;
        uint8_t height = 0;
        uint16_t speed = 0;
        Timer timer;

        bool isActive() const { return height != 0 && speed != 0; }
    };

    struct DirSettings
    {
        bool onTop = false;
        int offsetX = 0;
        int offsetY = 0;
    };

    static constexpr uint8_t kDirections = 8;
    static constexpr uint8_t kLastDirection = kDirections - 1;

    AttachedEffect() = default;

    // A new effect showing a thing type; none, with the error logged, for id
    // 0, a category past missiles or an id past the category's types.
    static AttachedEffectPtr create(uint16_t thingId, ThingCategory category);
    // A copy with clocks of its own, seeing the same script fields and
    // sub-effects; an image effect loads its texture here.
    AttachedEffectPtr clone();

    uint16_t getId() const { return m_id; }
    void setId(uint16_t id) { m_id = id; }
    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    void setThing(uint16_t thingId, ThingCategory category)
    {
        m_thingId = thingId;
        m_thingCategory = category;
    }
    uint16_t getThingId() const { return m_thingId; }
    ThingCategory getThingCategory() const { return m_thingCategory; }
    void setTexturePath(const std::string& path, bool smooth)
    {
        m_texturePath = path;
        m_smooth = smooth;
    }
    const std::string& getTexturePath() const { return m_texturePath; }
    const TexturePtr& getTexture() const { return m_texture; }

    // Hundredths held in a byte: values past 2.55 stay at 2.55, below 0 at 0.
    void setSpeed(float speed) { m_speed = toHundredths(speed); }
    float getSpeed() const { return float(m_speed) / 100.0f; }
    void setOpacity(float opacity) { m_opacity = toHundredths(opacity); }
    float getOpacity() const { return float(m_opacity) / 100.0f; }
    void setDuration(uint16_t duration) { m_duration = duration; }
    uint16_t getDuration() const { return m_duration; }
    // A new count plays anew, even after the last one was used up.
    void setLoop(int8_t loop)
    {
        m_loop.store(loop, std::memory_order_relaxed);
        m_loopsUsedUp.store(false, std::memory_order_relaxed);
    }
    int8_t getLoop() const { return m_loop.load(std::memory_order_relaxed); }
    uint8_t getLastPhase() const { return m_lastPhase; }
    void setPermanent(bool permanent) { m_permanent = permanent; }
    bool isPermanent() const { return m_permanent; }
    void setHideOwner(bool hide) { m_hideOwner = hide; }
    bool isHidingOwner() const { return m_hideOwner; }
    void setTransform(bool transform) { m_transform = transform; }
    bool isTransform() const { return m_transform; }
    void setCanDrawOnUI(bool canDraw) { m_canDrawOnUI = canDraw; }
    bool canDrawOnUI() const { return m_canDrawOnUI; }
    void setDisableWalkAnimation(bool disable) { m_disableWalkAnimation = disable; }
    bool isDisablingWalkAnimation() const { return m_disableWalkAnimation; }
    void setFollowOwner(bool follow) { m_followOwner = follow; }
    bool isFollowingOwner() const { return m_followOwner; }
    void setDrawOrder(DrawOrder order) { m_drawOrder = uint8_t(order); }
    DrawOrder getDrawOrder() const { return DrawOrder(m_drawOrder); }
    void setLight(const Light& light) { m_light = light; }
    const Light& getLight() const { return m_light; }
    void setSize(const Size& size) { m_size = size; }
    const Size& getSize() const { return m_size; }
    // A direction past north-west counts as north-west.
    void setDirection(Crv::Direction direction);
    Crv::Direction getDirection() const { return m_direction; }
    // The per-direction settings; a direction past 7 changes nothing.
    void setOnTop(bool onTop);
    void setOnTopByDir(Crv::Direction direction, bool onTop);
    void setOffset(int16_t x, int16_t y);
    void setDirOffset(Crv::Direction direction, int8_t x, int8_t y, bool onTop);
    const DirSettings& getDirSettings(Crv::Direction direction) const { return m_dirSettings[direction]; }
    // The shader registered under the name; an unknown name clears it.
    void setShader(const std::string& name);
    const PainterShaderProgramPtr& getShader() const { return m_shader; }
    void setBounce(uint8_t minHeight, uint8_t height, uint16_t speed) { setMotion(m_bounce, minHeight, height, speed); }
    void setPulse(uint8_t minHeight, uint8_t height, uint16_t speed) { setMotion(m_pulse, minHeight, height, speed); }
    void setFade(uint8_t minHeight, uint8_t height, uint16_t speed) { setMotion(m_fade, minHeight, height, speed); }
    const Bounce& getBounce() const { return m_bounce; }
    // Moves the drawing from one square to another over the duration, on a
    // clock of its own.
    void move(const Position& fromPosition, const Position& toPosition);
    const Point& getToPoint() const { return m_toPoint; }
    // An effect drawn with this one.
    void attachEffect(const AttachedEffectPtr& effect) { m_attachedEffects.push_back(effect); }
    const std::vector<AttachedEffectPtr>& getAttachedEffects() const { return m_attachedEffects; }
    // A creature owner's outfit, kept while a transforming effect is attached.
    void setOwnerOutfit(const Outfit& outfit) { m_ownerOutfit = outfit; }
    const Outfit& getOwnerOutfit() const { return m_ownerOutfit; }

    // The type shown; none for an image effect or an id no type has.
    ThingType* getThingType() const;
    // Advances the animation (map pass) and answers the phase to draw.
    int getCurrentAnimationPhase();
    // The map pass draws (drawThings), the light pass only adds lights.
    void draw(const Point& dest, bool isOnTop, LightView* lightView, bool drawThings = true);
    void drawLight(const Point& dest, LightView* lightView);

    // The motion's value at a pool scale: a triangle wave from the minimum
    // up by the height and back, one step per speed / 100 milliseconds.
    static int getBounce(const Bounce& bounce, float scale);

private:
    static void setMotion(Bounce& motion, uint8_t minHeight, uint8_t height, uint16_t speed);
    // getCurrentAnimationPhase with the type already looked up.
    int animationPhase(const ThingType* type);
    int imagePhase();
    int clockPhase(const ThingType& type) const;
    int effectPhase(const ThingType& type);
    float speedFactor() const { return float(m_speed) / 100.0f; }
    // Counts the loops down as the phase comes back to 0; false once the
    // last loop has ended, from then on nothing is drawn.
    bool countLoop(int phase);
    // The phase the map pass advances to (advance), or another pass reads;
    // none when the effect draws nothing this time.
    std::optional<int> phaseToDraw(bool advance, const ThingType* type);
    // The shader, opacity, pulse and fade of the map pass, and their end.
    void beginLook(DrawPool& pool, float scale);
    void endLook(DrawPool& pool, float scale);
    Point drawPoint(const Point& dest, float scale, bool advance);
    // storedFrame: the frame another pass than the map pass draws.
    void drawImage(const Point& at, float scale, std::optional<int> storedFrame);
    void drawSubEffects(const Point& dest, bool isOnTop, LightView* lightView);

    std::atomic<int8_t> m_loop{-1};
    uint8_t m_speed = 100;
    uint8_t m_opacity = 100;
    uint8_t m_lastPhase = 0;
    uint8_t m_drawOrder = 2;
    uint16_t m_id = 0;
    uint16_t m_duration = 0;
    uint32_t m_currentFrame = 0;
    bool m_hideOwner = false;
    bool m_transform = false;
    bool m_canDrawOnUI = true;
    bool m_disableWalkAnimation = false;
    bool m_permanent = false;
    bool m_smooth = true;
    bool m_followOwner = false;
    Outfit m_ownerOutfit;
    Light m_light;
    uint16_t m_thingId = 0;
    ThingCategory m_thingCategory = ThingInvalidCategory;
    Size m_size{-1, -1};
    Timer m_animationTimer;
    Crv::Direction m_direction = Crv::North;
    std::array<DirSettings, kDirections> m_dirSettings{};
    std::string m_texturePath;
    Bounce m_bounce;
    Bounce m_pulse;
    Bounce m_fade;
    PainterShaderProgramPtr m_shader;
    TexturePtr m_texture;
    std::string m_name;
    std::vector<AttachedEffectPtr> m_attachedEffects;
    Point m_toPoint;
    // The movement's own clock: the animation's restarts with every cycle.
    Timer m_moveTimer;
    // What the last map pass drew, for the light pass to read.
    std::atomic<uint8_t> m_drawnPhase{0};
    // Set when the loop count has run out: nothing more is drawn.
    std::atomic<bool> m_loopsUsedUp{false};
    std::atomic<int> m_drawnMoveX{0};
    std::atomic<int> m_drawnMoveY{0};
};
