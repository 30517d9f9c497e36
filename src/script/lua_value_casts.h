#pragma once

// The conversions of every value that crosses between native code and Lua:
// push_luavalue(value) pushes exactly one Lua value and returns 1;
// luavalue_cast(index, out) reads the value at a stack index into out and
// returns whether it had a usable kind. A failed cast leaves both the stack
// and out as they were. Conversions report failure by their result, never by
// throwing; only a Lua stack that cannot grow any more ends one with an error.
//
// Everything here is declared before any template body, so the container
// templates find the conversions of their element types whatever the nesting
// (a vector of maps of numbers). Record types of the game (Outfit, Imbuement
// and the like) hook in by declaring their own push_luavalue/luavalue_cast
// next to the record, in the global namespace: argument-dependent lookup finds
// those when a container of records is instantiated.
//
// Include script/lua_interface.h, not this header: it needs the LuaInterface
// class declared first.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/app/logger.h"
#include "core/app/platform.h"
#include "core/base/color.h"
#include "core/base/point.h"
#include "core/base/rect.h"
#include "core/base/size.h"
#include "core/cvml/cvml_declarations.h"
#include "script/lua_exception.h"

class LuaObject;

namespace luavalue {

// Integers that travel as Lua integers through int: 16 bits or less, and enums.
template<typename T>
concept SmallInteger = std::is_enum_v<T> ||(std::integral<T> && !std::same_as<T, bool> && sizeof(T) <= 2);
template<typename T>
concept IntLike = SmallInteger<T> || std::same_as<T, int>;
// Wider integers travel as Lua numbers (doubles).
template<typename T>
concept Unsigned32 = std::unsigned_integral<T> && !std::same_as<T, bool> && sizeof(T) == 4;
template<typename T>
concept Unsigned64 = std::unsigned_integral<T> && sizeof(T) == 8;
template<typename T>
concept Signed64 = std::signed_integral<T> && sizeof(T) == 8;
template<typename T>
concept PushedAsNumber = Unsigned32<T> || Unsigned64<T> || Signed64<T> || std::floating_point<T>;
template<typename T>
concept ScriptObject = std::derived_from<T, LuaObject>;

// The stack index that keeps naming the same value while more are pushed.
// Pseudo-indices lie far below any real stack depth and stay as they are.
int absoluteIndex(int index);

// The largest integer a double holds exactly; 64-bit casts stop there.
inline constexpr double kMaxExactInteger = 9007199254740992.0;

// Calls a Lua function held by its weak id; errors are logged, never thrown.
void callWeakFunction(int64_t weakId, int argumentCount, const std::function<int()>& pushArguments);

} // namespace luavalue

// ---- scalars ----------------------------------------------------------------

template<typename T>
requires std::same_as<T, bool>
int push_luavalue(T value);
bool luavalue_cast(int index, bool& out);

template<luavalue::IntLike T>
int push_luavalue(T value);
bool luavalue_cast(int index, int& out);
template<luavalue::SmallInteger T>
bool luavalue_cast(int index, T& out);

template<luavalue::PushedAsNumber T>
int push_luavalue(T value);
bool luavalue_cast(int index, uint32_t& out);
bool luavalue_cast(int index, uint64_t& out);
bool luavalue_cast(int index, int64_t& out);
// The other 64-bit unsigned type (unsigned long long beside uint64_t).
template<luavalue::Unsigned64 T>
bool luavalue_cast(int index, T& out);
bool luavalue_cast(int index, double& out);
bool luavalue_cast(int index, float& out);

int push_luavalue(const char* text);
int push_luavalue(const std::string& text);
int push_luavalue(std::string_view text);
bool luavalue_cast(int index, std::string& out);
// The view stays valid while the value stays on the stack.
bool luavalue_cast(int index, std::string_view& out);

// ---- functions --------------------------------------------------------------

int push_luavalue(const LuaCppFunction& function);
// The callable holds the Lua function weakly: the script keeps its own
// reference, and a call after the function was collected only logs.
template<typename... Args>
bool luavalue_cast(int index, std::function<void(Args...)>& out);

// ---- geometry, colour, device -----------------------------------------------

