#pragma once

// What the widget tests share: a real Lua engine with the UIWidget class
// registered, a record of the Lua events that widgets raise, and the
// dispatcher's deferred tasks run before the engine closes.

#include <string>
#include <string_view>
#include <vector>

#include "api/bindings.h"
#include "core/app/event_dispatcher.h"
#include "core/test_support.h"
#include "script/lua_test_support.h"
#include "ui/ui_sound_player.h"
#include "ui/ui_widget.h"

namespace testsupport {

// Stands in for the sound layer: keeps the ids of the sounds played.
class RecordingSoundPlayer final : public UISoundPlayer
{
public:
    void playUiSoundById(int soundId) override { played.push_back(soundId); }
    std::vector<int> played;
};

// events: one line per raised event, "<widget id>:<event>(<arguments>)",
// rectangles as "x y width height".
// watch(w, name, ...): records the events of that name on the widget.
// make(id, parent): a widget given its id through setId, added to the parent.
constexpr std::string_view kWidgetLua = R"lua(
events = {}
function rectText(r)
    return r.x .. ' ' .. r.y .. ' ' .. r.width .. ' ' .. r.height
end
local function text(v)
    if type(v) == 'userdata' then return v:getId() end
    if type(v) == 'table' then return rectText(v) end
    return tostring(v)
end
function watch(widget, ...)
    for _, name in ipairs({...}) do
        widget[name] = function(self, ...)
            local parts = {}
            for i = 1, select('#', ...) do parts[#parts + 1] = text(select(i, ...)) end
            events[#events + 1] = self:getId() .. ':' .. name .. '(' .. table.concat(parts, ',') .. ')'
        end
    end
end
function make(id, parent)
    local widget = UIWidget.create()
    widget:setId(id)
    if parent then parent:addChild(widget) end
    return widget
end
function ids(list)
    local parts = {}
    for _, w in ipairs(list) do parts[#parts + 1] = w:getId() end
    return table.concat(parts, ',')
end
function takeEvents()
    local all = table.concat(events, ' ')
    events = {}
    return all
end
)lua";

class WidgetLuaTest : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        api::bindUIWidget();
        api::bindUILayout();
        api::bindUIBoxLayouts();
        api::bindUIGridLayout();
        api::bindUIAnchorLayout();
        // poll(): the dispatcher's pass, deferred phase included.
        g_lua.bindGlobalFunction("poll", [] { g_dispatcher.poll(); });
        run(kWidgetLua);
    }

    void TearDown() override
    {
        g_dispatcher.poll();
        LuaTest::TearDown();
        g_dispatcher.poll();
    }

    static std::string takeEvents() { return evalString("takeEvents()"); }
    static std::string ids(std::string_view listExpression)
    {
        return evalString("ids(" + std::string(listExpression) + ")");
    }
    // A widget that a Lua global holds.
    static UIWidgetPtr widget(const std::string& global) { return eval<UIWidgetPtr>(global); }
};

} // namespace testsupport
