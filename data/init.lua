-- The client's first script: it runs once the window, the graphics and the
-- user interface are up, before the loops start. It names the window, loads
-- the bundled fonts (the first becomes the default font and the second the
-- widgets' default), imports the shared styles and shows the first screen,
-- from which a session starts (session.lua, watch.lua) or the options
-- screen opens (the module of modules/options); the start word "watch"
-- starts watching the bundled record at once, "options" opens the options.
g_logger.info("init.lua: the client is starting")
g_window.setTitle(g_app.getName())

-- Frames are capped at 60 a second. With a cap (or vertical sync) both loops
-- rest between frames, so a client with nothing to do sleeps instead of
-- polling; the game's start lifts only the render target, not this cap.
g_app.setMaxFps(60)

for _, font in ipairs({"/fonts/sans-11px-smooth", "/fonts/sans-11px-rounded", "/fonts/sans-8px-rounded"}) do
  if not g_fonts.importFont(font) then
    g_logger.warning("init.lua: the font " .. font .. " did not load")
  end
end

if not g_ui.importStyle("/styles/widgets") then
  g_logger.warning("init.lua: the shared styles did not load")
end
-- The styles of HTML screens come after the shared ones, whose lower-case
-- names some of them take over.
if not g_ui.importStyle("/styles/html") then
  g_logger.warning("init.lua: the styles of HTML screens did not load")
end

-- The user's settings (settings.cvml) live in the client's folder of the
-- user's data directory, or in the one --user-dir names.
if g_resources.setupUserWriteDir("settings") then
  g_configs.loadSettings("/settings.cvml")
else
  g_logger.warning("init.lua: there is no folder for the settings; they are not kept")
end

-- Whether the word is among the program's options (scripts/run watch).
function hasStartWord(word)
  for option in g_app.getStartupOptions():gmatch("%S+") do
    if option == word then
      return true
    end
  end
  return false
end

-- An opaque backdrop under the screens, so that what a game session showed
-- does not stay behind them once it has ended.
local backdrop = g_ui.createWidget("UIWidget", g_ui.getRootWidget())
backdrop:setId("backdrop")
backdrop:setPhantom(true)
backdrop:setBackgroundColor("#000000")
backdrop:fill("parent")

-- Sound: three tunes loop in shuffled order on the music channel (1), and a
-- button of the welcome window (below) plays a short click. The build
-- encodes the files (tools/sound_tone_generator); a copy of this folder
-- without them shows the button and stays silent.
if g_resources.fileExists("/sounds/click.ogg") then
  g_sounds.preload("/sounds/click")
  local music = g_sounds.getChannel(1)
  for _, song in ipairs({"rising", "falling", "steps"}) do
    music:enqueue("/sounds/music/" .. song, 0, 0.5, 1)
  end
end

-- The game session's screens: the game screen a player plays on, the map
-- view of a session and the watching of the bundled record; and what HTML
-- screens ask of their widgets.
dofile("/game_screen.lua")
dofile("/session.lua")
dofile("/watch.lua")
dofile("/html.lua")

-- The modules of modules/: each folder's descriptor is read, and the
-- modules that load themselves do, the lowest priority number first.
local function loadModules()
  local modules = {}
  for _, folder in ipairs(g_resources.listDirectoryFiles("/modules")) do
    for _, file in ipairs(g_resources.listDirectoryFiles("/modules/" .. folder)) do
      local module = g_resources.isFileType(file, "cvmod") and
                       g_modules.discoverModule("/modules/" .. folder .. "/" .. file)
      if module and module:isAutoLoad() then
        modules[#modules + 1] = module
      end
    end
  end
  table.sort(modules, function(a, b)
    return a:getAutoLoadPriority() < b:getAutoLoadPriority()
  end)
  for _, module in ipairs(modules) do
    if not module:load() then
      g_logger.warning("init.lua: the module " .. module:getName() .. " did not load")
    end
  end
end
loadModules()

local welcome = g_ui.displayUI("/ui/welcome")
if welcome then
  local form = welcome:getChildById("signInForm")
  local buttonRow = form:getChildById("buttonRow")
  local buttons = {buttonRow:getChildById("signInButton"), buttonRow:getChildById("watchButton")}
  -- Check boxes flip on a click; the sign-in button reads the form and
  -- logs in to the game server it names; the other one watches the record.
  for _, field in ipairs(form:getChildren()) do
    if field:getStyleName() == "CheckBox" then
      field.onClick = function(self)
        self:setChecked(not self:isChecked())
        return true
      end
    end
  end
  local function text(id)
    return form:getChildById(id):getText()
  end
  buttons[1].onClick = function()
    Session.login({
      account = text("accountEdit"),
      password = text("passwordEdit"),
      character = text("characterEdit"),
      server = text("serverEdit"),
      world = text("worldEdit"),
      version = text("versionEdit"),
    })
    return true
  end
  buttons[2].onClick = function()
    Watch.start()
    return true
  end
  -- Tab moves the focus to the next field of the form, Shift+Tab back, and
  -- from one button of the last row to the other. The row gives the focus
  -- to its first button and lets go of it when it loses the focus, so that
  -- only one widget looks focused.
  buttonRow.onFocusChange = function(self, focused)
    if not focused then
      self:focusChild(nil, 1)
    elseif not self:getFocusedChild() then
      buttons[1]:focus()
    end
  end
  local function moveInButtonRow(step)
    local focused = buttonRow:getFocusedChild()
    local at = focused and focused:getId() == buttons[2]:getId() and 2 or 1
    local next = buttons[at + step]
    if not next then
      return false
    end
    next:focus()
    return true
  end
  welcome.onKeyPress = function(self, keyCode, modifiers)
    if keyCode ~= 2 then
      return false
    end
    local step = modifiers == 4 and -1 or 1
    if buttonRow:isFocused() and moveInButtonRow(step) then
      return true
    end
    if step < 0 then
      form:focusPreviousChild(1, true)
    else
      form:focusNextChild(1, true)
    end
    return true
  end
  Session.init(welcome)
  welcome:focusChild(form, 2)
  form:focusChild(form:getChildById("accountEdit"), 2)

  -- The countdown starts over each time it ends.
  local countdown = welcome:getChildById("countdown")
  countdown.onProgressFinish = function(self)
    self:start()
  end
  countdown:start()

  -- The frame rate, twice a second, for as long as the graph lives.
  local graph = welcome:getChildById("frameRateGraph")
  local fpsLine = graph:createGraph()
  graph:setLineColor(fpsLine, "#50c070")
  graph:setInfoText(fpsLine, "fps")
  local sampler = g_dispatcher.cycleEvent(function()
    graph:addValue(fpsLine, g_app.getFps(), false)
  end, 500)
  graph.onDestroy = function()
    sampler:cancel()
  end

  -- The options screen covers the welcome window while it is open.
  welcome:getChildById("optionsButton").onClick = function()
    Options.open()
    return true
  end
  Options.applySettings(welcome)

  local trueType = welcome:getChildById("trueTypeLabel")
  trueType:setTTFFont("DejaVuSans", 16, 0, "black")
  trueType:resizeToText()

  -- The sound demo's button belongs to the welcome window: it shows and
  -- hides with it.
  local soundDemo = g_ui.loadUI("/ui/sound_demo", welcome)
  if soundDemo then
    soundDemo.onClick = function()
      g_sounds.play("/sounds/click", 0, 1, 1)
      return true
    end
  else
    g_logger.warning("init.lua: the sound demo did not load")
  end
else
  g_logger.warning("init.lua: the welcome screen did not load")
end

-- Sparks in the middle of the screen, drawn by a particles widget that covers
-- the whole interface.
if g_particles.importParticle("/particles/sparkles") then
  local sparkles = UIParticles.create()
  sparkles:setId("sparkles")
  sparkles:setPhantom(true)
  g_ui.getRootWidget():addChild(sparkles)
  sparkles:fill("parent")
  sparkles:addEffect("sparkles")
else
  g_logger.warning("init.lua: the particles /particles/sparkles did not load")
end

-- "watch" among the program's options starts watching the bundled record at
-- once (scripts/run watch), "options" opens the options (scripts/run options).
if welcome and Watch.isAskedAtStart() then
  Watch.start()
elseif welcome and hasStartWord("options") then
  Options.open()
end
