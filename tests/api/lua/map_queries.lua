-- The map's questions and the minimap's file, as scripts ask them. WEST,
-- MIDDLE and EAST are creatures, WALL and GROUND items the test made;
-- "picture.png" lies in the work directory.
local centre = {x = 1000, y = 1000, z = 7}
local west = {x = 999, y = 1000, z = 7}
local east = {x = 1001, y = 1000, z = 7}
results = {}

g_map.setCentralPosition(centre)
g_map.addThing(GROUND, centre, -1)
g_map.addThing(WEST, west, -1)
g_map.addThing(MIDDLE, centre, -1)
g_map.addThing(EAST, east, -1)
g_map.addThing(WALL, east, -1)

local function idsOf(creatures)
    local ids = {}
    for _, creature in ipairs(creatures) do
        ids[#ids + 1] = creature:getId()
    end
    return table.concat(ids, ',')
end

results.spectators = idsOf(g_map.getSpectators(centre, false))
results.inRange = idsOf(g_map.getSpectatorsInRange(centre, false, 0, 0))
results.inRangeEx = idsOf(g_map.getSpectatorsInRangeEx(centre, true, 0, 1, 0, 0))
results.pattern = idsOf(g_map.getSpectatorsByPattern(centre, '-+\n+', 0))
results.patternWest = idsOf(g_map.getSpectatorsByPattern(centre, 'www', 3))
results.sight = table.concat({
    tostring(g_map.isSightClear(west, centre)), tostring(g_map.isSightClear(west, east)),
    tostring(g_map.isLookPossible(centre)), tostring(g_map.isLookPossible(east)),
    tostring(g_map.isLookPossible({x = 5, y = 5, z = 7}))}, ',')
results.colour = g_map.getMinimapColor(centre)
results.tiles = #g_map.getTiles(7) .. ',' .. #g_map.getTiles(-1) .. ',' .. #g_map.getTiles(3)

local found = g_map.findItemsById(WALL:getId(), 10)
local count = 0
for position, item in pairs(found) do
    count = count + 1
    results.foundAt = position
    results.foundItem = item == WALL
end
results.found = count

g_map.colorizeThing(WALL, 'red')
g_map.removeThingColor(WALL)

-- The minimap remembers the squares the map reported.
g_minimap.saveCvmm('minimap.cvmm')
g_minimap.clean()
results.cleaned = g_map.getMinimapColor({x = 998, y = 998, z = 7})
results.loaded = g_minimap.loadCvmm('minimap.cvmm')
results.missing = g_minimap.loadCvmm('missing.cvmm')
results.image = g_minimap.loadImage('picture.png', {x = 2000, y = 2000, z = 7}, 1.0)
results.imageColour = g_map.getMinimapColor({x = 2000, y = 2000, z = 7})
results.badFloor = g_minimap.loadImage('picture.png', {x = 2000, y = 2000, z = 16}, 1.0)
g_minimap.saveImage('unused.png', {x = 0, y = 0, width = 10, height = 10})
