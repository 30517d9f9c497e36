// Creature drawing: the squares around it, its outfit with addons, colour
// masks, mount and shaders, a look of another category, the shop sign, the
// bounce, the widget form through a frame buffer, and its light.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/base/clock.h"
#include "game/assets/animator.h"
#include "game/assets/thing_type.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/light_view.h"
#include "game/map/map.h"
#include "game/session/game_config.h"
#include "game/session/game_features.h"
#include "game/world/creature.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/painter.h"
#include "graphics/painter_shader_program.h"
#include "graphics/shader_manager.h"
#include "graphics/texture.h"

namespace {

// The newest client version that still draws a dead creature.
constexpr uint16_t kLastVersionDrawingDead = 1272;
// The timed square starts 2 pixels in and is 28 wide, so on a 32-pixel tile it covers pixels 2 to
// 29 and leaves the same margin on each side.
constexpr int kTimedSquareInset = 2;
constexpr int kTimedSquareSide = 28;
constexpr float kTimedSquareLineWidth = 2.0f;
// The shop sign centres on a fixed 32-pixel square whatever the sprite size.
constexpr int kShopSignBase = 32;
// The world light below which the local player carries a light of its own.
constexpr uint8_t kDarkWorldIntensity = 64;
constexpr uint8_t kOwnLightIntensity = 2;
constexpr uint8_t kOwnLightColor = 215;
constexpr int kMinShaderFrameTiles = 2;

int spriteSize()
{
    return g_gameConfig.getSpriteSize();
}

// Each axis is cut towards zero, not rounded or floored: (5, -5) at scale 0.5 gives (2, -2).
Point scaled(const Point& point, float scale)
{
    return Point(int(float(point.x) * scale), int(float(point.y) * scale));
}

// The corners passed to setCoords are inclusive, hence the minus one: a side of 28 from x 10 ends
// at x 37.
Rect outlineAt(const Point& corner, int side)
{
    Rect rect;
    rect.setCoords(corner.x, corner.y, corner.x + side - 1, corner.y + side - 1);
    return rect;
}

// White stands for an ordinary pass in the creature's own colours. Any other colour means an
// overlay pass, which leaves out attached effects, colour masks and outfit shaders, so white
// cannot serve as a mark or highlight colour.
bool isReplacing(const Color& color)
{
    return color.rgba() != Color::white.rgba();
}

// A widget's preview creature has no creature id, so the widget form asks
// for a drawable look instead: a type with an id, the drawable switch on and
// an opacity that shows.
bool hasDrawableLook(const Creature& creature)
{
    constexpr float kMinDrawAlpha = 0.003f;
    const ThingType* type = creature.getThingType();
    return type && creature.isDrawable() && creature.Thing::getId() != 0 && type->getOpacity() > kMinDrawAlpha;
}

} // namespace

// The lift is a triangle wave over time. With minimum 2, height 8, speed 100 and scale 1 the
// period is 16 steps of one millisecond: 0 ms gives 2, 8 ms gives 10, 12 ms gives 6 and 16 ms
// gives 2 again. Speed is a divisor, so a larger value bounces more slowly. A zero height or speed
// gives no lift at all, not even the minimum.
int Creature::bounceLift(uint8_t minHeight, uint8_t height, uint16_t speed, int64_t elapsedMillis, float scale)
{
    if (height == 0 || speed == 0)
        return 0;
    const float minimum = float(minHeight) * scale;
    const float top = float(height) * scale;
    const int period = int(2.0f * top);
    // A scale that shrinks the wave below one pixel leaves only the minimum.
    if (period < 1)
        return int(minimum);
    // In integers: a float holds milliseconds exactly only for the first few hours of a clock.
    const int64_t step = elapsedMillis * 100 / int64_t(speed);
    const auto phase = float(step % period);
    return int(top - std::abs(top - phase) + minimum);
}

// Restarting the timer makes a new bounce begin at its lowest point. A zero height or speed
// switches the bounce off, because internalDraw tests both.
void Creature::setBounce(uint8_t minHeight, uint8_t height, uint16_t speed)
{
    m_bounceMinHeight = minHeight;
    m_bounceHeight = height;
    m_bounceSpeed = speed;
    m_bounceTimer.restart();
}

