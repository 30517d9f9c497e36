// A focused text edit on the display: keys arrive through the UI manager's
// input path, the clipboard goes through the real window, and the cursor,
// the selection and the placeholder are drawn through the foreground pool and
// read back while a manual clock drives the blink. Needs the display.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "core/test_support.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/gl_test_support.h"
#include "graphics/input_event.h"
#include "graphics/mouse.h"
#include "graphics/platform_window.h"
#include "graphics/png_codec.h"
#include "graphics/text/bitmap_font.h"
#include "graphics/text/font_manager.h"
#include "graphics/text/glyph_grid_font.h"
#include "graphics/texture_manager.h"
#include "ui/ui_manager.h"
#include "ui/ui_text_edit.h"

namespace {

using drawpooltest::near;
using drawpooltest::Rgb;

// Drives one focused UITextEdit with synthetic input events and checks its text, its selection and
// its pixels. SetUp brings up the draw pool, a test font and the UI manager in that order, then
// adds the edit to the root widget and focuses it. Events go in through g_ui.inputEvent, and tests
// poll a dispatcher where an effect arrives later. draw() fills the foreground pool from the edit
// alone and renders it, after which pixels can be read. TearDown releases the edit before the
// services it uses.
const Rgb kWhite{255, 255, 255};
const Rgb kBlack{0, 0, 0};

// Drops the alpha, as the pixels read back are compared by red, green and blue alone.
Rgb rgbOf(const Color& color)
{
    return {int(color.r()), int(color.g()), int(color.b())};
}

class TextEditDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        // The pool is taken down and started again around the settings, so that init runs with the
        // foreground atlas size already in place.
        g_drawPool.terminate();
        useAtlasSettings("foregroundAtlasSize=512\n");
        g_drawPool.init();
        m_screen.emplace(kScreenSize);
        ASSERT_TRUE(g_fonts.importFont(fonttest::writeGridFont(m_dir.path())));
        m_font = g_fonts.getFont("grid");
        // The default font is set before the edit is created, so the edit can pick it up without a
        // font of its own being set.
        g_fonts.setDefaultWidgetFont(m_font);
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreenSize);
        g_ui.init();
        g_ui.getRootWidget()->setRect(Rect(0, 0, kScreenSize.width(), kScreenSize.height()));
        m_edit = std::make_shared<UITextEdit>();
        m_edit->setRect(Rect(4, 4, 56, 20));
        g_ui.getRootWidget()->addChild(m_edit);
        m_edit->focus();
    }

    void TearDown() override
    {
        m_edit.reset();
        g_ui.terminate();
        // Runs what is still queued after the UI has ended, while the fonts, the textures and the
        // screen still exist.
        g_dispatcher.poll();
        g_fonts.clearFonts();
        m_font.reset();
        g_textures.clearCache();
        m_screen.reset();
        DrawPoolManagerFixture::TearDown();
    }

    // Calls the edit's own draw instead of the manager's, so no other widget adds pixels.
    void draw()
    {
        g_drawPool.preDraw(DrawPoolType::Foreground,
                           [this] { m_edit->draw(m_edit->getRect(), DrawPoolType::Foreground); });
        m_screen->draw();
    }

    static void key(Fw::InputEventKind type, Fw::Key code, int modifiers = 0, const std::string& text = {})
    {
        InputEvent event;
        event.reset(type);
        event.keyCode = code;
        event.keyboardModifiers = modifiers;
        event.keyText = text;
        g_ui.inputEvent(event);
    }
    // Sends the three events of one key stroke in order, with the same modifiers on each.
    static void press(Fw::Key code, int modifiers = 0)
    {
        key(Fw::KeyDownInputEvent, code, modifiers);
        key(Fw::KeyPressInputEvent, code, modifiers);
        key(Fw::KeyUpInputEvent, code, modifiers);
    }
    // The whole string travels in one text event with no key code, so "hi there" is a single
    // insertion.
    static void type(const std::string& text) { key(Fw::KeyTextInputEvent, Fw::KeyUnknown, 0, text); }

    static constexpr Size kScreenSize{64, 32};
    // Time stands still unless a test advances it, which makes the blink phases exact.
    gltest::ManualClock m_clock;
    std::optional<drawpooltest::Screen> m_screen;
    BitmapFontPtr m_font;
    std::shared_ptr<UITextEdit> m_edit;
};

