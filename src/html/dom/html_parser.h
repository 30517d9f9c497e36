#pragma once

// The HTML reader of the screens: one forgiving pass over a byte string that
// always gives a tree. Elements, character data, comments and declarations;
// raw-text script and style (moved to the top of the document when they
// stand inside another element); void elements and "/>" for any element; a
// fixed set of implied end tags; "{{ expression }}" in character data as
// interpolation text nodes. Every element is entered in the indexes of the
// returned document root as it is read.

#include <cstddef>
#include <string>
#include <vector>

#include "html/dom/html_node.h"

// At most this many elements are open at once: a start tag beyond it is
// closed at once, so no tree read from text is deeper.
inline constexpr size_t kHtmlMaxOpenElements = 256;

// What the reader repaired, at the byte offset where it saw it: a missing end
// marker, a quote or ">", an end tag that closed other elements too, an
// implied end tag, a "<" kept as text, the depth bound.
struct HtmlRepair
{
    size_t offset = 0;
    std::string what;
};

HtmlNodePtr parseHtml(const std::string& html);
HtmlNodePtr parseHtml(const std::string& html, std::vector<HtmlRepair>& repairs);
