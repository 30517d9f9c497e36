// The text edit's layout without a display: the displayed text and its two
// position maps under wrapping, the scroll offset that follows the cursor
// past the edge and back, the text area events, and which text position a
// screen point gives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "graphics/input_event.h"
#include "ui/ui_text_edit_test.h"

namespace {

using testsupport::evalBool;
using testsupport::evalInt;

class TextEditLayoutTest : public testsupport::TextEditTest
{
};

TEST_F(TextEditLayoutTest, WrappingMapsPositionsAcrossTheInsertedLineBreak)
{
    const auto te = edit();
    // Room for "aaa " but not for the word after it.
    te->setRect(Rect(0, 0, m_font->calculateTextRectSize("aaa b").width() - 1, 40));
    te->setTextWrap(true);
    te->setMultiline(true);
    te->setText("aaa bb");
    // The space stays at the end of the first line; the line break is the
    // wrapping's own and maps back to the text position after it.
    EXPECT_EQ(te->getDisplayedText(), "aaa \nbb");
    EXPECT_EQ(te->getTextToDisplayMap(), (std::vector<int>{0, 1, 2, 3, 5, 6, 7}));
    EXPECT_EQ(te->getDisplayToTextMap(), (std::vector<int>{0, 1, 2, 3, 4, 4, 5, 6}));
    // End on the first displayed line stops before the space, the last
    // position shown on it.
    te->setCursorPos(1);
    te->onKeyPress(Fw::KeyEnd, 0, 0);
    EXPECT_EQ(te->getCursorPos(), 3);
    // End and Home on the second displayed line.
    te->setCursorPos(5);
    te->onKeyPress(Fw::KeyEnd, 0, 0);
    EXPECT_EQ(te->getCursorPos(), 6);
    te->onKeyPress(Fw::KeyHome, 0, 0);
    EXPECT_EQ(te->getCursorPos(), 4);
    // A move that keeps the width keeps the wrapping and the selection.
    g_dispatcher.poll();
    te->setSelection(1, 2);
    te->setRect(te->getRect().translated(5, 0));
    g_dispatcher.poll();
    EXPECT_TRUE(te->hasSelection());
    // Hidden text wraps its stars; the text end maps to the displayed end.
    te->setTextHidden(true);
    EXPECT_EQ(te->getDisplayedText().find_first_not_of("*-\n"), std::string::npos);
    EXPECT_EQ(te->getTextToDisplayMap().back(), int(te->getDisplayedText().size()));
}

TEST_F(TextEditLayoutTest, TypingPastTheEdgeScrollsAndHomeScrollsBack)
{
    run("te.onTextAreaUpdate = function(self, o, v, t) events[#events + 1] = o.x .. ',' .. o.y .. ' ' .. "
        "v.width .. ',' .. v.height .. ' ' .. t.width .. ',' .. t.height end");
    const auto te = edit();
    te->setRect(Rect(10, 10, 40, 20));
    te->setPaddingLeft(3);
    te->setPaddingRight(2);
    const Rect padding = te->getPaddingRect();
    const int innerWidth = padding.width();
    std::string typed;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(te->onKeyText("m"));
        typed += 'm';
        SCOPED_TRACE(typed);
        EXPECT_EQ(te->getTextVirtualOffset().x, std::max(0, endX(typed) - (innerWidth - 1)));
        EXPECT_GE(te->getTextTotalSize().width(), innerWidth);
        EXPECT_TRUE(te->isCursorInView());
    }
    ASSERT_GT(te->getTextVirtualOffset().x, 0);
    EXPECT_EQ(te->getTextVirtualSize(), padding.size());
    EXPECT_EQ(te->getTextTotalSize().width(), std::max(innerWidth, te->getTextSize().width()));
    // The last glyph ends on the padding rectangle's last column.
    EXPECT_EQ(te->getGlyphsCoords().back().screen.right(), padding.right() - 1);
    EXPECT_NE(testsupport::evalString("takeEvents()"), "");

    // A layout that changes nothing says nothing.
    te->update(true, false);
    EXPECT_EQ(testsupport::evalString("takeEvents()"), "");

    te->onKeyPress(Fw::KeyHome, 0, 0);
    EXPECT_EQ(te->getTextVirtualOffset().x, 0);
    EXPECT_EQ(testsupport::evalString("takeEvents()").find("0,0 35,20 "), 0u);
    // The glyphs cut by the right edge are shortened with their texture.
    const auto& cut = te->getGlyphsCoords();
    const auto last = std::find_if(cut.rbegin(), cut.rend(), [](const auto& g) { return g.screen.isValid(); });
    ASSERT_NE(last, cut.rend());
    EXPECT_LE(last->screen.right(), padding.right());
    EXPECT_EQ(last->screen.width(), last->texture.width());

