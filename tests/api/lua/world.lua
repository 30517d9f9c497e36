-- The map store, its tiles and the things on them, as scripts use them.
-- GROUND and COMMON are items placed by the test before this runs.
local centre = {x = 1000, y = 1000, z = 7}
local square = {x = 1001, y = 1000, z = 7}
results = {}

g_map.setCentralPosition(centre)
results.centre = g_map.getCentralPosition()
g_map.addThing(GROUND, square, -1)
g_map.addThing(COMMON, square, -1)
local tile = g_map.getTile(square)
results.count = tile:getThingCount()
results.thing = g_map.getThing(square, 1) == COMMON
results.ground = tile:getGround() == GROUND
results.stackPos = tile:getThingStackPos(COMMON)
results.things = #tile:getThings()
results.tilePosition = tile:getPosition()
results.hasCreatures = tile:hasCreatures()
results.elevated = tile:hasElevation(1)
tile:setText('here', 'red')
results.text = tile:getText()
tile:setTimer(5000, 'blue')
results.timer = tile:getTimer()
tile:setFill('#ff000080')

-- What actions act on, what the square allows, and its selection.
results.tops = table.concat({
    tostring(tile:getTopThing() == COMMON), tostring(tile:getTopLookThing() == COMMON),
    tostring(tile:getTopUseThing() == COMMON), tostring(tile:getTopMoveThing() == COMMON),
    tostring(tile:getTopMultiUseThing() == COMMON)}, ',')
results.items = #tile:getItems()
results.creatures = #tile:getCreatures()
results.noTopCreature = tile:getTopCreature(true) == nil
results.square = table.concat({
    tostring(tile:isWalkable(false)), tostring(tile:isPathable()), tostring(tile:isFullGround()),
    tostring(tile:isFullyOpaque()), tostring(tile:isLookPossible()), tostring(tile:isClickable()),
    tostring(tile:hasFloorChange()), tostring(tile:isCovered(6)), tostring(tile:isCompletelyCovered(6, true)),
    tostring(tile:canShoot(0))}, ',')
tile:select(2)
results.selected = tile:isSelected() and COMMON:isMarked()
tile:unselect()
results.unselected = not tile:isSelected() and not COMMON:isMarked()

-- The thing's own answers.
results.id = COMMON:getId()
results.position = COMMON:getPosition()
results.thingTile = COMMON:getTile() == tile
results.thingStackPos = COMMON:getStackPos()
results.priority = COMMON:getStackPriority()
results.groundPriority = GROUND:getStackPriority()
results.kinds = table.concat({
    tostring(COMMON:isItem()), tostring(COMMON:isCreature()), tostring(COMMON:isEffect()),
    tostring(COMMON:isMissile()), tostring(COMMON:isMonster()), tostring(COMMON:isNpc()),
    tostring(COMMON:isPlayer()), tostring(COMMON:isLocalPlayer())}, ',')
results.flags = table.concat({
    tostring(GROUND:isGround()), tostring(GROUND:isGroundBorder()), tostring(GROUND:isOnBottom()),
    tostring(GROUND:isOnTop()), tostring(GROUND:isContainer()), tostring(GROUND:isForceUse()),
    tostring(GROUND:isMultiUse()), tostring(GROUND:isRotateable()), tostring(GROUND:isNotMoveable()),
    tostring(GROUND:isPickupable()), tostring(GROUND:isIgnoreLook()), tostring(GROUND:isStackable()),
    tostring(GROUND:isHookSouth()), tostring(GROUND:isTranslucent()), tostring(GROUND:isFullGround()),
    tostring(GROUND:isMarketable()), tostring(GROUND:isUsable()), tostring(GROUND:isWrapable()),
    tostring(GROUND:isUnwrapable()), tostring(GROUND:isTopEffect()), tostring(GROUND:isLyingCorpse()),
    tostring(GROUND:isAmmo()), tostring(GROUND:hasExpireStop()), tostring(GROUND:hasWearout())}, ',')
results.market = COMMON:getMarketData().name
results.sales = #COMMON:getNpcSaleData()
results.values = table.concat({
    COMMON:getMeanPrice(), COMMON:getDefaultAction(), COMMON:getClassification(),
    COMMON:getEncyclopediaType(), COMMON:getProficiencyId(), COMMON:getExactSize()}, ',')
COMMON:setMarked('red')
results.marked = COMMON:isMarked()
COMMON:setHighlight('#00ff00')
results.highlighted = COMMON:isHighlighted()
COMMON:setShader('no such shader')
COMMON:setAnimate(false)
results.animates = COMMON:canAnimate()
COMMON:setScaleFactor(2.0, 0)
results.scale = COMMON:getScaleFactor()
COMMON:setId(2)

-- Positions between squares.
results.angle = getAngleFromPos(centre, {x = 1000, y = 999, z = 7})
results.direction = getDirectionFromPos(centre, {x = 1001, y = 999, z = 7})

-- Taking things off again.
results.removedByPos = g_map.removeThingByPos(square, 0)
results.removed = g_map.removeThing(COMMON)
results.again = tile:removeThing(COMMON)
tile:addThing(COMMON, -1)
results.first = tile:getThing(0) == COMMON
tile:clean()
results.empty = tile:isEmpty()
COMMON:setPosition({x = 1, y = 2, z = 3})
results.moved = COMMON:getPosition()
g_map.cleanTile(square)
results.afterClean = g_map.getTile(square) == nil

-- Tiles, creatures and the map's own switches.
local made = g_map.createTile({x = 1002, y = 1001, z = 7})
results.made = made:getPosition()
results.outside = g_map.getTile({x = -1, y = 0, z = 7}) == nil
results.creature = g_map.getCreatureById(12) == nil
g_map.removeCreatureById(12)
g_map.setWidth(300)
g_map.setHeight(200)
results.size = g_map.getSize()
g_map.setFloatingEffect(false)
results.floating = g_map.isDrawingFloatingEffects()
g_map.setFloatingEffect(true)
g_map.beginGhostMode(0.5)
g_map.endGhostMode()
g_map.clean()
results.cleaned = g_map.getTile({x = 1002, y = 1001, z = 7}) == nil