// The map form. Its early returns all come before the pool is touched; from there on the pool's
// scale may be changed, and it has to be put back at the end or later drawing in the same pool
// would inherit this creature's scale.
void Creature::draw(const Point& dest, bool drawThings, LightView* /*lightView*/)
{
    if ((isInvisible() && !isPlayer()) || !canDraw(Color::white) || !drawThings)
        return;
    if (m_healthPercent == 0 && m_type != kHiddenType && gameFeatures().getClientVersion() > kLastVersionDrawingDead)
        return;
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    const float oldScale = pool->getScaleFactor();
    // The squares use the pool's scale from before the creature's own factor is applied, so they
    // keep to the tile even when the creature is drawn larger.
    drawSquares(dest, oldScale);

    Point point = dest + scaled(m_walkOffset, oldScale);
    // The creature's factor is added to the pool's scale, not multiplied: a pool at 2.0 with a
    // creature at 1.5 gives 2.5.
    const float newScale = oldScale - 1.0f + getScaleFactor();
    if (newScale != oldScale) {
        pool->setScaleFactor(newScale);
        // Moving back by half the growth makes the creature grow around its middle instead of its
        // top left corner. With no displacement and a 32-pixel sprite, going from 1.0 to 1.5
        // shifts it 8 pixels left and up.
        const Point half = (getDisplacement() + Point(spriteSize(), spriteSize())) / 2;
        point -= Point(int(float(half.x) * (newScale - oldScale)), int(float(half.y) * (newScale - oldScale)));
    }
    internalDraw(point, Color::white);
    // The overlay goes on top of the finished ordinary pass. A mark wins over a highlight, so at
    // most one overlay is drawn.
    if (isMarked())
        internalDraw(point, getMarkedColor());
    else if (isHighlighted())
        internalDraw(point, getHighlightColor());
    drawShopSign(point, pool->getScaleFactor());
    pool->setScaleFactor(oldScale);
}

void Creature::drawSquares(const Point& dest, float scale)
{
    const Point displacement = getDisplacement();
    if (m_timedSquareVisible) {
        // The width is kept at one pixel or more, since 2.0 at a scale of 0.25 would otherwise be
        // cut to 0.
        const auto width = uint16_t(std::max(1, int(kTimedSquareLineWidth * scale)));
        const int side = int(float(kTimedSquareSide) * scale);
        const Point inset(kTimedSquareInset, kTimedSquareInset);
        const Point corner = dest + scaled(m_walkOffset - displacement + inset, scale);
        g_drawPool.addBoundingRect(outlineAt(corner, side), m_timedSquareColor, width);
    }
    if (m_staticSquareVisible) {
        const auto width = uint16_t(std::max(1, int(kTimedSquareLineWidth * scale)));
        const int side = int(float(spriteSize()) * scale);
        const Point corner = dest + scaled(m_walkOffset - displacement, scale);
        g_drawPool.addBoundingRect(outlineAt(corner, side), m_staticSquareColor, width);
    }
}

void Creature::drawShopSign(const Point& dest, float scale)
{
    if (!m_shopSign)
        return;
    const Size size = m_shopSign->getSize();
    const Point displacement = getDisplacement();
    // The sign is centred across the base square and its bottom edge rests on the base's bottom
    // edge. A sign of 64 by 48 pixels therefore starts at (-16, -16) before displacement and
    // scale.
    const Point corner(dest.x + int(float((kShopSignBase - size.width()) / 2 - displacement.x) * scale),
                       dest.y + int(float(kShopSignBase - size.height() - displacement.y) * scale));
    const Rect rect(corner, Size(int(float(size.width()) * scale), int(float(size.height()) * scale)));
    g_drawPool.addTexturedRect(rect, m_shopSign, Rect(Point(0, 0), size));
}

// One pass over the whole creature, run once in white and perhaps again in an overlay colour. The
// pool's current scale is read here, so callers set it beforehand.
void Creature::internalDraw(Point dest, const Color& color)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    const float scale = pool->getScaleFactor();
    // Attached effects receive both the point before the lift and the lifted one, while particles
    // get only the first and so stay down when the creature jumps or bounces.
    const Point unlifted = dest;
    // A jump takes precedence: while its offset is not zero the bounce is ignored, so the two
    // never add up.
    if (m_jumpOffset.x != 0 || m_jumpOffset.y != 0) {
        dest -= Point(int(std::lround(m_jumpOffset.x * scale)), int(std::lround(m_jumpOffset.y * scale)));
    } else if (m_bounceHeight != 0 && m_bounceSpeed != 0) {
        const int lift =
            bounceLift(m_bounceMinHeight, m_bounceHeight, m_bounceSpeed, m_bounceTimer.ticksElapsed(), scale);
        dest -= Point(lift, lift);
    }
    const bool replacing = isReplacing(color);
    if (replacing) {
        if (g_painter)
            pool->setShaderProgram(g_painter->getReplaceColorShader());
    } else {
        drawAttachedEffect(unlifted, dest, nullptr, false);
    }
    // A hidden owner loses its look and paperdolls, but the attached effects around this block are
    // still drawn.
    if (getOwnerHidden() == 0) {
        const int phase = canAnimate() ? getCurrentAnimationPhase(false) : 0;
        drawPaperdolls(dest, phase, false, color);
        if (m_outfit.getCategory() == ThingCategoryCreature) {
            drawCreatureLook(dest, color, phase);
            drawPaperdolls(dest, phase, true, color);
        } else {
            drawOtherLook(dest, color);
        }
    }
    // The overlay pass stops here so that effects and particles are not drawn a second time, and
    // its shader is reset so that it does not reach later drawing.
    if (replacing) {
        pool->resetShaderProgram();
        return;
    }
    drawAttachedEffect(unlifted, dest, nullptr, true);
    drawAttachedParticlesEffect(unlifted);
}

