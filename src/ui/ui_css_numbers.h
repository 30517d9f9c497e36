#pragma once

// The numbers of CSS values. Every one is kept within ±kCssNumberLimit before
// it is rounded to an int or stored, and a value that is not finite counts as
// no number at all, so no text can give a layout a size it cannot hold.

#include <cstdint>
#include <string>
#include <string_view>

namespace css {

constexpr int32_t kNumberLimit = 1'000'000;

int32_t clampedPixels(int64_t number);
// stdext::to_number of the text, clamped.
int32_t pixelsOf(std::string_view text);
// Not finite gives 0; the rest is clamped.
float clampedNumber(float number);
// The number strtof reads at the start of the text, clamped; 0 when there is
// none or it is not finite.
float leadingNumber(const std::string& text);
// True when the whole text is one finite number; out holds leadingNumber's
// reading either way.
bool parseFloat(const std::string& text, float& out);

} // namespace css
