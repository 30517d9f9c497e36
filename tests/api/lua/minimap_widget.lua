-- The minimap widget and the satellite map as scripts drive them: zoom and
-- its limits, the camera and its floors, the pictures, squares and points,
-- and marks anchored to map squares. The work directory holds the chunk
-- folder "satellite".
results = {}
local events = {}

local function text(p) return p and (p.x .. ':' .. p.y .. ':' .. p.z) or 'nil' end

results.indexed = g_satelliteMap.loadDirectory('satellite')
results.again = g_satelliteMap.loadFloors('satellite', 0, 15)
results.floors = table.concat({tostring(g_satelliteMap.hasChunksForFloor(7)),
  tostring(g_satelliteMap.hasChunksForView(5)), tostring(g_satelliteMap.hasChunksForView(8)),
  tostring(g_satelliteMap.hasMinimapChunksForFloor(8))}, ',')

local minimap = UIMinimap.create('ignored', 3)
minimap:setRect({x = 0, y = 0, width = 200, height = 150})
minimap.onZoomChange = function(self, new, old) table.insert(events, new .. '/' .. old) end
minimap.onCameraPositionChange = function(self, new, old) table.insert(events, text(new) .. '<' .. text(old)) end

results.zoomTo3 = tostring(minimap:setZoom(3))
results.scale = minimap:getScale()
results.zoomTo6 = tostring(minimap:setZoom(6))
minimap:setMixZoom(-8)
minimap:setMaxZoom(4)
results.limits = minimap:getMinZoom() .. ',' .. minimap:getMaxZoom()
results.steps = table.concat({tostring(minimap:zoomIn()), tostring(minimap:zoomIn()), tostring(minimap:zoomOut()),
  minimap:getZoom()}, ',')
minimap:setZoom(0)

minimap:setCameraPosition({x = 100, y = 100, z = 7})
results.floorUp = tostring(minimap:floorUp())
results.floorDown = tostring(minimap:floorDown())
results.camera = text(minimap:getCameraPosition())
results.events = table.concat(events, ',')

local point = minimap:getTilePoint({x = 100, y = 100, z = 7})
results.point = point.x .. ',' .. point.y
local rect = minimap:getTileRect({x = 100, y = 100, z = 7})
results.rect = table.concat({rect.x, rect.y, rect.width, rect.height}, ',')
results.position = text(minimap:getTilePosition({x = 99, y = 74}))

minimap:setSatelliteMode(true)
minimap:setUseStaticMinimap(true)
minimap:setFloorSeparatorOpacity(1.5)
results.pictures = table.concat({tostring(minimap:isSatelliteMode()), tostring(minimap:isUseStaticMinimap()),
  minimap:getFloorSeparatorOpacity()}, ',')

-- The first child brings the map anchor layout.
local mark = g_ui.createWidget('UIWidget', minimap)
mark:setSize({width = 10, height = 10})
local area = g_ui.createWidget('UIWidget', minimap)
local flag = g_ui.createWidget('UIWidget', minimap)
flag:setSize({width = 8, height = 8})
minimap:centerInPosition(mark, {x = 100, y = 100, z = 7})
minimap:fillPosition(area, {x = 101, y = 100, z = 7})
local ANCHOR_LEFT, ANCHOR_RIGHT = 3, 4
minimap:anchorPosition(flag, ANCHOR_LEFT, {x = 100, y = 100, z = 7}, ANCHOR_RIGHT)
local function rectText(r) return table.concat({r.x, r.y, r.width, r.height}, ',') end
results.layout = tostring(minimap:getLayout():isUIAnchorLayout())
results.mark = rectText(mark:getRect())
results.area = rectText(area:getRect())
results.flagLeft = flag:getRect().x
MINIMAP = minimap

g_satelliteMap.clear()
results.cleared = tostring(g_satelliteMap.hasChunksForFloor(7))
