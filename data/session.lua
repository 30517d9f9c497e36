-- The game session as the bundled screens use it: the bundled things of a
-- client version, the game screen (the map widget following the player) and
-- the way back to the welcome screen when the session ends, however it ends.
-- init.lua runs this file before watch.lua; both share the table Session.
Session = {}

-- The features that the bundled things' file layouts need from a version:
-- 32-bit sprite ids from 960, animation records from 1050, typed frame
-- groups from 1057 (the same steps as the thing-type dump).
local kAssetFeatures = {
  {version = 960, feature = 18},
  {version = 1050, feature = 59},
  {version = 1057, feature = 71},
}
-- The table of the game features a server speaks, by client version: a file
-- of the work directory that a server operator reads and changes, read again
-- at every sign-in.
local kFeatureTableFile = "/game_features.lua"

-- The newest client version these screens offer to a sign-in (the game
-- configuration accepts none above its limit until a script raises it): the
-- one the bundled things and record were made for.
local kLastSupportedVersion = 1521

-- From this client version the world's name is the first line sent on
-- connect.
local kWorldNameVersion = 1200
-- How long a server has to end the session after the client's logout before
-- the client ends it itself (ms).
local kSafeLogoutTimeout = 3000

local welcome = nil
local screen = nil
local gameStarted = false
local stopping = false
local watchdog = nil
-- Whether the session on the screen replays a record (its logout ends it).
local replaying = false
-- While a logout waits for the server: the text the end will show, and the
-- event that ends the session should the server not.
local leaving = nil
local leaveTimeout = nil

local function enableFeaturesUpTo(version, steps)
  for _, step in ipairs(steps) do
    if version >= step.version then
      g_game.enableFeature(step.feature)
    end
  end
end

-- Says what the last session came to on the welcome screen and in the log.
function Session.setStatus(text, isError)
  if isError then
    g_logger.warning("session: " .. text)
  else
    g_logger.info("session: " .. text)
  end
  if welcome then
    welcome:getChildById("statusLabel"):setText(text)
  end
end

-- The bundled things' asset folder of protobuf appearances and sprite
-- sheets, for the versions that read them.
local kAppearancesFolder = "/things/fixtures/"

-- Where the things of the version belong and what the loader looks for
-- there, for the texts that send a player to them.
local function thingsPlace(version)
  if g_game.isUsingProtobuf() then
    return kAppearancesFolder:sub(2), "catalog-content.json with the files it names"
  end
  return "things/" .. version .. "/", "Aldmoor.dat and Aldmoor.spr"
end

-- The bundled things for the session's version: the appearances folder for
-- the versions that use protobuf assets, else the legacy data and sprite
-- files "/things/<version>/Aldmoor.dat" and ".spr".
local function loadThings(version, appearancesFolder)
  if g_game.isUsingProtobuf() then
    local folder = appearancesFolder or kAppearancesFolder
    if folder:sub(-1) ~= "/" then
      folder = folder .. "/"
    end
    if not g_things.loadAppearances(folder) then
      return nil, "the things of " .. folder .. " did not load"
    end
    return true
  end
  local base = "/things/" .. version .. "/Aldmoor"
  if not g_resources.fileExists(base .. ".dat") or not g_resources.fileExists(base .. ".spr") then
    local folder, files = thingsPlace(version)
    return nil, "no bundled things for client version " .. version .. ": put its " .. files .. " in " .. folder
  end
  enableFeaturesUpTo(version, kAssetFeatures)
  if not g_things.loadDat(base .. ".dat") then
    return nil, "the things of " .. base .. ".dat did not load"
  end
  if not g_sprites.loadSpr(base .. ".spr") then
    return nil, "the sprites of " .. base .. ".spr did not load"
  end
  return true
end

