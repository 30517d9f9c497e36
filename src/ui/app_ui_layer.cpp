#include "ui/app_ui_layer.h"

#include "graphics/draw_pool_manager.h"
#include "ui/ui_manager.h"

AppInterfaceLayer g_appInterfaceLayer;

void AppInterfaceLayer::init()
{
    g_ui.init();
}

void AppInterfaceLayer::terminate()
{
    g_ui.terminate();
}

void AppInterfaceLayer::resize(const Size&)
{
    // Laying the widgets out at a size comes with the widget tree's layouts.
}

void AppInterfaceLayer::render()
{
    // The root widget draws its tree into this frame once widgets draw.
    g_drawPool.preDraw(DrawPoolType::Foreground, nullptr);
}

void AppInterfaceLayer::routeInput(std::function<void(std::function<void()>)>)
{
    // Input reaches the widgets once the interface handles input events.
}
