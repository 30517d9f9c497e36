#pragma once

#include <cstdint>

#include "core/stdext/number_cast.h"

// A look's speed or opacity factor, stored in a byte as hundredths: truncated,
// and held to the byte's range, so 3 stores 255 rather than the 44 its low bits
// would leave, and anything not above 0 (NaN included) stores 0.
inline uint8_t toHundredths(float value)
{
    return stdext::saturated_cast<uint8_t>(value * 100.0f);
}
