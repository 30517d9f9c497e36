-- Watching the bundled packet record: the session replays it as if a server
-- spoke, on the game screen of session.lua, and the welcome screen comes
-- back when the record ends, when it cannot be played, or when the window's
-- close or the screen's button ends it. The build writes the record into
-- records/ (beside this file), where the packet player reads it.
Watch = {}

-- The build writes the record together with a description of the session
-- it was made for: the record's name, the things it names, the client and
-- protocol versions and the game features.
local kProfile = "/records/bundled_scene.lua"

-- Whether the name is a relative path of plain names: no empty part, no
-- "." or "..", no backslash, no control character.
local function isPlainPath(name)
  if name == "" or name:find("[%c\\:]") then
    return false
  end
  for part in (name .. "/"):gmatch("([^/]*)/") do
    if part == "" or part == "." or part == ".." then
      return false
    end
  end
  return true
end

-- A description names a few values: reading one takes some hundred Lua
-- instructions. One that runs on (a loop that never ends) is stopped after
-- this many, so that a record someone sent cannot hang the client.
local kProfileInstructionLimit = 1000000

-- Runs the chunk under the instruction limit; returns pcall's results, and
-- whether the limit stopped it. A hook set before is put back.
local function runLimited(chunk)
  local stopped = false
  local hook, mask, count = debug.gethook()
  debug.sethook(function()
    stopped = true
    error("the instruction limit was reached", 0)
  end, "", kProfileInstructionLimit)
  local ok, result = pcall(chunk)
  debug.sethook(hook, mask, count)
  return ok, result, stopped
end

local function readProfile()
  if not g_resources.fileExists(kProfile) then
    return nil, "no bundled record (" .. kProfile:sub(2) .. "): the build writes it"
  end
  -- Read as data: the text must be Lua source (a precompiled chunk could
  -- do what no source can), and it runs with an empty table as its
  -- globals, so it can name values and nothing else.
  local refused = kProfile:sub(2) .. " does not describe a record"
  local text = g_resources.readFileContents(kProfile)
  if type(text) ~= "string" or text:sub(1, 1) == "\27" then
    return nil, refused .. " (it is no Lua source)"
  end
  local chunk = loadstring(text, "=" .. kProfile)
  if not chunk then
    return nil, refused
  end
  setfenv(chunk, {})
  local ok, profile, stopped = runLimited(chunk)
  if stopped then
    return nil, refused .. " (reading it did not end)"
  end
  if not ok or type(profile) ~= "table" or type(profile.record) ~= "string" or
    type(profile.clientVersion) ~= "number" or type(profile.protocolVersion) ~= "number" or
    type(profile.features) ~= "table" or (profile.things ~= nil and type(profile.things) ~= "string") then
    return nil, refused
  end
  -- The record is a file of the records folder, the things a folder of the
  -- work directory: plain names, never a way out of them.
  if not isPlainPath(profile.record) or profile.record:find("/", 1, true) or
    (profile.things ~= nil and not isPlainPath(profile.things:gsub("^/", ""):gsub("/$", ""))) then
    return nil, refused .. " (a name reaches out of its folder)"
  end
  return profile
end

-- Starts watching; returns false and says why on the welcome screen when it
-- cannot start.
function Watch.start()
  if Session.isActive() or g_game.isOnline() or g_game.isLogging() then
    return false
  end
  local profile, problem = readProfile()
  if not profile then
    Session.setStatus(problem, true)
    return false
  end
  local prepared, reason = Session.prepareVersion(profile.clientVersion, profile.protocolVersion, profile.features, true,
    profile.things)
  if not prepared then
    Session.setStatus("the record cannot be watched: " .. reason, true)
    return false
  end
  -- The packet player reads the record from records/ in the process's
  -- current folder, which need not be the work directory.
  local path = "records/" .. profile.record
  local function describeEarlyEnd()
    local file = io.open(path, "rb")
    if file then
      file:close()
      return nil
    end
    return "the bundled record could not be played: there is no " .. path ..
      " in the current folder (start the client in its work directory)"
  end
  local map, failure = Session.open("Watching a recorded session", {replay = true, describeEarlyEnd = describeEarlyEnd})
  if not map then
    Session.setStatus(failure, true)
    return false
  end
  Session.setStatus("watching the bundled record")
  local ok, refusal = pcall(g_game.playRecord, profile.record)
  if not ok then
    Session.finish("the record cannot be watched: " .. tostring(refusal), true)
    return false
  end
  g_logger.info("watch.lua: watching the record " .. profile.record)
  return true
end

-- Whether the program was started with the word "watch" among its options.
function Watch.isAskedAtStart()
  return hasStartWord("watch")
end
