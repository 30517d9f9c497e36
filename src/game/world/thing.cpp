/*
 * Implements what map objects of every kind share. Type-dependent answers come from getThingType,
 * which a subclass supplies and which may be none, so each accessor here has a fallback. Position
 * and stack index are stored separately, and an item's position may instead encode a container or
 * inventory slot. Marks, highlights and the timed scale are computed from the clock when asked
 * for, so nothing has to update them per frame.
 */
#include "game/world/thing.h"

#include <algorithm>
#include <cmath>

#include "core/app/logger.h"
#include "core/app/stats.h"
#include "game/map/map.h"
#include "game/session/container.h"
#include "game/session/game.h"
#include "game/world/attached_effect.h"
#include "graphics/painter_shader_program.h"
#include "graphics/shader_manager.h"

namespace {

// Items in a container or the inventory carry this x; their z is the slot.
constexpr int32_t kContainerX = 65535;
// The y bit that marks a container slot rather than an inventory slot.
constexpr int32_t kContainerBit = 0x40;
// Client versions up to this one stack splashes with the grounds.
constexpr uint16_t kLastSplashAsGroundVersion = 800;
constexpr float kPulsePeriod = 1000.0f;
constexpr float kPulseFloor = 0.1f;
// Below this alpha or type opacity nothing is drawn.
constexpr float kMinDrawAlpha = 0.003f;

// getLight returns a reference, so the fallback must outlive the call.
const Light kNoLight{};

} // namespace

Thing::Thing()
{
    g_stats.addThing();
}

Thing::~Thing()
{
    g_stats.removeThing();
}

void Thing::setPosition(const Position& position, uint8_t /*stackPos*/)
{
    if (m_position == position)
        return;
    const Position oldPosition = m_position;
    // Stored before the hook runs, so an override already sees the new position through this
    // object. The stack index is not touched here.
    m_position = position;
    onPositionChange(position, oldPosition);
}

Point Thing::getDisplacement() const
{
    const ThingType* type = getThingType();
    return type ? type->getDisplacement() : Point{};
}

int Thing::getDisplacementX() const
{
    const ThingType* type = getThingType();
    return type ? type->getDisplacementX() : 0;
}

int Thing::getDisplacementY() const
{
    const ThingType* type = getThingType();
    return type ? type->getDisplacementY() : 0;
}

int Thing::getExactSize(int layer, int xPattern, int yPattern, int zPattern, int animationPhase)
{
    ThingType* type = getThingType();
    return type ? type->getExactSize(layer, xPattern, yPattern, zPattern, animationPhase) : 0;
}

const Light& Thing::getLight() const
{
    const ThingType* type = getThingType();
    return type ? type->getLight() : kNoLight;
}

TilePtr Thing::getTile() const
{
    // The stored position: a local player's pre-walked square is not its tile.
    return g_map.getTile(m_position);
}

int Thing::getStackPos() const
{
    // For such an item the slot in z is the answer, and m_stackPos is not consulted.
    if (m_position.x == kContainerX && isItem())
        return m_position.z;
    if (m_stackPos >= 0)
        return m_stackPos;
    g_logger.traceError("got a thing with invalid stackpos");
    return -1;
}

int Thing::getStackPriority() const
{
    // The first match decides, so the order matters for a type with several flags: on-bottom wins
    // over on-top. A splash is ground at version 800 and goes through the ordinary tests at 801.
    if (g_game.getClientVersion() <= kLastSplashAsGroundVersion && isSplash())
        return kGroundPriority;
    if (isGround())
        return kGroundPriority;
    if (isGroundBorder())
        return kGroundBorderPriority;
    if (isOnBottom())
        return kOnBottomPriority;
    if (isOnTop())
        return kOnTopPriority;
    if (isCreature())
        return kCreaturePriority;
    return kCommonItemPriority;
}

bool Thing::isCommon() const
{
    return !isGround() && !isGroundBorder() && !isOnBottom() && !isOnTop() && !isCreature();
}