TEST_F(TextEditDisplayTest, KeysAndTheClipboardGoThroughTheWindowAndTheManager)
{
    ASSERT_TRUE(m_edit->isFocused());
    type("hi there");
    // The cursor is at 8, the text end; one word back takes it to 3 and selects "there".
    press(Fw::KeyLeft, Fw::KeyboardCtrlModifier | Fw::KeyboardShiftModifier);
    EXPECT_EQ(m_edit->getSelection(), "there");
    press(Fw::KeyC, Fw::KeyboardCtrlModifier);
    // Copying reaches the window by way of the main dispatcher, so the clipboard is read after a
    // poll.
    g_mainDispatcher.poll();
    EXPECT_EQ(g_window.getClipboardText(), "there");
    // Home drops the selection and moves to 0, so the paste goes in front of the text instead of
    // replacing "there".
    press(Fw::KeyHome);
    press(Fw::KeyV, Fw::KeyboardCtrlModifier);
    EXPECT_EQ(m_edit->getText(), "therehi there");
    // What another part of the client put there, flattened for one line.
    g_window.setClipboardText("a\r\nb\tc");
    g_mainDispatcher.poll();
    // Selecting everything makes the paste replace the old text. The line break of two bytes
    // becomes one space and the tab becomes four.
    press(Fw::KeyA, Fw::KeyboardCtrlModifier);
    press(Fw::KeyV, Fw::KeyboardCtrlModifier);
    EXPECT_EQ(m_edit->getText(), "a b    c");
    // Hidden text stays off the clipboard, and Ctrl+X leaves it alone.
    m_edit->setTextHidden(true);
    press(Fw::KeyA, Fw::KeyboardCtrlModifier);
    press(Fw::KeyX, Fw::KeyboardCtrlModifier);
    g_mainDispatcher.poll();
    EXPECT_EQ(m_edit->getText(), "a b    c");
    EXPECT_EQ(g_window.getClipboardText(), "a\r\nb\tc");
    // A single delete byte typed is refused.
    type("\x7f");
    EXPECT_EQ(m_edit->getText(), "a b    c");
}

TEST_F(TextEditDisplayTest, TheCursorBlinksOnTheClockAndTheSelectionIsPainted)
{
    m_edit->setColor(Color::white);
    m_edit->setText("AB");
    // The position -1 stands for the text end, here 2.
    m_edit->setCursorPos(-1);
    ASSERT_TRUE(m_edit->isActive());
    const Rect b = m_edit->getGlyphsCoords()[1].screen;
    const Rgb glyphB = rgbOf(fonttest::glyphColor('B'));
    // At the text end the cursor is drawn over the right column of B, so this pixel is white while
    // the cursor shows and has B's colour while it is hidden.
    const auto cursorPixel = [&] { return m_screen->at(b.right(), b.top() + 2); };

    m_edit->blinkCursor();
    draw();
    EXPECT_TRUE(near(cursorPixel(), kWhite)) << "visible after a restart";
    m_clock.advance(400);
    draw();
    EXPECT_TRUE(near(cursorPixel(), glyphB)) << "hidden in the second half";
    // The frame that shows the next phase was asked for, and the
    // dispatcher's pass after it is due sends it.
    EXPECT_TRUE(m_edit->isBlinkRepaintPending());
    // Now 700 have passed since the restart, beyond the cycle end. The poll sends the repaint and
    // clears the pending mark; the first draw still finds the cursor hidden but restarts the
    // cycle, and the second one shows it.
    m_clock.advance(300);
    g_dispatcher.poll();
    EXPECT_FALSE(m_edit->isBlinkRepaintPending());
    draw();
    EXPECT_TRUE(near(cursorPixel(), glyphB)) << "the frame at the cycle end restarts it";
    draw();
    EXPECT_TRUE(near(cursorPixel(), kWhite)) << "visible again";

    // An inactive edit draws no cursor.
    m_edit->setState(Fw::StateActive, false);
    // Restarting the blink puts the cursor in its visible phase, so its absence can come from the
    // inactive state alone.
    m_edit->blinkCursor();
    draw();
    EXPECT_TRUE(near(cursorPixel(), glyphB));
    m_edit->setState(Fw::StateActive, true);

    // The selection: glyphs in the selection colour over its background, and
    // the cursor inside it in the selection colour.
    m_edit->setSelectionColor(Color(0, 0, 255));
    m_edit->setSelectionBackgroundColor(Color(255, 0, 0));
    m_edit->setSelection(0, 1);
    // The cursor goes to the end of the selection, which stays in place when the position is set
    // this way.
    m_edit->setCursorPos(1);
    m_edit->blinkCursor();
    draw();
    const Rect a = m_edit->getGlyphsCoords()[0].screen;
    const Rgb ownA = rgbOf(fonttest::glyphColor('A'));
    // The selection colour multiplies the glyph's own: pure blue leaves just the blue channel of
    // A.
    EXPECT_TRUE(near(m_screen->at(a.left(), a.top() + 1), {0, 0, ownA[2]}));
    // The column after A may hold the blue cursor or the red selection background, so either
    // colour passes.
    EXPECT_TRUE(near(m_screen->at(a.right() + 1, a.top() + 1), {0, 0, 255}) ||
                near(m_screen->at(a.right() + 1, a.top() + 1), {255, 0, 0}));
    // Between the two glyphs: background, not black.
    EXPECT_FALSE(near(m_screen->at(a.right() + 1, a.bottom()), kBlack));
}

