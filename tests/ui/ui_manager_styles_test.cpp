// The style registry: style files read through the virtual file system,
// "Name < Base" inheritance, unique "#" styles, the automatic class styles,
// aliases shared between files, failures that keep what was registered, and
// the device and system variant files picked by g_platform.

#include <gtest/gtest.h>

#include <string>

#include "api/bindings.h"
#include "core/app/platform.h"
#include "core/cvml/cvml_exception.h"
#include "core/cvml/cvml_node.h"
#include "core/stdext/string.h"
#include "script/lua_test_support.h"
#include "ui/ui_manager.h"

namespace {

using testsupport::evalBool;
using testsupport::evalString;

// Gives each test the UI bindings and an empty style registry. g_ui.init() is not called, since
// these tests need only the registry and widgets created directly from Lua. The device is saved in
// SetUp() and put back in TearDown() because the variant test changes it globally.
class StyleRegistryTest : public testsupport::LuaFileTest
{
protected:
    void SetUp() override
    {
        LuaFileTest::SetUp();
        api::bindUIManager();
        api::bindUIWidget();
        g_ui.clearStyles();
        m_device = g_platform.getDevice();
    }

    void TearDown() override
    {
        g_platform.setDevice(m_device);
        g_ui.clearStyles();
        LuaFileTest::TearDown();
    }