-- The client and protocol versions, the features and the bundled things of
-- that version (from the appearances folder given, for the versions of
-- protobuf assets); allowNewer raises the newest version accepted to it.
-- Returns nil and the reason when they are not there or do not load.
function Session.prepareVersion(version, protocolVersion, features, allowNewer, appearancesFolder)
  local ok, failure = pcall(function()
    -- A record names the version it was made for: that one is offered too.
    if allowNewer then
      g_gameConfig.setLastSupportedVersion(math.max(kLastSupportedVersion, version, protocolVersion))
    end
    -- Through version 0, so that no feature of an earlier session stays on.
    g_game.setClientVersion(0)
    g_game.setClientVersion(version)
    g_game.setProtocolVersion(protocolVersion)
    for _, feature in ipairs(features or {}) do
      g_game.enableFeature(feature)
    end
  end)
  if not ok then
    return nil, tostring(failure)
  end
  return loadThings(version, appearancesFolder)
end

-- The features a server of the version speaks, from the table file; nil and
-- the reason when the table does not load or does not hold the version.
function Session.serverFeatures(version)
  local name = kFeatureTableFile:sub(2)
  if not g_resources.fileExists(kFeatureTableFile) then
    return nil, "no table of game features: " .. name .. " is missing from the work directory"
  end
  local ok, features = pcall(dofile, kFeatureTableFile)
  if not ok or type(features) ~= "table" then
    return nil, "the table of game features in " .. name .. " did not load: " .. tostring(features)
  end
  local set = features[version]
  if type(set) ~= "table" then
    return nil, "client version " .. version .. " is not in " .. name .. ": add the game features its server speaks there"
  end
  for _, feature in ipairs(set) do
    if type(feature) ~= "number" then
      return nil, "the features of client version " .. version .. " in " .. name .. " are not all numbers"
    end
  end
  return set
end

local function hideWelcome(hidden)
  for _, id in ipairs({"backdrop", "welcomeWindow", "sparkles"}) do
    local widget = g_ui.getRootWidget():getChildById(id)
    if widget then
      widget:setVisible(not hidden)
    end
  end
end

local function closeScreen()
  if watchdog then
    watchdog:cancel()
    watchdog = nil
  end
  if leaveTimeout then
    leaveTimeout:cancel()
    leaveTimeout = nil
  end
  leaving = nil
  GameScreen.detach()
  if screen then
    screen:destroy()
    screen = nil
  end
  hideWelcome(false)
  if welcome then
    welcome:focus()
  end
end

-- Whether the game screen is up (from the start of a session to its end).
function Session.isActive()
  return screen ~= nil
end

-- Shows the game screen with the title; the session is started by the
-- caller right after. A session that ends without ever starting the game
-- (a record with nothing to play, a refused login) raises no game end:
-- the watchdog sees the session gone and closes the screen too.
-- The options: replay (the session replays a record) and describeEarlyEnd,
-- a function whose text (when it gives one) says why a session ended before
-- the game started.
function Session.open(title, options)
  options = options or {}
  local describeEarlyEnd = options.describeEarlyEnd
  closeScreen()
  replaying = options.replay == true
  screen = g_ui.displayUI("/ui/watch")
  if not screen then
    return nil, "the game screen did not load"
  end
  hideWelcome(true)
  local bar = screen:getChildById("gameBar")
  bar:getChildById("gameTitle"):setText(title)
  local stopButton = bar:getChildById("stopButton")
  if not replaying then
    stopButton:setText("Leave")
  end
  stopButton.onClick = function()
    Session.stop()
    return true
  end
  GameScreen.attach(screen)
  gameStarted = false
  watchdog = g_dispatcher.cycleEvent(function()
    if not g_game.isOnline() and not g_game.isLogging() then
      if gameStarted then
        Session.finish(leaving or "the session ended")
      else
        Session.finish(describeEarlyEnd and describeEarlyEnd() or "the session ended before the game started", true)
      end
    end
  end, 250)
  return screen
end

-- The map widget of the game screen.
function Session.getMap()
  return screen and screen:getChildById("gameMapPanel")
end

