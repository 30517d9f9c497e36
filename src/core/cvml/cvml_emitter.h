#pragma once

#include <string>

#include "core/cvml/cvml_declarations.h"

// Writes markup trees as text that reads back as the same tree: values that
// the bare form would change are quoted with escapes, multi-line values are
// written as "|" blocks where that reads back exactly. A tree that the syntax
// cannot carry throws CVMLException naming the tag (see emitNode).
class CVMLEmitter
{
public:
    // The node's own line and its subtree, two spaces per level, without a
    // final line feed. A depth below 0 writes the children only, at depth 0.
    //
    // Refused, as they would read back differently: a tag that holds a line
    // feed, has white space at an edge, begins with '-', '#' or "//", or holds
    // a ':' that would split the entry (URL tags may hold ':' but not ": ");
    // and two siblings of one tag of which one is unique, null or has a value,
    // since reading them back keeps only one. A tagged entry with a value or
    // null mark always reads back unique, and a '&' definition too.
    static std::string emitNode(const CVMLNode& node, int depth);
    static std::string emitNode(const CVMLNodePtr& node, int depth) { return emitNode(*node, depth); }
};