    // The text of a key of a registered style; "-" when absent.
    static std::string keyOf(const std::string& style, const std::string& key)
    {
        // A missing style and a missing key both give "-", so a test that must tell them apart has
        // to ask getStyle() itself.
        const CVMLNodePtr node = g_ui.getStyle(style);
        const CVMLNodePtr child = node ? node->get(key) : nullptr;
        return child ? child->value<std::string>() : "-";
    }

private:
    Device m_device;
};

TEST_F(StyleRegistryTest, DeclarationsInheritAndUniqueStylesHold)
{
    // Label derives from Button to test inheritance over two steps. Stray has no "<", so it is no
    // declaration: the import skips it without logging a failure.
    writeScript("/styles/base.cvui", R"(
Button < UIWidget
  color: red
  size: 10 10
  $hover:
    color: pink
Label < Button
  text: hi
  $hover:
    opacity: 0.5
Stray
  color: ignored
)");
    const testsupport::LogWatch log;
    EXPECT_TRUE(evalBool("g_ui.importStyle('/styles/base')"));
    EXPECT_EQ(log.count("Failed to import"), 0);

    // The class is passed down the chain: Label gets it from Button, which gets it from UIWidget.
    EXPECT_EQ(evalString("g_ui.getStyleClass('Button')"), "UIWidget");
    EXPECT_EQ(evalString("g_ui.getStyleClass('Label')"), "UIWidget");
    EXPECT_EQ(keyOf("Label", "color"), "red");
    EXPECT_EQ(keyOf("Label", "text"), "hi");
    // The declaration's conditional block extends the inherited one.
    const CVMLNodePtr hover = g_ui.getStyle("Label")->get("$hover");
    ASSERT_TRUE(hover);
    EXPECT_EQ(hover->get("color")->value<std::string>(), "pink");
    EXPECT_EQ(hover->get("opacity")->value<std::string>(), "0.5");
    EXPECT_FALSE(g_ui.getStyle("Stray"));

    // Names: the lower-cased key finds it, other spellings do not.
    EXPECT_EQ(evalString("g_ui.getStyleName('button')"), "Button");
    EXPECT_EQ(evalString("g_ui.getStyleName('BUTTON')"), "");
    EXPECT_TRUE(evalBool("g_ui.getStyle('BUTTON') == nil"));
    EXPECT_EQ(evalString("g_ui.getStyleClass('Nothing')"), "");

    // A later unique declaration replaces a unique one; extending a style by
    // naming it as its own base keeps its keys; widgets keep their copies.
    run("w = UIWidget.create() w:setStyle('Label')");
    // The base is the Label registered so far, so `text: hi` carries over and only `font` is new.
    writeScript("/styles/more.cvui", "Label < Label\n  font: big\n");
    EXPECT_TRUE(evalBool("g_ui.importStyle('/styles/more.cvui')"));
    EXPECT_EQ(keyOf("Label", "font"), "big");
    EXPECT_EQ(keyOf("Label", "text"), "hi");
    EXPECT_EQ(evalString("w:getStyleName()"), "Label");
    // The widget took its style before the second import, so the new key does not reach it.
    EXPECT_TRUE(evalBool("w:getStyle().font == nil"));
    run("w:destroy()");
}

// A line beginning with "#" is a comment in a style file, so unique styles
// come from declarations built in code (markup loaders, the HTML layer).
TEST_F(StyleRegistryTest, UniqueStylesAreReplacedOnlyByUniqueOnes)
{
    // The tag carries the whole declaration line, and the title shows afterwards which declaration
    // is the registered one.
    const auto declare = [](const std::string& tag, const std::string& title) {
        const CVMLNodePtr node = CVMLNode::create(tag);
        node->writeAt("title", title);
        g_ui.importStyleFromCVML(node);
    };
    declare("#Window < UIWidget", "first");
    // The "#" is not part of the name; it is recorded as the `__unique` key.
    EXPECT_EQ(keyOf("Window", "__unique"), "true");
    declare("Window < UIWidget", "plain");
    // The plain declaration is dropped without an exception, and the unique style keeps its title.
    EXPECT_EQ(keyOf("Window", "title"), "first");
    declare("Dialog < Window", "derived");
    // Dialog has no "#" of its own; it inherits the key from Window like any other.
    EXPECT_EQ(keyOf("Dialog", "__unique"), "true");
    // A blank after the "#" is accepted, and the name is still Window.
    declare("# Window < UIWidget", "second");
    EXPECT_EQ(keyOf("Window", "title"), "second");
    EXPECT_EQ(keyOf("window", "title"), "second");

    // Blanks alone name no style.
    for (const char* tag : {" < UIWidget", "# < UIWidget", "Name <  "}) {
        SCOPED_TRACE(tag);
        // importStyleFromCVML() lets the exception out, while importStyle() logs it and returns
        // false.
        EXPECT_THROW(g_ui.importStyleFromCVML(CVMLNode::create(tag)), CVMLException);
    }
    EXPECT_FALSE(g_ui.getStyle(""));
}

// A name such as UIFrame gets a style without any declaration, but a name without the UI prefix,
// or one too short to hold it, does not.
TEST_F(StyleRegistryTest, ClassStylesAreMadeOnDemand)
{
    EXPECT_FALSE(g_ui.getStyle("Frame"));
    EXPECT_FALSE(g_ui.getStyle("U"));
    EXPECT_EQ(evalString("g_ui.getStyleName('frame')"), "");
    const CVMLNodePtr frame = g_ui.getStyle("UIFrame");
    ASSERT_TRUE(frame);
    // Once made, the style is also found by its lower-cased key, and both lookups give the same
    // node.
    EXPECT_EQ(g_ui.getStyle("uiframe"), frame);
    EXPECT_EQ(g_ui.getStyleClass("UIFrame"), "UIFrame");
    run("g_ui.clearStyles()");
    // clearStyles() drops the automatic styles too, so the old node must not come back.
    EXPECT_NE(g_ui.getStyle("uiframe"), frame);
}

// One style file that fails part-way. `registered` and `absent` are lists of names separated by
// blanks.
struct FailureCase
{
    const char* name;
    const char* file;
    const char* logged;
    const char* registered; // styles that must exist afterwards
    const char* absent;     // styles that must not
};

// In the first case the import stops at Foo, so C is absent although its own declaration is valid,
// while A was registered before the error.
const FailureCase kFailures[] = {
    {"undefined base", "A < UIWidget\nFoo < Bar\nC < UIWidget\n", "base style 'Bar', is not defined", "A", "Foo C"},
    {"three names", "A < UIWidget\nX < Y < UIWidget\n", "not a valid style declaration", "A", "X"},
    {"trailing <", "X <\n  a: 1\n", "not a valid style declaration", "", "X"},
    {"leading <", "< X\n", "not a valid style declaration", "", "X"},
};

TEST_F(StyleRegistryTest, FailuresKeepWhatCameBefore)
{
    for (const auto& c : kFailures) {
        SCOPED_TRACE(c.name);
        // Otherwise the A of an earlier case could pass for one registered by this file.
        g_ui.clearStyles();
        writeScript("/styles/bad.cvui", c.file);
        const testsupport::LogWatch log;
        EXPECT_FALSE(g_ui.importStyle("/styles/bad"));
        // The path was given without its extension, and the message names the file with .cvui
        // added.
        EXPECT_EQ(log.count("Failed to import UI styles from '/styles/bad.cvui': "), 1);
        EXPECT_EQ(log.count(c.logged), 1);
        for (const auto& name : stdext::split(c.registered, " "))
            EXPECT_TRUE(g_ui.getStyle(name)) << name;
        for (const auto& name : stdext::split(c.absent, " "))
            EXPECT_FALSE(g_ui.getStyle(name)) << name;
    }
    // A doubled "<" counts as one.
    writeScript("/styles/good.cvui", "Twice << UIWidget\n");
    EXPECT_TRUE(g_ui.importStyle("/styles/good"));
    EXPECT_TRUE(g_ui.getStyle("Twice"));
    // A missing file.
    const testsupport::LogWatch log;
    EXPECT_FALSE(g_ui.importStyle("/styles/none"));
    EXPECT_EQ(log.count("Failed to import UI styles from '/styles/none.cvui'"), 1);
}

// An alias from one file is replaced in files imported after it, for as long as the registry is
// not cleared.
TEST_F(StyleRegistryTest, AliasesReachLaterFilesUntilCleared)
{
    writeScript("/styles/colors.cvui", "&accent: red\n");
    writeScript("/styles/uses.cvui", "Tag < UIWidget\n  color: $accent\n");
    EXPECT_TRUE(g_ui.importStyle("/styles/colors"));
    EXPECT_TRUE(g_ui.importStyle("/styles/uses"));
    EXPECT_EQ(keyOf("Tag", "color"), "red");
    g_ui.clearStyles();
    EXPECT_TRUE(g_ui.getGlobalAliases().empty());
    EXPECT_TRUE(g_ui.importStyle("/styles/uses"));
    // With the alias gone, the reference stays as plain text and the import still succeeds.
    EXPECT_EQ(keyOf("Tag", "color"), "$accent");
}

// Variant style files carry the device or system name in front of the file name. Each declares
// Button < Button, so it adds to what the files before it registered instead of starting over.
TEST_F(StyleRegistryTest, VariantFilesFollowThePlatform)
{
    writeScript("/styles/buttons.cvui", "Button < UIWidget\n  color: base\n  size: 1 1\n");
    writeScript("/styles/desktop.buttons.cvui", "Button < Button\n  color: desktop\n  margin: 2\n");
    writeScript("/styles/windows.buttons.cvui", "Button < Button\n  color: windows\n");
    writeScript("/styles/linux.buttons.cvui", "Button < Button\n  color: linux\n");

    struct Case
    {
        Device device;
        const char* color;
        // The number of variant files that do not exist for the device; each one logs a failed
        // import.
        int missing;
    };
    // On Windows the colour goes from base to desktop to windows, and margin 2 remains from the
    // desktop file. Mobile on Android has neither variant, so two failures are logged.
    for (const Case c : {Case{{DeviceDesktop, OsWindows}, "windows", 0}, Case{{DeviceDesktop, OsLinux}, "linux", 0},
                         Case{{DeviceMobile, OsAndroid}, "base", 2}}) {
        SCOPED_TRACE(c.color);
        g_ui.clearStyles();
        g_platform.setDevice(c.device);
        const testsupport::LogWatch log;
        // Missing variants do not turn the result false as long as the main file is read.
        EXPECT_TRUE(evalBool("g_ui.importStyle('/styles/buttons', true)"));
        EXPECT_EQ(keyOf("Button", "color"), c.color);
        EXPECT_EQ(keyOf("Button", "margin"), c.missing ? "-" : "2");
        EXPECT_EQ(keyOf("Button", "size"), "1 1");
        EXPECT_EQ(log.count("Failed to import UI styles"), c.missing);
    }
    // Without variants only the file itself is read.
    g_ui.clearStyles();
    // Windows has both variants available here, so the base colour proves that they were not read.
    g_platform.setDevice({DeviceDesktop, OsWindows});
    EXPECT_TRUE(g_ui.importStyle("/styles/buttons.cvui"));
    EXPECT_EQ(keyOf("Button", "color"), "base");
}

// Style files get the short name in front of the file name and UI files get it behind; both
// results drop the .cvui extension and keep the directory.
TEST_F(StyleRegistryTest, VariantNames)
{
    struct Case
    {
        const char* path;
        const char* shortName;
        const char* style;
        const char* ui;
    };
    // Only a final .cvui is removed, so `buttons.x.cvui` keeps its `.x`. The dot in
    // `mod.v2/window` belongs to the directory and must not be taken for an extension.
    const Case cases[] = {
        {"/modules/game/styles/buttons.cvui", "mobile", "/modules/game/styles/mobile.buttons",
         "/modules/game/styles/buttons.mobile"},
        {"styles/buttons", "windows", "styles/windows.buttons", "styles/buttons.windows"},
        {"buttons.x.cvui", "linux", "linux.buttons.x", "buttons.x.linux"},
        {"mod.v2/window", "windows", "mod.v2/windows.window", "mod.v2/window.windows"},
        {"plain", "desktop", "desktop.plain", "plain.desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(UIManager::getDeviceStyleName(c.path, c.shortName), c.style);
        EXPECT_EQ(UIManager::getDeviceUIName(c.path, c.shortName), c.ui);
    }
}

} // namespace
