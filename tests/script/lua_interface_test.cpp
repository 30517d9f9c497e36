#include "script/lua_test_support.h"
