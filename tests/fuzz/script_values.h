#pragma once

// What the game protocol's fuzz targets share to compare the events a
// message raises in the scripts with the events its bytes hold: each event
// as its name and its arguments flattened into text tokens (items by their
// id and count), the notes the scripts take of them, and the values a
// target's own decoding builds.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "game/world/item.h"
#include "script/lua_interface.h"

namespace fuzz::values {

using Tokens = std::vector<std::string>;

inline std::string numberToken(double value)
{
    return fmt::format("n:{}", value);
}

// An event raised in the scripts: its name, then its arguments' tokens.
struct Event
{
    std::string name;
    Tokens tokens;
    bool operator==(const Event&) const = default;
};

using Events = std::vector<Event>;

// The script functions that note into `events`: noteEvent starts an event,
// noteToken and noteNumber add a token to the last one.
inline void bindEventNotes(Events& events)
{
    g_lua.bindGlobalFunction("noteEvent", [&events](const std::string& name) { events.push_back({name, {}}); });
    g_lua.bindGlobalFunction("noteToken",
                             [&events](const std::string& token) { events.back().tokens.push_back(token); });
    g_lua.bindGlobalFunction("noteNumber",
                             [&events](double value) { events.back().tokens.push_back(numberToken(value)); });
}

// A script `flatten` that notes a value's tokens: a table with a string key
// as a record "r:<entries>" of its string keys in sorted order, one keyed 1
// to n as an array "a:<n>", any other as a table "t:<entries>" of its number
// keys in order, each "x" and the key before its value; a userdata as
// `flattenObject` notes it (nil unless a target says more).
// `eventRecorder(name)` makes a function that notes an event of that name
// with its arguments, and every g_game member is one.
inline constexpr const char* kRecordFlattening = R"lua(
function flattenObject(v) noteToken('nil') end
function flatten(v)
    local kind = type(v)
    if kind == 'number' then noteNumber(v)
    elseif kind == 'string' then noteToken('s:' .. v)
    elseif kind == 'boolean' then noteToken(v and 'b:true' or 'b:false')
    elseif kind == 'userdata' then flattenObject(v)
    elseif kind == 'table' then
        local named, numbered, count = {}, {}, 0
        for k in pairs(v) do
            count = count + 1
            if type(k) == 'string' then named[#named + 1] = k
            elseif type(k) == 'number' then numbered[#numbered + 1] = k end
        end
        local dense = count == #v
        for i = 1, #v do dense = dense and v[i] ~= nil end
        if #named > 0 then
            table.sort(named)
            noteToken('r:' .. count)
            for _, k in ipairs(named) do noteToken('k:' .. k) flatten(v[k]) end
        elseif dense then
            noteToken('a:' .. #v)
            for i = 1, #v do flatten(v[i]) end
        else
            table.sort(numbered)
            noteToken('t:' .. count)
            for _, k in ipairs(numbered) do noteToken('x') noteNumber(k) flatten(v[k]) end
        end
    else noteToken('nil') end
end
function eventRecorder(name)
    return function(...)
        noteEvent(name)
        for i = 1, select('#', ...) do flatten((select(i, ...))) end
    end
end
g_game = setmetatable({}, {__index = function(_, key) return eventRecorder(key) end})
)lua";

// The notes bound to `events` and every g_game member recording into them.
inline void recordGameEvents(Events& events)
{
    bindEventNotes(events);
    g_lua.runBuffer(kRecordFlattening, "fuzz event recording");
}

// The token of an item: its id and its count or sub-type.
inline std::string itemToken(double id, double countOrSubType)
{
    return fmt::format("i:{}x{}", id, countOrSubType);
}

// recordGameEvents with items noted by their tokens and any other object as
// "u".
inline void recordGameEventsWithItems(Events& events)
{
    recordGameEvents(events);
    g_lua.bindGlobalFunction("noteObject", [&events](const std::shared_ptr<LuaObject>& object) {
        const auto item = std::dynamic_pointer_cast<Item>(object);
        events.back().tokens.push_back(item ? itemToken(item->getId(), item->getCountOrSubType()) : "u");
    });
    g_lua.runBuffer("flattenObject = noteObject", "fuzz item notes");
}

// An event as the older targets note it: its name, then its numbers and its
// texts each in the order the script's `flatten` noted them.
struct SplitEvent
{
    std::string name;
    std::vector<double> numbers;
    std::vector<std::string> texts;

    bool operator==(const SplitEvent&) const = default;
};

// noteEvent, noteNumber and noteText, into `events`.
inline void bindSplitNotes(std::vector<SplitEvent>& events)
{
    g_lua.bindGlobalFunction("noteEvent", [&events](const std::string& name) { events.push_back({name, {}, {}}); });
    g_lua.bindGlobalFunction("noteNumber", [&events](double value) { events.back().numbers.push_back(value); });
    g_lua.bindGlobalFunction("noteText", [&events](const std::string& text) { events.back().texts.push_back(text); });
}

// Runs the target's `flatten` (local or not) in one chunk with a g_game
// whose "on…" members note an event with their flattened arguments; its
// other members are nil.
inline void recordOnEvents(std::string_view flattening)
{
    constexpr std::string_view kOnEvents = "g_game = setmetatable({}, {__index = function(_, key)"
                                           " if key:sub(1, 2) ~= 'on' then return nil end"
                                           " return function(...)"
                                           "  noteEvent(key)"
                                           "  for i = 1, select('#', ...) do flatten((select(i, ...))) end"
                                           " end end})";
    g_lua.runBuffer(std::string(flattening).append(kOnEvents), "fuzz setup");
}

// A value as a target's decoding builds it, to flatten as the scripts do.
struct Value
{
    enum class Kind { Number, Text, Boolean, List, Record, Token, Table } kind = Kind::Number;
    double number = 0;
    std::string text;
    std::vector<Value> list;
    std::map<std::string, Value> record;
    std::map<double, Value> table;
};

inline Value num(double value)
{
    return {Value::Kind::Number, value, {}, {}, {}, {}};
}
inline Value text(std::string value)
{
    return {Value::Kind::Text, 0, std::move(value), {}, {}, {}};
}
inline Value boolean(bool value)
{
    return {Value::Kind::Boolean, value ? 1.0 : 0.0, {}, {}, {}, {}};
}
inline Value list(std::vector<Value> values = {})
{
    return {Value::Kind::List, 0, {}, std::move(values), {}, {}};
}
inline Value record(std::map<std::string, Value> fields)
{
    return {Value::Kind::Record, 0, {}, {}, std::move(fields), {}};
}
// An object (or nil) as its one token.
inline Value token(std::string value)
{
    return {Value::Kind::Token, 0, std::move(value), {}, {}, {}};
}
// A table keyed by numbers, with holes where it has them.
inline Value table(std::map<double, Value> entries = {})
{
    return {Value::Kind::Table, 0, {}, {}, {}, std::move(entries)};
}
// An item as recordGameEventsWithItems notes it.
inline Value item(double id, double countOrSubType)
{
    return token(itemToken(id, countOrSubType));
}

// Whether the keys are 1 to n, as the scripts' arrays have them.
inline bool isArray(const std::map<double, Value>& entries)
{
    double expected = 1;
    for (const auto& entry : entries) {
        if (entry.first != expected)
            return false;
        ++expected;
    }
    return true;
}

inline void flatten(const Value& value, Tokens& out);

inline void flattenTable(const std::map<double, Value>& entries, Tokens& out)
{
    if (isArray(entries)) {
        out.push_back(fmt::format("a:{}", entries.size()));
        for (const auto& entry : entries)
            flatten(entry.second, out);
        return;
    }
    out.push_back(fmt::format("t:{}", entries.size()));
    for (const auto& [key, each] : entries) {
        out.push_back("x");
        out.push_back(numberToken(key));
        flatten(each, out);
    }
}

inline void flatten(const Value& value, Tokens& out)
{
    switch (value.kind) {
        case Value::Kind::Number:
            out.push_back(numberToken(value.number));
            break;
        case Value::Kind::Text:
            out.push_back("s:" + value.text);
            break;
        case Value::Kind::Boolean:
            out.push_back(value.number != 0 ? "b:true" : "b:false");
            break;
        case Value::Kind::Token:
            out.push_back(value.text);
            break;
        case Value::Kind::List:
            out.push_back(fmt::format("a:{}", value.list.size()));
            for (const Value& each : value.list)
                flatten(each, out);
            break;
        case Value::Kind::Record:
            out.push_back(fmt::format("r:{}", value.record.size()));
            for (const auto& [key, each] : value.record) {
                out.push_back("k:" + key);
                flatten(each, out);
            }
            break;
        case Value::Kind::Table:
            flattenTable(value.table, out);
            break;
    }
}

inline Event event(std::string name, const std::vector<Value>& args)
{
    Event made{std::move(name), {}};
    for (const Value& arg : args)
        flatten(arg, made.tokens);
    return made;
}

} // namespace fuzz::values
