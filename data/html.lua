-- The script side of HTML screens. g_html builds one widget per element and
-- text node of a module's HTML file and asks the widgets, through the hooks
-- below, what its attributes mean. A screen's data and actions live in a
-- controller table that the module's Lua file registers under the module's
-- name (Html.register): "{{ name }}" and "*text" show a field of it, "*if"
-- shows or hides an element by one, "*for" repeats a template for each entry
-- of a list, and "onclick", "onchange" and the other "on..." attributes name
-- its functions. Markup names fields and functions only: no text of a
-- document is ever run as Lua. Outside text goes into HTML through
-- escapeHtml.
Html = {}

-- Every screen starts from the bundled defaults (block tags fill their
-- container's width); its own stylesheets come after them.
local kDefaultStyleSheet = "/styles/html.css"
g_html.addGlobalStyle(kDefaultStyleSheet)

local s_controllers = {}
-- Per module: the document id of its loaded screen.
local s_documents = {}
-- Per module: the texts and conditions that follow the controller's fields.
local s_bindings = {}
-- Per module: "*for" templates met while the document loads, built once
-- its id is known.
local s_pendingLoops = {}
-- The names a "*for" copy adds ("item" of "item in list") while it builds.
local s_scope = nil

function Html.register(moduleName, controller)
  s_controllers[moduleName] = controller
end

function Html.controllerOf(moduleName)
  return s_controllers[moduleName]
end

local kEscapes = {
  ["&"] = "&amp;", ["<"] = "&lt;", [">"] = "&gt;", ['"'] = "&quot;", ["'"] = "&#39;",
  ["{"] = "&#123;", ["}"] = "&#125;",
}

-- Outside text (names, server texts, settings) as HTML text: it stays text,
-- never an element, an attribute's end or an interpolation.
function escapeHtml(text)
  return (tostring(text):gsub("[&<>\"'{}]", kEscapes))
end

-- ---- names of the controller ---------------------------------------------------

local kNamePattern = "^[%a_][%w_]*$"

-- The value a markup expression names: a field, or a path of fields
-- ("item.name"), of the "*for" scope or of the controller; a function found
-- there is called with the controller. "!" before the name negates it.
local function resolve(moduleName, expression, scope)
  local name = expression:match("^%s*(.-)%s*$")
  local negated = name:sub(1, 1) == "!"
  if negated then
    name = name:sub(2)
  end
  local path = {}
  for part in (name .. "."):gmatch("([^.]*)%.") do
    if not part:match(kNamePattern) then
      g_logger.warning("html.lua: '" .. expression .. "' of module " .. moduleName .. " names no field")
      return nil
    end
    path[#path + 1] = part
  end
  local controller = s_controllers[moduleName] or {}
  local found = scope
  while found and found.names[path[1]] == nil do
    found = found.outer
  end
  local value = (found and found.names or controller)[path[1]]
  for i = 2, #path do
    if type(value) ~= "table" then
      value = nil
      break
    end
    value = value[path[i]]
  end
  if type(value) == "function" then
    value = value(controller)
  end
  if negated then
    return not value
  end
  return value
end

-- A widget's text, laid out at once: until HTML widgets are sized by CSS
-- flow, no size pass of the HTML layer lays out the text of an element.
function Html.setText(widget, text)
  widget:setText(text)
  local font = widget:getFont()
  if font ~= "" then
    widget:setFont(font)
  end
end

local function bind(moduleName, widget, update)
  local list = s_bindings[moduleName] or {}
  s_bindings[moduleName] = list
  list[#list + 1] = {widget = widget, update = update}
  update()
end

-- Shows the controller's fields again in every text and condition of the
-- module's screen that names them.
function Html.refresh(moduleName)
  local kept = {}
  for _, binding in ipairs(s_bindings[moduleName] or {}) do
    if not binding.widget:isDestroyed() then
      binding.update()
      kept[#kept + 1] = binding
    end
  end
  s_bindings[moduleName] = kept
end

-- ---- text of an element ----------------------------------------------------------

local kEntities = {amp = "&", lt = "<", gt = ">", quot = '"', apos = "'", nbsp = " "}

local function decodeEntities(text)
  text = text:gsub("&#(%d+);", function(code)
    code = tonumber(code)
    return code < 128 and string.char(code) or nil
  end)
  return (text:gsub("&(%a+);", kEntities))
end

-- The pieces of a serialised element's content: literal text (entities
-- decoded, blanks collapsed as HTML shows them) and "{{ name }}"
-- interpolations. Nil when the element holds other elements.
local function textPieces(html)
  local inner = html:match("^<[^>]*>(.*)</[%w%-]+>$")
  if not inner or inner:find("<", 1, true) then
    return nil
  end
  local pieces = {}
  local at = 1
  while true do
    local open, close, expression = inner:find("{{(.-)}}", at)
    local literal = decodeEntities(inner:sub(at, (open or 0) - 1)):gsub("%s+", " ")
    if literal ~= "" then
      pieces[#pieces + 1] = {text = literal}
    end
    if not open then
      break
    end
    pieces[#pieces + 1] = {expression = expression}
    at = close + 1
  end
  return pieces
end

local function render(moduleName, pieces, scope)
  local parts = {}
  for i, piece in ipairs(pieces) do
    if piece.expression then
      local value = resolve(moduleName, piece.expression, scope)
      parts[i] = value == nil and "" or tostring(value)
    else
      parts[i] = piece.text
    end
  end
  return (table.concat(parts):gsub("^ ", ""):gsub(" $", ""))
end

-- An element that holds only text shows it itself, its interpolations kept
-- up to date, in place of the text widgets the builder made for it.
local function showOwnText(widget, moduleName, html)
  local pieces = textPieces(html)
  if not pieces or #pieces == 0 then
    return
  end
  widget:destroyChildren()
  local scope = s_scope
  bind(moduleName, widget, function()
    Html.setText(widget, render(moduleName, pieces, scope))
  end)
end

-- ---- attributes -----------------------------------------------------------------

local kAttributes = {
  text = function(widget, value)
    Html.setText(widget, value)
  end,
  checked = function(widget)
    Html.check(widget)
  end,
  hidden = function(widget)
    widget:hide()
  end,
  disabled = function(widget)
    widget:setEnabled(false)
  end,
  -- An img's "src": a file of the module's folder unless it starts at the
  -- top of the work directory.
  ["image-source"] = function(widget, value, moduleName)
    local path = value:sub(1, 1) == "/" and value or "/modules/" .. moduleName .. "/" .. value
    widget:setImageSource(path, false)
  end,
  value = function(widget, value)
    widget.htmlValue = value
    if widget.htmlOptions then
      HtmlComboBox.select(widget, value, true)
    end
  end,
}

local kBoundAttributes = {
  ["*text"] = function(widget, value)
    Html.setText(widget, value == nil and "" or tostring(value))
  end,
  ["*condition-if"] = function(widget, value)
    widget:setConditionIf(value and true or false)
  end,
}

function UIWidget:__applyOrBindHtmlAttribute(key, value, inheritable, moduleName, html)
  local apply = kBoundAttributes[key]
  if apply then
    local scope = s_scope
    bind(moduleName, self, function()
      apply(self, resolve(moduleName, value, scope))
    end)
  elseif kAttributes[key] then
    kAttributes[key](self, value, moduleName)
  end
end

-- Documents name their controller by module; a script element of theirs is
-- not run.
function UIWidget:__scriptHtml(moduleName, scriptText, scriptHtml)
  g_logger.warning("html.lua: the script element of module " .. moduleName ..
                   " is not run; the module registers its controller with Html.register")
end

-- Which widget each inherited property came from, for the screens that ask.
function UIWidget:__onHtmlProcessFinished(origins)
  self.htmlInheritedFrom = origins
end

-- ---- events ------------------------------------------------------------------------

local kEvents = {
  onclick = "onClick",
  onchange = "onHtmlChange",
  ondoubleclick = "onDoubleClick",
  onhover = "onHoverChange",
  onfocus = "onFocusChange",
  onkeypress = "onKeyPress",
}

-- Runs the controller's function of that name with the widget and the
-- event's arguments; true unless the function answers false.
local function callController(moduleName, name, widget, ...)
  local controller = s_controllers[moduleName]
  local handler = controller and controller[name]
  if type(handler) ~= "function" then
    g_logger.warning("html.lua: module " .. moduleName .. " has no function " .. name)
    return false
  end
  return handler(controller, widget, ...) ~= false
end

local function bindEvents(widget, attributes, moduleName)
  for attribute, name in pairs(attributes) do
    local field = kEvents[attribute]
    if field and name:match(kNamePattern) then
      widget[field] = function(self, ...)
        return callController(moduleName, name, self, ...)
      end
    elseif attribute:sub(1, 2) == "on" then
      g_logger.warning("html.lua: " .. attribute .. '="' .. name .. '" of module ' .. moduleName ..
                       " names no event and function")
    end
  end
end

-- A check box flips, a radio button checks itself and unchecks the others
-- of its group; either then reports its change.
local function clickInput(widget)
  if widget.htmlRadioGroup then
    if widget:isChecked() then
      return true
    end
    Html.check(widget)
  else
    widget:setChecked(not widget:isChecked())
  end
  if widget.onHtmlChange then
    widget:onHtmlChange(widget:isChecked())
  end
  return true
end

function Html.check(widget)
  if widget.htmlRadioGroup then
    UIRadioGroup.check(widget.htmlRadioGroup, widget)
  else
    widget:setChecked(true)
  end
end

function UIWidget:onCreateByHTML(tag, attributes, moduleName, html)
  if tag == "" then
    self:setTextAutoResize(true)
    self:resizeToText()
    return
  end
  bindEvents(self, attributes, moduleName)
  if tag == "input" and (attributes.type == "checkbox" or attributes.type == "radio") then
    self.onClick = clickInput
  elseif tag == "select" then
    self.onClick = HtmlComboBox.open
  else
    showOwnText(self, moduleName, html)
  end
end

-- ---- repeated templates ------------------------------------------------------------

local function buildLoop(loop, documentId)
  local list = resolve(loop.moduleName, loop.listName, loop.scope)
  if type(list) ~= "table" then
    return
  end
  for index, entry in ipairs(list) do
    local outer = s_scope
    s_scope = {names = {[loop.itemName] = entry, index = index}, outer = loop.scope}
    local ok, copy = pcall(g_html.createWidgetFromHTML, loop.html, loop.parent, documentId)
    s_scope = outer
    if not ok then
      g_logger.error("html.lua: a copy of a list of module " .. loop.moduleName .. " failed: " .. tostring(copy))
      return
    end
    if copy then
      loop.parent:moveChildToIndex(copy, loop.position + index)
    end
  end
  if loop.finished ~= "" then
    callController(loop.moduleName, loop.finished, loop.parent)
  end
end

-- "item in list": one copy of the template for each entry of the list,
-- where the template stood, "item" naming the entry inside it.
function UIWidget:__childFor(moduleName, expression, html, childCount, finished)
  local itemName, listName = expression:match("^%s*([%a_][%w_]*)%s+in%s+(.-)%s*$")
  if not itemName then
    g_logger.warning("html.lua: *for=\"" .. expression .. "\" of module " .. moduleName .. " is no 'item in list'")
    return
  end
  local loop = {
    moduleName = moduleName, itemName = itemName, listName = listName, html = html, parent = self,
    position = childCount, finished = finished or "", scope = s_scope,
  }
  local pending = s_pendingLoops[moduleName]
  if pending then
    pending[#pending + 1] = loop
  elseif s_documents[moduleName] then
    buildLoop(loop, s_documents[moduleName])
  end
end

-- ---- documents ------------------------------------------------------------------------

-- Loads the module's HTML file under the parent (the root widget when
-- none): its id, 0 when the file holds nothing. The error of a file that
-- cannot be read goes to the caller.
function Html.load(moduleName, fileName, parent)
  s_pendingLoops[moduleName] = {}
  local ok, id = pcall(g_html.load, moduleName, fileName, parent)
  local loops = s_pendingLoops[moduleName]
  s_pendingLoops[moduleName] = nil
  if not ok then
    error(id, 0)
  end
  if id ~= 0 then
    s_documents[moduleName] = id
    for _, loop in ipairs(loops) do
      buildLoop(loop, id)
    end
  end
  return id
end

function Html.destroy(moduleName)
  local id = s_documents[moduleName]
  s_documents[moduleName] = nil
  s_bindings[moduleName] = nil
  if id then
    g_html.destroy(id)
  end
end

function Html.documentOf(moduleName)
  return s_documents[moduleName]
end

-- ---- radio groups ------------------------------------------------------------------------

-- The group of the radio buttons of one name: a widget outside the tree,
-- which the document destroys with itself, that keeps one button checked.
UIRadioGroup = {}

function UIRadioGroup.create()
  local group = UIWidget.create()
  group.buttons = {}
  group.addWidget = UIRadioGroup.addWidget
  return group
end

function UIRadioGroup.addWidget(group, widget)
  group.buttons[#group.buttons + 1] = widget
  widget.htmlRadioGroup = group
  if widget:isChecked() then
    UIRadioGroup.check(group, widget)
  end
end

function UIRadioGroup.check(group, widget)
  for _, button in ipairs(group.buttons) do
    if not button:isDestroyed() then
      button:setChecked(button == widget)
    end
  end
end

function UIRadioGroup.getChecked(group)
  for _, button in ipairs(group.buttons) do
    if not button:isDestroyed() and button:isChecked() then
      return button
    end
  end
  return nil
end

-- ---- the combo box of a select element ---------------------------------------------------

-- A button that shows its chosen option and, clicked, opens the list of its
-- options under itself; a click on one chooses it, a click elsewhere closes
-- the list.
HtmlComboBox = {}

function UIWidget:addOptionFromHtml(text, value)
  self.htmlOptions = self.htmlOptions or {}
  self.htmlOptions[#self.htmlOptions + 1] = {text = text:match("^%s*(.-)%s*$"), value = value}
  if #self.htmlOptions == 1 then
    HtmlComboBox.select(self, value, true)
  end
end

-- Chooses the option of that value; one not among the options changes
-- nothing. A quiet choice does not report the change.
function HtmlComboBox.select(box, value, quiet)
  for _, option in ipairs(box.htmlOptions or {}) do
    if option.value == value then
      box.htmlValue = value
      Html.setText(box, option.text)
      if not quiet and box.onHtmlChange then
        box:onHtmlChange(value)
      end
      return true
    end
  end
  return false
end

function HtmlComboBox.open(box)
  local root = g_ui.getRootWidget()
  local catcher = g_ui.createWidget("UIWidget", root)
  catcher:setId("htmlComboBoxList")
  catcher:fill("parent")
  catcher.onClick = function(self)
    self:destroy()
    return true
  end
  local list = g_ui.createWidget("HtmlComboBoxList", catcher)
  local rect = box:getRect()
  list:setRect({x = rect.x, y = rect.y + rect.height, width = rect.width, height = list:getHeight()})
  for _, option in ipairs(box.htmlOptions or {}) do
    local item = g_ui.createWidget("HtmlComboBoxItem", list)
    item:setText(option.text)
    item.onClick = function()
      catcher:destroy()
      HtmlComboBox.select(box, option.value)
      return true
    end
  end
  return true
end
