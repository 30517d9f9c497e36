#pragma once

// A flex container "box" at the top-left of a FlowTree holding the items
// "i0", "i1", ... in child order; a case gives the style keys of the box and
// of each item as a style file does, and the item rects that the flush after
// the items' styles leaves.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "core/cvml/cvml_node.h"
#include "html/layout/flow_tree.h"

namespace testsupport {

using StyleKeys = std::vector<std::pair<std::string, std::string>>;

inline void applyStyle(UIWidget& widget, const StyleKeys& keys)
{
    const auto node = CVMLNode::create("style");
    for (const auto& [key, value] : keys)
        node->addChild(CVMLNode::create(key, value));
    widget.parseBaseStyle(node);
}

inline std::string itemId(size_t index)
{
    return "i" + std::to_string(index);
}

inline std::string flexMarkup(size_t items)
{
    std::string html = "<div id=\"box\">";
    for (size_t i = 0; i < items; ++i)
        html += "<div id=\"" + itemId(i) + "\"></div>";
    return html + "</div>";
}

struct FlexCase
{
    const char* name;
    StyleKeys box;
    std::vector<StyleKeys> items;
    std::vector<Rect> expected;
    // Run after the styles, before the flush.
    std::function<void(const FlowTree&)> prepare = {};
};

// The box is settled first: a change of its geometry binds children without
// anchors, as flex items are, into its padding rect, which would hide an
// overflow. The items' pixel sizes do not ask for their container's layout,
// so the box asks for it itself.
inline void styleFlexCase(const FlowTree& tree, const FlexCase& c)
{
    applyStyle(tree["box"], c.box);
    g_dispatcher.poll();
    for (size_t i = 0; i < c.items.size(); ++i)
        applyStyle(tree[itemId(i)], c.items[i]);
    tree["box"].scheduleHtmlTask(PropHtmlUpdateSize);
}

// One flush lays the items out.
inline void expectFlexRects(const FlexCase& c)
{
    const FlowTree tree(flexMarkup(c.items.size()));
    styleFlexCase(tree, c);
    if (c.prepare)
        c.prepare(tree);
    g_dispatcher.poll();
    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(tree[itemId(i)].getRect(), c.expected[i]) << c.name << ", " << itemId(i);
}

} // namespace testsupport
