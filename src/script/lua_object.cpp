#include "script/lua_interface.h"

LuaObject::LuaObject() = default;
LuaObject::~LuaObject() = default;
