// The texts scripts read as rectangles, points, sizes and colours: a text
// either reads whole as a value, which is then written and reads back as the
// same value, or gives exactly the function's default. Leading blanks never
// change the outcome, and a trailing blank always makes it a failure.

#include <cstddef>
#include <cstdint>
#include <string>

#include "api/framework/global_functions.h"
#include "core/stdext/cast.h"
#include "fuzz_check.h"

namespace {

template<typename T, typename Parse>
void checkParser(const std::string& text, Parse parse, const T& fallback, const char* what)
{
    T whole{};
    const bool read = stdext::cast(std::string_view(text), whole);
    const T parsed = parse(text);
    if (!read) {
        fuzz::check(parsed == fallback, std::string(what) + ": a failed read gave other than the default");
        return;
    }
    fuzz::check(parsed == whole, std::string(what) + ": the script parser and the whole-text read disagree");
    const std::string written = stdext::to_string(parsed);
    fuzz::check(parse(written) == parsed, std::string(what) + ": a written value reads back differently");
    fuzz::check(parse(" \t" + text) == parsed, std::string(what) + ": leading blanks changed the value");
    fuzz::check(parse(text + " ") == fallback, std::string(what) + ": a trailing blank was accepted");
}

// Colours read through their own whole-text cast, which takes a std::string.
void checkColor(const std::string& text)
{
    Color whole;
    const bool read = stdext::cast(text, whole);
    const Color parsed = api::textToColor(text);
    if (!read) {
        fuzz::check(parsed == Color::white, "colour: a failed read gave other than white");
        return;
    }
    fuzz::check(parsed == whole, "colour: the script parser and the whole-text read disagree");
    fuzz::check(api::textToColor(stdext::to_string(parsed)) == parsed,
                "colour: a written colour reads back differently");
    fuzz::check(api::textToColor(text + " ") == Color::white, "colour: a trailing blank was accepted");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(fuzz::textOf(data, size));
    checkParser(text, api::textToRect, Rect(0, 0, 0, 0), "rect");
    checkParser(text, api::textToPoint, Point(0, 0), "point");
    checkParser(text, api::textToSize, Size(-1, -1), "size");
    checkColor(text);
    return 0;
}
