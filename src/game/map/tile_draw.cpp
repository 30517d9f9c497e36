// A tile into draw-pool requests: culling against the camera, the stack in
// the game's layer order with the elevation stacked items add, the creatures
// and tops that a neighbour's corpse hands over, walkers over obstacles, the
// light pass and the text and countdown of the foreground pass.

#include <fmt/format.h>

#include "core/app/application.h"
#include "core/base/clock.h"
#include "game/map/light_view.h"
#include "game/map/map_view.h"
#include "game/map/tile.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/world/creature.h"
#include "game/world/effect.h"
#include "game/world/local_player.h"
#include "game/world/static_text.h"
#include "graphics/draw_pool_manager.h"

namespace {

// How far the text box reaches around its point.
constexpr int kTextReach = 64;
// A countdown and a text together sit this far apart.
constexpr int kTextGap = 16;

// Without a current pool the scale is 1, so the point arithmetic still works.
float poolScale()
{
    const DrawPool* pool = g_drawPool.getCurrentPool();
    return pool ? pool->getScaleFactor() : 1.0f;
}

// The order stays on the pool until it is set again, which is why the functions that change it put
// First back at their end.
void setDrawOrder(DrawOrder order)
{
    if (DrawPool* pool = g_drawPool.getCurrentPool())
        pool->setDrawOrder(order);
}

bool usesDiagonalWalkers()
{
    return g_game.getClientVersion() > MapView::kLastColumnOrderVersion;
}

// Ground and borders get the early layers just at 1x1; a larger one goes to Third among the items
// and creatures. Effects move to Fourth under either of the two options and otherwise share Third.
DrawOrder drawOrderOf(const Thing& thing)
{
    const bool single = thing.getWidth() == 1 && thing.getHeight() == 1;
    if (single && thing.isGround())
        return DrawOrder::First;
    if (single && thing.isGroundBorder())
        return DrawOrder::Second;
    if (thing.isEffect() && (g_app.isDrawingEffectsOnTop() || g_app.isOptimizingEffects()))
        return DrawOrder::Fourth;
    return DrawOrder::Third;
}

// Where a walking creature of this tile stands on the screen, and where its
// information goes.
struct WalkerPoints
{
    Point body;
    Point information;
};

// A walker's position can differ from the tile that lists it, so the body is offset by whole
// squares and raised by its elevation. With 32-pixel squares, one square east, elevation 8, scale
// 2 and dest.x 200, the body is at (32 - 8) * 2 + 200 = 248. The information point adds the 16
// back and stands at 264, unaffected by the lift.
WalkerPoints walkerPoints(Creature& creature, const Position& tilePosition, const Point& dest)
{
    const Position position = creature.getPosition();
    const float side = float(g_gameConfig.getSpriteSize());
    const float elevation = float(creature.getDrawElevation());
    const float scale = poolScale();
    const Point body(int((float(position.x - tilePosition.x) * side - elevation) * scale + float(dest.x)),
                     int((float(position.y - tilePosition.y) * side - elevation) * scale + float(dest.y)));
    const int lift = int(elevation * scale);
    return {body, Point(body.x + lift, body.y + lift)};
}

void drawWalker(Creature& creature, const MapPosInfo& posInfo, const Position& tilePosition, const Point& dest,
                int flags, LightView* lightView)
{
    const WalkerPoints points = walkerPoints(creature, tilePosition, dest);
    // An exact comparison, not a bit test: lights combined with other flags take the ordinary path
    // below.
    if (flags == MapView::DrawLights) {
        creature.drawLight(points.body, lightView);
        return;
    }
    creature.draw(points.body, (flags & MapView::DrawThings) != 0, nullptr);
    creature.drawInformation(posInfo, points.information, flags);
}

Rect textBox(const Point& point)
{
    Rect box;
    // The corners are inclusive, hence the -1: a point at 100 gives 36 to 163, which is 128
    // pixels.
    box.setCoords(point.x - kTextReach, point.y - kTextReach, point.x + kTextReach - 1, point.y + kTextReach - 1);
    return box;
}

} // namespace

// The elevation is both input and output, so calls must follow the order in which things lie on
// each other. At elevation 8 and scale 2 the thing moves 16 pixels up and left, and its own
// elevation then counts for the next call.
void drawThing(const ThingPtr& thing, const Point& dest, int flags, uint8_t& elevation, LightView* lightView)
{
    const int lift = int(float(elevation) * poolScale());
    const Point point(dest.x - lift, dest.y - lift);
    // Returns before the elevation grows, so a caller that stacks lights has to add it up itself,
    // as Tile::drawLight does.
    if (flags == MapView::DrawLights) {
        thing->drawLight(point, lightView);
        return;
    }
    setDrawOrder(drawOrderOf(*thing));
    thing->draw(point, (flags & MapView::DrawThings) != 0, lightView);
    elevation = updateElevation(thing, elevation);
    setDrawOrder(DrawOrder::First);
}

