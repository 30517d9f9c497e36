#pragma once

#include <memory>

#include "core/base/point.h"
#include "game/map/position.h"

class Creature;
class Thing;
class Tile;
struct InputEvent;
struct Light;
using CreaturePtr = std::shared_ptr<Creature>;
using ThingPtr = std::shared_ptr<Thing>;
using TilePtr = std::shared_ptr<Tile>;

namespace Crv {
// The kind of tile change the map tells its views and the minimap.
enum Operation : uint8_t {
    OperationAdd = 0,
    OperationRemove = 1,
    OperationClean = 2,
};
} // namespace Crv

// A view that draws the map. The map tells it what changed; the camera,
// visible tiles and drawing passes join it with the view operations, which
// fill these in. Camera moves and tile changes reach it through virtual
// operations, so that other views may listen too.
class MapView
{
public:
    virtual ~MapView() = default;

    void onMapCenterChange(const Position& /*newPos*/, const Position& /*oldPos*/) {}
    virtual void onTileUpdate(const Position& /*position*/, const ThingPtr& /*thing*/, Crv::Operation /*operation*/) {}
    void onKeyRelease(const InputEvent& /*event*/) {}
    virtual void onCameraMove(const Point& /*offset*/) {}
    void onGlobalLightChange(const Light& /*light*/) {}
    // Forgets the camera position the view last derived its state from.
    void resetLastCamera() {}
    void followCreature(const CreaturePtr& /*creature*/) {}
    void addForegroundTile(const TilePtr& /*tile*/) {}
    void removeForegroundTile(const TilePtr& /*tile*/) {}
};

using MapViewPtr = std::shared_ptr<MapView>;
