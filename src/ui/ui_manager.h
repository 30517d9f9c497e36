#pragma once

#include <memory>

#include "ui/ui_widget.h"

// Owns the root of the widget tree.
class UIManager
{
public:
    void init()
    {
        m_rootWidget = std::make_shared<UIWidget>();
        m_rootWidget->setId("root");
    }

    // Drops the root, and with it every widget that only the tree holds. Must
    // run before process exit, while g_stats still exists.
    void terminate() { m_rootWidget.reset(); }

    UIWidgetPtr getRootWidget() const { return m_rootWidget; }

private:
    UIWidgetPtr m_rootWidget;
};

extern UIManager g_ui;
