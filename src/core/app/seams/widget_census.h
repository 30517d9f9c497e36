#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

class UIWidget;

// What the statistics report needs of the widget layer, which registers its
// census here while it exists. The report keeps the set of live widgets; the
// census walks the tree and reads the widgets, which only it can see into.
class WidgetCensus
{
public:
    // A widget reachable from the root, with the number of widgets below it.
    struct TreeNode
    {
        std::string id;
        int count = 0; // widgets below this one, at any depth
        std::vector<TreeNode> children;
    };

    // One live widget: the script location that created it, its owners, and
    // whether the walk from the root reached it.
    struct WidgetReading
    {
        std::string source;
        long useCount = 0;
        bool reached = false;
    };

    struct Reading
    {
        std::optional<TreeNode> tree;       // none without a root
        std::vector<WidgetReading> widgets; // in the order of the live set
    };

    virtual ~WidgetCensus() = default;

    // Walks the tree from the root, then reads every live widget while the
    // walk still holds a reference to each widget it reached (the use counts
    // include it). Runs on the logic thread, which owns the widgets.
    virtual Reading readWidgets(const std::set<UIWidget*>& liveWidgets) = 0;
};

extern WidgetCensus* g_widgetCensus;
