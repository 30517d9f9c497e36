#pragma once

#include <memory>

#include "game/map/position.h"

class Tile;
using TilePtr = std::shared_ptr<Tile>;

// The explored map's colours and walk speeds, kept beyond the aware area.
// Its blocks and save file join it with the minimap operations; the map
// already tells it of every tile change.
class Minimap
{
public:
    void updateTile(const Position& /*position*/, const TilePtr& /*tile*/) {}
};

extern Minimap g_minimap;
