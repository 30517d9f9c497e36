-- The client's first script: it runs once the window, the graphics and the
-- user interface are up, before the loops start. It names the window, loads
-- the bundled fonts (the first becomes the default font and the second the
-- widgets' default), imports the shared styles and shows the first screen.
g_logger.info("init.lua: the client is starting")
g_window.setTitle(g_app.getName())

for _, font in ipairs({"/fonts/sans-11px-smooth", "/fonts/sans-11px-rounded", "/fonts/sans-8px-rounded"}) do
  if not g_fonts.importFont(font) then
    g_logger.warning("init.lua: the font " .. font .. " did not load")
  end
end

if not g_ui.importStyle("/styles/widgets") then
  g_logger.warning("init.lua: the shared styles did not load")
end
if not g_ui.displayUI("/ui/welcome") then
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
