// The graphics layer's process-wide objects, in the order they must be
// built. The window itself is the platform layer's one static instance, which
// g_window names.

#include "graphics/draw_pool_manager.h"
#include "graphics/mouse.h"

DrawPoolManager g_drawPool;
Mouse g_mouse;
