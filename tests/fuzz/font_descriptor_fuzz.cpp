// The font descriptors of the game configuration: any text is read without a
// crash; a text without "|" is no descriptor; an accepted one keeps its file
// as written, has a size above 0 that its second field states and a stroke
// width of 0 or more; a refused one names the problem with the whole text;
// and writing an accepted descriptor back reads the same descriptor again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/stdext/cast.h"
#include "fuzz_check.h"
#include "game/session/game_config.h"

namespace {

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    const std::string_view text = fuzz::textOf(data, size);
    const auto read = readFontDescriptor(text);
    const size_t separator = text.find('|');
    fuzz::check(read.has_value() == (separator != std::string_view::npos), "a descriptor without its separator");
    if (!read)
        return 0;
    fuzz::check(read->problem.empty() || endsWith(read->problem, text), "a problem that does not name the text");
    if (!read->descriptor) {
        fuzz::check(!read->problem.empty(), "a refusal without its problem");
        return 0;
    }
    const FontDescriptor& font = *read->descriptor;
    fuzz::check(font.file == text.substr(0, separator), "the file differs from the text before the separator");
    fuzz::check(font.size > 0, "an accepted size of 0 or less");
    fuzz::check(font.strokeWidth >= 0, "a negative stroke width");
    const std::string_view sizeField = text.substr(separator + 1, text.find('|', separator + 1) - separator - 1);
    fuzz::check(sizeField == std::to_string(font.size) || sizeField.starts_with('0'),
                "a size that its field does not state");

    const std::string written = font.file + "|" + std::to_string(font.size) + "|" + std::to_string(font.strokeWidth) +
                                "|" + stdext::to_string(font.strokeColor);
    const auto again = readFontDescriptor(written);
    fuzz::check(again && again->descriptor && again->problem.empty(), "a written descriptor was refused");
    fuzz::check(again->descriptor->file == font.file && again->descriptor->size == font.size &&
                    again->descriptor->strokeWidth == font.strokeWidth &&
                    again->descriptor->strokeColor == font.strokeColor,
                "a written descriptor read back differently");
    return 0;
}
