-- The map widget as scripts drive it: zoom, camera, switches, shaders and
-- the squares under points. MAP_CENTRE is the map's central position.
results = {}
results.edgeWithoutWidget = tostring(isDrawingViewportEdge())
setDrawViewportEdge(true)
results.edgeStillWithoutWidget = tostring(isDrawingViewportEdge())

local map = UIMap.create()
map:setLimitVisibleDimension(false)
map:setRect({x = 0, y = 0, width = 482, height = 354})
map.onZoomChange = function(self, new, old) results.zoomChange = new .. '/' .. old end
map:setMaxZoomIn(5)
map:setMaxZoomOut(21)
map:setZoom(1)
results.zoomClamped = map:getZoom()
map:zoomOut()
local outAgain = map:zoomIn()
results.zoom = table.concat({map:getZoom(), map:getMaxZoomIn(), map:getMaxZoomOut(), tostring(outAgain)}, ',')
map:setZoom(11)
map:setVisibleDimension({width = 15, height = 11})
local dimension = map:getVisibleDimension()
results.dimension = dimension.width .. 'x' .. dimension.height

map:setCameraPosition(MAP_CENTRE)
map:movePixels(0, 0)
map:lockVisibleFloor(7)
map:unlockVisibleFloor()
map:setFloorViewMode(1)
results.floorViewMode = map:getFloorViewMode()
map:setFloorFading(250)
map:followCreature(nil)
results.following = tostring(map:getFollowingCreature())
local camera = map:getCameraPosition()
results.camera = camera.x .. ':' .. camera.y .. ':' .. camera.z

map:setDrawNames(false)
map:setDrawHealthBars(false)
map:setDrawManaBar(false)
map:setDrawLights(true)
map:setDrawHarmony(false)
map:setKeepAspectRatio(true)
map:setLimitVisibleRange(true)
map:setMinimumAmbientLight(0.25)
map:setShadowFloorIntensity(0.5)
results.switches = table.concat({tostring(map:isDrawingNames()), tostring(map:isDrawingHealthBars()),
    tostring(map:isDrawingManaBar()), tostring(map:isDrawingLights()), tostring(map:isLimitedVisibleDimension()),
    tostring(map:isLimitVisibleRangeEnabled()), tostring(map:isKeepAspectRatioEnabled()),
    map:getMinimumAmbientLight()}, ',')
map:setDrawViewportEdge(false)

map:setShader('no such shader', 0, 0)
results.shader = tostring(map:getShader()) .. ',' .. tostring(map:getNextShader()) .. ',' ..
    tostring(map:isSwitchingShader())
map:setCrosshairTexture('')
map:setDrawHighlightTarget(true)
map:setCursorAnimations(false)
map:setAntiAliasingMode(0)
map:clearTiles()
map:drawSelf(4)

MAP = map

-- Once the widget's geometry has been applied: the squares under points.
function pick()
    results.inRange = tostring(map:isInRange(MAP_CENTRE))
    local point = map:getTilePoint(MAP_CENTRE)
    results.tilePoint = point.x .. ',' .. point.y
    local rect = map:getTileRect(MAP_CENTRE)
    results.tileRect = rect.width .. 'x' .. rect.height
    local picked = map:getPosition({x = 240, y = 176})
    results.picked = picked.x .. ':' .. picked.y .. ':' .. picked.z
    results.tile = tostring(map:getTile({x = 240, y = 176}) ~= nil)
    results.spectators = #map:getSpectators(false) .. ',' .. #map:getSightSpectators(true)

    MAP = nil
    local creature = Creature.create()
    creature:setBounce(0, 10, 1000)
    map:destroy()
end
