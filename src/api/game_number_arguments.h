#pragma once

// The numbers scripts hand to the game session's narrow parameters, checked
// before they are narrowed: a script number out of the parameter's range is
// a script error, never a wrapped value.

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/stdext/exception.h"
#include "game/session/game.h"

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

// A 16-bit number 0 to 65535; others throw the text with the number in
// place of its braces.
inline uint16_t u16Argument(double value, std::string_view refusal)
{
    if (!(value >= 0 && value < 65536))
        throw stdext::exception(fmt::format(fmt::runtime(refusal), value));
    return uint16_t(value);
}

// An 8-bit number 0 to 255; others throw the text with the number in place
// of its braces.
inline uint8_t u8Argument(double value, std::string_view refusal)
{
    if (!(value >= 0 && value < 256))
        throw stdext::exception(fmt::format(fmt::runtime(refusal), value));
    return uint8_t(value);
}

// The VIP list's numbers.
// A 32-bit number 0 to 4294967295; others throw the text with the number in
// place of its braces.
inline uint32_t u32Argument(double value, std::string_view refusal)
{
    if (!(value >= 0 && value < 4294967296.0))
        throw stdext::exception(fmt::format(fmt::runtime(refusal), value));
    return uint32_t(value);
}

// A list of 8-bit numbers, each checked as u8Argument checks one.
inline std::vector<uint8_t> u8ListArgument(const std::vector<double>& values, std::string_view refusal)
{
    std::vector<uint8_t> list;
    list.reserve(values.size());
    for (const double value : values)
        list.push_back(u8Argument(value, refusal));
    return list;
}

} // namespace api