int push_luavalue(const Color& color);
bool luavalue_cast(int index, Color& out);
int push_luavalue(const TPoint<int>& point);
bool luavalue_cast(int index, TPoint<int>& out);
int push_luavalue(const TPoint<float>& point);
int push_luavalue(const TSize<int>& size);
bool luavalue_cast(int index, TSize<int>& out);
int push_luavalue(const TRect<int>& rect);
bool luavalue_cast(int index, TRect<int>& out);
int push_luavalue(const Device& device);
bool luavalue_cast(int index, Device& out);

// ---- markup trees -----------------------------------------------------------

int push_luavalue(const CVMLNodePtr& node);
// One child's value: a scalar read from its text, a table of its children, or nil.
void push_cvml_subnode_luavalue(const CVMLNodePtr& node);
bool luavalue_cast(int index, CVMLNodePtr& out);

// ---- script objects ---------------------------------------------------------

// An empty pointer is nil; a cast of an object of another class gives an empty
// pointer and succeeds, nil gives an empty pointer, any other value fails.
template<luavalue::ScriptObject T>
int push_luavalue(const std::shared_ptr<T>& object);
template<luavalue::ScriptObject T>
bool luavalue_cast(int index, std::shared_ptr<T>& out);

// ---- containers -------------------------------------------------------------
// Casts accept any table and add to out; values (and pairs) whose own cast
// fails are left out. Pushes store raw, so no metamethod runs.

namespace luavalue {

template<typename T>
struct IsSequence : std::false_type
{
};
template<typename T, typename A>
struct IsSequence<std::vector<T, A>> : std::true_type
{
};
template<typename T, typename A>
struct IsSequence<std::deque<T, A>> : std::true_type
{
};
// vector and deque: arrays in Lua.
template<typename T>
concept Sequence = IsSequence<T>::value;

template<typename T>
struct IsKeyedMap : std::false_type
{
};
template<typename K, typename V, typename C, typename A>
struct IsKeyedMap<std::map<K, V, C, A>> : std::true_type
{
};
template<typename K, typename V, typename H, typename E, typename A>
struct IsKeyedMap<std::unordered_map<K, V, H, E, A>> : std::true_type
{
};
// map and unordered_map: keyed tables in Lua.
template<typename T>
concept KeyedMap = IsKeyedMap<T>::value;

} // namespace luavalue

template<luavalue::Sequence S>
int push_luavalue(const S& values);
template<luavalue::Sequence S>
bool luavalue_cast(int index, S& out);
template<typename T, typename C, typename A>
bool luavalue_cast(int index, std::set<T, C, A>& out);

template<luavalue::KeyedMap M>
int push_luavalue(const M& values);
template<luavalue::KeyedMap M>
bool luavalue_cast(int index, M& out);

template<typename... T>
int push_luavalue(const std::tuple<T...>& values);

// ---- definitions --------------------------------------------------------------

template<typename T>
requires std::same_as<T, bool>
int push_luavalue(T value)
{
    g_lua.pushBoolean(value);
    return 1;
}

template<luavalue::IntLike T>
int push_luavalue(T value)
{
    g_lua.pushInteger(static_cast<int>(value));
    return 1;
}

namespace luavalue {

// Reads the value as the wider type W, then narrows it into out.
template<typename W, typename T>
bool castNarrowed(int index, T& out)
{
    W value{};
    if (!luavalue_cast(index, value))
        return false;
    out = static_cast<T>(value);
    return true;
}

} // namespace luavalue

template<luavalue::SmallInteger T>
bool luavalue_cast(int index, T& out)
{
    return luavalue::castNarrowed<int>(index, out);
}

template<luavalue::PushedAsNumber T>
int push_luavalue(T value)
{
    g_lua.pushNumber(static_cast<double>(value));
    return 1;
}

template<luavalue::Unsigned64 T>
bool luavalue_cast(int index, T& out)
{
    return luavalue::castNarrowed<uint64_t>(index, out);
}

template<typename... Args>
bool luavalue_cast(int index, std::function<void(Args...)>& out)
{
    if (g_lua.isNil(index)) {
        out = nullptr;
        return true;
    }
    if (!g_lua.isFunction(index))
        return false;
    g_lua.pushValue(index);
    const int64_t weakId = g_lua.weakRef();
    out = [weakId](Args... args) {
        luavalue::callWeakFunction(weakId, int(sizeof...(Args)), [&]() {
            int pushed = 0;
            ((pushed += push_luavalue(args)), ...);
            return pushed;
        });
    };
    return true;
}

