// g_mouse: the mouse cursors.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "graphics/mouse.h"

namespace api {

// Gives scripts the cursor operations and the button query of the one g_mouse object. Because that
// object is shared, a cursor pushed by one module is pushed for the whole program, and a script
// that pushes one should also pop it.
void bindMouse()
{
    const std::string table = "g_mouse";
    Mouse* mouse = &g_mouse;
    registerSingleton(table);
    bindSingleton(table, "loadCursors", &Mouse::loadCursors, mouse);
    bindSingleton(table, "addCursor", &Mouse::addCursor, mouse);
    bindSingleton(table, "pushCursor", &Mouse::pushCursor, mouse);
    bindSingleton(table, "popCursor", &Mouse::popCursor, mouse);
    bindSingleton(table, "isCursorChanged", &Mouse::isCursorChanged, mouse);
    bindSingleton(table, "setUseNativeCursor", &Mouse::setUseNativeCursor, mouse);
    bindSingleton(table, "isUsingNativeCursor", &Mouse::isUsingNativeCursor, mouse);
    bindSingleton(table, "isPressed", &Mouse::isPressed, mouse);
    bindSingleton(table, "getCursorId", &Mouse::getCursorId, mouse);
}

} // namespace api
