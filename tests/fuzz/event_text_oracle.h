#pragma once

// What a message target's oracle needs to compare the events a parser raised
// with those it decoded itself: a g_game table whose events are noted as
// texts (every argument described canonically, numbers to 17 digits), the
// same text for values the oracle holds, and the little-endian fields of a
// body read without the protocol's reader, throwing CutShort at its end
// (byte_cursor.h).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "byte_cursor.h"
#include "script/lua_interface.h"
#include "script/lua_value_casts.h"

namespace fuzz {

// Binds "noteEvent" to append to `events` and makes g_game note every "on…"
// event raised on it, as its name and its arguments described: a table as
// its entries in key order (numbers first, in brackets), a text quoted, a
// number to 17 digits, an object as its kind (its address would differ from
// one run to the next).
inline void noteGameEvents(std::vector<std::string>& events)
{
    g_lua.bindGlobalFunction("noteEvent", [&events](const std::string& text) { events.push_back(text); });
    g_lua.runBuffer("local function describe(v)"
                    " local kind = type(v)"
                    " if kind == 'table' then"
                    "  local keys = {}"
                    "  for k in pairs(v) do keys[#keys + 1] = k end"
                    "  table.sort(keys, function(a, b)"
                    "   if type(a) ~= type(b) then return type(a) < type(b) end return a < b end)"
                    "  local parts = {}"
                    "  for _, k in ipairs(keys) do"
                    "   local name = type(k) == 'string' and k or '[' .. describe(k) .. ']'"
                    "   parts[#parts + 1] = name .. '=' .. describe(v[k])"
                    "  end"
                    "  return '{' .. table.concat(parts, ',') .. '}'"
                    " elseif kind == 'string' then return string.format('%q', v)"
                    " elseif kind == 'number' then return string.format('%.17g', v)"
                    " elseif kind == 'boolean' or kind == 'nil' then return tostring(v)"
                    " else return kind end"
                    " end "
                    "function describeArgs(...)"
                    " local parts = {}"
                    " for i = 1, select('#', ...) do parts[#parts + 1] = describe((select(i, ...))) end"
                    " return table.concat(parts, ', ')"
                    " end "
                    "g_game = setmetatable({}, {__index = function(_, key)"
                    " if key:sub(1, 2) ~= 'on' then return nil end"
                    " return function(...) noteEvent(key .. '(' .. describeArgs(...) .. ')') end end})",
                    "event notes");
}

// The arguments as noteGameEvents describes them, joined by ", ".
template<typename... T>
std::string describedArguments(const T&... args)
{
    std::string call = "describeArgs(";
    int index = 0;
    const auto setArgument = [&](const auto& value) {
        push_luavalue(value);
        const std::string global = "eventArgument" + std::to_string(++index);
        g_lua.setGlobal(global);
        call += (index > 1 ? ", " : "") + global;
    };
    (setArgument(args), ...);
    g_lua.evaluateExpression(call + ")");
    return g_lua.popString();
}

// The text noteGameEvents notes for the event with these arguments.
template<typename... T>
std::string eventText(const std::string& name, const T&... args)
{
    return name + "(" + describedArguments(args...) + ")";
}

// A body's fields, little-endian, without the protocol's reader, with the
// decimals of the encyclopedia's pages.
class Fields : public StrictFields
{
public:
    using StrictFields::StrictFields;

    // A precision byte and a u32 scaled value offset by 2^31 - 1, the
    // difference taken as a signed 32-bit number.
    double decimal()
    {
        const uint8_t precision = u8();
        const uint32_t raw = u32();
        const auto scaled = int32_t(int64_t(raw) - int64_t(0x7FFFFFFF));
        return double(scaled) / std::pow(10.0, precision);
    }
};

} // namespace fuzz
