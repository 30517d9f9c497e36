-- The game screen as a player uses it (ui/watch.cvui): the arrow keys and
-- the number pad walk in eight directions, Ctrl and an arrow turns, Enter
-- opens the chat line and sends it, Escape closes it; what creatures say
-- shows above them and in the console, the server's text messages in the
-- status line or the console by their mode; the bars follow the player's
-- health and mana and the minimap follows the player; Shift and a click
-- looks at what is under the pointer, a right click uses it.
-- session.lua attaches it to each game screen it opens.
GameScreen = {}

-- Key codes and keyboard modifiers as the window reports them.
local kKeyEnter = 5
local kKeyEscape = 1
local kCtrl = 17
local kShift = 4
local kLeftButton = 1
local kRightButton = 2

-- Direction numbers: north 0, east 1, south 2, west 3, then the diagonals
-- north-east 4, south-east 5, south-west 6, north-west 7. The number pad
-- counts with Num Lock off (its keys as navigation keys).
local kWalkKeys = {
  [14] = 0, [17] = 1, [15] = 2, [16] = 3,
  [149] = 0, [147] = 1, [143] = 2, [145] = 3,
  [150] = 4, [144] = 5, [142] = 6, [148] = 7,
}
local kTurnKeys = {[14] = 0, [17] = 1, [15] = 2, [16] = 3}
local kSteps = {
  [0] = {0, -1}, [1] = {1, 0}, [2] = {0, 1}, [3] = {-1, 0},
  [4] = {1, -1}, [5] = {1, 1}, [6] = {-1, 1}, [7] = {-1, -1},
}

-- The modes of speech that show as a bubble over the speaker.
local kBubbleModes = {[1] = true, [2] = true, [3] = true, [9] = true, [34] = true, [35] = true, [43] = true,
  [44] = true, [51] = true}
-- What each mode of speech says in the console between speaker and text.
local kSpeechVerbs = {[2] = "whispers", [3] = "yells"}
-- The text messages shown in the status line over the map; Status and
-- Failure only there, the others in the console too. Every mode not named
-- goes to the console alone.
local kStatusModes = {[16] = "both", [17] = "both", [18] = "both", [19] = "status", [20] = "both",
  [28] = "status"}

-- How many lines the console keeps, how long a status message stays (ms),
-- and how often the bars and the minimap follow the player (ms).
local kConsoleLines = 7
local kStatusDuration = 4000
local kRefreshInterval = 100

local screen = nil
local lines = {}
local refresher = nil
local statusClear = nil
-- The direction of a press that came while the last step still ran.
local pendingStep = nil

local function child(path)
  local widget = screen
  for id in path:gmatch("[^.]+") do
    widget = widget and widget:getChildById(id)
  end
  return widget
end

