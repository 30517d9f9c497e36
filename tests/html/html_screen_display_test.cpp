// The bundled options screen built by g_html with the bundled styles and
// data/html.lua, drawn into a frame buffer and read back: the pointer's
// hover changes a button's pixels, a click checks a radio button and
// unchecks the other of its group, and a press runs the controller's
// function that the markup's "onclick" names. Needs the display.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "api/framework/framework_bindings.h"
#include "core/app/event_dispatcher.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/input_event.h"
#include "graphics/text/font_manager.h"
#include "graphics/texture_manager.h"
#include "html/app_html_layer.h"
#include "script/lua_test_support.h"
#include "ui/ui_manager.h"

namespace {

using drawpooltest::near;
using drawpooltest::Rgb;

const std::string kBundled = std::string(CORVANTH_SOURCE_DIR) + "/data";
// The colours of options.css.
const Rgb kButton{0x3a, 0x56, 0x70};
const Rgb kButtonHover{0x5a, 0x82, 0xa8};

// What init.lua does for an HTML screen, then the options opened.
constexpr const char* kOpenOptions = R"lua(
for _, font in ipairs({"/fonts/sans-11px-smooth", "/fonts/sans-11px-rounded"}) do
  assert(g_fonts.importFont(font), font)
end
assert(g_ui.importStyle("/styles/widgets"))
assert(g_ui.importStyle("/styles/html"))
dofile("/html.lua")
dofile("/modules/options/options.lua")
Options.open()
function find(id) return g_ui.getRootWidget():recursiveGetChildById(id) end
function radio(value) return find("options-screen"):querySelector("input[name=startScreen][value=" .. value .. "]") end
)lua";

class HtmlScreenDisplayTest : public drawpooltest::DrawPoolManagerFixture, protected testsupport::LuaCode
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        g_drawPool.terminate();
        useAtlasSettings("foregroundAtlasSize=1024\n");
        g_drawPool.init();
        ASSERT_TRUE(g_resources.addSearchPath(kBundled));
        g_textures.init();
        m_screen.emplace(kScreenSize);
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreenSize);
        m_engine.start();
        api::registerFrameworkFunctions();
        g_ui.init();
        g_ui.getRootWidget()->setRect(Rect(0, 0, kScreenSize.width(), kScreenSize.height()));
        // The document layer as the client installs it: g_html and the CSS
        // layout that places the screen.
        g_appDocumentLayer.init();
        run(kOpenOptions);
        g_dispatcher.poll();
    }

    void TearDown() override
    {
        run("Options.close()");
        g_appDocumentLayer.terminate();
        g_ui.terminate();
        g_dispatcher.poll();
        m_engine.stop();
        g_dispatcher.poll();
        g_fonts.clearFonts();
        g_textures.terminate();
        m_screen.reset();
        g_resources.removeSearchPath(kBundled);
        DrawPoolManagerFixture::TearDown();
    }

    void draw()
    {
        g_dispatcher.poll();
        g_ui.render(DrawPoolType::Foreground);
        m_screen->draw();
    }

    // The rect of the widget of that id (of the widget the Lua expression
    // gives) as the layout placed it; none when there is no such widget.
    std::optional<Rect> rectOf(const std::string& id) { return rectOfWidget(fmt::format("find('{}')", id)); }
    std::optional<Rect> rectOfWidget(const std::string& widget)
    {
        if (!eval<bool>(widget + " ~= nil"))
            return std::nullopt;
        const auto number = [&](const char* getter) { return eval<int>(fmt::format("{}:{}()", widget, getter)); };
        return Rect(number("getX"), number("getY"), number("getWidth"), number("getHeight"));
    }

    static void mouse(Fw::InputEventKind kind, const Point& at)
    {
        InputEvent event;
        event.reset(kind);
        event.mousePos = at;
        event.mouseButton = Fw::MouseLeftButton;
        g_ui.inputEvent(event);
    }
    static void click(const Point& at)
    {
        mouse(Fw::MouseMoveInputEvent, at);
        mouse(Fw::MousePressInputEvent, at);
        mouse(Fw::MouseReleaseInputEvent, at);
    }
    // Inside the widget, off its text.
    static Point nearLeftEdge(const Rect& rect) { return {rect.left() + 4, rect.top() + rect.height() / 2}; }

    static constexpr Size kScreenSize{640, 480};
    std::optional<drawpooltest::Screen> m_screen;

private:
    testsupport::LuaEngineSession m_engine;
};

TEST_F(HtmlScreenDisplayTest, TheScreenLoadsAndItsButtonLightsUnderThePointer)
{
    ASSERT_TRUE(eval<bool>("Options.isOpen()"));
    for (const char* id : {"options", "tab-general", "page-general", "show-frame-graph", "close-options"}) {
        const std::optional<Rect> rect = rectOf(id);
        ASSERT_TRUE(rect) << id << " was not built";
        EXPECT_GT(rect->width(), 0) << id;
        EXPECT_GT(rect->height(), 0) << id;
    }
    const Rect close = *rectOf("close-options");
    const Rect window = *rectOf("options");
    EXPECT_TRUE(window.contains(close.topLeft()) && window.contains(close.bottomRight())) << "rows inside the window";
    const Point at = nearLeftEdge(close);
    draw();
    EXPECT_TRUE(near(m_screen->at(at.x, at.y), kButton));

    mouse(Fw::MouseMoveInputEvent, at);
    draw();
    EXPECT_TRUE(near(m_screen->at(at.x, at.y), kButtonHover)) << "the :hover rule";
    mouse(Fw::MouseMoveInputEvent, {1, 1});
    draw();
    EXPECT_TRUE(near(m_screen->at(at.x, at.y), kButton)) << "the hover ended";
}

