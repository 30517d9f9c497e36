-- The window and graphics singletons, each name called from a script on a
-- window with an OpenGL context. The work directory holds cursor.png,
-- cursors.cvml, tile.png, tint.frag and DejaVuSans.ttf.

-- g_window: the platform window's operations
g_window.resize({width = 320, height = 240})
g_window.move({x = 10, y = 20})
g_window.setMinimumSize({width = 100, height = 80})
g_window.show()
g_window.poll()
assert(type(g_window.isVisible()) == 'boolean')
g_window.hide()
g_window.poll()
g_window.show()
g_window.setVerticalSync(false)
g_window.setIcon('/tile.png')
g_window.setSystemCursor('pointer')
g_window.restoreMouseCursor()
g_window.hideMouse()
g_window.showMouse()
g_window.setMouseCursor(-1)
g_window.maximize()
g_window.poll()
g_window.setFullscreen(false)
g_window.poll()

-- g_window: the state
assert(type(g_window.isFullscreen()) == 'boolean')
assert(type(g_window.isMaximized()) == 'boolean')
assert(type(g_window.hasFocus()) == 'boolean')
assert(type(g_window.getUnmaximizedSize().width) == 'number')
assert(type(g_window.getUnmaximizedPos().x) == 'number')
assert(g_window.getX() == g_window.getPosition().x)
assert(g_window.getY() == g_window.getPosition().y)
assert(type(g_window.getKeyboardModifiers()) == 'number')
assert(not g_window.isMouseButtonPressed(1))

-- g_mouse
g_mouse.loadCursors('/cursors')
assert(g_mouse.getCursorId('default') >= 0)
g_mouse.addCursor('hand', '/cursor.png', {x = 1, y = 1})
assert(g_mouse.getCursorId('hand') >= 0)
assert(g_mouse.pushCursor('hand'))
assert(g_mouse.isCursorChanged())
g_mouse.popCursor('hand')
assert(not g_mouse.isPressed(1))

-- g_graphics
local viewport = g_graphics.getViewportSize()
assert(type(viewport.width) == 'number' and type(viewport.height) == 'number')

-- g_textures
g_textures.preload('/tile.png', false)
assert(not g_textures.setVideoEnabled('/tile.png', true))
assert(g_textures.getVideoDecodedFrames('/tile.png') == 0)
g_textures.liveReload()
g_textures.clearCache()

-- g_shaders
g_shaders.createShader('api_empty', false)
g_shaders.createFragmentShader('api_file', '/tint.frag', false)
g_shaders.createFragmentShaderFromCode('api_code', 'void main() { gl_FragColor = vec4(1.0); }', false)
g_shaders.setupMapShader('api_code')
g_shaders.setupTextShader('api_code')
g_shaders.setupItemShader('api_code')
g_shaders.setupOutfitShader('api_code')
g_shaders.setupMountShader('api_code')
g_shaders.addMultiTexture('api_code', '/tile.png')
local painterShader = g_shaders.getShader('api_code')
assert(painterShader ~= nil)
painterShader:addMultiTexture('/tile.png')
g_shaders.setScreenShader('api_code')
g_shaders.setScreenShader('')

-- g_app, second block
assert(not g_app.isOnInputEvent())
g_app.optimize(false)
g_app.forceEffectOptimization(false)
g_app.setDrawEffectOnTop(true)
assert(type(g_app.getGraphicsFps()) == 'number' and type(g_app.getProcessingFps()) == 'number')
g_app.setTargetFps(30)
assert(g_app.getTargetFps() == 30)
g_app.resetTargetFps()
assert(g_app.getTargetFps() == 0)
g_app.setLoadingAsyncTexture(false)
-- Without the graphics layer the scale stays 1.
g_app.setHUDScale(2)
assert(not g_app.isScaled())
g_app.setCreatureInformationScale(1.5)
g_app.setAnimatedTextScale(1.5)
g_app.setStaticTextScale(1.5)
g_app.doScreenshot('shot.png')
g_app.doMapScreenshot('map.png')

-- g_fonts: a TrueType face from the work directory; a size left out is 0,
-- which no face is rendered at
assert(g_fonts.importFont('/DejaVuSans.ttf'))
assert(g_fonts.fontExists('DejaVuSans_12'))
assert(g_fonts.importFontWithSize('/DejaVuSans.ttf', 14))
assert(g_fonts.fontExists('DejaVuSans_14'))
assert(not g_fonts.importFontWithSize('/DejaVuSans.ttf'))
assert(not g_fonts.importFont('/no-such-font'))
g_fonts.clearFonts()
assert(not g_fonts.fontExists('DejaVuSans_12'))
