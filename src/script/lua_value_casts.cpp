#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/cvml/cvml_node.h"
#include "core/stdext/cast.h"
#include "script/lua_interface.h"
#include "script/lua_number.h"
#include "script/lua_table_fields.h"

namespace {

using luavalue::newFieldTable;
using luavalue::setIntegerField;
using luavalue::TableFields;

// Stops the conversion of a table that contains itself, and of trees deeper
// than any markup file holds; every level keeps a key and a value on the stack.
constexpr int kMaxTableDepth = 64;

// Whether the value at index counts as a number for the numeric casts: a
// non-zero result, a number (or numeric text), or nil, which reads as 0.
bool isNumericOrNil(int index, double converted)
{
    return converted != 0 || std::isnan(converted) || g_lua.isNumber(index) || g_lua.isNil(index);
}

// The value as a whole number for the 64-bit casts: only what a double holds
// exactly, nothing fractional, infinite or beyond 2^53 either way.
std::optional<double> exactWholeNumber(int index)
{
    double number = 0;
    if (!luavalue_cast(index, number))
        return std::nullopt;
    if (!std::isfinite(number) || std::fabs(number) > luavalue::kMaxExactInteger || std::trunc(number) != number)
        return std::nullopt;
    return number;
}

float narrowToFloat(double value)
{
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
        return std::copysign(std::numeric_limits<float>::infinity(), value);
    return static_cast<float>(value);
}

// The three forms a geometry or colour value takes in Lua: a table of fields,
// a text for the parser (Lua numbers count as text), or nil for the default.
// The result is stored only when the conversion succeeds.
template<typename T, typename FromTable, typename FromText>
bool castComposite(int index, T& out, FromTable fromTable, FromText fromText, const T& nilValue)
{
    if (g_lua.isTable(index)) {
        TableFields fields(luavalue::absoluteIndex(index));
        const T value = fromTable(fields);
        if (fields.failed())
            return false;
        out = value;
        return true;
    }
    if (g_lua.isString(index)) {
        T parsed{};
        if (!fromText(g_lua.toString(index), parsed))
            return false;
        out = parsed;
        return true;
    }
    if (g_lua.isNil(index)) {
        out = nilValue;
        return true;
    }
    return false;
}

// The text form of a geometry value, through its parser.
template<typename T>
bool parseText(const std::string& text, T& out)
{
    return stdext::cast(std::string_view(text), out);
}

bool isIntegerText(std::string_view text)
{
    bool digit = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            digit = true;
        else if (text[i] != '-' || i != 0)
            return false;
    }
    return digit;
}

bool isDecimalText(std::string_view text)
{
    int points = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            if (i == 0 || i + 1 == text.size())
                return false;
            ++points;
        } else if (!(c >= '0' && c <= '9') && !(c == '-' && i == 0)) {
            return false;
        }
    }
    return points == 1;
}

double parseDouble(std::string_view text)
{
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A markup value as written (quotes and escapes kept) as the Lua scalar it reads as.
void pushMarkupScalar(const std::string& text)
{
    if (text == "true" || text == "false") {
        g_lua.pushBoolean(text == "true");
    } else if (isIntegerText(text)) {
        long value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc())
            g_lua.pushInteger(value);
        else
            g_lua.pushNumber(parseDouble(text)); // past 64 bits: the nearest number, never a clamp
    } else if (isDecimalText(text)) {
        g_lua.pushNumber(parseDouble(text));
    } else {
        g_lua.pushString(text);
    }
}

bool castMarkupTable(int index, const CVMLNodePtr& node, int depth)
{
    if (depth > kMaxTableDepth)
        return false;
    g_lua.checkStack(3, "reading a Lua table");
    index = luavalue::absoluteIndex(index);
    g_lua.pushNil();
    while (g_lua.next(index)) {
        std::string tag;
        if (g_lua.isString(-2)) {
            // A copy, so a number key is not turned into text inside the table.
            g_lua.pushValue(-2);
            tag = g_lua.toString(-1);
            g_lua.pop();
        }
        if (g_lua.isTable(-1)) {
            const CVMLNodePtr child = CVMLNode::create({}, true);
            if (!castMarkupTable(-1, child, depth + 1)) {
                g_lua.pop(2);
                return false;
            }
            if (tag.empty())
                child->setUnique(false);
            else
                child->setTag(tag);
            node->addChild(child);
        } else {
            std::string text =
                g_lua.isBoolean(-1) ? std::string(g_lua.toBoolean(-1) ? "true" : "false") : g_lua.toString(-1);
            const CVMLNodePtr child = tag.empty() ? CVMLNode::create() : CVMLNode::create(tag, true);
            child->setValue(std::move(text));
            node->addChild(child);
        }
        g_lua.pop();
    }
    return true;
}

} // namespace

