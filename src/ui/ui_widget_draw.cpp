// The draw walk: each widget queues its own content and then its children
// into the pool the calling thread builds (the foreground user-interface
// pool), which the main thread draws later.
//
// The walk may run on a pool worker while the logic thread waits for it. It
// only reads the tree and queues commands: nothing here moves a widget, runs
// a script or touches OpenGL. Work that would (a shader lookup) is posted to
// g_dispatcher and happens on the logic thread before the next build.

#include <memory>
#include <string>

#include "core/app/event_dispatcher.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/shader_manager.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

constexpr float kRadiansPerDegree = 0.017453293f;

DrawPool& currentPool()
{
    return *g_drawPool.getCurrentPool();
}

// Sets the pool's draw order for the painter's queueing and back to the
// first list after it.
class DrawOrderScope
{
public:
    explicit DrawOrderScope(uint8_t order) { currentPool().setDrawOrder(DrawOrder(order)); }
    ~DrawOrderScope() { currentPool().setDrawOrder(DrawOrder::First); }
    DrawOrderScope(const DrawOrderScope&) = delete;
    DrawOrderScope& operator=(const DrawOrderScope&) = delete;
};

} // namespace

void UIWidget::draw(const Rect& visibleRect, DrawPoolType drawPane)
{
    DrawPool& pool = currentPool();
    const bool clipping = clipsChildren();
    Rect oldClipRect;
    if (clipping) {
        oldClipRect = pool.getClipRect();
        pool.setClipRect(visibleRect);
    }
    const bool rotated = m_rotation != 0.0f;
    if (rotated) {
        pool.pushTransformMatrix();
        const Point center = m_rect.center();
        pool.rotate(float(center.x), float(center.y), m_rotation * kRadiansPerDegree);
    }

    drawSelf(drawPane);

    if (!m_children.empty()) {
        // The pool reads an empty clip rect as no clip at all: children that
        // no part of the padding rect shows are not drawn, rather than drawn
        // unclipped.
        const Rect childClip = clipping ? visibleRect.intersection(getPaddingRect()) : Rect();
        if (clipping)
            pool.setClipRect(childClip.isValid() ? childClip : Rect());
        if (!clipping || childClip.isValid())
            drawChildren(visibleRect, drawPane);
    }

    if (rotated)
        pool.popTransformMatrix();
    if (clipping)
        pool.setClipRect(oldClipRect);
}

void UIWidget::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::Foreground)
        return;
    const bool shaded = hasShader();
    if (shaded)
        currentPool().setShaderProgram(m_shader, false, nullptr);

    if (m_backgroundColor.aF() > kVisibleAlpha)
        drawBackground(m_rect);
    drawImage(m_rect);
    drawIcon(m_rect);
    drawText(m_rect);
    drawBorder(m_rect);

    if (shaded)
        currentPool().resetShaderProgram();
}

void UIWidget::drawChildren(const Rect& visibleRect, DrawPoolType drawPane)
{
    for (const auto& child : m_children)
        drawChild(child, visibleRect, drawPane);
}

// Children outside the visible rectangle are not drawn, except under an HTML
// widget whose overflow is visible: what it does not clip it shows.
Rect UIWidget::childVisibleRect(const UIWidget& child, const Rect& visibleRect) const
{
    if (isOnHtml() && m_overflow == OverflowType::Visible)
        return child.m_rect;
    if (child.m_rect.intersects(visibleRect))
        return child.m_rect.intersection(visibleRect);
    return Rect();
}

void UIWidget::drawChild(const UIWidgetPtr& child, const Rect& visibleRect, DrawPoolType drawPane)
{
    if (!child || !child->hasProp(PropVisible) || child->m_opacity <= kVisibleAlpha)
        return;
    if (!child->isOnHtml() && !child->m_rect.isValid())
        return;
    const Rect childRect = childVisibleRect(*child, visibleRect);
    if (!childRect.isValid())
        return;

    // Intended: a widget is drawn at the smallest opacity along its chain of
    // ancestors, not at their product, so a faded panel does not fade its
    // half-transparent children further.
    DrawPool& pool = currentPool();
    const float oldOpacity = pool.getOpacity();
    if (oldOpacity > child->m_opacity)
        pool.setOpacity(child->m_opacity);

    child->draw(childRect, drawPane);

    if (drawPane == DrawPoolType::Foreground && g_ui.isDrawingDebugBoxes())
        g_drawPool.addBoundingRect(child->m_rect, child->isFocused() ? Color::yellow : Color::green, 1);
    pool.setOpacity(oldOpacity);
}

void UIWidget::drawBackground(const Rect& screenRect)
{
    if (m_backgroundColor.aF() <= 0.0f)
        return;
    Rect drawRect = screenRect.translated(m_backgroundRect.topLeft());
    if (m_backgroundRect.isValid())
        drawRect.setSize(m_backgroundRect.size());
    const DrawOrderScope order(m_backgroundDrawOrder);
    g_drawPool.addFilledRect(drawRect, m_backgroundColor);
}

void UIWidget::drawBorder(const Rect& screenRect)
{
    const DrawOrderScope order(m_borderDrawOrder);
    const int x1 = screenRect.left(), y1 = screenRect.top(), x2 = screenRect.right(), y2 = screenRect.bottom();
    const auto side = [](int width, int left, int top, int right, int bottom, const Color& color) {
        if (width <= 0)
            return;
        Rect rect;
        rect.setCoords(left, top, right, bottom);
        g_drawPool.addFilledRect(rect, color);
    };
    // The corners belong to two sides; the later side covers them.
    const EdgeGroup& w = m_borderWidth;
    side(w.top, x1, y1, x2, y1 + w.top - 1, m_borderColor[kSideTop]);
    side(w.right, x2 - w.right + 1, y1, x2, y2, m_borderColor[kSideRight]);
    side(w.bottom, x1, y2 - w.bottom + 1, x2, y2, m_borderColor[kSideBottom]);
    side(w.left, x1, y1, x1 + w.left - 1, y2, m_borderColor[kSideLeft]);
}

void UIWidget::setShader(const std::string_view name)
{
    if (name.empty()) {
        m_shader = nullptr;
        return;
    }
    // The lookup runs on the logic thread after the caller; tasks run in
    // posting order, so the last request wins. The task does not keep the
    // widget alive.
    const std::weak_ptr<UIWidget> weakSelf = static_self_cast<UIWidget>();
    g_dispatcher.addEvent([weakSelf, shaderName = std::string(name)] {
        const UIWidgetPtr self = weakSelf.lock();
        if (!self || self->isDestroyed())
            return;
        self->m_shader = g_shaders.getShader(shaderName);
    });
}