void Creature::drawCreatureLook(Point dest, const Color& color, int phase)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    const float scale = pool->getScaleFactor();
    const bool white = !isReplacing(color);
    // The mount is drawn first, under the rider. Its displacement stays subtracted afterwards, so
    // with a mount displacement of 8 and a creature displacement of 12 at scale 1 the rider ends
    // up 4 pixels from where dest began.
    if (ThingType* mount = getMountThingType()) {
        dest -= scaled(mount->getDisplacement(), scale);
        // The mount's shader is skipped in an overlay pass, where it would displace the
        // colour-replacing shader that internalDraw has set.
        if (white && m_mountShaderId != 0)
            pool->setShaderProgram(g_shaders.getShaderById(m_mountShaderId), true);
        const int mountPhase = canAnimate() ? getCurrentAnimationPhase(true) : 0;
        mount->draw(dest, 0, m_patternX, 0, 0, mountPhase, color, true, nullptr);
        dest += scaled(getDisplacement(), scale);
    }
    ThingType* type = getThingType();
    const PainterShaderProgramPtr shader = m_shaderId != 0 ? getShader() : nullptr;
    // Only an ordinary pass with a shader that asks for a frame buffer takes the longer path
    // below; the rest draw straight into the pool.
    if (!white || !shader || !shader->useFramebuffer()) {
        drawOutfit(dest, color, phase, false);
        return;
    }
    const int sprite = spriteSize();
    // The frame's side counts the tiles of the look's area, with two as the least. At 32 pixels
    // and scale 1, a look of 1 by 1 gets 64 pixels and one of 2 by 2 gets 128.
    const int side = int(float(std::max(kMinShaderFrameTiles, type->getWidth() * type->getHeight()) * sprite) * scale);
    const int offset = int(float(side - type->getExactHeight()) * 0.5f);
    pool->setShaderProgram(shader, true);
    pool->bindFrameBuffer(Size(side, side));
    drawOutfit(Point(offset, offset), color, phase, true);
    // The offset used inside the frame is taken off again here, so the look lands on dest whatever
    // the margin was.
    pool->releaseFrameBuffer(Rect(dest - Point(offset, offset), Size(side, side)));
    pool->resetShaderProgram();
}

void Creature::drawOutfit(const Point& dest, const Color& color, int phase, bool useFrameBuffer)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    ThingType* type = getThingType();
    const bool white = !isReplacing(color);
    const bool masks = m_drawOutfitColor && white && type->getLayers() > 1;
    for (int y = 0; y < getNumPatternY(); ++y) {
        // Row 0 is the plain outfit and row y is the addon of bit y - 1: an addon value of 2 draws
        // rows 0 and 2 and skips row 1.
        if (y > 0 && (m_outfit.getAddons() & (1 << (y - 1))) == 0)
            continue;
        // With a frame buffer the shader is already set by drawCreatureLook for the frame as a
        // whole, so it is not set again for the single rows.
        if (white && m_shaderId != 0 && !useFrameBuffer)
            pool->setShaderProgram(getShader(), true);
        type->draw(dest, 0, m_patternX, y, m_patternZ, phase, color, true, nullptr);
        if (!masks)
            continue;
        // The mask layers are multiplied over the row just drawn, which tints it. The mode has to
        // be reset before the next row, or that addon would be multiplied into the picture too.
        pool->setCompositionMode(CompositionMode::Multiply);
        type->draw(dest, 4, m_patternX, y, m_patternZ, phase, m_outfit.getHeadColor(), true, nullptr);
        type->draw(dest, 1, m_patternX, y, m_patternZ, phase, m_outfit.getBodyColor(), true, nullptr);
        type->draw(dest, 2, m_patternX, y, m_patternZ, phase, m_outfit.getLegsColor(), true, nullptr);
        type->draw(dest, 3, m_patternX, y, m_patternZ, phase, m_outfit.getFeetColor(), true, nullptr);
        pool->resetCompositionMode();
    }
}