namespace luavalue {

int absoluteIndex(int index)
{
    if (index < 0) {
        const int top = g_lua.getTop();
        if (-index <= top)
            return top + index + 1;
    }
    return index;
}

void callWeakFunction(int64_t weakId, int argumentCount, const std::function<int()>& pushArguments)
{
    if (!g_lua.getLuaState() || !LuaInterface::isOnLuaThread()) {
        g_logger.warning("Lua function callback is being called outside the context of the lua call.");
        return;
    }
    try {
        g_lua.checkStack(argumentCount + 1, "the arguments of a Lua function callback");
        g_lua.getWeakRef(weakId);
        if (!g_lua.isFunction()) {
            g_lua.pop();
            throw LuaException("attempt to call an expired lua function from C++,did you forget to hold a reference "
                               "for that function?",
                               0);
        }
        const int results = g_lua.safeCall(pushArguments(), -1);
        g_lua.pop(results);
    } catch (const stdext::exception& e) {
        g_logger.error("Lua function callback failed: {}", e.what());
    }
}

} // namespace luavalue

// ---- scalars ----------------------------------------------------------------

bool luavalue_cast(int index, bool& out)
{
    out = g_lua.toBoolean(index);
    return true;
}

bool luavalue_cast(int index, int& out)
{
    // Only a 0 can be a value that is no number: a non-zero integer needs
    // no second look (and no conversion back to a double).
    const long value = g_lua.toInteger(index);
    if (value == 0 && !isNumericOrNil(index, 0))
        return false;
    out = static_cast<int>(value);
    return true;
}

bool luavalue_cast(int index, uint32_t& out)
{
    const double value = g_lua.toNumber(index);
    if (!isNumericOrNil(index, value))
        return false;
    // The low 32 bits of the integral part, as an integer narrowing would
    // give; values that are no finite number give 0.
    out = static_cast<uint32_t>(luavalue::integerBits(value));
    return true;
}

bool luavalue_cast(int index, uint64_t& out)
{
    const auto number = exactWholeNumber(index);
    if (!number || *number < 0)
        return false;
    out = static_cast<uint64_t>(*number);
    return true;
}

bool luavalue_cast(int index, int64_t& out)
{
    const auto number = exactWholeNumber(index);
    if (!number)
        return false;
    out = static_cast<int64_t>(*number);
    return true;
}

bool luavalue_cast(int index, double& out)
{
    const double value = g_lua.toNumber(index);
    if (!isNumericOrNil(index, value))
        return false;
    out = value;
    return true;
}

bool luavalue_cast(int index, float& out)
{
    double value = 0;
    if (!luavalue_cast(index, value))
        return false;
    out = narrowToFloat(value);
    return true;
}

int push_luavalue(const char* text)
{
    if (text)
        g_lua.pushString(text);
    else
        g_lua.pushNil();
    return 1;
}

int push_luavalue(const std::string& text)
{
    g_lua.pushString(text);
    return 1;
}

int push_luavalue(std::string_view text)
{
    g_lua.pushString(text);
    return 1;
}

bool luavalue_cast(int index, std::string& out)
{
    out = g_lua.toString(index);
    return true;
}

bool luavalue_cast(int index, std::string_view& out)
{
    out = g_lua.toVString(index);
    return true;
}

int push_luavalue(const LuaCppFunction& function)
{
    g_lua.pushCppFunction(function);
    return 1;
}

// ---- geometry, colour, device -----------------------------------------------

int push_luavalue(const Color& color)
{
    newFieldTable(4);
    setIntegerField("r", color.r());
    setIntegerField("g", color.g());
    setIntegerField("b", color.b());
    setIntegerField("a", color.a());
    return 1;
}

