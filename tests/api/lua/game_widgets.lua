-- The item, effect, missile, sprite and creature widgets as scripts drive
-- them. ITEM_ID is a stackable item type, EFFECT_ID an effect type,
-- MISSILE_ID a missile type and LOOK_ID a creature type.
results = {}

local item = UIItem.create(1, 2, 3)
results.itemCreated = tostring(item:getParent()) .. ',' .. item:getItemId()
local changes = 0
item.onItemChange = function(self) changes = changes + 1 end
item:setItemId(ITEM_ID)
item:setItemCount(40)
item:setItemSubType(41)
item:setItemVisible(false)
item:setVirtual(true)
item:setShowCount(false)
item:setShowDuration(true)
item:setShowCharges(true)
item:setDisplayCount(9)
item:setFlipDirection(1)
results.item = table.concat({item:getItemId(), item:getItemCount(), item:getItemSubType(),
    item:getItemCountOrSubType(), tostring(item:isVirtual()), tostring(item:isItemVisible()),
    item:getFlipDirection()}, ',')
local shown = item:getItem()
results.itemObject = tostring(shown:getId() == ITEM_ID)
item:clearItem()
results.itemCleared = tostring(item:getItem()) .. ',' .. item:getItemId()
item:setItem(shown)
results.itemGiven = tostring(item:getItem() == shown) .. ',' .. item:getItemId()
results.itemChanges = changes

local effect = UIEffect.create()
effect:setEffectId(EFFECT_ID)
effect:setEffectVisible(false)
effect:setVirtual(true)
local madeEffect = effect:getEffect()
results.effect = table.concat({effect:getEffectId(), tostring(effect:isEffectVisible()),
    tostring(effect:isVirtual())}, ',')
effect:clearEffect()
results.effectCleared = tostring(effect:getEffect()) .. ',' .. effect:getEffectId()
effect:setEffect(madeEffect)
results.effectGiven = effect:getEffectId()

local missile = UIMissile.create()
results.missileNone = missile:getDirection()
missile:setMissileId(MISSILE_ID)
results.missileSouth = missile:getDirection()
missile:setDirection(1)
missile:setMissileVisible(false)
missile:setVirtual(true)
local madeMissile = missile:getMissile()
results.missile = table.concat({missile:getMissileId(), missile:getDirection(),
    tostring(missile:isMissileVisible()), tostring(missile:isVirtual())}, ',')
missile:clearMissile()
results.missileCleared = tostring(missile:getMissile()) .. ',' .. missile:getMissileId()
missile:setMissile(madeMissile)
results.missileGiven = missile:getMissileId()

local sprite = UISprite.create()
sprite:setSpriteId(5)
results.spriteUnloaded = sprite:getSpriteId() .. ',' .. tostring(sprite:hasSprite())
function loadedSprites()
    sprite:setSpriteId(SPRITE_ID)
    sprite:setSpriteColor('#ff000080')
    results.spriteLoaded = sprite:getSpriteId() .. ',' .. tostring(sprite:hasSprite())
    sprite:clearSprite()
    results.spriteCleared = sprite:getSpriteId() .. ',' .. tostring(sprite:hasSprite())
    SPRITE = sprite
end

local creature = UICreature.create()
results.creatureNone = creature:getDirection() .. ',' .. tostring(creature:getCreature())
creature:setDirection(1)
creature:setOutfit({type = LOOK_ID, head = 3})
creature:setCreatureSize(40)
creature:setCenter(false)
local preview = creature:getCreature()
results.creature = table.concat({creature:getDirection(), creature:getCreatureSize(), creature:getWidth(),
    tostring(creature:isCentered()), preview:getOutfit().type, preview:getOutfit().head}, ',')
creature:setCreature(nil)
results.creatureCleared = creature:getDirection() .. ',' .. tostring(creature:getCreature())
creature:setCreature(preview)
results.creatureGiven = tostring(creature:getCreature() == preview)
