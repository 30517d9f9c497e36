// g_ui: the style registry, widgets from markup, the widget manager's root, its pointer bookkeeping and debug boxes.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "core/cvml/cvml_node.h"
#include "ui/ui_manager.h"

namespace api {

void bindUIManager()
{
    const std::string table = "g_ui";
    UIManager* ui = &g_ui;
    registerSingleton(table);
    bindSingleton(table, "clearStyles", &UIManager::clearStyles, ui);
    bindSingleton(table, "importStyle", &UIManager::importStyle, ui);
    bindSingleton(table, "getStyle", &UIManager::getStyle, ui);
    bindSingleton(table, "getStyleName", &UIManager::getStyleName, ui);
    bindSingleton(table, "getStyleClass", &UIManager::getStyleClass, ui);
    bindSingleton(table, "loadUI", &UIManager::loadUI, ui);
    // The third argument, true, lets the text bind Lua code; text built
    // from outside strings must leave it out.
    bindSingleton(table, "loadUIFromString", &UIManager::loadUIFromString, ui);
    bindSingleton(table, "displayUI", &UIManager::displayUI, ui);
    bindSingleton(table, "createWidget", &UIManager::createWidget, ui);
    bindSingleton(table, "createWidgetFromCVML", &UIManager::createWidgetFromCVML, ui);
    bindSingleton(table, "getRootWidget", &UIManager::getRootWidget, ui);
    bindSingleton(table, "getDraggingWidget", &UIManager::getDraggingWidget, ui);
    bindSingleton(table, "getPressedWidget", &UIManager::getPressedWidget, ui);
    bindSingleton(table, "setDebugBoxesDrawing", &UIManager::setDebugBoxesDrawing, ui);
    bindSingleton(table, "isDrawingDebugBoxes", &UIManager::isDrawingDebugBoxes, ui);
    bindSingleton(table, "isMouseGrabbed", &UIManager::isMouseGrabbed, ui);
    bindSingleton(table, "isKeyboardGrabbed", &UIManager::isKeyboardGrabbed, ui);
}

} // namespace api
