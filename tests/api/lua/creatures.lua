-- A creature as scripts see it: made, dressed and asked about its state.
-- CREATURE_TYPE is a creature type id entered by the test.
local creature = Creature.create()
results = {}
results.fresh = table.concat({
    creature:getId(), creature:getMasterId(), creature:getName(), creature:getHealthPercent(),
    creature:getManaPercent(), creature:getSpeed(), creature:getBaseSpeed(), creature:getSkull(),
    creature:getShield(), creature:getEmblem(), creature:getType(), creature:getIcon(),
    creature:getDirection()}, ',')
results.states = table.concat({
    tostring(creature:isWalking()), tostring(creature:isInvisible()), tostring(creature:isDead()),
    tostring(creature:isRemoved()), tostring(creature:canBeSeen()), tostring(creature:isFullHealth()),
    tostring(creature:isCovered()), tostring(creature:canShoot(0))}, ',')
creature.onOutfitChange = function(self, new, old) results.changed = new.type .. '<' .. old.type end
creature:setOutfit({type = CREATURE_TYPE, head = 94}, true)
results.outfit = creature:getOutfit()
creature:setManaPercent(40)
creature:setTyping(true)
creature:setVocation(3)
results.set = table.concat({creature:getManaPercent(), tostring(creature:getTyping()), creature:getVocation()}, ',')

-- Its walking, jumping, squares and shop as scripts drive them.
creature:setDirection(1)
creature:setStaticWalking(0)
creature:jump(0, 100)
creature:setDisableWalkAnimation(true)
creature:showStaticSquare('red')
creature:setShopName('Potions and runes for all')
results.walking = table.concat({
    creature:getDirection(), creature:getStepProgress(), tostring(creature:getWalkTicksElapsed() >= 0),
    tostring(creature:getStepTicksLeft() <= 0), tostring(creature:isDisabledWalkAnimation()),
    tostring(creature:isStaticSquareVisible()), tostring(creature:isTimedSquareVisible())}, ',')
results.staticColor = creature:getStaticSquareColor()
results.timedColor = creature:getTimedSquareColor()
creature:hideStaticSquare()
results.hidden = not creature:isStaticSquareVisible()


-- Its marks, icons, speech, shaders and widget as scripts set them.
creature:setSkullTexture('')
creature:setShieldTexture('', false)
creature:setEmblemTexture('')
creature:setTypeTexture('')
creature:setIconTexture('')
creature:setTypingIconTexture('')
creature:setIconsTexture('', {x = 16, y = 0, width = 16, height = 16}, 3)
creature:setMountShader('Mount - None')
creature:setDrawOutfitColor(false)
local freshShader = creature:getNameShader()
creature:setNameShader('Name - Gold')
Creature.setNameShader(nil, 'Name - Lost')
results.shaders = table.concat({'[' .. freshShader .. ']', creature:getNameShader(),
    '[' .. Creature.getNameShader(nil) .. ']'}, ',')
creature:setText('Hello', 'red')
local said = creature:getText()
creature:clearText()
creature:setTyping(false)
creature:sendTyping()
results.said = table.concat({said, '[' .. creature:getText() .. ']', #creature:getIcons(),
    creature:getStepDuration(true, 2)}, ',')
local widget = UIWidget.create()
local before = creature:getWidgetInformation()
creature:setWidgetInformation(widget)
results.widget = table.concat({tostring(before == nil), tostring(creature:getWidgetInformation() == widget),
    tostring(widget:isDraggable())}, ',')
creature:setWidgetInformation(nil)
results.widgetDestroyed = widget:isDestroyed()
results.creature = creature