template<luavalue::ScriptObject T>
int push_luavalue(const std::shared_ptr<T>& object)
{
    if (!object) {
        g_lua.pushNil();
        return 1;
    }
    g_lua.pushObject(std::shared_ptr<LuaObject>(object));
    return 1;
}

template<luavalue::ScriptObject T>
bool luavalue_cast(int index, std::shared_ptr<T>& out)
{
    if (g_lua.isNil(index)) {
        out.reset();
        return true;
    }
    if (!g_lua.isUserdata(index))
        return false;
    std::shared_ptr<LuaObject> object = g_lua.toObject(index);
    if constexpr (std::same_as<T, LuaObject>)
        out = std::move(object);
    else
        out = std::dynamic_pointer_cast<T>(object);
    return true;
}

namespace luavalue {

template<typename Sequence>
void pushSequence(const Sequence& values)
{
    using Element = typename Sequence::value_type;
    g_lua.checkStack(2, "a Lua array");
    g_lua.createTable(static_cast<int>(values.size()), 0);
    int position = 0;
    for (const auto& value : values) {
        // The cast turns the proxies of vector<bool> into plain bools.
        push_luavalue(static_cast<const Element&>(value));
        g_lua.rawSeti(++position, -2);
    }
}

// Visits every value of the table at index (keys ignored), in traversal order.
template<typename T, typename Add>
bool castTableValues(int index, Add add)
{
    if (!g_lua.isTable(index))
        return false;
    g_lua.checkStack(3, "reading a Lua table");
    index = absoluteIndex(index);
    g_lua.pushNil();
    while (g_lua.next(index)) {
        T value{};
        if (luavalue_cast(-1, value))
            add(std::move(value));
        g_lua.pop();
    }
    return true;
}

template<typename Map>
void pushMap(const Map& values)
{
    g_lua.checkStack(3, "a Lua table");
    g_lua.newTable();
    for (const auto& [key, value] : values) {
        push_luavalue(key);
        push_luavalue(value);
        g_lua.rawSet(-3);
    }
}

// Every key/value pair of the table at index; a pair whose key or value does
// not convert is left out. The key is read from a copy, so a number key is not
// turned into a string inside the table while the traversal needs it.
template<typename Map>
bool castTablePairs(int index, Map& out)
{
    if (!g_lua.isTable(index))
        return false;
    g_lua.checkStack(3, "reading a Lua table");
    index = absoluteIndex(index);
    g_lua.pushNil();
    while (g_lua.next(index)) {
        typename Map::key_type key{};
        typename Map::mapped_type value{};
        g_lua.pushValue(-2);
        const bool keyConverted = luavalue_cast(-1, key);
        g_lua.pop();
        if (keyConverted && luavalue_cast(-1, value))
            out.insert_or_assign(std::move(key), std::move(value));
        g_lua.pop();
    }
    return true;
}

} // namespace luavalue

template<luavalue::Sequence S>
int push_luavalue(const S& values)
{
    luavalue::pushSequence(values);
    return 1;
}

template<luavalue::Sequence S>
bool luavalue_cast(int index, S& out)
{
    using T = typename S::value_type;
    return luavalue::castTableValues<T>(index, [&](T&& value) { out.push_back(std::move(value)); });
}

template<typename T, typename C, typename A>
bool luavalue_cast(int index, std::set<T, C, A>& out)
{
    return luavalue::castTableValues<T>(index, [&](T&& value) { out.insert(std::move(value)); });
}

template<luavalue::KeyedMap M>
int push_luavalue(const M& values)
{
    luavalue::pushMap(values);
    return 1;
}

template<luavalue::KeyedMap M>
bool luavalue_cast(int index, M& out)
{
    return luavalue::castTablePairs(index, out);
}

template<typename... T>
int push_luavalue(const std::tuple<T...>& values)
{
    g_lua.checkStack(2, "a Lua array");
    g_lua.newTable();
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        ((push_luavalue(std::get<I>(values)), g_lua.rawSeti(int(I) + 1, -2)), ...);
    }
    (std::index_sequence_for<T...>{});
    return 1;
}
