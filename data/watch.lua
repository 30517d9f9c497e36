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

local function readProfile()
  if not g_resources.fileExists(kProfile) then
    return nil, "no bundled record (" .. kProfile:sub(2) .. "): the build writes it"
  end
  -- Read as data: the chunk runs with an empty table as its globals, so it
  -- can name values and nothing else.
  local ok, profile = pcall(function()
    local chunk = loadfile(kProfile)
    setfenv(chunk, {})
    return chunk()
  end)
  if not ok or type(profile) ~= "table" or type(profile.record) ~= "string" or
    type(profile.clientVersion) ~= "number" or type(profile.protocolVersion) ~= "number" or
    type(profile.features) ~= "table" or (profile.things ~= nil and type(profile.things) ~= "string") then
    return nil, kProfile:sub(2) .. " does not describe a record"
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
  local map, failure = Session.open("Watching a recorded session")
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
  for word in g_app.getStartupOptions():gmatch("%S+") do
    if word == "watch" then
      return true
    end
  end
  return false
end
