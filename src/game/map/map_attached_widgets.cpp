#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "core/app/application.h"
#include "core/stdext/number_cast.h"
#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/session/game_features.h"
#include "game/world/creature.h"
#include "graphics/draw_pool_manager.h"
#include "ui/ui_widget.h"

namespace {

// The square an attached widget follows: a tile's own, a thing's (the local
// player's as far as its pre-walk got); none for anything else.
std::optional<Position> followedPosition(AttachableObject& object)
{
    Position position;
    if (object.isTile())
        position = static_cast<Tile&>(object).getPosition();
    else if (object.isThing())
        position = static_cast<Thing&>(object).getPosition();
    if (!position.isValid())
        return std::nullopt;
    return position;
}

// How far a creature is drawn from its square's corner: its walk and jump,
// its elevation and, unless the game draws creatures undisplaced, its
// displacement, at the view's scale.
Point creatureShift(Creature& creature, float scale)
{
    const bool undisplaced = gameFeatures().getFeature(Crv::kFeatureSignedDisplacement);
    const Point displacement = undisplaced ? Point() : Point(creature.getDisplacementX(), creature.getDisplacementY());
    const Point& walk = creature.getWalkOffset();
    const PointF& jump = creature.getJumpOffset();
    const int elevation = creature.getDrawElevation();
    const auto along = [scale](int base, float jumped) {
        return int(float(base) * scale) - int(std::round(jumped * scale));
    };
    return {along(walk.x - elevation - displacement.x + 16, jump.x),
            along(walk.y - elevation - displacement.y - 2, jump.y)};
}

// The interface is laid out in pixels divided by the HUD scale. Scripts may
// set any scale: one that is not a positive number would turn the corner into
// infinity or NaN, and a tiny one takes it past the int range, so the corner
// then stays in window pixels.
bool dividesByHudScale(float hudScale)
{
    return hudScale != 1.0f && std::isfinite(hudScale) && hudScale > 0.0f;
}

std::optional<int> unscaled(int coordinate, float hudScale)
{
    const float c = float(coordinate);
    return stdext::checked_cast<int>(c - c * (1.0f - 1.0f / hudScale));
}

std::optional<Point> attachedWidgetCorner(const MapView& view, AttachableObject& object, const UIWidget& widget)
{
    const std::optional<Position> position = followedPosition(object);
    if (!position)
        return std::nullopt;
    const MapPosInfo& info = view.getPosInfo();
    // The square's corner in the drawn area, then where a creature stands in it.
    Point at = view.transformPositionTo2D(*position) - info.drawOffset;
    if (object.isThing() && static_cast<Thing&>(object).isCreature())
        at += creatureShift(static_cast<Creature&>(object), info.scaleFactor);
    Point corner =
        info.rect.topLeft() +
        Point(int(float(at.x) * info.horizontalStretchFactor), int(float(at.y) * info.verticalStretchFactor)) +
        Point(widget.getMarginLeft() - widget.getMarginRight(), widget.getMarginTop() - widget.getMarginBottom());
    const float hudScale = g_app.getHUDScale();
    if (!dividesByHudScale(hudScale))
        return corner;
    const std::optional<int> x = unscaled(corner.x, hudScale);
    const std::optional<int> y = unscaled(corner.y, hudScale);
    return x && y ? Point(*x, *y) : corner;
}

// A view that has no rectangle yet, or shows no pixel of the map (a source
// of no width gives an infinite stretch), has nowhere to put a widget.
bool hasGeometry(const MapPosInfo& info)
{
    return !info.rect.isEmpty() && !info.srcRect.isEmpty() && std::isfinite(info.horizontalStretchFactor) &&
           std::isfinite(info.verticalStretchFactor);
}

} // namespace

void Map::updateAttachedWidgets(const MapViewPtr& view)
{
    if (!view || !hasGeometry(view->getPosInfo()))
        return;
    // Moves are collected first: a move may run layout code that changes the
    // table being walked. Nothing is allocated while nothing moves.
    std::vector<std::pair<UIWidgetPtr, Rect>> moves;
    for (const auto& [widget, object] : m_attachedObjectWidgetMap) {
        if (widget->isDestroyed() || widget->isHidden() || !object)
            continue;
        const std::optional<Point> corner = attachedWidgetCorner(*view, *object, *widget);
        if (!corner)
            continue;
        const Rect rect(*corner, widget->getSize());
        if (rect != widget->getRect())
            moves.emplace_back(widget, rect);
    }
    bool moved = false;
    for (const auto& [widget, rect] : moves) {
        if (widget->isDestroyed())
            continue;
        widget->disableUpdateTemporarily();
        moved = widget->setRect(rect) || moved;
    }
    if (moved)
        g_drawPool.repaint(DrawPoolType::Foreground);
}
