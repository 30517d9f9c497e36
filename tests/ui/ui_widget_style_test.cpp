// Applying styles to widgets: the "!" script keys, failures that lose only
// their own key, the conditional "$state" styles entering and leaving with
// every changed key put back, the deferred rebuild during an application,
// auto-focus, and changing the style of a live widget.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/binding_helpers.h"
#include "core/app/event_dispatcher.h"
#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_exception.h"
#include "ui/ui_manager.h"
#include "ui/widget_lua_test.h"

namespace {

using testsupport::evalString;

// Reads a few keys of its own and can tell their current values, as widgets
// with keys of their own do. "fail" throws a markup error, "crash" a foreign
// exception, "enabled"/"checked" change states, "nested" applies another
// style from inside this one.
class KeyWidget final : public UIWidget
{
public:
    // The keys this widget reads as its own. The starting values also serve as the defaults the
    // tests expect back once a conditional style has ended.
    std::map<std::string, std::string> values{{"color", "black"}, {"opacity", "1"}, {"text", ""}};
    std::vector<std::string> applied;
    CVMLNodePtr nestedStyle;
    // Taken on entry to the reader, so a test can see which style the widget still reports while
    // new keys are being read.
    std::string styleNameWhileReading;
    bool applyingAfterNested = false;

    // A throw ends the loop at once. The failure tests still expect the keys after the bad one to
    // apply, so it is applyStyle that has to carry on with them.
    void parseCustomStyle(const CVMLNodePtr& node) override
    {
        styleNameWhileReading = getStyleName();
        for (const auto& key : node->children()) {
            const std::string& tag = key->tag();
            if (tag == "fail")
                throw CVMLException(key, "unreadable value");
            // An int is not a std::exception, so only a catch-all handler can stop it, and there
            // is no message to log.
            if (tag == "crash")
                throw 42;
            // Changing a state here happens in the middle of an application, which is what the
            // tests of the deferred rebuild need.
            if (tag == "enabled")
                setEnabled(key->value<bool>());
            if (tag == "checked")
                setChecked(key->value<bool>());
            if (tag == "nested") {
                applyStyle(nestedStyle);
                // Read after the inner application has returned: the mark belongs to the outer
                // one, which is still running.
                applyingAfterNested = hasProp(PropApplyingStyle);
            }
            if (values.contains(tag)) {
                values[tag] = key->value<std::string>();
                applied.push_back(tag + "=" + values[tag]);
            }
        }
    }

    // Gives the current value of a key as a node that can be applied again later. This is how a
    // conditional style can put back what it changed. Keys outside the map, such as id, are left
    // to the base class.
    CVMLNodePtr captureStyleKey(std::string_view key) const override
    {
        if (const auto it = values.find(std::string(key)); it != values.end())
            return CVMLNode::create(it->first, it->second);
        return UIWidget::captureStyleKey(key);
    }
};

// The first top-level node of the markup.
CVMLNodePtr styleOf(std::string_view markup)
{
    return CVMLDocument::parseText(markup, "test.cvui")->children().front();
}

class WidgetStyleTest : public testsupport::WidgetLuaTest
{
protected:
    void SetUp() override
    {
        WidgetLuaTest::SetUp();
        api::bindUIManager();
        // The class has to be known to Lua before the widget is pushed. Naming UIWidget as its
        // base gives scripts the methods of the base.
        api::registerClass<KeyWidget, UIWidget>();
        // The style registry is shared by the whole process, so it is emptied before and after
        // each test.
        g_ui.clearStyles();
        widget = std::make_shared<KeyWidget>();
        widget->setId("w");
        g_lua.pushObject(widget);
        g_lua.setGlobal("w");
        // The id is read when the hook runs, so a style that changes the id is recorded under the
        // new one.
        run("w.onStyleApply = function(self, name) events[#events + 1] = self:getId() .. ':onStyleApply(' .. name .. "
            "')' end");
    }

