// Widgets built from markup: UI files read through the virtual file system
// with their device and system variants, markup text with and without trust,
// single style names, Lua widget classes, the order of the creation events,
// and a screen that fails part-way leaving nothing behind.

#include <gtest/gtest.h>

#include <string>

#include "api/bindings.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/platform.h"
#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_node.h"
#include "core/stdext/exception.h"
#include "core/test_support.h"
#include "script/lua_test_support.h"
#include "ui/ui_manager.h"
#include "ui/widget_lua_test.h"

namespace {

using testsupport::evalBool;
using testsupport::evalString;

// Counter: a Lua widget class that records its events in `events`.
// Broken, Numeric, Empty: classes whose create gives no widget.
constexpr std::string_view kClassesLua = R"lua(
events = {}
local function record(self, name)
    events[#events + 1] = self:getId() .. ':' .. name
end
Counter = {}
function Counter.create()
    local widget = UIWidget.create()
    -- Before its style, a widget has no id of its own yet.
    widget.onCreate = function(self)
        events[#events + 1] = 'create@' .. (self:getParent() and self:getParent():getId() or '-')
    end
    widget.onStyleApply = function(self) record(self, 'style') end
    widget.onSetup = function(self) record(self, 'setup') end
    return widget
end
Broken = {}
function Broken.create() error('no widget today') end
Numeric = {}
function Numeric.create() return 42 end
Empty = {}
function Empty.create() return nil end
)lua";

// Gives each test a g_ui that has been cleared and initialised again, with the UI bindings and the
// Lua classes above loaded. Tests feed markup in through writeScript() or as plain text and check
// the resulting widgets, the log lines and the events that Counter widgets append to the global
// `events` list, which takeEvents() reads back. g_ui, g_platform and g_dispatcher outlive a test,
// so anything changed in them has to be undone in TearDown().
class MarkupTest : public testsupport::LuaFileTest
{
protected:
    void SetUp() override
    {
        LuaFileTest::SetUp();
        api::bindUIManager();
        api::bindUIWidget();
        // Styles are dropped before init() so that nothing registered by an earlier test can
        // satisfy a lookup in this one.
        g_ui.clearStyles();
        g_ui.init();
        // Kept because the variant test overwrites the global device; TearDown() puts it back.
        m_device = g_platform.getDevice();
        // ids() and takeEvents() come with the widget tests' helpers.
        run(testsupport::kWidgetLua);
        run(kClassesLua);
        // `__class` names the Lua table whose create() builds the widget, so every `Counter` in
        // the markup below depends on this import. A test that calls clearStyles() must import the
        // file again before it uses Counter.
        writeScript("/ui/classes.cvui", "Counter < UIWidget\n  __class: Counter\n");
        ASSERT_TRUE(g_ui.importStyle("/ui/classes"));
    }

    void TearDown() override
    {
        // The order matters: terminate() comes first, then the poll lets work still queued in the
        // dispatcher run before the base fixture is torn down.
        g_platform.setDevice(m_device);
        g_ui.terminate();
        g_dispatcher.poll();
        g_ui.clearStyles();
        LuaFileTest::TearDown();
    }

    // Zero here means that a failed load left nothing attached to the root. Needs the root widget,
    // so it is usable only between init() and terminate().
    static int rootChildCount() { return g_ui.getRootWidget()->getChildCount(); }

private:
    Device m_device;
};

TEST_F(MarkupTest, UIFileBuildsItsTreeInOrder)
{
    // Panel is declared after the main widget that uses it, and it derives from Counter so that
    // `left` records events too.
    writeScript("/ui/window.cvui", R"(
Counter
  id: window
  size: 200 100
  Panel
    id: left
    Counter
      id: inner
  Counter
    id: right
    width: 7

Panel < Counter
  height: 30
)");
    ASSERT_TRUE(evalBool("g_ui.displayUI('/ui/window') ~= nil"));
    const UIWidgetPtr window = g_ui.getRootWidget()->getChildById("window");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->getSize(), Size(200, 100));
    // A style declared below the main widget is already known when it is built.
    EXPECT_EQ(evalString("ids(g_ui.getRootWidget():getChildById('window'):getChildren())"), "left,right");
    // The 30 comes from the Panel style, since the markup for `left` sets no height.
    EXPECT_EQ(window->getChildById("left")->getHeight(), 30);
    EXPECT_EQ(window->getChildById("right")->getWidth(), 7);
    // Each widget goes through create, style, children, setup. The create event fires once the
    // parent is known but before the style sets the id, so it can name only the parent. Setup
    // waits for the whole subtree: `inner:setup` precedes `left:setup`, and `window:setup` is
    // last.
    EXPECT_EQ(evalString("takeEvents()"), "create@root window:style create@window left:style create@left inner:style "
                                          "inner:setup left:setup create@window right:style right:setup window:setup");
    // The kept style has its properties but no child declarations any more.
    ASSERT_TRUE(window->getStyle());
    // The tag is the name of the style the main widget was written with, not its id.
    EXPECT_EQ(window->getStyle()->tag(), "Counter");
    EXPECT_TRUE(window->getStyle()->get("size"));
    EXPECT_FALSE(window->getStyle()->get("Panel"));
}

// Each failing file must yield no widget and leave the root empty, while style declarations read
// before the failure stay registered.
TEST_F(MarkupTest, UIFileFailuresReturnNothing)
{
    struct Case
    {
        const char* name;
        const char* text;
        // Null means the load must stay silent: the check then looks for "Failed" and expects
        // none.
        const char* logged;
        bool registersEarly;
    };
    // The syntax error stops the file at parsing, and its text has no Early declaration, hence the
    // false. In the other three cases Early comes first and survives, even though no widget
    // results.
    const Case cases[] = {
        {"two main widgets", "Early < UIWidget\nCounter\nCounter\nLate < UIWidget\n",
         "cannot have multiple main widgets in cvui files", true},
        {"only styles", "Early < UIWidget\n  width: 3\n", nullptr, true},
        {"unknown style", "Early < UIWidget\nNowhere\n  id: x\n", "'Nowhere' is not a defined style", true},
        {"syntax error", "Counter\n  id: a\n    width: 4\n      : :\n\t\tbad\n", "Failed to load UI from '/ui/styles'",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, an Early left over from the previous case would satisfy the check below.
        // It also drops Counter, hence the new import.
        g_ui.clearStyles();
        ASSERT_TRUE(g_ui.importStyle("/ui/classes"));
        writeScript("/ui/styles.cvui", c.text);
        // Created anew in each round so that only the messages of this load are counted.
        const testsupport::LogWatch log;
        EXPECT_FALSE(g_ui.loadUI("/ui/styles", g_ui.getRootWidget()));
        EXPECT_EQ(log.count(c.logged ? c.logged : "Failed"), c.logged ? 1 : 0)
            << testing::PrintToString(log.messages());
        EXPECT_EQ(bool(g_ui.getStyle("Early")), c.registersEarly);
        EXPECT_EQ(rootChildCount(), 0);
    }
    const testsupport::LogWatch log;
    EXPECT_FALSE(g_ui.displayUI("/ui/missing"));
    EXPECT_EQ(log.count("Failed to load UI from '/ui/missing'"), 1);
}

// A variant file is named after the UI file with the device or system name before the extension,
// and its main widget is built instead of the base one.
TEST_F(MarkupTest, VariantsReplaceTheMainWidget)
{
    writeScript("/ui/login.cvui", "Counter\n  id: base\n");
    writeScript("/ui/login.desktop.cvui", "Counter\n  id: desktop\n");
    writeScript("/ui/login.linux.cvui", "Counter\n  id: linux\nLinuxOnly < UIWidget\n");

    struct Case
    {
        Device device;
        const char* id;
        // The number of variant files that exist for the device; each one found logs one "Found "
        // line.
        int found;
    };
    // Desktop on Linux matches both login.desktop and login.linux, so two are found and the system
    // variant wins over the device variant. Mobile on Linux matches only login.linux, and mobile
    // on Android matches neither, so the base file is used.
    for (const Case c : {Case{{DeviceDesktop, OsWindows}, "desktop", 1}, Case{{DeviceDesktop, OsLinux}, "linux", 2},
                         Case{{DeviceMobile, OsLinux}, "linux", 1}, Case{{DeviceMobile, OsAndroid}, "base", 0}}) {
        SCOPED_TRACE(c.id);
        g_platform.setDevice(c.device);
        const testsupport::LogWatch log;
        const UIWidgetPtr widget = g_ui.loadUI("/ui/login.cvui", nullptr);
        ASSERT_TRUE(widget);
        EXPECT_EQ(widget->getId(), c.id);
        EXPECT_FALSE(widget->getParent());
        EXPECT_EQ(log.count("Found "), c.found) << testing::PrintToString(log.messages());
        // Loaded with a null parent, so no widget tree will destroy it; the test has to.
        widget->destroy();
    }
    EXPECT_TRUE(g_ui.getStyle("LinuxOnly")) << "a variant's declarations are registered";
}

TEST_F(MarkupTest, CreateWidgetFromAStyleName)
{
    EXPECT_EQ(evalString("g_ui.createWidget('UIWidget', g_ui.getRootWidget()):getParent():getId()"), "root");
    // The class style of a name that no file declared holds only its class.
    const CVMLNodePtr classStyle = g_ui.getStyle("UIWidget");
    ASSERT_TRUE(classStyle);
    // The single child is the `__class` entry.
    EXPECT_EQ(classStyle->childCount(), 1);

    struct Case
    {
        const char* style;
        const char* logged;
    };
    // Importing these styles succeeds even for a table that does not exist, because the class is
    // looked up only when a widget is created.
    writeScript("/ui/bad.cvui", "BrokenStyle < UIWidget\n  __class: Broken\nNumericStyle < UIWidget\n  __class: "
                                "Numeric\nEmptyStyle < UIWidget\n  __class: Empty\nMissingStyle < UIWidget\n  __class: "
                                "NoSuchTable\n");
    ASSERT_TRUE(g_ui.importStyle("/ui/bad"));
    // Label fails at the style lookup, the others at the class. A create() that raises, one that
    // returns nil and a missing table share one message. Numeric returns 42, which is not a
    // widget, and only the general message is checked for it.
    for (const Case c : {Case{"Label", "'Label' is not a defined style"},
                         Case{"BrokenStyle", "unable to create widget of type 'Broken'"},
                         Case{"EmptyStyle", "unable to create widget of type 'Empty'"},
                         Case{"MissingStyle", "unable to create widget of type 'NoSuchTable'"},
                         Case{"NumericStyle", "Failed to create widget from style 'NumericStyle'"}}) {
        SCOPED_TRACE(c.style);
        const testsupport::LogWatch log;
        // The script gets nil rather than a Lua error; the reason goes to the log.
        EXPECT_TRUE(evalBool(std::string("g_ui.createWidget('") + c.style + "', g_ui.getRootWidget()) == nil"));
        EXPECT_EQ(log.count(std::string("Failed to create widget from style '") + c.style + "'"), 1);
        EXPECT_EQ(log.count(c.logged), 1) << testing::PrintToString(log.messages());
    }
    // The one child is the UIWidget made at the top of the test, so none of the five failures
    // attached anything.
    EXPECT_EQ(rootChildCount(), 1);
}

// The insert index is one-based and is used up by the next widget added, whichever way that widget
// is created.
TEST_F(MarkupTest, ChildInsertIndexPlacesTheNextWidgetOnce)
{
    const UIWidgetPtr root = g_ui.getRootWidget();
    for (int i = 0; i < 4; ++i)
        g_ui.createWidget("UIWidget", root)->setId("w" + std::to_string(i));
    // Position 3 puts the new widget behind w0 and w1 and pushes w2 and w3 back.
    root->setChildInsertIndex(3);
    g_ui.createWidget("UIWidget", root)->setId("inserted");
    // -1 is the unset state. The insertion restored it, which is why the next widget is appended.
    EXPECT_EQ(root->getChildInsertIndex(), -1);
    g_ui.createWidget("UIWidget", root)->setId("appended");
    EXPECT_EQ(evalString("ids(g_ui.getRootWidget():getChildren())"), "w0,w1,inserted,w2,w3,appended");

    // The markup path, at the front; 0 appends.
    root->setChildInsertIndex(1);
    g_ui.createWidgetFromCVML(CVMLNode::create("UIWidget"), root)->setId("first");
    root->setChildInsertIndex(0);
    g_ui.createWidgetFromCVML(CVMLNode::create("UIWidget"), root)->setId("last");
    // An index of 0 is consumed as well, although it places the widget where an unset index would.
    EXPECT_EQ(root->getChildInsertIndex(), -1);
    EXPECT_EQ(evalString("ids(g_ui.getRootWidget():getChildren())"), "first,w0,w1,inserted,w2,w3,appended,last");
}

// The bad widget sits in the second of three children, so at the time of the failure one subtree
// is complete, one is half built and one has not begun.
TEST_F(MarkupTest, AFailingChildTakesTheWholeScreenDown)
{
    writeScript("/ui/screen.cvui", R"(
Counter
  id: screen
  Counter
    id: first
    Counter
      id: deep
  Counter
    id: second
    NoSuchStyle
      id: bad
  Counter
    id: third
)");
    const testsupport::LogWatch log;
    EXPECT_FALSE(g_ui.displayUI("/ui/screen"));
    // `first` and `deep` had already finished their setup, yet they go away together with the
    // screen that holds them.
    EXPECT_EQ(rootChildCount(), 0);
    EXPECT_EQ(log.count("'NoSuchStyle' is not a defined style"), 1);
    // `second` and `screen` have a style event but no setup, since setup follows the children.
    // NoSuchStyle leaves no event because its style lookup fails before a widget exists.
    EXPECT_EQ(evalString("takeEvents()"), "create@root screen:style create@screen first:style create@first deep:style "
                                          "deep:setup first:setup create@screen second:style")
        << "the third child is never started";

    // The same from a script: the error reaches it, the parent stays empty.
    EXPECT_EQ(
        evalString("(function() local ok, e = pcall(function() return "
                   "g_ui.createWidgetFromCVML({id = 'x'}, g_ui.getRootWidget()) end) return tostring(ok) .. ' ' .. "
                   "tostring(e):match(\"'.-' is not a defined style\") end)()"),
        "false '' is not a defined style");
    // The Lua table gave an id but no tag, so the style looked up was the one with an empty name.
    // Unlike createWidget(), this call raises the error to the script instead of returning nil.
    EXPECT_EQ(rootChildCount(), 0);
}

// A style whose children lead back to itself would build without end, so it must be refused with
// the chain of names in the message.
TEST_F(MarkupTest, AStyleThatHoldsItselfIsRefused)
{
    struct Case
    {
        const char* name;
        const char* styles;
        // A std::string rather than a const char* so that the `+` expressions below concatenate
        // text.
        std::string main;
        const char* error;
    };
    // The reported chain starts at the style that repeats, not at the widget asked for. In the
    // last case Red is requested, Red holds Dark, and Dark has inherited a Dark child from Red, so
    // the message names Dark -> Dark.
    const Case cases[] = {
        {"directly", "Red < Counter\n  Red\n", "Red", "style 'Red' recursively contains itself: Red -> Red"},
        {"through another style", "A < Counter\n  B\nB < Counter\n  A\n", "A",
         "style 'A' recursively contains itself: A -> B -> A"},
        {"through a declaration nested in it", "S < Counter\n  Plain\n    S\nPlain < Counter\n", "S",
         "style 'S' recursively contains itself: S -> Plain -> S"},
        // The derived style inherits its base's child, which is itself.
        {"through a derived style", "Red < Counter\n  Dark\nDark < Red\n", "Red",
         "style 'Dark' recursively contains itself: Dark -> Dark"},
    };
    // A finished widget that each failing load must leave untouched. It also survives the
    // clearStyles() in the loop.
    const UIWidgetPtr shown = g_ui.loadUIFromString("Counter\n  id: shown\n  Counter\n", g_ui.getRootWidget());
    ASSERT_TRUE(shown);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_ui.clearStyles();
        ASSERT_TRUE(g_ui.importStyle("/ui/classes"));
        const testsupport::LogWatch log;
        EXPECT_FALSE(g_ui.loadUIFromString(c.styles + c.main + "\n  id: looping\n", g_ui.getRootWidget()));
        EXPECT_EQ(log.count(std::string("Failed to load UI from string: ") + c.error), 1)
            << testing::PrintToString(log.messages());
        // Works on the styles that the failed load just above left registered, and shows that
        // creation by name meets the same refusal as markup does.
        EXPECT_FALSE(g_ui.createWidget(c.main, g_ui.getRootWidget()));
        EXPECT_EQ(log.count("Failed to create widget from style '" + c.main + "': " + c.error), 1);
        // The failed screen is gone whole; the one already shown stays.
        EXPECT_EQ(rootChildCount(), 1);
        EXPECT_EQ(g_ui.getRootWidget()->getChildByIndex(1), shown);
        EXPECT_EQ(shown->getChildCount(), 1);
    }
}

// The counterpart of the loop test: the check must not mistake repeated names or deep nesting for
// a loop.
TEST_F(MarkupTest, StylesNestedWithoutALoopBuild)
{
    // A derived style may hold its base, markup may nest a style in itself,
    // and a style may hold others many levels deep.
    constexpr int kDepth = 64;
    std::string markup = "Red < Counter\nDark < Red\n  Red\n    id: base\n";
    // Level0 holds Level1, and so on up to Level63 holding Level64. Each style names one declared
    // after it, which works because child names are resolved when the widget is built.
    for (int level = 0; level < kDepth; ++level)
        markup += "Level" + std::to_string(level) + " < Counter\n  Level" + std::to_string(level + 1) + "\n";
    markup += "Level" + std::to_string(kDepth) + " < Counter\n  id: bottom\n";
    markup += "Dark\n  id: top\n  Dark\n    Dark\n      id: nested\n  Level0\n";
    const testsupport::LogWatch log;
    const UIWidgetPtr top = g_ui.loadUIFromString(markup, g_ui.getRootWidget());
    ASSERT_TRUE(top) << testing::PrintToString(log.messages());
    EXPECT_TRUE(top->getChildById("base"));
    EXPECT_TRUE(top->recursiveGetChildById("nested"));
    // A negative index counts from the end, so this is the Level0 child written last under `top`.
    UIWidgetPtr level = top->getChildByIndex(-1);
    int depth = 0;
    while (level->getChildCount() > 0) {
        level = level->getChildByIndex(1);
        ++depth;
    }
    // The chain has 65 widgets, Level0 to Level64, which takes 64 steps down.
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(level->getId(), "bottom");
}

// The same text is loaded untrusted, where the Lua parts are dropped and the rest is built, and
// then trusted, where they take effect.
TEST_F(MarkupTest, MarkupTextRunsLuaOnlyWhenTrusted)
{
    const std::string text = "Counter\n  id: fromText\n  !width: 6 * 7\n  @onClick: clicked = true\n"
                             "  &answer: 42\n  $hover:\n    !height: 1 + 1\n  Counter\n    __class: Numeric\n"
                             "    id: child\n    @onSetup: child = true\n";
    {
        const testsupport::LogWatch log;
        const UIWidgetPtr widget = g_ui.loadUIFromString(text, g_ui.getRootWidget());
        ASSERT_TRUE(widget);
        EXPECT_EQ(widget->getWidth(), 0);
        EXPECT_TRUE(evalBool("g_ui.getRootWidget():getChildById('fromText').onClick == nil"));
        EXPECT_TRUE(evalBool("g_ui.getRootWidget():getChildById('fromText').answer == nil"));
        EXPECT_TRUE(widget->getChildById("child")) << "the child's class comes from its style alone";
        // The six are !width, @onClick, &answer, the !height inside $hover, the child's __class
        // and the child's @onSetup.
        EXPECT_EQ(log.count("runs Lua code and was refused: the markup is not trusted"), 6);
        // Has to go before the trusted load, whose check expects a root without children.
        widget->destroy();
    }
    const testsupport::LogWatch log;
    // Trust makes the child's `__class: Numeric` count, and its create() returns 42, so the child
    // fails and takes the whole widget with it. The Lua long brackets carry the line breaks of the
    // text unescaped.
    EXPECT_TRUE(evalBool("g_ui.loadUIFromString([[" + text + "]], g_ui.getRootWidget(), true) == nil"));
    EXPECT_EQ(log.count("Failed to load UI from string:"), 1);
    EXPECT_EQ(rootChildCount(), 0);

    // Without the failing child, trusted markup builds: `!width` is evaluated to 42 and `&answer`
    // becomes a field of the Lua widget.
    const UIWidgetPtr trusted =
        g_ui.loadUIFromString("Counter\n  id: t\n  !width: 6 * 7\n  &answer: 42\n", g_ui.getRootWidget(), true);
    ASSERT_TRUE(trusted);
    EXPECT_EQ(trusted->getWidth(), 42);
    EXPECT_TRUE(evalBool("g_ui.getRootWidget():getChildById('t').answer == 42"));
}

TEST_F(MarkupTest, MarkupTextFailures)
{
    struct Case
    {
        const char* text;
        const char* logged;
    };
    // A list item has no tag, so its style name is empty. The tab used as indentation is rejected
    // by the parser itself.
    for (const Case c : {Case{"- main\n  id: x\n", "Failed to load UI from string: '' is not a defined style"},
                         Case{"Counter\nCounter\n", "cannot have multiple main widgets in cvui files"},
                         Case{"Counter\n\tid: tabbed\n", "Failed to load UI from string: CVML error"}}) {
        SCOPED_TRACE(c.text);
        const testsupport::LogWatch log;
        EXPECT_FALSE(g_ui.loadUIFromString(c.text, g_ui.getRootWidget()));
        EXPECT_GE(log.count(c.logged), 1) << testing::PrintToString(log.messages());
    }
    // Only styles: nothing to build and nothing to say.
    const testsupport::LogWatch log;
    EXPECT_FALSE(g_ui.loadUIFromString("Quiet < UIWidget\n", nullptr));
    EXPECT_EQ(log.count("Failed"), 0);
    EXPECT_TRUE(g_ui.getStyle("Quiet"));
    EXPECT_EQ(rootChildCount(), 0);
}

TEST_F(MarkupTest, FindMainWidgetNode)
{
    struct Case
    {
        const char* text;
        // Null stands for no main widget, whereas "" is a main widget whose tag is empty, as with
        // the list item. The comparison maps null to "(none)" to keep the two apart.
        const char* mainTag;
    };
    for (const Case c : {Case{"A < UIWidget\nMain\n  id: m\n", "Main"}, Case{"A < UIWidget\n", nullptr},
                         Case{"&alias: 3\n- main\n  id: m\n", ""}}) {
        SCOPED_TRACE(c.text);
        const CVMLNodePtr node = UIManager::findMainWidgetNode(CVMLDocument::parseText(c.text, "(test)"));
        EXPECT_EQ(node ? node->tag() : "(none)", c.mainTag ? c.mainTag : "(none)");
    }
    // Two candidates are an error rather than a choice of the first.
    EXPECT_THROW(UIManager::findMainWidgetNode(CVMLDocument::parseText("A\nB\n", "(test)")), stdext::exception);
    EXPECT_EQ(g_ui.getStyle("A"), nullptr) << "finding imports nothing";
}

} // namespace