bool luavalue_cast(int index, Color& out)
{
    return castComposite(
        index, out,
        [](TableFields& field) {
            // Each field's low byte: 256 reads as 0 and -1 as 255.
            const auto byteField = [&](const char* key) { return int(field(key) & 0xFF); };
            return Color(byteField("r"), byteField("g"), byteField("b"), byteField("a"));
        },
        [](const std::string& text, Color& color) { return stdext::cast(text, color); }, Color::white);
}

int push_luavalue(const TPoint<int>& point)
{
    newFieldTable(2);
    setIntegerField("x", point.x);
    setIntegerField("y", point.y);
    return 1;
}

bool luavalue_cast(int index, TPoint<int>& out)
{
    return castComposite(
        index, out, [](TableFields& field) { return TPoint<int>(int(field("x")), int(field("y"))); },
        parseText<TPoint<int>>, TPoint<int>(0, 0));
}

int push_luavalue(const TPoint<float>& point)
{
    newFieldTable(2);
    push_luavalue(point.x);
    g_lua.setField("x");
    push_luavalue(point.y);
    g_lua.setField("y");
    return 1;
}

int push_luavalue(const TSize<int>& size)
{
    newFieldTable(2);
    setIntegerField("width", size.width());
    setIntegerField("height", size.height());
    return 1;
}

bool luavalue_cast(int index, TSize<int>& out)
{
    return castComposite(
        index, out, [](TableFields& field) { return TSize<int>(int(field("width")), int(field("height"))); },
        parseText<TSize<int>>, TSize<int>(0, 0));
}

int push_luavalue(const TRect<int>& rect)
{
    newFieldTable(4);
    setIntegerField("x", rect.x());
    setIntegerField("y", rect.y());
    setIntegerField("width", rect.width());
    setIntegerField("height", rect.height());
    return 1;
}

bool luavalue_cast(int index, TRect<int>& out)
{
    return castComposite(
        index, out,
        [](TableFields& field) {
            return TRect<int>(int(field("x")), int(field("y")), int(field("width")), int(field("height")));
        },
        parseText<TRect<int>>, TRect<int>());
}

int push_luavalue(const Device& device)
{
    newFieldTable(2);
    setIntegerField("type", device.type);
    setIntegerField("os", device.os);
    return 1;
}

bool luavalue_cast(int index, Device& out)
{
    return castComposite(
        index, out,
        [](TableFields& field) {
            return Device{static_cast<DeviceType>(int(field("type"))), static_cast<OperatingSystem>(int(field("os")))};
        },
        // A device has no text form.
        [](const std::string&, Device&) { return false; }, Device{DeviceUnknown, OsUnknown});
}

// ---- markup trees -----------------------------------------------------------

int push_luavalue(const CVMLNodePtr& node)
{
    if (!node) {
        g_lua.pushNil();
        return 1;
    }
    g_lua.checkStack(3, "a markup table");
    g_lua.newTable();
    int position = 1;
    for (const auto& child : node->children()) {
        push_cvml_subnode_luavalue(child);
        if (child->isUnique() && !child->tag().empty()) {
            g_lua.pushString(child->tag());
            g_lua.insert(-2);
            g_lua.rawSet(-3);
        } else {
            // Unnamed children start at 2: scripts visit them with pairs.
            g_lua.rawSeti(++position, -2);
        }
    }
    return 1;
}

void push_cvml_subnode_luavalue(const CVMLNodePtr& node)
{
    if (!node->rawValue().empty()) {
        pushMarkupScalar(node->rawValue());
        return;
    }
    g_lua.checkStack(3, "a markup table");
    g_lua.newTable();
    int position = 1;
    bool stored = false;
    for (const auto& child : node->children()) {
        push_cvml_subnode_luavalue(child);
        if (g_lua.isNil()) {
            g_lua.pop();
            continue;
        }
        if (child->isUnique()) {
            g_lua.pushString(child->tag());
            g_lua.insert(-2);
            g_lua.rawSet(-3);
        } else {
            g_lua.rawSeti(++position, -2);
        }
        stored = true;
    }
    if (!stored) {
        g_lua.pop();
        g_lua.pushNil();
    }
}

bool luavalue_cast(int index, CVMLNodePtr& out)
{
    if (!g_lua.isTable(index))
        return false;
    const CVMLNodePtr node = CVMLNode::create({}, true);
    if (!castMarkupTable(index, node, 1))
        return false;
    out = node;
    return true;
}
