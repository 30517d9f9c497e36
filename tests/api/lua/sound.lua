-- g_sounds and SoundSource from a script. The engine starts closed: its
-- calls are harmless; the null output device then opens by name.
assert(g_sounds.isAudioEnabled() == false)
g_sounds.disableAudio()
g_sounds.enableAudio()
g_sounds.setPosition({x = 3, y = -4})
assert(g_sounds.getAudioDevice() == '')

local devices = g_sounds.getAudioDevices()
local listed = false
for _, name in ipairs(devices) do
  listed = listed or name == 'No Output'
end
assert(listed, 'the null device is listed')

assert(g_sounds.setAudioDevice('No Output') == true)
assert(g_sounds.getAudioDevice() == 'No Output')
assert(g_sounds.isAudioEnabled() == true)
assert(type(g_sounds.isEaxEnabled()) == 'boolean')
g_sounds.setAudioEnabled(false)
assert(g_sounds.isAudioEnabled() == false)
g_sounds.setAudioEnabled(true)

local source = SoundSource.create('ignored', 42)
assert(source:isPlaying() == true, 'a source that never played is not stopped')
source:setName('/sounds/none.ogg')
source:setGain(0.5)
source:setPosition({x = 1, y = 2})
source:setVelocity({x = 0, y = 1})
source:setLooping(true)
source:setRelative(true)
source:setReferenceDistance(64)
source:setEffect(nil)
source:removeEffect()
source:setFading(2, 0)
source:play()
source:stop()
assert(source:isPlaying() == false, 'a source without data stops')
source.note = 'kept by the script'
HELD_SOURCE = source

-- Playback requests and a channel. The device is the null output here: what
-- plays goes nowhere, but every call answers as it would with sound.
assert(g_sounds.play('/no/such/sound', 0, 1, 1) ~= nil, 'a file not cached streams')
local ok = pcall(function() g_sounds.preload('/no/such/sound') end)
assert(not ok, 'preloading a missing file is an error')
local music = g_sounds.getChannel(1)
assert(music == g_sounds.getChannel(1))
assert(music:getId() == 1)
assert(music:isEnabled() == true)
music:setGain(0.5)
assert(music:getGain() == 0.5)
music:enqueue('/no/such/song', 0, 1, 1)
music:disable()
assert(music:isEnabled() == false)
assert(music:play('/no/such/song', 0, 1, 1) == nil, 'a disabled channel plays nothing')
music:enable()
music:setEnabled(true)
local streamed = music:play('/no/such/song', 0, 1, 1)
assert(streamed ~= nil)
streamed:setGain(0.25)
streamed:stop()
assert(streamed:isPlaying() == false)
music:stop(0)
g_sounds.stopAll()
