#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/app/lua_object.h"
#include "core/base/color.h"
#include "core/base/point.h"
#include "core/base/timer.h"
#include "game/map/position.h"
#include "game/world/hundredths.h"

class LightView;
class Outfit;
class Paperdoll;
class PainterShaderProgram;
class ThingType;
using PaperdollPtr = std::shared_ptr<Paperdoll>;
using PainterShaderProgramPtr = std::shared_ptr<PainterShaderProgram>;
using ThingTypePtr = std::shared_ptr<ThingType>;

// An extra outfit-like layer a creature wears: the sprites of a creature
// type with colour masks from the outfit palette, optional addon patterns,
// per-direction offsets and on-top flags (a second set for a mounted
// creature), a size factor, opacity, speed and shader. The registry hands
// out its own paper dolls; whoever attaches one takes a clone.
class Paperdoll : public LuaObject
{
public:
    // The four main directions, each with its place and its side of the outfit.
    static constexpr int kDirections = 4;
    // Opacity and speed are whole hundredths.
    static constexpr int kHundredths = 100;

    Paperdoll(uint16_t id, uint16_t thingId) : m_id(id), m_thingId(thingId) {}

    uint16_t getId() const { return m_id; }
    uint16_t getThingId() const { return m_thingId; }
    // Speed and opacity as fractions; the stored hundredths are held to 0..255.
    void setSpeed(float speed) { m_speed = toHundredths(speed); }
    float getSpeed() const { return float(m_speed) / kHundredths; }
    void setOpacity(float opacity) { m_opacity = toHundredths(opacity); }
    float getOpacity() const { return float(m_opacity) / kHundredths; }
    // The creature orders its list by priority when the paper doll is attached.
    void setPriority(uint8_t priority) { m_priority = priority; }
    uint8_t getPriority() const { return m_priority; }

    void setHeadColor(uint8_t color) { m_headColor = color; }
    void setBodyColor(uint8_t color) { m_bodyColor = color; }
    void setLegsColor(uint8_t color) { m_legsColor = color; }
    void setFeetColor(uint8_t color) { m_feetColor = color; }
    uint8_t getHeadColor() const { return m_headColor; }
    uint8_t getBodyColor() const { return m_bodyColor; }
    uint8_t getLegsColor() const { return m_legsColor; }
    uint8_t getFeetColor() const { return m_feetColor; }
    // All four colour indexes at once, or those of an outfit.
    void setColor(uint8_t color);
    void setColorByOutfit(const Outfit& outfit);

    // Bit k of the addons draws y pattern k + 1.
    void setAddons(uint32_t addons) { m_addons = addons; }
    void setAddon(uint32_t addons) { m_addons |= addons; }
    void removeAddon(uint32_t addons) { m_addons &= ~addons; }
    // Whether every given bit is set.
    bool hasAddon(uint32_t addons) const { return (m_addons & addons) == addons; }
    uint32_t getAddons() const { return m_addons; }
    // Draws the enabled addon patterns alone, without the base pattern.
    void setOnlyAddon(bool only) { m_onlyAddon = only; }
    bool isOnlyAddon() const { return m_onlyAddon; }
    // Drawn also while the foreground interface pool is built.
    void setCanDrawOnUI(bool can) { m_canDrawOnUI = can; }
    bool canDrawOnUI() const { return m_canDrawOnUI; }
    void setShowOnMount(bool show) { m_showOnMount = show; }
    bool isShowOnMount() const { return m_showOnMount; }
    // On a mounted creature the patterns take the mounted sprites (z pattern 1)
    // of a type that has them.
    void setUseMountPattern(bool use) { m_useMountPattern = use; }
    bool isUseMountPattern() const { return m_useMountPattern; }
    // Scales the pool's scale while the paper doll is drawn.
    void setSizeFactor(float factor) { m_sizeFactor = factor; }
    float getSizeFactor() const { return m_sizeFactor; }
    // The shader registered under the name; a name without one clears it.
    void setShader(const std::string& name);
    const PainterShaderProgramPtr& getShader() const { return m_shader; }