// Shifts the tile by one square per floor of difference, then measures its distance from the
// camera on four sides. A tile at x 102 two floors above the camera has dz -2 and is tested as x
// 100. The flags are changed in place and bits stay cleared, so each tile needs its own copy.
bool Tile::canRender(uint32_t& flags, const Position& camera, const AwareRange& range) const
{
    const int dz = int8_t(uint8_t(m_position.z - camera.z));
    const int west = camera.x - (m_position.x + dz);
    const int east = (m_position.x + dz) - camera.x;
    const int north = camera.y - (m_position.y + dz);
    const int south = (m_position.y + dz) - camera.y;
    const bool walkers = !m_walkingCreatures.empty();
    const bool lifted = m_elevatedItems > 0 && hasFlag(HasLiftedThing);

    // Beyond the right or bottom edge only tall things reach into the view.
    auto beyondEdge = [&] { return hasFlag(HasTallThings2); };
    // Past the right edge, a lifted tile with wide and displaced things still counts while its row
    // is within the bottom limit; otherwise tall things decide.
    auto beyondRight = [&] {
        if (hasFlag(HasLiftedThing) && hasFlag(HasWideThings) && hasFlag(HasDisplacement) && m_elevatedItems > 0)
            return south <= range.bottom || beyondEdge();
        return beyondEdge();
    };

    bool render = false;
    // The left and top limits have no exceptions, while the right and bottom ones do: elevation
    // moves a drawing up and left, so a tile just past those two can still reach into the view.
    if (west >= range.left)
        render = false;
    else if (east == range.right && !(hasFlag(HasWideThings) || hasFlag(HasDisplacement) || lifted || walkers))
        render = false;
    else if (north >= range.top)
        render = false;
    else if (south == range.bottom) {
        if (hasFlag(HasTallThings) || hasFlag(HasWideThings2) || hasFlag(HasDisplacement))
            render = east <= range.right || beyondRight();
        else if (lifted || walkers)
            render = east <= range.right || beyondEdge();
    } else if (east <= range.right)
        render = south <= range.bottom || beyondEdge();
    else
        render = beyondRight();

    // A culled tile loses its things but may keep its light or creature information, so the result
    // can still be true: a tile with HasLight keeps DrawLights if it was asked for.
    if (!render) {
        flags &= ~uint32_t(MapView::DrawThings);
        if (!hasFlag(HasLight))
            flags &= ~uint32_t(MapView::DrawLights);
        // Harmony is creature information like names and bars: a culled
        // tile without creatures has none of it to show.
        if (!hasFlag(HasCreature))
            flags &=
                ~uint32_t(MapView::DrawHealthBars | MapView::DrawNames | MapView::DrawManaBar | MapView::DrawHarmony);
    }
    return flags != 0;
}

void Tile::collectCorpseDrawOwners(CorpseDrawOwners& owners) const
{
    if (!m_corpseNeighbours)
        return;
    for (const TilePtr& neighbour : *m_corpseNeighbours)
        owners[neighbour.get()] = this;
}

bool Tile::isDiagonalWalker(const CreaturePtr& creature) const
{
    const Crv::Direction direction = creature->getDirection();
    // A walker whose step ends on this tile is left to the ordinary walker pass.
    return (direction == Crv::NorthEast || direction == Crv::SouthWest) &&
           creature->getLastStepToPosition() != m_position;
}

// The result tells drawCreature whether obstacles must be drawn again over a walker.
bool Tile::drawDiagonalWalkers(const MapPosInfo& posInfo, const Point& dest, int flags, LightView* lightView) const
{
    bool drawn = false;
    setDrawOrder(DrawOrder::Third);
    for (const CreaturePtr& creature : m_walkingCreatures) {
        if (!isDiagonalWalker(creature))
            continue;
        drawWalker(*creature, posInfo, m_position, dest, flags, lightView);
        drawn = true;
    }
    setDrawOrder(DrawOrder::First);
    return drawn;
}