-- Ends the running session through its own logout. A replay ends at its
-- logout message at once. On a real server the client asks to leave
-- (safeLogout) and the server ends the session; should it not within the
-- timeout, or should the user ask again meanwhile, the client ends it
-- (forceLogout). While logging in the attempt is cancelled. The session's end
-- brings the welcome screen back, saying why (by default that the session
-- ended). atOnce skips the wait for the server.
function Session.stop(reason, isError, atOnce)
  local text = reason or "the session ended"
  if g_game.isOnline() and not replaying and not leaving and not atOnce then
    leaving = text
    Session.setStatus("leaving the game: waiting for the server to end the session")
    g_game.safeLogout()
    leaveTimeout = g_dispatcher.scheduleEvent(function()
      leaveTimeout = nil
      if leaving then
        Session.stop(leaving, isError)
      end
    end, kSafeLogoutTimeout)
    return
  end
  -- The game's end that the logout raises says nothing of its own here.
  stopping = true
  if g_game.isOnline() then
    g_game.forceLogout()
  elseif g_game.isLogging() then
    g_game.cancelLogin()
  end
  stopping = false
  Session.finish(text, isError)
end

-- Back to the welcome screen, with the text saying why when there is one.
function Session.finish(text, isError)
  if not screen then
    return
  end
  closeScreen()
  if text then
    Session.setStatus(text, isError)
  end
end

-- The session's events: the camera follows the player from the game start;
-- an error or the game's end closes the game screen.
local function bindGameEvents()
  g_game.onGameStart = function()
    gameStarted = true
    local map = Session.getMap()
    local player = g_game.getLocalPlayer()
    if map and player then
      map:followCreature(player)
    end
    Session.setStatus("in the game as " .. g_game.getCharacterName())
  end
  g_game.onGameEnd = function()
    if not stopping then
      Session.finish(leaving or "the session ended")
    end
  end
  g_game.onConnectionError = function(message, code)
    Session.finish("connection error: " .. tostring(message) .. " (" .. tostring(code) .. ")", true)
  end
  g_game.onLoginError = function(message)
    g_game.cancelLogin()
    Session.finish("the server refused the login: " .. tostring(message), true)
  end
  -- The server says it ends the session: the client logs out at once.
  g_game.onSessionEnd = function(reason)
    Session.stop("the server ended the session (reason " .. tostring(reason) .. ")", false, true)
  end
  -- The server wants another client version: the login cannot go on.
  g_game.onUpdateNeeded = function(signature)
    Session.stop("the server needs another client version (signature " .. tostring(signature) .. ")", true)
  end
  -- The server queues the login: it says why and when to try again, then
  -- closes the connection; the client gives the attempt up.
  g_game.onLoginWait = function(message, seconds)
    Session.stop("the server asks to wait " .. tostring(seconds) .. " s: " .. tostring(message), true)
  end
  -- An advice from the server while logging in: the login goes on.
  g_game.onLoginAdvice = function(message)
    Session.setStatus("the server advises: " .. tostring(message))
  end
end

-- The log lines of a game message that names a thing the loaded things do
-- not hold, with the kind of thing: the server speaks a version whose things
-- these are not, and the map would stay black.
local kUnknownThingLogs = {
  {pattern = "unable to create item with invalid id (%d+)", kind = "item"},
  {pattern = "invalid outfit looktypeex (%d+)", kind = "item"},
  {pattern = "invalid outfit looktype (%d+)", kind = "outfit"},
  {pattern = "invalid effect id (%d+)", kind = "effect"},
}

-- The logger's error level (levels count up from 0, the finest).
local kLogError = 4

local function unknownThingText(text)
  for _, log in ipairs(kUnknownThingLogs) do
    local id = text:match(log.pattern)
    if id then
      local version = g_game.getClientVersion()
      local folder, files = thingsPlace(version)
      return "the things of client version " .. version .. " hold no " .. log.kind .. " " .. id ..
        ": put the " .. files .. " of the server's version in " .. folder
    end
  end
end

-- An unknown thing in the game ends the session and says so on the welcome
-- screen.
local function bindUnknownThings()
  g_logger.setOnLog(function(level, text)
    if level < kLogError or not Session.isActive() or replaying then
      return
    end
    local problem = unknownThingText(text)
    if problem then
      Session.stop(problem, true, true)
    end
  end)
