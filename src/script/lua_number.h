#pragma once

#include <cmath>
#include <cstdint>

namespace luavalue {

// The bits a native integer takes from a Lua number: the integral part
// reduced modulo 2^64, so that any narrower width keeps the number's low bits
// as two's complement writes them (-1 is all ones). NaN and the infinities
// stand for no integer and read 0.
inline uint64_t integerBits(double number)
{
    // The common case, every number within the range of int64_t, is a plain
    // cast: it truncates, and its two's complement is the value modulo 2^64.
    // The comparisons are false for NaN, which goes the long way.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (number > -kTwoTo63 && number < kTwoTo63)
        return static_cast<uint64_t>(static_cast<int64_t>(number));
    if (!std::isfinite(number))
        return 0;
    constexpr double kTwoTo64 = 18446744073709551616.0;
    // fmod is exact; the remainder keeps the sign and lies within ±2^64.
    const double reduced = std::fmod(std::trunc(number), kTwoTo64);
    if (reduced < 0)
        return uint64_t(0) - static_cast<uint64_t>(-reduced);
    return static_cast<uint64_t>(reduced);
}

} // namespace luavalue