    // On-top flags and offsets, of the not-mounted set or the mounted one.
    // A direction other than 0 to 3 changes nothing.
    void setOnTop(bool onTop);
    void setOnTopByDir(Crv::Direction direction, bool onTop);
    void setMountOnTopByDir(Crv::Direction direction, bool onTop);
    void setOffset(int16_t x, int16_t y);
    void setMountOffset(int16_t x, int16_t y);
    void setDirOffset(Crv::Direction direction, int8_t x, int8_t y, bool onTop = false);
    void setMountDirOffset(Crv::Direction direction, int8_t x, int8_t y, bool onTop = false);
    bool isOnTop(Crv::Direction direction, bool mounted) const;
    Point getOffset(Crv::Direction direction, bool mounted) const;

    // Back to drawing the base pattern at its place: no addons, no only-addon,
    // drawn on the interface, size factor 1, on top and without offset in
    // every direction. Colours, priority, speed, opacity, shader and the
    // mount flags stay.
    void reset();
    // A copy of every field, the clock included; it shares the script fields
    // and the resolved type with this one.
    PaperdollPtr clone();

    // The creature sets it as it turns.
    void setDirection(Crv::Direction direction) { m_direction = direction; }
    Crv::Direction getDirection() const { return m_direction; }
    // The registry resolves it on first lookup; none draws nothing.
    void setThingType(const ThingTypePtr& type) { m_thingType = type; }
    const ThingTypePtr& getThingType() const { return m_thingType; }

    // The phase of its own clock now. Advances the clock: logic thread.
    int getCurrentAnimationPhase();
    // The phase of its own clock as the last map pass stored it; any thread.
    int getStoredAnimationPhase() const { return m_storedPhase.load(std::memory_order_relaxed); }

    // Draws into the current pool when its on-top side is the asked one. An
    // animation phase of 0 animates by its own clock. drawThings false is
    // the light-only pass; color is the creature's drawing colour.
    void draw(const Point& dest, int animationPhase, bool mounted, bool isOnTop, bool drawThings, const Color& color,
              LightView* lightView = nullptr);
    // Adds its light at the phase the last map pass stored; nothing without
    // a light view. Safe on the light pass's worker.
    void drawLight(const Point& dest, bool mounted, LightView* lightView);

private:
    struct DirSetting
    {
        bool onTop = true;
        int32_t offsetX = 0;
        int32_t offsetY = 0;
    };
    using DirSettings = std::array<DirSetting, kDirections>;
    // Where the pattern draws go: the point, patterns and colours of one draw.
    struct DrawPass
    {
        Point dest;
        int zPattern = 0;
        int phase = 0;
        Color color;
    };

    static bool isMainDirection(Crv::Direction direction) { return direction < kDirections; }
    // The not-mounted set first, then the mounted one.
    static size_t setIndex(bool mounted) { return mounted ? 1 : 0; }
    void setDirOnTop(bool mounted, Crv::Direction direction, bool onTop);
    void setAllOffsets(bool mounted, int16_t x, int16_t y);
    const DirSetting& currentSetting(bool mounted) const;
    // The phase of its own clock, advanced once per frame of g_clock.
    int frameAnimationPhase();
    // Its shader, for the next draw of the pool only.
    void joinShader(const Color& color) const;
    void drawPatterns(ThingType& type, const DrawPass& pass, LightView* lightView);
    void drawPattern(ThingType& type, const DrawPass& pass, int yPattern, LightView* lightView);
    void drawMasks(ThingType& type, const DrawPass& pass, int yPattern);
    void drawResolved(const Point& dest, int phase, bool mounted, bool isOnTop, bool drawThings, const Color& color,
                      LightView* lightView);

    uint8_t m_priority = 1;
    uint8_t m_headColor = 0;
    uint8_t m_bodyColor = 0;
    uint8_t m_legsColor = 0;
    uint8_t m_feetColor = 0;
    uint8_t m_speed = kHundredths;
    uint8_t m_opacity = kHundredths;
    uint16_t m_id = 0;
    uint16_t m_thingId = 0;
    uint32_t m_addons = 0;
    bool m_onlyAddon = false;
    bool m_canDrawOnUI = true;
    bool m_useMountPattern = false;
    bool m_showOnMount = true;
    ThingTypePtr m_thingType;
    float m_sizeFactor = 1.0f;
    Timer m_animationTimer;
    Crv::Direction m_direction = Crv::North;
    // Not mounted, mounted.
    std::array<DirSettings, 2> m_dirSettings{};
    PainterShaderProgramPtr m_shader;
    // The phase the map pass last drew by its own clock, for the light pass,
    // and the clock's millisecond it was taken at.
    std::atomic<int> m_storedPhase{0};
    int64_t m_phaseMillis = -1;
};
