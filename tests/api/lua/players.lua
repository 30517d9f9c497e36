-- The player kinds and the local player as scripts see them. PLAYER, NPC,
-- MONSTER and ME are entered by the test; ME stands at ORIGIN, ITEM is an
-- item with id ITEM_ID.
results = {}
results.kinds = table.concat({
    tostring(PLAYER:isPlayer()), tostring(NPC:isNpc()), tostring(MONSTER:isMonster()),
    tostring(ME:isLocalPlayer()), NPC:getHealthPercent(), MONSTER:getDirection(), PLAYER:getVocation()}, ',')

events = {}
local function record(name)
    ME[name] = function(self, ...)
        local values = {}
        for i = 1, select('#', ...) do
            local v = select(i, ...)
            values[i] = type(v) == 'userdata' and 'object' or tostring(v)
        end
        table.insert(events, name .. '(' .. table.concat(values, ',') .. ')')
    end
end
for _, name in ipairs({'onStatesChange', 'onSkillChange', 'onHealthChange', 'onTotalCapacityChange',
        'onFreeCapacityChange', 'onExperienceChange', 'onLevelChange', 'onManaChange', 'onManaShieldChange',
        'onMagicLevelChange', 'onSoulChange', 'onStaminaChange', 'onInventoryChange'}) do
    record(name)
end
g_game.onResourcesBalanceChange = function(balance, old, kind)
    table.insert(events, 'onResourcesBalanceChange(' .. balance .. ',' .. old .. ',' .. kind .. ')')
end

ME:setStates(33)
ME:setSkill(2, 40, 15)
ME:setHealth(150, 200)
ME:setTotalCapacity(4000)
ME:setFreeCapacity(3500)
ME:setExperience(12345)
ME:setLevel(8, 40)
ME:setMana(30, 60)
ME:setManaShield(5, 10)
ME:setMagicLevel(3, 12)
ME:setSoul(100)
ME:setStamina(2520)
ME:setKnown(true)
ME:setInventoryItem(1, ITEM)
ME:setResourceBalance(0, 700)
ME:setResourceBalance(1, 50)
-- Again with the same values: nothing more is raised.
ME:setHealth(150, 200)
ME:setResourceBalance(1, 50)
results.events = table.concat(events, ';')
g_game.onResourcesBalanceChange = nil

results.getters = table.concat({
    ME:getStates(), ME:getSkillLevel(2), ME:getSkillBaseLevel(2), ME:getSkillLevelPercent(2), ME:getSkillLevel(40),
    ME:getHealth(), ME:getMaxHealth(), ME:getFreeCapacity(), ME:getExperience(), ME:getLevel(),
    ME:getLevelPercent(), ME:getMana(), ME:getMaxMana(), ME:getManaShield(), ME:getMaxManaShield(),
    ME:getMagicLevel(), ME:getMagicLevelPercent(), ME:getSoul(), ME:getStamina(), ME:getOfflineTrainingTime(),
    ME:getStoreExpBoostTime(), ME:getRegenerationTime(), ME:getBaseMagicLevel(), ME:getTotalCapacity(),
    ME:getBaseCapacity(), ME:getVocation(), ME:getBlessings(), tostring(ME:isPremium()), tostring(ME:isKnown()),
    tostring(ME:isSupplyStashAvailable()), ME:getResourceBalance(0), ME:getResourceBalance(9), ME:getTotalMoney(),
    ME:getHarmony(), tostring(ME:isSerene())}, ',')
results.items = table.concat({
    tostring(ME:getInventoryItem(1) == ITEM), tostring(ME:getInventoryItem(16) == nil),
    tostring(ME:hasEquippedItemId(ITEM_ID, 0)), tostring(ME:hasEquippedItemId(ITEM_ID, 1)),
    ME:getInventoryCount(ITEM_ID, 0), ME:getInventoryCount(0, 0)}, ',')
results.sight = table.concat({
    tostring(ME:hasSight({x = ORIGIN.x + 7, y = ORIGIN.y, z = ORIGIN.z})),
    tostring(ME:hasSight({x = ORIGIN.x + 8, y = ORIGIN.y, z = ORIGIN.z})),
    tostring(ME:hasSight({x = ORIGIN.x, y = ORIGIN.y, z = ORIGIN.z + 1}))}, ',')

-- Walking: a lock, a step ahead of the server, and a walk to where it stands.
ME:lockWalk(300)
local locked = ME:isWalkLocked()
local lockedWalk = ME:canWalk(false)
ME:unlockWalk()
results.lock = table.concat({tostring(locked), tostring(lockedWalk), tostring(ME:isWalkLocked())}, ',')
local free = ME:canWalk(false)
ME:preWalk(1)
results.preWalk = table.concat({
    tostring(free), tostring(ME:isPreWalking()), tostring(ME:isServerWalking()), ME:getPosition().x - ORIGIN.x,
    tostring(ME:canWalk(true))}, ',')
results.autoWalk = table.concat({
    tostring(ME:autoWalk({x = ORIGIN.x, y = ORIGIN.y, z = ORIGIN.z}, false)), tostring(ME:isAutoWalking())}, ',')
ME:stopAutoWalk()
results.stopped = not ME:isAutoWalking()