ContainerPtr Thing::getParentContainer() const
{
    // A y of 0x43 has the bit set and means container 3; a y of 3 is an inventory slot and has no
    // parent container.
    if (m_position.x == kContainerX && (m_position.y & kContainerBit) != 0)
        return g_game.containers().getContainer(m_position.y & ~kContainerBit);
    return nullptr;
}

void Thing::lua_setMarked(std::string_view color)
{
    const Color marked(color);
    if (marked.rgba() != m_markedColor.rgba())
        m_markedColor = marked;
}

float Thing::pulseAt(int64_t millis)
{
    // The remainder is taken on the integer, since a float would lose the milliseconds of a large
    // clock reading.
    const auto t = float(millis % 1000);
    // At 0 ms this gives 0.6, at 250 it gives 0.35, at 500 the floor of 0.1, and at 750 it is back
    // at 0.35.
    return std::abs(kPulsePeriod / 2 - t) / kPulsePeriod + kPulseFloor;
}

Color Thing::getMarkedColor() const
{
    if (!isMarked())
        return Color::white;
    return Color(m_markedColor, pulseAt(g_clock.millis()));
}

void Thing::lua_setHighlight(std::string_view color)
{
    m_highlightColor = Color(color);
    // Kept apart because the pulse replaces the colour's own alpha; getHighlightColor multiplies
    // it back in. An alpha of 0.5 pulses between 0.3 and 0.05.
    m_highlightAlpha = m_highlightColor.aF();
}

Color Thing::getHighlightColor() const
{
    if (!isHighlighted())
        return Color::white;
    return Color(m_highlightColor, pulseAt(g_clock.millis()) * m_highlightAlpha);
}

void Thing::setShader(const std::string& name)
{
    // Reset first, so an unknown name leaves the thing without a shader rather than with its
    // previous one.
    m_shaderId = 0;
    if (name.empty())
        return;
    if (const auto shader = g_shaders.getShader(name))
        m_shaderId = shader->getId();
}

PainterShaderProgramPtr Thing::getShader() const
{
    return m_shaderId == 0 ? nullptr : g_shaders.getShaderById(m_shaderId);
}

void Thing::setScaleFactor(float scale, uint16_t durationMillis)
{
    // Scripts give any number: the percentage is kept in its 16 bits
    // (a float outside an integer's range has no conversion).
    const float percent = std::isnan(scale) ? 100.0f : std::clamp(scale * 100.0f, 0.0f, 65535.0f);
    m_scalePercent = uint16_t(percent);
    m_scaleDuration = durationMillis;
    // Restarted on each call, so a repeated call plays the growth from zero again.
    m_scaleTimer.restart();
}

float Thing::getScaleFactor() const
{
    // A target of 100 percent returns at once, so a duration has no effect with it.
    if (m_scalePercent == 100)
        return 1.0f;
    float percent = m_scalePercent;
    // The scale grows linearly from zero: for 150 percent over 1000 ms, 500 ms in gives 75
    // percent, or 0.75. The minimum below holds it at 1.5 once the time is over.
    if (m_scaleDuration != 0)
        percent = m_scalePercent * (float(m_scaleTimer.ticksElapsed()) / m_scaleDuration);
    return std::min(float(m_scalePercent), percent) / 100;
}

void Thing::setAttachedEffectDirection(Crv::Direction direction)
{
    // Creature and missile sprites have a pattern per direction; other
    // kinds keep the direction they were given.
    for (const AttachedEffectPtr& effect : getAttachedEffects()) {
        // An effect with thing id 0 is skipped without asking for its type.
        const ThingType* type = effect->getThingId() != 0 ? effect->getThingType() : nullptr;
        if (type && (type->getCategory() == ThingCategoryCreature || type->getCategory() == ThingCategoryMissile))
            effect->setDirection(direction);
    }
}

bool Thing::canDraw(const Color& color) const
{
    const ThingType* type = getThingType();
    if (!type || !m_drawable)
        return false;
    // An alpha of 1/255, about 0.0039, still passes the threshold; only practically invisible
    // things are skipped.
    return getId() != 0 && color.aF() > kMinDrawAlpha && type->getOpacity() > kMinDrawAlpha;
}
