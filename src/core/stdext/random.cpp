#include "core/stdext/random.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace stdext {

std::mt19937& random_gen()
{
    thread_local std::mt19937 generator = [] {
        std::random_device device;
        std::array<std::random_device::result_type, 8> entropy;
        for (auto& value : entropy)
            value = device();
        std::seed_seq seed(entropy.begin(), entropy.end());
        return std::mt19937(seed);
    }();
    return generator;
}

int random_range(int a, int b)
{
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    if (lo == hi)
        return lo;
    return std::uniform_int_distribution<int>(lo, hi)(random_gen());
}

float random_range(float a, float b)
{
    const float lo = std::min(a, b);
    const float hi = std::max(a, b);
    auto& generator = random_gen();
    float unit;
    do {
        unit = float(generator()) * 0x1p-32f;
    } while (unit >= 1.0f);
    // In double so that bounds far apart (say -FLT_MAX and FLT_MAX) do not
    // overflow to infinity. The final rounding to float can still land on the
    // larger bound (1 + 2 * 0.99999994f rounds to 3), which is excluded.
    const float value = float(double(lo) + (double(hi) - double(lo)) * double(unit));
    if (value >= hi && lo < hi)
        return std::nextafter(hi, lo);
    return value;
}

int normal_random(int a, int b)
{
    thread_local std::normal_distribution<float> distribution(0.5f, 0.25f);
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    float value;
    do {
        value = distribution(random_gen());
    } while (value < 0.0f || value > 1.0f);
    // Float rounding can carry the result just past a bound (with 0 and
    // INT_MAX, a draw of exactly 1 gives 2^31, which does not fit an int).
    const int64_t rounded = int64_t(std::round(value * float(int64_t(hi) - int64_t(lo)) + float(lo)));
    return int(std::clamp<int64_t>(rounded, lo, hi));
}

bool random_bool(double p)
{
    if (p < 0.0 || p > 1.0)
        throw std::invalid_argument("Probability must be between 0 and 1");
    auto& generator = random_gen();
    double unit;
    do {
        const uint64_t low = generator();
        const uint64_t high = generator();
        unit = double(low | high << 32) * 0x1p-64;
    } while (unit >= 1.0);
    return unit < p;
}

} // namespace stdext
