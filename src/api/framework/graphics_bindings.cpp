// g_graphics: the graphics device's figures.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "graphics/graphics.h"

namespace api {

// Gives scripts four getters of g_graphics and no setter, so nothing in this table changes the
// device. The table is registered first because the binds below file their names in it.
void bindGraphics()
{
    const std::string table = "g_graphics";
    Graphics* graphics = &g_graphics;
    registerSingleton(table);
    bindSingleton(table, "getViewportSize", &Graphics::getViewportSize, graphics);
    bindSingleton(table, "getVendor", &Graphics::getVendor, graphics);
    bindSingleton(table, "getRenderer", &Graphics::getRenderer, graphics);
    bindSingleton(table, "getVersion", &Graphics::getVersion, graphics);
}

} // namespace api