    // A script scroll stays put, as the cursor is not followed.
    te->onKeyPress(Fw::KeyEnd, 0, 0);
    run("te:setTextVirtualOffset({x = 3, y = 7})");
    EXPECT_EQ(te->getTextVirtualOffset(), Point(3, 0));
    EXPECT_FALSE(te->isCursorInView());

    // Deleting until the text fits resets the offset.
    te->onKeyPress(Fw::KeyEnd, 0, 0);
    while (te->getText().size() > 3)
        te->onKeyPress(Fw::KeyBackspace, 0, 0);
    EXPECT_EQ(te->getTextVirtualOffset(), Point(0, 0));
    run("te:setTextVirtualOffset({x = 4, y = 4})");
    EXPECT_EQ(te->getTextVirtualOffset(), Point(0, 0));
}

TEST_F(TextEditLayoutTest, PointsGiveTextPositions)
{
    const auto te = edit();
    te->setRect(Rect(10, 10, 200, 60));
    te->setMultiline(true);
    te->setText("ab\ncd");
    const auto& glyphs = te->getGlyphsCoords();
    ASSERT_EQ(glyphs.size(), 5u);
    const Rect a = glyphs[0].screen, b = glyphs[1].screen, c = glyphs[3].screen;
    ASSERT_TRUE(a.isValid() && b.isValid() && c.isValid());
    EXPECT_FALSE(glyphs[2].screen.isValid());
    struct Case
    {
        const char* name;
        Point point;
        int expected;
    };
    const std::vector<Case> cases = {
        {"above the text", Point(a.left(), a.top() - 1), 0},
        {"below the text", Point(a.left(), c.bottom() + 1), 5},
        {"left of the first line", Point(a.left() - 3, a.top()), 0},
        {"on the left half of a", Point(a.left(), a.top()), 0},
        {"on the right half of b", Point(b.right() - 1, b.top()), 1},
        {"right of the first line", Point(150, a.top()), 2},
        {"right of the last line", Point(150, c.top()), 5},
        {"on c", Point(c.left(), c.bottom()), 3},
        {"left of the last line", Point(0, c.top()), 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(te->getTextPos(k.point), k.expected);
    }
    run("te:setText('')");
    EXPECT_EQ(evalInt("te:getTextPos({x = 50, y = 50})"), 0);
}

TEST_F(TextEditLayoutTest, MouseSelectsByPressDragAndDoubleClick)
{
    const auto te = edit();
    te->setRect(Rect(0, 0, 300, 20));
    te->setText("foo  bar+baz");
    const auto& glyphs = te->getGlyphsCoords();
    const auto at = [&](int i) { return glyphs[size_t(i)].screen.topLeft(); };
    // A press collapses the selection at the point and anchors there; a drag
    // while pressed selects from it.
    EXPECT_TRUE(te->onMousePress(at(1), Fw::MouseLeftButton));
    EXPECT_EQ(te->getCursorPos(), 1);
    EXPECT_FALSE(te->hasSelection());
    EXPECT_FALSE(te->onMouseMove(at(6), Point(1, 0)));
    te->setState(Fw::StatePressed, true);
    EXPECT_TRUE(te->onMouseMove(at(6), Point(1, 0)));
    EXPECT_EQ(te->getSelection(), "oo  b");
    EXPECT_EQ(te->getCursorPos(), 6);
    te->setState(Fw::StatePressed, false);

    struct Case
    {
        const char* name;
        Point point;
        std::string selected;
    };
    const std::vector<Case> cases = {
        {"a word", at(1), "foo"},
        {"white space", at(4), "  "},
        {"other bytes", at(8), "+"},
        {"right of the text end", Point(290, at(0).y), "baz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(te->onDoubleClick(c.point));
        EXPECT_EQ(te->getSelection(), c.selected);
    }
    te->setSelectable(false);
    EXPECT_FALSE(te->onDoubleClick(at(1)));
}

TEST_F(TextEditLayoutTest, FocusPlacesTheCursorAndRefocusesTheChain)
{
    run(R"lua(
        outer = make('outer') outer:setRect({x = 0, y = 0, width = 400, height = 200})
        inner = make('inner', outer) inner:setRect({x = 0, y = 0, width = 400, height = 100})
        other = make('other', outer)
        inner:addChild(te) te:setRect({x = 0, y = 0, width = 300, height = 20})
        te:setText('hello') te:setCursorPos(2)
        outer:focusChild(other, 0)
    )lua");
    const auto te = edit();
    te->onFocusChange(true, Fw::FocusByMouse);
    EXPECT_EQ(te->getCursorPos(), 2);
    EXPECT_TRUE(evalBool("outer:getFocusedChild() == inner and inner:getFocusedChild() == te"));
    te->setSelection(1, 3);
    te->onFocusChange(false, Fw::FocusByMouse);
    EXPECT_FALSE(te->hasSelection());
    te->onFocusChange(true, Fw::FocusByKeyboard);
    EXPECT_EQ(te->getCursorPos(), 5);
}

} // namespace
