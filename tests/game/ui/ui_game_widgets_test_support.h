#pragma once

// What the game widget tests share: the widget classes known to the script
// engine (widgets raise their events through it) and style nodes from text.

#include <gtest/gtest.h>

#include <string>

#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_node.h"
#include "core/stdext/string.h"
#include "game/map_test_support.h"
#include "game/ui/ui_creature.h"
#include "game/ui/ui_effect.h"
#include "game/ui/ui_item.h"
#include "game/ui/ui_missile.h"
#include "ui/ui_sprite.h"

namespace gamewidgettest {

// The creature classes and the widget classes, on the running engine.
inline void registerWidgetClasses()
{
    testsupport::registerCreatureClasses();
    g_lua.registerClass<UIWidget>();
    g_lua.registerClass<UIItem, UIWidget>();
    g_lua.registerClass<UIEffect, UIWidget>();
    g_lua.registerClass<UIMissile, UIWidget>();
    g_lua.registerClass<UICreature, UIWidget>();
    g_lua.registerClass<UISprite, UIWidget>();
}

// The style node of the keys, one a line.
inline CVMLNodePtr styleOf(const std::string& keys)
{
    std::string body = "style\n";
    for (const std::string& line : stdext::split(keys, "\n"))
        body += "  " + line + "\n";
    const auto document = CVMLDocument::parseText(body, "/styles/test.cvui");
    EXPECT_TRUE(document);
    return document ? document->children().front() : CVMLNode::create("style");
}

} // namespace gamewidgettest
