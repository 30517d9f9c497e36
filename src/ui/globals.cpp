// The widget layer's process-wide objects.

#include "ui/ui_manager.h"

// Widgets report to g_stats until the last of them is gone: terminate() drops
// the tree before the process ends.
UIManager g_ui;