void Tile::draw(const MapPosInfo& posInfo, const Point& dest, int flags, LightView* lightView,
                const CorpseDrawOwners* owners)
{
    // Set before the fill can return early, so the flag is current for filled tiles too. Without a
    // map of owners the earlier value stays.
    if (owners)
        m_drawsOwnCorpses = !owners->contains(this);
    if (m_fill != Color::alpha) {
        const int side = g_gameConfig.getSpriteSize();
        g_drawPool.addFilledRect(Rect(dest, Size(side, side)), m_fill);
        return;
    }

    // The index and the elevation run on through the loops below, which rely on the stack order:
    // ground and borders first, then bottom items.
    uint8_t elevation = 0;
    size_t index = 0;
    for (; index < m_things.size() && (m_things[index]->isGround() || m_things[index]->isGroundBorder()); ++index)
        drawThing(m_things[index], dest, flags, elevation, nullptr);

    // Walkers go in after the ground and before the items, so the obstacles drawn next cover them.
    // With a lying corpse here this is left to drawCreature, which draws them after the corpse and
    // then repeats the obstacles.
    if (usesDiagonalWalkers() && m_drawsOwnCorpses && hasFlag(HasNotWalkableItem) && !hasFlag(HasLyingCorpse) &&
        !m_walkingCreatures.empty())
        drawDiagonalWalkers(posInfo, dest, flags, lightView);

    for (; index < m_things.size() && m_things[index]->isOnBottom(); ++index)
        drawThing(m_things[index], dest, flags, elevation, lightView);

    drawAttachedEffect(dest, dest, lightView, false);

    if (hasFlag(HasCommonItem)) {
        // Runs backwards because addThing by priority puts a new common item before its equals:
        // the lowest index is the top of the pile and has to be drawn last.
        for (auto it = m_things.rbegin(); it != m_things.rend(); ++it) {
            const ThingPtr& thing = *it;
            if (thing->isCommon() && !thing->isCreature())
                drawThing(thing, dest, flags, elevation, lightView);
        }
    }

    if (m_corpseNeighbours) {
        const float side = float(g_gameConfig.getSpriteSize());
        const float scale = poolScale();
        // Comes after this tile's own items, so the creatures and tops of covered neighbours
        // appear over the corpse. For a neighbour one square west, with 32-pixel squares and scale
        // 2, the point is dest.x - 64.
        for (const TilePtr& neighbour : *m_corpseNeighbours) {
            if (owners) {
                // Two corpses can cover one neighbour; just the recorded owner draws it, or its
                // creatures would appear twice.
                const auto owner = owners->find(neighbour.get());
                if (owner == owners->end() || owner->second != this)
                    continue;
            }
            const Position& at = neighbour->getPosition();
            const Point point(dest.x + int(float(at.x - m_position.x) * side * scale),
                              dest.y + int(float(at.y - m_position.y) * side * scale));
            // Forced, because the neighbour refuses to draw its creatures itself once an owner is
            // recorded. It uses the neighbour's elevation, as the running one belongs to this
            // tile's stack.
            neighbour->drawCreature(posInfo, point, flags, true, neighbour->getDrawElevation(), nullptr);
            neighbour->drawTop(point, flags, true);
        }
    }

    drawCreature(posInfo, dest, flags, false, elevation, nullptr);
    drawTop(dest, flags, false);
    drawAttachedEffect(dest, dest, lightView, true);
    drawAttachedParticlesEffect(dest);
}

// Draws standing creatures from the stack, then the walkers, then the local player if the stack
// did not supply it. Unforced calls do nothing on a tile whose creatures a corpse's tile draws.
void Tile::drawCreature(const MapPosInfo& posInfo, const Point& dest, int flags, bool forced, uint8_t elevation,
                        LightView* lightView) const
{
    if (!forced && !m_drawsOwnCorpses)
        return;
    const bool diagonal = usesDiagonalWalkers() && hasFlag(HasNotWalkableItem);
    // The walkers are drawn over everything so far, so the blocking items must be drawn again on
    // top of them.
    if (diagonal && flags != MapView::DrawLights && (forced || hasFlag(HasLyingCorpse)) &&
        drawDiagonalWalkers(posInfo, dest, flags, nullptr))
        drawWalkOccluders(dest, flags);

    bool localPlayerDrawn = false;
    if (hasFlag(HasCreature)) {
        for (const ThingPtr& thing : m_things) {
            if (!thing->isCreature())
                continue;
            const auto creature = std::static_pointer_cast<Creature>(thing);
            // Walking creatures are drawn from m_walkingCreatures, even if they are still in the
            // stack.
            if (creature->isWalking())
                continue;
            if (creature->isLocalPlayer()) {
                // The player may still be in the stack of a tile it has left; the tile at its
                // actual position draws it.
                if (creature->getPosition() != m_position)
                    continue;
                localPlayerDrawn = true;
            }
            // A fresh copy for each creature, because drawThing adds to it and creatures on one
            // square must not lift each other.
            uint8_t lift = elevation;
            drawThing(thing, dest, flags, lift, lightView);
            creature->drawInformation(posInfo, dest, flags);
        }
    }

    setDrawOrder(DrawOrder::Third);
    for (const CreaturePtr& creature : m_walkingCreatures) {
        // Already drawn, here or in draw, ahead of the obstacles. The lights-only pass skips that
        // early step in this method, so it takes all walkers here.
        if (flags != MapView::DrawLights && diagonal && isDiagonalWalker(creature))
            continue;
        drawWalker(*creature, posInfo, m_position, dest, flags, lightView);
    }
    setDrawOrder(DrawOrder::First);

    if (localPlayerDrawn)
        return;
    const LocalPlayerPtr& player = g_game.getLocalPlayer();
    // Covers a standing player whose position is this tile but whom the stack loop did not draw.
    if (player && !player->isWalking() && player->getPosition() == m_position) {
        uint8_t lift = elevation;
        drawThing(player, dest, flags, lift, lightView);
        player->drawInformation(posInfo, dest, flags);
    }
}

