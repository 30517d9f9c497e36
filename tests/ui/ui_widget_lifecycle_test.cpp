// A widget's identity, the parent's Lua field that names it, where it was
// created, and its destruction.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/logger.h"
#include "ui/widget_lua_test.h"

namespace {

using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::evalString;

using testsupport::LogWatch;

class WidgetLifecycleTest : public testsupport::WidgetLuaTest
{
};

TEST_F(WidgetLifecycleTest, DefaultIdsNumberEveryWidgetInTurn)
{
    run("first, second = UIWidget.create(), UIWidget.create()");
    const std::string first = evalString("first:getId()");
    ASSERT_TRUE(first.starts_with("widget")) << first;
    const int number = std::stoi(first.substr(6));
    EXPECT_GE(number, 1);
    EXPECT_EQ(evalString("second:getId()"), "widget" + std::to_string(number + 1));
    EXPECT_FALSE(widget("first")->hasProp(PropCustomId));
    EXPECT_EQ(widget("first")->getUseCount(), 2) << "held by the Lua global and by this call";
}

TEST_F(WidgetLifecycleTest, SetIdMovesTheParentFieldAndTheIdMap)
{
    run(R"(
        p = UIWidget.create()
        c = UIWidget.create()
        watch(c, 'onIdChange')
        c:setId('a')
        p:addChild(c)
        c:setId('a')
        c:setId('b')
    )");
    // The same id again raises nothing.
    EXPECT_EQ(takeEvents(), "a:onIdChange(a) b:onIdChange(b)");
    EXPECT_TRUE(evalBool("p.a == nil and p.b == c"));
    EXPECT_TRUE(evalBool("p:getChildById('a') == nil and p:getChildById('b') == c"));

    // Taking a sibling's id: the field and the map name the renamed widget;
    // the sibling stays a child that getChildById no longer finds.
    run("d = make('d', p) d:setId('b')");
    EXPECT_TRUE(evalBool("p.b == d and p:getChildById('b') == d and p:hasChild(c)"));

    // The entry under a shared id goes when either sharer is renamed.
    run("c:setId('e')");
    EXPECT_TRUE(evalBool("p:getChildById('b') == nil and p:getChildById('e') == c"));
    EXPECT_TRUE(evalBool("p.b == nil and p.e == c"));
}

TEST_F(WidgetLifecycleTest, SetIdOnADetachedWidgetTouchesNoParent)
{
    run("w = UIWidget.create() watch(w, 'onIdChange') w:setWidgetId('solo')");
    EXPECT_EQ(takeEvents(), "solo:onIdChange(solo)");
    EXPECT_TRUE(widget("w")->hasProp(PropCustomId));
    EXPECT_EQ(evalString("w:getId()"), "solo");
}

TEST_F(WidgetLifecycleTest, DestroyRaisesOnDestroyOfDescendantsFirst)
{
    run(R"(
        top = make('top')
        r = make('r', top)
        a = make('a', r)
        b = make('b', r)
        a1 = make('a1', a)
        a2 = make('a2', a)
        a11 = make('a11', a1)
        for _, w in ipairs({r, a, b, a1, a2, a11}) do
            w.onDestroy = function(self)
                events[#events + 1] = self:getId() .. '/' .. self:getChildCount()
            end
        end
        r:destroy()
    )");
    EXPECT_EQ(takeEvents(), "a11/0 a1/0 a2/0 a/0 b/0 r/0");
    EXPECT_TRUE(evalBool("r:isDestroyed() and a11:isDestroyed() and r:getParent() == nil"));
    EXPECT_TRUE(evalBool("not top:hasChild(r) and top.r == nil and top:getChildById('r') == nil"));
    // Descendants destroyed with an ancestor keep their last index.
    EXPECT_EQ(evalInt("a2:getChildIndex()"), 2);
    EXPECT_EQ(evalInt("r:getChildIndex()"), -1);
    EXPECT_TRUE(evalBool("not a:isExplicitlyEnabled() and not a:isExplicitlyVisible()"));
    // Lua fields go with the destruction.
    EXPECT_TRUE(evalBool("a.onDestroy == nil"));
}

TEST_F(WidgetLifecycleTest, DestroyingTwiceWarnsAndRefusesReattachment)
{
    run("p = make('p') w = make('w', p) w:destroy()");
    LogWatch watch;
    run("w:destroy() p:addChild(w) p:insertChild(1, w)");
    EXPECT_EQ(watch.count("Attempt to destroy widget 'w' ("), 1);
    EXPECT_EQ(watch.count("attempt to add a destroyed child into a UIWidget"), 1);
    EXPECT_EQ(watch.count("attempt to insert a destroyed child into a UIWidget"), 1);
    EXPECT_EQ(evalInt("p:getChildCount()"), 0);
}

TEST_F(WidgetLifecycleTest, OnDestroyCallbacksKeepTheFirstOfAKeyAndRunOnce)
{
    run("w = make('w') child = make('child', w)");
    const auto w = widget("w");
    const auto child = widget("child");
    std::vector<std::string> ran;
    w->addOnDestroyCallback("k", [&] { ran.push_back("first"); });
    w->addOnDestroyCallback("k", [&] { ran.push_back("second"); });
    w->addOnDestroyCallback("gone", [&] { ran.push_back("gone"); });
    w->removeOnDestroyCallback("gone");
    w->removeOnDestroyCallback("unknown");
    child->addOnDestroyCallback("c", [&] { ran.push_back("child"); });

    w->destroy();
    EXPECT_EQ(ran, (std::vector<std::string>{"child", "first"}));
    w->destroy();
    EXPECT_EQ(ran.size(), 2u);
}

TEST_F(WidgetLifecycleTest, PropertyChangeEventOnlyWhenAskedAndChanged)
{
    run("w = make('w') watch(w, 'onPropertyChange')");
    const auto w = widget("w");
    w->setProp(PropPhantom, true, true);
    w->setProp(PropPhantom, true, true);
    w->setProp(PropPhantom, false);
    w->setProp(PropEnabled | PropVisible, false, true);
    EXPECT_EQ(takeEvents(), "w:onPropertyChange(256,true,false) w:onPropertyChange(48,false,true)");
    EXPECT_FALSE(w->hasProp(PropEnabled | PropVisible));
}

TEST_F(WidgetLifecycleTest, PropertiesAndInheritedVisibility)
{
    run("p = make('p') c = make('c', p) watch(p, 'onVisibilityChange') watch(c, 'onVisibilityChange')");
    EXPECT_TRUE(evalBool("c:isFocusable() and c:isFirstOnStyle() and not c:isPhantom() and not c:isDraggable()"));
    run("c:setDraggable(true) c:setPhantom(true)");
    EXPECT_TRUE(evalBool("c:isDraggable() and c:isPhantom()"));

    // A hidden parent hides its children; they learn it first.
    EXPECT_TRUE(evalBool("c:isVisible() and not c:isHidden()"));
    const auto p = widget("p");
    p->setProp(PropVisible, false);
    p->updateState(Fw::StateHidden);
    EXPECT_EQ(takeEvents(), "c:onVisibilityChange(false) p:onVisibilityChange(false)");
    EXPECT_TRUE(evalBool("c:isHidden() and not c:isVisible() and c:isExplicitlyVisible()"));

    p->setRect(Rect(Point(10, 20), Point(109, 69)));
    EXPECT_EQ(evalString("(function() local r = p:getPaddingRect() return r.x .. ' ' .. r.y .. ' ' .. r.width .. "
                         "' ' .. r.height end)()"),
              "10 20 100 50");
    EXPECT_TRUE(evalBool("p:getMarginRect().width == 100"));
}

// Library frames (the bundled libraries' script folders, native frames) are
// skipped: the widget records the script that asked for it.
TEST_F(WidgetLifecycleTest, CreationSourceSkipsLibraryFrames)
{
    run(R"(
        local function chunk(name, code) return assert(loadstring(code, '@' .. name))() end
        chunk('/modules/corelib/ui.lua', [[
function libInner() local w = UIWidget.create() return w end
function libCreate() local w = libInner() return w end
function libDeep(n)
    if n == 0 then local w = libInner() return w end
    local w = libDeep(n - 1) return w
end
]])
        chunk('/modules/client/panel.lua', [[
function makePanel()
    local w = libCreate()
    return w
end
function makeDeep() local w = libDeep(10) return w end
function makeDirect() local w = UIWidget.create() return w end
function callDirect()
    local w = makeDirect()
    return w
end
]])
        viaLibrary = makePanel()
        direct = callDirect()
        deep = makeDeep()
    )");
    EXPECT_EQ(evalString("viaLibrary:getSource()"), "/modules/client/panel.lua:2");
    // The level above the function that made it: the script that asked.
    EXPECT_EQ(evalString("direct:getSource()"), "/modules/client/panel.lua:8");
    // Library frames on every level up to the last looked at: that level stays.
    EXPECT_EQ(evalString("deep:getSource()"), "/modules/corelib/ui.lua:5");
}

TEST_F(WidgetLifecycleTest, WidgetsMadeOutsideScriptsHaveNoSource)
{
    const auto w = std::make_shared<UIWidget>();
    EXPECT_EQ(w->getSource(), "");
    // Destroyed outside a script call, with no Lua fields at all.
    w->destroy();
    EXPECT_TRUE(w->isDestroyed());
}

} // namespace
