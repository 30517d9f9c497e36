// g_ui: the widget manager's root, its pointer bookkeeping and debug boxes.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "ui/ui_manager.h"

namespace api {

void bindUIManager()
{
    const std::string table = "g_ui";
    // The bindings keep using this one object, so scripts call the functions on the g_ui table
    // without passing an instance.
    UIManager* ui = &g_ui;
    // The table is registered first, and the shared name makes every entry below land in it.
    registerSingleton(table);
    bindSingleton(table, "getRootWidget", &UIManager::getRootWidget, ui);
    bindSingleton(table, "getDraggingWidget", &UIManager::getDraggingWidget, ui);
    bindSingleton(table, "getPressedWidget", &UIManager::getPressedWidget, ui);
    bindSingleton(table, "setDebugBoxesDrawing", &UIManager::setDebugBoxesDrawing, ui);
    bindSingleton(table, "isDrawingDebugBoxes", &UIManager::isDrawingDebugBoxes, ui);
    bindSingleton(table, "isMouseGrabbed", &UIManager::isMouseGrabbed, ui);
    bindSingleton(table, "isKeyboardGrabbed", &UIManager::isKeyboardGrabbed, ui);
}

} // namespace api
