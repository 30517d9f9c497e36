// g_map: the map store, its tiles, creatures and central position, and the
// routes over it.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "api/held_callback.h"
#include "core/app/event.h"
#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/session/game_value_casts.h"
#include "game/world/animated_text.h"
#include "game/world/creature.h"
#include "game/world/item.h"
#include "game/world/static_text.h"

namespace api {

// Puts the one global map in reach of scripts as the table g_map. Entries go straight to a member
// of Map called on that object, except findPathDeferred, whose lambda unwraps the script's
// callback first. Calls from different scripts therefore act on the same map and see each other's
// changes. The strings are what scripts depend on: renaming a C++ member needs only a new pointer
// here, while changing a string breaks its callers.
void bindMap()
{
    const std::string table = "g_map";
    // This pointer stays in the lambda below for as long as scripts can call it, which works
    // because g_map outlives this function.
    Map* map = &g_map;
    registerSingleton(table);
    bindSingleton(table, "isLookPossible", &Map::isLookPossible, map);
    bindSingleton(table, "addThing", &Map::addThing, map);
    bindSingleton(table, "addStaticText", &Map::addStaticText, map);
    bindSingleton(table, "addAnimatedText", &Map::addAnimatedText, map);
    bindSingleton(table, "getThing", &Map::getThing, map);
    bindSingleton(table, "removeThingByPos", &Map::removeThingByPos, map);
    bindSingleton(table, "removeThing", &Map::removeThing, map);
    bindSingleton(table, "removeThingColor", &Map::removeThingColor, map);
    bindSingleton(table, "colorizeThing", &Map::colorizeThing, map);
    bindSingleton(table, "clean", &Map::clean, map);
    bindSingleton(table, "cleanTile", &Map::cleanTile, map);
    bindSingleton(table, "cleanTexts", &Map::cleanTexts, map);
    bindSingleton(table, "getTile", &Map::getTile, map);
    bindSingleton(table, "getTiles", &Map::getTiles, map);
    bindSingleton(table, "setCentralPosition", &Map::setCentralPosition, map);
    bindSingleton(table, "getCentralPosition", &Map::getCentralPosition, map);
    bindSingleton(table, "getCreatureById", &Map::getCreatureById, map);
    bindSingleton(table, "removeCreatureById", &Map::removeCreatureById, map);
    bindSingleton(table, "getSpectators", &Map::getSpectators, map);
    bindSingleton(table, "getSpectatorsInRange", &Map::getSpectatorsInRange, map);
    bindSingleton(table, "getSpectatorsInRangeEx", &Map::getSpectatorsInRangeEx, map);
    bindSingleton(table, "findPath", &Map::findPath, map);
    // bindStatic gets a plain callable with no object beside it, so the lambda carries the map
    // itself. It copies the pointer, because a reference to the local variable would dangle once
    // bindMap returns.
    bindStatic(table, "findPathDeferred",
               [map](const Position& start, const Position& goal, int maxComplexity, int flags,
                     HeldCallback<std::vector<Crv::Direction>, Crv::PathFindResult> callback) {
                   // The callback wrapper arrives by value, so its function can be moved out
                   // instead of copied; the wrapper must not be called after this.
                   return map->findPathDeferred(start, goal, maxComplexity, flags, std::move(callback.function));
               });
    bindSingleton(table, "createTile", &Map::createTile, map);
    bindSingleton(table, "setWidth", &Map::setWidth, map);
    bindSingleton(table, "setHeight", &Map::setHeight, map);
    bindSingleton(table, "getSize", &Map::getSize, map);
    bindSingleton(table, "beginGhostMode", &Map::beginGhostMode, map);
    bindSingleton(table, "endGhostMode", &Map::endGhostMode, map);
    bindSingleton(table, "findItemsById", &Map::findItemsById, map);
    bindSingleton(table, "setFloatingEffect", &Map::setFloatingEffect, map);
    bindSingleton(table, "isDrawingFloatingEffects", &Map::isDrawingFloatingEffects, map);
    bindSingleton(table, "getMinimapColor", &Map::getMinimapColor, map);
    bindSingleton(table, "isSightClear", &Map::isSightClear, map);
    bindSingleton(table, "findEveryPath", &Map::findEveryPath, map);
    bindSingleton(table, "getSpectatorsByPattern", &Map::getSpectatorsByPattern, map);
}

} // namespace api
