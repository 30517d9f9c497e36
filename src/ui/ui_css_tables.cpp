/*
 * Answers two lookups for styling from hash tables that are built on the first call and never
 * change afterwards. The keys and results are views of string literals, which live as long as the
 * program, so a returned view needs no owner.
 */
#include "ui/ui_css_tables.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

namespace css {

bool isInheritedProperty(std::string_view name)
{
    static const absl::flat_hash_set<std::string_view> kInherited = {
        "color",          "cursor",       "direction",   "font",           "font-family",  "font-scale", "font-size",
        "font-style",     "font-variant", "font-weight", "letter-spacing", "line-height",  "text-align", "text-indent",
        "text-transform", "unicode-bidi", "white-space", "word-spacing",   "writing-mode", "hyphens",    "text-lang",
    };
    // One star goes, so "*color" is looked up as "color", while "**color" becomes "*color" and is
    // not found.
    if (name.starts_with('*'))
        name.remove_prefix(1);
    return kInherited.contains(name);
}

std::string_view imageAttributeStyleKey(std::string_view attribute)
{
    static const absl::flat_hash_map<std::string_view, std::string_view> kTranslated = {
        {"offset-x", "image-offset-x"},
        {"offset-y", "image-offset-y"},
        {"offset", "image-offset"},
        {"width", "image-width"},
        {"height", "image-height"},
        {"size", "image-size"},
        {"rect", "image-rect"},
        {"clip", "image-clip"},
        {"fixed-ratio", "image-fixed-ratio"},
        {"repeated", "image-repeated"},
        {"smooth", "image-smooth"},
        {"color", "image-color"},
        {"border-top", "image-border-top"},
        {"border-right", "image-border-right"},
        {"border-bottom", "image-border-bottom"},
        {"border-left", "image-border-left"},
        {"border", "image-border"},
        {"auto-resize", "image-auto-resize"},
        {"individual-animation", "image-individual-animation"},
        {"src", "image-source"},
        {"*src", "*image-source"},
    };
    // The star is part of the key here, unlike in isInheritedProperty: "*src" is found through its
    // own entry and gives "*image-source". The match is exact, so case and spaces count.
    const auto found = kTranslated.find(attribute);
    return found == kTranslated.end() ? std::string_view() : found->second;
}

} // namespace css