void Creature::drawOtherLook(const Point& dest, const Color& color)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    ThingType* type = getThingType();
    const ThingCategory category = m_outfit.getCategory();
    int phases = type->getAnimationPhases();
    int frameTicks = g_gameConfig.getItemTicksPerFrame();
    if (category == ThingCategoryEffect) {
        // An effect's first and last phases are left out: with 8 phases, 6 are counted, giving 0
        // to 5, and the step added further down turns that into 1 to 6.
        phases = std::max(1, phases - 2);
        frameTicks = g_gameConfig.getInvisibleTicksPerFrame();
    }
    // Phase 0 stands unless an item's idle animator supplies one or the clock picks one. With 4
    // phases of 500 ms, a clock at 1700 gives 1700 / 500, which is phase 3. The test for positive
    // ticks keeps the division from failing.
    int phase = 0;
    if (category == ThingCategoryItem && type->getIdleAnimator())
        phase = type->getIdleAnimator()->getPhase();
    else if (phases > 1 && frameTicks > 0)
        phase = int((g_clock.millis() % (int64_t(phases) * frameTicks)) / frameTicks);
    if (category == ThingCategoryEffect)
        phase = std::min(phase + 1, phases);
    if (isReplacing(color) == false && m_shaderId != 0)
        pool->setShaderProgram(getShader(), true);
    type->draw(dest - scaled(getDisplacement(), pool->getScaleFactor()), 0, 0, 0, 0, phase, color, true, nullptr);
}

// The widget form draws into a frame two sprites wide and then stretches that frame onto the
// target. A size of 0 fills destRect; another value gives a square of that side at its top left
// corner.
void Creature::draw(const Rect& destRect, uint8_t size, bool center)
{
    if (!hasDrawableLook(*this))
        return;
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    const int sprite = spriteSize();
    // The interface pool is built beside the map pass, which fills the size cache.
    const int measured = measureExactSize();
    const int exact = g_gameConfig.isUseCropSizeForUIDraw() ? measured : std::max(measured, Thing::getRealSize());
    const int frame = 2 * sprite;
    pool->bindFrameBuffer(Size(frame, frame));
    Point point = getDisplacement() + Point(sprite, sprite);
    if (center) {
        // Worked out for a 32-pixel sprite and a frame of 64: an exact size of 32 gives 32 + 16 -
        // 32 = 16, which leaves equal margins, and an exact size of 64 gives 32, the same point as
        // without centring.
        const int e = exact + (frame - exact) / 2 - sprite;
        point = getDisplacement() + Point(e, e);
    }
    internalDraw(point, Color::white);
    if (isMarked())
        internalDraw(point, getMarkedColor());
    else if (isHighlighted())
        internalDraw(point, getHighlightColor());
    pool->releaseFrameBuffer(size != 0 ? Rect(destRect.topLeft(), Size(size, size)) : destRect);
}

void Creature::drawLight(const Point& dest, LightView* lightView)
{
    if (!lightView)
        return;
    // This is a local copy, so the adjustments below change what is drawn and not the creature's
    // own light.
    Light light = getLight();
    const bool ownLight = isLocalPlayer() && (g_map.getLight().intensity < kDarkWorldIntensity ||
                                              m_position.z > g_gameConfig.getMapSeaFloor());
    // A missing light gets the small default intensity and keeps its colour. A light that exists
    // keeps its intensity, and only a colour of 0 or one above 215 is replaced by 215.
    if (ownLight) {
        if (light.intensity == 0)
            light.intensity = kOwnLightIntensity;
        else if (light.color == 0 || light.color > kOwnLightColor)
            light.color = kOwnLightColor;
    }
    DrawPool* pool = g_drawPool.getCurrentPool();
    const float scale = pool ? pool->getScaleFactor() : 1.0f;
    if (ownLight || light.intensity != 0) {
        const int half = spriteSize() / 2;
        // Half a sprite is added to put the source in the middle of the tile, and the walk offset
        // makes it follow the creature between tiles.
        lightView->addLightSource(dest + scaled(m_walkOffset + Point(half, half), scale), light, 1.0f);
    }
    drawAttachedLightEffect(dest + scaled(m_walkOffset, scale), lightView);
    drawPaperdollLights(dest, lightView);
}
