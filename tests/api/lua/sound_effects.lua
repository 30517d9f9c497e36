-- Reverb effects and the source kinds that scripts receive but cannot make.
-- The engine runs on the null output device, which offers EFX.
assert(g_sounds.isAudioEnabled() == true)
local effect = g_sounds.createSoundEffect()
assert(effect:getClassName() == 'SoundEffect')
effect:setPreset('cave')
effect:setPreset('Cave')

SOURCE = SoundSource.create()
SOURCE:setEffect(effect)
EFFECT = effect

-- Both kinds answer the names of SoundSource with their own versions.
assert(COMBINED:getClassName() == 'CombinedSoundSource')
COMBINED:setGain(0.5)
assert(COMBINED:isPlaying() == true, 'members that never played count as playing')
COMBINED:play()
COMBINED:stop()
assert(COMBINED:isPlaying() == false)
COMBINED:setEffect(effect)

assert(STREAM:getClassName() == 'StreamSoundSource')
STREAM:setGain(0.25)
STREAM:play()
assert(STREAM:isPlaying() == true, 'a stream waiting for its file counts as playing')
STREAM:stop()
assert(STREAM:isPlaying() == false)
