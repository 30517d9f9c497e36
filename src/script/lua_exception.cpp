#include "script/lua_interface.h"
