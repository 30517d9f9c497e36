/*
 * Builds input events by hand and passes them straight to g_ui.inputEvent(), so a test drives the
 * routing step by step. SetUp() makes the widget tree through Lua and then empties the recorder,
 * so that takeEvents() in a test reports what the test itself caused. Moves remember the pointer
 * between calls; buttons and the wheel carry a position of their own and leave that memory alone.
 */
#pragma once

// What the input routing tests share: a real Lua engine with a small widget
// tree under the real UI manager, the settable clock, and window events as
// the window would deliver them.

#include <string_view>

#include "api/bindings.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "graphics/input_event.h"
#include "ui/ui_manager.h"
#include "ui/widget_lua_test.h"

namespace testsupport {

// root 800x600; a (10,10 100x100) holds b (20,20 50x50); c (200,10 100x100).
// answer(w, name, result): the watched handler of that name answers result.
constexpr std::string_view kTreeLua = R"lua(
function rectText(r)
    if r.width then return r.x .. ' ' .. r.y .. ' ' .. r.width .. ' ' .. r.height end
    return r.x .. ' ' .. r.y
end
function answer(widget, name, result)
    local recorder = widget[name]
    widget[name] = function(self, ...) recorder(self, ...) return result end
end
root = g_ui.getRootWidget()
a = make('a', root) a:setRect({x = 10, y = 10, width = 100, height = 100})
b = make('b', a) b:setRect({x = 20, y = 20, width = 50, height = 50})
c = make('c', root) c:setRect({x = 200, y = 10, width = 100, height = 100})
)lua";

class InputRoutingTest : public testsupport::WidgetLuaTest
{
protected:
    void SetUp() override
    {
        WidgetLuaTest::SetUp();
        api::bindUIManager();
        g_clock.update();
        g_ui.init();
        g_ui.getRootWidget()->setRect(Rect(0, 0, 800, 600));
        run(kTreeLua);
        // Building the tree queues events and may record handler calls; both are used up here,
        // before the test body starts.
        g_dispatcher.poll();
        takeEvents();
    }

    void TearDown() override
    {
        // The UI goes down before the base fixture, the reverse of the order in SetUp().
        g_ui.terminate();
        WidgetLuaTest::TearDown();
        g_clock.update();
    }

    void advance(int millis)
    {
        // The source moves first, because g_clock takes up the new time when it is updated.
        m_time.advanceMillis(millis);
        g_clock.update();
    }

    void moveTo(const Point& pos)
    {
        InputEvent event;
        event.reset(Fw::MouseMoveInputEvent);
        event.mousePos = pos;
        // The delta is measured from the last moveTo(), not from the last click: after moveTo
        // (15,15), a move to (30,25) carries (15,10).
        event.mouseMoved = pos - m_pointer;
        m_pointer = pos;
        g_ui.inputEvent(event);
    }

    void button(Fw::InputEventKind kind, const Point& pos, Fw::MouseButton which = Fw::MouseLeftButton)
    {
        InputEvent event;
        event.reset(kind);
        event.mousePos = pos;
        event.mouseButton = which;
        g_ui.inputEvent(event);
    }
    void press(const Point& pos, Fw::MouseButton which = Fw::MouseLeftButton)
    {
        button(Fw::MousePressInputEvent, pos, which);
    }
    void release(const Point& pos, Fw::MouseButton which = Fw::MouseLeftButton)
    {
        button(Fw::MouseReleaseInputEvent, pos, which);
    }
    void click(const Point& pos)
    {
        press(pos);
        release(pos);
    }

    void wheel(const Point& pos)
    {
        InputEvent event;
        event.reset(Fw::MouseWheelInputEvent);
        event.mousePos = pos;
        event.wheelDirection = Fw::MouseWheelUp;
        g_ui.inputEvent(event);
    }

    void key(Fw::InputEventKind kind, int autoRepeatTicks = 0)
    {
        InputEvent event;
        event.reset(kind);
        event.keyCode = Fw::KeyA;
        event.keyText = "a";
        event.autoRepeatTicks = autoRepeatTicks;
        g_ui.inputEvent(event);
    }

    stdext::ManualTimeSource m_time{5'000'000'000};
    // Declared after m_time, which it refers to: members are built in this order and destroyed in
    // reverse, so the scope ends while its source still exists.
    stdext::ScopedTimeSource m_timeScope{m_time};
    Point m_pointer;
};

} // namespace testsupport
