#pragma once

// The query engine: the first or every node below a node that matches a
// selector list. Only nodes inside the subtree are returned, never the node
// itself, but compounds left of the subject may match nodes above it. The
// candidates of each list item come from the document's indexes when its
// subject compound allows it, else from the walk of the subtree; results are
// grouped by list item, each group in candidate order, not document order.

#include <string>
#include <vector>

#include "html/css/selector.h"

HtmlNodePtr querySelector(const HtmlNodePtr& root, const std::string& text);
std::vector<HtmlNodePtr> querySelectorAll(const HtmlNodePtr& root, const std::string& text);

// Appends the candidates for the selector's subject compound, in order; they
// may repeat and may include root.
void seedCandidates(const HtmlNodePtr& root, const Selector& selector, std::vector<HtmlNodePtr>& out);
