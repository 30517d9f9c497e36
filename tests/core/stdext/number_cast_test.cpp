#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "core/stdext/number_cast.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

struct IntCase
{
    double value;
    std::optional<int> checked;
    int saturated;
};

// The edges of the range are where a careless bound converts out of range:
// 2^31 - 0.5 still truncates into an int, 2^31 does not; -2^31 - 0.5 still
// truncates to the smallest int, -2^31 - 1 does not.
TEST(NumberCastTest, AnIntTakesTheIntegralPartOrTheNearestLimit)
{
    for (const IntCase& c : {
             IntCase{0.0, 0, 0},
             {-0.0, 0, 0},
             {2.9, 2, 2},
             {-2.9, -2, -2},
             {2147483647.0, kMax, kMax},
             {2147483647.5, kMax, kMax},
             {2147483648.0, std::nullopt, kMax},
             {-2147483648.0, kMin, kMin},
             {-2147483648.5, kMin, kMin},
             {-2147483649.0, std::nullopt, kMin},
             {1e30, std::nullopt, kMax},
             {-1e30, std::nullopt, kMin},
             {kInfinity, std::nullopt, kMax},
             {-kInfinity, std::nullopt, kMin},
             {kNaN, std::nullopt, 0},
         }) {
        EXPECT_EQ(stdext::checked_cast<int>(c.value), c.checked) << c.value;
        EXPECT_EQ(stdext::saturated_cast<int>(c.value), c.saturated) << c.value;
        // A float holds every edge above but 2^31 - 0.5, which rounds to 2^31.
        if (double(float(c.value)) == c.value || std::isnan(c.value)) {
            EXPECT_EQ(stdext::saturated_cast<int>(float(c.value)), c.saturated) << c.value;
        }
    }
}

TEST(NumberCastTest, UnsignedAndWideIntegersKeepTheirOwnRanges)
{
    // A fraction above -1 truncates to 0, which an unsigned type holds.
    EXPECT_EQ(stdext::checked_cast<uint8_t>(-0.5), uint8_t(0));
    EXPECT_EQ(stdext::checked_cast<uint8_t>(-1.0), std::nullopt);
    EXPECT_EQ(stdext::checked_cast<uint8_t>(255.9f), uint8_t(255));
    EXPECT_EQ(stdext::checked_cast<uint8_t>(256.0f), std::nullopt);
    EXPECT_EQ(stdext::saturated_cast<uint8_t>(-7.0f), uint8_t(0));
    EXPECT_EQ(stdext::saturated_cast<uint16_t>(1e30f), uint16_t(65535));
    EXPECT_EQ(stdext::saturated_cast<uint32_t>(4294967295.0), 4294967295u);
    EXPECT_EQ(stdext::checked_cast<uint32_t>(4294967296.0), std::nullopt);

    // 2^63 is the first double past the largest int64; the double below it fits.
    EXPECT_EQ(stdext::checked_cast<int64_t>(9223372036854775808.0), std::nullopt);
    EXPECT_EQ(stdext::checked_cast<int64_t>(9223372036854774784.0), int64_t(9223372036854774784));
    EXPECT_EQ(stdext::checked_cast<int64_t>(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(stdext::saturated_cast<int64_t>(1e300), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(stdext::checked_cast<uint64_t>(18446744073709551616.0), std::nullopt);
    EXPECT_EQ(stdext::saturated_cast<uint64_t>(18446744073709549568.0), uint64_t(18446744073709549568u));
    EXPECT_EQ(stdext::saturated_cast<uint64_t>(kInfinity), std::numeric_limits<uint64_t>::max());
}

} // namespace
