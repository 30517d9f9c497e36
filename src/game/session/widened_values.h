#pragma once

// The session keeps its lists in the narrow types its callers checked; the
// builders take them wide and check every element against its field again.

#include <cstdint>
#include <vector>

// The values converted one by one to `Wide`: int64_t for numbers, or a
// wider tuple for a list of tuples.
template<typename Wide = int64_t, typename T>
std::vector<Wide> widened(const std::vector<T>& values)
{
    return std::vector<Wide>(values.begin(), values.end());
}
