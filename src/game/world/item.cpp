/*
 * Keeps an item's count or fluid, decay time and looks, and draws it with a sprite pattern chosen
 * from them. Patterns are stored, not worked out per draw: a change of count or position
 * recomputes them through updatePatterns, which picks one rule by the kind of item. The animation
 * phase is found at each draw, from the type's animator or the shared clock. Decay time is held as
 * seconds while paused and as an end moment on the clock while running, and setDecaying converts
 * between the two.
 */
#include "game/world/item.h"

#include <algorithm>
#include <array>

#include "core/base/clock.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/tile.h"
#include "game/session/game_config.h"
#include "game/session/game_features.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/painter.h"

namespace {

// The stack-size patterns: 4 columns by 2 rows.
constexpr int kStackPatternsX = 4;
constexpr int kStackPatternsY = 2;
// The smallest count of each stack pattern from the second row on.
constexpr std::array<int, 4> kStackRowTwoCounts{5, 10, 25, 50};
// The fluid colour of each fluid kind 1 to 20 when the server sends kinds.
constexpr std::array<uint8_t, 20> kFluidColors{1, 7, 3, 3, 2, 4, 3, 5, 6, 7, 2, 5, 3, 5, 6, 3, 3, 8, 10, 9};
constexpr int kFluidColumns = 4;
// Up to this client version items without a fluid answer sub-type 1.
constexpr uint16_t kLastSubTypeOneVersion = 862;
constexpr int64_t kMillisPerSecond = 1000;

} // namespace

// Unlike an effect, which keeps its old id, an item given an unknown id falls back to 0.
uint16_t Item::validId(uint32_t id)
{
    const auto known = g_things.getThingTypes(ThingCategoryItem).size();
    return id == 0 || id >= known ? 0 : uint16_t(id);
}

ItemPtr Item::create(int id)
{
    auto item = std::make_shared<Item>();
    // A negative id turns into a huge unsigned one, beyond the loaded types, and so ends up as 0.
    item->setId(uint32_t(id));
    return item;
}

// Fields are copied one by one, so a member added to the class must be added here too or the copy
// starts with its default.
ItemPtr Item::clone()
{
    auto item = std::make_shared<Item>();
    item->copyAttachmentsFrom(*this);
    item->shareLuaFieldsOf(*this);
    item->m_markedColor = m_markedColor;
    item->m_highlightColor = m_highlightColor;
    item->m_highlightAlpha = m_highlightAlpha;
    item->m_scaleTimer = m_scaleTimer;
    item->m_scaleDuration = m_scaleDuration;
    item->m_scalePercent = m_scalePercent;
    // Position and id are assigned directly rather than through their setters, and the patterns
    // are copied as they stand.
    item->m_position = m_position;
    item->m_id = m_id;
    item->m_stackPos = m_stackPos;
    item->m_patternX = m_patternX;
    item->m_patternY = m_patternY;
    item->m_patternZ = m_patternZ;
    item->m_shaderId = m_shaderId;
    item->m_drawable = m_drawable;
    item->m_canAnimate = m_canAnimate;
    item->m_countOrSubType = m_countOrSubType;
    item->m_duration = m_duration;
    // This is a moment on the clock, not a span, so a decaying copy runs out together with its
    // source.
    item->m_durationEnd = m_durationEnd;
    item->m_decaying = m_decaying;
    item->m_charges = m_charges;
    item->m_tier = m_tier;
    item->m_color = m_color;
    item->m_tooltip = m_tooltip;
    return item;
}

void Item::setId(uint32_t id)
{
    // Patterns are not recomputed here; they follow at the next change of count or position.
    m_id = validId(id);
}

void Item::setPosition(const Position& position, uint8_t stackPos)
{
    Thing::setPosition(position, stackPos);
}

void Item::onPositionChange(const Position& /*newPos*/, const Position& /*oldPos*/)
{
    updatePatterns();
}

ThingType* Item::getThingType() const
{
    return g_things.getRawThingType(m_id, ThingCategoryItem);
}

