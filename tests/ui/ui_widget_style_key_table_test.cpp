// The table of the base style keys: the list of keys it gives, and a widget
// taking every listed key while it leaves the keys of other readers alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cvml/cvml_node.h"
#include "ui/widget_lua_test.h"

namespace {

class StyleKeyTableTest : public testsupport::WidgetLuaTest
{
protected:
    void SetUp() override
    {
        WidgetLuaTest::SetUp();
        // The parent's anchor layout lets the anchor keys apply.
        run("p = make('p') p:resize(100, 100) w = make('w', p)");
    }

    // Whether the base reader takes the key with this value. A reader that
    // refuses the value has still taken the key: a key no reader knows is
    // never read, so it cannot throw.
    static bool takes(std::string_view key, const std::string& value = "")
    {
        try {
            return widget("w")->applyBaseStyleKey(CVMLNode::create(std::string(key), value));
        } catch (const std::exception&) {
            return true;
        }
    }
};

TEST_F(StyleKeyTableTest, EveryListedKeyIsTakenAndOthersAreLeftAlone)
{
    const std::vector<std::string_view> keys = UIWidget::styleKeys();
    ASSERT_GT(keys.size(), 100u);
    // Strictly ascending: a key in two rows would be taken by the first only.
    const auto repeated = std::adjacent_find(keys.begin(), keys.end(), std::greater_equal<>());
    EXPECT_TRUE(repeated == keys.end()) << "out of order or listed twice: " << *repeated;

    for (const std::string_view key : keys)
        EXPECT_TRUE(takes(key)) << key;

    // Known by prefix, and not listed.
    EXPECT_TRUE(takes("anchors.fill", "parent"));
    EXPECT_TRUE(widget("w")->isAnchored());
    // The image, text and conditional readers' keys, names in another case,
    // and the prefix without its dot.
    for (const std::string_view other : {"image-source", "text", "font", "text-align", "$hover", "Color", "anchors"}) {
        EXPECT_FALSE(takes(other)) << other;
        EXPECT_FALSE(std::binary_search(keys.begin(), keys.end(), other)) << other;
    }
}

} // namespace
