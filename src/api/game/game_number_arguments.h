#pragma once

// The numbers scripts hand to the game session's narrow parameters, checked
// before they are narrowed: a script number out of the parameter's range is
// a script error, never a wrapped value.

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "core/stdext/exception.h"
#include "game/session/game_features.h"

namespace api {

// A feature number 0 to 137; others throw the bit set's own out-of-range
// text for the operation ("bitset::test" or "bitset::set").
inline Crv::GameFeature featureArgument(double feature, std::string_view operation)
{
    if (!(feature >= 0 && feature < double(Crv::kGameFeatureCount)))
        throw std::out_of_range(fmt::format("{}: __position (which is {}) >= _Nb (which is {})", operation, feature,
                                            Crv::kGameFeatureCount));
    return Crv::GameFeature(feature);
}

// An unsigned number 0 to the largest T holds; others throw the text with
// the number in place of its braces.
template<typename T>
T uintArgument(double value, std::string_view refusal)
{
    static_assert(std::is_unsigned_v<T>);
    if (!(value >= 0 && value < double(std::numeric_limits<T>::max()) + 1.0))
        throw stdext::exception(fmt::format(fmt::runtime(refusal), value));
    return T(value);
}

// The refusal of a number named `what`: "<what> <number> is out of the
// range 0 to <largest>".
template<typename T>
std::string uintRangeRefusal(std::string_view what)
{
    return fmt::format("{} {{}} is out of the range 0 to {}", what, uint64_t(std::numeric_limits<T>::max()));
}

// A number named `what`, refused with its range.
template<typename T>
T namedUintArgument(double value, std::string_view what)
{
    return uintArgument<T>(value, uintRangeRefusal<T>(what));
}

// A list of numbers named `what`, each checked as namedUintArgument checks
// one.
template<typename T>
std::vector<T> uintListArgument(const std::vector<double>& values, std::string_view what)
{
    const std::string refusal = uintRangeRefusal<T>(what);
    std::vector<T> list;
    list.reserve(values.size());
    for (const double value : values)
        list.push_back(uintArgument<T>(value, refusal));
    return list;
}

} // namespace api