local function addConsoleLine(text)
  lines[#lines + 1] = text
  while #lines > kConsoleLines do
    table.remove(lines, 1)
  end
  local console = screen and child("consolePanel.consoleText")
  if console then
    console:setText(table.concat(lines, "\n"))
  end
end

local function showStatus(text)
  local label = screen and child("statusMessage")
  if not label then
    return
  end
  label:setText(text)
  if statusClear then
    statusClear:cancel()
  end
  statusClear = g_dispatcher.scheduleEvent(function()
    statusClear = nil
    if screen then
      child("statusMessage"):setText("")
    end
  end, kStatusDuration)
end

-- A step in the direction: pre-walked at once when the square is there to
-- walk on, sent to the server either way. A press while the last step runs
-- waits for its end (the newest press wins); a held key repeats the step
-- only once the last one may end, and a step onto a square the client cannot
-- walk on goes out once per press.
local function walk(direction, autoRepeatTicks)
  local player = g_game.getLocalPlayer()
  pendingStep = nil
  if not player or player:isDead() then
    return
  end
  if not player:canWalk(false) then
    if autoRepeatTicks == 0 then
      pendingStep = direction
    end
    return
  end
  local from = player:getPosition()
  local step = kSteps[direction]
  local tile = g_map.getTile({x = from.x + step[1], y = from.y + step[2], z = from.z})
  if tile and tile:isWalkable(false) then
    player:preWalk(direction)
  elseif autoRepeatTicks > 0 then
    return
  end
  g_game.walk(direction)
end

local function chatLine()
  return child("chatEdit")
end

local function openChat()
  local edit = chatLine()
  edit:setVisible(true)
  edit:focus()
end

local function closeChat()
  local edit = chatLine()
  edit:clearText()
  edit:setVisible(false)
  screen:focus()
end

local function sendChat()
  local edit = chatLine()
  local text = edit:getText()
  if text ~= "" then
    g_game.talk(text)
  end
  closeChat()
end

local function onKeyPress(self, keyCode, modifiers, autoRepeatTicks)
  local chatting = chatLine():isVisible()
  if keyCode == kKeyEnter and modifiers == 0 then
    if chatting then
      sendChat()
    else
      openChat()
    end
    return true
  end
  if keyCode == kKeyEscape and chatting then
    closeChat()
    return true
  end
  if modifiers == kCtrl and kTurnKeys[keyCode] then
    pendingStep = nil
    g_game.turn(kTurnKeys[keyCode])
    return true
  end
  if modifiers == 0 and kWalkKeys[keyCode] then
    walk(kWalkKeys[keyCode], autoRepeatTicks or 0)
    return true
  end
  return false
end

-- Shift and the left button looks at the thing under the pointer, the
-- right button uses it.
local function onMapPress(self, mousePos, button)
  local tile = self:getTile(mousePos)
  if not tile then
    return false
  end
  if button == kLeftButton and g_window.getKeyboardModifiers() == kShift then
    local thing = tile:getTopLookThing()
    if thing then
      g_game.look(thing, false)
    end
    return true
  end
  if button == kRightButton then
    local thing = tile:getTopUseThing()
    if thing then
      g_game.use(thing)
    end
    return true
  end
  return false
end

local function setBar(id, value, maximum)
  local bar = child("sidePanel." .. id)
  local percent = maximum > 0 and math.min(1, value / maximum) or 0
  bar:getChildById("fill"):setWidth(math.floor(bar:getWidth() * percent))
  bar:getChildById("value"):setText(value .. " / " .. maximum)
end

local function refresh()
  local player = g_game.isOnline() and g_game.getLocalPlayer()
  if not screen or not player then
    return
  end
  if pendingStep then
    walk(pendingStep, 0)
  end
  setBar("healthBar", player:getHealth(), player:getMaxHealth())
  setBar("manaBar", player:getMana(), player:getMaxMana())
  child("sidePanel.minimap"):setCameraPosition(player:getPosition())
end

local function onTalk(name, level, mode, text, channelId, position)
  if kBubbleModes[mode] and position and position.x ~= 65535 then
    local bubble = StaticText.create()
    if bubble:addMessage(name, mode, text) then
      g_map.addStaticText(bubble, position)
    end
  end
  local speaker = name ~= "" and name .. (kSpeechVerbs[mode] and " " .. kSpeechVerbs[mode] or "") .. ": " or ""
  addConsoleLine(speaker .. text)
end

local function onTextMessage(mode, text)
  local where = kStatusModes[mode]
  if where then
    showStatus(text)
  end
  if where ~= "status" then
    addConsoleLine(text)
  end
end

-- Makes the screen play: it takes the keyboard, its map the mouse.
function GameScreen.attach(gameScreen)
  GameScreen.detach()
  screen = gameScreen
  lines = {}
  screen.onKeyPress = onKeyPress
  child("gameMapPanel").onMousePress = onMapPress
  g_game.onTalk = onTalk
  g_game.onTextMessage = onTextMessage
  refresher = g_dispatcher.cycleEvent(refresh, kRefreshInterval)
  screen:focus()
end

function GameScreen.detach()
  if refresher then
    refresher:cancel()
    refresher = nil
  end
  if statusClear then
    statusClear:cancel()
    statusClear = nil
  end
  screen = nil
  pendingStep = nil
end
