-- The client's first script: it runs once the window, the graphics and the
-- user interface are up, before the loops start. The modules it will load
-- come with the widgets; for now it only says that the client started.
g_logger.info("init.lua: the client is starting")
g_window.setTitle(g_app.getName())
