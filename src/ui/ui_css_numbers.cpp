/*
 * Reads CSS number text with to_number or strtof and clamps each result before a caller sees it,
 * so the range rule is held in clampedPixels and clampedNumber alone.
 */
#include "ui/ui_css_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/stdext/string.h"

namespace css {

int32_t clampedPixels(int64_t number)
{
    return int32_t(std::clamp<int64_t>(number, -kNumberLimit, kNumberLimit));
}

int32_t pixelsOf(std::string_view text)
{
    return clampedPixels(stdext::to_number(text));
}

float clampedNumber(float number)
{
    // This test must come first: std::clamp returns a NaN unchanged, and infinity would become the
    // limit instead of 0.
    if (!std::isfinite(number))
        return 0.0f;
    return std::clamp(number, -float(kNumberLimit), float(kNumberLimit));
}

namespace {

// strtof's reading and where it stopped.
float readFloat(const std::string& text, const char*& end)
{
    char* stop = nullptr;
    const float number = std::strtof(text.c_str(), &stop);
    end = stop;
    return number;
}

} // namespace

float leadingNumber(const std::string& text)
{
    const char* end = nullptr;
    return clampedNumber(readFloat(text, end));
}

bool parseFloat(const std::string& text, float& out)
{
    const char* end = nullptr;
    const float number = readFloat(text, end);
    out = clampedNumber(number);
    // "12" passes; "12px" stops at the p, "" stops at its start and "1e99" reads as infinity, so
    // these three fail.
    return end != text.c_str() && *end == '\0' && std::isfinite(number);
}

} // namespace css
