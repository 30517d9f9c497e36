// What a widget does with routed input by itself: the lists of widgets under
// the pointer, text-event words, and the user-interface sounds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/widget_lua_test.h"

namespace {

using testsupport::evalBool;

// Feeds points and clicks straight to widgets and compares what comes back as short text or number
// lists. The list tests build a small tree in C++, let a propagate call fill a widget list, and
// compare its ids in order, destroying the root at the end. The fixture tests make their widgets
// in Lua and register a recording sound player for the length of the test. Taking the events or
// sounds also empties the record, so a check covers only what happened since the last one.
UIWidgetPtr addWidget(const UIWidgetPtr& parent, const std::string& id, const Rect& rect)
{
    auto widget = std::make_shared<UIWidget>();
    widget->setId(id);
    if (parent)
        parent->addChild(widget);
    widget->setRect(rect);
    return widget;
}

std::string idsOf(const UIWidgetList& widgets)
{
    std::string text;
    for (const auto& widget : widgets)
        text += (text.empty() ? "" : ",") + widget->getId();
    return text;
}

// p (0,0 100x100) holds, lowest first: s (solid, 10,10 40x40), then f
// (covering p); the case adjusts them.
struct MouseListCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; they work
    // only on the three widgets passed in.
    void (*adjust)(UIWidget& p, UIWidget& s, UIWidget& f);
    Point pointer;
    const char* pressList;
};

