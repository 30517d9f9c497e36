// Window input routed through the UI manager: hover, press, click, double
// click, drag and drop, focus, keys down the focus chain, grabs and locks,
// driven by scripted event streams and checked by the Lua events they raise.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/module_manager.h"
#include "ui/input_routing_test.h"

namespace {

using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::evalString;
using testsupport::InputRoutingTest;

TEST_F(InputRoutingTest, LeftClickHoversPressesFocusesAndClicks)
{
    run(R"(for _, w in ipairs({root, a, b}) do
        watch(w, 'onHoverChange', 'onMousePress', 'onMouseRelease', 'onClick', 'onFocusChange')
    end)");
    moveTo({30, 30});
    EXPECT_EQ(takeEvents(), "b:onHoverChange(true)");
    EXPECT_TRUE(evalBool("b:isHovered() and a:isHovered(true) and not a:isHovered() and not root:isHovered(true)"));

    press({30, 30});
    // The deepest widget first; each is focused before it is offered the press.
    EXPECT_EQ(takeEvents(), "b:onFocusChange(true,0) a:onFocusChange(true,0) b:onMousePress(30 30,1) "
                            "a:onMousePress(30 30,1) root:onMousePress(30 30,1)");
    EXPECT_TRUE(evalBool("b:isPressed() and g_ui.getPressedWidget() == b and not a:isPressed()"));

    release({30, 30});
    EXPECT_EQ(takeEvents(), "b:onMouseRelease(30 30,1) a:onMouseRelease(30 30,1) root:onMouseRelease(30 30,1) "
                            "b:onClick(30 30)");
    EXPECT_TRUE(evalBool("not b:isPressed() and g_ui.getPressedWidget() == nil"));

    // A handled press stops the list; moving off b hands the hover to a.
    run("answer(b, 'onMousePress', true)");
    press({30, 30});
    EXPECT_EQ(takeEvents(), "b:onMousePress(30 30,1)");
    // Released outside: b still hears the release first, and gets no click.
    moveTo({15, 15});
    EXPECT_EQ(takeEvents(), "b:onHoverChange(false) a:onHoverChange(true)");
    release({15, 15});
    EXPECT_EQ(takeEvents(), "b:onMouseRelease(15 15,1) a:onMouseRelease(15 15,1) root:onMouseRelease(15 15,1)");

    // A right press focuses and is offered around, but presses nothing.
    press({30, 30}, Fw::MouseRightButton);
    release({30, 30}, Fw::MouseRightButton);
    EXPECT_EQ(takeEvents(), "b:onMousePress(30 30,2) b:onMouseRelease(30 30,2) a:onMouseRelease(30 30,2) "
                            "root:onMouseRelease(30 30,2)");
}

TEST_F(InputRoutingTest, DoubleClickNeedsTwoLeftPressesWithin200Milliseconds)
{
    struct Case
    {
        int gap;
        Fw::MouseButton second;
        const char* events;
    };
    const Case cases[] = {
        {150, Fw::MouseLeftButton, "b:onMousePress(30 30,1) b:onDoubleClick(31 31) b:onMousePress(31 31,1)"},
        {200, Fw::MouseLeftButton, "b:onMousePress(30 30,1) b:onDoubleClick(31 31) b:onMousePress(31 31,1)"},
        {201, Fw::MouseLeftButton, "b:onMousePress(30 30,1) b:onMousePress(31 31,1)"},
        {50, Fw::MouseRightButton, "b:onMousePress(30 30,1) b:onMousePress(31 31,2)"},
    };
    run("watch(b, 'onMousePress', 'onDoubleClick') answer(b, 'onMousePress', true)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        advance(1000); // far from any earlier press
        click({30, 30});
        advance(c.gap);
        press({31, 31}, c.second);
        release({31, 31}, c.second);
        EXPECT_EQ(takeEvents(), c.events);
        // The last left press that made no double click is remembered.
        EXPECT_EQ(evalString("rectText(b:getLastClickPosition())"),
                  c.second == Fw::MouseLeftButton ? "31 31" : "30 30");
    }

    // A handled double click keeps the sequence: a third quick press is another
    // one, and the last click position stays at the first press.
    run("answer(b, 'onDoubleClick', true)");
    advance(1000);
    click({30, 30});
    advance(100);
    click({32, 32});
    advance(100);
    click({33, 33});
    EXPECT_EQ(takeEvents(), "b:onMousePress(30 30,1) b:onDoubleClick(32 32) b:onDoubleClick(33 33)");
    EXPECT_EQ(evalString("rectText(b:getLastClickPosition())"), "30 30");
}

TEST_F(InputRoutingTest, DragStartsAtFourPixelsAndDropsOnTheFirstTaker)
{
    run(R"(b:setDraggable(true)
        watch(b, 'onDragEnter', 'onDragMove', 'onDragLeave', 'onClick')
        watch(a, 'onDrop'))");
    press({30, 30});
    moveTo({33, 32}); // about 3.6 pixels away
    EXPECT_EQ(takeEvents(), "");
    moveTo({34, 30});
    // Refused: offered again on the next move.
    // Entered from where the pointer was before the move.
    EXPECT_EQ(takeEvents(), "b:onDragEnter(33 32)");
    EXPECT_TRUE(evalBool("g_ui.getDraggingWidget() == nil"));
    run("answer(b, 'onDragEnter', true)");
    moveTo({40, 30});
    EXPECT_EQ(takeEvents(), "b:onDragEnter(34 30) b:onDragMove(40 30,6 0)");
    EXPECT_TRUE(evalBool("g_ui.getDraggingWidget() == b and b:isDragging()"));

    // The widgets under the pointer are asked for the drop; nobody is
    // dragging while they answer.
    run("answer(b, 'onDragLeave', true)");
    run("dropSeen = nil c.onDrop = function(self, w) dropSeen = g_ui.getDraggingWidget() == nil and w == b "
        "return true end");
    moveTo({250, 50});
    takeEvents();
    release({250, 50});
    EXPECT_EQ(takeEvents(), "b:onDragLeave(c,250 50)");
    EXPECT_TRUE(evalBool("dropSeen and not b:isDragging() and not b:isPressed()"));

    // Nobody takes it: the leave has no target and, answering false, lets
    // the release through to the click.
    run("b.onDragLeave = nil watch(b, 'onDragLeave')");
    press({30, 30});
    moveTo({60, 60});
    moveTo({40, 40});
    takeEvents();
    release({40, 40});
    EXPECT_EQ(takeEvents(), "a:onDrop(b,40 40) b:onDragLeave(nil,40 40) b:onClick(40 40)");
}

TEST_F(InputRoutingTest, ADropAtTheOriginIsADrop)
{
    run(R"(z = make('z', root) z:setRect({x = 0, y = 0, width = 5, height = 5})
        b:setDraggable(true) watch(b, 'onDragEnter', 'onDragLeave') answer(b, 'onDragEnter', true)
        watch(z, 'onDrop') answer(z, 'onDrop', true))");
    press({30, 30});
    moveTo({0, 0});
    takeEvents();
    release({0, 0});
    EXPECT_EQ(takeEvents(), "z:onDrop(b,0 0) b:onDragLeave(z,0 0)");
}

TEST_F(InputRoutingTest, DestroyedPressedOrDraggedWidgetsAreLetGo)
{
    // The click sound tells whether the gone widget was clicked: its script
    // fields are released before the manager lets go of it.
    testsupport::RecordingSoundPlayer sounds;
    setUISoundPlayer(&sounds);
    run("watch(b, 'onClick', 'onDragLeave', 'onDestroy') watch(a, 'onClick') b:setClickSound(5)");
    click({30, 30});
    ASSERT_EQ(sounds.played, std::vector<int>{5});
    EXPECT_EQ(takeEvents(), "b:onClick(30 30)");
    press({30, 30});
    run("b:destroy()");
    EXPECT_TRUE(evalBool("g_ui.getPressedWidget() == nil"));
    release({30, 30});
    setUISoundPlayer(nullptr);
    EXPECT_EQ(sounds.played, std::vector<int>{5});
    EXPECT_EQ(takeEvents(), "b:onDestroy()");

    // A dragged widget that goes away leaves without a drop.
    run(R"(d = make('d', root) d:setRect({x = 400, y = 10, width = 50, height = 50}) d:setDraggable(true)
        d.onDragEnter = function() return true end
        watch(c, 'onDrop'))");
    press({410, 20});
    moveTo({420, 20});
    ASSERT_TRUE(evalBool("d:isDragging()"));
    run("d:destroy()");
    EXPECT_TRUE(evalBool("g_ui.getDraggingWidget() == nil and g_ui.getPressedWidget() == nil"));
    EXPECT_EQ(takeEvents(), "");
}

TEST_F(InputRoutingTest, KeysGoDownTheFocusChainWithRepeatAges)
{
    run(R"(a:focus() b:focus()
        for _, w in ipairs({root, a, b}) do watch(w, 'onKeyDown', 'onKeyPress', 'onKeyUp', 'onKeyText') end)");
    key(Fw::KeyDownInputEvent);
    key(Fw::KeyTextInputEvent);
    key(Fw::KeyUpInputEvent);
    EXPECT_EQ(takeEvents(), "b:onKeyDown(65,0) a:onKeyDown(65,0) root:onKeyDown(65,0) "
                            "b:onKeyText(a) a:onKeyText(a) root:onKeyText(a) "
                            "b:onKeyUp(65,0) a:onKeyUp(65,0) root:onKeyUp(65,0)");

    // b keeps the default delay (500), a takes every repeat, root none but the first.
    run("a:setAutoRepeatDelay(0) root:setAutoRepeatDelay(1000)");
    std::string heard;
    for (int ticks = 0; ticks <= 600; ticks += 100) {
        key(Fw::KeyPressInputEvent, ticks);
        heard += takeEvents() + "|";
    }
    EXPECT_EQ(heard, "b:onKeyPress(65,0,0) a:onKeyPress(65,0,0) root:onKeyPress(65,0,0)|"
                     "a:onKeyPress(65,0,100)|a:onKeyPress(65,0,200)|a:onKeyPress(65,0,300)|"
                     "a:onKeyPress(65,0,400)|b:onKeyPress(65,0,500) a:onKeyPress(65,0,500)|"
                     "b:onKeyPress(65,0,600) a:onKeyPress(65,0,600)|");

    // A handled key stops at the handler; a hidden focused child is passed over.
    run("answer(b, 'onKeyDown', true)");
    key(Fw::KeyDownInputEvent);
    EXPECT_EQ(takeEvents(), "b:onKeyDown(65,0)");
    run("b:setVisible(false)");
    ASSERT_TRUE(evalBool("b:isFocused()")) << "no other child of a to take the focus";
    key(Fw::KeyDownInputEvent);
    EXPECT_EQ(takeEvents(), "a:onKeyDown(65,0) root:onKeyDown(65,0)");
}

TEST_F(InputRoutingTest, GrabsRedirectMouseAndKeysButNotTheWheel)
{
    run(R"(for _, w in ipairs({root, a, b, c}) do
        watch(w, 'onMousePress', 'onMouseWheel', 'onKeyDown')
    end)");
    run("c:grabMouse() c:grabKeyboard()");
    EXPECT_TRUE(evalBool("g_ui.isMouseGrabbed() and g_ui.isKeyboardGrabbed()"));
    press({30, 30});
    release({30, 30});
    key(Fw::KeyDownInputEvent);
    EXPECT_EQ(takeEvents(), "c:onMousePress(30 30,1) c:onKeyDown(65,0)");
    wheel({30, 30});
    EXPECT_EQ(takeEvents(), "b:onMouseWheel(30 30,1) a:onMouseWheel(30 30,1) root:onMouseWheel(30 30,1)");

    // Only the holder ungrabs; a later grab replaces an earlier one.
    run("b:ungrabMouse() b:ungrabKeyboard()");
    EXPECT_TRUE(evalBool("g_ui.isMouseGrabbed() and g_ui.isKeyboardGrabbed()"));
    run("a:grabMouse() a:ungrabMouse()");
    EXPECT_FALSE(evalBool("g_ui.isMouseGrabbed()"));
    // A destroyed holder gives the receivers back to the root.
    run("c:destroy() c:grabMouse()");
    EXPECT_FALSE(evalBool("g_ui.isMouseGrabbed() or g_ui.isKeyboardGrabbed()"));
}

TEST_F(InputRoutingTest, ALockedSiblingTakesThePointerFromTheRest)
{
    run("watch(b, 'onHoverChange', 'onMousePress') watch(c, 'onMousePress') watch(root, 'onMousePress')");
    moveTo({30, 30});
    run("root:lockChild(c)");
    EXPECT_TRUE(evalBool("b:isDisabled()"));
    // Disabled widgets are not hovered, pressed, or offered the press.
    moveTo({31, 31});
    press({31, 31});
    release({31, 31});
    EXPECT_EQ(takeEvents(), "b:onHoverChange(true) b:onHoverChange(false) root:onMousePress(31 31,1)");
    EXPECT_TRUE(evalBool("g_ui.getPressedWidget() == nil"));
    press({210, 20});
    release({210, 20});
    EXPECT_EQ(takeEvents(), "c:onMousePress(210 20,1) root:onMousePress(210 20,1)");
    // Unlocking enables b again; the hover follows at the next move.
    run("root:unlockChild(c)");
    moveTo({30, 30});
    EXPECT_EQ(takeEvents(), "b:onHoverChange(true)");
}

TEST_F(InputRoutingTest, HoverFollowsTheTreeOnceADispatcherPass)
{
    run("watch(b, 'onHoverChange') watch(a, 'onHoverChange')");
    moveTo({30, 30});
    takeEvents();
    // Hiding b queues one recomputation; it runs in the dispatcher's pass.
    run("b:hide()");
    EXPECT_EQ(takeEvents(), "");
    g_dispatcher.poll();
    EXPECT_EQ(takeEvents(), "b:onHoverChange(false) a:onHoverChange(true)");
    run("b:show() b:hide() b:show()");
    g_dispatcher.poll();
    EXPECT_EQ(takeEvents(), "a:onHoverChange(false) b:onHoverChange(true)");

    // The hovered widget is compared by identity: a stranger with b's id
    // under another parent does not make that parent's child hovered.
    run("twin = make('b', c)");
    EXPECT_TRUE(evalBool("a:isChildHovered() and a:getHoveredChild() == b and not c:isChildHovered()"));

    // Destroying the hovered widget keeps it hovered until the pass ends.
    run("b:destroy()");
    EXPECT_EQ(g_ui.getHoveredWidget(), widget("b"));
    g_dispatcher.poll();
    EXPECT_EQ(takeEvents(), "a:onHoverChange(true)");
}

TEST_F(InputRoutingTest, TextHoverFollowsTheWordUnderThePointer)
{
    widget("b")->setTextWordRects({{Rect(20, 20, 10, 10), "one"}, {Rect(40, 20, 10, 10), "two"}});
    run("b:setEventListener(2) watch(b, 'onTextHoverChange')");
    std::string heard;
    for (const Point& pos :
         {Point(25, 25), Point(45, 25), Point(46, 26), Point(45, 60), Point(45, 25), Point(15, 15)}) {
        moveTo(pos);
        heard += takeEvents() + "|";
    }
    EXPECT_EQ(heard, "b:onTextHoverChange(one,true)|b:onTextHoverChange(one,false) b:onTextHoverChange(two,true)||"
                     "b:onTextHoverChange(two,false)|b:onTextHoverChange(two,true)|b:onTextHoverChange(two,false)|");
}

TEST_F(InputRoutingTest, ScriptsReadTheManagerAndTheInputSettings)
{
    g_ui.resize(Size(1024, 768));
    EXPECT_EQ(evalString("rectText(root:getRect())"), "0 0 1024 768");
    EXPECT_TRUE(evalBool("g_ui.getRootWidget() == root and not g_ui.isDrawingDebugBoxes()"));
    run("g_ui.setDebugBoxesDrawing(true)");
    EXPECT_TRUE(evalBool("g_ui.isDrawingDebugBoxes()"));
    run("g_ui.setDebugBoxesDrawing(false)");
    EXPECT_EQ(evalInt("b:getAutoRepeatDelay()"), 500);
    run("b:setAutoRepeatDelay(65536 + 70)");
    EXPECT_EQ(evalInt("b:getAutoRepeatDelay()"), 70) << "the delay keeps 16 bits";
    EXPECT_TRUE(evalBool("b:isEffectivelyVisible()"));
    run("a:hide()");
    EXPECT_FALSE(evalBool("b:isEffectivelyVisible()"));
}

TEST_F(InputRoutingTest, DestroyedWidgetsStillHeldAreReportedWhileAutoReloadIsOn)
{
    const testsupport::LogWatch log;
    const auto settle = [this](int millis) {
        advance(millis);
        g_dispatcher.poll();
    };
    run("keptA = a a:destroy()");
    settle(1000);
    settle(1);
    EXPECT_EQ(log.count("destroyed but still have"), 0) << "nothing is kept while auto reload is off";

    g_modules.enableAutoReload();
    run("held = c c:destroy() make('loose', root):destroy()");
    settle(999);
    EXPECT_EQ(log.count("destroyed but still have"), 0);
    settle(1);
    settle(1);
    EXPECT_EQ(log.count("Widget 'c' destroyed but still have 1 reference(s) left"), 1);
    EXPECT_EQ(log.count("destroyed but still have"), 1) << "the loose widget was collected";

    // Terminating cancels a pending check: a widget destroyed after a new
    // start waits for its own check, a full delay after it.
    run("d = make('d', root) d:destroy()");
    g_ui.terminate();
    g_ui.init();
    settle(500);
    run("e = make('e', g_ui.getRootWidget()) e:destroy()");
    settle(500);
    settle(1);
    EXPECT_EQ(log.count("destroyed but still have"), 1);
    settle(500);
    settle(1);
    EXPECT_EQ(log.count("Widget 'e' destroyed"), 1);
    EXPECT_EQ(log.count("Widget 'd' destroyed"), 0);
    g_modules.clear();
}

} // namespace
