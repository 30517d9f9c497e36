-- Paper dolls as scripts define them, tune them and dress a creature with
-- them. PAPERDOLL_TYPE is a creature type id entered by the test.
results = {}
local template = g_paperdolls.register(7, PAPERDOLL_TYPE)
results.template = template
results.taken = g_paperdolls.register(7, 1) == nil
results.noCreate = Paperdoll.create == nil and g_paperdolls.set == nil

template:setPriority(2)
template:setSpeed(1.5)
template:setOpacity(0.5)
template:setOnTop(false)
template:setOffset(-3, 4)
template:setDirOffset(1, 5, -6, true)
template:setOnTopByDir(2, true)
template:setShader('no such shader')
template:setSizeFactor(2)
template:setCanDrawOnUI(false)
template:setOnlyAddon(true)
template:setAddons(1)
template:setAddon(4)
template:removeAddon(1)
results.addons = template:hasAddon(4) .. ',' .. template:hasAddon(5) .. ',' .. tostring(template:canDrawOnUI())
template:setColor(3)
results.oneColor = table.concat({template:getHeadColor(), template:getBodyColor(), template:getLegsColor(),
                                 template:getFeetColor()}, ',')
template:setHeadColor(10)
template:setBodyColor(11)
template:setLegsColor(12)
template:setFeetColor(13)
results.colors = table.concat({template:getHeadColor(), template:getBodyColor(), template:getLegsColor(),
                               template:getFeetColor()}, ',')
template:setMountOffset(1, 1)
template:setMountOnTopByDir(3, false)
template:setMountDirOffset(0, 2, -2, false)
template:setUseMountPattern(true)
template:setShowOnMount(false)

-- Handlers set on the registered paper doll reach every copy.
template.onAttach = function(self, creature) results.attached = self:getId() .. ' on ' .. creature:getId() end
template.onDetach = function(self, creature)
    results.detached = (results.detached or '') .. self:getId() .. ' off ' .. creature:getId() .. ';'
end

local found = g_paperdolls.getById(7)
results.same = found == template
local worn = found:clone()
worn:setColorByOutfit({type = PAPERDOLL_TYPE, head = 1, body = 2, legs = 3, feet = 4})
results.worn = worn
results.copy = table.concat({worn:getId(), worn:getSpeed(), worn:getHeadColor(), worn:getFeetColor(),
                             template:getHeadColor()}, ',')
worn:reset()

local creature = Creature.create()
creature:setId(55)
creature:attachPaperdoll(worn)
results.wearing = #creature:getPaperdolls() .. ',' .. creature:getPaperdollById(7):getId() .. ',' ..
                      tostring(creature:getPaperdollById(8) == nil)
results.creature = creature
