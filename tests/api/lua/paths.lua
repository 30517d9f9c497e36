-- Routes through g_map: an open 5 x 3 field of ground around the centre,
-- searched at once, in slices and by the flood.
results = {}
local centre = {x = 1000, y = 1000, z = 7}
g_map.setCentralPosition(centre)
for y = 999, 1001 do
  for x = 998, 1002 do
    g_map.addThing(Item.create(GROUND_ID), {x = x, y = y, z = 7}, -1)
  end
end

local directions, status = g_map.findPath({x = 998, y = 1000, z = 7}, {x = 1002, y = 1000, z = 7}, 100, 0)
results.directions = directions
results.status = status
local none, noneStatus = g_map.findPath(centre, {x = 1000, y = 1005, z = 7}, 100, 0)
results.noneIsTable = type(none) == 'table' and #none == 0
results.noneStatus = noneStatus
local _, floorStatus = g_map.findPath(centre, {x = 1000, y = 1000, z = 6}, 100, 0)
results.floorStatus = floorStatus

results.deferred = nil
local event = g_map.findPathDeferred(centre, {x = 1000, y = 1001, z = 7}, 100, 0, function(steps, result)
  results.deferred = {steps = steps, result = result}
end)
results.event = event
results.executedAtOnce = event:isExecuted()

local flood = g_map.findEveryPath(centre, 1, {ignoreCost = '1'})
results.floodCount = 0
for _ in pairs(flood) do results.floodCount = results.floodCount + 1 end
results.start = flood['1000,1000,7']
results.east = flood['1001,1000,7']
