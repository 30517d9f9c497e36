// g_satelliteMap: the index of the pre-rendered chunk folders and what it
// holds for a floor.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/map/satellite_map.h"

namespace api {

void bindSatelliteMap()
{
    const std::string table = "g_satelliteMap";
    SatelliteMap* satelliteMap = &g_satelliteMap;
    registerSingleton(table);
    bindSingleton(table, "loadDirectory", &SatelliteMap::loadDirectory, satelliteMap);
    bindSingleton(table, "loadFloors", &SatelliteMap::loadFloors, satelliteMap);
    bindSingleton(table, "clear", &SatelliteMap::clear, satelliteMap);
    bindSingleton(table, "hasChunksForFloor", &SatelliteMap::hasChunksForFloor, satelliteMap);
    bindSingleton(table, "hasChunksForView", &SatelliteMap::hasChunksForView, satelliteMap);
    bindSingleton(table, "hasMinimapChunksForFloor", &SatelliteMap::hasMinimapChunksForFloor, satelliteMap);
}

} // namespace api