    void TearDown() override
    {
        g_ui.clearStyles();
        widget->destroy();
        widget.reset();
        WidgetLuaTest::TearDown();
    }

    std::shared_ptr<KeyWidget> widget;
};

TEST_F(WidgetStyleTest, ScriptKeysAreEvaluatedOnceAndRewritten)
{
    // The counter shows how often the expression runs, apart from the value it gives.
    run("calls = 0 function bump() calls = calls + 1 return 1 + 2 end");
    const auto style = styleOf("Box\n  !text: bump()\n  color: red\n");
    // The same node is applied twice on purpose. The first pass replaces "!text" in the node with
    // a plain text key holding 3, so the second finds nothing left to evaluate.
    widget->applyStyle(style);
    widget->applyStyle(style);
    EXPECT_EQ(widget->values["text"], "3");
    EXPECT_EQ(evalString("calls"), "1");
    ASSERT_TRUE(style->get("text"));
    EXPECT_FALSE(style->get("!text"));
    EXPECT_EQ(takeEvents(), "w:onStyleApply(Box) w:onStyleApply(Box)");
    EXPECT_FALSE(widget->isFirstOnStyle());
}

TEST_F(WidgetStyleTest, EmptyStyleChangesNothing)
{
    widget->applyStyle(CVMLNode::create("Empty"));
    EXPECT_EQ(takeEvents(), "");
    // With no keys to read there is no event either, and the next style still counts as the first.
    EXPECT_TRUE(widget->isFirstOnStyle());
}

struct FailureCase
{
    const char* name;
    const char* markup;
    const char* values; // color and opacity afterwards
    const char* logged; // part of the one error line
};

// The bad key stands between or after good ones, so the expected values show that keys on both
// sides of it apply.
const FailureCase kFailures[] = {
    {"markup error in one key", "S\n  color: red\n  fail: x\n  opacity: 0.5\n", "red 0.5",
     "failed to apply style to widget 'w': "},
    {"foreign exception in one key", "S\n  color: red\n  crash: x\n  opacity: 0.5\n", "red 0.5",
     "failed to apply style to widget 'w': unknown error"},
    {"failing script key", "S\n  color: red\n  !text: nosuch.field\n  opacity: 0.5\n", "red 0.5",
     "failed to apply style to widget 'w': "},
};

TEST_F(WidgetStyleTest, AFailingKeyIsLoggedAndTheRestApplies)
{
    for (const auto& c : kFailures) {
        SCOPED_TRACE(c.name);
        // Each case needs a new widget with its starting values and its first-style mark.
        auto fresh = std::make_shared<KeyWidget>();
        fresh->setId("w");
        const testsupport::LogWatch log;
        const auto style = styleOf(c.markup);
        fresh->applyStyle(style);
        EXPECT_EQ(fresh->values["color"] + " " + fresh->values["opacity"], c.values);
        // Exactly one line in all, and the next check makes sure it is the expected one.
        EXPECT_EQ(log.count("failed to apply style"), 1);
        EXPECT_EQ(log.count(c.logged), 1);
        // A style with a failing key does not use up the first application, but the applying mark
        // has to be cleared even when something was thrown.
        EXPECT_TRUE(fresh->isFirstOnStyle());
        EXPECT_FALSE(fresh->hasProp(PropApplyingStyle));
        fresh->destroy();
    }
    // A script key that fails keeps its tag and is tried again next time.
    const auto style = styleOf("S\n  !text: broken.value\n");
    // The global named by the key does not exist yet, so the evaluation fails. Once it is defined
    // below, the same node succeeds.
    widget->applyStyle(style);
    EXPECT_TRUE(style->get("!text"));
    run("broken = {value = 'fixed'}");
    widget->applyStyle(style);
    EXPECT_EQ(widget->values["text"], "fixed");
}

TEST_F(WidgetStyleTest, FailureMessageCarriesTheKeysSource)
{
    const testsupport::LogWatch log;
    widget->applyStyle(styleOf("S\n  color: red\n  fail: x\n"));
    // The failing key is on the third line of the markup, after the tag and the color.
    EXPECT_EQ(log.count("test.cvui:3"), 1);
}

TEST_F(WidgetStyleTest, NestedApplicationKeepsTheOuterMark)
{
    // The inner style runs while the outer one is at its first key. The opacity that follows must
    // still be read by the outer one.
    widget->nestedStyle = styleOf("Inner\n  color: blue\n");
    widget->applyStyle(styleOf("Outer\n  nested: 1\n  opacity: 0.2\n"));
    EXPECT_TRUE(widget->applyingAfterNested);
    EXPECT_FALSE(widget->hasProp(PropApplyingStyle));
    EXPECT_EQ(widget->values["color"], "blue");
    EXPECT_EQ(widget->values["opacity"], "0.2");
}

TEST_F(WidgetStyleTest, ConditionalStyleLeavesNothingBehind)
{
    widget->setStyleFromNode(styleOf("Button\n  color: white\n  $hover:\n    color: red\n    opacity: 0.5\n    "
                                     "text: hot\n    id: hovered\n"));
    // Set by code before the hover: that value comes back, not the default.
    widget->values["opacity"] = "0.8";
    takeEvents();

    widget->setState(Fw::StateHover, true);
    EXPECT_EQ(widget->values["color"], "red");
    EXPECT_EQ(widget->values["opacity"], "0.5");
    EXPECT_EQ(widget->values["text"], "hot");
    EXPECT_EQ(widget->getId(), "hovered");
    // The event already carries the new id, so the hook runs after the keys have been applied.
    EXPECT_EQ(takeEvents(), "hovered:onStyleApply($hover)");

    widget->setState(Fw::StateHover, false);
    // The color returns to the widget's own style, the opacity to the value set by code, and the
    // text to its empty default.
    EXPECT_EQ(widget->values["color"], "white");
    EXPECT_EQ(widget->values["opacity"], "0.8");
    EXPECT_EQ(widget->values["text"], "");
    EXPECT_EQ(widget->getId(), "w");

    // A second hover captures afresh.
    widget->values["opacity"] = "0.3";
    widget->setState(Fw::StateHover, true);
    widget->setState(Fw::StateHover, false);
    EXPECT_EQ(widget->values["opacity"], "0.3");
}

struct ConditionCase
{
    const char* tag;
    // States set on the widget before the style arrives, combined as bits.
    int states;
    bool applies;
};

// All words of a condition must hold, and a "$" without words always does. A state nobody knows is
// never on, so its negation holds. Case and extra blanks do not matter.
const ConditionCase kConditions[] = {
    {"$hover !pressed", Fw::StateHover, true},
    {"$hover !pressed", Fw::StateHover | Fw::StatePressed, false},
    {"$hover !pressed", 0, false},
    {"$", 0, true},
    {"$  HOVER  ", Fw::StateHover, true},
    {"$nosuch", Fw::StateHover, false},
    {"$!nosuch", 0, true},
    {"$checked", Fw::StateChecked, true},
};

TEST_F(WidgetStyleTest, ConditionWords)
{
    for (const auto& c : kConditions) {
        SCOPED_TRACE(c.tag);
        auto fresh = std::make_shared<KeyWidget>();
        // The nodes are built by hand so that the tag reaches the widget exactly as written in the
        // table.
        const auto style = CVMLNode::create("S");
        const auto conditional = CVMLNode::create(c.tag);
        conditional->addChild(CVMLNode::create("color", "red"));
        style->addChild(conditional);
        for (const auto state : {Fw::StateHover, Fw::StatePressed, Fw::StateChecked})
            if (c.states & state)
                fresh->setState(state, true);
        fresh->setStyleFromNode(style);
        EXPECT_EQ(fresh->values["color"], c.applies ? "red" : "black");
        fresh->destroy();
    }
}

TEST_F(WidgetStyleTest, LaterConditionalWinsOnASharedKey)
{
    widget->setState(Fw::StateHover, true);
    widget->setState(Fw::StateChecked, true);
    // Both conditions hold, so both styles apply in written order: green replaces red, while the
    // opacity given only by the first stays.
    widget->setStyleFromNode(
        styleOf("S\n  $hover:\n    color: red\n    opacity: 0.4\n  $checked:\n    color: green\n"));
    EXPECT_EQ(widget->values["color"], "green");
    EXPECT_EQ(widget->values["opacity"], "0.4");
    EXPECT_EQ(widget->getStyle()->tag(), "S");
}

TEST_F(WidgetStyleTest, StateChangeDuringApplicationWaitsForTheDeferredPhase)
{
    widget->setStyleFromNode(styleOf("S\n  $disabled:\n    color: gray\n"));
    takeEvents();
    // The key disables the widget while the style applies: the rebuild waits.
    widget->applyStyle(styleOf("T\n  enabled: false\n"));
    // The rebuild is queued, so the disabled color is not there yet.
    EXPECT_TRUE(widget->hasProp(PropUpdateStyleScheduled));
    EXPECT_EQ(widget->values["color"], "black");
    g_dispatcher.poll();
    EXPECT_FALSE(widget->hasProp(PropUpdateStyleScheduled));
    EXPECT_EQ(widget->values["color"], "gray");
    EXPECT_EQ(takeEvents(), "w:onStyleApply(T) w:onStyleApply($disabled)");

    // A second change while the rebuild is queued rebuilds at once.
    widget->setStyleFromNode(styleOf("S\n  $disabled:\n    color: gray\n  $checked:\n    opacity: 0.1\n"));
    // The first key queues a rebuild, and the second then changes another state while it is
    // waiting.
    widget->applyStyle(styleOf("T\n  enabled: true\n  checked: true\n"));
    EXPECT_EQ(widget->values["opacity"], "0.1");
    g_dispatcher.poll();
    // The widget is enabled again, so the gray of the disabled style has been taken back to the
    // starting black.
    EXPECT_EQ(widget->values["color"], "black");
}

TEST_F(WidgetStyleTest, DeferredRebuildDoesNotQueueItselfAgain)
{
    // The checked style disables the widget, which rebuilds from inside the
    // deferred rebuild: at once, not in another pass.
    widget->setStyleFromNode(styleOf("S\n  $checked:\n    enabled: false\n  $disabled:\n    color: gray\n"));
    widget->applyStyle(styleOf("T\n  checked: true\n"));
    takeEvents();
    g_dispatcher.poll();
    EXPECT_FALSE(widget->hasProp(PropUpdateStyleScheduled));
    EXPECT_EQ(widget->values["color"], "gray");
    takeEvents();
    // The events were dropped before this second poll, so anything recorded now would come from a
    // rebuild that had queued itself.
    g_dispatcher.poll();
    EXPECT_EQ(takeEvents(), "");
}

TEST_F(WidgetStyleTest, StylesThatFlipTheirOwnStatesStop)
{
    const testsupport::LogWatch log;
    // Each style brings about the condition of the other, so no state is ever stable. The test
    // ending at all shows that the rebuilding is limited.
    widget->setStyleFromNode(styleOf("S\n  $!disabled:\n    enabled: false\n  $disabled:\n    enabled: true\n"));
    g_dispatcher.poll();
    EXPECT_GE(log.count("keeps changing the states it depends on"), 1);
    EXPECT_FALSE(widget->hasProp(PropApplyingStyle));
}

TEST_F(WidgetStyleTest, AutoFocusOnFirstStyle)
{
    struct Case
    {
        Fw::AutoFocusPolicy policy;
        const char* focused;
    };
    for (const Case c :
         {Case{Fw::AutoFocusPolicyNone, ""}, Case{Fw::AutoFocusPolicyFirst, "a"}, Case{Fw::AutoFocusPolicyLast, "b"}}) {
        SCOPED_TRACE(int(c.policy));
        run("policy = " + std::to_string(int(c.policy)));
        // Both children get their first style in order, then the first child gets a second one.
        // With the last policy the focus must stay on b, since only a first style may take it.
        run(R"lua(
            parent = make('parent') parent:setAutoFocusPolicy(policy)
            a = make('a', parent) b = make('b', parent)
            a:applyStyle({x = 1}) b:applyStyle({x = 1})
            a:applyStyle({x = 2})
            focused = parent:getFocusedChild() and parent:getFocusedChild():getId() or ''
            parent:destroy()
        )lua");
        EXPECT_EQ(evalString("focused"), c.focused);
    }
}

TEST_F(WidgetStyleTest, ChangingTheStyleOfALiveWidget)
{
    const testsupport::LogWatch log;
    run(R"lua(
        w:setStyleFromNode({color = 'red'})
        first = w:getStyle()
        w:setStyle('Nowhere')
    )lua");
    EXPECT_EQ(log.count("unable to retrieve style 'Nowhere': not a defined style"), 1);
    EXPECT_EQ(widget->values["color"], "red");

    // The registered node is copied, never changed.
    g_ui.importStyleFromCVML(CVMLDocument::parseText("Panel < UIWidget\n  color: blue\n", "panel.cvui"));
    run("w:setStyle('Panel')");
    EXPECT_EQ(evalString("w:getStyleName()"), "Panel");
    EXPECT_EQ(widget->values["color"], "blue");
    // The widget holds a copy, so the merge below cannot reach other widgets that use the
    // registered style.
    EXPECT_NE(widget->getStyle(), g_ui.getStyle("Panel"));

    // Merging keeps the widget's own name and source, adds the keys and
    // re-evaluates the conditional styles the merge brought.
    const std::string source = widget->getStyle()->source();
    widget->mergeStyle(styleOf("Extra\n  opacity: 0.7\n  $checked:\n    color: green\n"));
    EXPECT_EQ(widget->getStyleName(), "Panel");
    EXPECT_EQ(widget->getStyle()->source(), source);
    EXPECT_EQ(widget->getStyle()->get("opacity")->value<std::string>(), "0.7");
    EXPECT_FALSE(g_ui.getStyle("Panel")->get("opacity"));
    // The conditional style came only with the merge, so the state change proves that it was taken
    // in.
    run("w:setChecked(true)");
    EXPECT_EQ(widget->values["color"], "green");

    // setStyleFromNode keeps the very node.
    const auto own = styleOf("Own\n  color: white\n");
    widget->setStyleFromNode(own);
    // Compares the pointers: unlike setStyle, this call makes no copy, so later changes to the
    // node are seen by the widget.
    EXPECT_EQ(widget->getStyle(), own);
    EXPECT_EQ(widget->values["color"], "white");
    run("w:mergeStyle({text = 'merged'})");
    EXPECT_EQ(widget->values["text"], "merged");
}

TEST_F(WidgetStyleTest, KeysAreReadBeforeTheStyleIsReplaced)
{
    // Without a style node, merging only applies.
    widget->mergeStyle(styleOf("Loose\n  color: red\n"));
    EXPECT_FALSE(widget->getStyle());
    EXPECT_EQ(widget->values["color"], "red");

    // While the second style is being read the widget still reports the name of the first; the new
    // name is in place once the call has returned.
    widget->setStyleFromNode(styleOf("Old\n  color: white\n"));
    widget->setStyleFromNode(styleOf("New\n  color: blue\n"));
    EXPECT_EQ(widget->styleNameWhileReading, "Old");
    EXPECT_EQ(widget->getStyleName(), "New");
}

TEST_F(WidgetStyleTest, DestroyedWidgetIgnoresStyles)
{
    // Both ways of giving a style have to be ignored now. TearDown destroys the widget again, so a
    // second destroy must do no harm.
    widget->destroy();
    widget->applyStyle(styleOf("S\n  color: red\n"));
    widget->setStyleFromNode(styleOf("S\n  color: red\n"));
    EXPECT_EQ(widget->values["color"], "black");
    EXPECT_EQ(takeEvents(), "");
}

} // namespace
