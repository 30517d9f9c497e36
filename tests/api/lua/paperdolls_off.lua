-- Taking the paper dolls off again, and emptying the registry.
local creature = results.creature
results.offById = tostring(creature:detachPaperdollById(7)) .. ',' .. tostring(creature:detachPaperdollById(7))
creature:attachPaperdoll(results.worn:clone())
creature:attachPaperdoll(results.worn:clone())
creature:clearPaperdolls()
results.cleared = #creature:getPaperdolls()
g_paperdolls.remove(7)
results.removed = g_paperdolls.getById(7) == nil
g_paperdolls.register(8, 0)
g_paperdolls.clear()
results.emptied = g_paperdolls.getById(8) == nil
