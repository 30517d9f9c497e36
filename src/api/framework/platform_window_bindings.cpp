// g_window: the program's window. The first twenty names run the platform
// window's own operations through the virtual slots.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "graphics/platform_window.h"

namespace api {

namespace {

// Binds the twenty operations that each platform's window carries out in its own way. A pointer to
// a virtual member is resolved when it is called, so naming PlatformWindow::move still runs the
// override of the actual window, and no platform type has to appear here. A new name belongs in
// this group if its member is virtual, whether it reads or changes something: getDisplaySize and
// getClipboardText are here for that reason.
void bindWindowOperations(const std::string& table, PlatformWindow* window)
{
    bindSingleton(table, "move", &PlatformWindow::move, window);
    bindSingleton(table, "resize", &PlatformWindow::resize, window);
    bindSingleton(table, "show", &PlatformWindow::show, window);
    bindSingleton(table, "hide", &PlatformWindow::hide, window);
    bindSingleton(table, "poll", &PlatformWindow::poll, window);
    bindSingleton(table, "maximize", &PlatformWindow::maximize, window);
    bindSingleton(table, "restoreMouseCursor", &PlatformWindow::restoreMouseCursor, window);
    bindSingleton(table, "setSystemCursor", &PlatformWindow::setSystemCursor, window);
    bindSingleton(table, "showMouse", &PlatformWindow::showMouse, window);
    bindSingleton(table, "hideMouse", &PlatformWindow::hideMouse, window);
    bindSingleton(table, "setTitle", &PlatformWindow::setTitle, window);
    bindSingleton(table, "setMouseCursor", &PlatformWindow::setMouseCursor, window);
    bindSingleton(table, "setMinimumSize", &PlatformWindow::setMinimumSize, window);
    bindSingleton(table, "setFullscreen", &PlatformWindow::setFullscreen, window);
    bindSingleton(table, "setVerticalSync", &PlatformWindow::setVerticalSync, window);
    bindSingleton(table, "setIcon", &PlatformWindow::setIcon, window);
    bindSingleton(table, "setClipboardText", &PlatformWindow::setClipboardText, window);
    bindSingleton(table, "getDisplaySize", &PlatformWindow::getDisplaySize, window);
    bindSingleton(table, "getClipboardText", &PlatformWindow::getClipboardText, window);
    bindSingleton(table, "getPlatformType", &PlatformWindow::getPlatformType, window);
}

// Binds the names outside the virtual group, nearly all of them queries about size, position,
// input and window state; setKeyDelay is the one setter. The split from the group above follows
// how the member is called, not its subject, so getDisplayWidth is here while getDisplaySize is
// above. Scripts see no difference, since both groups go into the same table.
void bindWindowState(const std::string& table, PlatformWindow* window)
{
    bindSingleton(table, "getDisplayWidth", &PlatformWindow::getDisplayWidth, window);
    bindSingleton(table, "getDisplayHeight", &PlatformWindow::getDisplayHeight, window);
    bindSingleton(table, "getUnmaximizedSize", &PlatformWindow::getUnmaximizedSize, window);
    bindSingleton(table, "getSize", &PlatformWindow::getSize, window);
    bindSingleton(table, "getWidth", &PlatformWindow::getWidth, window);
    bindSingleton(table, "getHeight", &PlatformWindow::getHeight, window);
    bindSingleton(table, "getUnmaximizedPos", &PlatformWindow::getUnmaximizedPos, window);
    bindSingleton(table, "getPosition", &PlatformWindow::getPosition, window);
    bindSingleton(table, "getX", &PlatformWindow::getX, window);
    bindSingleton(table, "getY", &PlatformWindow::getY, window);
    bindSingleton(table, "getMousePosition", &PlatformWindow::getMousePosition, window);
    bindSingleton(table, "getKeyboardModifiers", &PlatformWindow::getKeyboardModifiers, window);
    bindSingleton(table, "isKeyPressed", &PlatformWindow::isKeyPressed, window);
    bindSingleton(table, "isMouseButtonPressed", &PlatformWindow::isMouseButtonPressed, window);
    bindSingleton(table, "isVisible", &PlatformWindow::isVisible, window);
    bindSingleton(table, "isFullscreen", &PlatformWindow::isFullscreen, window);
    bindSingleton(table, "isMaximized", &PlatformWindow::isMaximized, window);
    bindSingleton(table, "hasFocus", &PlatformWindow::hasFocus, window);
    bindSingleton(table, "getDisplayDensity", &PlatformWindow::getDisplayDensity, window);
    bindSingleton(table, "setKeyDelay", &PlatformWindow::setKeyDelay, window);
}

} // namespace

// Registers the table once, then lets two helpers fill it. The helpers receive just its name and
// rely on this registration having been done. Their order does not matter, because no name occurs
// in both groups.
void bindPlatformWindow()
{
    const std::string table = "g_window";
    registerSingleton(table);
    // The window is passed as a PlatformWindow pointer taken now and used by the later calls, so
    // g_window must refer to the same object for as long as scripts can run.
    bindWindowOperations(table, &g_window);
    bindWindowState(table, &g_window);
}

} // namespace api