int Item::getExactSize(int layer, int /*xPattern*/, int /*yPattern*/, int /*zPattern*/, int /*animationPhase*/)
{
    // Only the layer is taken from the caller. The size is that of the pattern and phase the item
    // shows now.
    return Thing::getExactSize(layer, m_patternX, m_patternY, m_patternZ, calculateAnimationPhase());
}

void Item::setCount(int count)
{
    // Stack and fluid patterns depend on this value, hence the update below. Only the low 16 bits
    // stay: 65536 is stored as 0.
    m_countOrSubType = uint16_t(count);
    updatePatterns();
}

int Item::getCount() const
{
    return isStackable() ? m_countOrSubType : 1;
}

int Item::getSubType() const
{
    if (isSplash() || isFluidContainer())
        return m_countOrSubType;
    return gameFeatures().getClientVersion() <= kLastSubTypeOneVersion ? 1 : 0;
}

uint32_t Item::getDurationTime() const
{
    if (!m_decaying)
        return m_duration;
    const int64_t left = m_durationEnd - g_clock.millis();
    // Rounds down: 1999 milliseconds left answer 1 second.
    return left > 0 ? uint32_t(left / kMillisPerSecond) : 0;
}

void Item::setDurationTime(uint32_t seconds)
{
    m_duration = seconds;
    // The widening comes before the multiplication, as 5,000,000 seconds in milliseconds no longer
    // fit in 32 bits.
    if (m_decaying)
        m_durationEnd = g_clock.millis() + int64_t(seconds) * kMillisPerSecond;
}

void Item::setDecaying(bool decaying)
{
    // Without this check a repeated start would count again from m_duration, which is not updated
    // while the clock runs.
    if (decaying == m_decaying)
        return;
    m_decaying = decaying;
    if (decaying) {
        m_durationEnd = g_clock.millis() + int64_t(m_duration) * kMillisPerSecond;
        return;
    }
    const int64_t left = m_durationEnd - g_clock.millis();
    // Rounds up, so a pause does not lose a started second: 2001 milliseconds left are kept as 3
    // seconds.
    m_duration = left > 0 ? uint32_t((left + kMillisPerSecond - 1) / kMillisPerSecond) : 0;
    m_durationEnd = 0;
}

void Item::updatePatterns()
{
    // The helpers write only the patterns they choose and may return early, so everything starts
    // from 0.
    m_patternX = m_patternY = m_patternZ = 0;
    const ThingType* type = getThingType();
    if (!type)
        return;
    const int px = type->getNumPatternX();
    const int py = type->getNumPatternY();
    const int pz = type->getNumPatternZ();
    // A stackable item whose type has another layout falls through to the rules below.
    if (isStackable() && px == kStackPatternsX && py == kStackPatternsY) {
        updateStackPatterns();
    } else if (isHangable()) {
        updateHookPatterns(px);
    } else if (isSplash() || isFluidContainer()) {
        updateFluidPatterns(px, py);
    } else {
        // Repeating floors and walls tile by map square.
        m_patternX = uint8_t(m_position.x % std::max(px, 1));
        m_patternY = uint8_t(m_position.y % std::max(py, 1));
        m_patternZ = uint8_t(m_position.z % std::max(pz, 1));
    }
}

void Item::updateStackPatterns()
{
    const int count = m_countOrSubType;
    // An empty count keeps the first pattern; count - 1 would wrap to 255.
    if (count == 0)
        return;
    if (count < kStackRowTwoCounts.front()) {
        m_patternX = uint8_t(count - 1);
        return;
    }
    // Counts 5 to 9 show column 0 of this row, 10 to 24 column 1, 25 to 49 column 2, and 50 or
    // more column 3. The limits rise, so the last one reached wins.
    m_patternY = 1;
    for (size_t column = 1; column < kStackRowTwoCounts.size(); ++column) {
        if (count >= kStackRowTwoCounts[column])
            m_patternX = uint8_t(column);
    }
}