TEST(WidgetMouseListTest, PressListsRunTopmostFirstAndStopAtSolidWidgets)
{
    // The point 20,20 lies inside all three widgets, so the first four cases differ only in the
    // flags. Untouched, f is on top and stops the walk before s, and the receiver p closes the
    // list.
    const MouseListCase cases[] = {
        {"a solid top widget hides what lies below", [](UIWidget&, UIWidget&, UIWidget&) {}, {20, 20}, "f,p"},
        {"a phantom lets the pointer through to the solid sibling",
         [](UIWidget&, UIWidget&, UIWidget& f) { f.setPhantom(true); },
         {20, 20},
         "f,s,p"},
        {"a draggable phantom stops it",
         [](UIWidget&, UIWidget&, UIWidget& f) {
             // Phantom alone would give f,s,p as in the case above; being draggable as well makes
             // f stop the walk again, so s drops out.
             f.setPhantom(true);
             f.setDraggable(true);
         },
         {20, 20},
         "f,p"},
        {"disabled and hidden subtrees are never entered",
         [](UIWidget&, UIWidget& s, UIWidget& f) {
             f.setEnabled(false);
             s.setVisible(false);
         },
         {20, 20},
         "p"},
        {"the receiver is listed even when the pointer is outside it",
         [](UIWidget&, UIWidget&, UIWidget&) {},
         {500, 500},
         "p"},
        {"a clipping receiver keeps its outside to itself",
         [](UIWidget& p, UIWidget&, UIWidget&) { p.setProp(PropClipping, true); },
         {500, 500},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tree is built anew for each case, so flags set by one adjust function cannot reach
        // the next.
        const auto p = addWidget(nullptr, "p", Rect(0, 0, 100, 100));
        const auto s = addWidget(p, "s", Rect(10, 10, 40, 40));
        const auto f = addWidget(p, "f", Rect(0, 0, 100, 100));
        c.adjust(*p, *s, *f);
        UIWidgetList widgets;
        p->propagateOnMouseEvent(c.pointer, widgets, false);
        EXPECT_EQ(idsOf(widgets), c.pressList);
        p->destroy();
    }
}

TEST(WidgetMouseListTest, AClippingWidgetHidesChildrenStickingOutOfIt)
{
    const auto p = addWidget(nullptr, "p", Rect(0, 0, 200, 200));
    const auto clip = addWidget(p, "clip", Rect(10, 10, 20, 20));
    // The child covers 20 to 69 on both axes while clip ends at 29, so the point 40,40 hits the
    // child but not its parent.
    const auto out = addWidget(clip, "out", Rect(20, 20, 50, 50));
    clip->setProp(PropClipping, true);
    UIWidgetList widgets;
    p->propagateOnMouseEvent({40, 40}, widgets, false);
    EXPECT_EQ(idsOf(widgets), "p");
    widgets.clear();
    clip->setProp(PropClipping, false);
    p->propagateOnMouseEvent({40, 40}, widgets, false);
    // clip itself is missing from the list because the pointer is outside it, although the walk
    // went through it to reach the child.
    EXPECT_EQ(idsOf(widgets), "out,p") << "without clipping the child is reached";
    p->destroy();
}

TEST(WidgetMouseListTest, MoveListsAreTheSubtreeUnderThePointerInPostOrder)
{
    const auto p = addWidget(nullptr, "p", Rect(0, 0, 200, 200));
    const auto a = addWidget(p, "a", Rect(0, 0, 100, 100));
    addWidget(a, "a1", Rect(0, 0, 50, 50));
    const auto ph = addWidget(a, "ph", Rect(0, 0, 100, 100));
    ph->setPhantom(true);
    addWidget(p, "b", Rect(150, 150, 10, 10));
    UIWidgetList widgets;
    EXPECT_TRUE(p->propagateOnMouseMove({10, 10}, {1, 1}, widgets));
    // Siblings come in child order here, a1 before ph, unlike the press lists, which start at the
    // top. The phantom is listed like any other widget, and b is left out because it starts at
    // 150,150.
    EXPECT_EQ(idsOf(widgets), "a1,ph,a,p");
    widgets.clear();
    // Outside its own padding the widget still lists itself, and only itself.
    a->propagateOnMouseMove({300, 300}, {1, 1}, widgets);
    EXPECT_EQ(idsOf(widgets), "a");
    p->destroy();
}

class WidgetInputTest : public testsupport::WidgetLuaTest
{
protected:
    void SetUp() override
    {
        WidgetLuaTest::SetUp();
        setUISoundPlayer(&m_sounds);
        run("p = make('p') w = make('w', p) w:setRect({x = 0, y = 0, width = 100, height = 20})");
        run(R"(watch(w, 'onClick', 'onTextClick')
            function rectText(r) return r.x .. ' ' .. r.y end)");
    }
    void TearDown() override
    {
        // The player is a member of this fixture, so it is unregistered before the fixture is torn
        // down.
        setUISoundPlayer(nullptr);
        WidgetLuaTest::TearDown();
    }

    // The exchange hands over the recorded sounds and leaves an empty list behind for the next
    // check.
    std::vector<int> takeSounds() { return std::exchange(m_sounds.played, {}); }

    testsupport::RecordingSoundPlayer m_sounds;
};

TEST_F(WidgetInputTest, SoundsPlayOnClickAndShowUntilRemoved)
{
    const auto w = widget("w");
    run("w:setClickSound(7) w:addSound(2, 9) w:addSound(0, 5)");
    w->onClick({1, 1});
    run("w:hide() w:show() p:hideChildren() p:showChildren() p:showChildren()");
    // The 7 comes from the click, the first 9 from w:show() and the second from the first
    // showChildren call. The sound 5 added under kind 0 is never heard.
    EXPECT_EQ(takeSounds(), (std::vector<int>{7, 9, 9})) << "hiding plays nothing; shown children stay silent";
    // Kind 1 is the same slot that setClickSound fills, so storing sound 0 there silences the
    // click while the show sound under kind 2 remains.
    run("w:addSound(1, 0)");
    w->onClick({1, 1});
    run("w:hide() w:show()");
    EXPECT_EQ(takeSounds(), (std::vector<int>{9}));
    // Removing kind 0 clears every kind at once: both the new click sound 3 and the show sound 9
    // fall silent.
    run("w:setClickSound(3) w:removeSound(0)");
    w->onClick({1, 1});
    run("w:hide() w:show()");
    EXPECT_EQ(takeSounds(), (std::vector<int>{}));
}

TEST_F(WidgetInputTest, ClickedWordsAreReportedBeforeTheClick)
{
    const auto w = widget("w");
    // The first two rectangles overlap from x 5 to 9, so a click at 5,5 lies in both and shows
    // that only the first match is reported. The third has an empty word, which yields no text
    // event even when hit.
    w->setTextWordRects({{Rect(0, 0, 10, 10), "hello"}, {Rect(5, 0, 30, 10), "later"}, {Rect(40, 0, 5, 5), ""}});
    w->onClick({5, 5});
    EXPECT_EQ(takeEvents(), "w:onClick(5 5)") << "not listening to text clicks";
    run("w:setEventListener(1)");
    EXPECT_TRUE(evalBool("w:hasEventListener(1) and not w:hasEventListener(2)"));
    w->onClick({5, 5});
    // The last point inside the first word, whose 10 by 10 rectangle ends at 9,9.
    w->onClick({9, 9});
    w->onClick({41, 1});
    EXPECT_EQ(takeEvents(), "w:onTextClick(hello,5 5) w:onClick(5 5) w:onTextClick(hello,9 9) w:onClick(9 9) "
                            "w:onClick(41 1)");
}

TEST_F(WidgetInputTest, WordsStayWhileAnyTextListenerIsSet)
{
    const auto w = widget("w");
    run("w:setEventListener(1) w:setEventListener(2)");
    w->setTextWordRects({{Rect(0, 0, 10, 10), "hello"}});
    // Listener 1 is still set, so the words must survive; removing that one too, further down,
    // empties them.
    run("w:removeEventListener(2)");
    EXPECT_EQ(w->getTextWordRects().size(), 1u) << "text clicks still use the words";
    w->onClick({1, 1});
    EXPECT_EQ(takeEvents(), "w:onTextClick(hello,1 1) w:onClick(1 1)");
    run("w:removeEventListener(1)");
    EXPECT_TRUE(w->getTextWordRects().empty());
    EXPECT_FALSE(evalBool("w:hasEventListener(3)"));
}

} // namespace
