-- The system singletons, each name called from a script. WORK_DIR and
-- WRITE_DIR are the test's work and write directories (with a final "/").

-- g_platform
assert(#g_platform.getTempPath() > 0)
assert(#g_platform.getCPUName() > 0)
assert(g_platform.getMemoryUsage() > 0)
assert(g_platform.getFileModificationTime(WORK_DIR .. 'notes.txt') > 0)
assert(g_platform.getFileModificationTime(WORK_DIR .. 'missing.txt') == 0)
assert(g_platform.getDeviceShortName(1) == 'desktop')
assert(g_platform.getDeviceShortName(2) == 'mobile')
assert(not g_platform.isBrowser() and not g_platform.isConsole())
assert(not g_platform.isProcessRunning('no-such-window-class'))
assert(not g_platform.killProcess('no-such-window-class'))
assert(not g_platform.openDir(WORK_DIR .. 'missing-folder', true))

-- g_app, first block
g_app.setCompactName('apitest')
assert(g_app.getCompactName() == 'apitest')
g_app.setOrganizationName('api tests')
assert(not g_app.isStopping())
assert(#g_app.getBuildCompiler() > 0)
assert(#g_app.getBuildDate() > 0)
assert(type(g_app.getBuildRevision()) == 'string')
assert(type(g_app.getBuildCommit()) == 'string')
assert(g_app.getBuildArch() == 'x64' or #g_app.getBuildArch() > 0)
assert(g_app.getStartupOptions() == '')

-- g_crypt: the machine identity goes back only in its own envelope
local machine = g_crypt.getMachineUUID()
assert(#machine > 0)
assert(g_crypt.setMachineUUID(machine))
assert(not g_crypt.setMachineUUID('not an envelope'))
assert(g_crypt.getMachineUUID() == machine)

-- g_configs: the settings document
local settings = g_configs.getSettings()
assert(settings ~= nil)
assert(g_configs.loadSettings('/api_user.cvml') == settings)
settings:setValue('api', 'kept')
g_configs.saveSettings()
assert(g_resources.readFileContents('/api_user.cvml'):find('kept'))

-- g_logger
local level = g_logger.getLevel()
g_logger.setLevel(4)
assert(g_logger.getLevel() == 4)
g_logger.debug('api debug line hidden')
g_logger.error('api error line')
g_logger.setLevel(level)
g_logger.debug('api debug line shown')
replayed = {}
g_logger.setOnLog(function(_, message) replayed[#replayed + 1] = message end)
g_logger.fireOldMessages()
local sawError = false
for _, message in ipairs(replayed) do
  sawError = sawError or message:find('api error line') ~= nil
  assert(not message:find('api debug line hidden'))
end
assert(sawError)
g_logger.setOnLog(nil)

-- g_stats
g_stats.clear(0)
g_stats.clearSlow(0)
assert(type(g_stats.getWidgetsInfo(10, false)) == 'string')
