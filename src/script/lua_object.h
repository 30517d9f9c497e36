#pragma once

#include <memory>

// Base of every object that scripts can see. Such objects are created through
// std::make_shared and owned through shared pointers, so the object can hand
// out shared pointers to itself.
//
// This is the part of the scripting engine's object base that the layers below
// it use; the engine adds the object's Lua fields when it lands.
class LuaObject : public std::enable_shared_from_this<LuaObject>
{
public:
    LuaObject() = default;
    LuaObject(const LuaObject&) = delete;
    LuaObject& operator=(const LuaObject&) = delete;
    virtual ~LuaObject() = default;

    // The number of shared owners right now.
    long getUseCount() const { return weak_from_this().use_count(); }

    template<typename T>
    std::shared_ptr<T> static_self_cast()
    {
        return std::static_pointer_cast<T>(shared_from_this());
    }
};
