// Names of executable copies: the input's first line is the executable's
// path, the rest a file name found beside it. isCopyName agrees with the
// naming written as a regular expression, and every name copyName makes is a
// copy's name.

#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

#include "core/resources/executable_copies.h"
#include "fuzz_check.h"

namespace {

// The regular expression recurses once per character: longer names are only
// checked against copyName.
constexpr size_t kMaxRegexLength = 256;

std::string escaped(std::string_view text)
{
    static constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}";
    std::string out;
    for (const char c : text) {
        if (kSpecial.find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

bool matchesNaming(const std::string& stem, const std::string& extension, const std::string& name)
{
    const std::regex naming(escaped(stem) + "(-[0-9]+)+" + escaped(extension));
    return std::regex_match(name, naming);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text = fuzz::textOf(data, size);
    const size_t newline = text.find('\n');
    if (newline == std::string_view::npos)
        return 0;
    const std::filesystem::path executable(std::string(text.substr(0, newline)));
    const std::string name(text.substr(newline + 1));
    const ExecutableCopies copies(executable);
    const std::string stem = executable.stem().string(), extension = executable.extension().string();

    const bool isCopy = copies.isCopyName(name);
    if (size <= kMaxRegexLength)
        fuzz::check(isCopy == matchesNaming(stem, extension, name), "isCopyName differs from the naming");
    fuzz::check(copies.isCopyName(copies.copyName(int64_t(size) * 1'000'003)), "copyName makes no copy's name");
    fuzz::check(!copies.isCopyName(executable.filename().string()), "the executable is taken for its own copy");
    return 0;
}
