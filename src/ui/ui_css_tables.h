#pragma once

// Fixed tables of the HTML front end: which CSS properties an element
// inherits from its parent, and the style key an image attribute sets.

#include <string_view>

namespace css {

// True for the inherited properties; one leading "*" of the name is ignored.
bool isInheritedProperty(std::string_view name);
// The style key of an image element's attribute ("src" sets "image-source"),
// or "" for an attribute images do not translate.
std::string_view imageAttributeStyleKey(std::string_view attribute);

} // namespace css