void Tile::drawTop(const Point& dest, int flags, bool forced) const
{
    if (!forced && !m_drawsOwnCorpses)
        return;
    // Keeps the things bit alone, so drawThing does not take its lights-only path from here.
    const int thingFlags = flags & MapView::DrawThings;
    // Starts at zero, not at the stack's elevation: effects and top items are placed from the
    // level of the square.
    uint8_t elevation = 0;
    for (const EffectPtr& effect : getEffects())
        drawThing(effect, dest, thingFlags, elevation, nullptr);
    if (!hasFlag(HasTopItem))
        return;
    for (const ThingPtr& thing : m_things) {
        if (thing->isOnTop())
            drawThing(thing, dest, thingFlags, elevation, nullptr);
    }
}

// Repeats the order of draw so that a repeated item lands exactly on its first drawing. Things
// that do not block are not drawn but still add their elevation: a walkable item of 8 below a
// blocking one keeps the latter 8 higher. It must not run with lights alone, since drawThing would
// then add no elevation.
void Tile::drawWalkOccluders(const Point& dest, int flags) const
{
    uint8_t elevation = 0;
    auto occludes = [](const ThingPtr& thing) { return !thing->isLyingCorpse() && thing->isNotWalkable(); };
    for (const ThingPtr& thing : m_things) {
        // Ends at the first thing past the bottom items, relying on the stack order; common items
        // follow in the second loop.
        if (!thing->isGround() && !thing->isGroundBorder() && !thing->isOnBottom())
            break;
        if (thing->isOnBottom() && occludes(thing))
            drawThing(thing, dest, flags, elevation, nullptr);
        else
            elevation = updateElevation(thing, elevation);
    }
    for (auto it = m_things.rbegin(); it != m_things.rend(); ++it) {
        const ThingPtr& thing = *it;
        if (!thing->isCommon() || thing->isCreature())
            continue;
        if (occludes(thing))
            drawThing(thing, dest, flags, elevation, nullptr);
        else
            elevation = updateElevation(thing, elevation);
    }
}

void Tile::drawLight(const MapPosInfo& posInfo, const Point& dest, LightView& lightView) const
{
    uint8_t elevation = 0;
    const float scale = poolScale();
    // Captures the elevation by reference, so a call uses the height reached at that moment.
    auto lifted = [&] {
        const int lift = int(float(elevation) * scale);
        return Point(dest.x - lift, dest.y - lift);
    };
    for (const ThingPtr& thing : m_things) {
        // Creatures are left to drawCreature below, which gets the elevation of the whole stack.
        if (thing->isCreature())
            continue;
        thing->drawLight(lifted(), &lightView);
        elevation = updateElevation(thing, elevation);
    }
    // Forced, because a tile whose creatures are handed to a corpse's tile would otherwise give no
    // creature light.
    drawCreature(posInfo, dest, MapView::DrawLights, true, elevation, &lightView);
    for (const EffectPtr& effect : getEffects())
        effect->draw(lifted(), false, &lightView);
    drawAttachedLightEffect(dest, &lightView);
}

bool Tile::hasTimerRunning() const
{
    // The end itself no longer counts as running.
    return m_timerText && m_timerEnd > g_clock.millis();
}

void Tile::updateTimerText()
{
    if (!hasTimerRunning())
        return;
    const double seconds = double(m_timerEnd - g_clock.millis()) / 1000.0;
    // Keeps one decimal: 12340 ms left reads "12.3".
    m_timerText->setText(fmt::format("{:.1f}", seconds));
}

std::string Tile::getTimerText() const
{
    // After the countdown ends this still returns the last text, as updateTimerText stops changing
    // it.
    return m_timerText ? m_timerText->getText() : std::string();
}

// With both shown they sit evenly around the point: at y 100 the countdown goes to 92 and the text
// to 108. One alone stays at 100, and an empty text counts as none.
void Tile::drawTexts(const Point& point) const
{
    const bool hasText = m_text && !m_text->getText().empty();
    int y = point.y;
    if (hasTimerRunning()) {
        if (hasText)
            y -= kTextGap / 2;
        const Point at(point.x, y);
        m_timerText->drawText(at, textBox(at));
        y += kTextGap;
    }
    if (hasText) {
        const Point at(point.x, y);
        m_text->drawText(at, textBox(at));
    }
}