void Item::updateHookPatterns(int numPatternX)
{
    const TilePtr tile = getTile();
    if (!tile)
        return;
    // South is tested first, so a tile with both hooks uses column 1. A type without the wanted
    // column stays at 0.
    if (tile->hasFlag(HookSouth))
        m_patternX = numPatternX > 1 ? 1 : 0;
    else if (tile->hasFlag(HookEast))
        m_patternX = numPatternX > 2 ? 2 : 0;
}

void Item::updateFluidPatterns(int numPatternX, int numPatternY)
{
    int color = m_countOrSubType;
    if (gameFeatures().getFeature(Crv::kFeatureFluidKinds)) {
        // Kinds outside the table keep pattern 0, 0. The check also guards the index, which starts
        // at kind 1.
        if (color < 1 || color > int(kFluidColors.size()))
            return;
        color = kFluidColors[size_t(color - 1)];
    }
    // A type without patterns draws its only frame.
    m_patternX = uint8_t((color % kFluidColumns) % std::max(numPatternX, 1));
    // Kind 2 maps to colour 7, which lands in column 3 of row 1 when the type has 4 columns and 2
    // rows.
    m_patternY = uint8_t((color / kFluidColumns) % std::max(numPatternY, 1));
}

int Item::calculateAnimationPhase() const
{
    if (!hasAnimationPhases() || !canAnimate())
        return 0;
    if (Animator* idle = getIdleAnimator())
        return idle->getPhase();
    // Every item of a type shows the same phase at the same moment.
    const int64_t ticks = std::max<int64_t>(g_gameConfig.getItemTicksPerFrame(), 1);
    const int64_t phases = getAnimationPhases();
    // At 500 per frame with 4 phases, a clock of 5300 gives 5300 % 2000 = 1300, which is phase 2.
    return int((g_clock.millis() % (ticks * phases)) / ticks);
}

void Item::draw(const Point& dest, bool drawThings, LightView* lightView)
{
    if (!canDraw(m_color) || getOwnerHidden() != 0)
        return;
    const int phase = calculateAnimationPhase();
    internalDraw(phase, dest, m_color, drawThings, false, lightView);
    // Marking wins over highlighting. The second pass lays the colour over the sprite already
    // drawn and passes no light view, so the light is not added twice.
    if (isMarked())
        internalDraw(phase, dest, getMarkedColor(), drawThings, true, nullptr);
    else if (isHighlighted())
        internalDraw(phase, dest, getHighlightColor(), drawThings, true, nullptr);
}

void Item::internalDraw(int phase, const Point& dest, const Color& color, bool drawThings, bool replaceColor,
                        LightView* lightView)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    // Attached effects are drawn in two halves, before and after the sprite, and only in the
    // normal pass, so the colour pass does not repeat them.
    if (!replaceColor)
        drawAttachedEffect(dest, dest, lightView, false);
    if (replaceColor) {
        if (pool && g_painter)
            pool->setShaderProgram(g_painter->getReplaceColorShader(), true);
    } else if (m_shaderId != 0 && pool) {
        pool->setShaderProgram(getShader(), true);
    }
    getThingType()->draw(dest, 0, m_patternX, m_patternY, m_patternZ, phase, color, drawThings, lightView);
    // Cleared after each pass, so that neither the item's shader nor the colour one carries over
    // to what is drawn next.
    if (pool)
        pool->resetShaderProgram();
    if (replaceColor)
        return;
    drawAttachedEffect(dest, dest, lightView, true);
    drawAttachedParticlesEffect(dest);
}

void Item::drawLight(const Point& dest, LightView* lightView)
{
    if (!lightView)
        return;
    // Drawn with things switched off and phase 0, for the light alone. Attached light effects
    // follow even when there is no type.
    if (ThingType* type = getThingType())
        type->draw(dest, 0, m_patternX, m_patternY, m_patternZ, 0, Color::white, false, lightView);
    drawAttachedLightEffect(dest, lightView);
}
