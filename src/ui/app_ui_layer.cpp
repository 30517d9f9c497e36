#include "ui/app_ui_layer.h"

#include "core/app/application.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/painter.h"
#include "graphics/platform_window.h"
#include "graphics/text/font_manager.h"
#include "ui/ui_manager.h"

AppInterfaceLayer g_appInterfaceLayer;

void AppInterfaceLayer::init()
{
    g_ui.init();
}

void AppInterfaceLayer::terminate()
{
    // The start text lets go of its font before the fonts are dropped.
    m_startText.setFont(nullptr);
    g_ui.terminate();
}

void AppInterfaceLayer::resize(const Size& size)
{
    g_ui.resize(size);
}

void AppInterfaceLayer::render()
{
    const auto root = g_ui.getRootWidget();
    if (root && root->hasChildren()) {
        g_ui.render(DrawPoolType::Foreground);
        return;
    }
    g_drawPool.preDraw(DrawPoolType::Foreground, [this] { drawStartText(); });
}

void AppInterfaceLayer::drawStartText()
{
    // Fonts are imported by the scripts on this thread, so the default font
    // is read here without a lock.
    m_startText.setFont(g_fonts.getDefaultFont());
    m_startText.setText(g_app.getName() + " " + Application::getVersion());
    m_startText.draw(Rect(Point(0, 0), g_painter->getResolution()), Color::white);
}

void AppInterfaceLayer::routeInput(std::function<void(std::function<void()>)> route)
{
    // The window fills one event record and reuses it: each handler keeps its
    // own copy for when route runs it.
    g_window.setInputEventCallback(
        [route = std::move(route)](const InputEvent& event) { route([event] { g_ui.inputEvent(event); }); });
}
