#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

namespace stdext {

// A floating value from a file, a message or a script becomes an integer only
// through these: converting NaN, an infinity or anything past the integer's
// range is undefined, so such a value is refused or held to the range. Both
// cut a fraction toward zero, as the plain conversion does.

template<typename Int>
concept CastInteger = std::integral<Int> && !std::same_as<Int, bool>;

// The integral part when Int holds it; nothing for NaN, the infinities and
// whatever lies beyond Int's range.
template<CastInteger Int, std::floating_point Float>
std::optional<Int> checked_cast(Float value)
{
    using Limits = std::numeric_limits<Int>;
    // 2^digits, the first whole number past the largest Int, and the smallest
    // Int are powers of two (or 0): every floating type holds them exactly.
    constexpr Float kPastLargest = Float(Int(1) << (Limits::digits - 1)) * Float(2);
    constexpr Float kSmallest = Float(Limits::min());
    // Written so that NaN fails too.
    if (!(std::trunc(value) >= kSmallest && value < kPastLargest))
        return std::nullopt;
    return static_cast<Int>(value);
}

// The integral part, held to Int's range; NaN gives 0.
template<CastInteger Int, std::floating_point Float>
Int saturated_cast(Float value)
{
    if (const std::optional<Int> fitted = checked_cast<Int>(value))
        return *fitted;
    if (std::isnan(value))
        return 0;
    return value < 0 ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
}

} // namespace stdext
