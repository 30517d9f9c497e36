-- The client's first script: it runs once the window, the graphics and the
-- user interface are up, before the loops start. The modules it will load
-- come with the widgets; for now it names the window and loads the bundled
-- fonts, the first of which becomes the default font and the second the
-- widgets' default.
g_logger.info("init.lua: the client is starting")
g_window.setTitle(g_app.getName())

for _, font in ipairs({"/fonts/sans-11px-smooth", "/fonts/sans-11px-rounded", "/fonts/sans-8px-rounded"}) do
  if not g_fonts.importFont(font) then
    g_logger.warning("init.lua: the font " .. font .. " did not load")
  end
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
