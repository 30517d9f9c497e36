-- The options screen's controller. options.html names its fields ("{{ name }}",
-- "*if") and functions ("onclick", "onchange"); html.lua finds this table
-- under the module's name. Each change takes effect at once and is kept in
-- the settings file; init.lua applies the kept values at start.
Options = {}

local kModule = "options"
local kMusicChannel = 1
local kKeyEscape = 1
local kGainStep = 10
local kPages = {"general", "display", "sound", "keys", "about"}
local kDefaults = {
  showFrameGraph = "true",
  startScreen = "welcome",
  fullscreen = "false",
  vsync = "false",
  frameLimit = "60",
  musicGain = "100",
  musicState = "on",
}

local controller = {
  shows = {general = true},
  asking = false,
  version = g_app.getVersion(),
  platform = g_platform.getOSName(),
}
Html.register(kModule, controller)

-- The screen's widgets while it is open, the welcome screen it covers, and
-- the event that shows the frame rate once a second.
local s_screen = nil
local s_welcome = nil
local s_refresher = nil

-- ---- settings ---------------------------------------------------------------------

function Options.setting(key)
  local settings = g_configs.getSettings()
  local value = settings and settings:getValue(key) or ""
  return value ~= "" and value or kDefaults[key]
end

local function store(key, value)
  local settings = g_configs.getSettings()
  if not settings then
    return
  end
  settings:setValue(key, tostring(value))
  if not settings:save() then
    g_logger.warning("options: the settings file could not be written")
  end
end

local function musicChannel()
  return g_sounds and g_sounds.getChannel(kMusicChannel)
end

local function applyFrameGraph()
  local graph = s_welcome and s_welcome:getChildById("frameRateGraph")
  if graph then
    graph:setVisible(Options.setting("showFrameGraph") == "true")
  end
end

local function applyMusic()
  local channel = musicChannel()
  if channel then
    channel:setGain(tonumber(Options.setting("musicGain")) / 100)
    channel:setEnabled(Options.setting("musicState") == "on")
  end
end

-- The kept values, as the client starts: the welcome screen's graph, the
-- frame cap, the music, and the window's modes where they differ from a
-- plain window.
function Options.applySettings(welcome)
  s_welcome = welcome
  applyFrameGraph()
  g_app.setMaxFps(tonumber(Options.setting("frameLimit")) or 60)
  applyMusic()
  if Options.setting("vsync") == "true" then
    g_window.setVerticalSync(true)
  end
  if Options.setting("fullscreen") == "true" then
    g_window.setFullscreen(true)
  end
end

-- ---- what the markup shows --------------------------------------------------------

function controller.frameRate()
  return g_app.getFps()
end

function controller.musicGainPercent()
  return Options.setting("musicGain")
end

local function widget(id)
  return s_screen and s_screen:recursiveGetChildById(id)
end

-- The radio button of the group of that name with that value.
local function radioOf(name, value)
  local body = widget("options-screen")
  return body and body:querySelector("input[name=" .. name .. "][value=" .. value .. "]")
end

-- The controls show the kept values.
local function showSettings()
  for id, key in pairs({["show-frame-graph"] = "showFrameGraph", ["full-screen"] = "fullscreen",
                        ["vertical-sync"] = "vsync"}) do
    widget(id):setChecked(Options.setting(key) == "true")
  end
  for _, name in ipairs({"startScreen", "musicState"}) do
    local radio = radioOf(name, Options.setting(name))
    if radio then
      Html.check(radio)
    end
  end
  HtmlComboBox.select(widget("frame-limit"), Options.setting("frameLimit"), true)
  Html.refresh(kModule)
end

-- Where the settings are kept: a path from outside, so escaped.
local function showSettingsPlace()
  local page = widget("page-general")
  local place = g_resources.getWriteDir()
  if page and place ~= "" then
    g_html.createWidgetFromHTML('<p class="hint">Kept in ' .. escapeHtml(place) .. '</p>', page,
                                Html.documentOf(kModule))
  end
end

-- ---- actions of the markup ----------------------------------------------------------

local function showPageNamed(shown)
  for _, page in ipairs(kPages) do
    controller.shows[page] = page == shown
    widget("tab-" .. page):setChecked(page == shown)
  end
  Html.refresh(kModule)
end

function controller:showPage(tab)
  showPageNamed((tab:getId():gsub("^tab%-", "")))
end

-- The About page's buttons ("about-to-sound") open the page they name.
function controller:showPageOf(button)
  showPageNamed((button:getId():gsub("^about%-to%-", "")))
end

function controller:setFrameGraphShown(box, checked)
  store("showFrameGraph", checked)
  applyFrameGraph()
end

function controller:setStartScreen(radio)
  store("startScreen", radio.htmlValue)
end

function controller:setFullscreen(box, checked)
  store("fullscreen", checked)
  g_window.setFullscreen(checked)
end

function controller:setVerticalSync(box, checked)
  store("vsync", checked)
  g_window.setVerticalSync(checked)
end

function controller:setFrameLimit(box, value)
  store("frameLimit", value)
  g_app.setMaxFps(tonumber(value))
  Html.refresh(kModule)
end

local function changeGain(step)
  local gain = math.max(0, math.min(100, tonumber(Options.setting("musicGain")) + step))
  store("musicGain", gain)
  applyMusic()
  Html.refresh(kModule)
end

function controller:quieter()
  changeGain(-kGainStep)
end

function controller:louder()
  changeGain(kGainStep)
end

function controller:setMusicState(radio)
  store("musicState", radio.htmlValue)
  applyMusic()
end

-- The question is a dialog over the page, shown while it is asked.
local function ask(asking)
  controller.asking = asking
  Html.refresh(kModule)
end

function controller:askRestore()
  ask(true)
end

function controller:keepSettings()
  ask(false)
end

function controller:restoreDefaults()
  for key, value in pairs(kDefaults) do
    store(key, value)
  end
  ask(false)
  Options.applySettings(s_welcome)
  g_window.setFullscreen(false)
  g_window.setVerticalSync(false)
  showSettings()
end

function controller:close()
  Options.close()
end

-- ---- the screen ----------------------------------------------------------------------

function Options.isOpen()
  return s_screen ~= nil
end

function Options.open()
  if s_screen then
    return
  end
  controller.asking = false
  s_screen = g_ui.createWidget("UIWidget", g_ui.getRootWidget())
  s_screen:setId("optionsScreen")
  s_screen:fill("parent")
  local ok, failure = pcall(Html.load, kModule, "options.html", s_screen)
  local body = ok and widget("options-screen")
  if not body then
    g_logger.warning("options: the options screen did not load" .. (ok and "" or ": " .. tostring(failure)))
    Options.close()
    return
  end
  body.onKeyPress = function(_, keyCode)
    if keyCode ~= kKeyEscape then
      return false
    end
    -- Escape answers an open question first, then closes the screen.
    if controller.asking then
      ask(false)
      return true
    end
    Options.close()
    return true
  end
  controller:showPage(widget("tab-general"))
  showSettings()
  showSettingsPlace()
  body:focus()
  s_refresher = g_dispatcher.cycleEvent(function()
    Html.refresh(kModule)
  end, 1000)
  if s_welcome then
    s_welcome:hide()
  end
end

function Options.close()
  if not s_screen then
    return
  end
  if s_refresher then
    s_refresher:cancel()
    s_refresher = nil
  end
  Html.destroy(kModule)
  s_screen:destroy()
  s_screen = nil
  if s_welcome then
    s_welcome:show()
    s_welcome:focus()
  end
end
