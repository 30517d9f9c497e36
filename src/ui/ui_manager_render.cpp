// Drawing the widget tree into the foreground user-interface pool.

#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "ui/ui_manager.h"

void UIManager::render(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::Foreground || !m_rootWidget || !g_drawPool.get(drawPane))
        return;
    // The build may run on a pool worker: the root is held for its length.
    const UIWidgetPtr root = m_rootWidget;
    const Size viewport = g_graphics.getViewportSize();
    g_drawPool.preDraw(
        drawPane, [&root, drawPane] { root->draw(root->getRect(), drawPane); }, nullptr,
        Rect(Point(0, 0), Point(viewport.width() - 1, viewport.height() - 1)), Rect(), Color::alpha);
}
