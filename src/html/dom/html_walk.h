#pragma once

// The subtree walk that the indexes and the queries share: pre-order with an
// explicit stack (no recursion, however deep the tree), a node's children
// taken from the last to the first. For a node R with children A and B, where
// A has children A1 and A2, the order is R, B, A, A2, A1.

#include <vector>

#include "html/dom/html_node.h"

namespace htmlwalk {

// Visits every node below top, top included, of every kind. visit returns
// false to end the walk; walkSubtree then returns false too.
template<typename Visit>
bool walkSubtree(const HtmlNodePtr& top, Visit&& visit)
{
    std::vector<HtmlNodePtr> stack{top};
    while (!stack.empty()) {
        HtmlNodePtr node = std::move(stack.back());
        stack.pop_back();
        if (!visit(node))
            return false;
        stack.insert(stack.end(), node->getChildren().begin(), node->getChildren().end());
    }
    return true;
}

} // namespace htmlwalk