TEST_F(HtmlScreenDisplayTest, ClicksCheckOneRadioOfAGroupAndRunTheControllersFunctions)
{
    EXPECT_TRUE(eval<bool>("radio('welcome'):isChecked() and not radio('last'):isChecked()"));
    click(rectOfWidget("radio('last')")->center());
    EXPECT_TRUE(eval<bool>("radio('last'):isChecked() and not radio('welcome'):isChecked()"));

    // The tab's "onclick" names the controller's showPage: the page of the
    // tab is shown, the other hidden.
    const Rect sound = *rectOf("tab-sound");
    click(sound.center());
    EXPECT_TRUE(eval<bool>("find('page-sound'):isVisible() and not find('page-general'):isVisible()"));
    EXPECT_TRUE(eval<bool>("find('tab-sound'):isChecked() and not find('tab-general'):isChecked()"));
    click(rectOf("close-options")->center());
    EXPECT_FALSE(eval<bool>("Options.isOpen()"));
}

// The Keys page's table: the cell after the slot a multi-key action covers
// stands on the Key column like the key of the row above, and the action
// reaches down through both rows.
TEST_F(HtmlScreenDisplayTest, TheKeysTableKeepsItsColumnsUnderARowSpan)
{
    click(rectOf("tab-keys")->center());
    draw();
    ASSERT_TRUE(eval<bool>("find('page-keys'):isVisible()"));
    const std::optional<Rect> action = rectOf("keys-action-fields");
    const std::optional<Rect> tab = rectOfWidget("find('options-screen'):querySelector('#keys-action-fields + td')");
    const std::optional<Rect> shiftTab =
        rectOfWidget("find('options-screen'):querySelector('#key-table tbody tr:nth-child(3) > td:first-child')");
    const std::optional<Rect> section = rectOf("keys-section-screens");
    const std::optional<Rect> table = rectOf("key-table");
    ASSERT_TRUE(action && tab && shiftTab && section && table);
    EXPECT_EQ(eval<std::string>("find('options-screen'):querySelector('#key-table tbody tr:nth-child(3) > "
                                "td:first-child'):getText()"),
              "Shift+Tab");
    EXPECT_EQ(tab->left(), action->right() + 1);
    EXPECT_EQ(shiftTab->left(), tab->left()) << "on the Key column, not under the action";
    EXPECT_EQ(shiftTab->width(), tab->width());
    EXPECT_EQ(shiftTab->top(), tab->bottom() + 1);
    EXPECT_EQ(action->bottom(), shiftTab->bottom()) << "the action spans both rows";
    EXPECT_EQ(section->left(), table->left());
    // Its padding of 4 stays in its columns, as any cell's without a px width.
    EXPECT_EQ(section->width(), table->width() - 4) << "a section spans the three columns";
}

// "Reset to defaults" shows the dialog over the page, against the window's
// corner; its close button, 4 px in from the dialog's top right corner,
// closes it again.
TEST_F(HtmlScreenDisplayTest, TheResetDialogOpensOverThePageWithItsCloseButtonInItsCorner)
{
    const Rgb kClose{0x7a, 0x3a, 0x3a};
    EXPECT_FALSE(eval<bool>("find('reset-dialog'):isVisible()"));
    click(nearLeftEdge(*rectOf("reset-defaults")));
    draw();
    ASSERT_TRUE(eval<bool>("find('reset-dialog'):isVisible()"));
    const Rect window = *rectOf("options");
    const Rect dialog = *rectOf("reset-dialog");
    const Rect close = *rectOf("reset-close");
    EXPECT_EQ(dialog.left(), window.left() + 80);
    EXPECT_EQ(dialog.right(), window.right() - 80);
    EXPECT_EQ(dialog.top(), window.top() + 120);
    EXPECT_EQ(dialog.height(), 110 + 2 * 8) << "its height and its paddings";
    EXPECT_EQ(close.size(), Size(18, 18));
    EXPECT_EQ(close.right(), dialog.right() - 4);
    EXPECT_EQ(close.top(), dialog.top() + 4);
    const Point inside{close.left() + 2, close.bottom() - 2};
    EXPECT_TRUE(near(m_screen->at(inside.x, inside.y), kClose));

    click(inside);
    draw();
    EXPECT_FALSE(eval<bool>("find('reset-dialog'):isVisible()"));
    EXPECT_TRUE(eval<bool>("Options.isOpen()")) << "the close button closes the dialog only";

    // Escape answers the question first, and only then closes the screen.
    click(nearLeftEdge(*rectOf("reset-defaults")));
    ASSERT_TRUE(eval<bool>("find('reset-dialog'):isVisible()"));
    for (const bool open : {true, false}) {
        InputEvent escape;
        escape.reset(Fw::KeyPressInputEvent);
        escape.keyCode = Fw::KeyEscape;
        g_ui.inputEvent(escape);
        g_dispatcher.poll();
        EXPECT_EQ(eval<bool>("Options.isOpen()"), open);
        if (open) {
            EXPECT_FALSE(eval<bool>("find('reset-dialog'):isVisible()"));
        }
    }
}

} // namespace