TEST_F(TextEditDisplayTest, ThePointerPlacesTheCursorAndHoveringShowsTheTextCursor)
{
    // A "text" cursor image for the mouse service.
    const std::vector<uint8_t> pixels(8 * 8 * 4, 255);
    std::ostringstream png;
    save_png(png, 8, 8, 4, pixels.data());
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before addCursor names it.
    std::ofstream(m_dir.path() / "text.png", std::ios::binary) << png.str();
    g_mouse.addCursor("text", "/text.png", Point(0, 0));
    ASSERT_GE(g_mouse.getCursorId("text"), 0);

    m_edit->setText("hello");
    g_dispatcher.poll();
    const Rect l = m_edit->getGlyphsCoords()[2].screen;
    InputEvent event;
    event.reset(Fw::MouseMoveInputEvent);
    event.mousePos = l.topLeft();
    g_ui.inputEvent(event);
    // The hover state is checked after the dispatcher has run, not straight after the event.
    g_dispatcher.poll();
    ASSERT_TRUE(m_edit->isHovered());
    EXPECT_TRUE(g_mouse.isCursorChanged());

    // The press gives no position of its own and relies on that of the move before it, which was
    // the left edge of glyph 2.
    event.reset(Fw::MousePressInputEvent);
    event.mouseButton = Fw::MouseLeftButton;
    g_ui.inputEvent(event);
    EXPECT_EQ(m_edit->getCursorPos(), 2);
    event.reset(Fw::MouseMoveInputEvent);
    // Dragging from position 2 to 4 in "hello" selects the bytes 2 and 3, "ll".
    event.mousePos = m_edit->getGlyphsCoords()[4].screen.topLeft();
    g_ui.inputEvent(event);
    EXPECT_EQ(m_edit->getSelection(), "ll");
    event.reset(Fw::MouseReleaseInputEvent);
    event.mouseButton = Fw::MouseLeftButton;
    g_ui.inputEvent(event);

    event.reset(Fw::MouseMoveInputEvent);
    // The last pixel, (63, 31), lies outside the edit, which ends at column 59 and row 23.
    event.mousePos = Point(kScreenSize.width() - 1, kScreenSize.height() - 1);
    g_ui.inputEvent(event);
    g_dispatcher.poll();
    ASSERT_FALSE(m_edit->isHovered());
    EXPECT_FALSE(g_mouse.isCursorChanged());
    // Without the flag the pointer keeps its image.
    m_edit->setChangeCursorImage(false);
    // Called directly, so the flag is tested without moving the pointer.
    m_edit->onHoverChange(true);
    EXPECT_FALSE(g_mouse.isCursorChanged());
    // The mouse service is global and this fixture's TearDown leaves it alone, so the test ends it
    // itself and its cursor does not carry over.
    g_mouse.terminate();
}

TEST_F(TextEditDisplayTest, AnEmptyEditDrawsItsPlaceholder)
{
    m_edit->setPlaceholderFont("grid");
    m_edit->setPlaceholder("AB");
    m_edit->setPlaceholderColor(Color(255, 255, 255));
    // In an empty edit the cursor would stand at the left edge, where the first placeholder glyph
    // is probed.
    m_edit->setCursorVisible(false);
    draw();
    std::vector<Point> positions;
    m_font->calculateGlyphsPositions("AB", Fw::AlignLeft, positions);
    // Left and vertically centred in the text area.
    const Rect area = m_edit->getTextArea();
    // The space left over is halved, so the glyph starts below the top of the area and the area's
    // first row stays black.
    const int top = area.top() + (area.height() - fonttest::kGlyphHeight) / 2;
    EXPECT_TRUE(near(m_screen->at(area.left(), top + 1), rgbOf(fonttest::glyphColor('A'))));
    EXPECT_TRUE(near(m_screen->at(area.left(), area.top()), kBlack));
    // A transparent colour draws nothing.
    m_edit->setPlaceholderColor(Color::alpha);
    draw();
    EXPECT_TRUE(near(m_screen->at(area.left(), top + 1), kBlack));
}

} // namespace
