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
    // Drops the root, and with it every widget that only the tree holds. Must
    // run before process exit, while g_stats still exists.
    void terminate();

    UIWidgetPtr getRootWidget() const { return m_rootWidget; }

    Reading readWidgets(const std::set<UIWidget*>& liveWidgets) override;

private:
    UIWidgetPtr m_rootWidget;
};

extern UIManager g_ui;
