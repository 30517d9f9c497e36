// The 13 global utility functions of the script API.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "api/framework/global_functions.h"
#include "core/stdext/cast.h"
#include "core/stdext/string.h"

namespace api {

namespace {

// A parser of script text: its one argument read the way Lua turns a value
// into text (a number gives its text form, nil and other types the empty
// text); it never raises an error.
template<typename Parse>
LuaCppFunction textParser(Parse parse)
{
    return [parse](LuaInterface* lua) -> int {
        const std::string text = lua->getTop() >= 1 ? lua->toString(1) : std::string();
        lua->pop(lua->getTop());
        return push_luavalue(parse(text));
    };
}

} // namespace

void bindGlobalFunctions()
{
    bindGlobalRaw("torect", textParser(textToRect));
    bindGlobalRaw("topoint", textParser(textToPoint));
    bindGlobalRaw("tocolor", textParser(textToColor));
    bindGlobalRaw("tosize", textParser(textToSize));
    bindGlobal("recttostring", [](const Rect& rect) { return stdext::to_string(rect); });
    bindGlobal("pointtostring", [](const Point& point) { return stdext::to_string(point); });
    bindGlobal("colortostring", [](const Color& color) { return stdext::to_string(color); });
    bindGlobal("sizetostring", [](const Size& size) { return stdext::to_string(size); });
    bindGlobal("iptostring", [](uint32_t address) { return stdext::ip_to_string(address); });
    bindGlobalRaw("stringtoip", textParser([](const std::string& text) { return stdext::string_to_ip(text); }));
    bindGlobal("listSubnetAddresses",
               [](uint32_t address, uint8_t prefix) { return stdext::listSubnetAddresses(address, prefix); });
    bindGlobal("ucwords", [](std::string text) {
        stdext::ucwords(text);
        return text;
    });
    bindGlobal("regexMatch",
               [](const std::string& subject, const std::string& pattern) { return regexMatch(subject, pattern); });
}

} // namespace api
