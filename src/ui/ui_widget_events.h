#pragma once

// The Lua event helpers of UIWidget; included at the end of ui_widget.h.

#include <string>

#include "script/lua_interface.h"
#include "script/lua_object_templates.h"

template<typename... T>
void UIWidget::raiseLuaEvent(const std::string& name, const T&... args)
{
    if (!g_lua.getLuaState() || !LuaInterface::isOnLuaThread())
        return;
    callLuaField(name, args...);
}

template<typename... T>
bool UIWidget::raiseLuaBoolEvent(const std::string& name, const T&... args)
{
    if (!g_lua.getLuaState() || !LuaInterface::isOnLuaThread())
        return false;
    return callLuaField<bool>(name, args...);
}
