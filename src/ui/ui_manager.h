#pragma once

#include <memory>
#include <set>

#include "core/app/widget_census.h"
#include "ui/ui_widget.h"

// Owns the root of the widget tree, and is the census the statistics report
// reads the widgets through.
class UIManager final : public WidgetCensus
{
public:
    UIManager();
    ~UIManager() override;
    UIManager(const UIManager&) = delete;
    UIManager& operator=(const UIManager&) = delete;

    void init();
    // Destroys the tree and drops the root, and with it every widget that only
    // the tree holds. Must run before process exit, while g_stats still exists.
    void terminate();

    UIWidgetPtr getRootWidget() const { return m_rootWidget; }
    UIWidgetPtr getHoveredWidget() const { return m_hoveredWidget; }
    UIWidgetPtr getPressedWidget() const { return m_pressedWidget; }
    UIWidgetPtr getDraggingWidget() const { return m_draggingWidget; }
    // Outlines every widget's rectangle while drawing, for finding layout
    // mistakes on the screen.
    void setDebugBoxesDrawing(bool enabled) { m_drawDebugBoxes = enabled; }
    bool isDrawingDebugBoxes() const { return m_drawDebugBoxes; }
    // Builds the foreground user-interface pool from the widget tree, on the
    // thread that prepares that pool; other pool types draw nothing.
    void render(DrawPoolType drawPane);

    // What the widget tree reports. The pointer routing that tracks the
    // hovered widget comes with input handling; until then a widget that
    // appears, disappears or changes state leaves nothing to recompute.
    void onWidgetAppear(const UIWidgetPtr& /*widget*/) {}
    void onWidgetDisappear(const UIWidgetPtr& /*widget*/) {}
    void updateHoveredWidget(bool /*now*/ = false) {}
    // Forgets a destroyed widget wherever the manager still refers to it.
    void onWidgetDestroy(const UIWidgetPtr& widget);

    Reading readWidgets(const std::set<UIWidget*>& liveWidgets) override;

private:
    UIWidgetPtr m_rootWidget;
    UIWidgetPtr m_hoveredWidget;
    UIWidgetPtr m_pressedWidget;
    UIWidgetPtr m_draggingWidget;
    bool m_drawDebugBoxes = false;
};

extern UIManager g_ui;
