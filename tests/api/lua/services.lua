-- The service singletons and their classes, each name called from a script.
-- WORK_DIR, WRITE_DIR, EXTRA_DIR and USER_DIR are real directories of the test; the
-- work directory holds notes.txt, sub/a.txt and the modules "plain" and
-- "extra".

-- g_modules
g_modules.discoverModules()
local extra = g_modules.discoverModule('/extra/extra.cvmod')
assert(extra and extra:getName() == 'extra')
g_modules.autoLoadModules(10000)
local plain = g_modules.getModule('plain')
assert(plain:isLoaded() and plain:canReload())
assert(plain:reload() and plain:isLoaded())
assert(not extra:isLoaded())
g_modules.ensureModuleLoaded('extra')
assert(extra:isLoaded())
g_modules.reloadModules()
assert(extra:isLoaded())
g_modules.enableAutoReload()
assert(g_modules.isAutoReloadEnabled())

-- g_dispatcher: the named forms
ran = {}
g_dispatcher.scheduleEventEx('api scheduled', function() ran[#ran + 1] = 'scheduled' end, 0)
g_dispatcher.deferEventEx('api deferred', function() ran[#ran + 1] = 'deferred' end)

-- g_resources: directories and listings
assert(g_resources.directoryExists('/sub'))
assert(not g_resources.directoryExists('/missing'))
assert(g_resources.getRealDir('/notes.txt') .. '/' == WORK_DIR or g_resources.getRealDir('/notes.txt') == WORK_DIR)
assert(g_resources.getRealPath('/notes.txt'):find('notes.txt', 1, true))
assert(g_resources.getWriteDir():gsub('/$', '') .. '/' == WRITE_DIR)
assert(type(g_resources.getUserDir()) == 'string')
local listed = g_resources.listDirectoryFiles('/sub', false, false, false)
assert(#listed == 1 and listed[1] == 'a.txt')
local real = g_resources.getDirectoryFiles(WORK_DIR .. 'sub', true, false)
assert(#real == 1 and real[1] == 'a.txt')
assert(g_resources.guessFilePath('/sub/a', 'txt') == '/sub/a.txt')
assert(g_resources.getFileTime('/notes.txt') > 0)
assert(g_resources.addSearchPath(EXTRA_DIR, false))
assert(g_resources.fileExists('/extra_only.txt'))
assert(g_resources.removeSearchPath(EXTRA_DIR))
assert(not g_resources.fileExists('/extra_only.txt'))
g_resources.searchAndAddPackages('/', '.nopackage')
-- The user directory is the test's own (USER_DIR).
assert(g_resources.setupUserWriteDir('apitest'))
assert(g_resources.getWriteDir():find(USER_DIR, 1, true) == 1)
assert(g_resources.setWriteDir(WRITE_DIR, false))

-- g_resources: files and checksums
assert(g_resources.makeDir('/made'))
assert(g_resources.directoryExists('/made'))
assert(g_resources.writeFileContents('/gone.txt', 'x'))
assert(g_resources.deleteFile('/gone.txt'))
assert(not g_resources.fileExists('/gone.txt'))
assert(g_resources.fileChecksum('/notes.txt') == g_crypt.crc32('work notes', false))
assert(g_resources.fileSha256InWorkDir('notes.txt') == g_crypt.sha256('work notes'))
assert(#g_resources.selfChecksum() > 0)

-- g_resources: downloads that never arrived
assert(not g_resources.writeDownloadedFile('/downloads/missing', '/x.bin', false))
assert(not g_resources.writeDownloadedFileToWorkDir('/downloads/missing', 'x.bin', false))
assert(not g_resources.extractDownloadedArchive('/downloads/missing', '/x', '', false))
assert(not g_resources.extractDownloadedArchiveToWorkDir('/downloads/missing', 'x', '', false))
assert(not g_resources.extractDownloadedZip('/downloads/missing', '/x', '', false))
assert(select('#', g_resources.updateFiles({'/missing.lua'})) == 0)
assert(select('#', g_resources.updateExecutable('/downloads/missing')) == 0)

-- Config: nodes
local config = g_configs.create('/nodes.cvml')
config:setNode('window', {title = 'main'})
assert(config:getNode('window').title == 'main')
assert(config:getNodeSize('window') == 1)
config:mergeNode('window', {mode = 'wide'})
assert(config:getNodeSize('window') == 2)
assert(config:getOrCreateNode('fresh', {kind = 'new'}).kind == 'new')
config:remove('window')
assert(not config:exists('window'))
assert(config:saveAsync({}, {}))
assert(config:waitForSave())
assert(g_resources.readFileContents('/nodes.cvml'):find('fresh'))
config:clear()
assert(not config:exists('fresh'))
g_configs.unload('/nodes.cvml')
