#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// A look's speed or opacity factor, stored in a byte as hundredths: truncated,
// and held to the byte's range, so 3 stores 255 rather than the 44 its low bits
// would leave, and anything not above 0 (NaN included) stores 0.
inline uint8_t toHundredths(float value)
{
    const float hundredths = std::trunc(value * 100.0f);
    if (!(hundredths > 0.0f))
        return 0;
    if (hundredths >= float(std::numeric_limits<uint8_t>::max()))
        return std::numeric_limits<uint8_t>::max();
    return uint8_t(hundredths);
}
