#pragma once

// The shared pointer that an object's userdata holds, for the engine's own
// sources: the object events and the object operations read it directly.

#include <cstdint>
#include <memory>

#include <lua.hpp>

#include "core/app/lua_object.h"

namespace luaobjects {

using ObjectSlot = std::shared_ptr<LuaObject>;

// The shared pointer inside the object userdata at the index, or null when
// the value is something else (light userdata, a native function's box, a
// file handle, a proxy...): no other userdata has this size.
inline ObjectSlot* objectSlot(lua_State* L, int index)
{
    // Strings have a length too, but no userdata address; light userdata have
    // an address but a length of 0.
    void* data = lua_touserdata(L, index);
    if (!data || lua_objlen(L, index) != sizeof(ObjectSlot))
        return nullptr;
    return static_cast<ObjectSlot*>(data);
}

// The bit of LuaObject::m_fieldKeyBits that stands for a key, from the
// address of its text in the state: equal texts are one interned string
// while either is a key of the table.
inline uint64_t fieldKeyBit(const char* text)
{
    constexpr int kBitIndexShift = 58;
    return uint64_t(1) << ((reinterpret_cast<uintptr_t>(text) * 0x9E3779B97F4A7C15ull) >> kBitIndexShift);
}

// Every key may be in the table.
constexpr uint64_t kAnyFieldKey = ~uint64_t(0);

} // namespace luaobjects
