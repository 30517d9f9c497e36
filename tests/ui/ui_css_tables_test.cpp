// The fixed tables of the HTML front end: inherited properties and the style
// keys of image attributes.

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "ui/ui_css_tables.h"

namespace {

// Names are matched with case, and one star is dropped before the look-up: "*color" becomes
// "color", while "**color" still begins with a star and fails.
TEST(CssTablesTest, InheritedPropertiesAllowOneLeadingStar)
{
    // The empty name and a lone star both leave nothing to look up, and neither may count as
    // inherited.
    const std::pair<std::string_view, bool> cases[] = {
        {"color", true},       {"*color", true},  {"**color", false}, {"text-lang", true},
        {"line-height", true}, {"hyphens", true}, {"margin", false},  {"Color", false},
        {"background", false}, {"", false},       {"*", false},
    };
    for (const auto& [name, inherited] : cases)
        EXPECT_EQ(css::isInheritedProperty(name), inherited) << name;
}

TEST(CssTablesTest, ImageAttributesNameTheirStyleKeys)
{
    // A leading star is carried over to the key. An unknown attribute gives an empty key, and so
    // does a key passed in place of an attribute.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"src", "image-source"},
        {"*src", "*image-source"},
        {"offset-x", "image-offset-x"},
        {"border", "image-border"},
        {"auto-resize", "image-auto-resize"},
        {"individual-animation", "image-individual-animation"},
        {"alt", ""},
        {"SRC", ""},
        {"image-source", ""},
    };
    for (const auto& [attribute, key] : cases)
        EXPECT_EQ(css::imageAttributeStyleKey(attribute), key) << attribute;
}

} // namespace
