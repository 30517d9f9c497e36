-- Items, effects, missiles and the map's texts as scripts use them.
results = {}

local item = Item.create(2)
item:setCount(30)
item:setTooltip("sharp")
item:setTier(2)
results.count = item:getCount()
results.subType = item:getSubType()
results.raw = item:getCountOrSubType()
results.id = item:getId()
results.tooltip = item:getTooltip()
results.duration = item:getDurationTime()
results.tier = item:getTier()
results.charges = item:getCharges()
item.note = "kept"
local copy = item:clone()
copy:setCount(1)
results.copyCount = copy:getCount()
results.sharedNote = copy.note
copy.extra = "back"
results.sharedExtra = item.extra
COPY = copy
results.kinds = table.concat({tostring(item:isStackable()), tostring(item:isMarketable()),
  tostring(item:isFluidContainer()), tostring(item:hasWearOut()), tostring(item:hasClockExpire()),
  tostring(item:hasExpire()), tostring(item:hasExpireStop()), tostring(item:isDualWield()),
  tostring(item:isItem())}, ",")
results.values = table.concat({item:getMeanPrice(), item:getClothSlot(), item:getEncyclopediaType(),
  item:getProficiencyId(), item:getWeaponType(), item:getMinimumLevel(), item:getImbueSlots(),
  #item:getRestrictVocation(), #item:getNpcSaleData()}, ",")
results.market = type(item:getMarketData())
results.unknown = Item.create(999):getId()

local effect = Effect.create()
effect:setId(1)
effect:setPermanent(true)
results.permanent = effect:isPermanent()
results.effectId = effect:getId()
results.effectKind = effect:isEffect()

local missile = Missile.create()
missile:setId(1)
missile:setPath({x = 1000, y = 1000, z = 7}, {x = 1003, y = 1000, z = 7})
results.missileId = missile:getId()
results.missileFrom = missile:getPosition()

local speech = StaticText.create()
results.accepted = speech:addMessage("Ann", 1, "hi")
results.refused = speech:addMessage("Bob", 1, "hi")
results.speechColor = speech:getColor()
speech:setColor("blue")
results.recoloured = speech:getColor()
local label = StaticText.create()
label:setText("label")
label:setFont("missing")
g_map.addStaticText(speech, {x = 1000, y = 1000, z = 7})
g_map.addAnimatedText(FLOATING, {x = 1000, y = 1000, z = 7})
results.floatingText = FLOATING:getText()
results.floatingOffset = FLOATING:getOffset()
results.floatingColor = FLOATING:getColor()

function cleanTexts()
  g_map.cleanTexts()
end
