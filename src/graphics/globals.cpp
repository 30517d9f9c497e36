// The graphics layer's process-wide objects, in the order they must be
// built. The window itself is the platform layer's one static instance, which
// g_window names.

#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/mouse.h"
#include "graphics/shader_manager.h"
#include "graphics/text/font_manager.h"
#include "graphics/texture_manager.h"

// Textures ask the device whether their GL names may still be deleted, so
// the device outlives the texture manager.
Graphics g_graphics;
TextureManager g_textures;
// Programs hold textures: the registry goes before the texture manager.
ShaderManager g_shaders;
// Fonts hold textures: the registry goes before the texture manager.
FontManager g_fonts;
DrawPoolManager g_drawPool;
Mouse g_mouse;