end

-- A close of the window while a session runs ends the session and keeps the
-- client open on the welcome screen; a close on the welcome screen closes it.
local function bindClose()
  local previous = g_app.onClose
  g_app.onClose = function()
    if Session.isActive() then
      Session.stop()
      return true
    end
    return previous and previous() or false
  end
end

-- The game server's RSA public key, in the work directory: a PEM public key
-- (as `openssl rsa -in key.pem -pubout` writes it) in the first file, or its
-- modulus on the first line of the second, in decimal or in the hexadecimal
-- of `openssl rsa -noout -modulus`.
local kServerKeyFiles = {"/rsa-public-key.pem", "/rsa-public-key.txt"}

-- Reads the key file and applies its key. A file whose text is no key, or a
-- key the cipher refuses, is reported every time and leaves no doubt about
-- which key a login would use: none is used then.
local function loadServerKey()
  local file = nil
  for _, candidate in ipairs(kServerKeyFiles) do
    if not file and g_resources.fileExists(candidate) then
      file = candidate
    end
  end
  if not file then
    return nil, "put the game server's RSA public key in " .. kServerKeyFiles[1]:sub(2) ..
      " (a PEM public key) or " .. kServerKeyFiles[2]:sub(2) .. " (its modulus)"
  end
  local text = g_resources.readFileContents(file) or ""
  -- With the exponent left out the cipher reads the text as a key file's.
  local refusal = g_crypt.rsaSetPublicKey(text, "")
  if refusal ~= "" then
    return nil, "the key in " .. file:sub(2) .. " was refused: " .. refusal
  end
  return true
end

-- Reads "host:port" into the host and the port number (1 to 65535).
local function parseServer(text)
  local host, port = text:match("^%s*([^%s:]+):(%d+)%s*$")
  port = tonumber(port)
  if not host or not port or port < 1 or port > 65535 then
    return nil
  end
  return host, port
end

-- Signs in to a real game server: the account, password and character,
-- the server as "host:port" and its client version. Says on the welcome
-- screen what is missing or what the server or the connection answered.
function Session.login(fields)
  if Session.isActive() or g_game.isOnline() or g_game.isLogging() then
    return false
  end
  local host, port = parseServer(fields.server)
  local version = tonumber(fields.version)
  local problem = nil
  if fields.account == "" or fields.character == "" then
    problem = "enter the account and the character"
  elseif not host then
    problem = "enter the game server as host:port"
  elseif not version then
    problem = "enter the server's client version (a number such as 1098)"
  elseif version >= kWorldNameVersion and (fields.world or "") == "" then
    problem = "enter the game world's name (client version " .. kWorldNameVersion .. " and later send it)"
  end
  if problem then
    Session.setStatus(problem, true)
    return false
  end
  local keyed, keyProblem = loadServerKey()
  if not keyed then
    Session.setStatus(keyProblem, true)
    return false
  end
  local features, unknown = Session.serverFeatures(version)
  if not features then
    Session.setStatus(unknown, true)
    return false
  end
  local prepared, reason = Session.prepareVersion(version, version, features, true)
  if not prepared then
    Session.setStatus(reason, true)
    return false
  end
  local screenShown, failure = Session.open(fields.character .. " on " .. host .. ":" .. port)
  if not screenShown then
    Session.setStatus(failure, true)
    return false
  end
  Session.setStatus("connecting to " .. host .. ":" .. port)
  local ok, refusal = pcall(g_game.loginWorld, fields.account, fields.password, fields.world or "", host, port,
    fields.character, "", "", "")
  if not ok then
    Session.finish("the login did not start: " .. tostring(refusal), true)
    return false
  end
  return true
end

function Session.init(welcomeWindow)
  welcome = welcomeWindow
  g_gameConfig.setLastSupportedVersion(kLastSupportedVersion)
  bindGameEvents()
  bindUnknownThings()
  bindClose()
end
