// The HTML reader on any bytes: the tree it gives holds together (links,
// document tag index, cached positions), is no deeper than the bound, and its
// serialisation reads back to a tree that serialises to the same text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "html/dom/html_parser.h"
#include "html/dom/html_tree_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string html(reinterpret_cast<const char*>(data), size);
    const HtmlNodePtr document = parseHtml(html);
    fuzz::check(htmltest::treeFaults(document, true).empty(), "the tree read does not hold together");
    // Below the root: the open elements, and one element closed at once.
    fuzz::check(htmltest::depthOf(document) <= kHtmlMaxOpenElements + 1, "the tree is deeper than the bound");

    const std::string written = document->toString(true);
    const HtmlNodePtr again = parseHtml(written);
    fuzz::check(htmltest::treeFaults(again, true).empty(), "the tree read back does not hold together");
    fuzz::check(again->toString(true) == written, "the serialisation does not read back to itself");
    fuzz::check(htmltest::dumpChildren(*again) == htmltest::dumpChildren(*document),
                "the serialisation reads back to another tree");
    return 0;
}
