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
