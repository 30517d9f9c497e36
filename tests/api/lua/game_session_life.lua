-- The session's life through g_game: the refusals, a login to SERVER_PORT
-- (a listening socket that never answers), the state queries while logging,
-- the upkeep calls, the endings and the protocol table. Results go to the
-- table `results`.
results = {}
local function refusal(f)
    local ok, message = pcall(f)
    return ok and 'accepted' or message
end

results.noVersion = refusal(function() g_game.playRecord('none.rec') end)
g_gameConfig.setLastSupportedVersion(1412)
g_game.setClientVersion(1098)
g_game.setProtocolVersion(1098)
results.badPort = refusal(function()
    g_game.loginWorld('1', 'secret', 'Arden', '127.0.0.1', 70000, 'Knight', '', '', '')
end)

g_game.loginWorld('1', 'secret', 'Arden', '127.0.0.1', SERVER_PORT, 'Knight', '', '', '')
results.twice = refusal(function()
    g_game.loginWorld('1', 'secret', 'Arden', '127.0.0.1', SERVER_PORT, 'Knight', '', '', '')
end)
local protocol = g_game.getProtocolGame()
results.logging = table.concat({tostring(g_game.isLogging()), tostring(g_game.isOnline()), tostring(g_game.isDead()),
    tostring(protocol ~= nil), g_game.getLocalPlayer():getName(), g_game.getCharacterName(), g_game.getWorldName()}, ',')
results.state = table.concat({g_game.getPing(), g_game.getServerBeat(), g_game.getRecivedPacketsCount(),
    g_game.getRecivedPacketsSize(), tostring(g_game.canReportBugs()), tostring(g_game.canSondralOptions()),
    tostring(g_game.isAttacking()), tostring(g_game.isFollowing()), tostring(g_game.getAttackingCreature()),
    tostring(g_game.getFollowingCreature()), tostring(g_game.isConnectionOk())}, ',')

g_game.setPingDelay(500)
g_game.ping()
g_game.debugReport('a', 'b', 'c', 'd')
g_game.setReplaySpeed(2)
g_game.setReplayStreaming(true)
results.replay = g_game.getReplayTime() .. ',' .. tostring(g_game.appendReplay('none.rec'))
g_game.safeLogout()
g_game.forceLogout()
results.afterLogouts = tostring(g_game.isLogging())
g_game.cancelLogin()
results.cancelled = tostring(g_game.isLogging()) .. ',' .. tostring(g_game.getProtocolGame())

g_game.playRecord('none.rec')
results.replaying = tostring(g_game.isLogging()) .. ',' .. g_game.getCharacterName() .. ',' .. g_game.getWorldName()
g_game.cancelLogin()

local made = ProtocolGame.create()
made:sendExtendedOpcode(5, 'x')
results.made = tostring(made:isConnected())
