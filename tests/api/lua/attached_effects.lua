-- Attached effects, their registry and the attachments of things and tiles
-- as scripts use them. ITEM and TILE are set by the test.
results = {}
events = {}

local effect = AttachedEffect.create(1, 2)
results.noThing = AttachedEffect.create(0, 2) == nil
effect:setSpeed(3.0)
results.clampedSpeed = effect:getSpeed()
effect:setSpeed(1.5)
results.speed = effect:getSpeed()
effect:setOpacity(0.5)
effect:setDuration(250)
results.duration = effect:getDuration()
effect:setHideOwner(true)
effect:setLoop(-1)
effect:setPermanent(true)
results.permanent = effect:isPermanent()
effect:setTransform(false)
effect:setOffset(1, 2)
effect:setDirOffset(1, 3, 4, true)
effect:setOnTopByDir(2, true)
effect:setOnTop(false)
effect:setShader('no such shader')
effect:setSize({width = 8, height = 8})
effect:setCanDrawOnUI(false)
results.onUI = effect:canDrawOnUI()
effect:setDisableWalkAnimation(false)
effect:attachEffect(AttachedEffect.create(1, 2))
effect:setDrawOrder(3)
effect:setLight({intensity = 3, color = 100})
effect:setBounce(0, 10, 100)
effect:setPulse(0, 0, 0)
effect:setFade(0, 0, 0)
effect:setFollowOwner(true)
results.follows = effect:isFollowingOwner()
effect:setDirection(9)
results.direction = effect:getDirection()
effect:move({x = 100, y = 100, z = 7}, {x = 101, y = 100, z = 7})
effect.note = 'kept'
local copy = effect:clone()
results.copyNote = copy.note
results.copyDuration = copy:getDuration()

local template = g_attachedEffects.registerByThing(5, 'aura', 1, 2)
template.onAttach = function(self, owner) table.insert(events, 'attach ' .. self:getId()) end
template.onDetach = function(self, owner) table.insert(events, 'detach ' .. self:getId()) end
results.taken = g_attachedEffects.registerByThing(5, 'again', 1, 2) == nil
results.noImage = g_attachedEffects.registerByImage(6, 'picture', '/none', true) == nil
local aura = g_attachedEffects.getById(5)
results.auraId = aura:getId()

ITEM:attachEffect(aura)
TILE:attachEffect(aura)
results.count = #ITEM:getAttachedEffects()
results.found = ITEM:getAttachedEffectById(5) == aura
results.detached = ITEM:detachEffect(aura)
results.detachedAgain = ITEM:detachEffect(aura)
results.detachedById = TILE:detachEffectById(5)
ITEM:attachEffect(aura)
ITEM:clearAttachedEffects()
results.cleared = #ITEM:getAttachedEffects()
-- Still attached when the dispatcher runs: the only one to hear "onAttach".
TILE:attachEffect(g_attachedEffects.getById(5))

ITEM:attachParticleEffect('no such effect')
results.particleDetached = ITEM:detachParticleEffectByName('no such effect')
ITEM:clearAttachedParticlesEffect()

local widget = UIWidget.create()
widget:setId('label')
widget.onAttached = function(self, owner) table.insert(events, 'attached ' .. self:getId()) end
widget.onDetached = function(self, owner) table.insert(events, 'detached ' .. self:getId()) end
ITEM:attachWidget(widget)
results.widgets = #ITEM:getAttachedWidgets()
results.widgetFound = ITEM:getAttachedWidgetById('label') == widget
results.widgetDetached = ITEM:detachWidget(widget)
local other = UIWidget.create()
other:setId('other')
TILE:attachWidget(other)
results.widgetDetachedById = TILE:detachWidgetById('other')

g_attachedEffects.remove(5)
results.removed = g_attachedEffects.getById(5) == nil
g_attachedEffects.registerByThing(7, 'kept', 1, 2)
g_attachedEffects.clear()
results.clearedRegistry = g_attachedEffects.getById(7) == nil
